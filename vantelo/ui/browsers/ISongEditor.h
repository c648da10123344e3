#pragma once

#include "kormi/Highlander.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace vantelo::ui
{
/*  What the song browser asks of the song editor page: the one song file it has open,
    its save question, opening a file and bringing the page to the front. The editor
    page registers the one implementation (Highlander) while it lives; without one the
    browser's loads still reach the arranger and the bank memories. Message thread only.
*/
class ISongEditor : public Highlander<ISongEditor>
{
public:
    ~ISongEditor() override = default;

    /** The song file the editor has open; empty when none. */
    virtual juce::File openFile() const = 0;
    /*  "Save changes?" when the open song has unsaved changes: then runs after a save
        or a no, never after a cancel; without unsaved changes it runs at once.
    */
    virtual void promptForSave(std::function<void()> then) = 0;
    /** Makes the file the edited song: its text in the editor, the undo history cleared. */
    virtual void setFile(juce::File const& file) = 0;
    /** Brings the song editor page to the front of the main window. */
    virtual void select() = 0;
    /** Offers to save the current song, then starts a new song in the folder. */
    virtual void newSong(juce::File const& folder) = 0;
};
} // namespace vantelo::ui
