/*
 * Drives the processor the way a host does, with no editor: parameters are set, the rate and block
 * size are announced, prepareToPlay follows, and blocks then run in place. The checks read what
 * comes back as latency, saved state, published meter levels, value texts and samples. Latency
 * follows a parameter change at once, whereas the gain computer's settings are looked at after a
 * block has run. One test changes parameters from a second thread during processing, and another
 * counts memory allocations.
 */
#include "vxc/VexaCompressorProcessor.h"

#include "support/audio/AllocationHook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
void set(VexaCompressorProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// Asks for the text of a value without setting the parameter; a length of 0 puts no limit on the
// text.
juce::String text(VexaCompressorProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter(id);
    return parameter->getText(parameter->convertTo0to1(value), 0);
}

void process(VexaCompressorProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
}
} // namespace

// Latency is trunc(rate × 0.005) with look-ahead on, 0 off and 0 before the first prepare.
TEST(VexaCompressorProcessorTest, LatencyFollowsLookahead)
{
    VexaCompressorProcessor p;
    set(p, "lookahead", 1.0f);
    EXPECT_EQ(p.getLatencySamples(), 0); // no sample rate yet

    struct Row
    {
        double rate;
        int latency;
    };
    // 44100 × 0.005 is 220.5, which shows that the fraction is dropped. One processor serves all
    // rows, so the later ones also test a new prepare at another rate, and a row has to end with
    // power and look-ahead on again.
    for (auto row : { Row { 44100.0, 220 }, Row { 48000.0, 240 }, Row { 96000.0, 480 } })
    {
        p.setRateAndBufferSizeDetails(row.rate, 256);
        p.prepareToPlay(row.rate, 256);
        EXPECT_EQ(p.getLatencySamples(), row.latency) << row.rate;
        set(p, "power", 0.0f); // power off keeps the latency
        EXPECT_EQ(p.getLatencySamples(), row.latency) << row.rate;
        set(p, "power", 1.0f);
        set(p, "lookahead", 0.0f);
        // No block has run since the change, so the parameter change itself must update the
        // latency.
        EXPECT_EQ(p.getLatencySamples(), 0) << row.rate;
        set(p, "lookahead", 1.0f);
        EXPECT_EQ(p.getLatencySamples(), row.latency) << row.rate;
    }
}

// The state round trip restores every parameter, the DSP's settings and the latency;
// a root "parameters" in lower case is read too, any other root is ignored.
TEST(VexaCompressorProcessorTest, StateRoundTrip)
{
    VexaCompressorProcessor source;
    set(source, "threshold", -33.0f);
    set(source, "ratio", 6.0f);
    set(source, "knee", 12.0f);
    set(source, "lookahead", 1.0f);
    set(source, "mix", 0.25f);
    juce::MemoryBlock state;
    source.getStateInformation(state);

    VexaCompressorProcessor target;
    // The target is prepared before the state arrives, so the restored look-ahead must turn into
    // 240 samples without another prepare.
    target.setRateAndBufferSizeDetails(48000.0, 64);
    target.prepareToPlay(48000.0, 64);
    target.setStateInformation(state.getData(), (int) state.getSize());
    EXPECT_EQ(target.getLatencySamples(), 240);
    for (auto* id : { "threshold", "ratio", "knee", "lookahead", "mix", "attack" })
        EXPECT_EQ(target.parameters.getRawParameterValue(id)->load(),
                  source.parameters.getRawParameterValue(id)->load())
            << id;
    // A silent block lets the compressor take up the restored parameters before its gain computer
    // is read.
    juce::AudioBuffer<float> b(2, 64);
    b.clear();
    process(target, b);
    EXPECT_FLOAT_EQ(target.getCompressor().getGainComputer().getThreshold(), -33.0f);
    EXPECT_FLOAT_EQ(target.getCompressor().getGainComputer().getRatio(), 6.0f);
    EXPECT_FLOAT_EQ(target.getCompressor().getGainComputer().getKnee(), 12.0f);

    juce::MemoryBlock again;
    target.getStateInformation(again);
    EXPECT_EQ(again, state);

    // Lower-case root accepted.
    auto xml = source.parameters.copyState().createXml();
    xml->setTagName("parameters");
    juce::MemoryBlock lower;
    juce::AudioProcessor::copyXmlToBinary(*xml, lower);
    VexaCompressorProcessor fromLower;
    fromLower.setStateInformation(lower.getData(), (int) lower.getSize());
    EXPECT_FLOAT_EQ(fromLower.parameters.getRawParameterValue("threshold")->load(), -33.0f);
    juce::MemoryBlock stored;
    fromLower.getStateInformation(stored);
    EXPECT_EQ(stored, state); // written back under the tree's own root

    // Another root, or no XML at all, leaves the parameters as they were.
    xml->setTagName("OTHER");
    set(fromLower, "threshold", -5.0f);
    juce::MemoryBlock other;
    juce::AudioProcessor::copyXmlToBinary(*xml, other);
    // The tree still holds -33 dB, so a threshold that stays at -5 proves that this state was
    // ignored, and the junk bytes after it too.
    fromLower.setStateInformation(other.getData(), (int) other.getSize());
    fromLower.setStateInformation("junk", 4);
    EXPECT_FLOAT_EQ(fromLower.parameters.getRawParameterValue("threshold")->load(), -5.0f);
}

