/*
 * Exercises the edit and playback sides of an ombrix Instrument against each other: structural
 * edits hold a counted lock, and a simulated audio thread brackets its work with beginBlock() and
 * endBlock(). Most cases share a fixture whose instrument has no read-ahead thread, and a
 * recording listener logs each callback with the lock count it saw. Controller tests assign
 * numbers to parameters, call createCCParameters() to build ccTable, then feed values through
 * applyController() or handleBlockMidi(). Learning and parameter callbacks finish on the message
 * loop, so those tests pump it before checking the outcome. Two cases also count allocations on
 * the paths that the audio thread takes.
 */
#include "ombrix/Instrument.h"
#include "ombrix/Ahead_v2.h"
#include "ombrix/Settings.h"
#include "ombrix/modulator/AHDSR.h"
#include "ombrix/modulator/CC.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/Delay.h"
#include "ombrix/processor/Pitch.h"
#include "ombrix/processor/Sends.h"
#include "ombrix/processor/StateVariable.h"
#include "support/MessageLoop.h"
#include "support/audio/AllocationHook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace ombrix;

namespace
{
/** An initialised instrument without read-ahead thread, on the message thread. */
struct InstrumentFixture : ::testing::Test
{
    InstrumentFixture()
    {
        // The option must be in place before initialise(): after that call readAheadThread is null
        // with this option and holds a thread without it.
        instrument.options = Instrument::noReadAhead;
        instrument.initialise();
    }

    // Builds an amplifier with its Gain controller already set and hands it to the insert chain.
    // The returned pointer is for inspection and dies when the processor is removed. The table is
    // not rebuilt here, so a test using a controller still has to call createCCParameters(); -1
    // leaves Gain without one.
    Processor::AMP* addAmp(int gainController = -1)
    {
        auto* amp = new Processor::AMP();
        amp->floatParameter(Processor::AMP::Gain)->controller = gainController;
        instrument.addProcessor(instrument.insertChain.get(), amp);
        return amp;
    }

    Instrument instrument;
};

/** Records what it hears, and the lock count at that moment. */
struct InstrumentRecordingListener : Instrument::Listener, Entity::Listener
{
    explicit InstrumentRecordingListener(Instrument& i) : instrument(i) {}

    void onLayerSoundsChanged(Synth*) override { record("sounds"); }
    void onChainReset(Synth*, Chain*) override { record("reset"); }
    void onProcessorAdded(Chain*, Processor*) override { record("added"); }
    // A null processor marks a whole chain being emptied, which is logged under its own word to
    // tell it from a single removal.
    void onProcessorRemoved(Chain*, Processor* p) override { record(p == nullptr ? "cleared" : "removed"); }
    void onModulatorAdded(Chain*, Entity*, Modulator*) override { record("modulator added"); }
    void onModulatorRemoved(Chain*, Modulator*) override { record("modulator removed"); }

    // Parameter changes are counted apart from the call log, so a moved value never disturbs a
    // comparison of the structural callbacks.
    void onParameterChanged(Entity*, Entity::Parameter<int>*) override { ++intChanges; }
    void onParameterChanged(Entity*, Entity::Parameter<float>*) override { ++floatChanges; }
    void onBypassChanged(Entity*, bool) override {}

    // Both lists grow together, so locksSeen[i] is the lock count during calls[i].
    void record(char const* what)
    {
        calls.add(what);
        locksSeen.push_back(instrument.locksCount());
    }

    // Held by reference: the instrument has to outlive this listener. The listener is a local of
    // each test, so it must be unregistered before it goes out of scope.
    Instrument& instrument;
    juce::StringArray calls;
    std::vector<int> locksSeen;
    int intChanges = 0;
    int floatChanges = 0;
};

// Runs the message loop for a short while so that posted work, such as the table rebuild after
// learning and parameter change callbacks, is delivered before a test looks at the result.
void drainNotifications()
{
    testing_support::pumpMessages(30);
}
} // namespace

//==============================================================================
// The lock protocol, with a simulated audio thread

