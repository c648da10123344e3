/*
 * Checks how a hosted plug-in is prepared, rendered and stored, first on a real VST3 built by the
 * plug-in manager, then on small in-process doubles handed straight to a wrapper. The signals are
 * constant across a block, so a rendered channel can be compared with one exact value. For the
 * doubles, a raw pointer is kept before ownership moves into the wrapper, and the test reads bus
 * layouts or block counts through it. Each wrapper is prepared before it is asked to process.
 */
#include "PluginsFixture.h"

#include "kormi/audio/PluginInstanceDefaults.h"

#include <gtest/gtest.h>

using namespace vantelo;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;

/** One block from a prepared instrument into a cleared stereo buffer. */
juce::AudioBuffer<float> renderBlock(VInstrument& instrument)
{
    juce::AudioBuffer<float> out(2, blockSize);
    // JUCE leaves the samples of a newly sized buffer uninitialised, so without this a check for
    // silence could read leftover memory.
    out.clear();
    instrument.processBlock(out);
    return out;
}

// The range collapses to a single value only when every sample equals it, and the comparison has
// no tolerance. A block ramping from 0 to 0.5 gives the range 0 to 0.5 and fails against either
// end.
void expectDc(juce::AudioBuffer<float> const& buffer, float left, float right)
{
    EXPECT_EQ(buffer.findMinMax(0, 0, buffer.getNumSamples()), juce::Range<float>(left, left)) << "left " << left;
    EXPECT_EQ(buffer.findMinMax(1, 0, buffer.getNumSamples()), juce::Range<float>(right, right)) << "right " << right;
}

class HostedVst3Test : public vantelo::testing::PluginsFixture
{
protected:
    // A failed assertion here keeps the test body from running, so the tests that use only doubles
    // also depend on the bundle's description being found. The failure prints the bundle path.
    void SetUp() override
    {
        PluginsFixture::SetUp();
        makeManager();
        m_description = testing_support::testVst3Description();
        ASSERT_TRUE(m_description.name.isNotEmpty()) << testing_support::testVst3Bundle().getFullPathName();
    }

    juce::PluginDescription m_description;
};
} // namespace

TEST_F(HostedVst3Test, PlaysANoteOnItsMainAndAuxPairs)
{
    EXPECT_EQ(m_description.pluginFormatName, "VST3");
    EXPECT_TRUE(m_description.isInstrument);

    auto const instrument = m_plugins->createInstance<VInstrument>(m_description, false);
    // A fatal check, because the instrument is dereferenced straight after.
    ASSERT_EQ(vantelo::testing::kindOf(instrument.get()), "Hosted:VST3");
    instrument->prepareToPlay(sampleRate, blockSize);
    ASSERT_NE(instrument->getRenderBuffer(), nullptr);
    EXPECT_EQ(instrument->getRenderBuffer()->getNumChannels(), 4) << "main and aux stereo buses";

    expectDc(renderBlock(*instrument), 0.0f, 0.0f);
    // The cast picks JUCE's integer velocity overload; a plain int would be ambiguous between that
    // and the float one. Velocity 100 is then expected as a constant 100 / 127, about 0.787, on
    // both sides.
    instrument->send(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0, 0, nullptr);
    expectDc(renderBlock(*instrument), 100.0f / 127.0f, 100.0f / 127.0f);

    // Moves the stereo output to channels 2 and 3 of the four-channel render buffer, the aux pair.
    // The note is still held, so only the chosen pair changes between this block and the last.
    instrument->setAudioInputChannel(2);
    expectDc(renderBlock(*instrument), testing_support::testVst3AuxLeft, testing_support::testVst3AuxRight);

    // Returns to the main pair before releasing, so the silence is measured where the note was
    // heard. The very next block must be exactly zero, with no tail.
    instrument->setAudioInputChannel(0);
    instrument->releaseEvents(0);
    expectDc(renderBlock(*instrument), 0.0f, 0.0f);
    instrument->releaseResources();
}

