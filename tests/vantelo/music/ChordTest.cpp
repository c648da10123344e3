/*
 * Checks that chords survive the trip to text and back in three notations: plain symbols, song
 * tokens with underscores, and display text with music glyphs. The tests look up chord types with
 * Scale::find() or walk Scale::m_pScales, on a shared fixture. Text carries no octave, so most
 * comparisons go by pitch class. The last test applies the same kind of equality to a key note
 * with a direction.
 */
#include "ScalesFixture.h"
#include "vantelo/music/Chord.h"
#include "vantelo/music/KeyNote.h"

using vantelo::Chord;
using vantelo::Note;
using vantelo::Scale;

using ChordSymbols = testing_support::ScalesFixture;

TEST_F(ChordSymbols, EverySymbolReadsBackAsRootTypeAndBass)
{
    // Roots 21 to 32 are twelve notes in a row, so every pitch class occurs once, in both
    // spellings, for every scale.
    for (auto const& [name, scale] : *Scale::m_pScales)
        for (int root = 21; root < 33; ++root)
            for (int accidental : { (int) Note::Natural, (int) Note::Flat })
                for (bool withBass : { false, true })
                {
                    Chord chord(Note(root, accidental), scale);
                    if (withBass)
                    {
                        // The bass lies 7 to 11 semitones above the root, so it never shares the
                        // root's pitch class: root 21 gives 21 + 7 + 1 = 29.
                        chord.setBass(Note(root + 7 + (root % 5), accidental));
                    }

                    auto const text = chord.toString();
                    Chord read;
                    ASSERT_TRUE(read.parse(text)) << text;
                    EXPECT_EQ(read.m_root.pitchClass(), chord.m_root.pitchClass()) << text;
                    // Compares pointers, so no two scales may be written with the same symbol.
                    EXPECT_EQ(read.m_pScale, scale) << text;
                    EXPECT_EQ(read.m_hasBass, withBass) << text;
                    if (withBass)
                    {
                        EXPECT_EQ(read.m_bass.pitchClass(), chord.m_bass.pitchClass()) << text;
                    }
                    EXPECT_TRUE(read == chord) << text;
                    EXPECT_EQ(read.toString(), text);
                }
}

TEST_F(ChordSymbols, ParseRefusesNonChordsAndKeepsTheChord)
{
    Chord const before(Note(62, Note::Flat), Scale::find("m7"), Note(65));
    // Refusals at different places: no root, an unknown type, a slash without a valid bass.
    // "C7_b9" is refused too, as the underscore form is read only by parse2().
    for (auto const* bad : { "", "H", "c", "Cxyz", "C/", "C/H", "C/Bx", "CM7", "C m", "Cm7/", "/C", "C7_b9" })
    {
        Chord chord = before;
        EXPECT_FALSE(chord.parse(bad)) << bad;
        EXPECT_EQ(chord.toString(), before.toString()) << bad;
        // Checked separately because the text does not show the octave, so a changed one would go
        // unnoticed above.
        EXPECT_EQ(chord.m_root.m_number, 62);
    }

    Chord chord;
    ASSERT_TRUE(chord.parse("C"));
    // The empty type is a scale of its own, the major chord. With no octave in the text, a bare
    // "C" becomes note 48.
    EXPECT_EQ(chord.m_pScale, Scale::find(""));
    EXPECT_EQ(chord.m_root.m_number, 48);
    EXPECT_FALSE(chord.m_hasBass);
}

TEST_F(ChordSymbols, SongTokensWriteParenthesesAsUnderscores)
{
    struct Case
    {
        char const* token;
        char const* root;
        char const* type;
        char const* bass; // null: none
    };
    // The underscore opens a parenthesis that closes where the type ends, before any bass:
    // "D6_9/A" is type "6(9)" over A.
    Case const cases[] = {
        { "G7_b9/B", "G", "7(b9)", "B" },  { "G7_b9", "G", "7(b9)", nullptr },           { "Am7", "A", "m7", nullptr },
        { "F#m7b5/E", "F#", "m7b5", "E" }, { "Bbmaj7_#11", "Bb", "maj7(#11)", nullptr }, { "D6_9/A", "D", "6(9)", "A" },
        { "C/E", "C", "", "E" },
    };
    for (auto const& c : cases)
    {
        Chord chord;
        ASSERT_TRUE(chord.parse2(c.token)) << c.token;
        EXPECT_EQ(chord.m_root.toString(), c.root) << c.token;
        EXPECT_EQ(chord.m_pScale, Scale::find(c.type)) << c.token;
        EXPECT_EQ(chord.m_hasBass, c.bass != nullptr) << c.token;
        if (c.bass != nullptr)
        {
            EXPECT_EQ(chord.m_bass.toString(), c.bass) << c.token;
        }
    }
    for (auto const* bad : { "G7_x9", "G7(b9", "H7", "G_", "G7_b9/" })
    {
        Chord chord;
        EXPECT_FALSE(chord.parse2(bad)) << bad;
    }
}

