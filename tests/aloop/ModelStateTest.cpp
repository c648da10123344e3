/*
 * Checks the binary record in which a Model stores its list of loops, in both directions. Records
 * are either written by a Model or put together by hand, then read into a fresh or filled Model
 * whose fields are compared. A read that fails has to leave the model as it was, while a loop
 * whose file is missing or cannot be opened keeps its place in the list and carries a status. The
 * fixture sets up the loops folder that stored paths are relative to, and one file holding exactly
 * one bar at 120.
 */
#include "aloop/Model.h"

#include "LoopFiles.h"
#include "support/LogCapture.h"
#include "support/TimeLimit.h"
#include "support/audio/WavBytes.h"
#include "vantelo/music/Scale.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

#include <gtest/gtest.h>

#include <limits>

using aloop::Model;
using testing_support::writeLoopFile;

namespace
{
using Ints = std::vector<int>;

// A record assembled field by field, as the stored format lays it out.
struct Record
{
    // Returning the record itself lets fields be chained in stored order. An int takes four bytes
    // and a string ends with a zero byte; nothing in the data names a field, so one value left out
    // shifts the meaning of those after it.
    Record& i(int value)
    {
        out.writeInt(value);
        return *this;
    }
    Record& f(float value)
    {
        out.writeFloat(value);
        return *this;
    }
    Record& s(juce::String const& text)
    {
        out.writeString(text);
        return *this;
    }
    // Hands out a copy of the bytes, so a temporary record can end its chain with this call.
    juce::MemoryBlock block() const { return out.getMemoryBlock(); }

    juce::MemoryOutputStream out;
};

class LoopStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The scales are made before a test creates its models and deleted in TearDown, after
        // those models are gone.
        vantelo::Scale::createScales();
        m_folder.createDirectory();
        // Stored paths are relative to this folder: the file made below is written as
        // /Funk/Groove_T120_CC.wav. Holding the override in a pointer lets TearDown end it before
        // the folder is deleted.
        m_directory = std::make_unique<vantelo::Settings::AutoReinstate>(vantelo::Settings::Id::audio_loops_directory,
                                                                         m_folder.getFullPathName());
        m_file = writeLoopFile(m_folder.getChildFile("Funk/Groove_T120_CC.wav"), 88200, 44100.0, 1);
    }
    void TearDown() override
    {
        m_directory.reset();
        vantelo::Scale::deleteScales();
        m_folder.deleteRecursively();
    }

    static juce::MemoryBlock written(Model& model)
    {
        juce::MemoryOutputStream out;
        model.write(out);
        return out.getMemoryBlock();
    }

    static bool readInto(Model& model, juce::MemoryBlock const& data)
    {
        // The stream refers to the caller's bytes instead of copying them, and is gone before they
        // are.
        juce::MemoryInputStream in(data, false);
        return model.read(in);
    }

    juce::File m_folder = juce::File::createTempFile("loopstate");
    juce::File m_file;
    std::unique_ptr<vantelo::Settings::AutoReinstate> m_directory;
};

TEST_F(LoopStateTest, WritesTheRecordByteForByte)
{
    Model model;
    model.m_mode = Model::ByNoteAndChord;
    model.m_options = 8;
    model.m_startMode = 2;
    // Version, mode, options, start mode and loop count: the record of an empty model ends with
    // the zero count.
    EXPECT_EQ(written(model), Record().i(7).i(6).i(8).i(2).i(0).block());

    auto const loop = model.add(m_file);
    // Both sets are cleared first, so the record lists exactly the bits set here.
    loop->m_notes.reset();
    loop->m_notes.set(0).set(3);
    loop->m_symbols.reset();
    loop->m_symbols.set(3);
    loop->m_flags = 5;
    loop->m_gain = 0.5f;
    loop->m_transpositionMin = -3;
    loop->m_transpositionMax = 4;
    // Assigned directly, since setTempoFactor would refuse it: 90 % of 120 is 108 beats per
    // minute, and a bar of 98000 frames does not fit into 88200.
    loop->m_tempoFactor = 90;
    // The 24 after the path is the key, which the test leaves as the model gave it. A set is
    // stored as its count followed by its indices: notes 0 and 3 become 2, 0, 3 and symbol 3
    // becomes 1, 3. Flags, gain, transposition range and tempo factor follow.
    auto const expected = Record()
                              .i(7)
                              .i(6)
                              .i(8)
                              .i(2)
                              .i(1)
                              .s("/Funk/Groove_T120_CC.wav")
                              .i(24)
                              .i(2)
                              .i(0)
                              .i(3)
                              .i(1)
                              .i(3)
                              .i(5)
                              .f(0.5f)
                              .i(-3)
                              .i(4)
                              .i(90)
                              .block();
    EXPECT_EQ(written(model), expected);
}

