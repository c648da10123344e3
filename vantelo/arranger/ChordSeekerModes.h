#pragma once

#include "vantelo/arranger/ChordSeeker.h"

/*  The nine detection modes of the chord seeker and the Tashrin two-key shortcut.

    Keys are MIDI note numbers, sorted ascending when a mode gets them (equal keys can
    occur: a key may be held twice). "Root r, type X" below means a chord with root r,
    no bass and the chord type named X ("" is the major chord); a name missing from the
    chord-type table gives a chord with its root and no type.
*/
namespace vantelo
{
/*  Single-finger codes. One key: major on it. Two keys 1 to 3 semitones apart with every
    key between them of the other colour than the lower one: on the upper key, "m" when
    the lower key is black, else "7". Three keys whose two lowest differ in colour (and
    every key between them differs from the lowest): "m7" on the upper key.
*/
class ChordSeeker::SingleFinger : public ChordSeeker::Mode
{
public:
    using Mode::Mode;
    int type() const override { return 0; }
    Chord process(int* keys, size_t count) override;

    /** Key k is black when bit ((k + 3) mod 12) of 0xA52 is set. */
    static bool isBlack(int key) noexcept;
};

/*  Fingered chords with their inversions: from notesThreshold() keys up to 9, the keys
    are folded into one octave above the lowest and each distinct pitch is tried as the
    root; the first whose intervals are a known chord type wins. Fewer keys: two keys a
    fifth apart give "1+5", an octave apart "1+8". With option 59 on, the Tashrin
    shortcut is tried first. Works in place on the keys.
*/
class ChordSeeker::Fingered : public ChordSeeker::Mode
{
public:
    using Mode::Mode;
    int type() const override { return 1; }
    Chord process(int* keys, size_t count) override;
    virtual int notesThreshold() const { return 3; }
};

/** One key: major on it. Otherwise fingered from two keys (a major third alone is major). */
class ChordSeeker::FingeredIncomplete : public ChordSeeker::Fingered
{
public:
    using Fingered::Fingered;
    int type() const override { return 2; }
    Chord process(int* keys, size_t count) override;
    int notesThreshold() const override { return 2; }
};

/*  Slash chords: fingered over all keys, else (from four keys) over all but the lowest;
    the lowest key becomes the bass when its pitch class differs from the root.
*/
class ChordSeeker::FingeredBass : public ChordSeeker::Fingered
{
public:
    using Fingered::Fingered;
    int type() const override { return 3; }
    Chord process(int* keys, size_t count) override;
};

/** Single-finger codes first, else fingered from two keys. */
class ChordSeeker::MultiFinger : public ChordSeeker::Fingered
{
public:
    explicit MultiFinger(ChordSeeker* seeker) noexcept : Fingered(seeker), m_singleFinger(seeker) {}
    int type() const override { return 4; }
    Chord process(int* keys, size_t count) override;
    int notesThreshold() const override { return 2; }

    SingleFinger m_singleFinger;
};

/*  Both hands on the keyboard: the keys below the uppermost gap wider than 5 semitones
    count (the three lowest always do); fewer than three keys make no chord.
*/
class ChordSeeker::FullKeyboard : public ChordSeeker::Fingered
{
public:
    using Fingered::Fingered;
    int type() const override { return 5; }
    Chord process(int* keys, size_t count) override;
};

/** Fingered over all keys from three keys on; fewer make no chord. */
class ChordSeeker::FullKeyboardNoInterval : public ChordSeeker::Fingered
{
public:
    using Fingered::Fingered;
    int type() const override { return 6; }
    Chord process(int* keys, size_t count) override;
};

/** One or two keys: the Tashrin shortcut alone; more: as FingeredBass. */
class ChordSeeker::FingeredBassTashrin : public ChordSeeker::FingeredBass
{
public:
    using FingeredBass::FingeredBass;
    int type() const override { return 7; }
    Chord process(int* keys, size_t count) override;
};

/*  One key plays a slot of the seeker's chord pattern: slot (key - key note) mod 12, the
    stored chord as it is (root, bass, type). No pattern, an empty slot or any other key
    count: the empty chord.
*/
class ChordSeeker::SingleFingerPatterns : public ChordSeeker::Mode
{
public:
    using Mode::Mode;
    int type() const override { return 8; }
    Chord process(int* keys, size_t count) override;
};

/*  The two-key shortcut of the fingered family. One key: "1+8" on it. Two keys 4 apart:
    major on the lower; 3 apart: "m" on the lower. Anything else: the empty chord.
*/
class ChordSeeker::Tashrin
{
public:
    static Chord process(int* keys, size_t count);
};
} // namespace vantelo
