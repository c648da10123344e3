#include "SoundfontTestRig.h"

#include "support/LogCapture.h"
#include "support/audio/AllocationHook.h"

#include "kormi/crypto/AESOutputStream.h"
#include "vantelo/resources/AESDeffaultStreamHandler.h"
#include "vantelo/resources/ContentKeys.h"

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <cstring>

using soundfont_test::CountingListener;
using soundfont_test::kBlock;
using soundfont_test::kRate;
using soundfont_test::Rig;
using vantelo::FluidSynth;
using vantelo::SFInstrument;

namespace
{
juce::MidiMessage sfNoteOn(int note, int velocity = 100)
{
    return juce::MidiMessage::noteOn(1, note, (juce::uint8) velocity);
}

juce::MidiMessage sfNoteOff(int note)
{
    return juce::MidiMessage::noteOff(1, note, (juce::uint8) 0);
}
} // namespace

// ---- Channel sharing -------------------------------------------------------------------------

TEST(FluidSynthChannels, SixteenShareOneNodeTheSeventeenthGetsASecond)
{
    Rig rig;
    for (int i = 0; i < 17; ++i)
        rig.addInstrument(rig.m_tiny);

    auto const& first = rig.m_instruments[0]->getSynth();
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(rig.m_instruments[(size_t) i]->getSynth(), first) << i;
        EXPECT_EQ(rig.m_instruments[(size_t) i]->getChannel(), i + 1);
    }
    auto const& second = rig.m_instruments[16]->getSynth();
    EXPECT_NE(second, first);
    EXPECT_EQ(rig.m_instruments[16]->getChannel(), 1);
    EXPECT_EQ(first->getAudioParent(), rig.m_engine.get());
    EXPECT_TRUE(first->isLoaded());
    EXPECT_EQ(first->getName(), "sf: tiny");

    // Freeing channel 3 gives it to the next instrument on the same file.
    rig.m_tracks[2]->setInstrument(nullptr, true);
    rig.m_instruments[2].reset();
    EXPECT_FALSE(first->m_channelUsed[2]);
    auto next = rig.addInstrument(rig.m_tiny);
    EXPECT_EQ(next->getSynth(), first);
    EXPECT_EQ(next->getChannel(), 3);
}

TEST(FluidSynthChannels, MovingAwayAndBackRetakesAChannelAndScanNodesAreNeverJoined)
{
    Rig rig;
    auto const other = rig.m_folder.getChildFile("fonts").getChildFile("other.sf2");
    ASSERT_TRUE(testing_support::writeSineSoundfont(other));

    // A node made only to list a file's presets gives no channel.
    FluidSynth listing(rig.m_tiny);
    auto a = rig.addInstrument(rig.m_tiny);
    EXPECT_NE(a->getSynth().get(), &listing);
    EXPECT_FALSE(listing.m_channelUsed[0]);

    auto b = rig.addInstrument(rig.m_tiny);
    auto const node = a->getSynth();
    ASSERT_EQ(b->getChannel(), 2);

    b->set(&other, 0, 0);
    EXPECT_NE(b->getSynth(), node);
    EXPECT_FALSE(node->m_channelUsed[1]);
    b->set(&rig.m_tiny, 0, 0);
    EXPECT_EQ(b->getSynth(), node);
    EXPECT_EQ(b->getChannel(), 2);
    EXPECT_TRUE(node->m_channelUsed[1]);
}

// ---- Programs ----------------------------------------------------------------------------------

TEST(FluidSynthPrograms, FallbacksOnAGeneralMidiSet)
{
    Rig rig;
    auto instrument = rig.addInstrument(testing_support::timGM6mbFile());
    ASSERT_TRUE(instrument->getSynth()->isLoaded());
    EXPECT_TRUE(instrument->getSynth()->info()->standard);

    struct Case
    {
        int bank, program, expectedBank, expectedProgram;
    };
    for (auto const& c : { Case { 0, 10, 0, 10 }, Case { 5, 10, 0, 10 }, Case { 128, 99, 128, 0 },
                           Case { 128, 8, 128, 8 }, Case { 127, 8, 128, 8 } })
    {
        SCOPED_TRACE(::testing::Message() << c.bank << "/" << c.program);
        instrument->set(nullptr, c.bank, c.program);
        EXPECT_EQ(instrument->m_program.bank, c.expectedBank);
        EXPECT_EQ(instrument->m_program.program, c.expectedProgram);
        int bank = -1, program = -1;
        ASSERT_TRUE(instrument->getSynth()->getProgram(instrument->getChannel(), bank, program));
        EXPECT_EQ(bank, c.expectedBank);
        EXPECT_EQ(program, c.expectedProgram);
    }
}

// A General MIDI set that lacks some programs: a kit it lacks plays the standard kit,
// a melodic program it lacks another of its family; each says so once.
TEST(FluidSynthPrograms, AKitOrProgramTheSetLacksFallsBackWithOneLogLine)
{
    Rig rig;
    std::vector<testing_support::SoundfontPreset> presets;
    for (int p = 0; p < 128; ++p)
        if (p < 24 || p > 26) // the guitars 24 to 26 are missing
            presets.push_back({ 0, p, "Sine" });
    presets.push_back({ 128, 0, "Standard" });
    presets.push_back({ 128, 8, "Room" });
    auto const file = rig.m_folder.getChildFile("fonts").getChildFile("gaps.sf2");
    ASSERT_TRUE(testing_support::writeSineSoundfont(file, presets));
    auto instrument = rig.addInstrument(file);
    ASSERT_TRUE(instrument->getSynth()->isLoaded());

    struct Case
    {
        int bank, program, expectedBank, expectedProgram;
        char const* line; // the log line, or null for none
    };
    Case const cases[] = {
        { 128, 27, 128, 0, "SoundFont gaps.sf2 has no program 27 in bank 128: playing program 0 of bank 128 instead" },
        { 128, 80, 128, 0, "SoundFont gaps.sf2 has no program 80 in bank 128: playing program 0 of bank 128 instead" },
        { 128, 8, 128, 8, nullptr },
        { 0, 25, 0, 27, "SoundFont gaps.sf2 has no program 25 in bank 0: playing program 27 of bank 0 instead" },
        { 8, 24, 0, 27, "SoundFont gaps.sf2 has no program 24 in bank 8: playing program 27 of bank 0 instead" },
        { 8, 40, 0, 40, nullptr },
        // A kit asked by bank select 127 comes from the drum bank with no word from the
        // library about a bank 127 the SoundFont does not have.
        { 127, 8, 128, 8, nullptr },
        { 127, 0, 128, 0, nullptr },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.bank << "/" << c.program);
        testing_support::LogCapture log;
        // Asked twice, as a style load and a later rebuild do: one line.
        for (int i = 0; i < 2; ++i)
        {
            instrument->set(nullptr, c.bank, c.program);
            int bank = -1, program = -1;
            ASSERT_TRUE(instrument->getSynth()->getProgram(instrument->getChannel(), bank, program));
            EXPECT_EQ(bank, c.expectedBank);
            EXPECT_EQ(program, c.expectedProgram);
        }
        for (auto const& text : log.texts())
            EXPECT_EQ(text.find("bank number 127"), std::string::npos)
                << "a kit asked in a bank the set lacks: " << text;
        auto const lines = log.texts(spdlog::level::warn);
        if (c.line == nullptr)
        {
            EXPECT_TRUE(lines.empty()) << lines.front();
        }
        else
        {
            EXPECT_EQ(lines, std::vector<std::string> { c.line });
        }
    }
}

TEST(FluidSynthPrograms, AMissingProgramChangesNothingAndTellsNobody)
{
    Rig rig;
    auto instrument = rig.addInstrument(rig.m_tiny);
    auto const node = instrument->getSynth();
    EXPECT_FALSE(node->info()->standard);
    CountingListener listener;
    node->addListener(&listener);

    EXPECT_FALSE(node->setProgram(instrument->getChannel(), 0, 5));
    EXPECT_FALSE(node->setProgram(instrument->getChannel(), 128, 0));
    EXPECT_EQ(listener.programs, 0);
    EXPECT_EQ(instrument->m_program.bank, 0);
    EXPECT_EQ(instrument->m_program.program, 0);
    EXPECT_EQ(instrument->getName(), "Sine");
    node->removeListener(&listener);
}

