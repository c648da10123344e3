/*
 * Checks the arithmetic that turns 7-bit controller values into encoder steps, fader values and
 * gains. Attributes hold the settings of a mapping together with its running state, the carried
 * step fraction and the caught flag, so consecutive calls on the same object depend on each other.
 * Gains are compared in decibels, where the volume law is easier to read.
 */
#include "vantelo/arranger/control/MidiControllerFunctional.h"

#include "vantelo/audio/AudioSource.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Functional = vantelo::MidiController::Functional;
using Attributes = Functional::Attributes;

double decibels(float gain)
{
    // A gain of 0 gives minus infinity, so silence has to be compared as a plain gain.
    return 20.0 * std::log10((double) gain);
}
} // namespace

TEST(MidiControllerArithmetic, EncoderStepsAndCarriedFractions)
{
    struct Case
    {
        int value;
        int steps;
    };
    // With the default settings 64 is the rest position and the steps are the distance from it: 70
    // gives 6 and 0 gives -64.
    for (auto const c :
         { Case { 64, 0 }, Case { 65, 1 }, Case { 63, -1 }, Case { 70, 6 }, Case { 0, -64 }, Case { 127, 63 } })
    {
        Attributes a;
        EXPECT_EQ(Functional::getEncoderIncrValue(&a, c.value), c.steps) << c.value;
        EXPECT_EQ(a.encoder.fraction, 0.0f) << c.value;
    }

    // Half speed: the first message carries half a step, the second completes it.
    Attributes slow;
    slow.encoder.speed = 0.5f;
    // The fraction stays in the attributes: 0.5 yields no step, 1.0 yields one and leaves nothing,
    // and the two messages downwards repeat this with the sign reversed.
    EXPECT_EQ(Functional::getEncoderIncrValue(&slow, 65), 0);
    EXPECT_EQ(Functional::getEncoderIncrValue(&slow, 65), 1);
    EXPECT_EQ(Functional::getEncoderIncrValue(&slow, 63), 0);
    EXPECT_EQ(Functional::getEncoderIncrValue(&slow, 63), -1);

    // An encoder sending 1 up and 127 down, with reversed directions.
    Attributes twos;
    twos.encoder.down = 127;
    twos.encoder.downDirection = 1;
    twos.encoder.up = 1;
    twos.encoder.upDirection = 1;
    EXPECT_EQ(Functional::getEncoderIncrValue(&twos, 127), -1);
    EXPECT_EQ(Functional::getEncoderIncrValue(&twos, 1), 1);
    // Counting starts at the up value, which is itself one step, so 3 means three steps.
    EXPECT_EQ(Functional::getEncoderIncrValue(&twos, 3), 3);
}

TEST(MidiControllerArithmetic, AnAbsoluteTempoFaderCatchesTheCurrentTempoFirst)
{
    Functional map(nullptr);
    float out = 0.0f;

    // Default tolerance: every message catches at once.
    ASSERT_TRUE(map.getFaderValue(120.0f, 64, Functional::tempo, out));
    // Both tempos checked here fit 40 + value / 127 * 200: 64 gives 140.79 and 127 gives 240.
    EXPECT_NEAR(out, 140.79f, 0.01f);
    EXPECT_EQ(std::lround(out), 141);

    map.editAttributes(Functional::tempo, [](Attributes& a) { a.syncMultiplier = 0.1f; });
    auto const a = map.attributes(Functional::tempo);
    // A tempo change releases a caught fader, so the next message has to catch again. The fader at
    // 64 stands for 140.79: a current tempo of 120 is too far away, 138 is near enough.
    map.onTempoChanged(141);
    EXPECT_FALSE(map.getFaderValue(120.0f, 64, Functional::tempo, out)) << "far from the current tempo";
    EXPECT_FALSE(a->caught);
    EXPECT_TRUE(map.getFaderValue(138.0f, 64, Functional::tempo, out)) << "near enough";
    EXPECT_TRUE(a->caught);
    // The fader jumps from 140.79 to 240 while the tempo is still 138. Only the catch made by the
    // previous message lets this through.
    EXPECT_TRUE(map.getFaderValue(138.0f, 127, Functional::tempo, out)) << "caught: it follows";
    EXPECT_FLOAT_EQ(out, 240.0f);
    map.onTempoChanged(240);
    EXPECT_FALSE(a->caught);

    // A function without a range is no fader.
    EXPECT_FALSE(map.getFaderValue(0.0f, 64, Functional::play, out));
}

