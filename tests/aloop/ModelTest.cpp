/*
 * Checks how a loop model reads tempo, signature, chord and bar count from file names and
 * metadata, and how it then picks a loop for a chord or a held key. The tests write audio files
 * into a temporary folder, add them to a Model and compare the loops and status codes that result.
 * LoopChoiceTest builds on the same fixture and asks the model for a loop by chord, keys or both.
 * The scale tables must exist before a chord is parsed or a type looked up, so SetUp creates them
 * ahead of each test body.
 */
#include "aloop/Model.h"

#include "LoopFiles.h"
#include "vantelo/music/Scale.h"

#include <gtest/gtest.h>

#include <thread>

using aloop::Model;
using testing_support::writeLoopFile;

namespace
{
class LoopModelTest : public ::testing::Test
{
protected:
    void SetUp() override { vantelo::Scale::createScales(); }
    void TearDown() override
    {
        vantelo::Scale::deleteScales();
        m_folder.deleteRecursively();
    }

    static int typeId(char const* name) { return vantelo::Scale::find(name)->m_id; }
    static int pitchClass(char const* note)
    {
        vantelo::Chord chord;
        chord.parse(note);
        return chord.m_root.pitchClass();
    }

    juce::File m_folder = juce::File::createTempFile("loops");
};

// One file to write and what the model should make of it. When the status is not 0, only status
// and tempo are compared, so signature and bars carry no weight in such rows.
struct NameRow
{
    char const* folder;
    char const* name;
    juce::int64 frames;
    char const* metadataTempo; // null: none
    unsigned int status;
    double tempo;
    int numerator, denominator, bars;
};

TEST_F(LoopModelTest, FileNamesAndLengthsGiveTempoSignatureChordAndBars)
{
    // One bar at 96 in 3/4 is 44100 * 60 / 96 * 3 = 82687.5 frames, so 165375 frames make two.
    // Partial bars are dropped, but 96218 frames at 110 count as a full bar although the exact
    // length is 96218.18: rounding to whole frames must not cost a bar.
    NameRow const rows[] = {
        { "Plain", "Bossa_T96_TS3.4_CAm", 165375, nullptr, 0, 96, 3, 4, 2 },
        { "Funk_T110", "Groove", 96218 * 2, nullptr, 0, 110, 4, 4, 2 },
        { "Plain", "Loop_T300", 100000, nullptr, Model::NoTempo, -1, 4, 4, 0 },
        { "Plain", "Loop_T96bpm", 110250, nullptr, 0, 96, 4, 4, 1 },
        { "Plain", "Meta_T90", 105840, "Tempo: 100", 0, 100, 4, 4, 1 },
        { "Plain", "Bossa_TS3.4_T96", 165375, nullptr, Model::NoTempo, -1, 4, 4, 0 },
        { "Plain", "OneNine_T120", 167580, nullptr, 0, 120, 4, 4, 1 }, // 1.9 bars
        { "Plain", "NearlyOne_T120", 79380, nullptr, Model::TooShort, 120, 4, 4, 0 }, // 0.9 bars
        { "Plain", "Seven_T42", 1764000, nullptr, 0, 42, 4, 4, 7 },
        { "Plain", "One_T110", 96218, nullptr, 0, 110, 4, 4, 1 },
    };
    for (auto const& row : rows)
    {
        SCOPED_TRACE(row.name);
        juce::StringPairArray metadata;
        // A tempo in the metadata wins over the name: Meta_T90 runs at 100, where its 105840
        // frames are exactly one bar.
        if (row.metadataTempo != nullptr)
            metadata.set("ICMT", row.metadataTempo);
        auto const file = writeLoopFile(m_folder.getChildFile(row.folder).getChildFile(juce::String(row.name) + ".wav"),
                                        row.frames, 44100.0, 1, metadata);
        Model model;
        auto const loop = model.add(file);
        ASSERT_NE(loop, nullptr);
        EXPECT_EQ(loop->m_status, row.status);
        auto* reader = loop->getReader();
        // A loop without a usable tempo still has a reader, whose tempo is then -1.
        ASSERT_NE(reader, nullptr);
        EXPECT_DOUBLE_EQ(reader->m_tempo, row.tempo);
        if (row.status != 0)
            continue;
        EXPECT_EQ(reader->m_numerator, row.numerator);
        EXPECT_EQ(reader->m_denominator, row.denominator);
        EXPECT_EQ(reader->m_bars, row.bars);
        // The tempo counts quarter notes, hence the factor 4 / denominator. The reader is cut to
        // whole bars: OneNine has 167580 frames on disk and 88200 in the reader.
        auto const barSamples = 44100.0 * 60.0 / row.tempo * row.numerator * 4.0 / row.denominator;
        EXPECT_EQ(reader->lengthInSamples, std::llround(barSamples * row.bars));
    }

    Model model;
    auto const bossa = model.add(m_folder.getChildFile("Plain/Bossa_T96_TS3.4_CAm.wav"));
    EXPECT_EQ(bossa->m_notes, vantelo::MultiChord::Notes().set((size_t) pitchClass("A")));
    EXPECT_EQ(bossa->m_symbols, vantelo::Scale::Ids().set((size_t) typeId("m")));
    EXPECT_EQ(bossa->m_root, pitchClass("A"));
    EXPECT_EQ(bossa->m_chordType, typeId("m"));
}

TEST_F(LoopModelTest, MissingFilesAndExtensionsAndTriggerKeys)
{
    auto const wav = writeLoopFile(m_folder.getChildFile("Short_T240.wav"), 44100, 44100.0, 1);
    Model model;
    // Only the .wav exists. The model falls back to it and reports the file it really opened.
    auto const byOtherExtension = model.add(m_folder.getChildFile("Short_T240.aiff"));
    EXPECT_EQ(byOtherExtension->m_status, 0u);
    EXPECT_EQ(byOtherExtension->getFile(), wav);
    EXPECT_EQ(model.add(m_folder.getChildFile("Absent.wav"))->m_status, (unsigned) Model::FileNotFound);

    auto const text = m_folder.getChildFile("Text_T120.wav");
    text.replaceWithText("not audio");
    EXPECT_EQ(model.add(text)->m_status, (unsigned) Model::CannotOpen);

    std::vector<int> keys;
    // Files that fail still take a place in the list and a key: 25 goes to Absent and 26 to Text.
    for (auto const& loop : model.getLoops())
        keys.push_back(loop->m_key);
    EXPECT_EQ(keys, (std::vector<int> { 24, 25, 26 }));
    for (int i = 0; i < 105; ++i)
        model.add(wav);
    // The last of 108 loops would get 24 + 107 = 131; keys stop at 127, the highest MIDI note.
    EXPECT_EQ(model.getLoops().back()->m_key, 127);
}

// ---------------------------------------------------------------------------------------
// Loop choice

class LoopChoiceTest : public LoopModelTest
{
protected:
    std::shared_ptr<Model::Loop> addLoop(juce::String const& name)
    {
        auto file = m_folder.getChildFile(name + ".wav");
        // A name added again reuses the file on disk. Its 88200 frames are one bar of 4/4 at 120.
        if (!file.existsAsFile())
            writeLoopFile(file, 88200, 44100.0, 1);
        return m_model.add(file);
    }