TEST(FluidSynthPrograms, BankSelectThenProgramChangeIsAppliedOnTheMessageThread)
{
    Rig rig;
    auto const banks = rig.m_folder.getChildFile("banks.sf2");
    ASSERT_TRUE(testing_support::writeSineSoundfont(banks, { { 0, 0, "Zero" }, { 1, 3, "Bank One" } }));
    auto instrument = rig.addInstrument(banks);
    instrument->send(juce::MidiMessage::controllerEvent(1, 0, 1), 0, 0, nullptr);
    instrument->send(juce::MidiMessage::programChange(1, 3), 0, 0, nullptr);
    rig.render();
    EXPECT_EQ(instrument->m_program.program, 0) << "never applied on the audio thread";
    ASSERT_TRUE(testing_support::pumpUntil([&] { return instrument->m_program.program == 3; }, 1000));
    EXPECT_EQ(instrument->m_program.bank, 1);
    EXPECT_EQ(instrument->getName(), "Bank One");
}

TEST(FluidSynthPrograms, ADeferredProgramChangeNeverReachesADestroyedNode)
{
    Rig rig;
    auto instrument = rig.addInstrument(rig.m_tiny);
    std::weak_ptr<FluidSynth> node = instrument->getSynth();
    instrument->send(juce::MidiMessage::programChange(1, 0), 0, 0, nullptr);
    rig.render();
    rig.m_tracks[0]->setInstrument(nullptr, true);
    rig.m_instruments.clear();
    instrument.reset();
    EXPECT_TRUE(node.expired());
    testing_support::pumpMessages(30); // the queue's drain runs and finds nothing to reach
}

TEST(FluidSynthPrograms, AProgramChosenBeforeTheEngineRunsIsAppliedWhenItDoes)
{
    Rig rig(7, false);
    auto const banks = rig.m_folder.getChildFile("banks.sf2");
    ASSERT_TRUE(testing_support::writeSineSoundfont(banks, { { 0, 0, "Zero" }, { 1, 3, "Bank One" } }));
    auto instrument = rig.addInstrument(banks, 1, 3);
    EXPECT_FALSE(instrument->getSynth()->isLoaded());
    // No device has prepared the engine: nothing failed, and the file's listing names the preset.
    EXPECT_FALSE(instrument->getSynth()->hasFailed());
    EXPECT_EQ(instrument->getName(), "Bank One");
    EXPECT_EQ(instrument->getPluginDescription().descriptiveName, "Bank One");
    rig.m_engine->prepareToPlay(kBlock, kRate);
    EXPECT_EQ(instrument->getName(), "Bank One");
    EXPECT_EQ(instrument->getPluginDescription().descriptiveName, "Bank One");
    int bank = -1, program = -1;
    ASSERT_TRUE(instrument->getSynth()->getProgram(instrument->getChannel(), bank, program));
    EXPECT_EQ(bank, 1);
    EXPECT_EQ(program, 3);
}

// The samples of a preset are read when it is first used, at the offsets the load found:
// once the file has been replaced or rewritten, a program not read yet is refused (one
// error in the log, the channel keeping its program and its sound) rather than read as
// noise from the new bytes; programs already read still play.
TEST(FluidSynthPrograms, AFileChangedAfterTheLoadRefusesProgramsNotReadYet)
{
    for (bool const renamedOver : { true, false })
    {
        SCOPED_TRACE(renamedOver ? "another file moved over it" : "rewritten in place");
        Rig rig;
        auto const font = rig.m_folder.getChildFile("fonts").getChildFile("GM.sf2");
        ASSERT_TRUE(testing_support::timGM6mbFile().copyFileTo(font));
        auto instrument = rig.addInstrument(font, 0, 48);
        auto const node = instrument->getSynth();
        ASSERT_TRUE(node->isLoaded());
        auto const channel = instrument->getChannel();
        ASSERT_TRUE(node->setProgram(channel, 0, 0));

        if (renamedOver)
        {
            auto const other = rig.m_folder.getChildFile("other.sf2");
            ASSERT_TRUE(testing_support::writeSineSoundfont(other));
            ASSERT_TRUE(other.moveFileTo(font));
        }
        else
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE(font.loadFileAsData(bytes));
            static_cast<char*>(bytes.getData())[bytes.getSize() - 1] ^= 0x55;
            bytes.append("more", 4);
            ASSERT_TRUE(font.replaceWithData(bytes.getData(), bytes.getSize()));
        }

        testing_support::LogCapture log;
        EXPECT_FALSE(node->prepareProgram(0, 33));
        EXPECT_FALSE(node->setProgram(channel, 0, 33));
        int bank = -1, program = -1;
        ASSERT_TRUE(node->getProgram(channel, bank, program));
        EXPECT_EQ(program, 0) << "the channel keeps its program";
        auto const errors = log.texts(spdlog::level::err);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("changed on disk"), std::string::npos) << errors[0];

        EXPECT_TRUE(node->setProgram(channel, 0, 48)) << "a program read before the change";
        instrument->send(sfNoteOn(60), 0, 0, nullptr);
        EXPECT_GT(Rig::peak(rig.renderTrack(0, 40)), 0.01f);
    }
}

// ---- Rendering ---------------------------------------------------------------------------------

TEST(FluidSynthRender, ANoteAtSampleZeroSoundsOnItsOwnPairOnly)
{
    Rig rig;
    auto a = rig.addInstrument(rig.m_tiny);
    auto b = rig.addInstrument(rig.m_tiny);
    rig.render();
    a->send(sfNoteOn(69), 0, 0, nullptr);
    auto const left = rig.renderTrack(0, 40);
    auto const node = a->getSynth();
    for (int c = 2; c < 32; ++c)
        EXPECT_EQ(node->m_dry->getMagnitude(c, 0, kBlock), 0.0f) << "dry channel " << c;
    // The sine starts at its zero crossing: the first samples are tiny but the note is there.
    EXPECT_LT(testing_support::firstSampleAbove(left.data(), (int) left.size(), 1.0e-4f), 8);
    EXPECT_GT(Rig::peak(left), 0.05f);
    EXPECT_NEAR(testing_support::estimateFrequency(left.data() + 256, (int) left.size() - 256, kRate), 440.0, 1.0);
    auto const quiet = rig.m_tracks[1]->getOutputBuffer();
    EXPECT_TRUE(quiet.hasBeenCleared() || quiet.getMagnitude(0, kBlock) == 0.0f);
}

// A held note moved to another key sounds there without a new attack and is released by
// the note-off for its new key. Its old key struck meanwhile sounds at its own pitch, and
// the moved note goes on sounding (the library releases a struck key's voices, so it is
// struck again on its new key).
TEST(FluidSynthRender, AMovedNoteSoundsAtItsNewKeyAndItsOldKeyStaysFreeForANewNote)
{
    Rig rig;
    auto a = rig.addInstrument(rig.m_tiny);
    rig.render();
    auto const hz = [](int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); };
    auto const frequency = [](std::vector<float> const& x) {
        return testing_support::estimateFrequency(x.data() + 256, (int) x.size() - 256, kRate);
    };
    a->send(sfNoteOn(69), 0, 0, nullptr);
    rig.renderTrack(0, 10);
    a->shiftNote(69, 71, 0);
    auto const moved = rig.renderTrack(0, 20);
    EXPECT_NEAR(hz(71), frequency(moved), 0.5) << "the note moved up a tone";
    EXPECT_GT(Rig::peak(moved), 0.05f);

    a->send(sfNoteOn(69), 0, 0, nullptr); // the old key again, while the moved note sounds
    rig.renderTrack(0, 10);
    a->send(sfNoteOff(69), 0, 0, nullptr); // releases the new note only
    rig.renderTrack(0, 10);
    auto const alone = rig.renderTrack(0, 20);
    EXPECT_NEAR(hz(71), frequency(alone), 0.5) << "the moved note still sounds, alone";
    EXPECT_GT(Rig::peak(alone), 0.05f);

    a->send(sfNoteOff(71), 0, 0, nullptr);
    rig.renderTrack(0, 10);
    EXPECT_LT(Rig::peak(rig.renderTrack(0, 10)), 1.0e-4f) << "the note-off for its new key released it";

    a->send(sfNoteOn(69), 0, 0, nullptr);
    auto const fresh = rig.renderTrack(0, 20);
    EXPECT_NEAR(hz(69), frequency(fresh), 0.5) << "a new note on the old key sounds at its own pitch";
}

TEST(FluidSynthRender, ANoteAtSample480StartsTenMillisecondsLater)
{
    Rig rig;
    auto a = rig.addInstrument(rig.m_tiny);
    rig.m_engine->prepareToPlay(1024, kRate);
    rig.render();
    a->send(sfNoteOn(81), 0, 480, nullptr);
    auto const left = rig.renderTrack(0, 2);
    const int onset = testing_support::firstSampleAbove(left.data(), (int) left.size(), 1.0e-4f);
    EXPECT_GE(onset, 480 - 64);
    EXPECT_LE(onset, 480 + 64);
}

