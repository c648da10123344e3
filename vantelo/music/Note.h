#pragma once

#include <juce_core/juce_core.h>

namespace vantelo
{
/*  A note: a MIDI note number and the accidental in which it is spelled.

    The number is not range-checked: a chord root moved by a transposition or a note
    read by parse() may lie outside 0..127 and callers that send it check it.
    Pitch classes are counted from A: (number + 3) mod 12, so 0 is A, 3 is C.
    Octaves are counted so that note 60 is "C3" and note 0 is "C-2".
*/
class Note
{
public:
    enum Accidental : int
    {
        Natural = 0, // natural or sharp spelling
        Flat = 2
    };

    Note() = default;
    explicit Note(int number, int accidental = Natural) noexcept : m_number(number), m_accidental(accidental) {}

    /** The pitch class counted from A, 0..11, also for negative numbers. */
    int pitchClass() const noexcept { return pitchClassOf(m_number); }
    static int pitchClassOf(int number) noexcept { return ((number + 3) % 12 + 12) % 12; }

    bool isFlat() const noexcept { return m_accidental == Flat; }

    /*  Reads a note name at the start of text: one of the capital letters C D E F G A B
        (note numbers 48 50 52 53 55 57 59), optionally followed by "#" (+1, sharp) or
        "b" (-1, flat). Returns the number of characters used (1 or 2); 0 when the text
        does not start with a note name, in which case the note is left unchanged.
    */
    int parse(juce::String const& text);

    /** The name without octave: "A", "A#" or "Bb", ... by the accidental. */
    juce::String toString() const;

    /** The name followed by the octave: 0 is "C-2", 60 is "C3", 127 is "G8". */
    juce::String toStringWithOctave() const;

    /*  Reads a note name followed by an optional ":" and an octave number (which may be
        negative), the form toStringWithOctave() writes ("C3", "Bb-1", "F#:4").
        False, leaving the note unchanged, for any other text or a number below 0.
        Numbers above 127 are accepted: callers that need a MIDI key check the range.
    */
    bool parseWithOctave(juce::String const& text);

    int m_number = 24;
    int m_accidental = Natural;
};
} // namespace vantelo