TEST(VexaCompressorProcessorTest, MetersAndLayouts)
{
    VexaCompressorProcessor p;
    p.setRateAndBufferSizeDetails(48000.0, 128);
    p.prepareToPlay(48000.0, 128);
    juce::AudioBuffer<float> b(2, 128);
    b.clear();
    process(p, b);
    // Silence has no finite level in decibels, so the meters stop at a floor of -100 dB.
    EXPECT_EQ(p.inputLevel.load(), -100.0f);
    EXPECT_EQ(p.outputLevel.load(), -100.0f);
    EXPECT_EQ(p.gainReduction.load(), 0.0f);

    using Set = juce::AudioChannelSet;
    // The 5.1 row has equal input and output and is still refused, so matching sides alone are not
    // enough.
    struct Row
    {
        Set in, out;
        bool ok;
    };
    for (auto const& row : { Row { Set::mono(), Set::mono(), true }, Row { Set::stereo(), Set::stereo(), true },
                             Row { Set::mono(), Set::stereo(), false }, Row { Set::stereo(), Set::mono(), false },
                             Row { Set::create5point1(), Set::create5point1(), false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(row.in);
        layout.outputBuses.add(row.out);
        EXPECT_EQ(p.checkBusesLayoutSupported(layout), row.ok)
            << row.in.getDescription() << " → " << row.out.getDescription();
    }
}

TEST(VexaCompressorProcessorTest, ValueTexts)
{
    VexaCompressorProcessor p;
    struct Row
    {
        const char* id;
        float value;
        const char* expected;
    };
    // Many values sit where a format changes. Ratio turns to Infinity at 24 but not at 23.9.
    // Release has two decimals at 100 ms, one at 140 ms, and changes to seconds at 1000 ms, so
    // 1500 reads 1.50 s. Attack drops its decimals at 100 ms.
    const Row rows[] = {
        { "ratio", 24.0f, "Infinity:1" },  { "ratio", 23.9f, "23.9:1" },     { "ratio", 2.0f, "2.0:1" },
        { "attack", 100.0f, "100 ms" },    { "attack", 99.99f, "99.99 ms" }, { "release", 100.0f, "100.00 ms" },
        { "release", 140.0f, "140.0 ms" }, { "release", 1000.0f, "1.00 s" }, { "release", 1500.0f, "1.50 s" },
        { "makeup", 3.0f, "3.0 dB " },     { "mix", 0.5f, "50.0 %" },        { "threshold", -10.0f, "-10.0 dB" },
        { "inputgain", 0.0f, "0.0 dB" },   { "knee", 6.0f, "6.0 dB" },
    };
    for (auto const& row : rows)
        EXPECT_EQ(text(p, row.id, row.value), juce::String(row.expected)) << row.id << " " << row.value;
    EXPECT_EQ(p.parameters.getParameter("threshold")->getName(100), "Tresh");
}

// Automating threshold, knee and ratio from another thread while blocks run: every
// block sees one consistent setting, so no NaN from a knee half out of step with its width.
TEST(VexaCompressorProcessorTest, AutomationWhileProcessing)
{
    VexaCompressorProcessor p;
    p.setRateAndBufferSizeDetails(48000.0, 64);
    p.prepareToPlay(48000.0, 64);
    std::atomic<bool> stop { false };
    std::thread automation([&] {
        // The seed makes the drawn values repeatable, though not how they interleave with the
        // blocks. About half the knees are 0, so the switch between a hard and a soft knee comes
        // up often.
        juce::Random random(3);
        while (!stop.load())
        {
            set(p, "threshold", -60.0f * random.nextFloat());
            set(p, "knee", random.nextBool() ? 0.0f : 24.0f * random.nextFloat());
            set(p, "ratio", 1.0f + 23.0f * random.nextFloat());
        }
    });
    juce::AudioBuffer<float> b(2, 64);
    // A bad sample ends the loop through this flag and not through an ASSERT: returning while the
    // thread is still joinable would end the program.
    bool finite = true;
    for (int block = 0; block < 3000 && finite; ++block)
    {
        // The phase runs on across blocks, and the peak of 0.9, about -0.9 dB, is over nearly
        // every threshold drawn, so the gain computer has work to do.
        for (int i = 0; i < 64; ++i)
            for (int ch = 0; ch < 2; ++ch)
                b.setSample(ch, i, 0.9f * std::sin(0.05f * (float) (i + block * 64)));
        process(p, b);
        for (int i = 0; i < 64; ++i)
            finite = finite && std::isfinite(b.getSample(0, i)) && std::isfinite(b.getSample(1, i));
    }
    // Must come before join, or the thread would loop for ever.
    stop.store(true);
    automation.join();
    EXPECT_TRUE(finite);
    EXPECT_TRUE(std::isfinite(p.gainReduction.load()));
}

// processBlock allocates nothing, also in blocks that take new settings and with
// look-ahead and automatic timing and make-up on.
TEST(VexaCompressorProcessorTest, ProcessBlockAllocatesNothing)
{
    VexaCompressorProcessor p;
    p.setRateAndBufferSizeDetails(48000.0, 256);
    p.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> b(2, 256);
    juce::Random random(5);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            b.setSample(ch, i, random.nextFloat() - 0.5f);
    // This block runs outside the check, so work done once at the first call is not counted.
    process(p, b);
    // Switched on after the prepare, so the delay line must already have its memory. The set calls
    // stay outside the check, and the first counted block meets the new values.
    for (auto* id : { "lookahead", "autoattack", "autorelease", "automakeup" })
        set(p, id, 1.0f);
    set(p, "threshold", -30.0f);
    set(p, "mix", 0.5f);

    // Filled while the check is alive but compared after it ends, so allocations made by the
    // expectation do not count.
    size_t count = 0, firstSize = 0;
    {
        testing_support::ScopedAllocationCheck check;
        for (int block = 0; block < 4; ++block)
            process(p, b);
        count = check.count();
        firstSize = check.firstSize();
    }
    EXPECT_EQ(count, 0u) << "first of " << firstSize << " bytes";
}
