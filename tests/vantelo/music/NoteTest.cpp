/*
 * Checks how note names turn into a number and a spelling and back again. Each parsing test starts
 * from a note holding other values, so a field that parsing fails to write shows up, and a refused
 * text can be seen to leave the note alone. The remaining tests fix the numbering: 24 is C, a C
 * starts each octave, and pitch classes count up from A.
 */
#include "vantelo/music/Note.h"

#include <gtest/gtest.h>

using vantelo::Note;

TEST(Note, ParseReportsCharactersUsedAndSetsNumberAndSpelling)
{
    struct Case
    {
        char const* text;
        int used;
        int number;
        int accidental;
    };
    // A bare letter lands in the octave from 48 to 59, and the accidental then moves the number
    // without wrapping: "Cb" is 48 - 1 = 47 and "B#" is 59 + 1 = 60. Sharps are reported as
    // Natural, only flats as Flat. Parsing stops at the first character that is not part of the
    // note, so "Am7" uses 1 and "F#/C" uses 2.
    Case const cases[] = {
        { "C", 1, 48, Note::Natural }, { "D", 1, 50, Note::Natural },    { "E", 1, 52, Note::Natural },
        { "F", 1, 53, Note::Natural }, { "G", 1, 55, Note::Natural },    { "A", 1, 57, Note::Natural },
        { "B", 1, 59, Note::Natural }, { "C#", 2, 49, Note::Natural },   { "Db", 2, 49, Note::Flat },
        { "Cb", 2, 47, Note::Flat },   { "B#", 2, 60, Note::Natural },   { "Am7", 1, 57, Note::Natural },
        { "Bbm", 2, 58, Note::Flat },  { "F#/C", 2, 54, Note::Natural },
    };
    for (auto const& c : cases)
    {
        Note note(70, Note::Flat);
        EXPECT_EQ(note.parse(c.text), c.used) << c.text;
        EXPECT_EQ(note.m_number, c.number) << c.text;
        EXPECT_EQ(note.m_accidental, c.accidental) << c.text;
    }

    for (auto const* bad : { "", "H", "c", "#", "b", " C" })
    {
        Note note(70, Note::Flat);
        EXPECT_EQ(note.parse(bad), 0) << bad;
        EXPECT_EQ(note.m_number, 70) << bad;
        EXPECT_EQ(note.m_accidental, Note::Flat) << bad;
    }
}

TEST(Note, DefaultIsC24AndPitchClassCountsFromA)
{
    Note note;
    EXPECT_EQ(note.m_number, 24);
    EXPECT_EQ(note.m_accidental, Note::Natural);
    EXPECT_EQ(note.pitchClass(), 3);
    EXPECT_EQ(Note(21).pitchClass(), 0);
    // The pitch class is (number + 3) modulo 12, kept non-negative: 24 gives 27, so 3, and -1
    // gives 2. For -10 the sum is -7, where a plain C++ remainder would stay negative instead of
    // giving 5.
    EXPECT_EQ(Note(-1).pitchClass(), 2); // B below C-2
    EXPECT_EQ(Note(-10).pitchClass(), 5);
}

TEST(Note, NamesBySpelling)
{
    char const* const sharps[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    char const* const flats[] = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(Note(60 + i).toString(), sharps[i]);
        EXPECT_EQ(Note(60 + i, Note::Flat).toString(), flats[i]);
    }
}

TEST(Note, OctaveNamesRoundTripOverAllKeysInBothSpellings)
{
    EXPECT_EQ(Note(0).toStringWithOctave(), "C-2");
    EXPECT_EQ(Note(11).toStringWithOctave(), "B-2");
    EXPECT_EQ(Note(60).toStringWithOctave(), "C3");
    EXPECT_EQ(Note(61, Note::Flat).toStringWithOctave(), "Db3");
    EXPECT_EQ(Note(127).toStringWithOctave(), "G8");

    for (int accidental : { (int) Note::Natural, (int) Note::Flat })
        for (int key = 0; key < 128; ++key)
        {
            Note const written(key, accidental);
            // Starts as Natural, so the flat pass gets its text back only if parsing also sets the
            // spelling.
            Note read(7, Note::Natural);
            auto const text = written.toStringWithOctave();
            ASSERT_TRUE(read.parseWithOctave(text)) << text;
            EXPECT_EQ(read.m_number, key) << text;
            EXPECT_EQ(read.toStringWithOctave(), text);
        }
}

TEST(Note, ParseWithOctaveTakesAColonAndRefusesOtherText)
{
    struct Case
    {
        char const* text;
        int number;
    };
    // The number is (octave + 2) * 12 plus the note: "C#:-1" is 12 + 1 = 13 and "Cb3" is 60 - 1 =
    // 59. Nothing caps it at 127, so "G9" gives 11 * 12 + 7 = 139.
    Case const cases[] = { { "C:3", 60 }, { "C#:-1", 13 }, { "Cb3", 59 }, { "B#2", 60 }, { "G9", 139 } };
    for (auto const& c : cases)
    {
        Note note;
        ASSERT_TRUE(note.parseWithOctave(c.text)) << c.text;
        EXPECT_EQ(note.m_number, c.number) << c.text;
    }

    // "Cb-2" and "C-3" are well formed but would give -1 and -12, and negative numbers are
    // refused.
    for (auto const* bad : { "", "C", "C:", "C-", "C3x", "c3", "H3", "C 3", "C::3", "Cb-2", "C-3", "C+3", "C1000" })
    {
        Note note(42);
        EXPECT_FALSE(note.parseWithOctave(bad)) << bad;
        EXPECT_EQ(note.m_number, 42) << bad;
    }
}
