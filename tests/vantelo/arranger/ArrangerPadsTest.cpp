#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/audio/PlaybackAudioSource.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Track.h"

#include "support/LogCapture.h"
#include "support/TimeLimit.h"
#include "support/audio/WavBytes.h"
#include "support/MessageLoop.h"
#include "support/arranger/ArrangerRig.h"
#include "support/arranger/PresetFiles.h"
#include "support/arranger/StyleBuilder.h"
#include "support/audio/AllocationHook.h"
#include "support/audio/TestInstrument.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>

using namespace vantelo;
using testing_support::StyleBuilder;
using testing_support::writePadStyle;
using testing_support::writeWav;

namespace
{
/*  The running arranger at 768 PPQ, 4/4, 120 bpm (Intro 1 bar, Main A 2 bars; one beat is
    46.875 blocks of 512 at 48 kHz, one bar 187.5) and its pads; pad styles are written into the pads
    folder and get a recording test instrument on their track.
*/
class ArrangerPadsTest : public ::testing::Test
{
protected:
    ArrangerPadsTest()
    {
        juce::MessageManager::getInstance(); // this thread is the message thread
        m_builder.section("Intro", 0, 1);
        m_builder.section("Main A", 100, 2);
        auto& bass = m_builder.track("Bass");
        m_builder.note(bass, 0, 100, 36);
        m_rig = std::make_unique<testing_support::ArrangerRig>(m_builder);
        m_instruments.reserve(8);
    }

    Arranger& arranger() { return m_rig->arranger(); }
    ArrangerPads& pads() { return *m_rig->preset().m_pPads; }

    /** Assigns a one-section pad style (key 60 at its start) with a recording instrument. */
    ArrangerPad* assignStyle(int index, juce::String const& name, uint32_t options, unsigned ppq = 768,
                             int numerator = 4,
                             std::vector<std::pair<char const*, int>> const& sections = { { "Loop", 100 } })
    {
        auto const file = m_folders.m_pads.getChildFile(name);
        writePadStyle(file, sections, 1, ppq, numerator, options);
        pads().assign(index, ArrangerPad::MIDI, file, nullptr);
        auto* pad = pads().pad(index);
        EXPECT_EQ(pad->m_type.load(), ArrangerPad::MIDI) << name;
        if (pad->m_type.load() != ArrangerPad::MIDI)
            return pad;
        m_instruments.push_back(testing_support::makeTestInstrument());
        pad->m_spPreset->m_pStyle->m_tracks.front()->setInstrument(m_instruments.back().instrument, false);
        return pad;
    }

    /** Note-ons the pad's instrument received (the last instrument handed out for it). */
    static int noteOns(testing_support::TestInstrument const& instrument)
    {
        int count = 0;
        for (auto const& e : instrument.processor->events())
            count += e.message.isNoteOn() ? 1 : 0;
        return count;
    }

    /** Renders block by block until done() or blocks ran out; the blocks rendered. */
    int renderUntil(std::function<bool()> const& done, int blocks)
    {
        int b = 0;
        for (; b < blocks && !done(); ++b)
            m_rig->render(1);
        return b;
    }

    testing_support::TestInstanceFactory m_factory;
    testing_support::PresetFolders m_folders;
    StyleBuilder m_builder;
    std::unique_ptr<testing_support::ArrangerRig> m_rig;
    std::vector<testing_support::TestInstrument> m_instruments;
    testing_support::LogCapture m_log;
};

/** Records the pads' notifications as (call, pad index). */
class PadsRecorder : public ArrangerPads::Listener
{
public:
    void onPadAssigned(ArrangerPad* pad) override { m_calls.emplace_back("assigned", pad->index()); }
    void onPadDeassigned(ArrangerPad* pad) override { m_calls.emplace_back("deassigned", pad->index()); }
    void onPadStatusChanged(ArrangerPad* pad) override
    {
        if (m_onStatus)
            m_onStatus(pad);
    }

    std::vector<std::pair<std::string, int>> m_calls;
    std::function<void(ArrangerPad*)> m_onStatus;
};

/** Reads counted by thread: on the watched thread (the one rendering) and on any other. */
struct ReadCounts
{
    std::thread::id watched = std::this_thread::get_id();
    std::atomic<int> onWatched { 0 };
    std::atomic<int> elsewhere { 0 };
};

/** A WAV reader that counts where its samples are read. */
class CountingReader : public juce::AudioFormatReader
{
public:
    CountingReader(juce::AudioFormatReader* inner, std::shared_ptr<ReadCounts> counts)
        : juce::AudioFormatReader(nullptr, "WAV"), m_inner(inner), m_counts(std::move(counts))
    {
        sampleRate = inner->sampleRate;
        bitsPerSample = inner->bitsPerSample;
        lengthInSamples = inner->lengthInSamples;
        numChannels = inner->numChannels;
        usesFloatingPointData = inner->usesFloatingPointData;
    }

