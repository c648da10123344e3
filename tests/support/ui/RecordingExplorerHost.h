#pragma once

#include "vantelo/arranger/Arranger.h"
#include "vantelo/style/Style.h"
#include "vantelo/ui/browsers/IExplorerHost.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testing_support
{
/*  The main window's share of the browsers, as a test sees it: every call is recorded
    as a line ("newBank <folder name>", "showLyricsViewer", "showPadDocument <style
    file name>" ...). The lyrics viewer is a file; like the arranger page, the stand-in
    loads into it what the arranger announces (onLyricsChanged) once attached to an
    arranger with listen().
*/
class RecordingExplorerHost : public vantelo::ui::IExplorerHost, public vantelo::Arranger::Listener
{
public:
    /** Follows the arranger's lyrics (the listener leaves it when either goes). */
    void listen(vantelo::Arranger& arranger) { arranger.addListener(this); }

    void newStyle(juce::File const& folder, vantelo::Resource::Type kind) override
    {
        add("newStyle " + folder.getFileName() + " " + juce::String((int) kind));
    }
    void newPreset(juce::File const& folder) override { add("newPreset " + folder.getFileName()); }
    void newBank(juce::File const& folder) override { add("newBank " + folder.getFileName()); }
    void newLyrics(juce::File const& folder) override { add("newLyrics " + folder.getFileName()); }
    void newRecording(juce::File const& folder, int kind) override
    {
        add("newRecording " + folder.getFileName() + " " + juce::String(kind));
    }
    void newPattern(juce::File const& folder) override { add("newPattern " + folder.getFileName()); }
    /** Answers with m_patternAnswer at once, after running m_onEditPattern on the pattern. */
    void editPattern(std::shared_ptr<vantelo::Pattern> const& pattern, std::function<void(int)> done) override
    {
        add("editPattern");
        if (m_onEditPattern)
            m_onEditPattern(pattern);
        if (done)
            done(m_patternAnswer);
    }
    void repaintConsole() override { add("repaintConsole"); }

    juce::File lyricsViewerFile() const override { return m_lyricsFile; }
    void setLyricsViewerFile(juce::File const& file) override
    {
        m_lyricsFile = file;
        add("setLyricsViewerFile " + file.getFileName());
    }
    void showLyricsViewer() override { add("showLyricsViewer"); }
    void focusLyricsText() override { add("focusLyricsText"); }

    bool isStyleEditorSelected() const override { return m_styleEditorSelected; }
    void selectStyleEditor() override { add("selectStyleEditor"); }
    void showPadDocument(std::shared_ptr<vantelo::Style> const& style) override
    {
        add("showPadDocument " + (style != nullptr ? style->m_file.getFileName() : juce::String("-")));
    }

    /** m_saveAnswer: 1 yes (m_onSave runs first), 0 no, -1 the question closed; m_unsaved false runs at once. */
    void promptForSave(std::function<void()> then) override
    {
        if (!m_unsaved)
        {
            then();
            return;
        }
        add("promptForSave");
        if (m_saveAnswer == 1 && m_onSave)
            m_onSave();
        if (m_saveAnswer >= 0)
            then();
    }
    std::shared_ptr<vantelo::Style> editorStyleOf(juce::File const& file) const override
    {
        for (auto const& style : m_editorStyles)
            if (style != nullptr && style->m_file == file)
                return style;
        return nullptr;
    }
    Page frontPage() const override { return m_frontPage; }
    void selectStylePreset(int index) override
    {
        add("selectStylePreset " + juce::String(index));
        if (m_onSelectStylePreset)
            m_onSelectStylePreset(index);
    }

    // vantelo::Arranger::Listener: the arranger page loads the announced lyrics.
    void onLyricsChanged(juce::File const& file) override
    {
        ++m_lyricsNotices;
        m_lyricsFile = file;
    }

    std::vector<std::string> take()
    {
        auto calls = std::move(m_calls);
        m_calls.clear();
        return calls;
    }

    std::vector<std::string> m_calls;
    juce::File m_lyricsFile;
    bool m_styleEditorSelected = false;
    Page m_frontPage = Page::Arranger;
    bool m_unsaved = false;
    int m_saveAnswer = 1;
    std::function<void()> m_onSave;
    std::vector<std::shared_ptr<vantelo::Style>> m_editorStyles;
    std::function<void(int)> m_onSelectStylePreset;
    int m_patternAnswer = 0;
    std::function<void(std::shared_ptr<vantelo::Pattern> const&)> m_onEditPattern;
    int m_lyricsNotices = 0;

private:
    void add(juce::String const& line) { m_calls.push_back(line.toStdString()); }
};
} // namespace testing_support