    std::shared_ptr<Model::Loop> choose(char const* chordText, int* transposition)
    {
        vantelo::Chord chord;
        if (chordText != nullptr)
        {
            // A fatal ASSERT would not compile here, as it needs a function that returns void.
            EXPECT_TRUE(chord.parse(chordText));
        }
        return m_model.get(m_keys, chordText != nullptr ? &chord : nullptr, transposition);
    }

    Model m_model;
    Model::Keys m_keys;
};

TEST_F(LoopChoiceTest, ChordModeTransposesTheNearestLoop)
{
    auto const cMajor = addLoop("Pad_T120_CC");
    m_model.m_mode = Model::ByChord;
    struct Row
    {
        char const* chord;
        int transposition;
    };
    // The shift takes the shorter way round the octave: G is 7 above C, so the loop goes down 5.
    // F# is 6 away in both directions and goes up.
    for (auto const& row : { Row { "C", 0 }, Row { "E", 4 }, Row { "F#", 6 }, Row { "G", -5 } })
    {
        SCOPED_TRACE(row.chord);
        int t = 99;
        EXPECT_EQ(choose(row.chord, &t), cMajor);
        EXPECT_EQ(t, row.transposition);
    }
    int t = 99;
    EXPECT_EQ(choose("Cm", &t), nullptr) << "no loop of that chord type";
    EXPECT_EQ(choose(nullptr, &t), nullptr) << "chord mode without a chord";
    // A search that finds nothing leaves 0 here, not the 99 set before.
    EXPECT_EQ(t, 0);

    cMajor->m_transpositionMax = 3;
    EXPECT_EQ(choose("E", &t), nullptr) << "outside the loop's range";
}

TEST_F(LoopChoiceTest, EqualDistanceKeepsTheEarlierLoop)
{
    auto const fSharp = addLoop("A_T120_CF#");
    auto const c = addLoop("B_T120_CC");
    m_model.m_mode = Model::ByChord;
    int t = 0;
    // A is 3 above F# and 3 below C, so the order of adding decides.
    EXPECT_EQ(choose("A", &t), fSharp);
    EXPECT_EQ(t, 3);
    EXPECT_EQ(choose("D", &t), c) << "D is nearer to C (+2) than to F# (-4)";
    EXPECT_EQ(t, 2);
}

TEST_F(LoopChoiceTest, SkipsOneShotsAndUnplayableLoops)
{
    addLoop("NoTempo");
    auto const shot = addLoop("Shot_T120");
    auto const playable = addLoop("Play_T120");
    shot->setOneShot(true);
    int t = 0;
    // With the default mode, no chord and no keys, the first loop that qualifies is taken.
    EXPECT_EQ(choose(nullptr, &t), playable);
}

TEST_F(LoopChoiceTest, BassNoteWhenItsOptionIsSet)
{
    auto const c = addLoop("C_T120_CC");
    auto const e = addLoop("E_T120_CE");
    m_model.m_mode = Model::ByChord;
    int t = 0;
    EXPECT_EQ(choose("C/E", &t), c);
    m_model.m_options = Model::OPTION_BASS_NOTE_S;
    // The bass E is now matched instead of the root C, so the second loop fits without
    // transposition.
    EXPECT_EQ(choose("C/E", &t), e);
    EXPECT_EQ(t, 0);
}

TEST_F(LoopChoiceTest, KeysSelectWhateverTheirChannel)
{
    addLoop("First_T120");
    auto const second = addLoop("Second_T120_CC");
    m_model.m_mode = Model::ByNote;
    int t = 0;
    EXPECT_EQ(choose(nullptr, &t), nullptr);
    // Second has key 25, the next after First's 24. The note arrives on channel 5, which the
    // search ignores.
    m_keys.set(juce::MidiMessage::noteOn(5, second->m_key, 1.0f), -1, nullptr);
    EXPECT_EQ(choose(nullptr, &t), second);

    m_model.m_mode = Model::ByNoteAndChord;
    EXPECT_EQ(choose("C", &t), second);
    EXPECT_EQ(choose("D", &t), second) << "key held, chord by transposition";
    EXPECT_EQ(t, 2);
}
} // namespace

namespace
{
TEST_F(LoopModelTest, OpeningAFileNeverWaitsForTheModelsMutex)
{
    auto const file = writeLoopFile(m_folder.getChildFile("Open_T120.wav"), 88200, 44100.0, 1);
    Model model;
    juce::WaitableEvent held, done;
    bool released = false;
    std::thread holder([&] {
        juce::ScopedLock lock(model.m_mutex); // as the audio thread does for a whole block
        held.signal();
        // The time limit makes a createLoop that needs the mutex fail the test instead of hanging
        // it.
        released = done.wait(5000); // false: createLoop waited for the mutex
    });
    // Without this wait createLoop could finish before the mutex is taken, and the test would
    // prove nothing.
    held.wait();
    auto const loop = model.createLoop(file);
    done.signal();
    holder.join();
    EXPECT_TRUE(released);
    EXPECT_EQ(loop->m_status, 0u);
}
} // namespace
