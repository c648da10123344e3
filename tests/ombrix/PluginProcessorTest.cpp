/*
 * Drives the plug-in's processor the way a host does: hand it MIDI or state bytes, run a block,
 * then look at the samples, voices and links that result. The first fixture prepares the processor
 * and gives it an instrument that plays a constant 0.25, so an output level is simply the number
 * of sounding voices times 0.25. The second starts without an instrument and feeds state bytes,
 * which are either an instrument or a connect block linking the processor to a fake host. Order
 * matters in both: an instrument set on a prepared processor is prepared too, and a link must
 * exist before host calls can be counted.
 */
#include "PluginKit.h"

#include "ombrix/Layer.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/Scale.h"
#include "support/audio/AllocationHook.h"
#include "support/ombrix/SamplerKit.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ombrix_testing;
using testing_support::off;
using testing_support::on;

namespace
{
class PluginBlocks : public PluginFixture
{
protected:
    void SetUp() override
    {
        processor->prepareToPlay(48000.0, 512);
        // Preparing comes first, so that setInstrument below can prepare the instrument for 512
        // samples. The constant wave makes levels additive: three voices give 0.75.
        instrument = makeInstrument(constantWav(0.25f));
        processor->setInstrument(instrument);
    }

    ombrix::Synth& layer() { return *instrument->layers.front(); }

    // Counts the first layer's voices that hold a note; a negative note marks a free voice.
    // Released or fading voices still count until their note is cleared, so tests on releases also
    // check keyDown or fadeRemaining.
    int sounding()
    {
        int n = 0;
        for (auto* v : layer().voices)
            n += v->note >= 0 ? 1 : 0;
        return n;
    }

    // The test's own reference keeps this instrument alive after the processor moves to another
    // one, so layer() stays usable and the instrument can be set again.
    std::shared_ptr<ombrix::Instrument> instrument;
};
} // namespace

