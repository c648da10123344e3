#pragma once

#include "vantelo/music/Note.h"

#include <juce_core/juce_core.h>

namespace vantelo
{
class Scale;

/*  A chord: a root note, an optional bass note and a chord type (an entry of
    Scale::m_pScales; null means no chord). The default chord is the empty chord:
    root 24, no bass, no type.

    A value type; the chord-type pointer stays valid while the table lives.
*/
class Chord
{
public:
    Chord() = default;
    Chord(Note root, Scale const* scale) noexcept : m_root(root), m_pScale(scale) {}
    Chord(Note root, Scale const* scale, Note bass) noexcept
        : m_root(root), m_bass(bass), m_hasBass(true), m_pScale(scale)
    {
    }

    /** True when the chord has a chord type. */
    bool isChord() const noexcept { return m_pScale != nullptr; }

    /*  Same chord: same root pitch class, same chord type, and either both without bass
        or both with basses of the same pitch class. Spelling and octave do not count.
    */
    bool operator==(Chord const& other) const noexcept;

    void setBass(Note bass) noexcept
    {
        m_bass = bass;
        m_hasBass = true;
    }
    void clearBass() noexcept { m_hasBass = false; }

    /*  Reads a chord symbol: a root note name (Note::parse), a chord-type name looked
        up exactly (case-sensitive; the empty name is the major chord) up to an
        optional "/", and after the "/" a bass note name. Nothing may follow the bass.
        False when root, type or bass is not recognised; the chord is then unchanged.
    */
    bool parse(juce::String const& text);

    /*  Reads a chord token of a song, where a type name's "(" is written "_" and its
        ")" left out: "G7_b9/B" is "G7(b9)/B". A token without "_" is read by parse().
    */
    bool parse2(juce::String const& text);

    /*  The chord symbol: root name, type name and "/" with the bass name when there is
        a bass. When alternative is given, see toUnicodeString().
    */
    juce::String toString(juce::String* alternative = nullptr) const;

    /*  The symbol for the chord-symbol font: "#" becomes U+266F, "b" U+266D, and the
        type fragments "maj", "add", "sus4", "sus2", "sus" the font's glyphs U+E020,
        U+E025, U+E027, U+E026, U+E024, replaced in that order.
        When alternative is given and the root, or else the bass, lies on a black key
        spelled without flat, it receives the same chord spelled with flats; otherwise
        it is left as it was.
    */
    juce::String toUnicodeString(juce::String* alternative = nullptr) const;

    /** Applies the font replacements to a plain chord symbol. */
    static juce::String toUnicode(juce::String const& symbol);

    Note m_root;
    Note m_bass;
    bool m_hasBass = false;
    Scale const* m_pScale = nullptr;

private:
    // The flat spelling when toString()'s alternative applies, else false.
    bool flatAlternative(Chord& flat) const noexcept;
};
} // namespace vantelo