    bool readSamples(int* const* dest, int numDest, int offset, juce::int64 start, int samples) override
    {
        ++(std::this_thread::get_id() == m_counts->watched ? m_counts->onWatched : m_counts->elsewhere);
        return m_inner->readSamples(dest, numDest, offset, start, samples);
    }

private:
    std::unique_ptr<juce::AudioFormatReader> m_inner;
    std::shared_ptr<ReadCounts> m_counts;
};

class CountingWavFormat : public juce::WavAudioFormat
{
public:
    explicit CountingWavFormat(std::shared_ptr<ReadCounts> counts) : m_counts(std::move(counts)) {}

    juce::AudioFormatReader* createReaderFor(juce::InputStream* in, bool deleteStreamIfOpeningFails) override
    {
        auto* inner = juce::WavAudioFormat::createReaderFor(in, deleteStreamIfOpeningFails);
        return inner != nullptr ? new CountingReader(inner, m_counts) : nullptr;
    }

private:
    std::shared_ptr<ReadCounts> m_counts;
};
} // namespace

TEST_F(ArrangerPadsTest, AlignmentTakesTheArrangersBarInThePadsTicks)
{
    struct Case
    {
        unsigned ppq;
        int numerator;
        double barPosition; ///< the arranger's, at 768 PPQ
        unsigned expected; ///< after the pad section's start, in the pad's ticks
    };
    Case const cases[] = {
        { 480, 4, 768.0, 480 }, // one beat is one beat
        { 480, 2, 2304.0, 480 }, // three beats into a two-beat pad section: one beat in
        { 960, 2, 2688.0, 1440 }, // three and a half beats into two: one and a half
        { 768, 4, 1000.4, 1000 }, // same PPQ: rounded to the tick
        { 480, 4, 767.5, 480 }, // a half rounds away from zero
    };
    ASSERT_TRUE(arranger().play());
    auto& cursor = arranger().m_pEngine->m_cursor;
    int n = 0;
    for (auto const& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.ppq << " PPQ, " << c.numerator << "/4, bar position " << c.barPosition);
        auto* pad = assignStyle(0, "sync" + juce::String(n++) + ".mid", Style::FLAG_SYNCHRONIZED, c.ppq, c.numerator,
                                { { "EvBase", 99999 }, { "Loop", 100 } });
        ASSERT_TRUE(pads().play(0));
        ASSERT_TRUE(pad->hasFlag(ArrangerPad::PAD_SYNC_CURSOR));
        cursor.m_barPosition = c.barPosition;
        pad->syncCursor();
        auto const* section = pad->m_spPreset->m_pSection;
        ASSERT_GT(section->m_start, 0u);
        EXPECT_EQ(pad->m_pEngine->playing()->m_positionRequest, (int64_t) (section->m_start + c.expected));
        EXPECT_FALSE(pad->hasFlag(ArrangerPad::PAD_SYNC_CURSOR));
        pad->stop();
    }
}

TEST_F(ArrangerPadsTest, AlignmentWhileStoppedFollowsTheFirstSoundingPad)
{
    // Pad 1 aligns to pad 0 (it has stepped already: its bar start) or to pad 2 (its
    // current position); nothing sounding: the flag goes and the pad keeps its start.
    struct Case
    {
        int reference; ///< -1: no other pad sounds
        uint32_t options;
        int64_t expected; ///< after the section start; -1: no request
    };
    Case const cases[] = {
        { 0, Style::FLAG_SYNCHRONIZED, 960 }, // bar position 1536 at 768 PPQ
        { 2, Style::FLAG_SYNCHRONIZED, 542 }, // 100 + 768 at 768 PPQ, truncated
        { -1, Style::FLAG_SYNCHRONIZED, -1 },
        { 0, 0, -1 }, // not synchronized: nothing moves, the flag stays
    };
    int n = 0;
    for (auto const& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "reference " << c.reference << ", options " << c.options);
        for (int i : { 0, 2 })
        {
            auto* other = assignStyle(i, "ref" + juce::String(n++) + ".mid", 0);
            if (i == c.reference)
            {
                other->setFlags(ArrangerPad::PAD_PLAYING);
                auto& ref = other->m_pEngine->m_cursor;
                ref.m_barPosition = 1536.0;
                ref.m_posInBeat = 100.0;
                ref.m_beat = 1;
                ref.m_ticksPerBeat = 768.0;
            }
        }
        auto* pad = assignStyle(1, "pad" + juce::String(n++) + ".mid", c.options, 480);
        ASSERT_TRUE(pads().play(1));
        pad->syncCursor();
        auto const request = pad->m_pEngine->playing()->m_positionRequest;
        EXPECT_EQ(request, c.expected < 0 ? -1 : (int64_t) pad->m_spPreset->m_pSection->m_start + c.expected);
        EXPECT_EQ(pad->hasFlag(ArrangerPad::PAD_SYNC_CURSOR), c.options == 0);
        pad->stop();
        for (int i : { 0, 2 })
            pads().pad(i)->setFlags(0, ArrangerPad::PAD_PLAYING);
    }
}

