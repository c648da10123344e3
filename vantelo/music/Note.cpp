#include "vantelo/music/Note.h"

namespace vantelo
{
namespace
{
char const* const sharpNames[12] = { "A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#" };
char const* const flatNames[12] = { "A", "Bb", "B", "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab" };

// Octave of a note number: floor(number / 12) - 2, also for negative numbers.
int octaveOf(int number) noexcept
{
    return (number >= 0 ? number / 12 : -((-number + 11) / 12)) - 2;
}
} // namespace

int Note::parse(juce::String const& text)
{
    int number = 0;
    switch (text[0])
    {
        case 'C': number = 48; break;
        case 'D': number = 50; break;
        case 'E': number = 52; break;
        case 'F': number = 53; break;
        case 'G': number = 55; break;
        case 'A': number = 57; break;
        case 'B': number = 59; break;
        default: return 0;
    }

    auto const second = text.length() > 1 ? text[1] : 0;
    if (second == '#')
    {
        m_number = number + 1;
        m_accidental = Natural;
        return 2;
    }
    if (second == 'b')
    {
        m_number = number - 1;
        m_accidental = Flat;
        return 2;
    }
    m_number = number;
    m_accidental = Natural;
    return 1;
}

juce::String Note::toString() const
{
    return (isFlat() ? flatNames : sharpNames)[pitchClass()];
}

juce::String Note::toStringWithOctave() const
{
    return toString() + juce::String(octaveOf(m_number));
}

bool Note::parseWithOctave(juce::String const& text)
{
    Note name;
    auto const used = name.parse(text);
    if (used == 0)
        return false;

    auto rest = text.substring(used);
    if (rest.startsWithChar(':'))
        rest = rest.substring(1);

    auto digits = rest.startsWithChar('-') ? rest.substring(1) : rest;
    if (digits.isEmpty() || digits.length() > 3 || !digits.containsOnly("0123456789"))
        return false;

    // parse() places the name in octave 2 (C is 48); an accidental may cross the
    // octave boundary (Cb is below C, B# above B), so the octave is taken from the
    // natural letter.
    int const letterOffset = name.m_number - 48;
    int const octave = rest.getIntValue();
    int const number = (octave + 2) * 12 + letterOffset;
    if (number < 0)
        return false;

    m_number = number;
    m_accidental = name.m_accidental;
    return true;
}
} // namespace vantelo
