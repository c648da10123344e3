#pragma once

#include <juce_core/juce_core.h>

namespace kormi
{
/*  Fails with "JSON number out of range: <digits>" when an integer part of a number in
    the text (outside strings) is larger than a 64-bit integer holds.

    JUCE's JSON parser gathers the integer digits of every number into a 64-bit integer
    before it looks for a fraction or an exponent, so a longer integer part overflows it
    (undefined behaviour; in practice a wrong value). No writer of ours produces one:
    JUCE writes large doubles with an exponent. Every JSON text from a file or a peer
    passes this check before it is parsed.
*/
juce::Result checkJSONNumbers(juce::String const& text);
} // namespace kormi