TEST_F(LoopStateTest, ReadRestoresWhatWriteStored)
{
    Model source;
    source.m_mode = Model::ByChord;
    auto const first = source.add(m_file);
    // This file is never made. The loop must come through the round trip all the same, with its
    // notes and symbols.
    auto const second = source.add(m_folder.getChildFile("Gone.wav"));
    first->m_key = 40;
    first->m_flags = 1 | 4;
    first->m_gain = 0.75f;
    first->m_transpositionMin = -5;
    first->m_transpositionMax = 7;
    // 132 beats per minute makes a bar of about 80182 frames, which still fits into the file.
    first->setTempoFactor(110);
    second->m_notes.set(11);
    second->m_symbols.set(37);
    auto const third = source.add(m_file);
    third->setOneShot(true);

    Model restored;
    restored.add(m_file); // replaced by the read
    ASSERT_TRUE(readInto(restored, written(source)));
    auto const loops = restored.getLoops();
    ASSERT_EQ(loops.size(), 3u);
    EXPECT_EQ(restored.m_mode, (unsigned) Model::ByChord);
    // The source never set a start mode, so this is the value a new model starts with.
    EXPECT_EQ(restored.m_startMode, 1u);
    EXPECT_EQ(loops[0]->getFile(), m_file);
    EXPECT_EQ(loops[0]->m_key, 40);
    EXPECT_EQ(loops[0]->m_flags, 5u);
    EXPECT_EQ(loops[0]->m_gain, 0.75f);
    EXPECT_EQ(loops[0]->m_transpositionMin, -5);
    EXPECT_EQ(loops[0]->m_transpositionMax, 7);
    EXPECT_EQ(loops[0]->m_tempoFactor, 110);
    EXPECT_DOUBLE_EQ(loops[0]->getReader()->m_tempo, 132.0) << "base tempo from the file name, times the factor";
    EXPECT_EQ(loops[0]->m_root, first->m_root) << "own chord found again from the file";
    EXPECT_EQ(loops[1]->m_status, (unsigned) Model::FileNotFound);
    EXPECT_EQ(loops[1]->m_notes, second->m_notes);
    EXPECT_EQ(loops[1]->m_symbols, second->m_symbols);
    // Root and chord type are not stored themselves; here they follow from the single note 11 and
    // the single symbol 37.
    EXPECT_EQ(loops[1]->m_root, 11);
    EXPECT_EQ(loops[1]->m_chordType, 37);
    EXPECT_TRUE(loops[2]->isOneShot());
    // The record has no list of one-shots, so the read has to enter the loop again, and with the
    // restored object rather than the source's.
    EXPECT_EQ(restored.m_oneShots, std::vector<Model::Loop*> { loops[2].get() });
    // Writing again must give the same bytes, which also covers stored fields not compared above.
    EXPECT_EQ(written(restored), written(source));
}