TEST(FluidSynthRender, ASkippedNodeBlockGivesOneSilentBlockThenCopyingResumes)
{
    Rig rig;
    auto a = rig.addInstrument(rig.m_tiny);
    a->send(sfNoteOn(69), 0, 0, nullptr);
    rig.renderTrack(0, 4);
    auto const node = a->getSynth();
    node->createNextAudioBlock(nullptr); // one block nobody copies
    auto const resync = rig.renderTrack(0, 1);
    EXPECT_EQ(Rig::peak(resync), 0.0f);
    auto const resumed = rig.renderTrack(0, 1);
    EXPECT_GT(Rig::peak(resumed), 0.05f);
}

TEST(FluidSynthRender, MidiBeforeTheLoadOrAfterAFailedLoadIsDropped)
{
    {
        Rig rig(7, false);
        auto a = rig.addInstrument(rig.m_tiny);
        a->send(sfNoteOn(69), 0, 0, nullptr);
        EXPECT_TRUE(a->getSynth()->m_pending.isEmpty());
        rig.m_engine->prepareToPlay(kBlock, kRate);
        EXPECT_EQ(Rig::peak(rig.renderTrack(0, 8)), 0.0f);
    }
    {
        Rig rig;
        testing_support::LogCapture log;
        auto const missing = rig.m_folder.getChildFile("missing.sf2");
        auto a = rig.addInstrument(missing);
        EXPECT_FALSE(a->getSynth()->isLoaded());
        EXPECT_TRUE(a->getSynth()->hasFailed());
        EXPECT_EQ(a->getName(), "Soundfont Error");
        EXPECT_EQ(a->getPluginDescription().descriptiveName, "Soundfont Error");
        a->send(sfNoteOn(69), 0, 0, nullptr);
        EXPECT_TRUE(a->getSynth()->m_pending.isEmpty());
        EXPECT_EQ(Rig::peak(rig.renderTrack(0, 4)), 0.0f);
        EXPECT_TRUE(
            log.contains("Failed to load soundfont " + missing.getFullPathName().toStdString(), spdlog::level::err));
    }
}

TEST(FluidSynthRender, WithLayerZeroOnTheTracksLayerTheNodeStillRendersFirst)
{
    for (int mask : { 0, 7 })
    {
        SCOPED_TRACE(mask);
        Rig rig(mask);
        auto a = rig.addInstrument(rig.m_tiny);
        rig.m_engine->prepareToPlay(kBlock, kRate);
        EXPECT_EQ(a->getSynth()->proc(),
                  mask == 0 ? vantelo::AudioSource::procSources : vantelo::AudioSource::procShared);
        EXPECT_EQ(a->asyncProcess(), mask != 0);
        a->send(sfNoteOn(69), 0, 0, nullptr);
        auto const left = rig.renderTrack(0, 4);
        EXPECT_LT(testing_support::firstSampleAbove(left.data(), (int) left.size(), 1.0e-4f), 8)
            << "the first block must already be copied";
    }
}

namespace
{
/** Renders a short phrase through a fresh engine; returns the master, both channels. */
std::vector<float> renderPhrase(juce::File const* font, int blocks, bool ownHome = true)
{
    Rig rig(7, true, ownHome);
    rig.addInstrument(font != nullptr ? *font : rig.m_tiny, 0, 0);
    auto b = rig.addInstrument(font != nullptr ? *font : rig.m_tiny, 0, 0);
    std::vector<float> master;
    for (int block = 0; block < blocks; ++block)
    {
        // The first instrument is played through its track, as the arranger plays it.
        if (block % 8 == 0)
        {
            rig.m_tracks[0]->send(sfNoteOn(60 + block / 8), (block * 7) % kBlock);
            b->send(sfNoteOn(67 + block / 8, 80), 0, 0, nullptr);
        }
        if (block % 8 == 6)
        {
            rig.m_tracks[0]->send(sfNoteOff(60 + block / 8), 5);
            b->send(sfNoteOff(67 + block / 8), 0, 0, nullptr);
        }
        auto const& out = rig.render();
        for (int c = 0; c < 2; ++c)
            master.insert(master.end(), out.getReadPointer(c), out.getReadPointer(c) + kBlock);
    }
    return master;
}
} // namespace

TEST(FluidSynthRender, TheSameRenderTwiceGivesTheSameSamples)
{
    auto const first = renderPhrase(nullptr, 64);
    auto const second = renderPhrase(nullptr, 64);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_GT(Rig::peak(first), 0.01f);
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
}

namespace
{
/*  Allocations of one render call of a bare synthesiser of the library. Debian builds
    the library with OpenMP, whose parallel region allocates its team on every call;
    that is the library's own and is the baseline the node is measured against.
*/
struct LibraryHeap
{
    size_t allocations = 0;
    size_t frees = 0;
};

LibraryHeap libraryHeapPerRender()
{
    auto* settings = new_fluid_settings();
    auto* synth = new_fluid_synth(settings);
    float left[kBlock], right[kBlock];
    float* out[2] = { left, right };
    fluid_synth_process(synth, kBlock, 0, nullptr, 2, out);
    LibraryHeap heap;
    {
        testing_support::ScopedAllocationCheck check;
        fluid_synth_process(synth, kBlock, 0, nullptr, 2, out);
        heap = { check.count(), check.frees() };
    }
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return heap;
}

size_t libraryAllocationsPerRender()
{
    return libraryHeapPerRender().allocations;
}
} // namespace

TEST(FluidSynthRender, RenderingAllocatesNothingBeyondTheLibrarysOwnCall)
{
    const size_t baseline = libraryAllocationsPerRender();
    Rig rig;
    auto a = rig.addInstrument(rig.m_tiny);
    auto b = rig.addInstrument(rig.m_tiny);
    b->getSynth()->setEffect(b->getChannel(), sf::Reverb { 1, 0.5f, 0.2f, 1.0f, 0.9f }, nullptr);
    rig.render();
    size_t allocations = 0;
    constexpr int kBlocks = 32;
    for (int block = 0; block < kBlocks; ++block)
    {
        a->send(sfNoteOn(60 + block % 12), 0, (block * 13) % kBlock, nullptr);
        b->send(sfNoteOn(64), 0, 0, nullptr);
        b->send(juce::MidiMessage::programChange(2, 0), 0, 3, nullptr);
        b->send(juce::MidiMessage::pitchWheel(2, 9000), 0, 5, nullptr);
        b->send(juce::MidiMessage::controllerEvent(2, 7, 90), 0, 7, nullptr);
        a->send(sfNoteOff(60 + (block + 11) % 12), 0, 40, nullptr);
        a->shiftNote(60 + (block + 10) % 12, 72 + block % 12, 50); // a held note moved, then its old key struck
        a->send(sfNoteOn(60 + (block + 10) % 12), 0, 60, nullptr);
        testing_support::ScopedAllocationCheck check;
        rig.render();
        allocations += check.count();
    }
    EXPECT_EQ(allocations, kBlocks * baseline);
}