TEST_F(PluginBlocks, FixedAnswersAndBuses)
{
    EXPECT_EQ(processor->getName(), "ombrix");
    EXPECT_TRUE(processor->acceptsMidi());
    EXPECT_FALSE(processor->producesMidi());
    EXPECT_EQ(processor->getNumPrograms(), 1);
    // With one program, index 5 is out of range and gives an empty name.
    EXPECT_TRUE(processor->getProgramName(5).isEmpty());
    EXPECT_EQ(processor->getBusCount(true), 1);
    // One main output and four effect outputs. Index 0 is the main bus, so index 1 below is the
    // first effect bus, which a host has to enable.
    EXPECT_EQ(processor->getBusCount(false), 5);
    EXPECT_EQ(processor->getBus(false, 1)->getName(), "Fx1");
    EXPECT_FALSE(processor->getBus(false, 1)->isEnabledByDefault());

    using Set = juce::AudioChannelSet;
    // The main input and output must match and be mono or stereo. Matching alone is not enough:
    // 5.1 to 5.1 is refused, and so is a stereo output with its input disabled.
    struct Case
    {
        Set in, out;
        bool expected;
    } const cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };
    for (auto const& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        for (int fx = 0; fx < 4; ++fx)
            layout.outputBuses.add(Set::quadraphonic()); // the "Fx" buses do not matter
        EXPECT_EQ(processor->isBusesLayoutSupported(layout), c.expected)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F(PluginBlocks, NoteOnsStartWhereTheBlockIsSplit)
{
    // 0 is handled before rendering, 1 splits the block, 10 lies within 32 samples of
    // that split and is handled there, 33 splits again.
    auto const out = block({ { 0, on(60) }, { 1, on(61) }, { 10, on(62) }, { 33, on(63) } });
    // Each voice plays the constant 0.25 after its interpolator's delay.
    int delay = 0;
    // Finds the first non-zero sample, which is where the note at 0 becomes audible. The limit of
    // 8 makes a silent render fail at the assertion instead of searching on.
    while (delay < 8 && out.getSample(0, delay) == 0.0f)
        ++delay;
    ASSERT_LT(delay, 8);
    EXPECT_FLOAT_EQ(out.getSample(0, delay), 0.25f);
    // Three voices sound from sample 1 on, 3 x 0.25 = 0.75, although note 62 is stamped 10: it is
    // only 9 samples after the split at 1, so it starts there. Sample 32 is the last before the
    // fourth voice.
    for (int i : { 1, 9, 10, 32 })
        EXPECT_FLOAT_EQ(out.getSample(0, i + delay), 0.75f) << i;
    // 33 - 1 = 32 samples is far enough from the last split for a new one, so the fourth voice
    // starts exactly at 33 and the sum reaches 4 x 0.25 = 1.0.
    for (int i : { 33, 100, 400 })
        EXPECT_FLOAT_EQ(out.getSample(1, i + delay), 1.0f) << i;
}

TEST_F(PluginBlocks, ControllerSevenMovesTheInsertAmplifier)
{
    // The controller parameters are created on the finalised instrument, and the processor is
    // prepared again afterwards so that the block below runs with them in place.
    ombrix::Instrument::finalizeInstrumentInstance(instrument.get());
    instrument->createCCParameters();
    processor->prepareToPlay(48000.0, 512);
    ombrix::Processor* amp = nullptr;
    for (auto& p : instrument->insertChain->processorList())
        if (dynamic_cast<ombrix::Processor::AMP*>(p.get()) != nullptr)
            amp = p.get();
    ASSERT_NE(amp, nullptr);
    // Kept to prove that the controller did the work: had the gain already stood at its minimum,
    // the comparison with the minimum would pass without any change.
    auto const before = amp->floatParameter(ombrix::Processor::AMP::Gain)->value;
    block({ { 0, juce::MidiMessage::controllerEvent(1, 7, 0) } });
    EXPECT_NE(amp->floatParameter(ombrix::Processor::AMP::Gain)->value, before);
    EXPECT_FLOAT_EQ(amp->floatParameter(ombrix::Processor::AMP::Gain)->value,
                    amp->floatParameter(ombrix::Processor::AMP::Gain)->minimum);
}

TEST_F(PluginBlocks, LockedBlocksAreSilentAndKeepTheirReleases)
{
    block({ { 0, on(60) } });
    ASSERT_EQ(sounding(), 1);
    {
        // While the test holds this lock the block cannot use the instrument, so it outputs
        // silence. A lost note-off would leave a note hanging, so it is kept for later; a lost
        // note-on only costs a note.
        ombrix::Instrument::Lock lock(instrument.get());
        auto const silent = block({ { 5, off(60) }, { 6, on(64) } });
        EXPECT_EQ(silent.getMagnitude(0, 512), 0.0f);
        EXPECT_EQ(processor->host(), nullptr);
    }
    // A block without events of its own: the release seen below can only come from the note-off
    // kept during the lock.
    block();
    ASSERT_EQ(sounding(), 1) << "the note-on of the locked block is dropped";
    for (auto* v : layer().voices)
        if (v->note >= 0)
        {
            EXPECT_EQ(v->note, 60);
            EXPECT_FALSE(v->keyDown) << "the note-off of the locked block released the note";
        }
}

// setBypass only leaves a request pending; the next block takes it up, starts the fade on the
// sounding voices and clears the request, so later blocks do not restart the fade.
TEST_F(PluginBlocks, BypassFadesTheLayerOnceAndTakesNoMidi)
{
    block({ { 0, on(60) } });
    layer().setBypass(true, juce::dontSendNotification);
    auto const out = block({ { 0, on(62) } });
    EXPECT_EQ(out.getMagnitude(0, 512), 0.0f);
    EXPECT_FALSE(layer().bypassPending.load());
    int fading = 0;
    for (auto* v : layer().voices)
        if (v->note == 60)
        {
            ++fading;
            // The fade is set but not yet played: 239 samples would have run out within this block
            // of 512. A voice without a fade would show as -1.
            EXPECT_EQ(v->fadeRemaining.value_or(-1), 239);
        }
    EXPECT_EQ(fading, 1);
}

TEST_F(PluginBlocks, StatisticsRecordTheFirst64Layers)
{
    auto many = makeInstrument({}, 70, 1);
    many->statistics->enabled = true;
    many->statistics->requested = true;
    processor->setInstrument(many);
    block();
    // The layer count covers all 70, while the records are looked at up to index 63, the last of
    // 64. A layer's voice count includes the reserve voices on top of the one asked for.
    EXPECT_EQ(many->statistics->layerCount, 70);
    EXPECT_EQ(many->statistics->layers[63].voiceCount, 1 + ombrix::Synth::kReserveVoices);
    // A wait of 0 only polls, so the block must have signalled before it returned. The request is
    // cleared as well, so one request yields one set of figures.
    EXPECT_TRUE(many->statistics->ready.wait(0));
    EXPECT_FALSE(many->statistics->requested.load());
}

TEST_F(PluginBlocks, KeyboardAndHostNotesOfOneBlockBothSound)
{
    processor->addKeyboardMidi(on(60));
    auto const out = block({ { 0, on(64) } });
    EXPECT_EQ(sounding(), 2);
    // Two voices of 0.25 add up to 0.5. Sample 10 lies beyond the interpolator's delay, which is
    // below 8 samples.
    EXPECT_FLOAT_EQ(out.getSample(0, 10), 0.5f);
    block();
    EXPECT_EQ(sounding(), 2) << "keyboard events are taken once";
}

TEST_F(PluginBlocks, AMonoMainBusGetsTheMeanOfBothChannels)
{
    auto const out = block({ { 0, on(60) } }, 512, 1);
    // Both channels carry 0.25, so their mean is 0.25; a plain sum would read 0.5.
    EXPECT_FLOAT_EQ(out.getSample(0, 100), 0.25f);
}

TEST_F(PluginBlocks, NothingAllocatesAfterWarmUp)
{
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize(1024);
    processor->processBlock(buffer, midi); // warm-up
    size_t allocations = 0;
    for (int b = 0; b < 8; ++b)
    {
        midi.clear();
        // Each round uses a new note and a new controller value (100 down to 93), so voice starts,
        // parameter changes and releases happen in all eight blocks.
        midi.addEvent(on(60 + b), 3);
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 100 - b), 40);
        midi.addEvent(off(60 + b), 300);
        // Made after the events are added, so that just processBlock is counted. The count is read
        // before the check goes out of scope.
        testing_support::ScopedAllocationCheck check;
        processor->processBlock(buffer, midi);
        allocations += check.count();
    }
    EXPECT_EQ(allocations, 0u);
}

