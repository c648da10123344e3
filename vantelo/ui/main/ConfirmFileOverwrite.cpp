/*
 * Decides whether a path may be written: confirmFileOverwrite checks the path, then passes the
 * question to the function kept by question(), or to the alert when that function is empty.
 */
#include "vantelo/ui/main/ConfirmFileOverwrite.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantelo
{
namespace
{
// A plain JUCE alert until the toolkit's message box is in place.
bool askWithAlert(juce::String const& title, juce::String const& text)
{
    juce::AlertWindow box(title, text, juce::MessageBoxIconType::QuestionIcon);
    box.addButton("Yes", 1, juce::KeyPress(juce::KeyPress::returnKey));
    box.addButton("No", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    return box.runModalLoop() == 1;
}

// Built on first use; the setter and the check reach the same object through this reference, so a
// new function counts from the next question on.
OverwriteQuestion& question()
{
    static OverwriteQuestion q;
    return q;
}
} // namespace

void setOverwriteQuestion(OverwriteQuestion q)
{
    question() = std::move(q);
}

bool confirmFileOverwrite(juce::File const& file)
{
    if (file.getFullPathName().isEmpty() || !file.exists())
        return true;

    const juce::String title = "File Already Exists";
    const auto text = "Overwrite file " + file.getFullPathName() + "?";
    return question() ? question()(title, text) : askWithAlert(title, text);
}
} // namespace vantelo
