/*
 * Checks modulators that give one multiplier per block: velocity, controller, aftertouch,
 * attenuation and note number. Most tests let ProbeVoice hold the chain, the voice and the
 * modulator, start a note, then ask for a multiplier or a block of values and compare it with a
 * figure worked out by hand. Parameters are set before the note they apply to. The follower test
 * builds its own chain, since it needs two modulators on one parameter.
 */
#include "ombrix/Chain.h"
#include "ombrix/modulator/Aftertouch.h"
#include "ombrix/modulator/Attenuation.h"
#include "ombrix/modulator/CC.h"
#include "ombrix/modulator/NoteNumber.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/Pitch.h"

#include "support/ombrix/SamplerKit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace ombrix;
using testing_support::ProbeVoice;

// With curve 0 velocity 64 gives 64 / 127 = 0.504. With curve 2 the same velocity gives (e^1.008 -
// 1) / (e^2 - 1), about 0.272, so a positive curve bends the middle of the range downwards.
TEST(VelocityModulator, TheMultiplierIsVelocityOver127)
{
    ProbeVoice<Modulator::Velocity> v;
    for (int velocity : { 1, 64, 127 })
    {
        v.noteOn(60, velocity);
        EXPECT_NEAR(v.modulator->nextMultiplier(v.voice), (float) velocity / 127.0f, 1e-6) << velocity;
        // No release is played here; clearing busy by hand ends the note before the loop starts
        // the next one.
        v.voice->busy = false;
    }
    v.modulator->setValueOf(Modulator::Velocity::Curve, 2.0f, juce::dontSendNotification);
    v.noteOn(60, 64);
    double const x = 64.0 / 127.0;
    EXPECT_NEAR(v.modulator->nextMultiplier(v.voice), (std::exp(2.0 * x) - 1.0) / (std::exp(2.0) - 1.0), 1e-6);
}

// The modulator keeps the pointer to the table and does not copy the values: the write after
// setControllerValues shows up in the next multiplier. Entry 1 is the one read here, as the others
// stay 0.
TEST(CCModulator, TheControllerTableDrivesIt)
{
    ProbeVoice<Modulator::CC> cc;
    cc.noteOn();
    EXPECT_EQ(cc.modulator->nextMultiplier(cc.voice), 1.0f); // no table yet
    std::array<std::int32_t, 128> table {};
    table[1] = 64;
    cc.modulator->setControllerValues(table.data());
    EXPECT_NEAR(cc.modulator->nextMultiplier(cc.voice), 64.0f / 127.0f, 1e-6);
    table[1] = 127;
    EXPECT_NEAR(cc.modulator->nextMultiplier(cc.voice), 1.0f, 1e-6); // read at every block
}

// The ramp moves in whole pressure steps, and a block's value already counts that block's own
// samples. Index 11 is the twelfth block: 12 x 64 = 768 samples, 127 x 768 / 1536 = 63.5, cut to
// 63, so 63 / 127 = 0.496.
TEST(AftertouchModulator, PressureRampsOver32MillisecondsOfRenderedSamples)
{
    ProbeVoice<Modulator::Aftertouch> at(48000.0, 512);
    at.noteOn(60);
    EXPECT_EQ(at.next(64)[0], 0.0f); // before any pressure

    at.chain.midiMessage(at.voice, juce::MidiMessage::channelPressureChange(1, 127));
    // floor(48000 x 0.032) = 1536 samples; the engine renders blocks split to 64 samples.
    std::vector<float> perBlock;
    for (int block = 0; block < 26; ++block)
        perBlock.push_back(at.next(64)[0]);
    EXPECT_NEAR(perBlock[11], std::trunc(127.0f * 768.0f / 1536.0f) / 127.0f, 1e-6); // half way
    EXPECT_LT(perBlock[22], 1.0f);
    EXPECT_EQ(perBlock[23], 1.0f); // 24 x 64 = 1536 samples
}