TEST_F(HostedVst3Test, ProgramsAndStateThroughTheJsonObject)
{
    addKnown({ m_description });
    auto const instrument = m_plugins->createInstance<VInstrument>(m_description, false);
    ASSERT_EQ(instrument->getNumPrograms(), 4);
    EXPECT_EQ(instrument->getProgramName(2), "Gamma");
    // Program numbers count from zero, so 2 is the third of four. It is selected before the object
    // is written, so that the stored values can be told from those of program 0.
    instrument->setCurrentProgram(2);

    auto const object = PluginsManager::toObject(instrument.get());
    EXPECT_EQ(object->getProperty("format").toString(), "VST3");
    EXPECT_EQ((int) object->getProperty("program"), 2);
    EXPECT_EQ(object->getProperty("program_name").toString(), "Gamma");

    // The second argument is the plug-in already in the slot. With null a separate instance has to
    // be built and brought to the stored program; with a matching one, as in the last check, that
    // same instance comes back.
    auto const again = m_plugins->createInstance<VInstrument>(*object, nullptr);
    ASSERT_EQ(vantelo::testing::kindOf(again.get()), "Hosted:VST3") << "found again by its stored identity";
    EXPECT_NE(again, instrument);
    EXPECT_EQ(again->getCurrentProgram(), 2);
    EXPECT_EQ(m_plugins->createInstance<VInstrument>(*object, again), again) << "the slot's plug-in is reused";
}

// ---- Output buses and scratch channels, on in-process doubles -----------------------------

namespace
{
/** A stereo instrument that may or may not let the host add output buses. */
class BusDouble : public kormi::audio::PluginInstanceDefaults<>
{
public:
    // Starts with one enabled stereo output, so the channel total is 2 until a bus is added.
    explicit BusDouble(bool allowAdding)
        : PluginInstanceDefaults(BusesProperties().withOutput("Out", juce::AudioChannelSet::stereo(), true)),
          m_allowAdding(allowAdding)
    {
    }

    bool acceptsMidi() const override { return true; }
    bool canAddBus(bool isInput) const override { return !isInput && m_allowAdding; }
    // Looks at outputs only and lets disabled buses pass. Stereo plus disabled is accepted, stereo
    // plus mono is refused, and a layout with no outputs is accepted because the loop never runs.
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override
    {
        for (auto const& set : layouts.outputBuses)
            if (set != juce::AudioChannelSet::stereo() && !set.isDisabled())
                return false;
        return true;
    }

private:
    bool m_allowAdding;
};

/*  A four-channel effect that adds its channel-2 input to channel 0 and then writes 1
    into channel 2: a host that hands it the same scratch channel again feeds it back.
*/
class ScratchDouble : public kormi::audio::PluginInstanceDefaults<>
{
public:
    ScratchDouble()
        : PluginInstanceDefaults(BusesProperties()
                                     .withInput("In", juce::AudioChannelSet::discreteChannels(4), true)
                                     .withOutput("Out", juce::AudioChannelSet::discreteChannels(4), true))
    {
    }

    bool isBusesLayoutSupported(const BusesLayout&) const override { return true; }
    using PluginInstanceDefaults::processBlock;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // The read must come before the fill below. With channel 0 at 0.5, a silent channel 2
        // leaves 0.5, while a 1 left from the previous block gives 1.5.
        buffer.addFrom(0, 0, buffer, 2, 0, buffer.getNumSamples());
        juce::FloatVectorOperations::fill(buffer.getWritePointer(2), 1.0f, buffer.getNumSamples());
    }
};
} // namespace

