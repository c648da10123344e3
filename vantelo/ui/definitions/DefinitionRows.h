#pragma once

#include "vantelo/resources/Resource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantelo::ui
{
/*  What the resource-definition dialogs share: the captions left of their fields, the
    input-error box, the check of a name and of a folder, and the folder chooser.
    Message thread only.
*/
struct DefinitionRows
{
    /*  Asks for a folder: (title, instructions, start) → the chosen folder, or an empty
        file when cancelled. By default JUCE's file-chooser box over a tree of folders
        only, run as a blocking modal loop; tests put their own in place.
    */

    /** Sets a caption's text and justification and attaches it to the left of field. */
    static void caption(juce::Label& label, juce::String const& text, juce::Component& owner, juce::Component& field,
                        juce::Justification justification = juce::Justification::centredRight);

    /*  The input-error box: title "Invalid input: " and the label's text without its
        colons in double quotes, the reason as text, one OK button, 400 × 250, not blocking.
    */
    static void inputError(juce::Label const& label, juce::String const& reason);
    /** A box with one OK button, 400 × 250, not blocking. */
    static void message(juce::String const& title, juce::String const& text);

    /*  Why name cannot be a file name ("Cannot be empty", or the quoted name followed by
        " is not a valid file name"), or empty when it can.
    */
    static juce::String nameProblem(juce::String const& name);

    /*  Checks the name (the error box on nameLabel) and that the folder of the stored
        path lies inside the kind's folders (the error box on folderLabel); true when
        both hold.
    */
    static bool checkNameAndFolder(juce::String const& name, juce::Label const& nameLabel, Resource::Type type,
                                   juce::String const& storedFolder, juce::Label const& folderLabel);

    /** The stored form of a folder, or of the folder that holds a file. */
    static juce::String storedFolderOf(Resource::Type type, juce::File const& fileOrFolder);

    /*  Writes text through a temporary file beside target (made with its missing parent
        folders) moved over it, so a failure leaves an existing file as it was.
    */
    static bool replaceWithBytes(juce::File const& target, void const* data, size_t size);

    /*  The name row and the folder row (its field and the browse button at the right end)
        at the top of a dialog: rows of 26 every 33 from the margin of 7, fields from x and
        width wide; heightLeft is the height still free, each row taking at most its step
        of it. Returns the top of the next row.
    */
    static int layoutNameAndFolder(juce::Component& name, juce::Component& folder, juce::Component& browse, int x,
                                   int width, int& heightLeft);

    /*  The browse button: asks for a folder of the kind; one outside the kind's working
        folder is refused on folderLabel, a chosen one goes into folder in its stored form.
    */
    static void browseFolder(Resource::Type type, juce::String const& title, juce::String const& instructions,
                             juce::TextEditor& folder, juce::Label const& folderLabel, bool notify);
};
} // namespace vantelo::ui
