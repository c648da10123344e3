#include "kormi/midi/TimeSignature.h"

namespace kormi::midi
{
namespace
{
bool readDecimal(juce::String const& text, int& value)
{
    auto const trimmed = text.trim();
    if (trimmed.isEmpty() || trimmed.length() > 9 || !trimmed.containsOnly("0123456789"))
        return false;
    value = trimmed.getIntValue();
    return true;
}
} // namespace

bool TimeSignature::parse(juce::String const& text)
{
    auto const slash = text.indexOfChar('/');
    if (slash < 0)
        return false;

    int numerator = 0;
    int denominator = 0;
    if (!readDecimal(text.substring(0, slash), numerator) || !readDecimal(text.substring(slash + 1), denominator))
        return false;

    // 2/2 is offered by the signature selectors; a MIDI file stores the denominator
    // as a power of two, so anything else cannot be written.
    bool const powerOfTwo = (denominator & (denominator - 1)) == 0;
    if (numerator < 1 || numerator > 255 || denominator < 2 || denominator > 128 || !powerOfTwo)
        return false;

    m_numerator = numerator;
    m_denominator = denominator;
    return true;
}

juce::String TimeSignature::toString() const
{
    return juce::String(m_numerator) + "/" + juce::String(m_denominator);
}
} // namespace kormi::midi