TEST(FluidSynthRender, EveryPairThatSoundsIsCopiedAndOnlyThoseAreMarked)
{
    // Notes at every place in the block (the sequencer may start those inside a block in
    // the next one), released again, on three channels of one node: a block whose pair
    // carries sound is always marked and copied, a silent channel is never marked, and a
    // channel sounds in a block where it must: a note started at its first sample, or a
    // voice sounding from before the block to after it (the library is handed only the
    // pairs that may sound).
    Rig rig;
    std::vector<std::shared_ptr<SFInstrument>> instruments;
    for (int i = 0; i < 4; ++i)
        instruments.push_back(rig.addInstrument(rig.m_tiny));
    auto const node = instruments[0]->getSynth();
    rig.render();
    EXPECT_EQ(node->m_soundingChannels.load(), 0u);
    int soundingBlocks = 0;
    uint32_t voicedBefore = 0;
    for (int block = 0; block < 120; ++block)
    {
        uint32_t startedAtZero = 0;
        for (int i = 0; i < 3; ++i)
            if ((block + 5 * i) % 9 == 0)
            {
                // Every third start on the block's first sample, the others anywhere.
                int const offset = (block / 9) % 3 == 1 ? 0 : (block * 17 + 29 * i) % kBlock;
                instruments[(size_t) i]->send(sfNoteOn(60 + i), 0, offset, nullptr);
                if (offset == 0)
                    startedAtZero |= 1u << (instruments[(size_t) i]->getChannel() - 1);
            }
            else if ((block + 5 * i) % 9 == 3)
            {
                instruments[(size_t) i]->send(sfNoteOff(60 + i), 0, (block * 11 + 7 * i) % kBlock, nullptr);
            }
        rig.render();
        auto const marked = node->m_soundingChannels.load();
        std::array<fluid_voice_t*, 64> voices {};
        fluid_synth_get_voicelist(node->synth(), voices.data(), (int) voices.size() - 1, -1);
        uint32_t voiced = 0;
        for (auto* voice : voices)
            if (voice != nullptr)
                voiced |= 1u << fluid_voice_get_channel(voice);
        uint32_t const mustSound = startedAtZero | (voicedBefore & voiced);
        voicedBefore = voiced;
        for (size_t i = 0; i < instruments.size(); ++i)
        {
            int const channel = instruments[i]->getChannel();
            float const rendered = juce::jmax(node->m_dry->getMagnitude(2 * channel - 2, 0, kBlock),
                                              node->m_dry->getMagnitude(2 * channel - 1, 0, kBlock));
            auto const& out = rig.m_tracks[i]->getOutputBuffer();
            float const copied = out.hasBeenCleared() ? 0.0f : out.getMagnitude(0, kBlock);
            bool const isMarked = (marked & (1u << (channel - 1))) != 0;
            if (rendered > 0.0f)
            {
                ++soundingBlocks;
                EXPECT_TRUE(isMarked) << "block " << block << " channel " << channel;
                EXPECT_GT(copied, 0.0f) << "block " << block << " channel " << channel;
            }
            if ((mustSound & (1u << (channel - 1))) != 0)
            {
                EXPECT_GT(rendered, 0.0f) << "channel " << channel << " was not mixed in block " << block;
            }
            if (i == 3)
            {
                EXPECT_FALSE(isMarked) << "block " << block;
            }
        }
    }
    EXPECT_GT(soundingBlocks, 100);
    // All released: after the release, nothing is marked.
    for (int i = 0; i < 3; ++i)
        instruments[(size_t) i]->send(sfNoteOff(60 + i), 0, 0, nullptr);
    EXPECT_TRUE(testing_support::pumpUntil(
        [&] {
            rig.render();
            return node->m_soundingChannels.load() == 0u;
        },
        1000));
}

namespace
{
/*  A bare synthesiser of the library set up as a node is (16 groups, the node's polyphony,
    effects units when asked), loading the same file with the library's own loader and
    fed the same calls a node makes for its MIDI, but handed every pair of every block:
    what a node that skipped nothing would hear.
*/
class EveryPairTwin
{
public:
    EveryPairTwin(juce::File const& file, bool effects) : m_effects(effects)
    {
        m_settings = new_fluid_settings();
        fluid_settings_setnum(m_settings, "synth.sample-rate", kRate);
        fluid_settings_setnum(m_settings, "synth.gain", 1.0);
        fluid_settings_setint(m_settings, "synth.audio-channels", FluidSynth::kChannels);
        fluid_settings_setint(m_settings, "synth.audio-groups", FluidSynth::kChannels);
        fluid_settings_setint(m_settings, "synth.polyphony", FluidSynth::kPolyphony);
        if (effects)
            fluid_settings_setint(m_settings, "synth.effects-groups", FluidSynth::kChannels);
        m_synth = new_fluid_synth(m_settings);
        m_sequencer = new_fluid_sequencer2(0);
        m_seqId = fluid_sequencer_register_fluidsynth(m_sequencer, m_synth);
        m_event = new_fluid_event();
        m_sfont = fluid_synth_sfload(m_synth, file.getFullPathName().toRawUTF8(), 1);
    }

    ~EveryPairTwin()
    {
        delete_fluid_event(m_event);
        delete_fluid_sequencer(m_sequencer);
        delete_fluid_synth(m_synth);
        delete_fluid_settings(m_settings);
    }

    /** Takes over a node channel's program and effects units as the node set them. */
    void copyChannel(FluidSynth const& node, int channel)
    {
        int const unit = channel - 1;
        int bank = 0, program = 0;
        ASSERT_TRUE(node.getProgram(channel, bank, program));
        ASSERT_EQ(fluid_synth_program_select(m_synth, unit, m_sfont, bank, program), FLUID_OK);
        if (!m_effects)
            return;
        auto* from = node.synth();
        double value = 0.0;
        fluid_synth_reverb_on(m_synth, unit, node.m_reverbOn[(size_t) unit] ? 1 : 0);
        fluid_synth_chorus_on(m_synth, unit, node.m_chorusOn[(size_t) unit] ? 1 : 0);
        fluid_synth_get_reverb_group_roomsize(from, unit, &value),
            fluid_synth_set_reverb_group_roomsize(m_synth, unit, value);
        fluid_synth_get_reverb_group_damp(from, unit, &value), fluid_synth_set_reverb_group_damp(m_synth, unit, value);
        fluid_synth_get_reverb_group_width(from, unit, &value),
            fluid_synth_set_reverb_group_width(m_synth, unit, value);
        fluid_synth_get_reverb_group_level(from, unit, &value),
            fluid_synth_set_reverb_group_level(m_synth, unit, value);
        int number = 0;
        fluid_synth_get_chorus_group_nr(from, unit, &number), fluid_synth_set_chorus_group_nr(m_synth, unit, number);
        fluid_synth_get_chorus_group_type(from, unit, &number),
            fluid_synth_set_chorus_group_type(m_synth, unit, number);
        fluid_synth_get_chorus_group_level(from, unit, &value),
            fluid_synth_set_chorus_group_level(m_synth, unit, value);
        fluid_synth_get_chorus_group_speed(from, unit, &value),
            fluid_synth_set_chorus_group_speed(m_synth, unit, value);
        fluid_synth_get_chorus_group_depth(from, unit, &value),
            fluid_synth_set_chorus_group_depth(m_synth, unit, value);
        m_mixed.push_back(unit);
    }

    /** One block of the events (already on the node's channels), every pair handed. */
    void render(juce::MidiBuffer const& events)
    {
        for (auto const metadata : events)
        {
            auto const* data = metadata.data;
            int const type = data[0] & 0xF0, channel = data[0] & 0x0F;
            bool const on = type == 0x90 && data[2] > 0, off = type == 0x80 || (type == 0x90 && data[2] == 0);
            if ((on || off) && metadata.samplePosition == 0)
            {
                if (on)
                    fluid_synth_noteon(m_synth, channel, data[1], data[2]);
                else
                    fluid_synth_noteoff(m_synth, channel, data[1]);
            }
            else if (on || off)
            {
                fluid_event_set_source(m_event, -1);
                fluid_event_set_dest(m_event, m_seqId);
                if (on)
                    fluid_event_noteon(m_event, channel, (short) data[1], (short) data[2]);
                else
                    fluid_event_noteoff(m_event, channel, (short) data[1]);
                fluid_sequencer_send_at(m_sequencer, m_event,
                                        (unsigned int) ((double) metadata.samplePosition / kRate * 1000.0), 0);
            }
            else if (type == 0xB0)
                fluid_synth_cc(m_synth, channel, data[1], data[2]);
            else if (type == 0xE0)
                fluid_synth_pitch_bend(m_synth, channel, data[1] + 128 * data[2]);
        }
        m_dry.clear();
        m_fx.clear();
        fluid_synth_process(m_synth, kBlock, m_effects ? m_fx.getNumChannels() : 0,
                            m_effects ? const_cast<float**>(m_fx.getArrayOfWritePointers()) : nullptr,
                            m_dry.getNumChannels(), const_cast<float**>(m_dry.getArrayOfWritePointers()));
        for (int unit : m_mixed)
            for (int side = 0; side < 2; ++side)
            {
                m_dry.addFrom(2 * unit + side, 0, m_fx, 4 * unit + side, 0, kBlock);
                m_dry.addFrom(2 * unit + side, 0, m_fx, 4 * unit + 2 + side, 0, kBlock);
            }
    }

    juce::AudioBuffer<float> m_dry { 2 * FluidSynth::kChannels, kBlock };

private:
    bool const m_effects;
    juce::AudioBuffer<float> m_fx { 4 * FluidSynth::kChannels, kBlock };
    std::vector<int> m_mixed;
    fluid_settings_t* m_settings = nullptr;
    fluid_synth_t* m_synth = nullptr;
    fluid_sequencer_t* m_sequencer = nullptr;
    fluid_event_t* m_event = nullptr;
    fluid_seq_id_t m_seqId = -1;
    int m_sfont = -1;
};
} // namespace

