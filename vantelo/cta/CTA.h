#pragma once

#include "vantelo/music/Chord.h"
#include "vantelo/music/KeyNote.h"
#include "vantelo/music/Note.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>

namespace kormi::midi
{
struct EventHolder;
} // namespace kormi::midi

namespace vantelo
{
/*  A chord-transposition rule: decides which key each note of a style track becomes
    under the chord the performer plays.

    Every rule class holds the same fields (below); the class decides how a note is
    mapped (process). Rules are read on the audio thread while playing and replaced
    whole, under the audio-block lock, by the editors: a rule is never edited while
    the engine uses it, except through the track's own setters.

    process() is a pure function of (note, source chord, key note, target chord,
    transposition, rule), so a note-on and its note-off always land on the same key.
*/
class CTA
{
public:
    using KeyNote = CTAKeyNote;
    using Direction = CTAKeyNote::Direction;

    enum Type : int
    {
        TYPE_NULL = 0,
        TYPE_VOID = 1,
        TYPE_USHIFT = 4,
        TYPE_NSHIFT = 5,
        TYPE_DSHIFT = 6,
        TYPE_FIXED = 7,
        TYPE_GUITAR = 8,
        TYPE_CONTAINER = 9,
        TYPE_FREE = 10
    };

    // What the shift rules map: a chord part, the bass, a riff or a melody line.
    enum Kind : int
    {
        KIND_CHORD = 0,
        KIND_BASS = 1,
        KIND_RIFF = 7,
        KIND_MELODY = 8
    };

    // RTR: what a playing note does when the chord changes.
    enum Rtr : int
    {
        RTR_STOP = 0,
        RTR_PITCH_SHIFT = 1,
        RTR_ROOT_PITCH_SHIFT = 2,
        RTR_SOFT_RETRIGGER = 3,
        RTR_ROOT_RETRIGGER = 4,
        RTR_NOTE_GENERATOR = 5,
        RTR_HARD_RETRIGGER = 6
    };

    // TJP: what a playing note does when the section changes.
    enum Tjp : int
    {
        TJP_STOP = 0,
        TJP_RETRIGGER = 1
    };

    // Bit 0 of m_flags: the rule expects a chord and plays nothing without one.
    static constexpr uint32_t FLAG_EXPECTS_CHORD = 1u;
    // Bit 1: a chord-kind note as far from the chord tone below as from the one above
    // takes the one above (clear: the one below).
    static constexpr uint32_t FLAG_TIES_UP = 2u;
    // Bit 2: the key and chord stages move the notes and their tones do not adapt, so a
    // part keeps its intervals under every chord.
    static constexpr uint32_t FLAG_SHIFT_ONLY = 4u;

    // No limit key: m_limitKey.m_number below 0.
    static constexpr int NO_LIMIT_KEY = -1;

    /*  A key range, both ends included (0..127 is every key). An end below the start
        is kept as stored; such a range holds no key, except that the forced range
        then stands for its start key alone.
    */
    struct KeyRange
    {
        bool contains(int key) const noexcept { return key >= m_start && key <= m_end; }
        bool operator==(KeyRange const& other) const noexcept = default;

        int m_start = 0;
        int m_end = 127;
    };

    virtual ~CTA() = default;

    virtual int type() const noexcept = 0;
    virtual juce::String name() const = 0;

    /*  A new rule of the same class with every field copied; the root chord object is
        shared with this rule, not copied. A container also clones its sub-rules.
    */
    virtual std::unique_ptr<CTA> clone() const = 0;

    /** True for the three shift rules, whose kind the editor offers. */
    virtual bool subScales() const noexcept { return false; }

    /** True for the rules that leave every event unchanged (CTANull, CTAVoid). */
    virtual bool isNull() const noexcept { return false; }

    /** True when the rule also plays without a chord (flags bit 0 clear). */
    virtual bool handlesNullChord() const noexcept { return (m_flags & FLAG_EXPECTS_CHORD) == 0; }

