#pragma once

#include "kormi/Highlander.h"
#include "vantelo/resources/Resource.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace vantelo
{
class Style;
}

namespace vantelo::ui
{
/*  What the resource browsers ask of the main window, the arranger page, the lyrics
    viewer and the style editor. The main window registers the one implementation
    (Highlander) while it lives; without one, the browsers skip these steps (their own
    work on the engines still happens). Message thread only.
*/
class IExplorerHost : public Highlander<IExplorerHost>
{
public:
    ~IExplorerHost() override = default;

    // The command target's "New" dialogs, each for a new resource in folder.
    /** The style definition dialog for a new style or pad (kind Style or Pad). */
    virtual void newStyle(juce::File const& folder, Resource::Type kind) = 0;
    virtual void newPreset(juce::File const& folder) = 0;
    virtual void newBank(juce::File const& folder) = 0;
    virtual void newLyrics(juce::File const& folder) = 0;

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
};
} // namespace vantelo::ui
