#include "vxc/Compressor.h"
#include "vxc/CrestFactor.h"
#include "vxc/GainComputer.h"
#include "vxc/LevelFollower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
double dbToGain(double dB)
{
    return std::pow(10.0, dB / 20.0);
}

struct Settings
{
    float threshold = -20.0f, ratio = 2.0f, knee = 0.0f;
    float attackMs = 0.0f, releaseMs = 0.0f;
    float input = 0.0f, makeup = 0.0f, mix = 1.0f;
    bool lookahead = false, autoMakeup = false, autoAttack = false, autoRelease = false;
};

void apply(vxc::Compressor& c, Settings const& s)
{
    c.setThreshold(s.threshold);
    c.setRatio(s.ratio);
    c.setKnee(s.knee);
    c.setAttack(s.attackMs);
    c.setRelease(s.releaseMs);
    c.setInput(s.input);
    c.setMakeup(s.makeup);
    c.setMix(s.mix);
    c.setLookahead(s.lookahead);
    c.setAutoMakeup(s.autoMakeup);
    c.setAutoAttack(s.autoAttack);
    c.setAutoRelease(s.autoRelease);
}

void prepare(vxc::Compressor& c, double fs, int block, int channels = 2)
{
    c.prepare({ fs, (juce::uint32) block, (juce::uint32) channels });
}

juce::AudioBuffer<float> constant(int channels, int n, float value)
{
    juce::AudioBuffer<float> b(channels, n);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill(b.getWritePointer(ch), value, n);
    return b;
}
} // namespace

// The static curve, before ballistics: expected values worked out from the curve by hand.
TEST(VexaGainComputerTest, StaticCurve)
{
    struct Row
    {
        float threshold, ratio, knee, level;
        double expected;
    };
    const Row rows[] = {
        { -20, 2, 6, -20, -0.375 }, // 1/(2·6)·(−0.5)·3²
        { -20, 2, 6, -23, 0.0 }, // bottom of the knee
        { -20, 2, 6, -10, -5.0 }, // above the knee: slope × overshoot
        { -20, 2, 0, -20, 0.0 }, // hard knee at the threshold
        { -20, 2, 0, -19, -0.5 }, // hard knee just above it
        { -20, 4, 0, -8, -9.0 }, // (1/4 − 1)·12
        { -20, 23.9f, 0, -10, (1.0 / 23.9 - 1.0) * 10.0 },
        { -20, 23.95f, 0, -10, -10.0 }, // infinite ratio: held at the threshold
        { -20, 24, 0, -10, -10.0 },
    };
    for (auto const& r : rows)
    {
        vxc::GainComputer g;
        g.setThreshold(r.threshold);
        g.setRatio(r.ratio);
        g.setKnee(r.knee);
        EXPECT_NEAR(g.applyCompression(r.level), r.expected, 1e-5)
            << r.threshold << " " << r.ratio << " " << r.knee << " " << r.level;
    }

    // A sidechain of 0 counts as −100 dB, not −120 (the 10⁻⁶ floor): 10 dB over −110.
    vxc::GainComputer g;
    g.setThreshold(-110.0f);
    g.setKnee(0.0f);
    float level = 0.0f;
    g.applyCompressionToBuffer(&level, 1);
    EXPECT_NEAR(level, -5.0, 1e-5);
}

class VexaCompressorRateTest : public ::testing::TestWithParam<double>
{};

