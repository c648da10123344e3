#include "vantelo/arranger/ChordSeekerModes.h"
#include "vantelo/music/Pattern.h"
#include "vantelo/music/ScalesFixture.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

#include <gtest/gtest.h>

using vantelo::Chord;
using vantelo::ChordSeeker;
using vantelo::Note;
using vantelo::Scale;

namespace
{
namespace chord_seeker_modes_test
{
constexpr int NONE = -1;

// Key names for the rows: 60 is middle C.
enum Key : int
{
    C2 = 36,
    E2 = 40,
    C3 = 48,
    D3 = 50,
    Eb3 = 51,
    E3 = 52,
    Fs3 = 54,
    G3 = 55,
    A3 = 57,
    As3 = 58,
    B3 = 59,
    C4 = 60,
    Cs4 = 61,
    D4 = 62,
    Eb4 = 63,
    E4 = 64,
    G4 = 67,
    Bb4 = 70,
    C5 = 72,
    E5 = 76,
    G5 = 79,
    C6 = 84,
};

class ChordSeekerModes : public testing_support::ScalesFixture
{
protected:
    void SetUp() override
    {
        ScalesFixture::SetUp();
        m_seeker = std::make_unique<ChordSeeker>();

        // Key note D: slot 0 "D", slot 5 "G7/B", slot 10 "C".
        m_pattern = std::make_shared<vantelo::Pattern>();
        m_pattern->m_key = Note(D3);
        setSlot(0, "D");
        setSlot(5, "G7/B");
        setSlot(10, "C");
    }

    void TearDown() override
    {
        m_seeker.reset();
        ScalesFixture::TearDown();
    }

    void setSlot(int slot, char const* symbol)
    {
        Chord chord;
        ASSERT_TRUE(chord.parse(symbol));
        m_pattern->setSlot(slot, &chord);
    }