TEST_F(LoopStateTest, ReadsOlderVersions)
{
    auto const path = juce::String("/Funk/Groove_T120_CC.wav");
    // The first row stores this id and expects it back unchanged.
    auto const majorId = vantelo::Scale::find("m")->m_id;
    struct Row
    {
        char const* name;
        juce::MemoryBlock data;
        unsigned int mode, startMode;
        // Expected values of the one loop. The version 5 rows hold no loop, so their zeros are
        // placeholders that are not compared.
        int root, type;
        float gain;
        int min, max, factor;
    };
    // Later versions carry more fields, and a field the record lacks gets a default. Versions 1
    // and 2 hold a single root and type, version 3 has counted lists of notes and symbols, version
    // 4 adds gain and transposition range, version 5 the options, version 6 the start mode and
    // version 7 the tempo factor.
    Row const rows[] = {
        { "v1", Record().i(1).i(2).i(1).s("ignored").s(path).i(30).i(3).i(majorId).i(1).block(), 2, 1, 3, majorId, 1.0f,
          -12, 12, 100 },
        { "v2 type 2 counts as 3", Record().i(2).i(4).i(1).s(path).i(30).i(-2).i(2).i(0).block(), 4, 0, 10, 3, 1.0f,
          -12, 12, 100 },
        // Any stored root maps to its pitch class, the extremes too (one overflowed, found by fuzzing).
        { "v2 root at the int maximum", Record().i(2).i(4).i(1).s(path).i(30).i(0x7fffffff).i(2).i(0).block(), 4, 0, 7,
          3, 1.0f, -12, 12, 100 },
        { "v2 root at the int minimum",
          Record().i(2).i(4).i(1).s(path).i(30).i(std::numeric_limits<int>::min()).i(2).i(0).block(), 4, 0, 4, 3, 1.0f,
          -12, 12, 100 },
        { "v3", Record().i(3).i(6).i(1).s(path).i(30).i(1).i(5).i(1).i(7).i(0).block(), 6, 0, 5, 7, 1.0f, -12, 12,
          100 },
        { "v4 max below min", Record().i(4).i(1).i(1).s(path).i(30).i(0).i(0).i(0).f(0.5f).i(3).i(-2).block(), 1, 1, -1,
          -1, 0.5f, 3, 3, 100 },
        { "v5 mode 6", Record().i(5).i(6).i(8).i(0).block(), 6, 0, 0, 0, 0, 0, 0, 0 },
        { "v5 mode 2", Record().i(5).i(2).i(8).i(0).block(), 2, 1, 0, 0, 0, 0, 0, 0 },
        { "v6", Record().i(6).i(2).i(0).i(2).i(1).s(path).i(30).i(0).i(0).i(0).f(2.0f).i(-1).i(1).block(), 2, 2, -1, -1,
          2.0f, -1, 1, 100 },
    };
    for (auto const& row : rows)
    {
        SCOPED_TRACE(row.name);
        Model model;
        ASSERT_TRUE(readInto(model, row.data));
        EXPECT_EQ(model.m_mode, row.mode);
        // Records before version 6 have no start mode, so it is derived from the mode: 1 for modes
        // 1 and 2, 0 for modes 4 and 6.
        EXPECT_EQ(model.m_startMode, row.startMode);
        auto const loops = model.getLoops();
        if (loops.empty())
            continue;
        ASSERT_EQ(loops.size(), 1u);
        auto const& loop = *loops[0];
        EXPECT_EQ(loop.getFile(), m_file);
        EXPECT_EQ(loop.m_key, 30);
        // A stored root is wrapped into 0 to 11: -2 becomes 10, and 2147483647 becomes 7 because
        // 2147483640 is a multiple of 12. An empty note list gives -1.
        EXPECT_EQ(loop.m_root, row.root);
        EXPECT_EQ(loop.m_chordType, row.type);
        EXPECT_EQ(loop.m_gain, row.gain);
        EXPECT_EQ(loop.m_transpositionMin, row.min);
        // A maximum below the minimum is raised to it: the stored pair 3 and -2 reads as 3 and 3.
        EXPECT_EQ(loop.m_transpositionMax, row.max);
        EXPECT_EQ(loop.m_tempoFactor, row.factor);
    }
}