TEST_F(ArrangerPadsTest, SynchronizedPadFollowsThePlayingBar)
{
    ASSERT_TRUE(arranger().play());
    m_rig->render(47); // just past the first beat
    auto* pad = assignStyle(0, "sync.mid", Style::FLAG_SYNCHRONIZED, 480);
    ASSERT_TRUE(pads().play(0));
    m_rig->render(3);
    ASSERT_TRUE(pad->hasFlag(ArrangerPad::PAD_PLAYING));
    auto const expected = arranger().m_pEngine->m_cursor.m_barPosition * 480.0 / 768.0;
    EXPECT_NEAR(pad->m_pEngine->m_cursor.m_barPosition, expected, 12.0) << "one block is about 10 ticks at 480 PPQ";
}

TEST_F(ArrangerPadsTest, SyncroPadsWaitForTheArranger)
{
    Settings::AutoReinstate keepSyncro { Settings::Id::pads_syncro_stop, 0 };
    auto* pad = assignStyle(0, "loop.mid", 0);
    auto const& instrument = m_instruments.back();

    // Started while the arranger is stopped: it waits, and a stop of all pads leaves it so.
    pads().syncro(0, true);
    ASSERT_TRUE(pads().play(0));
    EXPECT_TRUE(pad->hasFlag(ArrangerPad::PAD_WAITING));
    EXPECT_FALSE(pads().play(0)) << "a waiting pad does not start again";
    m_rig->render(10);
    pads().stop(-1);
    EXPECT_TRUE(pad->hasFlag(ArrangerPad::PAD_WAITING));
    EXPECT_FALSE(pad->hasFlag(ArrangerPad::PAD_PLAYING));
    EXPECT_EQ(noteOns(instrument), 0);

    // The arranger's first advanced step starts it.
    ASSERT_TRUE(arranger().play());
    EXPECT_LE(renderUntil([&] { return pad->hasFlag(ArrangerPad::PAD_PLAYING); }, 3), 2);
    EXPECT_FALSE(pad->hasFlag(ArrangerPad::PAD_WAITING));
    m_rig->render(1);
    EXPECT_EQ(noteOns(instrument), 1);

    // The arranger stops: the pad waits with its engine running, and starts again with it.
    arranger().stop();
    EXPECT_TRUE(pad->hasFlag(ArrangerPad::PAD_WAITING));
    EXPECT_TRUE(pad->hasFlag(ArrangerPad::PAD_SYNCRO));
    EXPECT_TRUE(pad->m_pEngine->isStarted());
    instrument.processor->clearEvents();
    m_rig->render(10);
    EXPECT_FALSE(pad->hasFlag(ArrangerPad::PAD_PLAYING));
    ASSERT_TRUE(arranger().play());
    EXPECT_LE(renderUntil([&] { return pad->hasFlag(ArrangerPad::PAD_PLAYING); }, 3), 2);
    m_rig->render(1);
    EXPECT_EQ(noteOns(instrument), 1) << "from its section start again";

    // Syncro off on a waiting pad stops it.
    arranger().stop();
    ASSERT_TRUE(pad->hasFlag(ArrangerPad::PAD_WAITING));
    pads().syncro(0, false);
    EXPECT_FALSE(pad->hasFlag(ArrangerPad::PAD_WAITING));
    EXPECT_FALSE(pad->m_pEngine->isStarted());

    // Started in syncro while the arranger plays: at the next clock step.
    ASSERT_TRUE(arranger().play());
    m_rig->render(5);
    pads().syncro(0, true);
    ASSERT_TRUE(pads().play(0));
    EXPECT_TRUE(pad->hasFlag(ArrangerPad::PAD_WAITING));
    m_rig->render(1);
    EXPECT_TRUE(pad->hasFlag(ArrangerPad::PAD_PLAYING));

    // With lib::pads_syncro_stop the arranger's stop takes the pads out of syncro.
    Settings::AutoReinstate syncroStop { Settings::Id::pads_syncro_stop, 1 };
    arranger().stop();
    EXPECT_FALSE(pad->hasFlag(ArrangerPad::PAD_SYNCRO));
    EXPECT_FALSE(pad->hasFlag(ArrangerPad::PAD_WAITING));
    EXPECT_FALSE(pad->hasFlag(ArrangerPad::PAD_PLAYING));
    EXPECT_FALSE(pad->m_pEngine->isStarted());
}

