#pragma once

#include <juce_core/juce_core.h>

namespace kormi::crypto
{
/*  Reads a key file: one key text per line (UTF-8; a trailing CR is dropped). Empty
    lines inside the file are kept as empty entries so the indices of later lines stay
    fixed; the line breaks at the end add no entries. A missing or unreadable file
    gives an empty table. Key texts are secrets: callers never log them.
*/
juce::StringArray readKeyFile(juce::File const& file);
} // namespace kormi::crypto