TEST_F(LoopStateTest, UpdatingExistingLoopsAppliesAFactorBackAt100)
{
    Model model;
    auto const loop = model.add(m_file);
    loop->setTempoFactor(110);
    ASSERT_DOUBLE_EQ(loop->getReader()->m_tempo, 132.0);

    // With this set, the read changes the loops already in the list, in order, instead of
    // replacing them.
    model.m_updateExisting = true;
    // Two entries meet a list of one loop. Both name the same file, so their order decides: key 60
    // has to arrive, and the entry with 61 is dropped.
    auto const record = Record()
                            .i(7)
                            .i(1)
                            .i(0)
                            .i(1)
                            .i(2)
                            .s("/Funk/Groove_T120_CC.wav")
                            .i(60)
                            .i(0)
                            .i(0)
                            .i(0)
                            .f(1.0f)
                            .i(-12)
                            .i(12)
                            .i(100)
                            .s("/Funk/Groove_T120_CC.wav")
                            .i(61)
                            .i(0)
                            .i(0)
                            .i(0)
                            .f(1.0f)
                            .i(-12)
                            .i(12)
                            .i(100)
                            .block();
    ASSERT_TRUE(readInto(model, record));
    ASSERT_EQ(model.getLoops().size(), 1u) << "stops quietly at the end of the current list";
    EXPECT_EQ(model.getLoops()[0], loop);
    EXPECT_EQ(loop->m_key, 60);
    // A stored 100 has to be applied like any other factor. Skipping it as the default would leave
    // the reader at 132.
    EXPECT_EQ(loop->m_tempoFactor, 100);
    EXPECT_DOUBLE_EQ(loop->getReader()->m_tempo, 120.0);
}