namespace
{
struct ProbeInstrument : ombrix::Instrument
{
    // The result goes to a flag outside the object, since the object is gone when the test reads
    // it. It is atomic because the destructor may run on another thread, and null means nothing is
    // reported.
    std::atomic<bool>* deletedOnMessageThread = nullptr;
    ~ProbeInstrument() override
    {
        if (deletedOnMessageThread != nullptr)
            *deletedOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    }
};
} // namespace

TEST_F(PluginBlocks, ASwappedOutInstrumentDiesOnTheMessageThread)
{
    std::atomic<bool> onMessageThread { false };
    auto probe = std::make_shared<ProbeInstrument>();
    probe->initialise();
    probe->deletedOnMessageThread = &onMessageThread;
    std::weak_ptr<ombrix::Instrument> watch = probe;
    // Moving gives up the test's reference; from here the weak pointer alone watches the object
    // without keeping it alive.
    processor->setInstrument(std::move(probe));
    block({ { 0, on(60) } });

    // A swap from another thread while the old one is still current.
    std::thread swapper([&] { processor->setInstrument(instrument); });
    // The test runs on the message thread and has not pumped messages since the swap, so the old
    // instrument must still exist after the join. Pumping below lets it be freed.
    swapper.join();
    EXPECT_FALSE(watch.expired()) << "kept until the message thread frees it";
    EXPECT_TRUE(testing_support::pumpUntil([&] { return watch.expired(); }, 1000));
    EXPECT_TRUE(onMessageThread.load());
}

