/*
 * Renders small trees offline and checks what a block produces: fades, overload muting, MIDI
 * delivery, the echo instrument and the insert chains. The instruments put out a constant level,
 * so the first output sample shows the factor applied, and raw processor pointers let a test count
 * the events and blocks that arrived. Later tests add threads: one sends MIDI while instruments
 * are replaced, and a gate insert stops inside its preparation or its block, so that the order
 * between preparing, holding and rendering a chain can be observed.
 */
#include "support/MessageLoop.h"
#include "support/audio/OfflineRender.h"
#include "support/audio/TestInstrument.h"

#include "kormi/audio/PluginInstanceDefaults.h"
#include "vantelo/audio/AudioSource.h"
#include "vantelo/audio/AudioPlugin.h"
#include "vantelo/audio/VInstrument.h"

#include <gtest/gtest.h>

#include <thread>

using testing_support::firstSample;
using testing_support::makeSpyInsert;
using testing_support::makeTestInstrument;
using testing_support::OfflineRender;
using testing_support::TestProcessor;
using vantelo::AudioSource;

namespace
{
TestProcessor::Options dc(float level)
{
    TestProcessor::Options options;
    options.level = level;
    return options;
}

// A leaf at level 1.0 beside a sibling at 0.5, both under root. The tree and the instruments are
// in place before render.prepare, so the tests start with a prepared tree; whatever they attach or
// replace later meets nodes that are already prepared.
struct RenderFixture : ::testing::Test
{
    RenderFixture()
    {
        leaf.setAudioParent(&root, -1);
        sibling.setAudioParent(&root, -1);
        auto made = makeTestInstrument(dc(1.0f));
        processor = made.processor;
        leaf.setInstrument(made.instrument, false);
        sibling.setInstrument(makeTestInstrument(dc(0.5f)).instrument, false);
        render.prepare(64, 48000.0);
    }

    float out(int channel = 0) { return firstSample(leaf.getOutputBuffer(), channel); }

    AudioSource root, leaf, sibling;
    // Points into the leaf's first instrument and is good only while that instrument lives. A test
    // that replaces the instrument and still reads this needs another owner for it, such as the
    // echo slot or a local shared pointer.
    TestProcessor* processor = nullptr;
    OfflineRender render { root };
};

// Stores the bare property pointer, which serves as an identity: it is compared with addressOf for
// a field, or with the instrument's own address after an instrument change. The recorder is a
// local that dies before the fixture's nodes, so a test that adds one removes it before returning.
struct PropertyRecorder : AudioSource::Listener
{
    void sourcePropertyChanged(AudioSource* source, void* property) override { changes.emplace_back(source, property); }
    void sourceDestructed(AudioSource*) override {}
    void sourceMidiEvent(AudioSource*, const juce::MidiMessage& m) override { midi.push_back(m); }
    std::vector<std::pair<AudioSource*, void*>> changes;
    std::vector<juce::MidiMessage> midi;
};
} // namespace

TEST_F(RenderFixture, FadeOutFollowsItsCurveThenHoldsAndReturns)
{
    // No gain ramp, so each block shows the fade factor itself.
    leaf.setGain(0.999f, false);
    // The detour over 0.999 makes both sets real changes, since the gain starts at 1.0 and a set
    // to the present value counts as none. An unramped set also switches off the ramp, which would
    // otherwise mix into the fade.
    leaf.setGain(1.0f, false);
    leaf.setFade({ 0, 10, 2, 2 });

    // Block n shows (1 - (n - 1) / 10) ^ 2.665: block 2 gives 0.9 ^ 2.665 = 0.7552 and block 6
    // gives 0.5 ^ 2.665 = 0.1577. Zero is reached at block 11 and held through block 13; block 14
    // is back at full level.
    const float expected[] = { 1.0f,    0.7552f, 0.5517f, 0.3865f, 0.2563f, 0.1577f, 0.0870f,
                               0.0404f, 0.0137f, 0.0022f, 0.0f,    0.0f,    0.0f,    1.0f };
    for (size_t block = 0; block < std::size(expected); ++block)
    {
        render.renderBlock();
        EXPECT_NEAR(out(), expected[block], 1.0e-4f) << "block " << block + 1;
    }
    EXPECT_EQ(leaf.getFade().m_mode, 0) << "the record is back to no fade";
    EXPECT_EQ(leaf.getFade().m_length, 10) << "the length stays";
}