TEST_F(ChordSymbols, EqualityIgnoresOctaveAndSpellingButNotBass)
{
    auto const* m = Scale::find("m");
    Chord const a(Note(61), m);
    // Notes 61 and 73 are an octave apart and spelled differently, yet they are one pitch class
    // and so compare equal.
    EXPECT_TRUE(a == Chord(Note(73, Note::Flat), m));
    EXPECT_FALSE(a == Chord(Note(61), Scale::find("")));
    EXPECT_FALSE(a == Chord(Note(61), m, Note(64)));
    EXPECT_TRUE(Chord(Note(61), m, Note(64)) == Chord(Note(49), m, Note(76)));
    EXPECT_FALSE(Chord(Note(61), m, Note(64)) == Chord(Note(61), m, Note(65)));
    // Two default chords are equal although neither counts as a chord.
    EXPECT_TRUE(Chord() == Chord());
    EXPECT_FALSE(Chord().isChord());
}

TEST_F(ChordSymbols, UnicodeSymbolsUseTheFontGlyphsInOrder)
{
    auto const u = [](int c) { return juce::String::charToString((juce::juce_wchar) c); };
    struct Case
    {
        char const* symbol;
        juce::String expected;
    };
    // "sus4" and "sus2" have glyphs of their own, and a bare "sus" has another. The longer ones
    // must be matched first, or a stray digit would be left behind. In "Fmmaj7" the first m stays
    // a letter and only "maj" becomes a glyph.
    Case const cases[] = {
        { "Csus4", "C" + u(0xE027) },
        { "Csus2", "C" + u(0xE026) },
        { "A9sus", "A9" + u(0xE024) },
        { "C#maj7", "C" + u(0x266F) + u(0xE020) + "7" },
        { "Ebmadd9", "E" + u(0x266D) + "m" + u(0xE025) + "9" },
        { "Bm7b5/F", "Bm7" + u(0x266D) + "5/F" },
        { "G7(#9)", "G7(" + u(0x266F) + "9)" },
        { "Fmmaj7", "Fm" + u(0xE020) + "7" },
        { "A", "A" },
    };
    for (auto const& c : cases)
    {
        Chord chord;
        ASSERT_TRUE(chord.parse(c.symbol)) << c.symbol;
        EXPECT_EQ(chord.toUnicodeString(), c.expected) << c.symbol;
    }

    EXPECT_EQ(Chord(Note(21), Scale::find("")).toUnicodeString(), "A");
}

TEST_F(ChordSymbols, FlatAlternativeIsOfferedForUnflattenedBlackKeys)
{
    auto const flat = juce::String::charToString((juce::juce_wchar) 0x266D);
    auto const* major = Scale::find("");
    struct Case
    {
        Chord chord;
        char const* alternative; // null: left as it was
    };
    // An alternative is offered if the root or the bass is a black key not yet spelled flat. It
    // respells both where needed, as in "Gbm7/Db" for notes 66 and 61.
    Case const cases[] = {
        { Chord(Note(61), major), "Db" }, // sharp root
        { Chord(Note(61, Note::Flat), major), nullptr }, // already flat
        { Chord(Note(60), major), nullptr }, // white key
        { Chord(Note(60), major, Note(70)), "C/Bb" }, // black bass
        { Chord(Note(66), Scale::find("m7"), Note(61)), "Gbm7/Db" },
        { Chord(Note(60), major, Note(64)), nullptr },
    };
    for (auto const& c : cases)
    {
        // The preset text tells an argument left alone from one that was written, even with an
        // empty string.
        juce::String alternative = "unchanged";
        juce::String plain = "unchanged";
        c.chord.toUnicodeString(&alternative);
        c.chord.toString(&plain);
        if (c.alternative == nullptr)
        {
            EXPECT_EQ(alternative, "unchanged") << c.chord.toString();
            EXPECT_EQ(plain, "unchanged") << c.chord.toString();
        }
        else
        {
            EXPECT_EQ(plain, c.alternative);
            // The display form differs from the plain one only in the flat sign. Replacing every
            // "b" works here because the types in the table contain none.
            EXPECT_EQ(alternative, juce::String(c.alternative).replace("b", flat));
        }
    }
}

TEST(CTAKeyNote, EqualByPitchClassAndDirection)
{
    using vantelo::CTAKeyNote;
    CTAKeyNote const key;
    EXPECT_EQ(key.m_number, 24);
    EXPECT_EQ(key.m_accidental, Note::Natural);
    EXPECT_EQ(key.m_direction, CTAKeyNote::Near);

    // Notes 60 and 24 are 36 semitones, three octaves, apart and so the same key note; direction
    // has to match as well.
    EXPECT_TRUE(key == CTAKeyNote(Note(60), CTAKeyNote::Near));
    EXPECT_TRUE(CTAKeyNote(Note(61), CTAKeyNote::Up) == CTAKeyNote(Note(49, Note::Flat), CTAKeyNote::Up));
    EXPECT_FALSE(key == CTAKeyNote(Note(24), CTAKeyNote::Down));
    EXPECT_FALSE(key == CTAKeyNote(Note(25), CTAKeyNote::Near));

    // Index 7 lies outside the three directions and falls back to "Near".
    EXPECT_STREQ(CTAKeyNote::directionName(0), "Up");
    EXPECT_STREQ(CTAKeyNote::directionName(1), "Near");
    EXPECT_STREQ(CTAKeyNote::directionName(2), "Down");
    EXPECT_STREQ(CTAKeyNote::directionName(7), "Near");
}