TEST_F(ArrangerPadsTest, SyncroSwitchOnAWaitingPadLetsItGo)
{
    auto* pad = assignStyle(0, "loop.mid", 0);
    pads().syncro(0, true);
    ASSERT_TRUE(pads().play(0));
    ASSERT_TRUE(pad->hasFlag(ArrangerPad::PAD_WAITING));
    pads().syncro(0, true); // the same value on a waiting pad: it starts at its next step
    EXPECT_FALSE(pad->hasFlag(ArrangerPad::PAD_WAITING));
    EXPECT_TRUE(pad->hasFlag(ArrangerPad::PAD_SYNCRO));
    m_rig->render(1);
    EXPECT_TRUE(pad->hasFlag(ArrangerPad::PAD_PLAYING));
    EXPECT_FALSE(arranger().isPlaying(false));
}

TEST_F(ArrangerPadsTest, StartOnMeasureWaitsForTheArrangersNextBar)
{
    auto* pad = assignStyle(0, "measure.mid", Style::FLAG_START_ON_MEASURE);
    auto const& instrument = m_instruments.back();

    // While the arranger is stopped it starts at once.
    ASSERT_TRUE(pads().play(0));
    EXPECT_FALSE(pad->hasFlag(ArrangerPad::PAD_WAIT_BAR));
    m_rig->render(1);
    EXPECT_TRUE(pad->hasFlag(ArrangerPad::PAD_PLAYING));
    pads().stop(0);
    instrument.processor->clearEvents();

    // Started in mid-bar while the arranger plays: silent until the bar line.
    ASSERT_TRUE(arranger().play());
    m_rig->render(10);
    ASSERT_TRUE(pads().play(0));
    EXPECT_TRUE(pad->hasFlag(ArrangerPad::PAD_WAITING));
    EXPECT_TRUE(pad->hasFlag(ArrangerPad::PAD_WAIT_BAR));
    auto const waited = renderUntil([&] { return pad->hasFlag(ArrangerPad::PAD_PLAYING); }, 250);
    // The bar line falls in block 187; blocks 0 to 9 were rendered before.
    EXPECT_GE(waited, 177);
    EXPECT_LE(waited, 179);
    EXPECT_FALSE(pad->hasFlag(ArrangerPad::PAD_WAIT_BAR));
    EXPECT_FALSE(pad->hasFlag(ArrangerPad::PAD_WAITING));
    m_rig->render(1);
    EXPECT_EQ(noteOns(instrument), 1);
    EXPECT_NEAR(arranger().m_pEngine->m_cursor.m_barPosition, 0.0, 60.0) << "the arranger is just past its bar line";
}

TEST_F(ArrangerPadsTest, ArrangerStartRestartsSoundingPadsInOrder)
{
    // Style pads only: an audio transport's stop waits for a rendering thread to see it
    // (up to a second offline); the step treats every kind alike.
    auto* first = assignStyle(0, "a.mid", 0);
    assignStyle(1, "b.mid", 0); // assigned, not sounding: left alone
    auto* third = assignStyle(2, "c.mid", 0);
    ASSERT_TRUE(pads().play(0));
    ASSERT_TRUE(pads().play(2));
    m_rig->render(2);
    ASSERT_TRUE(first->isSounding());
    ASSERT_TRUE(third->isSounding());

    // (pad, pad engine started, arranger engine started) at each status report of a style pad.
    std::vector<std::tuple<int, bool, bool>> seen;
    PadsRecorder recorder;
    recorder.m_onStatus = [&](ArrangerPad* pad) {
        if (pad->m_type.load() == ArrangerPad::MIDI)
            seen.emplace_back(pad->index(), pad->m_pEngine->isStarted(), arranger().m_pEngine->isStarted());
    };
    pads().addListener(&recorder);
    ASSERT_TRUE(arranger().play());
    pads().removeListener(&recorder);

    std::vector<std::tuple<int, bool, bool>> const expected = {
        { 0, false, false },
        { 2, false, false }, // stopped before the arranger's engine starts
        { 0, true, true },
        { 2, true, true }, // and started again after it, in pad order
    };
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(pads().pad(1)->m_pEngine->isStarted());
    m_rig->render(1);
    EXPECT_TRUE(first->hasFlag(ArrangerPad::PAD_PLAYING));
    EXPECT_TRUE(third->hasFlag(ArrangerPad::PAD_PLAYING));
}