TEST(FluidSynthRender, EveryInstrumentHearsWhatTheLibraryRendersWithEveryPairHanded)
{
    // The node hands the library only the pairs that may sound. Against a twin handed all
    // of them and fed the same calls, what each instrument copies (its pair when marked,
    // else nothing) is the twin's pair bit for bit: notes at every offset and released
    // again, controllers and pitch bend, three channels playing and one silent, or one
    // playing alone (the node then need not ask the voices which channels they are on),
    // dry and with a reverb and a chorus whose tails outlast the notes. Instruments that
    // join a node already rendering effects play dry until their own effect is switched
    // on (no rebuild then applies their state): a channel that has no effect on renders none.
    struct Case
    {
        int playing;
        bool effects;
        bool joinAfterEffects;
    };
    for (auto const& [playing, effects, joinAfterEffects] :
         { Case { 3, false, false }, { 3, true, false }, { 1, false, false }, { 1, true, false }, { 3, true, true } })
    {
        SCOPED_TRACE(std::to_string(playing) + (effects ? " playing, with effects" : " playing, dry")
                     + (joinAfterEffects ? ", joined after the first effect" : ""));
        Rig rig;
        std::vector<std::shared_ptr<SFInstrument>> instruments;
        for (int i = 0; i < (joinAfterEffects ? 1 : 4); ++i)
            instruments.push_back(rig.addInstrument(rig.m_tiny));
        auto const node = instruments[0]->getSynth();
        if (effects)
            node->setEffect(instruments[0]->getChannel(), sf::Reverb { 1, 0.8f, 0.2f, 1.0f, 0.9f }, nullptr);
        while (instruments.size() < 4)
            instruments.push_back(rig.addInstrument(rig.m_tiny));
        ASSERT_EQ(node, instruments[3]->getSynth());
        if (effects)
            node->setEffect(instruments[1]->getChannel(), sf::Chorus { 1, 3, 2.0f, 0.4f, 6.0f, 0 }, nullptr);
        ASSERT_EQ(node->effectsMode(), effects);
        EveryPairTwin twin(rig.m_tiny, effects);
        for (auto const& instrument : instruments)
            twin.copyChannel(*node, instrument->getChannel());

        auto send = [&](size_t i, juce::MidiMessage const& message, int offset, juce::MidiBuffer& mirror) {
            instruments[i]->send(message, 0, offset, nullptr);
            auto copy = message;
            copy.setChannel(instruments[i]->getChannel());
            mirror.addEvent(copy, offset);
        };
        int soundingBlocks = 0;
        constexpr int kBlocks = 160;
        for (int block = 0; block < kBlocks; ++block)
        {
            juce::MidiBuffer mirror;
            for (size_t i = 0; i < (size_t) playing && block < kBlocks - 60; ++i)
            {
                int const phase = (block + 5 * (int) i) % 9;
                int const offset = (block / 9) % 3 == 1 ? 0 : (block * 17 + 29 * (int) i) % kBlock;
                if (block == 0 && effects)
                    send(i, juce::MidiMessage::controllerEvent(1, i == 0 ? 91 : 93, 127), 0, mirror);
                if (phase == 0)
                    send(i, sfNoteOn(60 + 3 * (int) i + block % 5, 40 + (block * 7) % 80), offset, mirror);
                else if (phase == 2)
                    send(i, juce::MidiMessage::pitchWheel(1, 8192 + (block % 7 - 3) * 1000), offset, mirror);
                else if (phase == 4)
                    send(i, sfNoteOff(60 + 3 * (int) i + (block - 4) % 5), (block * 11 + 7 * (int) i) % kBlock, mirror);
                else if (phase == 6)
                    send(i, juce::MidiMessage::controllerEvent(1, block % 2 == 0 ? 7 : 10, 30 + block % 90), offset,
                         mirror);
            }
            rig.render();
            twin.render(mirror);
            auto const marked = node->m_soundingChannels.load();
            for (auto const& instrument : instruments)
            {
                int const channel = instrument->getChannel();
                bool const heard = (marked & (1u << (channel - 1))) != 0;
                for (int side = 0; side < 2; ++side)
                {
                    auto const* expected = twin.m_dry.getReadPointer(2 * channel - 2 + side);
                    auto const* pair = node->m_dry->getReadPointer(2 * channel - 2 + side);
                    int mismatch = -1;
                    for (int s = 0; s < kBlock && mismatch < 0; ++s)
                        if ((heard ? pair[s] : 0.0f) != expected[s])
                            mismatch = s;
                    ASSERT_EQ(mismatch, -1)
                        << "block " << block << " channel " << channel << " side " << side
                        << (heard ? " (heard)" : " (not heard)") << ": the node has " << (heard ? pair[mismatch] : 0.0f)
                        << ", every pair handed gives " << expected[mismatch];
                    if (side == 0 && heard && twin.m_dry.getMagnitude(2 * channel - 2, 0, kBlock) > 0.0f)
                        ++soundingBlocks;
                }
            }
        }
        EXPECT_GT(soundingBlocks, playing == 3 ? 200 : 60);
    }
}

// The SoundFont's samples are read as its presets are used. A program that no channel has
// played yet, chosen while another channel sounds (by the message thread, or by a program
// change in the MIDI stream, which the audio thread defers to it), has its first note play
// as the same calls play on the whole file loaded at once: bit for bit, from the note's
// first block, the other channel unbroken. No render reads the file; the load read little
// of it.
TEST(FluidSynthPrograms, AProgramNotLoadedYetSoundsItsFirstNoteAsTheWholeFileDoes)
{
    auto const font = testing_support::timGM6mbFile();
    ASSERT_TRUE(font.existsAsFile());
    for (bool const fromStream : { false, true })
    {
        SCOPED_TRACE(fromStream ? "program change in the MIDI stream" : "program chosen on the message thread");
        auto const rendered = FluidSynth::fileReads_S.whileRendering.load();
        auto const bytesBefore = FluidSynth::fileReads_S.bytes.load();
        Rig rig;
        auto held = rig.addInstrument(font, 0, 48);
        auto changed = rig.addInstrument(font, 0, 0);
        auto const node = held->getSynth();
        ASSERT_EQ(node, changed->getSynth());
        ASSERT_TRUE(node->isLoaded());
        // The first programs of every channel and the two chosen: far from the whole file.
        EXPECT_LT(FluidSynth::fileReads_S.bytes.load() - bytesBefore, (uint64_t) font.getSize() / 2);

        EveryPairTwin twin(font, false);
        twin.copyChannel(*node, held->getChannel());
        twin.copyChannel(*node, changed->getChannel());
        auto send = [&](SFInstrument& instrument, juce::MidiMessage const& message, int offset,
                        juce::MidiBuffer& mirror) {
            instrument.send(message, 0, offset, nullptr);
            auto copy = message;
            copy.setChannel(instrument.getChannel());
            mirror.addEvent(copy, offset);
        };
        auto renderBoth = [&](juce::MidiBuffer const& mirror, int block) {
            rig.render();
            twin.render(mirror);
            auto const marked = node->m_soundingChannels.load();
            for (auto* instrument : { held.get(), changed.get() })
            {
                int const channel = instrument->getChannel();
                bool const heard = (marked & (1u << (channel - 1))) != 0;
                for (int side = 0; side < 2; ++side)
                {
                    auto const* expected = twin.m_dry.getReadPointer(2 * channel - 2 + side);
                    auto const* pair = node->m_dry->getReadPointer(2 * channel - 2 + side);
                    for (int s = 0; s < kBlock; ++s)
                        ASSERT_EQ(heard ? pair[s] : 0.0f, expected[s])
                            << "block " << block << " channel " << channel << " sample " << s;
                }
            }
        };

        // Strings held on the first channel throughout.
        juce::MidiBuffer mirror;
        send(*held, sfNoteOn(55), 0, mirror);
        for (int block = 0; block < 20; ++block, mirror.clear())
            renderBoth(mirror, block);
        if (fromStream)
        {
            juce::MidiBuffer none;
            changed->send(juce::MidiMessage::programChange(1, 33), 0, 0, nullptr);
            rig.render();
            twin.render(none);
            ASSERT_TRUE(testing_support::pumpUntil([&] { return changed->m_program.program == 33; }, 1000));
        }
        else
        {
            ASSERT_TRUE(node->setProgram(changed->getChannel(), 0, 33));
        }
        twin.copyChannel(*node, changed->getChannel());
        int bank = -1, program = -1;
        ASSERT_TRUE(node->getProgram(changed->getChannel(), bank, program));
        EXPECT_EQ(program, 33);

        send(*changed, sfNoteOn(40), 17, mirror);
        float bassPeak = 0.0f;
        for (int block = 0; block < 40; ++block, mirror.clear())
        {
            renderBoth(mirror, block);
            bassPeak = std::max(bassPeak, node->m_dry->getMagnitude(2 * changed->getChannel() - 2, 0, kBlock));
        }
        EXPECT_GT(bassPeak, 0.01f) << "the first note of the new program sounds";
        EXPECT_EQ(FluidSynth::fileReads_S.whileRendering.load(), rendered) << "a render read the SoundFont file";
    }
}