// Attack 0 follows at once; one release step equals c = exp(−1/(t·fs)).
TEST_P(VexaCompressorRateTest, Ballistics)
{
    const double fs = GetParam();
    const float loud = (float) dbToGain(-10.0), quiet = 0.01f;

    {
        // Attack 0: the first sample already has the full 5 dB of reduction.
        vxc::Compressor c;
        apply(c, {});
        prepare(c, fs, 64);
        auto b = constant(2, 64, loud);
        c.process(b);
        EXPECT_NEAR(b.getSample(0, 0), loud * dbToGain(-5.0), 1e-5);
        EXPECT_NEAR(b.getSample(1, 63), loud * dbToGain(-5.0), 1e-5);
        EXPECT_NEAR(c.getMaxGainReduction(), -5.0, 1e-4);

        // Release of 140 ms: the next quiet sample rises by one step.
        c.setRelease(140.0f);
        auto q = constant(2, 64, quiet);
        c.process(q);
        const double cr = std::exp(-1.0 / (0.14 * fs));
        EXPECT_NEAR(q.getSample(0, 0), quiet * dbToGain(cr * -5.0), 1e-7);
        EXPECT_NEAR(q.getSample(0, 1), quiet * dbToGain(cr * cr * -5.0), 1e-7);
    }
    {
        // Attack of 10 ms from rest: two attack steps towards −5 dB.
        vxc::Compressor c;
        Settings s;
        s.attackMs = 10.0f;
        s.releaseMs = 140.0f;
        apply(c, s);
        prepare(c, fs, 64);
        auto b = constant(1, 64, loud);
        c.process(b);
        const double ca = std::exp(-1.0 / (0.01 * fs));
        const double y0 = (1.0 - ca) * -5.0;
        const double y1 = ca * y0 + (1.0 - ca) * -5.0;
        EXPECT_NEAR(b.getSample(0, 0), loud * dbToGain(y0), 1e-6);
        EXPECT_NEAR(b.getSample(0, 1), loud * dbToGain(y1), 1e-6);
    }
}

// With look-ahead on, the audio and its gain reduction are delayed alike, and the
// reduction is faded in linearly over the D samples before.
TEST_P(VexaCompressorRateTest, LookaheadDelaysAudioAndReductionAlike)
{
    const double fs = GetParam();
    const int expectedDelay = fs == 44100.0 ? 220 : fs == 48000.0 ? 240 : 480;
    const int n = 2048, at = 600;
    const float carrier = 0.01f; // well below the threshold

    vxc::Compressor c;
    Settings s;
    s.lookahead = true;
    apply(c, s);
    prepare(c, fs, n);
    EXPECT_EQ(c.getLookaheadSamples(), expectedDelay);

    auto b = constant(2, n, carrier);
    b.setSample(0, at, 1.0f);
    b.setSample(1, at, 1.0f); // 0 dB: 20 dB over, 10 dB of reduction
    c.process(b);

    const int D = expectedDelay;
    EXPECT_EQ(b.getSample(0, D - 1), 0.0f); // what the delay held after prepare
    EXPECT_NEAR(b.getSample(0, D), carrier, 1e-7);
    EXPECT_NEAR(b.getSample(0, at + D), dbToGain(-10.0), 1e-5);
    EXPECT_NEAR(b.getSample(1, at + D + 1), carrier, 1e-7);
    for (int j : { 1, D / 4, D / 2, D - 1 })
        EXPECT_NEAR(b.getSample(0, at + D - j), carrier * dbToGain(-10.0 * (D - j) / D), 1e-6) << j;
    EXPECT_NEAR(b.getSample(0, at), carrier, 1e-7); // D before the peak the fade has not begun
}

// Mix 0 gives the delayed, input-gained dry signal.
TEST_P(VexaCompressorRateTest, MixZeroIsDelayedInputGainedDry)
{
    const double fs = GetParam();
    vxc::Compressor c;
    Settings s;
    s.threshold = -60.0f;
    s.input = 6.0f;
    s.mix = 0.0f;
    s.lookahead = true;
    apply(c, s);
    prepare(c, fs, 1024);
    const int D = c.getLookaheadSamples();

    juce::AudioBuffer<float> b(2, 1024);
    for (int i = 0; i < 1024; ++i)
        for (int ch = 0; ch < 2; ++ch)
            b.setSample(ch, i, 0.5f * (float) std::sin(0.01 * i + ch));
    c.process(b);
    for (int i : { D, D + 1, 1000 })
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR(b.getSample(ch, i), 0.5 * std::sin(0.01 * (i - D) + ch) * dbToGain(6.0), 1e-5) << i;
}

INSTANTIATE_TEST_SUITE_P(Rates, VexaCompressorRateTest, ::testing::Values(44100.0, 48000.0, 96000.0));

