#include "ombrix/modulator/Oscillator.h"

#include "support/ombrix/SamplerKit.h"

#include <gtest/gtest.h>

#include <cmath>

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