TEST(FluidSynthVoices, RunningOutOfVoicesIsLoggedOnTheMessageThread)
{
    Rig rig;
    std::vector<std::shared_ptr<SFInstrument>> instruments;
    for (int i = 0; i < FluidSynth::kChannels; ++i)
        instruments.push_back(rig.addInstrument(rig.m_tiny));
    auto const node = instruments[0]->getSynth();
    for (auto const& instrument : instruments)
        ASSERT_EQ(instrument->getSynth(), node);
    testing_support::LogCapture log;
    auto const stealing = [&] {
        for (auto const& text : log.texts(spdlog::level::warn))
            if (text.find("voices were in use") != std::string::npos)
                return true;
        return false;
    };

    // A handful of notes: counted, nothing to report.
    rig.render();
    for (int key = 60; key < 66; ++key)
        instruments[0]->send(sfNoteOn(key), 0, 0, nullptr);
    rig.render();
    EXPECT_EQ(node->m_peakVoices.load(), 6);
    testing_support::pumpMessages(50);
    EXPECT_FALSE(stealing());
    EXPECT_EQ(node->m_voicesExhausted.load(), 0u);

    // Every key on every channel: four times the voices there are.
    for (auto const& instrument : instruments)
        for (int key = 0; key < 128; ++key)
            instrument->send(sfNoteOn(key), 0, 0, nullptr);
    rig.render();
    EXPECT_EQ(node->m_peakVoices.load(), FluidSynth::kPolyphony);
    ASSERT_TRUE(testing_support::pumpUntil(stealing, 2000));
    auto const texts = log.texts(spdlog::level::warn);
    auto const report = std::find_if(texts.begin(), texts.end(),
                                     [](auto const& t) { return t.find("voices were in use") != std::string::npos; });
    ASSERT_NE(report, texts.end());
    EXPECT_NE(report->find(rig.m_tiny.getFullPathName().toStdString()), std::string::npos) << *report;
    EXPECT_NE(report->find("all " + std::to_string(FluidSynth::kPolyphony) + " voices"), std::string::npos) << *report;
}

// ---- Effects -----------------------------------------------------------------------------------

TEST(FluidSynthEffects, SwitchingTheFirstEffectOnAndTheLastOffRebuildsOnceEach)
{
    Rig rig;
    auto const banks = rig.m_folder.getChildFile("banks.sf2");
    ASSERT_TRUE(testing_support::writeSineSoundfont(banks, { { 0, 0, "Zero" }, { 1, 3, "Bank One" } }));
    auto a = rig.addInstrument(banks, 1, 3);
    auto b = rig.addInstrument(banks, 0, 0);
    auto const node = a->getSynth();
    CountingListener listener;
    node->addListener(&listener);
    const sf::Chorus chorusB { 0, 3, 2.0f, 0.3f, 8.0f, 1 };
    node->setEffect(b->getChannel(), chorusB, nullptr);
    EXPECT_EQ(listener.prepared, 0) << "an effect left off rebuilds nothing";

    const sf::Reverb reverb { 1, 0.9f, 0.1f, 1.0f, 1.0f };
    node->setEffect(a->getChannel(), reverb, nullptr);
    EXPECT_EQ(listener.prepared, 1);
    EXPECT_TRUE(node->effectsMode());
    ASSERT_NE(node->m_fx, nullptr);
    EXPECT_EQ(a->m_reverb.on, 1);
    EXPECT_EQ(a->m_reverb.roomsize, 0.9f);
    EXPECT_EQ(b->m_chorus.nr, 3);
    EXPECT_EQ(b->m_chorus.type, 1);
    int bank = -1, program = -1;
    ASSERT_TRUE(node->getProgram(a->getChannel(), bank, program));
    EXPECT_EQ(bank, 1);
    EXPECT_EQ(program, 3);
    EXPECT_EQ(node->getAudioParent(), rig.m_engine.get());

    // The reverb tail outlasts the note on its channel; the other channel stays dry.
    rig.render();
    for (auto const& instrument : { a, b })
    {
        instrument->send(juce::MidiMessage::controllerEvent(1, 91, 127), 0, 0, nullptr); // full reverb send
        instrument->send(sfNoteOn(69), 0, 0, nullptr);
    }
    rig.renderTrack(0, 20);
    a->send(sfNoteOff(69), 0, 0, nullptr);
    b->send(sfNoteOff(69), 0, 0, nullptr);
    rig.renderTrack(0, 40); // the release is over, the reverb goes on
    auto const tailA = rig.renderTrack(0, 4);
    EXPECT_GT(Rig::peak(tailA), 1.0e-4f);
    auto const tailB = rig.m_tracks[1]->getOutputBuffer();
    EXPECT_TRUE(tailB.hasBeenCleared() || tailB.getMagnitude(0, kBlock) < 1.0e-6f);
    for (int c = 4; c < 32; ++c)
        EXPECT_EQ(node->m_dry->getMagnitude(c, 0, kBlock), 0.0f) << "unused dry channel " << c;

    sf::Reverb off = a->m_reverb;
    off.on = 0;
    node->setEffect(a->getChannel(), off, &off.on);
    EXPECT_EQ(listener.prepared, 2);
    EXPECT_FALSE(node->effectsMode());
    EXPECT_EQ(node->m_fx, nullptr);
    EXPECT_EQ(a->m_reverb.on, 0);
    EXPECT_EQ(a->m_reverb.roomsize, 0.9f);
    node->removeListener(&listener);
}

// ---- Protected SoundFonts ----------------------------------------------------------------------

TEST(FluidSynthLoader, AProtectedSoundfontRendersLikeThePlainFile)
{
    testing_support::TempHome home;
    auto const keyFile = vantelo::ContentKeys::file();
    ASSERT_TRUE(keyFile.getParentDirectory().createDirectory());
    juce::StringArray keys;
    for (int i = 0; i < 49; ++i)
        keys.add("soundfont-" + juce::String(i));
    ASSERT_TRUE(keyFile.replaceWithText(keys.joinIntoString("\n")));
    vantelo::ContentKeys::reload();
    struct Forget
    {
        ~Forget() { vantelo::ContentKeys::reload(); }
    } forget;

    juce::MemoryBlock plain;
    ASSERT_TRUE(testing_support::timGM6mbFile().loadFileAsData(plain));
    auto const protectedFile = home.folder().getChildFile("TimGM6mb.psf2");
    {
        kormi::crypto::AESOutputStream out(new juce::FileOutputStream(protectedFile),
                                           new vantelo::Resource::AESHandler(vantelo::Resource::Program));
        ASSERT_TRUE(out.write(plain.getData(), plain.getSize()));
    }
    juce::MemoryBlock stored;
    ASSERT_TRUE(protectedFile.loadFileAsData(stored));
    ASSERT_NE(std::memcmp(stored.getData(), plain.getData(), 64), 0);

    auto const timGM6mb = testing_support::timGM6mbFile();
    auto const reference = renderPhrase(&timGM6mb, 24, false);
    auto const deciphered = renderPhrase(&protectedFile, 24, false);
    ASSERT_EQ(reference.size(), deciphered.size());
    EXPECT_GT(Rig::peak(reference), 0.01f);
    EXPECT_EQ(std::memcmp(reference.data(), deciphered.data(), reference.size() * sizeof(float)), 0);
}

// ---- Leaving a node ------------------------------------------------------------------------------