TEST_F(InstrumentFixture, NestedLocksKeepBlocksSilentUntilTheLastIsReleased)
{
    EXPECT_TRUE(instrument.beginBlock());
    instrument.endBlock();
    {
        Instrument::Lock outer(&instrument);
        {
            Instrument::Lock inner(&instrument);
            EXPECT_EQ(instrument.locksCount(), 2);
            // A refused block gets no matching endBlock(); that call belongs to a beginBlock()
            // that returned true.
            EXPECT_FALSE(instrument.beginBlock());
        }
        // The count has dropped from 2 to 1, which still refuses blocks. It takes zero to admit
        // one again.
        EXPECT_EQ(instrument.locksCount(), 1);
        EXPECT_FALSE(instrument.beginBlock());
    }
    ASSERT_TRUE(instrument.beginBlock());
    instrument.endBlock();
}

TEST_F(InstrumentFixture, AnEditStartedDuringABlockWaitsForThatBlockOnly)
{
    // lockTaken and editDone are written by the editing thread, inBlock and blockEnded by the
    // audio thread. endedWhenLocked keeps what the editor saw at the moment its lock was granted.
    std::atomic<bool> inBlock { false }, blockEnded { false }, lockTaken { false }, editDone { false };
    std::atomic<bool> endedWhenLocked { false };
    std::atomic<int> silentBlocks { 0 }, renderedWhileLocked { 0 };

    std::thread audio([&] {
        // One long block, then short silent ones while the edit runs.
        if (instrument.beginBlock())
        {
            inBlock = true;
            // The body runs at most once: it sleeps 20 ms inside the block and then sets
            // blockEnded. A lock granted without waiting would let the editor read blockEnded as
            // false during that sleep.
            while (!lockTaken.load() && !blockEnded.load())
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                blockEnded = true;
            }
            instrument.endBlock();
        }
        while (!editDone.load())
        {
            if (instrument.beginBlock())
            {
                // An admitted block while the editor still holds its lock breaks the protocol, and
                // the total is expected to stay 0.
                if (lockTaken.load())
                    ++renderedWhileLocked;
                instrument.endBlock();
            }
            else
                ++silentBlocks;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // The edit must start while the long block is running, otherwise there would be nothing for
    // the lock to wait for.
    while (!inBlock.load())
        std::this_thread::yield();
    {
        Instrument::Lock lock(&instrument);
        endedWhenLocked = blockEnded.load();
        lockTaken = true;
        // Keeps the lock until three blocks have been turned away, which shows that the audio loop
        // keeps running during an edit instead of blocking on it.
        while (silentBlocks.load() < 3)
            std::this_thread::yield();
        // Cleared while the lock is still held. Done after the release, a block rightly admitted
        // in between would be counted as rendered while locked.
        lockTaken = false;
    }
    // Ends the audio loop. The join that follows must come before the checks and before the
    // captured locals go out of scope.
    editDone = true;
    audio.join();
    EXPECT_TRUE(endedWhenLocked.load());
    EXPECT_EQ(renderedWhileLocked.load(), 0);
    EXPECT_GE(silentBlocks.load(), 3);
    EXPECT_EQ(instrument.locksCount(), 0);
}

TEST_F(InstrumentFixture, TheLockPathAllocatesNothing)
{
    size_t count = 0;
    {
        testing_support::ScopedAllocationCheck check;
        {
            Instrument::Lock a(&instrument);
            Instrument::Lock b(&instrument);
            (void) instrument.beginBlock();
        }
        if (instrument.beginBlock())
            instrument.endBlock();
        // Read while the check is still active, but asserted after its scope, so that nothing the
        // assertion itself allocates can enter the count.
        count = check.count();
    }
    EXPECT_EQ(count, 0u);
}

//==============================================================================
// Edit operations

TEST_F(InstrumentFixture, RemovingAnAmplifierTakesItOutOfTheControllerTable)
{
    auto* first = addAmp(7);
    auto* second = addAmp(7);
    instrument.createCCParameters();
    ASSERT_EQ(instrument.ccTable[7]->size(), 2u);

    instrument.removeProcessor(instrument.insertChain.get(), first); // deletes it
    ASSERT_TRUE(instrument.beginBlock());
    instrument.applyController(7, 0); // ASan: nothing of the deleted amplifier is touched
    instrument.endBlock();
    EXPECT_EQ(second->floatValue(Processor::AMP::Gain), 0.0f);
    // The entry count fell from 2 to 1 without another createCCParameters(), so the removal itself
    // brings the table up to date.
    ASSERT_EQ(instrument.ccTable[7]->size(), 1u);
    EXPECT_EQ((*instrument.ccTable[7])[0].entity, second);
}

TEST_F(InstrumentFixture, AddProcessorPreparesOnlyAPreparedInstrumentAndSortsByClass)
{
    auto* amp = addAmp();
    // Still 0 because prepareToPlay() has not run, so adding the processor had no block size to
    // pass on.
    EXPECT_EQ(amp->blockSize, 0);

    instrument.prepareToPlay(48000.0, 256);
    auto* pitch = new Processor::Pitch();
    instrument.addProcessor(instrument.insertChain.get(), pitch);
    EXPECT_EQ(pitch->sampleRate, 48000.0);
    EXPECT_EQ(pitch->blockSize, 256);
    // The pitch processor was added second yet sits at index 0: position follows the class, not
    // the order of insertion.
    EXPECT_EQ(instrument.insertChain->processor(0), pitch);
    EXPECT_EQ(instrument.insertChain->processor(1), amp);
}

TEST_F(InstrumentFixture, ClearKeepsTheDelayAndDropsTheSends)
{
    auto* chain = new Chain(nullptr, false, true);
    chain->addProcessor(new Processor::AMP());
    instrument.resetChain(nullptr, chain, 0);
    ASSERT_NE(chain->sends(), nullptr);

    // Registered after the chain is set up, so the log holds what clear() reports and nothing from
    // resetChain().
    InstrumentRecordingListener listener(instrument);
    instrument.addListener(&listener);
    instrument.clear(chain);
    // The count is 0 while the delay is still present, so numProcessors() does not include the
    // delay.
    EXPECT_EQ(chain->numProcessors(), 0);
    EXPECT_NE(chain->delay(), nullptr);
    EXPECT_EQ(chain->sends(), nullptr);
    EXPECT_EQ(listener.calls, juce::StringArray("cleared"));
    instrument.removeListener(&listener);
}

TEST_F(InstrumentFixture, ListenersRunAfterTheLockIsReleased)
{
    InstrumentRecordingListener listener(instrument);
    instrument.addListener(&listener);
    auto* amp = addAmp();
    auto* velocity = new Modulator::Velocity(nullptr, amp->floatParameter(Processor::AMP::Gain));
    instrument.addModulator(instrument.insertChain.get(), amp, velocity);
    instrument.removeModulator(instrument.insertChain.get(), velocity);
    instrument.removeProcessor(instrument.insertChain.get(), amp);

    EXPECT_EQ(listener.calls, juce::StringArray({ "added", "modulator added", "modulator removed", "removed" }));
    // One zero for each of the four callbacks: a listener may call back into the instrument
    // without running inside the edit's lock.
    EXPECT_EQ(listener.locksSeen, std::vector<int>(4, 0));

    // While this flag is set an edit still happens but is not reported, so the log stays at four
    // entries.
    instrument.listenersHeld = true;
    addAmp();
    EXPECT_EQ(listener.calls.size(), 4);
    instrument.removeListener(&listener);
}

TEST(InstrumentReadAhead, TheLayerSoundsCallbackStartsTheThreadOnlyWhenItSucceeds)
{
    Instrument instrument;
    instrument.initialise();
    ASSERT_NE(dynamic_cast<Ahead_v2::Thread*>(instrument.readAheadThread.get()), nullptr);
    InstrumentRecordingListener listener(instrument);
    instrument.addListener(&listener);

    juce::Thread* handed = nullptr;
    int locksInside = 0;
    // The callback runs under one lock and is handed the instrument's own thread. Returning false
    // leaves that thread stopped and tells no listener.
    EXPECT_FALSE(instrument.safeCallbackOnLayerSounds(nullptr, [&](Synth*, juce::Thread* t) {
        handed = t;
        locksInside = instrument.locksCount();
        return false;
    }));
    EXPECT_EQ(handed, instrument.readAheadThread.get());
    EXPECT_EQ(locksInside, 1);
    EXPECT_FALSE(instrument.readAheadThread->isThreadRunning());
    EXPECT_TRUE(listener.calls.isEmpty());

    EXPECT_THROW(instrument.safeCallbackOnLayerSounds(
                     nullptr, [](Synth*, juce::Thread*) -> bool { throw std::runtime_error("bad map"); }),
                 std::runtime_error);
    // The exception passes through to the caller, and the lock is released on the way out; a
    // leaked count would silence every later block.
    EXPECT_EQ(instrument.locksCount(), 0);

    EXPECT_TRUE(instrument.safeCallbackOnLayerSounds(nullptr, [](Synth*, juce::Thread*) { return true; }));
    EXPECT_TRUE(instrument.readAheadThread->isThreadRunning());
    // A single entry after three attempts: neither the refused nor the throwing callback was
    // reported.
    EXPECT_EQ(listener.calls, juce::StringArray("sounds"));
    instrument.removeListener(&listener);
}

TEST(InstrumentReadAhead, NoReadAheadGivesNoThread)
{
    Instrument instrument;
    instrument.options = Instrument::noReadAhead;
    instrument.initialise();
    EXPECT_EQ(instrument.readAheadThread, nullptr);
    // Starts as a non-null marker that is never dereferenced, so finding null afterwards proves
    // the callback ran and was given null.
    juce::Thread* handed = reinterpret_cast<juce::Thread*>(1);
    EXPECT_TRUE(instrument.safeCallbackOnLayerSounds(nullptr, [&](Synth*, juce::Thread* t) {
        handed = t;
        return true;
    }));
    EXPECT_EQ(handed, nullptr);
}

//==============================================================================
// Controllers and MIDI learn

TEST_F(InstrumentFixture, ControllerValuesFollowTheSkewedRange)
{
    auto* amp = addAmp(7);
    instrument.createCCParameters();
    auto const& gain = *amp->floatParameter(Processor::AMP::Gain);
    struct Case
    {
        int value;
        double expectedDb;
        double tolerance;
    };
    // 127 must reach the maximum and 64 must land between -18.5 and -17.5 dB. An unskewed map
    // would put 64/127, about 0.504 of a range from 0 to 1, near -6 dB.
    for (auto const& c : { Case { 127, 20.0 * std::log10(gain.maximum), 1e-4 }, Case { 64, -18.0, 0.5 } })
    {
        instrument.applyController(7, c.value);
        EXPECT_NEAR(20.0 * std::log10(gain.value), c.expectedDb, c.tolerance) << c.value;
        EXPECT_EQ(instrument.controllerValues[7], c.value);
    }
    // Zero is checked apart from the loop because it brings the gain to 0, whose logarithm is not
    // finite.
    instrument.applyController(7, 0);
    EXPECT_EQ(gain.value, gain.minimum);
}

TEST_F(InstrumentFixture, AnUnchangedControllerValueNotifiesOnce)
{
    auto* amp = addAmp();
    amp->floatParameter(Processor::AMP::Pan)->controller = 10;
    instrument.createCCParameters();
    InstrumentRecordingListener listener(instrument);
    // Registered on the amplifier itself, since parameter changes are reported by the entity and
    // not through the instrument's listener list.
    amp->addListener(&listener);
    drainNotifications();

    instrument.applyController(10, 127);
    instrument.applyController(10, 127);
    drainNotifications();
    EXPECT_EQ(listener.floatChanges, 1);
    EXPECT_EQ(amp->floatValue(Processor::AMP::Pan), 1.0f);
    EXPECT_EQ(amp->floatValue(Processor::AMP::Gain), 1.0f); // Gain has no controller
    amp->removeListener(&listener);
}

TEST_F(InstrumentFixture, LearnAssignsTheControllerAndMovesNothing)
{
    auto* amp = addAmp();
    auto* gain = amp->floatParameter(Processor::AMP::Gain);
    instrument.learn(amp, gain, nullptr);

    // The first controller message after learn() is used up by the assignment: 74 is stored and
    // learning ends, but Gain stays at 1 instead of dropping to 0.
    instrument.applyController(74, 0);
    EXPECT_EQ(gain->controller, 74);
    EXPECT_EQ(gain->value, 1.0f);
    EXPECT_FALSE(instrument.learning.load());
    EXPECT_EQ(instrument.ccTable[74], nullptr); // the rebuild runs on the message thread

    // Once the posted rebuild has run, the same message finds an entry for 74 and moves Gain.
    drainNotifications();
    ASSERT_NE(instrument.ccTable[74], nullptr);
    instrument.applyController(74, 0);
    EXPECT_EQ(gain->value, 0.0f);
}

TEST(InstrumentLearn, ARebuildPostedForADeletedInstrumentDoesNothing)
{
    auto instrument = std::make_unique<Instrument>();
    instrument->options = Instrument::noReadAhead;
    instrument->initialise();
    // Never added to the instrument, so it survives the instrument's deletion and its controller
    // can still be read at the end.
    Processor::AMP amp;
    instrument->learn(&amp, amp.floatParameter(0), nullptr);
    instrument->applyController(5, 1);
    // The instrument has to go before the loop is pumped, while the rebuild posted by the learned
    // message is still waiting.
    instrument.reset();
    drainNotifications(); // ASan: nothing reaches the deleted instrument
    EXPECT_EQ(amp.floatParameter(0)->controller, 5);
}

TEST_F(InstrumentFixture, IntParametersKeepTheirControllerButNeverMove)
{
    auto* filter = new Processor::Filter::StateVariable();
    filter->intParameter(Processor::Filter::StateVariable::Type)->controller = 20;
    instrument.addProcessor(instrument.insertChain.get(), filter);
    instrument.createCCParameters();
    int const before = filter->intValue(Processor::Filter::StateVariable::Type);
    instrument.applyController(20, 127);
    EXPECT_EQ(filter->intValue(Processor::Filter::StateVariable::Type), before);
    // An int parameter gets no table entry even with a controller set, which is why the value 127
    // above had nothing to move.
    EXPECT_EQ(instrument.ccTable[20], nullptr);
}

TEST_F(InstrumentFixture, TwoParametersOnOneControllerMoveInRegistrationOrder)
{
    auto* first = addAmp(7);
    auto* second = addAmp();
    second->floatParameter(Processor::AMP::Pan)->controller = 7;
    instrument.createCCParameters();
    ASSERT_EQ(instrument.ccTable[7]->size(), 2u);
    EXPECT_EQ((*instrument.ccTable[7])[0].entity, first);
    EXPECT_EQ((*instrument.ccTable[7])[1].entity, second);
    instrument.applyController(7, 0);
    EXPECT_EQ(first->floatValue(Processor::AMP::Gain), 0.0f);
    // The same value 0 is mapped to each parameter's own range: 0 for Gain, -1 for Pan.
    EXPECT_EQ(second->floatValue(Processor::AMP::Pan), -1.0f);
}

TEST_F(InstrumentFixture, ANewInstrumentAnswersVolumePanAndExpression)
{
    Instrument::finalizeInstrumentInstance(&instrument);
    instrument.createCCParameters();
    ASSERT_EQ(instrument.insertChain->numProcessors(), 1);
    auto* amp = instrument.insertChain->processor(0);
    ASSERT_EQ(amp->numModulators(), 1);
    auto* cc = dynamic_cast<Modulator::CC*>(amp->modulator(0));
    ASSERT_NE(cc, nullptr);
    // Expression acts through this modulator, which scales Gain, and not through ccTable. That is
    // why entry 11 is null below while 7 and 10 point straight at parameters.
    EXPECT_EQ(cc->intValue(Modulator::CC::Number), 11);
    EXPECT_EQ(cc->target, amp->floatParameter(Processor::AMP::Gain));
    EXPECT_EQ((*instrument.ccTable[7])[0].floatParameter, amp->floatParameter(Processor::AMP::Gain));
    EXPECT_EQ((*instrument.ccTable[10])[0].floatParameter, amp->floatParameter(Processor::AMP::Pan));
    EXPECT_EQ(instrument.ccTable[11], nullptr);

    EXPECT_EQ(instrument.controllerValues[11], 127);
    EXPECT_FLOAT_EQ(cc->nextMultiplier(nullptr), 1.0f); // full before any controller 11 message
    juce::MidiBuffer midi;
    // Sent on channel 3, while the allocation test uses channel 1; both take effect, so the
    // channel does not limit which messages are heard.
    midi.addEvent(juce::MidiMessage::controllerEvent(3, 11, 0), 0);
    instrument.handleBlockMidi(midi);
    EXPECT_FLOAT_EQ(cc->nextMultiplier(nullptr), 0.0f);
}

TEST_F(InstrumentFixture, ApplyingControllersAllocatesNothing)
{
    Instrument::finalizeInstrumentInstance(&instrument);
    instrument.createCCParameters();
    juce::MidiBuffer midi;
    // Even steps send controller 7 and odd steps controller 10, each with value i at sample i. The
    // last event, i = 63, is odd, so controller 10 ends at 63.
    for (int i = 0; i < 64; ++i)
        midi.addEvent(juce::MidiMessage::controllerEvent(1, i % 2 == 0 ? 7 : 10, i), i);
    size_t count = 0;
    {
        testing_support::ScopedAllocationCheck check;
        if (instrument.beginBlock())
        {
            instrument.handleBlockMidi(midi);
            instrument.endBlock();
        }
        count = check.count();
    }
    EXPECT_EQ(count, 0u);
    // Proves that the block was admitted and its events handled; a refused block would also have
    // allocated nothing.
    EXPECT_EQ(instrument.controllerValues[10], 63);
    drainNotifications();
}

//==============================================================================
// Exclusive groups

TEST_F(InstrumentFixture, ExclusiveGroupsRefuseDuplicateNamesAndNotes)
{
    ExclusiveGroups groups;
    auto group = [](juce::String name, std::vector<int> notes) {
        return new ExclusiveGroups::Group { std::move(name), std::move(notes) };
    };
    ASSERT_TRUE(instrument.addExclusiveGroup(groups, group("Hats", { 42, 44, 46 })).wasOk());
    // A group without notes is accepted, as it has nothing that could clash.
    ASSERT_TRUE(instrument.addExclusiveGroup(groups, group("Empty", {})).wasOk());

    struct Case
    {
        juce::String name;
        std::vector<int> notes;
        juce::String message;
    };
    // The first case clashes by name, the second by note 42, which is F#1 when middle C (60) is
    // written C3. The third clashes on both, and the name is the one reported.
    for (auto const& c : { Case { "Hats", { 50 }, "An exclusive group already exists with that name" },
                           Case { "Other", { 10, 42 }, "Note F#1 already exists in group \"Hats\"" },
                           Case { "Hats", { 42 }, "An exclusive group already exists with that name" } })
    {
        auto const result = instrument.addExclusiveGroup(groups, group(c.name, c.notes));
        EXPECT_EQ(result.getErrorMessage(), c.message);
        EXPECT_EQ(groups.groups.size(), 2);
        // Note 10 was free and came before the clashing 42, yet it belongs to no group: a refused
        // group leaves none of its notes behind.
        EXPECT_EQ(groups.groupOf(10), nullptr);
        EXPECT_EQ(groups.groupOf(50), nullptr);
    }
    EXPECT_EQ(groups.groupOf(44)->name, "Hats");
    // Neither the accepted nor the refused additions may leave a lock held.
    EXPECT_EQ(instrument.locksCount(), 0);
}