TEST_F(HostedVst3Test, OutputPairsAddBusesWhenThePlugInAllows)
{
    struct Case
    {
        bool allowAdding;
        int outputPairs;
        int expectedChannels;
    };
    // Where adding is allowed the total is two channels per pair, so 3 pairs need two more buses
    // and give 6. Where it is refused, asking for 2 pairs still leaves the original 2 channels.
    for (auto const test : { Case { true, 2, 4 }, Case { false, 2, 2 }, Case { true, 1, 2 }, Case { true, 3, 6 } })
    {
        SCOPED_TRACE(::testing::Message() << "adding " << test.allowAdding << ", pairs " << test.outputPairs);
        auto instance = std::make_unique<BusDouble>(test.allowAdding);
        auto* raw = instance.get();
        VInstrument instrument(std::move(instance));
        // Set before prepareToPlay, which is the call that acts on it, as the constructor has
        // already run.
        instrument.m_outputPairs = test.outputPairs;
        instrument.prepareToPlay(sampleRate, blockSize);
        ASSERT_NE(instrument.getRenderBuffer(), nullptr);
        // Only a lower bound, as the render buffer may be wider than the plug-in's outputs. The
        // plug-in's own total is checked exactly below.
        EXPECT_GE(instrument.getRenderBuffer()->getNumChannels(), test.expectedChannels);
        if (!test.allowAdding)
        {
            EXPECT_EQ(instrument.getRenderBuffer()->getNumChannels(), 2);
        }
        EXPECT_EQ(raw->getTotalNumOutputChannels(), test.expectedChannels);
        // The total alone would not show how the channels are split, so each bus is checked for
        // being stereo.
        for (int bus = 0; bus < raw->getBusCount(false); ++bus)
            EXPECT_EQ(raw->getChannelLayoutOfBus(false, bus), juce::AudioChannelSet::stereo()) << "bus " << bus;
    }
}

TEST_F(HostedVst3Test, ScratchChannelsStartEachBlockSilent)
{
    AudioPlugin effect(std::make_unique<ScratchDouble>());
    effect.prepareToPlay(sampleRate, blockSize);
    // Two channels for a four-channel effect, so the wrapper has to supply channels 2 and 3
    // itself.
    juce::AudioBuffer<float> buffer(2, blockSize);
    for (int block = 0; block < 100; ++block)
    {
        // Processing happens in place, so the input is written afresh and each block's expected
        // value stays independent of the one before.
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(channel), 0.5f, blockSize);
        effect.processBlock(buffer);
        // Reused scratch content would show from the second block on, as 1.5 instead of 0.5. The
        // fatal check stops at the first bad block.
        ASSERT_EQ(buffer.findMinMax(0, 0, blockSize), juce::Range<float>(0.5f, 0.5f)) << "block " << block;
    }
}

TEST_F(HostedVst3Test, BuiltInProcessorsGetNoWarmUpBlock)
{
    // One counting class is wrapped in both ways below, so a difference in the count can come only
    // from the wrapping.
    struct Counting : kormi::audio::PluginInstanceDefaults<>
    {
        Counting() : PluginInstanceDefaults(BusesProperties().withOutput("Out", juce::AudioChannelSet::stereo(), true))
        {
        }
        bool acceptsMidi() const override { return true; }
        using PluginInstanceDefaults::processBlock;
        void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override { ++m_blocks; }
        int m_blocks = 0;
    };

    auto hosted = std::make_unique<Counting>();
    auto* hostedRaw = hosted.get();
    VInstrument plain(std::move(hosted));
    plain.prepareToPlay(sampleRate, blockSize);
    EXPECT_EQ(hostedRaw->m_blocks, 1) << "a hosted plug-in renders one silent block when prepared";

    auto builtIn = std::make_unique<Counting>();
    auto* builtInRaw = builtIn.get();
    // After release() the unique_ptr is empty, so the pointer copied on the line before is the
    // test's way to the counter.
    VInstrument native(std::make_unique<NativePluginInstance>(builtIn.release(), juce::PluginDescription()));
    native.prepareToPlay(sampleRate, blockSize);
    EXPECT_EQ(builtInRaw->m_blocks, 0);
}
