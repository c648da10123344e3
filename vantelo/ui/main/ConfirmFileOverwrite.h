#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vantelo
{
/** Asks before a file is replaced. True at once when the path is empty or nothing
    exists there (a folder counts as existing); otherwise a blocking box titled "File
    Already Exists" asks "Overwrite file <full path>?" with Yes and No, and the answer
    is true only for Yes. Message thread only. */
bool confirmFileOverwrite(juce::File const& file);

/** The question box behind confirmFileOverwrite: (title, text) → true for Yes.
    Tests put their own in place; an empty function restores the blocking box. */
using OverwriteQuestion = std::function<bool(juce::String const& title, juce::String const& text)>;
void setOverwriteQuestion(OverwriteQuestion question);
} // namespace vantelo
