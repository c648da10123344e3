#pragma once

#include <juce_core/juce_core.h>

namespace vantelo
{
/*  General MIDI program files are laid out as "(G) Family/(N) Name.json", G the
    family 0..15 and N the entry 0..7 of the family, plus "Percussion.json" for the
    drum kit (program 128).
*/

/** Reads the GM program of a program file from its place in that layout.
    "Percussion" (name without extension) gives program 128, name "Percussion", true.
    A name "(N) text" sets name to the text, then gives true with program 8 × G + N
    when the file is not a folder, its parent folder is named "(G) family",
    0 <= G < 16 and 0 <= N < 8. Any other case gives false and leaves program as it
    was (name may have been set). */
bool GetGMFileInfo(juce::File const& file, int& program, juce::String& name);

/** The program file of a family (0..15, or 128 for percussion) and an entry in a GM
    map folder. Family 128 gives the folder's child "Percussion.json", whether it
    exists or not. Otherwise the first ".json" file named "(index)..." in the first
    sub-folder named "(family)..." that has one, both taken in name order; the empty
    file when there is none. */
juce::File findProgramInGMMap(juce::File const& folder, int family, int index);
} // namespace vantelo