TEST_F(ArrangerPadsTest, StylePadFeedsTheSendsOfItsTrack)
{
    AudioSource::Return reverb;
    reverb.setName("Test Return");
    reverb.setAudioParent(&m_rig->m_audio, -1);
    ASSERT_TRUE(reverb.isPrepared());
    auto* pad = assignStyle(0, "loop.mid", 0);
    auto* track = pad->m_spPreset->m_pStyle->m_tracks.front();
    track->send(&reverb, 0.5f);
    ASSERT_TRUE(pads().play(0));

    // What the return got against what the pad rendered, per block: level x the pads' gain,
    // once (the track's own send is held while the pad renders it); none while muted.
    struct Case
    {
        float gain;
        bool mute;
        float expected;
    };
    Case const cases[] = { { 1.0f, false, 0.5f }, { 0.5f, false, 0.25f }, { 1.0f, true, 0.0f } };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "gain " << c.gain << ", mute " << c.mute);
        pads().setGain(c.gain, false);
        pads().setMute(c.mute);
        m_rig->render(2);
        auto const& out = pad->getOutputBuffer();
        auto const& got = reverb.getOutputBuffer();
        ASSERT_GT(std::abs(out.getSample(0, 10)), 0.01f) << "the pad sounds";
        EXPECT_NEAR(got.getSample(0, 10), out.getSample(0, 10) * c.expected, 1e-4);
        EXPECT_NEAR(got.getSample(1, 10), out.getSample(1, 10) * c.expected, 1e-4);
    }
    pads().stop(0);
    reverb.setAudioParent(nullptr, -1);
}

TEST_F(ArrangerPadsTest, TapTempoResetRestartsThePadsSections)
{
    auto* first = assignStyle(0, "a.mid", 0);
    auto* second = assignStyle(1, "b.mid", 0);
    ASSERT_TRUE(pads().play(0));
    ASSERT_TRUE(pads().play(1));
    m_rig->render(20);
    ASSERT_TRUE(first->isSounding());

    // Stopped: the arranger's tap leaves the pads alone.
    arranger().tapTempoReset();
    EXPECT_EQ(first->m_pEngine->playing()->m_positionRequest, -1);

    // Playing: every pad with a section restarts it at its next frame, and sounds its first note again.
    ASSERT_TRUE(arranger().play());
    m_rig->render(20);
    for (auto const& instrument : m_instruments)
        instrument.processor->clearEvents();
    arranger().tapTempoReset();
    for (auto* pad : { first, second })
        EXPECT_EQ(pad->m_pEngine->playing()->m_positionRequest, (int64_t) pad->m_spPreset->m_pSection->m_start);
    m_rig->render(2);
    for (auto const& instrument : m_instruments)
        EXPECT_EQ(noteOns(instrument), 1);

    // One pad alone.
    pads().tapTempoReset(1);
    EXPECT_EQ(first->m_pEngine->playing()->m_positionRequest, -1);
    EXPECT_EQ(second->m_pEngine->playing()->m_positionRequest, (int64_t) second->m_spPreset->m_pSection->m_start);
}

TEST_F(ArrangerPadsTest, KeptPadIsStillStoppedByAPreset)
{
    auto* pad = assignStyle(0, "loop.mid", 0);
    pad->setName("Strings");
    auto const padPreset = pad->m_spPreset;
    ASSERT_TRUE(pads().play(0));
    m_rig->render(2);
    ASSERT_TRUE(pad->isSounding());

    auto preset = std::make_shared<IArranger::Preset>();
    preset->createPads();
    preset->m_pPads->assign(0, ArrangerPad::KEEP, pad->m_file, nullptr);
    preset->m_flags = IArranger::Preset::FLAG_PADS;
    PadsRecorder recorder;
    pads().addListener(&recorder);
    arranger().setPreset(preset);
    pads().removeListener(&recorder);
    EXPECT_FALSE(pad->isSounding());
    EXPECT_FALSE(pad->m_pEngine->isStarted());
    EXPECT_EQ(pad->m_spPreset, padPreset);
    EXPECT_EQ(pad->getName(), "Strings");
    auto const expected = std::vector<std::pair<std::string, int>> {
        { "assigned", 0 }, { "deassigned", 1 }, { "deassigned", 2 }, { "deassigned", 3 }
    };
    EXPECT_EQ(recorder.m_calls, expected);
}