    std::unique_ptr<ChordSeeker> m_seeker;
    std::shared_ptr<vantelo::Pattern> m_pattern;
};

struct Row
{
    int mode;
    std::vector<int> keys; // sorted, as the recognition thread hands them over
    int root; // NONE: the empty chord
    char const* type;
    int bass;
    bool tashrin = false; // option 59
    bool pattern = false; // the seeker has the chord pattern
};

// Worked by hand from the mode rules.
Row const rows[] = {
    // Fingered: inversions fold into one octave; the search starts at the lowest key.
    { 1, { C4, E4, G4 }, C4, "", NONE },
    { 1, { C3, E4, G5 }, C3, "", NONE },
    { 1, { G3, E4, C5 }, C4, "", NONE }, // folded G C E: tries G, then C
    { 1, { E4, G4, C5 }, C5, "", NONE }, // first inversion: E and G tried first
    { 1, { G4, C5, E5 }, C5, "", NONE }, // second inversion
    { 1, { C4, Eb4, G4 }, C4, "m", NONE },
    { 1, { C4, E4, G4, Bb4 }, C4, "7", NONE },
    { 1, { C4, E4, Bb4 }, C4, "7", NONE }, // incomplete variant reports its full type
    { 1, { C4, G4 }, C4, "1+5", NONE },
    { 1, { C4, C5 }, C4, "1+8", NONE },
    { 1, { C4, E4 }, NONE, "", NONE },
    { 1, { C3, C4, C5 }, NONE, "", NONE }, // one pitch: no table of one interval
    { 1, { C4, Cs4, D4 }, NONE, "", NONE }, // no root fits
    { 1, { C2, C3, E3, G3, C4, E4, G4, C5, E5, G5 }, NONE, "", NONE }, // 10 keys
    // Fingered incomplete: two keys go to the table of incomplete variants.
    { 2, { C4 }, C4, "", NONE },
    { 2, { C4, E4 }, C4, "", NONE },
    { 2, { C4, Eb4 }, C4, "m", NONE },
    { 2, { E4, C5 }, C5, "", NONE },
    { 2, { C4, G4 }, C4, "1+5", NONE },
    { 2, { C4, C5 }, NONE, "", NONE },
    // Fingered on bass.
    { 3, { E3, C4, E4, G4 }, C4, "", E3 },
    { 3, { C3, C4, E4, G4 }, C3, "", NONE },
    { 3, { Fs3, C4, E4, G4 }, C5, "", Fs3 }, // the whole set fits no type, the upper keys do
    { 3, { E2, C3, E3, G3, C4, E4, G4, C5, E5, G5 }, C3, "", E2 }, // 10 keys: upper nine
    { 3, { C4, G4 }, C4, "1+5", NONE },
    { 3, { C4, E4 }, NONE, "", NONE },
    { 3, { C4, Cs4, D4 }, NONE, "", NONE },
    // Single finger.
    { 0, { C4 }, C4, "", NONE },
    { 0, { As3, C4 }, C4, "m", NONE },
    { 0, { B3, C4 }, C4, "7", NONE },
    { 0, { A3, C4 }, NONE, "", NONE }, // B lies between with A's colour
    { 0, { As3, B3, C4 }, C4, "m7", NONE },
    { 0, { C4, C4 }, NONE, "", NONE },
    { 0, { C4, E4, G4 }, NONE, "", NONE },
    // Multi finger: single-finger codes first, then fingered from two keys.
    { 4, { As3, C4 }, C4, "m", NONE },
    { 4, { C4, E4 }, C4, "", NONE },
    { 4, { C4, E4, G4, Bb4 }, C4, "7", NONE },
    // Full keyboard: keys below the uppermost gap wider than 5.
    { 5, { C3, E3, G3, Bb4, G5 }, C3, "7", NONE }, // the lower melody key joins
    { 5, { C3, E3, G3, Bb4, C5 }, C3, "", NONE }, // the gap is below both melody keys
    { 5, { C3, E3, G3 }, C3, "", NONE },
    { 5, { C4, G4 }, NONE, "", NONE },
    { 6, { C3, E3, G3, Bb4, G5 }, C3, "7", NONE },
    { 6, { C4, G4 }, NONE, "", NONE },
    // Fingered on bass (Tashrin): one or two keys through the shortcut alone.
    { 7, { C4 }, C4, "1+8", NONE },
    { 7, { C4, E4 }, C4, "", NONE },
    { 7, { C4, Eb4 }, C4, "m", NONE },
    { 7, { C4, G4 }, NONE, "", NONE },
    { 7, { E3, C4, E4, G4 }, C4, "", E3 },
    // Option 59 puts the shortcut before the fingered rules.
    { 1, { C4 }, C4, "1+8", NONE, true },
    { 1, { A3, C4 }, A3, "m", NONE, true },
    { 1, { C4, E4 }, C4, "", NONE, true },
    { 1, { C4, E4, G4 }, C4, "", NONE, true },
    { 3, { C4 }, C4, "1+8", NONE, true },
    // Single finger on a pattern with key note D.
    { 8, { D4 }, D3, "", NONE, false, true },
    { 8, { C3 }, C3, "", NONE, false, true }, // (48 - 50) mod 12 = slot 10
    { 8, { G4 }, G3, "7", B3, false, true }, // stored chord as it is, bass and all
    { 8, { Eb3 }, NONE, "", NONE, false, true }, // empty slot
    { 8, { D4, E4 }, NONE, "", NONE, false, true },
    { 8, { D4 }, NONE, "", NONE },
};

juce::String describe(Row const& row)
{
    juce::StringArray keys;
    for (auto const key : row.keys)
        keys.add(juce::String(key));
    return "mode " + juce::String(row.mode) + " keys " + keys.joinIntoString(" ") + (row.tashrin ? " tashrin" : "")
           + (row.pattern ? " pattern" : "");
}

TEST_F(ChordSeekerModes, Table)
{
    for (auto const& row : rows)
    {
        SCOPED_TRACE(describe(row));
        vantelo::Settings::AutoReinstate const tashrin(vantelo::Settings::Id::chord_seek_tsh, row.tashrin ? 1 : 0);
        m_seeker->setPattern(row.pattern ? m_pattern : nullptr);
        auto mode = ChordSeeker::Mode::create(row.mode);
        ASSERT_EQ(row.mode, mode->type());

        auto keys = row.keys;
        auto const chord = mode->process(keys.data(), keys.size());
        if (row.root == NONE)
        {
            EXPECT_FALSE(chord.isChord()) << chord.toString();
            EXPECT_EQ(24, chord.m_root.m_number);
            EXPECT_FALSE(chord.m_hasBass);
            continue;
        }
        ASSERT_TRUE(chord.isChord());
        EXPECT_EQ(row.root, chord.m_root.m_number);
        EXPECT_EQ(Scale::find(row.type), chord.m_pScale) << chord.m_pScale->m_name;
        EXPECT_EQ(row.bass != NONE, chord.m_hasBass);
        if (row.bass != NONE)
        {
            EXPECT_EQ(row.bass, chord.m_bass.m_number);
        }
    }
}

TEST_F(ChordSeekerModes, CreateMakesSingleFingerOutsideOneToEight)
{
    for (int id = 0; id < ChordSeeker::MODES_COUNT_S; ++id)
        EXPECT_EQ(id, ChordSeeker::Mode::create(id)->type());
    for (int const id : { -1, 9, 42 })
    {
        auto mode = ChordSeeker::Mode::create(id);
        EXPECT_EQ(0, mode->type());
        EXPECT_NE(nullptr, dynamic_cast<ChordSeeker::SingleFinger*>(mode.get()));
        EXPECT_EQ(m_seeker.get(), mode->m_pSeeker);
    }
    EXPECT_EQ(3, dynamic_cast<ChordSeeker::Fingered&>(*ChordSeeker::Mode::create(1)).notesThreshold());
    EXPECT_EQ(2, dynamic_cast<ChordSeeker::Fingered&>(*ChordSeeker::Mode::create(2)).notesThreshold());
    EXPECT_EQ(2, dynamic_cast<ChordSeeker::Fingered&>(*ChordSeeker::Mode::create(4)).notesThreshold());
    EXPECT_EQ(3, dynamic_cast<ChordSeeker::Fingered&>(*ChordSeeker::Mode::create(7)).notesThreshold());
    EXPECT_EQ("Full Keyboard (No Interval)", ChordSeeker::Mode::displayName(6));
    EXPECT_EQ("Fingered On Bass (Tashrin)", ChordSeeker::Mode::displayName(7));
}

// "maj" shares its intervals with the major chord and is never reported; every other
// chord type with three to five notes is found again from its own intervals.
TEST_F(ChordSeekerModes, EveryChordTypeIsFoundUnderItsFirstName)
{
    auto fingered = ChordSeeker::Mode::create(1);
    for (auto const& [name, type] : *Scale::m_pScales)
    {
        if (type->size() < 3 || name == "maj")
            continue;
        SCOPED_TRACE(name);
        std::vector<int> keys;
        for (auto const interval : type->m_intervals)
            keys.push_back(C4 + interval);
        auto const chord = fingered->process(keys.data(), keys.size());
        EXPECT_EQ(type, chord.m_pScale);
        EXPECT_EQ(C4, chord.m_root.m_number);
    }

    // Every set of three or four pitches in the octave.
    auto const* maj = Scale::find("maj");
    ASSERT_NE(nullptr, maj);
    for (int mask = 1; mask < (1 << 12); mask += 2)
    {
        std::vector<int> keys;
        for (int pitch = 0; pitch < 12; ++pitch)
            if ((mask >> pitch) & 1)
                keys.push_back(C4 + pitch);
        if (keys.size() < 3 || keys.size() > 4)
            continue;
        EXPECT_NE(maj, fingered->process(keys.data(), keys.size()).m_pScale);
    }
}
} // namespace chord_seeker_modes_test
} // namespace