TEST_F(PluginBlocks, ListenersHearEverySwap)
{
    struct L : ombrix::PluginProcessor::Listener
    {
        std::vector<std::shared_ptr<ombrix::Instrument>> seen;
        void onInstrumentChanged(std::shared_ptr<ombrix::Instrument> i) override { seen.push_back(i); }
    } listener;
    processor->addInstrumentListener(&listener);
    auto next = makeInstrument({});
    processor->setInstrument(next);
    // The next swap must go unheard, which is why exactly one entry is expected. Removal also has
    // to come before the local listener is destroyed.
    processor->removeInstrumentListener(&listener);
    processor->setInstrument(instrument);
    ASSERT_EQ(listener.seen.size(), 1u);
    EXPECT_EQ(listener.seen[0], next);
    EXPECT_EQ(next->blockSize, 512) << "prepared because the processor is";
}

//==============================================================================
// State and the connect block

namespace
{
// Leaves the processor unprepared and without an instrument, so tests can check the bare state; a
// test that renders prepares it itself.
class PluginState : public PluginFixture
{
protected:
    juce::MemoryBlock bytesOf(ombrix::Instrument const& i)
    {
        juce::MemoryBlock b;
        i.write(b);
        return b;
    }
};
} // namespace

TEST_F(PluginState, InstrumentBytesRoundTripAndRefusalsKeepTheInstrument)
{
    juce::MemoryBlock empty;
    processor->getStateInformation(empty);
    EXPECT_EQ(empty.getSize(), 0u) << "no instrument saves an empty state";

    auto source = makeInstrument({}, 2);
    auto const bytes = bytesOf(*source);
    processor->setStateInformation(bytes.getData(), static_cast<int>(bytes.getSize()));
    auto const loaded = processor->instrument();
    ASSERT_NE(loaded, nullptr);
    juce::MemoryBlock back;
    processor->getStateInformation(back);
    EXPECT_EQ(back, bytes);

    // Three bytes are too short to be taken for a state: they are ignored without an error, unlike
    // the full-length block with a damaged first byte below, which is refused and sets one.
    processor->setStateInformation("HDE", 3);
    EXPECT_EQ(processor->instrument(), loaded);
    EXPECT_TRUE(processor->m_lastError.isEmpty());

    auto refused = bytes;
    static_cast<char*>(refused.getData())[0] = 'X';
    processor->setStateInformation(refused.getData(), static_cast<int>(refused.getSize()));
    EXPECT_EQ(processor->instrument(), loaded);
    EXPECT_FALSE(processor->m_lastError.isEmpty());

    // A successful load clears the earlier error and builds a new instrument even from identical
    // bytes, hence a different pointer.
    processor->setStateInformation(bytes.getData(), static_cast<int>(bytes.getSize()));
    EXPECT_TRUE(processor->m_lastError.isEmpty());
    EXPECT_NE(processor->instrument(), loaded);
}

TEST_F(PluginState, ConnectBlocksLinkOnlyWithVersion8AndTheProcessToken)
{
    FakeHost host;
    auto const v7 = connectBlock(host, kToken, 7);
    processor->setStateInformation(&v7, sizeof v7);
    auto const good = connectBlock(host, kToken);
    // Right version and token, but cut to 16 bytes: the size must cover the whole block before it
    // can link.
    processor->setStateInformation(&good, 16);
    auto const wrong = connectBlock(host, kToken ^ 1);
    processor->setStateInformation(&wrong, sizeof wrong);
    auto const none = connectBlock(host, 0);
    processor->setStateInformation(&none, sizeof none);
    EXPECT_EQ(host.setClientCalls, 0);
    EXPECT_EQ(processor->host(), nullptr);

    // A forged block naming a wild address must not be followed (ASan would see it).
    ombrix::ipc::ConnectBlock forged;
    forged.setToken(kToken ^ 0xFF);
    forged.hostAddress = 0x10;
    processor->setStateInformation(&forged, sizeof forged);
    EXPECT_EQ(processor->host(), nullptr);

    processor->setStateInformation(&good, sizeof good);
    EXPECT_EQ(host.setClientCalls, 1);
    // The cast matters: the host holds the processor's client base, whose address can differ from
    // that of the processor itself.
    EXPECT_EQ(host.client, static_cast<ombrix::ipc::client*>(processor.get()));
    EXPECT_EQ(processor->instrument(), nullptr) << "a connect block is no instrument";
    juce::MemoryBlock saved;
    processor->getStateInformation(saved);
    EXPECT_EQ(saved.getSize(), 0u) << "the link is never saved";

    processor->prepareToPlay(48000.0, 512);
    auto drums = makeInstrument({});
    drums->kindFlags = ombrix::Instrument::percussion;
    processor->setInstrument(drums);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    processor->processBlock(buffer, midi);
    {
        ombrix::Instrument::Lock lock(drums.get());
        processor->processBlock(buffer, midi);
    }
    // One call for the free block and one for the locked block: the host learns the percussion
    // flag even when the instrument cannot be played.
    EXPECT_EQ(host.percussionCalls, 2);
    EXPECT_TRUE(host.percussion);
}