TEST_F(ArrangerPadsTest, ReplacingAPadThatIsAboutToStartStopsItsEngine)
{
    // Between play and the pad's first clock step the pad neither sounds nor waits, yet its
    // engine runs: replacing the pad then must stop that engine (the count of running
    // engines decides the chord seeker's release delay).
    auto const before = IArranger::Engine::m_startedRefs.load();
    assignStyle(0, "a.mid", 0);
    ASSERT_TRUE(pads().play(0));
    ASSERT_EQ(IArranger::Engine::m_startedRefs.load(), before + 1);
    assignStyle(0, "b.mid", 0);
    EXPECT_EQ(IArranger::Engine::m_startedRefs.load(), before) << "assign";

    ASSERT_TRUE(pads().play(0));
    writePadStyle(m_folders.m_pads.getChildFile("c.mid"), { { "Loop", 100 } }, 1);
    auto preset = std::make_shared<IArranger::Preset>();
    ASSERT_TRUE(
        preset->read(juce::JSON::parse(R"({"version": 2, "pads": [{"type": "Midi", "file": "c.mid"}]})"), nullptr));
    arranger().setPreset(preset);
    EXPECT_EQ(IArranger::Engine::m_startedRefs.load(), before) << "a preset's pad";

    ASSERT_TRUE(pads().play(0));
    pads().pad(0)->deassign();
    EXPECT_EQ(IArranger::Engine::m_startedRefs.load(), before) << "emptying";
    EXPECT_FALSE(pads().pad(0)->m_pEngine->isStarted());
}

TEST_F(ArrangerPadsTest, OneShotsLateStopLeavesAnEmptiedOrRestartedPadAlone)
{
    // The section comes round after one bar (187.5 blocks): the pad goes quiet on the
    // clock thread and its engine's stop is posted; the pad is emptied or started again
    // before the stop arrives.
    for (bool const restart : { false, true })
    {
        SCOPED_TRACE(restart ? "restarted" : "emptied");
        auto* pad = assignStyle(0, restart ? "again.mid" : "once.mid", Style::FLAG_ONE_SHOT);
        ASSERT_TRUE(pads().play(0));
        ASSERT_LT(
            renderUntil(
                [&] { return !pad->hasFlag(ArrangerPad::PAD_PLAYING) && pad->m_pEngine->m_cursor.m_totalTicks > 0.0; },
                400),
            400);
        ASSERT_TRUE(pad->m_pEngine->isStarted());
        if (restart)
            ASSERT_TRUE(pads().play(0));
        else
            pad->deassign();
        testing_support::pumpMessages(20);
        EXPECT_EQ(pad->m_pEngine->isStarted(), restart);
        EXPECT_EQ(pad->m_type.load(), restart ? ArrangerPad::MIDI : ArrangerPad::EMPTY);
        if (restart)
        {
            m_rig->render(1);
            EXPECT_TRUE(pad->hasFlag(ArrangerPad::PAD_PLAYING));
        }
    }
}