TEST_F(RenderFixture, FadeInFactorsAndGrossGainAndPan)
{
    // Position 5 of 10 gives the ratio 0.5, and the factor is 0.5 ^ 2.665 = 0.1577.
    AudioSource::Fade fadeIn { 5, 10, 0, 1 };
    EXPECT_NEAR(fadeIn.factor(), std::pow(0.5f, 2.665f), 1.0e-4f);
    root.setFade(fadeIn);
    root.setGain(0.5f, false);
    leaf.setGain(0.8f, false);
    // The parent's gain and its fade both multiply into the leaf's gross gain: 0.8 * 0.5 * 0.1577
    // is about 0.063.
    EXPECT_NEAR(leaf.grossGain(), 0.8f * 0.5f * fadeIn.factor(), 1.0e-6f);

    struct Case
    {
        float own, parent, gross;
    };
    for (auto const& c : { Case { 0.0f, 0.5f, 0.5f }, Case { 0.5f, 0.5f, 0.25f }, Case { -0.5f, -0.5f, 0.25f },
                           Case { 0.5f, -0.5f, 0.0f }, Case { -0.4f, 0.0f, -0.4f } })
    {
        leaf.setPan(c.own);
        root.setPan(c.parent);
        EXPECT_FLOAT_EQ(leaf.grossPan(), c.gross) << c.own << " under " << c.parent;
    }
}

TEST_F(RenderFixture, OverloadSilencesTheBlockAndMutesOnTheMessageThread)
{
    PropertyRecorder recorder;
    leaf.addListener(&recorder);
    processor->setLevel(4.0f);
    // The test body itself runs on the message thread, so the mute is already in place when this
    // call returns; no message loop has to be pumped.
    render.renderBlock();
    EXPECT_TRUE(leaf.getOutputBuffer().hasBeenCleared()) << "the overloaded block is silent";
    EXPECT_TRUE(leaf.isMuted());
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.changes[0].second, leaf.addressOf(AudioSource::Property::mute));

    processor->setLevel(0.5f);
    render.renderBlocks(5);
    EXPECT_TRUE(leaf.isMuted()) << "stays muted until unmuted";
    EXPECT_EQ(out(), 0.0f);

    leaf.setMute(false);
    EXPECT_FALSE(leaf.levelMeter().m_over.load()) << "unmuting clears the overload flag";
    // Unmuting fades the node back in over 24 blocks, so 30 are enough to reach the full 0.5.
    render.renderBlocks(30);
    EXPECT_FLOAT_EQ(out(), 0.5f);
    leaf.removeListener(&recorder);
}

TEST_F(RenderFixture, OverloadOnAnAudioThreadIsMutedByTheMessageThread)
{
    processor->setLevel(3.98f);
    // The thread is joined at once, so nothing runs concurrently; it only makes the block render
    // on a thread other than the message thread. 3.98 passes here and 4.0 trips below, which pins
    // the limit between the two.
    std::thread([this] { render.renderBlock(); }).join();
    EXPECT_FALSE(leaf.isMuted()) << "3.98 is below the overload level";

    processor->setLevel(4.0f);
    std::thread([this] { render.renderBlock(); }).join();
    EXPECT_TRUE(leaf.getOutputBuffer().hasBeenCleared());
    EXPECT_FALSE(leaf.isMuted()) << "the audio thread only raises a flag";
    // The mute is done by the message thread, so its loop has to run before the flag raised by the
    // render has an effect.
    EXPECT_TRUE(testing_support::pumpUntil([this] { return leaf.isMuted(); }, 2000));
    EXPECT_FALSE(sibling.isMuted());
}