TEST_F(LoopStateTest, RefusesNewerTruncatedAndHostileRecordsLeavingTheModelAlone)
{
    Model source;
    source.add(m_file);
    auto const good = written(source);

    // The rows for note index 12 and for the path are complete records, so only the bad value can
    // be the reason for refusing them. Notes run from 0 to 11, which makes 12 the first index out
    // of range.
    std::vector<std::pair<char const*, juce::MemoryBlock>> bad = {
        { "version 8", Record().i(8).i(1).i(0).i(1).i(0).block() },
        { "count 2^31 - 1", Record().i(7).i(1).i(0).i(1).i(0x7fffffff).block() },
        { "negative count", Record().i(7).i(1).i(0).i(1).i(-1).block() },
        { "note count beyond 12", Record().i(7).i(1).i(0).i(1).i(1).s("x").i(24).i(1000000).block() },
        { "note index 12",
          Record().i(7).i(1).i(0).i(1).i(1).s("x").i(24).i(1).i(12).i(0).i(0).f(1).i(0).i(0).i(100).block() },
        { "empty", {} },
        // Lead bytes without their continuations: read past the path's end (found by fuzzing).
        { "a path that is not UTF-8",
          Record()
              .i(7)
              .i(1)
              .i(0)
              .i(1)
              .i(1)
              .s(juce::String::fromUTF8("/Bar_T12\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda\xda"
                                        "\xda\xda\xda\xda\xda\xc0\xc0\xc0\xc0\xc0\xc0\xc0\xc0\xda\xda"
                                        "\xda\xda\xda\x9a\xda\xda\xda\xda\xda",
                                        44))
              .i(24)
              .i(0)
              .i(0)
              .i(0)
              .f(1)
              .i(0)
              .i(0)
              .i(100)
              .block() },
    };
    // Cuts after 1, 4, 7 bytes and so on: steps of three against four-byte ints end at different
    // places within a field, not just between fields. The full length is left out because that
    // record is valid.
    for (size_t cut = 1; cut < good.getSize(); cut += 3)
        bad.emplace_back("truncated", juce::MemoryBlock(good.getData(), cut));

    for (auto const& [name, data] : bad)
    {
        SCOPED_TRACE(name);
        Model model;
        // The mode comes right after the version, ahead of the bad counts, notes and paths. Values
        // read on the way must therefore be held back until the whole record has proved good.
        model.m_mode = Model::ByChord;
        auto const kept = model.add(m_file);
        EXPECT_FALSE(readInto(model, data));
        ASSERT_EQ(model.getLoops().size(), 1u);
        // Compares pointers: the loop itself has to survive, not an equal copy of it.
        EXPECT_EQ(model.getLoops()[0], kept);
        EXPECT_EQ(model.m_mode, (unsigned) Model::ByChord);
    }
}
TEST_F(LoopStateTest, RefusesAFactorThatLeavesALoopWithoutAWholeBarWithAMessage)
{
    // The file holds one bar at 120: any factor below 100 makes the bar longer than the file.
    struct Case
    {
        int factor;
        bool updateExisting;
        char const* saying;
    };
    // At 99 the tempo is 118.8 and a bar needs about 89091 frames, so even one percent less is too
    // much for 88200. 10001 is the first factor above the limit. The flag selects between
    // replacing the list and updating it, and both ways have to refuse.
    Case const cases[] = {
        { 35, false, "one bar is longer than the loop Groove_T120_CC.wav" },
        { 35, true, "one bar is longer than the loop Groove_T120_CC.wav" },
        { 99, false, "one bar is longer" },
        { 0, false, "is not positive" },
        { -5, true, "is not positive" },
        // A tempo beyond an int made the player's tempo figure overflow (found by fuzzing).
        { 19000000, false, "is above 10000 %" },
        { 10001, true, "is above 10000 %" },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.factor);
        // Factor 35 appears twice, so a failure is only told apart by the flag as well.
        SCOPED_TRACE(c.updateExisting);
        Model model;
        model.m_mode = Model::ByChord;
        auto const kept = model.add(m_file);
        // The record brings key 60. A loop that was updated before its factor was refused would no
        // longer show 40.
        kept->m_key = 40;
        model.m_updateExisting = c.updateExisting;
        auto const record = Record()
                                .i(7)
                                .i(1)
                                .i(0)
                                .i(1)
                                .i(1)
                                .s("/Funk/Groove_T120_CC.wav")
                                .i(60)
                                .i(0)
                                .i(0)
                                .i(0)
                                .f(1.0f)
                                .i(-12)
                                .i(12)
                                .i(c.factor)
                                .block();
        // Starts after the model has been set up, so the single error expected below belongs to
        // the read.
        testing_support::LogCapture log;
        EXPECT_FALSE(readInto(model, record));
        ASSERT_EQ(model.getLoops().size(), 1u);
        EXPECT_EQ(model.getLoops()[0], kept);
        EXPECT_EQ(kept->m_key, 40);
        EXPECT_EQ(kept->m_tempoFactor, 100);
        EXPECT_EQ(kept->getLengthInSamples(), 88200);
        EXPECT_EQ(model.m_mode, (unsigned) Model::ByChord);
        auto const texts = log.texts(spdlog::level::err);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find(c.saying), std::string::npos) << texts[0];
    }

    // The accepted counterpart: 200 % is 240 beats per minute, where a bar takes 44100 frames and
    // the file holds two.
    Model model;
    auto const record = Record()
                            .i(7)
                            .i(1)
                            .i(0)
                            .i(1)
                            .i(1)
                            .s("/Funk/Groove_T120_CC.wav")
                            .i(60)
                            .i(0)
                            .i(0)
                            .i(0)
                            .f(1.0f)
                            .i(-12)
                            .i(12)
                            .i(200)
                            .block();
    ASSERT_TRUE(readInto(model, record));
    EXPECT_EQ(model.getLoops()[0]->getReader()->m_bars, 2) << "a factor that keeps whole bars is taken";
}