TEST_F(ArrangerPadsTest, PadThatCannotStartIsNotMarkedPlaying)
{
    // Without a device the audio engine is suppressed: an engine without a clock of its own
    // cannot start. A pad of a preset that is only read has no engine at all.
    Settings::AutoReinstate noDevice { AudioEngine::kOptionState, juce::String("null") };
    m_rig->m_audio.initialise();
    ASSERT_TRUE(m_rig->m_audio.hasNoDevice());
    writePadStyle(m_folders.m_pads.getChildFile("read.mid"), { { "Loop", 100 } }, 1);
    struct Case
    {
        char const* name;
        int type;
        bool syncro;
    };
    Case const cases[] = {
        { "no clock", ArrangerPad::MIDI, false },
        { "no clock, syncro", ArrangerPad::MIDI, true },
        { "no engine", ArrangerPad::READ, false },
    };
    auto const before = IArranger::Engine::m_startedRefs.load();
    int n = 0;
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        ArrangerPad* pad = nullptr;
        if (c.type == ArrangerPad::MIDI)
        {
            pad = assignStyle(n, "pad" + juce::String(n) + ".mid", 0);
            pad->m_pEngine->setAudioClock(nullptr);
            if (c.syncro)
                pads().syncro(n, true);
        }
        else
        {
            pads().assign(n, c.type, m_folders.m_pads.getChildFile("read.mid"), nullptr);
            pad = pads().pad(n);
            ASSERT_NE(pad->m_spPreset, nullptr);
            ASSERT_EQ(pad->m_pEngine, nullptr);
        }
        ++n;
        int reports = 0;
        PadsRecorder recorder;
        recorder.m_onStatus = [&](ArrangerPad*) { ++reports; };
        pads().addListener(&recorder);
        EXPECT_FALSE(pads().play(pad->index()));
        pads().removeListener(&recorder);
        EXPECT_FALSE(pad->hasFlag(ArrangerPad::PAD_PLAYING));
        EXPECT_FALSE(pad->hasFlag(ArrangerPad::PAD_WAITING));
        EXPECT_FALSE(pad->isSounding());
        EXPECT_FALSE(pad->isStarting());
        EXPECT_EQ(reports, 0) << "no status change to report";
        EXPECT_EQ(IArranger::Engine::m_startedRefs.load(), before);
    }
}

TEST_F(ArrangerPadsTest, AudioPadReadsTheDiskOffTheRenderingThread)
{
    // The pad's file is read through a reader that counts where it is read; the rendering
    // (this) thread must only take what the read-ahead thread has buffered.
    auto counts = std::make_shared<ReadCounts>();
    auto& formats = arranger().m_spPlayback->m_formats;
    formats.clearFormats();
    formats.registerFormat(new CountingWavFormat(counts), true);
    auto const file = m_folders.m_pads.getChildFile("loop.wav");
    writeWav(file, 96000);
    pads().assign(0, ArrangerPad::AUDIO, file, nullptr);
    auto* pad = pads().pad(0);
    ASSERT_EQ(pad->m_type.load(), ArrangerPad::AUDIO);
    ASSERT_TRUE(pad->isPrepared());
    ASSERT_TRUE(pads().play(0));
    ASSERT_TRUE(pad->isSounding());
    m_rig->render(4); // warm-up

    size_t allocations = 0;
    {
        testing_support::ScopedAllocationCheck check;
        for (int b = 0; b < 40; ++b)
            pad->processNextAudioBlock(nullptr);
        allocations = check.count();
    }
    m_rig->render(40);
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(counts->onWatched.load(), 0) << "the rendering thread read the file";
    EXPECT_GT(counts->elsewhere.load(), 0) << "the read-ahead thread read it";

    // A transport's stop waits for a render to see it: render beside it, as a device would.
    std::atomic<bool> stopped { false };
    std::thread device([&] {
        while (!stopped.load())
            pad->processNextAudioBlock(nullptr);
    });
    pads().stop(0);
    stopped = true;
    device.join();
    EXPECT_FALSE(pad->isSounding());
}

TEST_F(ArrangerPadsTest, AnAudioFileWhoseSizesLieIsNotAssignedAndSaysWhy)
{
    auto const file = testing_support::wav_bytes::write(m_folders.m_pads.getChildFile("spin.wav"),
                                                        testing_support::wav_bytes::labelListPastTheEnd());
    m_log.clear();
    // Refused before the pad's state is touched, so the call may run on the guard's thread.
    ASSERT_TRUE(testing_support::finishesWithin(5000, [&] { pads().assign(0, ArrangerPad::AUDIO, file, nullptr); }));
    EXPECT_NE(pads().pad(0)->m_type.load(), ArrangerPad::AUDIO);
    auto const errors = m_log.texts(spdlog::level::err);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("\"LIST\" claims"), std::string::npos) << errors[0];
}