TEST_F(RenderFixture, MidiReachesTheInstrumentAndTheListeners)
{
    PropertyRecorder recorder;
    leaf.addListener(&recorder);
    // Sent on channel 5, whose note-on status byte would be 0x94; the 0x90 expected below shows
    // that the channel was rewritten to 1. The offset 17 is a sample position inside the 64-sample
    // block and must arrive unchanged.
    EXPECT_TRUE(leaf.send(juce::MidiMessage::noteOn(5, 60, (juce::uint8) 100), 17));
    render.renderBlock();
    ASSERT_EQ(processor->events().size(), 1u);
    EXPECT_EQ(processor->events()[0].offset, 17);
    EXPECT_EQ(processor->events()[0].message.getRawData()[0], 0x90) << "the instrument's own channel (1)";
    EXPECT_EQ(recorder.midi.size(), 1u);

    // A node without an instrument has nobody to take the message, and send reports that with
    // false.
    AudioSource empty;
    EXPECT_FALSE(empty.send(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0));
    leaf.removeListener(&recorder);
}

TEST_F(RenderFixture, EchoInstrumentKeepsTheOldSoundUntilItsNotesAreReleased)
{
    auto old = leaf.getInstrument();
    // Must come before setInstrument: the call makes the current instrument the echo and returns
    // the echo it displaces, null here. Only then can the replacement take the main slot while the
    // old sound goes on.
    EXPECT_EQ(leaf.echoInstrument(true), nullptr) << "no previous echo";
    EXPECT_EQ(leaf.getEchoInstrument(), old);

    auto replacement = makeTestInstrument(dc(0.25f));
    leaf.setInstrument(replacement.instrument, true);
    render.renderBlock();
    // Replacement and echo add up: 0.25 + 1.0 = 1.25.
    EXPECT_FLOAT_EQ(out(), 1.25f) << "the echo renders after the instrument";

    // The note-on goes to the new instrument alone, so the old one starts no new sound; the
    // note-off goes to both, because the key may have been pressed while the old instrument was
    // current.
    leaf.send(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
    leaf.send(juce::MidiMessage::noteOff(1, 60), 1);
    render.renderBlock();
    ASSERT_EQ(replacement.processor->events().size(), 2u);
    ASSERT_EQ(processor->events().size(), 1u) << "the echo gets only the release";
    EXPECT_TRUE(processor->events()[0].message.isNoteOff());

    // A muted node with an echo stays audible.
    leaf.setMute(true);
    // 30 blocks outlast the 24-block mute fade, so an unchanged level means that no fade took
    // place, not that it is still under way.
    render.renderBlocks(30);
    EXPECT_FLOAT_EQ(out(), 1.25f);
    leaf.setMute(false);

    // With false the echo ends and is handed back to the caller; from the next block only the
    // replacement's 0.25 remains.
    EXPECT_EQ(leaf.echoInstrument(false), old);
    EXPECT_EQ(leaf.getEchoInstrument(), nullptr);
    render.renderBlock();
    EXPECT_FLOAT_EQ(out(), 0.25f);
}

TEST_F(RenderFixture, EchoIsRefusedOnASilentNodeAndReplacedEchoReleasesItsNotes)
{
    // A soloed sibling silences the leaf, which is the state in which an echo is refused.
    sibling.setSolo(true, false);
    EXPECT_EQ(leaf.echoInstrument(true), nullptr);
    EXPECT_EQ(leaf.getEchoInstrument(), nullptr) << "a node that is not alive keeps no echo";
    sibling.setSolo(false, false);

    // No block is rendered after this, so the note-on stays queued in the instrument until the
    // test renders that instrument by hand below.
    leaf.send(juce::MidiMessage::noteOn(1, 64, (juce::uint8) 90), 0);
    auto first = leaf.getInstrument();
    leaf.echoInstrument(true);
    leaf.setInstrument(makeTestInstrument(dc(0.25f)).instrument, false);

    // Making the new instrument the echo releases what the old echo still holds.
    auto previous = leaf.echoInstrument(true);
    ASSERT_EQ(previous, first);
    EXPECT_EQ(leaf.getEchoInstrument(), leaf.getInstrument());
    // The displaced echo belongs to no node any more, so the test renders it directly to flush its
    // queue: the note-on from above comes first, then the release for note 64.
    juce::AudioBuffer<float> scratch(2, 64);
    scratch.clear();
    previous->processBlock(scratch);
    ASSERT_EQ(processor->events().size(), 2u);
    EXPECT_TRUE(processor->events()[1].message.isNoteOff());
    EXPECT_EQ(processor->events()[1].message.getNoteNumber(), 64);
}

TEST_F(RenderFixture, MidiPanicReleasesEverythingAndRecurses)
{
    // Dies at the end of the test with the leaf still under it. A dying parent detaches its
    // children, so the leaf is left without a dangling parent when the fixture is torn down.
    AudioSource group;
    group.setAudioParent(&root, -1);
    leaf.setAudioParent(&group, -1);
    leaf.echoInstrument(true);
    group.midiPanic();
    render.renderBlock();
    // 128 note-offs for notes 0 to 127 plus one sustain pedal off make 129. The instrument is also
    // the echo when panic is called, yet it receives one set and not two.
    ASSERT_EQ(processor->events().size(), 129u) << "a node without instruments sends nothing but its children do";
    EXPECT_TRUE(processor->events()[0].message.isNoteOff());
    EXPECT_EQ(processor->events()[127].message.getNoteNumber(), 127);
    EXPECT_TRUE(processor->events()[128].message.isSustainPedalOff());
    EXPECT_EQ(leaf.getEchoInstrument(), nullptr) << "panic ends the echo";
}

TEST_F(RenderFixture, PostChainGetsTheMutedSignalAndLiveMidi)
{
    auto spy = makeSpyInsert();
    auto pre = makeSpyInsert();
    ASSERT_TRUE(leaf.pushEffect(AudioSource::chainPost, spy.plugin));
    ASSERT_TRUE(leaf.pushEffect(AudioSource::chainPre, pre.plugin));
    render.renderBlock();
    EXPECT_EQ(spy.processor->blocks(), 1);
    EXPECT_FLOAT_EQ(spy.processor->lastInput(0), 1.0f);
    EXPECT_EQ(pre.processor->blocks(), 0) << "the pre chain is not rendered";

    // Goes to the post chain's insert, which sees it in the next block; the pre chain's insert
    // gets neither audio nor MIDI.
    leaf.sendToInserts(juce::MidiMessage::controllerEvent(1, 7, 100), 0);
    render.renderBlock();
    EXPECT_EQ(spy.processor->midi().size(), 1u);
    EXPECT_TRUE(pre.processor->midi().empty());

    // Mute applies before the inserts: the insert hears the faded signal.
    leaf.setMute(true);
    // Exactly the length of the mute fade: the 24th block is the first whose signal is zero at the
    // insert.
    render.renderBlocks(24);
    EXPECT_EQ(spy.processor->lastInput(0), 0.0f);
}

TEST_F(RenderFixture, InstrumentWithoutMidiProducesNothingAndSkipsTheChain)
{
    TestProcessor::Options options = dc(1.0f);
    options.acceptsMidi = false;
    // An instrument that takes no MIDI is not rendered, and without a signal from it the post
    // chain does not run either, so the spy counts no block.
    leaf.setInstrument(makeTestInstrument(options).instrument, false);
    auto spy = makeSpyInsert();
    leaf.pushEffect(AudioSource::chainPost, spy.plugin);
    render.renderBlocks(3);
    EXPECT_EQ(out(), 0.0f);
    EXPECT_EQ(spy.processor->blocks(), 0);
}

TEST_F(RenderFixture, LatencyIsRefusedWhilePrepared)
{
    testing_support::SpyProcessor::Options options;
    options.latency = 32;
    auto late = makeSpyInsert(options);
    // A refusal has to leave the chain as it was, hence the check of the chain beside the return
    // value.
    EXPECT_FALSE(leaf.insertEffect(AudioSource::chainPost, -1, late.plugin));
    EXPECT_TRUE(leaf.getChain(AudioSource::chainPost).empty());
}

TEST_F(RenderFixture, InstrumentChangesNotifyWithTheInstrumentAndClearTheProgram)
{
    PropertyRecorder recorder;
    leaf.addListener(&recorder);
    leaf.setProgram(juce::File("/tmp/piano.prg"));
    auto next = makeTestInstrument(dc(0.5f));
    leaf.setInstrument(next.instrument, true);
    EXPECT_TRUE(leaf.getProgram().isEmpty());
    ASSERT_FALSE(recorder.changes.empty());
    // Only the last entry is compared, because clearing the program may add an entry of its own
    // before the instrument's. The property pointer here is the instrument itself, not the address
    // of a field.
    EXPECT_EQ(recorder.changes.back().second, next.instrument.get());
    EXPECT_EQ(next.instrument->getSource(), &leaf);
    EXPECT_EQ(next.instrument->getPreparedBlockSize(), 64) << "prepared for the node";

    recorder.changes.clear();
    leaf.setInstrument(next.instrument, true);
    EXPECT_TRUE(recorder.changes.empty()) << "the same instrument changes nothing";
    leaf.removeListener(&recorder);
}

TEST(AudioSourceThreadsTest, MidiFromAnotherThreadWhileInstrumentsAreReplaced)
{
    std::atomic<int> destroyedElsewhere { 0 };
    const auto messageThread = std::this_thread::get_id();
    auto options = dc(0.1f);
    // Runs in the destructor of an instrument's processor, on whichever thread drops the last
    // reference. The test expects that to be the message thread, even while the MIDI thread is
    // inside send.
    options.onDestroy = [&] {
        if (std::this_thread::get_id() != messageThread)
            ++destroyedElsewhere;
    };
    AudioSource node; // after what its instruments' onDestroy reads: the last one dies with it
    node.setInstrument(makeTestInstrument(options).instrument, false);

    std::atomic<bool> stop { false };
    std::thread midi([&] {
        while (!stop.load())
        {
            node.send(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
            node.send(juce::MidiMessage::noteOff(1, 60), 0);
        }
    });
    for (int i = 0; i < 300; ++i)
    {
        node.setInstrument(makeTestInstrument(options).instrument, false);
        // Every third pass touches the echo: i = 0, 6, 12 start one and i = 3, 9, 15 end it. So
        // instruments are dropped from the echo slot as well as from the main one.
        if (i % 3 == 0)
            node.echoInstrument(i % 2 == 0);
    }
    // Has to precede the join, since the MIDI loop ends only on this flag.
    stop = true;
    midi.join();
    EXPECT_EQ(destroyedElsewhere.load(), 0) << "no instrument died on the MIDI thread";
}

namespace
{
/*  A pass-through insert whose preparation or block can be made to stop until released;
    notes whether the two ever ran at once.
*/
class ChainGateProcessor : public kormi::audio::PluginInstanceDefaults<>
{
public:
    ChainGateProcessor()
        : PluginInstanceDefaults(BusesProperties()
                                     .withInput("Input", juce::AudioChannelSet::stereo(), true)
                                     .withOutput("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    void prepareToPlay(double, int) override
    {
        pass(m_preparing, m_processing, holdPrepare, prepareEntered, prepareRelease);
    }
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override
    {
        pass(m_processing, m_preparing, holdProcess, processEntered, processRelease);
        // Counted after the pass, so a block still held at the gate is not included.
        ++blocks;
    }

    std::atomic<bool> holdPrepare { false }, holdProcess { false }, overlapped { false };
    std::atomic<int> blocks { 0 };
    // These events reset when a wait succeeds and stay signalled until then, so a release given
    // just before the held thread starts to wait is not lost.
    juce::WaitableEvent prepareEntered, prepareRelease, processEntered, processRelease;

private:
    void pass(std::atomic<bool>& mine, std::atomic<bool> const& other, std::atomic<bool> const& hold,
              juce::WaitableEvent& entered, juce::WaitableEvent& release)
    {
        // Raised before the other flag is read: of two passes that overlap, at least one then sees
        // the other. Reading first would let both miss it.
        mine = true;
        if (other)
            overlapped = true;
        entered.signal();
        // The time limit lets a held pass go on by itself if the test never releases it.
        if (hold)
            release.wait(5000);
        // Looks again for a pass that began during the hold.
        if (other)
            overlapped = true;
        mine = false;
    }

    std::atomic<bool> m_preparing { false }, m_processing { false };
};

/** A prepared node with an instrument and the gate as its post chain. */
struct ChainHoldFixture : ::testing::Test
{
    ChainHoldFixture()
    {
        node.setInstrument(makeTestInstrument(dc(0.5f)).instrument, false);
        auto processor = std::make_unique<ChainGateProcessor>();
        // Taken before the move; afterwards the plug-in in the node's chain owns the processor.
        gate = processor.get();
        node.pushEffect(AudioSource::chainPost, std::make_shared<vantelo::AudioPlugin>(std::move(processor)));
        node.prepareToPlay(64, 48000.0);
        renderBlock();
        // Both have passed once by now: the tests wait for the next passes.
        gate->prepareEntered.reset();
        gate->processEntered.reset();
    }

    /** One block as the engine renders it: under the block lock. */
    void renderBlock()
    {
        AudioSource::AudioBlock::Lock lock(true);
        node.createNextAudioBlock(nullptr);
    }

    AudioSource node;
    ChainGateProcessor* gate = nullptr;
};
} // namespace

TEST_F(ChainHoldFixture, ARenderSkipsAChainWhosePlugInsArePreparedAndDoesNotWait)
{
    ASSERT_EQ(gate->blocks.load(), 1);
    ASSERT_FALSE(node.getOutputBuffer().hasBeenCleared());

    // Preparing a prepared node takes the block lock only for its own fields: the
    // plug-ins are prepared beside the renders.
    gate->holdPrepare = true;
    std::thread preparing([this] { node.prepareToPlay(64, 48000.0); });
    ASSERT_TRUE(gate->prepareEntered.wait(5000));
    juce::WaitableEvent rendered;
    std::thread rendering([this, &rendered] {
        renderBlock();
        rendered.signal();
    });
    // Measured while the preparation is still held. The gate is released and both threads are
    // joined before the result is judged, so the checks below read a state that no longer changes.
    const bool renderedDuringThePreparation = rendered.wait(2000);
    gate->prepareRelease.signal();
    preparing.join();
    rendering.join();

    EXPECT_TRUE(renderedDuringThePreparation) << "the render waited for a plug-in's preparation";
    // The one block counted is the fixture's own; the block rendered during the preparation passed
    // the chain by.
    EXPECT_EQ(gate->blocks.load(), 1) << "the chain ran while its plug-in was being prepared";
    EXPECT_FALSE(gate->overlapped.load());
    EXPECT_TRUE(node.getOutputBuffer().hasBeenCleared()) << "that block is silent, not dry";

    renderBlock();
    EXPECT_EQ(gate->blocks.load(), 2);
    EXPECT_FALSE(node.getOutputBuffer().hasBeenCleared());
}

TEST_F(ChainHoldFixture, AHoldOnTheChainsWaitsForABlockInsideThem)
{
    // What preparing the plug-ins, and every chain edit, holds; taken here without the
    // block lock, as a preparation that passed its locked part before this block began.
    struct Holder : AudioSource
    {
        using AudioSource::ChainsHold;
    };
    gate->holdProcess = true;
    std::thread rendering([this] { renderBlock(); });
    ASSERT_TRUE(gate->processEntered.wait(5000));
    juce::WaitableEvent held;
    std::thread holding([this, &held] {
        // Holder only republishes the nested type so that it can be named here; no Holder object
        // is made. The hold ends with the lambda, after held has been signalled.
        Holder::ChainsHold hold(node);
        held.signal();
    });
    // Time for a hold that does not wait to be taken.
    const bool heldDuringTheBlock = held.wait(200);
    gate->processRelease.signal();
    rendering.join();
    holding.join();

    EXPECT_FALSE(heldDuringTheBlock);
    // A wait of 0 only polls. The earlier wait timed out and consumed nothing, so the signal given
    // since then is still there.
    EXPECT_TRUE(held.wait(0)) << "held after the block";
    EXPECT_EQ(gate->blocks.load(), 2);
}
