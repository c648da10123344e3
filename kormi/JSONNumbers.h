#pragma once

#include <juce_core/juce_core.h>

namespace kormi
{
/*  Fails with "JSON number out of range: <digits>" when a number in the text (outside
    strings) has an integer part larger than a 64-bit integer holds, or an exponent of
    more than 9 digits (leading zeros aside).

    JUCE's JSON parser gathers the integer digits of every number into a 64-bit integer
    before it looks for a fraction or an exponent, and the exponent of a double into an
    int, so longer ones overflow (undefined behaviour; in practice a wrong value). No
    writer of ours produces one: JUCE writes large doubles with a short exponent. Every
    JSON text from a file or a peer passes this check before it is parsed.
*/
juce::Result checkJSONNumbers(juce::String const& text);
} // namespace kormi
