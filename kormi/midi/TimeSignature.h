#pragma once

#include <juce_core/juce_core.h>

namespace kormi::midi
{
/*  A time signature: numerator over denominator. 0 in either field stands for the
    value of the enclosing style (a section that keeps the style's signature).
*/
struct TimeSignature
{
    TimeSignature() = default;
    TimeSignature(int numerator, int denominator) noexcept : m_numerator(numerator), m_denominator(denominator) {}

    bool operator==(TimeSignature const& other) const noexcept = default;

    /*  Reads "n/d": decimal integers split at the first "/", surrounding spaces
        ignored. True only for a numerator of 1 to 255 (one byte in a MIDI file) and a
        power-of-two denominator from 2 to 128; otherwise false and the signature is
        left unchanged.
    */
    bool parse(juce::String const& text);

    /** "n/d". */
    juce::String toString() const;

    int m_numerator = 4;
    int m_denominator = 4;
};
} // namespace kormi::midi