// A one-sample block uses the start values of the make-up and mix ramps.
TEST(VexaCompressorTest, OneSampleBlockUsesRampStartValues)
{
    const float x = 0.01f;
    {
        vxc::Compressor c;
        apply(c, {});
        prepare(c, 48000.0, 64);
        c.setMakeup(12.0f);
        auto b = constant(1, 1, x);
        c.process(b);
        EXPECT_FLOAT_EQ(b.getSample(0, 0), x);
    }
    {
        vxc::Compressor c;
        Settings s;
        s.makeup = 6.0f;
        apply(c, s);
        prepare(c, 48000.0, 64);
        c.setMix(0.0f);
        auto b = constant(1, 1, x);
        c.process(b);
        EXPECT_NEAR(b.getSample(0, 0), x * dbToGain(6.0), 1e-7); // still all wet
    }
}

// Power off leaves the buffer bit-identical and holds the last gain reduction.
TEST(VexaCompressorTest, BypassLeavesBufferAndHoldsMeter)
{
    vxc::Compressor c;
    Settings s;
    s.lookahead = true;
    s.input = 3.0f;
    apply(c, s);
    prepare(c, 48000.0, 256);
    auto loud = constant(2, 256, 0.9f);
    c.process(loud);
    const float held = c.getMaxGainReduction();
    ASSERT_LT(held, -1.0f);

    c.setPower(false);
    juce::AudioBuffer<float> b(2, 256);
    juce::Random random(7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            b.setSample(ch, i, random.nextFloat() * 2.0f - 1.0f);
    juce::AudioBuffer<float> before(b);
    c.process(b);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ(0, std::memcmp(b.getReadPointer(ch), before.getReadPointer(ch), 256 * sizeof(float)));
    EXPECT_EQ(c.getMaxGainReduction(), held);
}

// Silence from a fresh start: every crest ratio is 0/0, so attack and release become instant.
TEST(VexaCompressorTest, AutoTimingOnSilenceFromFreshStartIsInstant)
{
    vxc::Compressor c;
    Settings s;
    s.attackMs = 10.0f;
    s.releaseMs = 140.0f;
    s.autoAttack = s.autoRelease = true;
    apply(c, s);
    prepare(c, 48000.0, 128);
    juce::AudioBuffer<float> b(2, 128);
    b.clear();
    c.process(b);
    EXPECT_EQ(c.getLevelDetector().getAttack(), 0.0);
    EXPECT_EQ(c.getLevelDetector().getRelease(), 0.0);
    EXPECT_EQ(c.getLevelDetector().getAttackCoefficient(), 0.0);
}

// A steady sine: block averages as the crest-factor formula gives them, tending to
// 2·0.08/2 and 2·1.0/2 − 0.08 (a sine's squared crest factor is 2).
TEST(VexaCrestFactorTest, SteadySineFollowsTheFormula)
{
    const double fs = 48000.0;
    const int n = 480, blocks = 200;
    vxc::CrestFactor crest;
    crest.prepare(fs);

    const double a = std::exp(-1.0 / (0.2 * fs));
    double peak = 0.0, rms = 0.0;
    std::vector<float> block((size_t) n);
    int sample = 0;
    for (int k = 0; k < blocks; ++k)
    {
        for (auto& v : block)
            v = (float) std::abs(std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0 * sample++ / fs));
        if (peak == 0.0)
            peak = block[0];
        if (rms == 0.0)
            rms = block[0];
        double attack = 0.0, release = 0.0;
        for (float v : block)
        {
            const double q = (double) v * v;
            peak = std::max(a * peak + (1.0 - a) * q, q);
            rms = a * rms + (1.0 - a) * q;
            const double c2 = peak / rms;
            if (c2 > 0.0)
            {
                attack += 0.16 / c2;
                release += 2.0 / c2 - 0.16 / c2;
            }
        }
        crest.process(block.data(), n);
        ASSERT_NEAR(crest.getAvgAttack(), attack / n, 1e-12) << k;
        ASSERT_NEAR(crest.getAvgRelease(), release / n, 1e-12) << k;
    }
    EXPECT_NEAR(crest.getAvgAttack(), 0.08, 0.01);
    EXPECT_NEAR(crest.getAvgRelease(), 0.92, 0.1);
}