TEST(FluidSynthChannels, AnInstrumentLeavingItsNodeReleasesWhatItHolds)
{
    Rig rig;
    auto const other = rig.m_folder.getChildFile("other.sf2");
    ASSERT_TRUE(testing_support::writeSineSoundfont(other));
    auto a = rig.addInstrument(rig.m_tiny);
    auto b = rig.addInstrument(rig.m_tiny); // keeps the node alive
    auto const node = a->getSynth();
    a->send(sfNoteOn(69), 0, 0, nullptr);
    a->send(juce::MidiMessage::controllerEvent(1, 64, 127), 0, 0, nullptr);
    rig.renderTrack(0, 8);
    ASSERT_GT(node->m_dry->getMagnitude(0, 0, kBlock), 0.01f);

    a->set(&other, 0, 0);
    for (int i = 0; i < 60; ++i)
        rig.render();
    EXPECT_LT(node->m_dry->getMagnitude(0, 0, kBlock), 1.0e-6f) << "the old channel still sounds";
    EXPECT_FALSE(node->m_channelUsed[0]);
}

// ---- Output groups that follow the channels held ---------------------------------------------

TEST(FluidSynthGroups, TheGroupsFollowTheChannelsHeldAndAJoinedChannelSoundsOnItsOwnPair)
{
    Rig rig;
    auto a = rig.addInstrument(rig.m_tiny);
    auto const node = a->getSynth();
    EXPECT_EQ(node->outputGroups(), 1);
    EXPECT_EQ(fluid_synth_count_audio_groups(node->synth()), 1);
    rig.render();

    // Channel 1 holds A4 while four instruments join: the fifth channel needs eight groups.
    a->send(sfNoteOn(69), 0, 0, nullptr);
    rig.renderTrack(0, 4);
    std::vector<std::shared_ptr<SFInstrument>> joined;
    for (int i = 0; i < 4; ++i)
        joined.push_back(rig.addInstrument(rig.m_tiny));
    ASSERT_EQ(joined.back()->getSynth(), node);
    ASSERT_EQ(joined.back()->getChannel(), 5);
    EXPECT_EQ(node->outputGroups(), 8);
    EXPECT_EQ(fluid_synth_count_audio_groups(node->synth()), 8);

    // The fifth channel plays E5 on its own pair; the first goes on with A4 on its own.
    joined.back()->send(sfNoteOn(76), 0, 0, nullptr);
    std::vector<float> first, fifth;
    for (int block = 0; block < 30; ++block)
    {
        rig.render();
        for (int c = 0; c < 32; ++c)
        {
            if (c != 0 && c != 1 && c != 8 && c != 9)
            {
                ASSERT_EQ(node->m_dry->getMagnitude(c, 0, kBlock), 0.0f) << "block " << block << " dry " << c;
            }
        }
        first.insert(first.end(), node->m_dry->getReadPointer(0), node->m_dry->getReadPointer(0) + kBlock);
        fifth.insert(fifth.end(), node->m_dry->getReadPointer(8), node->m_dry->getReadPointer(8) + kBlock);
    }
    EXPECT_NEAR(testing_support::estimateFrequency(first.data() + 256, (int) first.size() - 256, kRate), 440.0, 1.0);
    EXPECT_NEAR(testing_support::estimateFrequency(fifth.data() + 256, (int) fifth.size() - 256, kRate), 659.26, 1.5);
    EXPECT_GT(Rig::peak(fifth), 0.05f);

    // Channels leaving keep the groups while the node lives; a rebuild takes the groups of
    // the channels held then, the effects mode's too.
    for (auto& instrument : joined)
    {
        auto const index = (size_t) (instrument->getChannel() - 1);
        rig.m_tracks[index]->setInstrument(nullptr, true);
        rig.m_instruments[index].reset();
        instrument.reset();
    }
    EXPECT_EQ(node->outputGroups(), 8);
    node->setEffect(a->getChannel(), sf::Reverb { 1, 0.5f, 0.2f, 1.0f, 0.9f }, nullptr);
    ASSERT_TRUE(node->effectsMode());
    EXPECT_EQ(node->outputGroups(), 1);
    EXPECT_EQ(node->effectsGroups(), 1);
    EXPECT_EQ(node->synthesiserCount(), 1);
    for (int i = 0; i < 4; ++i)
        joined[(size_t) i] = rig.addInstrument(rig.m_tiny);
    EXPECT_EQ(node->outputGroups(), 8);
    EXPECT_EQ(node->effectsGroups(), 8);
    rig.m_engine->releaseResources();
    rig.m_engine->prepareToPlay(kBlock, kRate);
    EXPECT_EQ(node->outputGroups(), 8);
    EXPECT_EQ(node->synthesiserCount(), 1);
}

namespace
{
/*  One step of a phrase played across growths: at block, instrument (0 is there from the
    start, 1 to 8 join at kJoins) is sent message at offset, or moves its note from to to.
*/
struct GrowthStep
{
    int block;
    int instrument;
    juce::MidiMessage message;
    int offset = 0;
    int shiftFrom = -1, shiftTo = -1;
};

struct GrowthPhrase
{
    char const* name;
    bool effects;
    std::vector<GrowthStep> steps;
};

// Block at which instruments 1 to 8 join: 2, 4, 8 then 16 groups, the first growth's
// synthesiser still sounding at the later ones.
constexpr int kJoins[8] = { 8, 12, 12, 16, 16, 16, 16, 20 };
constexpr int kGrowthBlocks = 110;

juce::MidiMessage controller(int number, int value)
{
    return juce::MidiMessage::controllerEvent(1, number, value);
}

/*  What every channel's pair gives (its pair when marked, else silence), block after
    block: instruments all there from the start (the node built once with 16 groups), or
    joining as kJoins says. allocations: per block, the rendering thread's allocations and
    frees and the synthesisers the node keeps before the block.
*/
struct GrowthRun
{
    std::vector<float> pairs;
    std::vector<std::array<size_t, 3>> blocks;
    int groups = 0;
    /** The synthesisers the growths replaced were handed back and freed once messages ran. */
    bool freed = false;
};

GrowthRun renderAcrossGrowths(GrowthPhrase const& phrase, bool grown)
{
    GrowthRun run;
    Rig rig(7, grown);
    std::vector<std::shared_ptr<SFInstrument>> instruments;
    instruments.push_back(rig.addInstrument(rig.m_tiny));
    for (int i = 1; i < 9 && !grown; ++i)
        instruments.push_back(rig.addInstrument(rig.m_tiny));
    if (!grown)
        rig.m_engine->prepareToPlay(kBlock, kRate);
    auto const node = instruments[0]->getSynth();
    if (node == nullptr || !node->isLoaded())
        return run;
    if (phrase.effects)
        node->setEffect(1, sf::Reverb { 1, 0.7f, 0.3f, 1.0f, 0.9f }, nullptr);
    for (int block = 0; block < kGrowthBlocks; ++block)
    {
        for (int i = 1; i < 9 && grown; ++i)
            if (kJoins[i - 1] == block)
                instruments.push_back(rig.addInstrument(rig.m_tiny));
        for (auto const& step : phrase.steps)
            if (step.block == block)
            {
                auto& instrument = *instruments[(size_t) step.instrument];
                if (step.shiftFrom >= 0)
                    instrument.shiftNote(step.shiftFrom, step.shiftTo, step.offset);
                else
                    instrument.send(step.message, 0, step.offset, nullptr);
            }
        // A joined instrument plays a note of its own in the block it joins, inside it.
        for (int i = 1; i < 9; ++i)
        {
            if (block == kJoins[i - 1])
                instruments[(size_t) i]->send(sfNoteOn(60 + i, 70), 0, (11 * i) % kBlock, nullptr);
            else if (block == kJoins[i - 1] + 9)
                instruments[(size_t) i]->send(sfNoteOff(60 + i), 0, (7 * i) % kBlock, nullptr);
        }
        size_t const synthesisers = (size_t) node->synthesiserCount();
        size_t allocations = 0, frees = 0;
        {
            testing_support::ScopedAllocationCheck check;
            rig.render();
            allocations = check.count();
            frees = check.frees();
        }
        run.blocks.push_back({ allocations, frees, synthesisers });
        auto const marked = node->m_soundingChannels.load();
        for (int c = 0; c < 2 * FluidSynth::kChannels; ++c)
        {
            bool const heard = (marked & (1u << (c / 2))) != 0;
            auto const* pair = node->m_dry->getReadPointer(c);
            for (int s = 0; s < kBlock; ++s)
                run.pairs.push_back(heard ? pair[s] : 0.0f);
        }
    }
    run.groups = node->outputGroups();
    if (phrase.effects)
        testing_support::pumpMessages(20);
    run.freed = phrase.effects ? node->synthesiserCount() == 1
                               : testing_support::pumpUntil([&] { return node->synthesiserCount() == 1; }, 1000);
    return run;
}
} // namespace

