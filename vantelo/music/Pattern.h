#pragma once

#include "vantelo/music/Chord.h"
#include "vantelo/music/Note.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

namespace vantelo
{
/*  A chord pattern: a key note and twelve chord slots; slot s is played by the key
    s semitones above the key note, and an empty slot plays no chord. Held by shared
    pointer; edited on the message thread.

    The slots hold their chords by value, so a copy of a pattern shares nothing with
    the original.

    The pattern file is UTF-8 JSON: {"key": note name, "chords": [12 chord symbols,
    "null" for an empty slot]}, written in that member order.
*/
class Pattern
{
public:
    static constexpr int SLOTS_COUNT_S = 12;

    Pattern() = default;

    /** The chord of slot s (0..11), or null when the slot is empty or s is out of range. */
    Chord const* slot(int s) const noexcept;

    /** Puts a copy of chord into slot s, or empties it for null. s out of range is ignored. */
    void setSlot(int s, Chord const* chord);

    /** The chord that the key with that note number plays, or null. */
    Chord const* chordForKey(int noteNumber) const noexcept;

    /*  Reads a pattern file: "key" must hold a note name and "chords" an array of
        exactly 12 elements, else the read fails, is logged and the pattern is
        unchanged. An element "null" leaves its slot empty; an element that is no chord
        symbol (a JSON null among them) leaves its slot empty and is logged. Other
        members are ignored. On success the pattern remembers the file.
    */
    bool read(juce::File const& file);

    /*  Writes the pattern file (through a temporary file, so a failure leaves the old
        file intact). On success the pattern remembers the file; on failure it logs
        and keeps its previous file.
    */
    bool write(juce::File const& file);

    /** The pattern as the JSON object of its file. */
    juce::var toVar() const;

    /*  Moves the pattern to a new key: every chord root and bass note moves by the
        difference of the pitch classes folded into -6..+6 (each note that would leave
        0..127 stays where it is), and the key becomes the given note with its spelling.
    */
    void switchKey(Note const& key);

    Note m_key;
    /** The file read or written; for a new pattern the folder it is to be created in. */
    juce::File m_file;

    /*  Whether a newly chosen pattern is moved to the key of the pattern in use. Not
        stored; message thread.
    */
    static inline bool m_keyAdapt = true;

private:
    std::array<std::optional<Chord>, SLOTS_COUNT_S> m_slots;
};
} // namespace vantelo
