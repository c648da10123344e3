#pragma once

#include "kormi/Highlander.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/style/StyleLoader.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace vantelo
{
class Pattern;
class Style;
} // namespace vantelo

namespace vantelo::ui
{
/*  What the resource browsers ask of the main window, the arranger page, the lyrics
    viewer and the style editor. The main window registers the one implementation
    (Highlander) while it lives; without one, the browsers skip these steps (their own
    work on the engines still happens). Message thread only.

    It is also the style loader's view of the style editor's open documents: the
    browsers hand the registered host to StyleLoader as its editor copies.
*/
class IExplorerHost : public Highlander<IExplorerHost>, public StyleLoader::IEditorCopies
{
public:
    ~IExplorerHost() override = default;

    // The command target's "New" dialogs, each for a new resource in folder.
    /** The style definition dialog for a new style or pad (kind Style or Pad). */
    virtual void newStyle(juce::File const& folder, Resource::Type kind) = 0;
    virtual void newPreset(juce::File const& folder) = 0;
    virtual void newBank(juce::File const& folder) = 0;
    virtual void newLyrics(juce::File const& folder) = 0;
    /** The recording definition dialog: kind 0 an audio recording, 1 a MIDI recording. */
    virtual void newRecording(juce::File const& folder, int kind) = 0;
    /** The pattern definition dialog for a new pattern. */
    virtual void newPattern(juce::File const& folder) = 0;
    /*  The pattern definition dialog (modal, resizable) editing pattern in place; it
        writes the file when confirmed. done gets the dialog's result (0: cancelled).
    */
    virtual void editPattern(std::shared_ptr<Pattern> const& pattern, std::function<void(int)> done) = 0;

    /** The arranger page's console shows resource names: repaint it after a rename. */
    virtual void repaintConsole() = 0;

    // The lyrics viewer.
    /** The file it shows; empty when none. */
    virtual juce::File lyricsViewerFile() const = 0;
    /** Points it at the file's new name after a rename (the text is not reloaded). */
    virtual void setLyricsViewerFile(juce::File const& file) = 0;
    /** Brings it into view: its detached window to the front, else the lyrics tab. */
    virtual void showLyricsViewer() = 0;
    /** Gives the keyboard focus to its text. */
    virtual void focusLyricsText() = 0;

    // The style editor.
    /** True while the style editor page is the main window's page in front. */
    virtual bool isStyleEditorSelected() const = 0;
    /** Brings the style editor page to the front. */
    virtual void selectStyleEditor() = 0;
    /** Switches the editor to its pads view and activates the open document of style, if any. */
    virtual void showPadDocument(std::shared_ptr<Style> const& style) = 0;
    /*  The style editor's save question: then runs at once when nothing is unsaved, else
        after a yes (once saved) or a no; a question closed without an answer runs nothing.
    */
    virtual void promptForSave(std::function<void()> then) = 0;
    // editorStyleOf (StyleLoader::IEditorCopies): the style of the first open
    // style-editor document of that file, or null.

    // The main window's page in front.
    enum class Page
    {
        Arranger,
        StyleEditor,
        SongEditor,
        Other
    };
    virtual Page frontPage() const = 0;

    // The arranger page.
    /** Selects style preset index (0 to 3) of the playing style. */
    virtual void selectStylePreset(int index) = 0;
};
} // namespace vantelo::ui