TEST_F(ArrangerPadsTest, FlagsAndListenersAreSafeBetweenThreads)
{
    // The message side sets and clears one flag and edits the listener list while the clock
    // side sets and checks another flag and reports status changes to the listeners.
    auto* pad = assignStyle(0, "loop.mid", 0);
    constexpr int kIterations = 3000;
    std::array<PadsRecorder, 4> listeners;
    std::atomic<int> heard { 0 };
    listeners[0].m_onStatus = [&](ArrangerPad* p) { heard += p == pad ? 1 : 0; };
    pads().addListener(&listeners[0]);

    std::atomic<bool> done { false };
    int lost = 0;
    std::thread clock([&] {
        for (int i = 0; i < kIterations; ++i)
        {
            pad->setFlags(ArrangerPad::PAD_WAIT_BAR);
            pads().notifyStatusChanged(pad);
            lost += pad->hasFlag(ArrangerPad::PAD_WAIT_BAR) ? 0 : 1;
            pad->setFlags(0, ArrangerPad::PAD_WAIT_BAR);
            lost += pad->hasFlag(ArrangerPad::PAD_WAIT_BAR) ? 1 : 0;
        }
        done = true;
    });
    int edits = 0;
    for (; !done.load() || edits < kIterations; ++edits)
    {
        auto& l = listeners[(size_t) (1 + edits % 3)];
        pads().addListener(&l);
        pad->setFlags(ArrangerPad::PAD_SYNCRO);
        pads().removeListener(&l);
        pad->setFlags(0, ArrangerPad::PAD_SYNCRO);
    }
    clock.join();
    pads().removeListener(&listeners[0]);

    EXPECT_EQ(lost, 0) << "a flag set or cleared on one thread was undone by the other";
    EXPECT_GE(heard.load(), kIterations) << "the listener kept through every edit heard every report";
    EXPECT_FALSE(pad->hasFlag(ArrangerPad::PAD_SYNCRO));
    EXPECT_TRUE(pad->hasFlag(ArrangerPad::PAD_SYNC_CURSOR)) << "a flag neither thread touched";
}

TEST_F(ArrangerPadsTest, AFileThatCannotBeAssignedLeavesThePadWithWhatItHad)
{
    // Each bad file is offered to a pad holding a style and to one holding an audio file;
    // neither loses its assignment nor hears of a deassignment.
    auto const hostileWav = testing_support::wav_bytes::write(m_folders.m_pads.getChildFile("spin.wav"),
                                                              testing_support::wav_bytes::labelListPastTheEnd());
    auto const garbageMid = m_folders.m_pads.getChildFile("garbage.mid");
    ASSERT_TRUE(garbageMid.replaceWithText("not a MIDI file"));
    auto const twoSections = m_folders.m_pads.getChildFile("two.mid");
    writePadStyle(twoSections, { { "Loop", 100 }, { "Other", 100 } }, 1, 768, 4, 0);
    struct Case
    {
        char const* what;
        juce::File file;
        int type;
    };
    Case const cases[] = {
        { "an audio file whose sizes lie", hostileWav, ArrangerPad::AUDIO },
        { "a missing audio file", m_folders.m_pads.getChildFile("missing.wav"), ArrangerPad::AUDIO },
        { "a file that is no MIDI file", garbageMid, ArrangerPad::MIDI },
        { "a style of two sections", twoSections, ArrangerPad::MIDI },
    };

    auto* stylePad = assignStyle(0, "kept.mid", 0);
    ASSERT_EQ(stylePad->m_type.load(), ArrangerPad::MIDI);
    auto const keptPreset = stylePad->m_spPreset;
    auto const keptStyleFile = stylePad->m_file;
    auto const wav = m_folders.m_pads.getChildFile("kept.wav");
    writeWav(wav, 4800);
    pads().assign(1, ArrangerPad::AUDIO, wav, nullptr);
    auto* audioPad = pads().pad(1);
    ASSERT_EQ(audioPad->m_type.load(), ArrangerPad::AUDIO);
    auto const keptTransport = audioPad->m_spTransport;

    PadsRecorder recorder;
    pads().addListener(&recorder);
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (auto* pad : { stylePad, audioPad })
        {
            m_log.clear();
            pads().assign(pad->index(), c.type, c.file, nullptr);
            EXPECT_FALSE(m_log.texts(spdlog::level::err).empty()) << "the refusal is logged";
        }
        EXPECT_EQ(stylePad->m_type.load(), ArrangerPad::MIDI);
        EXPECT_EQ(stylePad->m_file, keptStyleFile);
        EXPECT_EQ(stylePad->m_spPreset, keptPreset);
        EXPECT_NE(stylePad->m_pEngine, nullptr);
        EXPECT_EQ(audioPad->m_type.load(), ArrangerPad::AUDIO);
        EXPECT_EQ(audioPad->m_file, wav);
        EXPECT_EQ(audioPad->m_spTransport, keptTransport);
    }
    EXPECT_TRUE(recorder.m_calls.empty());
    pads().removeListener(&recorder);
}
