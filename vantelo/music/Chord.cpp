/*
 * Reads chord symbols into a root, a scale and an optional bass, and writes them back as plain
 * text or with music symbols. Both text forms can also supply a second spelling with flats, made
 * from a copy of the chord. Parsing looks the chord type up in the scale table, and the chord
 * keeps only a pointer to the entry found.
 */
#include "vantelo/music/Chord.h"

#include "vantelo/music/Scale.h"

namespace vantelo
{
namespace
{
bool isBlackKey(int number) noexcept
{
    // The second modulo handles negative numbers: -2 gives -2 + 12 = 10, a black key.
    switch (((number % 12) + 12) % 12)
    {
        case 1:
        case 3:
        case 6:
        case 8:
        case 10: return true;
        default: return false;
    }
}

// Reads a whole note name; false when text is anything else.
bool parseWholeNote(juce::String const& text, Note& note)
{
    Note parsed;
    auto const used = parsed.parse(text);
    if (used == 0 || used != text.length())
        return false;
    note = parsed;
    return true;
}
} // namespace

bool Chord::operator==(Chord const& other) const noexcept
{
    // Scales are compared by address, not by name. The bass notes count only when both chords have
    // one.
    if (m_root.pitchClass() != other.m_root.pitchClass() || m_pScale != other.m_pScale || m_hasBass != other.m_hasBass)
        return false;
    return !m_hasBass || m_bass.pitchClass() == other.m_bass.pitchClass();
}

bool Chord::parse(juce::String const& text)
{
    Note root;
    auto const used = root.parse(text);
    if (used == 0)
        return false;

    auto const rest = text.substring(used);
    auto const slash = rest.indexOfChar('/');
    auto const typeName = slash < 0 ? rest : rest.substring(0, slash);

    auto const* scale = Scale::find(typeName);
    if (scale == nullptr)
        return false;

    Note bass;
    bool const hasBass = slash >= 0;
    if (hasBass && !parseWholeNote(rest.substring(slash + 1), bass))
        return false;

    // Nothing is stored until root, type and bass have all been read, so a failed parse leaves the
    // chord as it was. Without a bass the old m_bass stays behind, hidden by m_hasBass.
    m_root = root;
    m_pScale = scale;
    m_hasBass = hasBass;
    if (hasBass)
        m_bass = bass;
    return true;
}

bool Chord::parse2(juce::String const& text)
{
    if (!text.containsChar('_'))
        return parse(text);

    auto const slash = text.indexOfChar('/');
    auto head = slash < 0 ? text : text.substring(0, slash);
    auto const tail = slash < 0 ? juce::String() : text.substring(slash);
    // The bracket closes before the bass: "C7_b9/E" becomes "C7(b9)/E".
    return parse(head.replaceCharacter('_', '(') + ")" + tail);
}

juce::String Chord::toString(juce::String* alternative) const
{
    juce::String symbol = m_root.toString();
    if (m_pScale != nullptr)
        symbol << m_pScale->m_name;
    if (m_hasBass)
        symbol << "/" << m_bass.toString();

    // Without a flat spelling the caller's string is left untouched, not cleared.
    Chord flat;
    if (alternative != nullptr && flatAlternative(flat))
        *alternative = flat.toString();
    return symbol;
}

juce::String Chord::toUnicode(juce::String const& symbol)
{
    // Order matters: "sus4" and "sus2" must be replaced before "sus", which would otherwise
    // consume their first three letters. The codes from 0xE020 on lie in Unicode's private use
    // area, so they need a font that defines them.
    return symbol.replace("#", juce::String::charToString((juce::juce_wchar) 0x266F))
        .replace("b", juce::String::charToString((juce::juce_wchar) 0x266D))
        .replace("maj", juce::String::charToString((juce::juce_wchar) 0xE020))
        .replace("add", juce::String::charToString((juce::juce_wchar) 0xE025))
        .replace("sus4", juce::String::charToString((juce::juce_wchar) 0xE027))
        .replace("sus2", juce::String::charToString((juce::juce_wchar) 0xE026))
        .replace("sus", juce::String::charToString((juce::juce_wchar) 0xE024));
}

juce::String Chord::toUnicodeString(juce::String* alternative) const
{
    Chord flat;
    if (alternative != nullptr && flatAlternative(flat))
        *alternative = toUnicode(flat.toString());
    return toUnicode(toString());
}

bool Chord::flatAlternative(Chord& flat) const noexcept
{
    bool const rootApplies = isBlackKey(m_root.m_number) && !m_root.isFlat();
    bool const bassApplies = m_hasBass && isBlackKey(m_bass.m_number) && !m_bass.isFlat();
    if (!rootApplies && !bassApplies)
        return false;
    flat = *this;
    flat.m_root.m_accidental = Note::Flat;
    flat.m_bass.m_accidental = Note::Flat;
    return true;
}
} // namespace vantelo