// Instruments that join a node whose groups do not reach their channels make it grow, each
// growth while the notes struck before it sound. Whatever the first channel plays across
// the growths (a held note, struck again, under the sustain pedal, bent, moved, through a
// reverb), and the joined channels' own notes, sound on every pair as on a node that had
// all its instruments from the start; the rendering thread allocates nothing but the
// library's own per call, frees nothing, and the synthesisers a growth replaced are freed
// on the message thread once silent.
TEST(FluidSynthGroups, NotesPlayedAcrossGrowthsSoundAsOnANodeWithEveryChannelFromTheStart)
{
    auto const baseline = libraryHeapPerRender();
    GrowthPhrase const phrases[] = {
        { "a held note", false, { { 2, 0, sfNoteOn(69) }, { 30, 0, sfNoteOff(69), 23 } } },
        { "a held note struck again after the growth",
          false,
          { { 2, 0, sfNoteOn(69) }, { 10, 0, sfNoteOn(69, 90), 40 }, { 34, 0, sfNoteOff(69), 5 } } },
        { "sustain down before, up after",
          false,
          { { 2, 0, sfNoteOn(69) },
            { 4, 0, controller(64, 127) },
            { 6, 0, sfNoteOff(69) },
            { 26, 0, controller(64, 0), 9 } } },
        { "pitch bend and volume after",
          false,
          { { 2, 0, sfNoteOn(69) },
            { 10, 0, juce::MidiMessage::pitchWheel(1, 10000) },
            { 13, 0, controller(7, 60), 31 },
            { 21, 0, juce::MidiMessage::pitchWheel(1, 8192), 3 },
            { 30, 0, sfNoteOff(69) } } },
        { "a note moved across the growth, its old key struck again",
          false,
          { { 2, 0, sfNoteOn(69) },
            { 10, 0, {}, 0, 69, 72 },
            { 14, 0, sfNoteOn(69, 80) },
            { 28, 0, sfNoteOff(69), 12 },
            { 36, 0, sfNoteOff(72) } } },
        { "through a reverb",
          true,
          { { 1, 0, controller(91, 127) },
            { 2, 0, sfNoteOn(69) },
            { 12, 0, controller(7, 80) },
            { 24, 0, sfNoteOff(69), 17 } } },
    };
    for (auto const& phrase : phrases)
    {
        SCOPED_TRACE(phrase.name);
        auto const whole = renderAcrossGrowths(phrase, false);
        auto const grown = renderAcrossGrowths(phrase, true);
        ASSERT_EQ(whole.groups, 16);
        ASSERT_EQ(grown.groups, 16);
        ASSERT_EQ(whole.pairs.size(), grown.pairs.size());
        size_t const perBlock = 2 * FluidSynth::kChannels * kBlock;
        float peak = 0.0f;
        for (size_t i = 0; i < grown.pairs.size(); ++i)
        {
            peak = std::max(peak, std::abs(whole.pairs[i]));
            ASSERT_NEAR(grown.pairs[i], whole.pairs[i], 1.0e-5f)
                << "block " << i / perBlock << " dry channel " << i % perBlock / kBlock << " sample " << i % kBlock;
        }
        EXPECT_GT(peak, 0.05f);

        // Each synthesiser rendered costs the library's own heap use per call, and nothing more.
        for (size_t block = 0; block < grown.blocks.size(); ++block)
        {
            auto const [allocations, frees, synthesisers] = grown.blocks[block];
            for (auto const& [used, own] :
                 { std::pair { allocations, baseline.allocations }, std::pair { frees, baseline.frees } })
                if (own == 0)
                {
                    EXPECT_EQ(used, 0u) << "block " << block;
                }
                else
                {
                    EXPECT_EQ(used % own, 0u) << "block " << block;
                    EXPECT_LE(used, synthesisers * own) << "block " << block;
                }
        }
        // The reverb's tail keeps the first synthesiser longer than the phrase.
        EXPECT_EQ(grown.freed, !phrase.effects);
    }
}

// A node destroyed while a growth's synthesiser is offered and not taken yet, or while the
// one it replaced still sounds, frees them all (LeakSanitizer sees the rest). The one
// replaced is freed on the message thread, after the rendering thread handed it back. A
// grown synthesiser plays the programs the channels had, and one chosen while it waits.
TEST(FluidSynthGroups, AReplacedSynthesiserIsFreedOnTheMessageThreadOrWithItsNode)
{
    {
        Rig rig;
        auto const two = rig.m_folder.getChildFile("two.sf2");
        ASSERT_TRUE(testing_support::writeSineSoundfont(two, { { 0, 0, "Zero" }, { 0, 1, "One" } }));
        auto a = rig.addInstrument(two, 0, 1);
        auto const node = a->getSynth();
        a->send(sfNoteOn(69), 0, 0, nullptr);
        rig.renderTrack(0, 4);
        auto b = rig.addInstrument(two, 0, 0);
        EXPECT_EQ(node->synthesiserCount(), 2);
        rig.renderTrack(0, 2);
        auto c = rig.addInstrument(two, 0, 0); // offered, not taken
        EXPECT_EQ(node->synthesiserCount(), 3);
        ASSERT_TRUE(node->setProgram(b->getChannel(), 0, 1));
        rig.renderTrack(0, 1);
        for (auto const& [instrument, expected] : { std::pair { a.get(), 1 }, { b.get(), 1 }, { c.get(), 0 } })
        {
            int bank = -1, program = -1;
            ASSERT_TRUE(node->getProgram(instrument->getChannel(), bank, program));
            EXPECT_EQ(program, expected) << "channel " << instrument->getChannel();
        }
        // The second, silent, was handed back at once.
        testing_support::pumpMessages(20);
        EXPECT_EQ(node->synthesiserCount(), 2) << "the first one still sounds";
        a->send(sfNoteOff(69), 0, 0, nullptr);
        rig.renderTrack(0, 40);
        EXPECT_EQ(node->synthesiserCount(), 2) << "handed back, freed only by the message thread";
        EXPECT_TRUE(testing_support::pumpUntil([&] { return node->synthesiserCount() == 1; }, 1000));
    }
    {
        Rig rig;
        auto a = rig.addInstrument(rig.m_tiny);
        a->send(sfNoteOn(69), 0, 0, nullptr);
        rig.renderTrack(0, 4);
        auto b = rig.addInstrument(rig.m_tiny);
        rig.renderTrack(0, 2);
        auto c = rig.addInstrument(rig.m_tiny);
        EXPECT_EQ(a->getSynth()->synthesiserCount(), 3);
    }
    {
        // What a channel's effects units hold reaches the grown synthesiser.
        Rig rig;
        auto a = rig.addInstrument(rig.m_tiny);
        auto const node = a->getSynth();
        ASSERT_TRUE(node->setEffect(a->getChannel(), sf::Reverb { 1, 0.61f, 0.37f, 0.83f, 0.44f }, nullptr));
        ASSERT_TRUE(node->setEffect(a->getChannel(), sf::Chorus { 1, 5, 1.7f, 0.9f, 6.5f, 1 }, nullptr));
        ASSERT_TRUE(node->effectsMode());
        rig.render();
        auto b = rig.addInstrument(rig.m_tiny);
        ASSERT_EQ(node->outputGroups(), 2);
        auto* grown = node->synth();
        int const unit = a->getChannel() - 1;
        using Get = int (*)(fluid_synth_t*, int, double*);
        std::pair<Get, double> const values[] = {
            { fluid_synth_get_reverb_group_roomsize, 0.61 }, { fluid_synth_get_reverb_group_damp, 0.37 },
            { fluid_synth_get_reverb_group_width, 0.83 },    { fluid_synth_get_reverb_group_level, 0.44 },
            { fluid_synth_get_chorus_group_level, 1.7 },     { fluid_synth_get_chorus_group_speed, 0.9 },
            { fluid_synth_get_chorus_group_depth, 6.5 },
        };
        for (auto const& [get, expected] : values)
        {
            double value = -1.0;
            ASSERT_EQ(get(grown, unit, &value), FLUID_OK);
            EXPECT_NEAR(value, expected, 1.0e-6);
        }
        int nr = -1, type = -1;
        ASSERT_EQ(fluid_synth_get_chorus_group_nr(grown, unit, &nr), FLUID_OK);
        ASSERT_EQ(fluid_synth_get_chorus_group_type(grown, unit, &type), FLUID_OK);
        EXPECT_EQ(nr, 5);
        EXPECT_EQ(type, 1);
    }
}
