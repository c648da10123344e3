#pragma once

#include <juce_core/juce_core.h>

/*  Value texts of the built-in effects' parameters. Numbers are written with "." as the
    decimal separator and read as the C library reads them in the C locale, whatever
    the user's locale.
*/
namespace kormi::dsp::texts
{
/** value in fixed-point notation with that many decimals (2.5, 1 → "2.5"). */
juce::String fixed(double value, int decimals);

/** value in the general format: at most six significant digits, no trailing zeros
    (7 → "7", 1.25 → "1.25"). */
juce::String general(double value);

/** A fraction of 1 as percent with one decimal, computed in single precision
    (0.25 → "25.0%", −1 → "-100.0%"). */
juce::String percent(float value);

/** The leading decimal number of text, as atof reads it in the C locale: leading blanks
    skipped, the rest ignored, 0 when the text does not begin with a number (or reads as
    not-a-number). */
double leadingNumber(juce::String const& text);

/** Every "%" removed, the leading number read and divided by 100 ("25%" and "25" give
    0.25). */
float percentToValue(juce::String const& text);

/** A frequency in Hz: below 1 kHz one decimal and " Hz", below 10 kHz two decimals and
    " kHz", below 20 kHz one decimal and " kHz", else "20 kHz". */
juce::String frequency(float hz);

/** A release time in ms: up to 100 two decimals and " ms", from 1000 seconds with two
    decimals and " s", else one decimal and " ms". */
juce::String releaseTime(float ms);
} // namespace kormi::dsp::texts
