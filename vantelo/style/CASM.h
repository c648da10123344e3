#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantelo
{
class CTA;

/*  The "CASM" chunk of a style file: the channel table that foreign styles carry.

    The chunk is a list of "CSEG" records (tag, 32-bit big-endian length, body); a
    CSEG holds an "Sdec" record (the comma-separated names of the sections it applies
    to), one "Ctab" or "Ctb2" record per channel entry and, after an entry, an optional
    "Cntt" record for the same source channel. The chunk itself is kept byte for byte
    in m_bytes and written back unchanged.

    A "Ctab" entry (26 bytes at least; a longer one carries a special-feature block,
    which is kept in the bytes but not read):
        0       source channel (0..15)
        1..8    name (ASCII, padded with spaces or zeros)
        9       destination part: 8 sub-rhythm, 9 rhythm, 10 bass, 11 chord 1,
                12 chord 2, 13 pad, 14 phrase 1, 15 phrase 2
        10      editable flag
        11..12  note mask, big-endian: bit p set plays the part under a chord whose
                root has pitch class p (0 C .. 11 B); 0x0FFF plays it under every root
        13..17  chord mask, big-endian: bit t set plays it under chord type t (the
                entry's numbering, chordTypeName); a clear bit silences it there
        18      source chord root (0 C .. 11 B)
        19      source chord type (the entry's numbering)
        20      note transposition rule (Ntr)
        21      note transposition table (Ntt, the entry's numbering)
        22      high key (0 C .. 11 B): chord roots above it transpose down an octave
        23, 24  note limits, low and high (MIDI keys)
        25      retrigger rule (0 stop, 1 pitch shift, 2 pitch shift to root,
                3 retrigger, 4 retrigger to root, 5 note generator)
    A "Ctb2" entry (40 bytes at least) has bytes 0..19 of a Ctab, then the middle key
    range's low and high keys (20, 21) and three blocks of six bytes for the keys
    below, inside and above that range (22, 28, 34): NTR, NTT, high key, low limit,
    high limit, retrigger rule; a special-feature block may follow.
    A "Cntt" record is two bytes: the source channel, then the note transposition
    table in bits 0..6 (Table, a numbering of its own) with the "bass on" bit 7; it
    replaces the table of that channel's entry in the same segment.
*/
class CASM
{
public:
    // Note transposition rules.
    enum Ntr : int
    {
        NTR_ROOT_TRANSPOSITION = 0,
        NTR_ROOT_FIXED = 1,
        NTR_GUITAR = 2
    };

    // Note transposition tables of the root rules as an entry's NTT byte numbers them
    // (a guitar rule has tables of its own).
    enum Ntt : int
    {
        NTT_BYPASS = 0,
        NTT_MELODY = 1,
        NTT_CHORD = 2,
        NTT_BASS = 3,
        NTT_MELODIC_MINOR = 4,
        NTT_HARMONIC_MINOR = 5,
        NTT_NATURAL_MINOR = 6,
        NTT_DORIAN = 7
    };

    // Note transposition tables as a Cntt record numbers them; Rule::table is one of these.
    enum Table : int
    {
        TABLE_BYPASS = 0,
        TABLE_MELODY = 1,
        TABLE_CHORD = 2,
        TABLE_MELODIC_MINOR = 3,
        TABLE_MELODIC_MINOR_5TH = 4,
        TABLE_HARMONIC_MINOR = 5,
        TABLE_HARMONIC_MINOR_5TH = 6,
        TABLE_NATURAL_MINOR = 7,
        TABLE_NATURAL_MINOR_5TH = 8,
        TABLE_DORIAN = 9,
        TABLE_DORIAN_5TH = 10
    };

    static constexpr int DESTINATION_SUB_RHYTHM = 8;
    static constexpr int DESTINATION_RHYTHM = 9;
    static constexpr int CTAB_SIZE = 26;
    static constexpr int CTB2_SIZE = 40;
    // The number of chord types an entry knows (0 major .. 33 "1+2+5"; 34 is "cancel").
    static constexpr int CHORD_TYPES = 34;

    /** How the notes of one key range are transposed. */
    struct Rule
    {
        int ntr = NTR_ROOT_TRANSPOSITION;
        // A root rule's table (Table); a guitar rule keeps its own table number.
        int table = TABLE_MELODY;
        // The part plays the chord's bass note as its root ("bass on", or the entry's bass table).
        bool bass = false;
        int highKey = 11; // 0 C .. 11 B
        int lowLimit = 0;
        int highLimit = 127;
        int rtr = 1;
    };

    struct CTAB
    {
        int source = 0; // 0 to 15
        juce::String name;
        int destination = 0; // 0 to 15
        bool editable = false;
        // Set bits play: see the layout above.
        uint16_t noteMask = 0x0FFF;
        uint64_t chordMask = 0;
        int sourceRoot = 0; // 0 C .. 11 B
        int sourceType = 0; // a chord type of the entry's numbering
        // A Ctb2 entry: three rules split at the middle range; a Ctab has one (all three equal).
        bool split = false;
        int middleLow = 0;
        int middleHigh = 127;
        std::array<Rule, 3> rules {};

        /** True for the drum destinations (sub-rhythm and rhythm), whose notes are never transposed. */
        bool isRhythm() const noexcept
        {
            return destination == DESTINATION_SUB_RHYTHM || destination == DESTINATION_RHYTHM;
        }
    };

    struct CSEG
    {
        juce::StringArray sections;
        std::vector<CTAB> ctabs;

        /** Whether the segment applies to the section of that name (compared ignoring case). */
        bool appliesTo(juce::String const& section) const;
    };

    /** Parses the chunk body. On failure the object holds no segments, but keeps the
        bytes, so the chunk still survives a write. */
    juce::Result parse(juce::MemoryBlock const& bytes);

    /** The entry of the segment (of any segment, in order, when null) whose source channel
        plus 1 is channel; null when none matches. */
    CTAB const* ctab(CSEG const* segment, int channel) const;

    /*  The chord-transposition rule that plays an entry as the file describes it:
        rhythm destinations are never transposed (Bypass), nor is a bypass table under
        root fixed; root transposition is a U-Shift turning down above the high key (with
        the bypass table it only moves the notes by the root, keeping their intervals),
        root fixed a Fixed rule, guitar a Guitar rule; a Ctb2 entry gives a container of
        three such rules. The chord table takes the upper of two chord tones equally near.
        Each carries the entry's source chord, note limits (as its forced range),
        retrigger rule, and as muted roots and chord types the complement of its masks.
        Needs the chord-type table. Never null.
    */
    static std::unique_ptr<CTA> ruleOf(CTAB const& entry);

    /** The name of the chord type of an entry's numbering in the chord-type table, or null. */
    static char const* chordTypeName(int type) noexcept;

    juce::MemoryBlock m_bytes;
    std::vector<CSEG> m_segments;
};
} // namespace vantelo
