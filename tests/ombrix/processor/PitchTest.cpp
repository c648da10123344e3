#include "ombrix/modulator/Oscillator.h"
#include "ombrix/processor/Pitch.h"

#include "support/ombrix/SamplerKit.h"

#include <gtest/gtest.h>

using namespace ombrix;

TEST(Pitch, TwelveSemitonesDoubleTheRatio)
{
    Processor::Pitch pitch;
    pitch.prepareToPlay(48000.0, 64);
    pitch.setValueOf(Processor::Pitch::Semitones, 12.0f, juce::dontSendNotification);
    FlexArray ratios;
    ratios.prepare(64);
    ratios.setSingle(1.0f);
    pitch.processPitchRatios(nullptr, ratios, 64);
    EXPECT_EQ(ratios.size(), 1u);
    EXPECT_EQ(ratios[0], 2.0f);
    EXPECT_FALSE(pitch.isGhost());

    float low, high;
    pitch.setValueOf(Processor::Pitch::Cents, 0.5f, juce::dontSendNotification);
    pitch.modulatedRange(pitch.floatParameter(0), low, high);
    EXPECT_EQ(low, -0.5f);
    EXPECT_EQ(high, 24.5f);
}

TEST(Pitch, APerSampleModulatorWidensTheRatios)
{
    Chain chain(nullptr, true, false);
    auto* pitch = new Processor::Pitch();
    auto* lfo = new Modulator::Oscillator(pitch, pitch->floatParameter(Processor::Pitch::Semitones));
    lfo->setValueOf(Modulator::Oscillator::Type, Modulator::Oscillator::Square, juce::dontSendNotification);
    pitch->addModulator(lfo);
    chain.addProcessor(pitch);
    chain.prepareToPlay(48000.0, 64);
    auto* voice = chain.noteOn(testing_support::noteOnMessage(60));

    FlexArray ratios;
    ratios.prepare(64);
    ratios.setSingle(1.0f);
    pitch->processPitchRatios(voice, ratios, 5);
    ASSERT_EQ(ratios.size(), 8u);
    EXPECT_EQ(ratios.sampleCount, 5);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(ratios[i], 2.0f) << i; // square +1 adds the maximum, 12 semitones
}