TEST_F(PluginState, TuningAsksTheFirstProcessorsHostForItsTransposition)
{
    FakeHost first, second;
    first.transposition = 2;
    second.transposition = -7;
    EXPECT_EQ(ombrix::hostTransposition(), 0) << "no link yet";

    auto later = std::make_unique<ombrix::PluginProcessor>();
    auto const toSecond = connectBlock(second, kToken);
    later->setStateInformation(&toSecond, sizeof toSecond);
    // The link of a later processor is not used as a substitute while the first one exists without
    // a link.
    EXPECT_EQ(ombrix::hostTransposition(), 0) << "the first processor has no link";
    auto const toFirst = connectBlock(first, kToken);
    processor->setStateInformation(&toFirst, sizeof toFirst);
    EXPECT_EQ(ombrix::hostTransposition(), 2);

    // The pitch class of a note: (note - layer - host) mod 12.
    struct Case
    {
        int layer, note, pitchClass;
    };
    // With host 2: 71 - 0 - 2 = 69 gives 9, and 62 - 3 - 2 = 57 gives 9. 1 - 0 - 2 = -1 must wrap
    // to 11, where C++'s % alone would leave -1; 0 + 5 - 2 = 3.
    Case const cases[] = { { 0, 71, 9 }, { 0, 62, 0 }, { 3, 62, 9 }, { 0, 1, 11 }, { -5, 0, 3 } };
    testing_support::FakeLayer layer;
    ombrix::Chain chain(&layer, true, false);
    auto* scale = new ombrix::Processor::Scale();
    chain.addProcessor(scale);
    for (auto const& c : cases)
    {
        layer.semitones = c.layer;
        EXPECT_EQ(scale->note0To12(c.note), c.pitchClass) << c.layer << " " << c.note;
    }
    // At least one call per case; the direct query above asks the host too, so the bound is not
    // exact.
    EXPECT_GE(first.transpositionCalls, 5);
    EXPECT_EQ(second.transpositionCalls, 0);

    // When the first processor goes, the next one's link answers.
    processor.reset();
    EXPECT_EQ(ombrix::hostTransposition(), -7);
    later.reset();
}

TEST(ConnectText, CopiesAreCutOnACharacterBoundaryAndTerminated)
{
    char buffer[8];
    // Filling with 'x' makes a missing terminator show in the string comparisons.
    std::memset(buffer, 'x', sizeof buffer);
    ombrix::ipc::copyText("abc", buffer, 8);
    EXPECT_STREQ(buffer, "abc");
    // The size includes the terminator, so 8 leaves room for seven characters.
    ombrix::ipc::copyText("abcdefghij", buffer, 8);
    EXPECT_STREQ(buffer, "abcdefg");
    // "ab" then three two-byte characters: 6 bytes fit, the third é does not.
    ombrix::ipc::copyText("ab\xC3\xA9\xC3\xA9\xC3\xA9", buffer, 7);
    EXPECT_STREQ(buffer, "ab\xC3\xA9\xC3\xA9");
    // Five bytes fit, but the fifth would be the first half of the second é, so the cut moves back
    // to four.
    ombrix::ipc::copyText("ab\xC3\xA9\xC3\xA9\xC3\xA9", buffer, 6);
    EXPECT_STREQ(buffer, "ab\xC3\xA9");
    // Null counts as empty text, and the terminator still has to be written over the previous
    // contents.
    ombrix::ipc::copyText(nullptr, buffer, 8);
    EXPECT_STREQ(buffer, "");
}