// Velocity 0 silences the leader's share, so the result comes from the follower alone: 12 x 63 /
// 127, about 5.95 semitones. It would stay at 0 if the leader did not pass on the block lengths.
TEST(AftertouchModulator, AsAFollowerItRampsByItsLeadersBlocks)
{
    // A follower renders nothing itself: the leader hands it each block's length, by which
    // its pressure ramp advances, and adds its multiplier to its own.
    Chain chain(nullptr, true, false);
    auto* pitch = new Processor::Pitch();
    auto* leader = new Modulator::Velocity(pitch, pitch->floatParameter(Processor::Pitch::Semitones));
    auto* follower = new Modulator::Aftertouch(pitch, pitch->floatParameter(Processor::Pitch::Semitones));
    pitch->addModulator(leader);
    pitch->addModulator(follower);
    leader->processInParallel(follower, true);
    chain.addProcessor(pitch);
    chain.prepareToPlay(48000.0, 64);
    auto* voice = chain.noteOn(testing_support::noteOnMessage(60, 0)); // the leader's own multiplier is 0
    chain.midiMessage(voice, juce::MidiMessage::channelPressureChange(1, 127));
    FlexArray semitones;
    semitones.prepare(64);
    for (int block = 0; block < 12; ++block) // 768 of the ramp's 1536 samples
    {
        // Starting each block from 0 leaves only the last block's result in the array to be
        // checked.
        semitones.setSingle(0.0f);
        leader->nextValues(voice, semitones, 64);
    }
    EXPECT_NEAR(semitones.at(0), 12.0f * std::trunc(127.0f * 768.0f / 1536.0f) / 127.0f, 1e-5);
}

// 2048 samples are more than the 1536 of a full ramp, so a pressure that was wrongly taken would
// show as 1 in the first check, not as some small value.
TEST(AftertouchModulator, KeyPressureCountsOnlyForItsNote)
{
    ProbeVoice<Modulator::Aftertouch> at;
    at.modulator->setValueOf(Modulator::Aftertouch::Type, 1, juce::dontSendNotification);
    at.noteOn(60);
    at.chain.midiMessage(at.voice, juce::MidiMessage::channelPressureChange(1, 127));
    at.chain.midiMessage(at.voice, juce::MidiMessage::aftertouchChange(1, 61, 127));
    EXPECT_EQ(at.next(2048)[0], 0.0f);
    at.chain.midiMessage(at.voice, juce::MidiMessage::aftertouchChange(1, 60, 127));
    EXPECT_EQ(at.next(2048)[0], 1.0f);
}

// The layer's position is the clock. Moving it by 4 x 48000 = 192000 samples after noteOn gives
// 0.5, though no audio is rendered in between.
TEST(AttenuationModulator, TimeIsCountedOnTheSampleClock)
{
    struct Case
    {
        double seconds;
        float expected;
    };
    for (auto const c : { Case { 0.0, 1.0f }, Case { 4.0, 0.5f }, Case { 10.0, 0.0f } })
    {
        // Declared before the probe, so it is destroyed after the chain that points to it.
        testing_support::FakeLayer layer;
        ProbeVoice<Modulator::Attenuation> a;
        a.chain.synth = &layer;
        a.noteOn();
        layer.position += static_cast<std::int64_t>(c.seconds * 48000.0);
        EXPECT_NEAR(a.modulator->nextMultiplier(a.voice), c.expected, 1e-6) << c.seconds;
        layer.position += 48000 * 20; // measured once per note
        EXPECT_NEAR(a.modulator->nextMultiplier(a.voice), c.expected, 1e-6) << c.seconds;
    }
}

// Each side of the centre has its own slope, and the result swings around the 0.5 handed to next.
// Above centre 60 the divisor is 128 - 60 = 68: note 94 is 34 / 68 = half way up, and at intensity
// -1 gives 0.5 - 0.5 x 0.5 = 0.25. Note 127 stops just short of the end, at 67 / 68.
TEST(NoteNumberModulator, LinearOnBothSidesOfTheCentre)
{
    struct Case
    {
        float centre;
        float intensity;
        int note;
        float expected;
    };
    // With centre 0, note 0 counts as the bottom end and gives 0 or 1, whereas note 60 on centre
    // 60 stays at 0.5.
    Case const cases[] = {
        { 60, 1, 60, 0.5f }, { 60, 1, 0, 0.0f },    { 60, 1, 127, 1.0f - 0.5f / 68.0f },
        { 60, -1, 0, 1.0f }, { 60, -1, 94, 0.25f }, { 0, 1, 0, 0.0f },
        { 0, -1, 0, 1.0f },  { 60, 0, 0, 0.5f },
    };
    for (auto const& c : cases)
    {
        ProbeVoice<Modulator::NoteNumber> nn;
        nn.modulator->setValueOf(Modulator::NoteNumber::Note, c.centre, juce::dontSendNotification);
        nn.modulator->setValueOf(Modulator::NoteNumber::Intensity, c.intensity, juce::dontSendNotification);
        nn.noteOn(c.note);
        EXPECT_NEAR(nn.next(16, 0.5f)[0], c.expected, 1e-6)
            << "centre " << c.centre << " intensity " << c.intensity << " note " << c.note;
    }
}
