/*
 * Turns parameter values into display text and typed text back into numbers, independent of the
 * user's locale. Writing goes through fromChars and std::to_chars, reading through leadingNumber,
 * which hands strtod_l a C locale. The frequency and release texts choose unit and decimals by the
 * size of the value.
 */
#include "kormi/dsp/ValueTexts.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace kormi::dsp::texts
{
namespace
{
juce::String fromChars(double value, std::chars_format format, int precision)
{
    char text[64];
    auto const result = std::to_chars(text, text + sizeof(text), value, format, precision);
    // to_chars writes no terminating zero, so the length comes from its end pointer.
    return juce::String(text, (size_t) (result.ptr - text));
}

locale_t cLocale()
{
    static locale_t const locale = newlocale(LC_ALL_MASK, "C", (locale_t) nullptr);
    return locale;
}
} // namespace

juce::String fixed(double value, int decimals)
{
    return fromChars(value, std::chars_format::fixed, decimals);
}

juce::String general(double value)
{
    return fromChars(value, std::chars_format::general, 6);
}

juce::String percent(float value)
{
    return fixed(value * 100.0f, 1) + "%";
}

double leadingNumber(juce::String const& text)
{
    auto const number = strtod_l(text.toRawUTF8(), nullptr, cLocale());
    return std::isnan(number) ? 0.0 : number;
}

float percentToValue(juce::String const& text)
{
    // strtod_l would stop at a trailing "%" by itself; the removal matters for "%25", which also
    // gives 0.25.
    return (float) leadingNumber(text.removeCharacters("%")) / 100.0f;
}

juce::String frequency(float hz)
{
    if (hz < 1000.0f)
        return fixed(hz, 1) + " Hz";
    if (hz < 10000.0f)
        return fixed(hz / 1000.0f, 2) + " kHz";
    if (hz < 20000.0f)
        return fixed(hz / 1000.0f, 1) + " kHz";
    return "20 kHz";
}

juce::String releaseTime(float ms)
{
    // 100 gives "100.00 ms", 250 gives "250.0 ms" and 1500 gives "1.50 s".
    if (ms <= 100.0f)
        return fixed(ms, 2) + " ms";
    if (ms >= 1000.0f)
        return fixed(ms / 1000.0f, 2) + " s";
    return fixed(ms, 1) + " ms";
}
} // namespace kormi::dsp::texts