TEST(MidiControllerArithmetic, ARelativeFaderStaysInItsRange)
{
    Functional map(nullptr);
    map.editAttributes(Functional::transposition, [](Attributes& a) { a.flags = Attributes::FLAG_ENCODER; });
    float out = 0.0f;
    // Steps are added to the current value and the sum is clamped: 46 + 6 = 52 becomes 48, and -40
    // - 64 = -104 becomes -48. Inside the range 3 - 1 gives 2.
    ASSERT_TRUE(map.getFaderValue(46.0f, 70, Functional::transposition, out));
    EXPECT_FLOAT_EQ(out, 48.0f);
    ASSERT_TRUE(map.getFaderValue(-40.0f, 0, Functional::transposition, out));
    EXPECT_FLOAT_EQ(out, -48.0f);
    ASSERT_TRUE(map.getFaderValue(3.0f, 63, Functional::transposition, out));
    EXPECT_FLOAT_EQ(out, 2.0f);
}

TEST(MidiControllerArithmetic, TheVolumeLawOfAnAbsoluteFader)
{
    struct Case
    {
        int value;
        double db;
        double tolerance;
    };
    // The top is +12 dB, and 0 dB lies between the values 93 and 94.
    for (auto const c : { Case { 127, 12.0, 0.001 }, Case { 94, 0.25, 0.01 }, Case { 93, -0.10, 0.01 },
                          Case { 64, -10.4, 0.05 }, Case { 1, -133.1, 0.1 } })
    {
        vantelo::AudioSource source;
        Functional::setGainValue(&source, c.value, nullptr);
        EXPECT_NEAR(decibels(source.getGain()), c.db, c.tolerance) << c.value;
    }
    vantelo::AudioSource silent;
    Functional::setGainValue(&silent, 0, nullptr);
    EXPECT_EQ(silent.getGain(), 0.0f);
    Functional::setGainValue(nullptr, 127, nullptr); // no source: nothing happens

    // Attributes without flags count as an absolute fader too.
    Attributes plain;
    vantelo::AudioSource source;
    Functional::setGainValue(&source, 127, &plain);
    EXPECT_NEAR(source.getGain(), std::pow(10.0f, 0.6f), 1e-3f);
}

TEST(MidiControllerArithmetic, ARelativeVolumeMovesByStepsAndDoesNotDrift)
{
    Attributes a;
    a.flags = Attributes::FLAG_ENCODER;
    vantelo::AudioSource source;
    source.setGain(0.5f, false);

    for (int i = 0; i < 100; ++i)
        Functional::setGainValue(&source, 64, &a);
    // Exact equality is intended: converting the gain to a position and back on every message
    // could let rounding errors build up.
    EXPECT_EQ(source.getGain(), 0.5f) << "no steps, no change";

    // One step up and one down come back to the start (each step is 1.42 positions).
    Functional::setGainValue(&source, 65, &a);
    auto const up = source.getGain();
    EXPECT_GT(decibels(up), decibels(0.5f) + 0.3);
    EXPECT_LT(decibels(up), decibels(0.5f) + 0.4);
    Functional::setGainValue(&source, 63, &a);
    EXPECT_NEAR(decibels(source.getGain()), decibels(0.5f), 0.01);

    // From silence one step up is just above the bottom of the law.
    vantelo::AudioSource quiet;
    quiet.setGain(0.0f, false);
    // One step from silence lands on the same level as the absolute value 1. Reusing the
    // attributes is fine because whole steps leave no fraction behind.
    Functional::setGainValue(&quiet, 65, &a);
    EXPECT_NEAR(decibels(quiet.getGain()), -133.1, 0.2);
    // And the top of the law stops at +12 dB.
    vantelo::AudioSource loud;
    loud.setGain(std::pow(10.0f, 0.6f), false);
    Functional::setGainValue(&loud, 70, &a);
    EXPECT_NEAR(decibels(loud.getGain()), 12.0, 0.001);
}
