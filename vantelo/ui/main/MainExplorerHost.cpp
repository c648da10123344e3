/*
 * Forwards the browsers' requests to CommandTarget's static functions, to single instances such as
 * the lyrics viewer and the undo history, or to three page pointers taken at construction. The
 * pages are borrowed and compared by address with MainComponent::selected(), which gives a module
 * page's upper, so the uppers must be passed in, not their wrappers. Single instances are looked
 * up at each call: while one is missing, a request does nothing or returns an empty result, but
 * promptForSave still runs its continuation.
 */
#include "vantelo/ui/main/MainExplorerHost.h"
#include "vantelo/ui/main/ViewServices.h"

#include "vantelo/music/Pattern.h"
#include "vantelo/style/Style.h"
#include "vantelo/ui/main/CommandTarget.h"
#include "vantelo/ui/viewers/LyricsViewer.h"
#include "vantelo/ui/main/MainComponent.h"
#include "vantelo/ui/style/UndoStyle.h"
#include "vantelo/ui/arranger/ArrangerComponent.h"
#include "vantelo/ui/arranger/ArrangerConsoleComponent.h"
#include "vantelo/ui/arranger/ArrangerUpper.h"
#include "vantelo/ui/definitions/PatternDefinitionComponent.h"
#include "vantelo/ui/style/StyleEditorComponent.h"

namespace vantelo::ui
{
// The pointers are fixed from here on, so addPages builds the host last: a page made later would
// stay null here and count as absent.
MainExplorerHost::MainExplorerHost(juce::Component* arrangerPage, juce::Component* styleEditorPage,
                                   juce::Component* songEditorPage)
    : m_pArrangerPage(arrangerPage), m_pStyleEditorPage(styleEditorPage), m_pSongEditorPage(songEditorPage)
{
}

void MainExplorerHost::newStyle(juce::File const& folder, Resource::Type kind)
{
    CommandTarget::createStyle(folder, kind);
}

void MainExplorerHost::newPreset(juce::File const& folder)
{
    CommandTarget::createPreset(folder);
}

void MainExplorerHost::newBank(juce::File const& folder)
{
    CommandTarget::createBank(folder);
}

void MainExplorerHost::newLyrics(juce::File const& folder)
{
    CommandTarget::createLyrics(folder);
}

void MainExplorerHost::newRecording(juce::File const& folder, int kind)
{
    CommandTarget::newRecording(folder, kind);
}

void MainExplorerHost::newPattern(juce::File const& folder)
{
    CommandTarget::createPattern(folder);
}

void MainExplorerHost::editPattern(std::shared_ptr<Pattern> const& pattern, std::function<void(int)> done)
{
    if (pattern == nullptr)
    {
        // With nothing to edit, done gets 0 before this call returns, so a caller waiting for the
        // result is still answered.
        if (done)
            done(0);
        return;
    }
    // The completion holds the pattern for as long as its dialog edits it.
    ViewServices::of(nullptr).showDialog(
        new PatternDefinitionComponent(pattern.get()),
        [pattern, done = std::move(done)](int result) {
            if (done)
                done(result);
        },
        true);
}

void MainExplorerHost::repaintConsole()
{
    if (auto* upper = Highlander<ArrangerComponent::Upper>::instance())
        upper->console().repaint();
}

juce::File MainExplorerHost::lyricsViewerFile() const
{
    // No viewer and a viewer without a file both give an empty juce::File; callers can't tell them
    // apart.
    auto* viewer = LyricsViewer::instance();
    auto const* file = viewer != nullptr ? viewer->getFile() : nullptr;
    return file != nullptr ? *file : juce::File();
}

void MainExplorerHost::setLyricsViewerFile(juce::File const& file)
{
    if (auto* viewer = LyricsViewer::instance())
        viewer->setFile(file, false);
}

void MainExplorerHost::showLyricsViewer()
{
    CommandTarget::showLyricsViewer();
}

void MainExplorerHost::focusLyricsText()
{
    if (auto* viewer = LyricsViewer::instance())
        viewer->getEditor().grabKeyboardFocus();
}

bool MainExplorerHost::isStyleEditorSelected() const
{
    // The null test matters: selected() is null when no tab is in front, and a missing page would
    // then compare equal.
    return m_pStyleEditorPage != nullptr && MainComponent::selected() == m_pStyleEditorPage;
}

void MainExplorerHost::selectStyleEditor()
{
    if (auto* main = Highlander<MainComponent>::instance())
        main->select(m_pStyleEditorPage);
}

void MainExplorerHost::showPadDocument(std::shared_ptr<Style> const& style)
{
    CommandTarget::showPadDocument(style);
}

void MainExplorerHost::promptForSave(std::function<void()> then)
{
    // With a history, it decides when the continuation runs; without one, it runs before this
    // returns.
    if (auto* history = UndoStyle::instance())
        history->promptForSave(std::move(then));
    else if (then)
        then();
}

// Matches by path, and the first match wins. The shared pointer keeps the style alive even if its
// document closes.
std::shared_ptr<Style> MainExplorerHost::editorStyleOf(juce::File const& file) const
{
    if (auto* editor = StyleEditorComponent::instance())
        for (auto const& document : editor->m_documents)
            if (document != nullptr && document->m_style != nullptr && document->m_style->m_file == file)
                return document->m_style;
    return nullptr;
}

IExplorerHost::Page MainExplorerHost::frontPage() const
{
    auto* front = MainComponent::selected();
    // Must come before the comparisons: a null front would equal a missing arranger page and
    // report Arranger.
    if (front == nullptr)
        return Page::Other;
    if (front == m_pArrangerPage)
        return Page::Arranger;
    if (front == m_pStyleEditorPage)
        return Page::StyleEditor;
    if (front == m_pSongEditorPage)
        return Page::SongEditor;
    // Reached, for example, with MEMORY POOL in front: selected() then gives its panel, which is
    // none of the three pages.
    return Page::Other;
}

void MainExplorerHost::selectStylePreset(int index)
{
    // The page is held as a plain component, so the cast also covers null; the index is then
    // dropped.
    if (auto* page = dynamic_cast<ArrangerComponent*>(m_pArrangerPage))
        page->selectStylePreset(index);
}
} // namespace vantelo::ui
