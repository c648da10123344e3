/*
 * Checks how the pitch processor scales playback ratios in a FlexArray. A fixed shift keeps one
 * ratio for the whole block, a per-sample modulator widens the array, and the first-ratio shortcut
 * must match the full calculation exactly. Where a voice is needed, the modulators are attached
 * first, the pitch joins the chain, the chain is prepared, and noteOn() then gives the voice to
 * pass in. Ratios are changed in place, so each block starts by setting them to 1.
 */
#include "ombrix/modulator/AHDSR.h"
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
    // A size of 1 means that a single ratio serves all 64 samples.
    EXPECT_EQ(ratios.size(), 1u);
    EXPECT_EQ(ratios[0], 2.0f);
    EXPECT_FALSE(pitch.isGhost());

    float low, high;
    pitch.setValueOf(Processor::Pitch::Cents, 0.5f, juce::dontSendNotification);
    // The bounds lie 12.5 on either side of the 12 semitones, so the half in Cents widens the
    // range at both ends instead of shifting it upwards.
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
    // The size can exceed the sample count: five samples give eight stored ratios. Code that reads
    // them should go by sampleCount, as the loop below does.
    ASSERT_EQ(ratios.size(), 8u);
    EXPECT_EQ(ratios.sampleCount, 5);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(ratios[i], 2.0f) << i; // square +1 adds the maximum, 12 semitones
}

TEST(Pitch, TheFirstRatioOfABlockIsThePerSampleRatiosFirstForEveryWave)
{
    // The voice plays a block at the rate of its first sample: the shortcut that computes
    // only that ratio gives it bit for bit, block after block (the oscillator's phase and
    // the envelope's state advance alike), over every wave, both ranges, a negative
    // intensity, an envelope folded after the oscillator and blocks of odd sizes.
    struct Case
    {
        int wave;
        int range;
        float intensity;
        float frequency;
    };
    const Case cases[] = {
        { Modulator::Oscillator::Sine, 0, 1.0f, 5.0f },     { Modulator::Oscillator::Sine, 1, -0.7f, 0.3f },
        { Modulator::Oscillator::Triangle, 0, 0.5f, 7.0f }, { Modulator::Oscillator::Triangle, 1, 1.0f, 2.0f },
        { Modulator::Oscillator::Square, 0, -1.0f, 9.0f },  { Modulator::Oscillator::Saw, 1, 0.8f, 11.0f },
        { Modulator::Oscillator::Pulse, 0, 1.0f, 13.0f },
    };
    // A round is 300 samples, so 40 rounds cover 12000 samples or a quarter of a second at 48 kHz.
    // No block may exceed the 64 samples that were prepared.
    const int blocks[] = { 64, 1, 37, 64, 5, 63, 2, 64 };
    for (auto const& c : cases)
    {
        // One complete chain with its own voice, modulators and ratios. The members are declared
        // below the constructor, but all of them exist by the time its body runs.
        struct Side
        {
            explicit Side(Case const& c)
            {
                pitch = new Processor::Pitch();
                pitch->setValueOf(Processor::Pitch::Cents, 0.25f, juce::dontSendNotification);
                auto* semitones = pitch->floatParameter(Processor::Pitch::Semitones);
                auto* lfo = new Modulator::Oscillator(pitch, semitones);
                lfo->setValueOf(Modulator::Oscillator::Type, c.wave, juce::dontSendNotification);
                lfo->setValueOf(Modulator::Oscillator::Range, c.range, juce::dontSendNotification);
                lfo->setValueOf(Modulator::Oscillator::Intensity, c.intensity, juce::dontSendNotification);
                lfo->setValueOf(Modulator::Oscillator::Frequency, c.frequency, juce::dontSendNotification);
                pitch->addModulator(lfo);
                auto* envelope = new Modulator::AHDSR(pitch, semitones);
                envelope->setValueOf(Modulator::AHDSR::Attack, 0.01f, juce::dontSendNotification);
                envelope->setValueOf(Modulator::AHDSR::Decay, 0.02f, juce::dontSendNotification);
                pitch->addModulator(envelope);
                chain.addProcessor(pitch);
                chain.prepareToPlay(48000.0, 64);
                voice = chain.noteOn(testing_support::noteOnMessage(60));
                ratios.prepare(64);
            }
            Chain chain { nullptr, true, false };
            Processor::Pitch* pitch = nullptr;
            Chain::Subscriber* voice = nullptr;
            FlexArray ratios;
        };
        // Processing advances the modulators, so each method needs its own copy; on a shared one,
        // the second call would start from a later phase.
        Side full(c), first(c);
        for (int round = 0; round < 40; ++round)
            for (int n : blocks)
            {
                // Both start from 1 again, or the ratios of earlier blocks would multiply up.
                full.ratios.setSingle(1.0f);
                first.ratios.setSingle(1.0f);
                full.pitch->processPitchRatios(full.voice, full.ratios, n);
                first.pitch->processFirstPitchRatio(first.voice, first.ratios, n);
                // Exact equality is meant, and the test stops at the first mismatch because the
                // cases after it would only repeat the drift.
                ASSERT_EQ(first.ratios.at(0), full.ratios.at(0))
                    << "wave " << c.wave << " range " << c.range << " round " << round << " block of " << n;
            }
    }
}