TEST_F(LoopStateTest, APathLeadingOutOfTheLoopsFolderNamesNoFile)
{
    // A loop file outside the folder is never opened, and the state reads back as it
    // was written (a path ".." once came back as "/", found by fuzzing).
    auto const outside =
        writeLoopFile(m_folder.getSiblingFile(m_folder.getFileName() + "_outside_T120.wav"), 88200, 44100.0, 1);
    // Climbing out, an empty path and the folder itself: none of them names a loop file inside the
    // folder.
    for (auto const* path : { "..", "../../etc/passwd", "", "/" })
    {
        SCOPED_TRACE(path);
        // This path leads to a file that does exist, so an empty result comes from its place
        // outside the folder and not from its absence.
        auto const stored = juce::String("/../") + outside.getFileName();
        auto const record = Record()
                                .i(7)
                                .i(1)
                                .i(0)
                                .i(1)
                                .i(2)
                                .s(path)
                                .i(60)
                                .i(0)
                                .i(0)
                                .i(0)
                                .f(1.0f)
                                .i(-12)
                                .i(12)
                                .i(100)
                                .s(stored)
                                .i(61)
                                .i(0)
                                .i(0)
                                .i(0)
                                .f(1.0f)
                                .i(-12)
                                .i(12)
                                .i(100)
                                .block();
        Model model;
        ASSERT_TRUE(readInto(model, record));
        auto const loops = model.getLoops();
        ASSERT_EQ(loops.size(), 2u);
        for (auto const& loop : loops)
        {
            // Both loops stay in the list, but with an empty File and the same status as a missing
            // file.
            EXPECT_EQ(loop->getFile(), juce::File());
            EXPECT_EQ(loop->m_status, (unsigned) Model::FileNotFound);
            EXPECT_EQ(loop->getReader(), nullptr);
        }
        // The first write is compared with the next one, not with the hand-made record: once the
        // paths are dropped, reading and writing must change nothing more. The local name hides
        // the helper, hence the qualified calls.
        auto const written = LoopStateTest::written(model);
        Model again;
        ASSERT_TRUE(readInto(again, written));
        EXPECT_EQ(LoopStateTest::written(again), written);
    }
    // This file lies beside the test folder, where TearDown's deletion does not reach it.
    outside.deleteFile();
}

TEST_F(LoopStateTest, HostileLoopFilesLoadAsUnopenedLoopsWithAMessage)
{
    using namespace testing_support::wav_bytes;
    // The names carry T120 like those of playable loops, so it is the contents that keep these
    // files from opening.
    write(m_folder.getChildFile("Hostile/Huge_T120.wav"), hugeSamplerChunk());
    write(m_folder.getChildFile("Hostile/Spin_T120.wav"), labelListPastTheEnd());
    auto const record = Record()
                            .i(7)
                            .i(1)
                            .i(0)
                            .i(1)
                            .i(2)
                            .s("/Hostile/Huge_T120.wav")
                            .i(60)
                            .i(0)
                            .i(0)
                            .i(0)
                            .f(1.0f)
                            .i(-12)
                            .i(12)
                            .i(100)
                            .s("/Hostile/Spin_T120.wav")
                            .i(61)
                            .i(0)
                            .i(0)
                            .i(0)
                            .f(1.0f)
                            .i(-12)
                            .i(12)
                            .i(100)
                            .block();
    Model model;
    testing_support::LogCapture log;
    // Set inside the lambda and looked at only once the time limit check has passed.
    bool read = false;
    // The limit is there for a parser that keeps going on bad chunk data instead of giving up.
    ASSERT_TRUE(testing_support::finishesWithin(5000, [&] { read = readInto(model, record); }));
    ASSERT_TRUE(read) << "the list loads; its loops say why they do not play";
    auto const loops = model.getLoops();
    ASSERT_EQ(loops.size(), 2u);
    for (auto const& loop : loops)
    {
        SCOPED_TRACE(loop->getFile().getFileName());
        // CannotOpen as opposed to FileNotFound: the file is there, but its contents are refused.
        // The loop's message carries the reason.
        EXPECT_EQ(loop->m_status, (unsigned) Model::CannotOpen);
        EXPECT_TRUE(loop->m_message.contains("claims")) << loop->m_message;
        EXPECT_EQ(loop->getReader(), nullptr);
    }
    // One error for each of the two files, so neither is passed over silently or reported twice.
    EXPECT_EQ(log.texts(spdlog::level::err).size(), 2u);
}
} // namespace
