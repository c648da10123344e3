#pragma once

#include "vantelo/ui/browsers/IExplorerHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantelo::ui
{
/*  The main window's answer to the resource browsers: the New entries open the command
    target's New dialogs, the rest reaches the pages the main component made (any of
    them may be missing: that step is skipped). The main component owns it, so it is
    registered exactly while the main window lives. Message thread only.
*/
class MainExplorerHost final : public IExplorerHost
{
public:
    /** The main window's pages, as it made them (null: none). */
    MainExplorerHost(juce::Component* arrangerPage, juce::Component* styleEditorPage, juce::Component* songEditorPage);

    void newStyle(juce::File const& folder, Resource::Type kind) override;
    void newPreset(juce::File const& folder) override;
    void newBank(juce::File const& folder) override;
    void newLyrics(juce::File const& folder) override;
    void newRecording(juce::File const& folder, int kind) override;
    void newPattern(juce::File const& folder) override;
    void editPattern(std::shared_ptr<Pattern> const& pattern, std::function<void(int)> done) override;

    void repaintConsole() override;

    juce::File lyricsViewerFile() const override;
    void setLyricsViewerFile(juce::File const& file) override;
    void showLyricsViewer() override;
    void focusLyricsText() override;

    bool isStyleEditorSelected() const override;
    void selectStyleEditor() override;
    void showPadDocument(std::shared_ptr<Style> const& style) override;
    void promptForSave(std::function<void()> then) override;
    std::shared_ptr<Style> editorStyleOf(juce::File const& file) const override;

    Page frontPage() const override;

    void selectStylePreset(int index) override;

private:
    juce::Component* const m_pArrangerPage;
    juce::Component* const m_pStyleEditorPage;
    juce::Component* const m_pSongEditorPage;
};
} // namespace vantelo::ui
