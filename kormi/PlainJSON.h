#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace kormi
{
/*  Parses JSON text of the plain form our writers produce into exactly the value that
    the checks of checkJSONText and then juce::JSON::parse would give for it (same types,
    int, int64 or double as JUCE picks them, same property order), several times faster:
    keys are looked up in a small table instead of JUCE's string pool for every property,
    and strings are copied once.

    The plain form: bytes 1..127 only; an object or an array at the top, with nothing but
    white space after it; white space is space, tab, CR or LF; double-quoted strings whose
    characters are printable (0x20..0x7f), with the escapes \" \\ \/ \a \b \f \n \r \t
    and \uXXXX (not 0000, not a surrogate); no empty keys; numbers -?d+(.d+)?([eE][+-]?d+)?
    with at most 18 integer digits and 9 exponent digits; true, false, null; no trailing
    commas; at most maxJSONDepth levels.

    Returns false for any other text (malformed or not), leaving out void: the caller then
    takes the general path (checkJSONText and juce::JSON::parse), which also words the
    error of malformed text.
*/
bool parsePlainJSON(char const* text, size_t size, juce::var& out);
} // namespace kormi
