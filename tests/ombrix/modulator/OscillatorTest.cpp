#include "ombrix/modulator/Oscillator.h"

#include "support/ombrix/SamplerKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <cmath>
#include <vector>

using namespace ombrix;
using LFO = Modulator::Oscillator;

namespace
{
/** The wave at x periods after its start, as the oscillator's formulas give it. */
double wave(int type, bool unipolar, double x, double width)
{
    double const p = x - std::floor(x);
    double v = 0.0;
    switch (type)
    {
        case LFO::Sine: v = std::sin(2.0 * juce::MathConstants<double>::pi * x + (unipolar ? 4.712389 : 0.0)); break;
        case LFO::Triangle: v = p < 0.5 ? 4.0 * p - 1.0 : 1.0 - 4.0 * (p - 0.5); break;
        case LFO::Square: v = p < 0.5 ? 1.0 : -1.0; break;
        case LFO::Saw: v = 2.0 * p - 1.0; break;
        case LFO::Pulse: v = p < width ? 1.0 : -1.0; break;
    }
    return unipolar ? (v + 1.0) / 2.0 : v;
}
} // namespace

TEST(Oscillator, FiveWavesTwoRangesOneHertz)
{
    for (int type = 0; type < 5; ++type)
        for (bool unipolar : { false, true })
        {
            testing_support::ProbeVoice<LFO> lfo(48000.0, 48000);
            lfo.modulator->setValueOf(LFO::Type, type, juce::dontSendNotification);
            lfo.modulator->setValueOf(LFO::Range, unipolar ? 1 : 0, juce::dontSendNotification);
            lfo.modulator->setValueOf(LFO::Width, 0.25f, juce::dontSendNotification);
            lfo.noteOn();
            auto const values = lfo.next(48000);
            auto const nextPeriod = lfo.next(16);
            // The phase runs in single precision: after a period it has drifted by a few
            // thousandths of a radian.
            for (int j : { 0, 4800, 10000, 16000, 30000, 40000, 47000 })
                EXPECT_NEAR(values[static_cast<size_t>(j)], wave(type, unipolar, j / 48000.0, 0.25), 5e-3)
                    << "type " << type << " unipolar " << unipolar << " sample " << j;
            EXPECT_NEAR(nextPeriod[4], wave(type, unipolar, 4 / 48000.0, 0.25), 5e-3) << "one period later";
        }
}

TEST(Oscillator, StartValuesAndDirection)
{
    testing_support::ProbeVoice<LFO> sine;
    sine.modulator->setValueOf(LFO::Range, 1, juce::dontSendNotification);
    sine.noteOn();
    EXPECT_NEAR(sine.next(1)[0], 0.0f, 1e-6); // U-Polar starts at its lowest point

    testing_support::ProbeVoice<LFO> saw;
    saw.modulator->setValueOf(LFO::Type, LFO::Saw, juce::dontSendNotification);
    saw.modulator->setValueOf(LFO::Direction, -1.0f, juce::dontSendNotification);
    saw.noteOn();
    auto const v = saw.next(400);
    EXPECT_EQ(v[0], -1.0f);
    EXPECT_NEAR(v[1], 1.0f, 1e-3); // wrapped: a falling ramp from +1
    EXPECT_LT(v[300], v[200]);

    testing_support::ProbeVoice<LFO> quiet;
    quiet.modulator->setValueOf(LFO::Intensity, -0.5f, juce::dontSendNotification);
    quiet.modulator->setValueOf(LFO::Type, LFO::Square, juce::dontSendNotification);
    quiet.noteOn();
    EXPECT_EQ(quiet.next(1)[0], 0.5f); // the magnitude; the sign goes to the owner
    quiet.modulator->setValueOf(LFO::Intensity, 0.0f, juce::dontSendNotification);
    EXPECT_TRUE(quiet.modulator->isGhost());
}

TEST(Oscillator, TheSinePhaseSkippedOverABlockIsThePhaseStepByStep)
{
    // The skip takes runs of steps at once; it must land on the very float that n single
    // steps (add, then wrap into [0, 2 pi)) reach, through every power of two the phase
    // passes, the wrap, steps that round to nothing and steps half-way between two floats.
    constexpr float twoPi = 6.2831855f;
    auto stepByStep = [](float phase, float step, int n) {
        for (int i = 0; i < n; ++i)
        {
            phase += step;
            if (phase >= twoPi)
                phase -= twoPi;
            if (phase < 0.0f)
                phase += twoPi;
        }
        return phase;
    };
    struct Case
    {
        float phase, step;
        int n;
    };
    std::vector<Case> cases {
        { 0.0f, 2.0f * twoPi / 48000.0f, 48000 }, // a whole second of a 2 Hz sine from its start
        { twoPi - 1.0e-6f, 1.0e-4f, 128 }, // wraps on the first steps
        { 4.0f - 3.0e-4f, 1.3e-4f, 16 }, // crosses a power of two
        { 1.0f, 1.0e-9f, 4096 }, // every step rounds back to the phase
        { 1.0f, 0x1p-24f * 3.0f, 300 }, // half a unit over a whole one: ties in [1, 2)
        { 2.0f, 0x1p-23f * 1.5f, 300 }, // the same in [2, 4)
        { 0.5f, 0x1p-25f * 5.0f, 300 }, // and in [0.5, 1)
        { 1.0e-20f, 1.3e-4f, 64 }, // from a tiny phase
        { 3.0f, 50.0f * twoPi / 48000.0f, 2048 }, // the fastest rate, many wraps
        { 5.0f, 0.01f * twoPi / 48000.0f, 128 }, // the slowest
        { 6.0f, 3.0f, 40 }, // steps nearly half a turn
        { 1.0f, 1.0e-4f, 0 },
        { 1.0f, 1.0e-4f, 1 },
    };
    juce::Random random(17);
    for (int i = 0; i < 2000; ++i)
    {
        float const hz = 0.01f + 50.0f * random.nextFloat();
        cases.push_back({ random.nextFloat() * twoPi, hz * twoPi / 48000.0f, 1 + random.nextInt(4096) });
    }
    for (auto const& c : cases)
    {
        float const expected = stepByStep(c.phase, c.step, c.n);
        float const skipped = LFO::sinePhaseAfter(c.phase, c.step, c.n);
        EXPECT_EQ(expected, skipped) << "phase " << c.phase << " step " << c.step << " n " << c.n;
    }

    // Block after block, each going on from the run the one before ended in: the blocks'
    // edges fall inside runs, at their ends, at the wrap and at powers of two.
    int const blocks[] = { 128, 1, 37, 2, 128, 64, 3, 1, 127, 128, 4096, 5 };
    for (size_t i = 0; i < std::min<size_t>(cases.size(), 213); ++i) // the table and 200 random ones
    {
        auto const& c = cases[i];
        LFO::SineRun run;
        float phase = c.phase, expected = c.phase;
        int block = 0;
        for (int k = 0; k < 40; ++k)
        {
            int const n = blocks[static_cast<std::size_t>(k) % std::size(blocks)];
            expected = stepByStep(expected, c.step, n);
            phase = LFO::sinePhaseAfter(phase, c.step, n, run);
            ASSERT_EQ(expected, phase) << "from phase " << c.phase << " step " << c.step << ", block " << block;
            ++block;
        }
    }
}