// Automatic make-up follows 0.03 of the new mean reduction and 0.97 of the tracked one.
TEST(VexaCompressorTest, AutoMakeupSmoothsMeanReduction)
{
    vxc::Compressor c;
    Settings s;
    s.autoMakeup = true;
    apply(c, s);
    prepare(c, 48000.0, 64);

    const float x1 = (float) dbToGain(-10.0); // 5 dB of reduction
    auto b1 = constant(1, 64, x1);
    c.process(b1);
    EXPECT_NEAR(b1.getSample(0, 10), x1, 1e-5); // first value taken whole: 5 dB back

    auto b2 = constant(1, 64, 1.0f); // 10 dB of reduction
    c.process(b2);
    const double m = 0.03 * 10.0 + 0.97 * 5.0;
    EXPECT_NEAR(c.getAutoMakeup(), m, 1e-4);
    EXPECT_NEAR(b2.getSample(0, 10), dbToGain(-10.0 + m), 1e-5);
}

// Level follower: a jump is taken at once, then decays by 1 − 1/trunc(0.3·fs) per sample.
TEST(VexaLevelFollowerTest, PeakJumpsThenDecays)
{
    vxc::LevelFollower follower;
    follower.prepare(48000.0);
    follower.setPeakDecay(0.3f);
    const float left[] = { 0.5f, 0.0f, 0.0f };
    const float right[] = { 0.3f, 0.0f, 0.0f };
    const float* channels[] = { left, right };
    follower.updatePeak(channels, 2, 1);
    EXPECT_FLOAT_EQ(follower.getPeak(), 0.4f);
    const float* later[] = { left + 1, right + 1 };
    follower.updatePeak(later, 2, 2);
    const double factor = 1.0 - 1.0 / 14400.0;
    EXPECT_NEAR(follower.getPeak(), 0.4 * factor * factor, 1e-6);
}

// A host that gives a longer block than it prepared for, or more than two channels,
// gets the same sound as from prepared-size blocks: the first two channels in parts,
// the others untouched.
TEST(VexaCompressorTest, LongerBlocksThanPreparedArePlayedInParts)
{
    struct Case
    {
        int prepared, length, channels;
    };
    for (auto const& k : { Case { 256, 1000, 2 }, Case { 64, 64, 3 }, Case { 100, 1000, 3 }, Case { 1, 7, 1 } })
    {
        Settings s;
        s.lookahead = true;
        s.attackMs = 1.0f;
        s.releaseMs = 20.0f;
        s.input = 6.0f;
        s.makeup = 3.0f;
        vxc::Compressor whole, parts;
        for (auto* c : { &whole, &parts })
        {
            apply(*c, s);
            prepare(*c, 48000.0, k.prepared);
        }

        juce::AudioBuffer<float> input(k.channels, k.length);
        juce::Random random(k.length);
        for (int ch = 0; ch < k.channels; ++ch)
            for (int i = 0; i < k.length; ++i)
                input.setSample(ch, i, (random.nextFloat() * 2.0f - 1.0f) * (i < k.length / 2 ? 0.9f : 0.05f));

        juce::AudioBuffer<float> once(input);
        whole.process(once);

        juce::AudioBuffer<float> expected(input);
        for (int start = 0; start < k.length; start += k.prepared)
        {
            const int n = juce::jmin(k.prepared, k.length - start);
            juce::AudioBuffer<float> part(juce::jmin(2, k.channels), n);
            for (int ch = 0; ch < part.getNumChannels(); ++ch)
                part.copyFrom(ch, 0, input, ch, start, n);
            parts.process(part);
            for (int ch = 0; ch < part.getNumChannels(); ++ch)
                expected.copyFrom(ch, start, part, ch, 0, n);
        }
        for (int ch = 0; ch < k.channels; ++ch)
            EXPECT_EQ(
                0, std::memcmp(once.getReadPointer(ch), expected.getReadPointer(ch), sizeof(float) * (size_t) k.length))
                << "prepared " << k.prepared << ", block " << k.length << ", channel " << ch;
    }
}