    /*  True when the rule is silent under the chord: the bit of its root's pitch class
        (counted from A) is set in the muted roots, or the bit of its chord type's id in
        the muted types. Never muted under no chord (null, or a chord without type).
    */
    virtual bool isMuted(Chord const* chord) const noexcept;

    /*  The message an event becomes: note messages (note-on, note-off, polyphonic
        aftertouch) are mapped by processNote, keeping status, channel and velocity;
        other messages pass unchanged. Nothing when the note is dropped or the holder is
        null. Callable on the audio thread: allocates nothing for short messages (a
        copied meta or system-exclusive message may allocate; the engine passes notes).
        The played mark of the holder is left to the engine.
    */
    std::optional<juce::MidiMessage> process(kormi::midi::EventHolder const* holder, Chord const& source,
                                             KeyNote const& key, Chord const* chord, int transposition) const;

    /*  The key a source note becomes, or -1 when it is dropped. source is the style's
        chord (used when the rule has no root chord of its own); chord is the target,
        null for no chord; transposition is in semitones.
    */
    virtual int processNote(int note, Chord const& source, KeyNote const& key, Chord const* chord,
                            int transposition) const;

    /*  The JSON object of the rule (stored in style files):
        {"type","kind","root","limit","forced":[s,e],"range":[s,e],"playable":[s,e],
         "rtr","tjp","muted_roots","muted_types","flags"}; a container adds "middle"
        and "children".
    */
    virtual juce::var toObject() const;

    /*  A new rule from its JSON object, or null (logged) when the object is not a rule
        or its type is unknown. Missing members keep the class defaults; key ranges are
        clamped to 0..127. A root chord that does not parse is dropped with a warning.
    */
    static std::unique_ptr<CTA> fromObject(juce::var const& object);

    /** A new default rule of that type, or null for an unknown type. */
    static std::unique_ptr<CTA> create(int type);

    static juce::String rtrName(int rtr);
    static juce::String tjpName(int tjp);
    static juce::String kindName(int kind);

    /*  Folds a semitone difference into -6..+6; a difference of exactly 6 keeps its
        sign, as key changes of chord patterns do.
    */
    static int foldNear(int difference) noexcept;

    // The root chord: the chord the track's events are written in; empty means the
    // style's chord. Shared between clones.
    std::shared_ptr<Chord> m_spRoot;
    int m_kind = KIND_CHORD;
    Note m_limitKey { NO_LIMIT_KEY };
    KeyRange m_forcedRange;
    KeyRange m_ctaRange;
    KeyRange m_playableRange;
    int m_rtr = RTR_HARD_RETRIGGER;
    int m_tjp = TJP_RETRIGGER;
    std::bitset<12> m_mutedRoots;
    std::bitset<38> m_mutedTypes;
    uint32_t m_flags = FLAG_EXPECTS_CHORD;

protected:
    CTA() = default;
    CTA(CTA const&) = default;
    CTA& operator=(CTA const&) = default;

    // How a class maps a note inside the CTA range.
    enum class Mapping
    {
        None, // out = n, folded into the forced range (Free)
        TonesOnly, // no shift, tones adapt (Fixed)
        KeyAndChord // key stage, chord stage and tones (shifts, Guitar)
    };
    virtual Mapping mapping() const noexcept { return Mapping::KeyAndChord; }

    // The chord stage d2 from the key note's pitch class k to the target root's r.
    virtual int chordShift(int k, int r) const noexcept { return foldNear(r - k); }

    // Reads the class-specific members of the JSON object (the common ones are read).
    virtual void readObject(juce::DynamicObject const& object);

    // Steps 2 to 7 of the mapping for this rule's own fields.
    int mapNote(int note, Chord const& source, KeyNote const& key, Chord const* chord, int transposition) const;

private:
    // The key and chord stages and the tones, for a note inside the CTA range under a chord.
    int mapUnderChord(int note, Chord const& source, KeyNote const& key, Chord const& chord) const;

    // Moves a note by octaves into the forced range.
    int foldIntoForcedRange(int note) const noexcept;
};
} // namespace vantelo
