/*
 * Drives a portamento on a single voice and checks its pitch ratios, glide lengths and level fade.
 * The fixture fills in the voice's context by hand to request a glide; the next ratio call then
 * works out the duration, and each further call moves on by one block. Parameters and recorded
 * velocities are therefore set before that first call. Adding a modulator or processor later calls
 * for createSubscribers() and a new noteOn(), since the fixture's voice pointer has to be
 * replaced.
 */
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/Portamento.h"
#include "ombrix/processor/Scale.h"

#include "support/ombrix/SamplerKit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ombrix;
using Glide = Processor::Portamento;

namespace
{
struct GlideVoice
{
    explicit GlideVoice(int blockSize = 512) : block(blockSize)
    {
        portamento = new Glide();
        chain.addProcessor(portamento);
        chain.prepareToPlay(48000.0, blockSize);
        voice = chain.noteOn(testing_support::noteOnMessage(60));
        ratios.prepare(blockSize);
    }

    // Looked up on every call because some tests replace the voice. The cast is unchecked, so the
    // slot at this index must belong to the portamento.
    Glide::Cxt& context() { return *static_cast<Glide::Cxt*>(voice->context(portamento->index)); }

    /** What the voice engine does when a glide starts on a new voice. */
    void start(int from, int to, bool onNewVoice = true)
    {
        // Only the request is written here; the duration is left for the next ratio call. A new
        // voice fades towards 1, any other towards 0.
        auto& x = context();
        x.active = true;
        x.pending = true;
        x.fromNote = from;
        x.toNote = to;
        x.onNewVoice = onNewVoice;
        x.targetLevel = onNewVoice ? 1.0f : 0.0f;
    }

    // Starting from 1 makes the result the portamento's own factor at the first sample of the
    // block. Each call advances the glide by a block.
    float nextRatio()
    {
        ratios.setSingle(1.0f);
        portamento->processPitchRatios(voice, ratios, block);
        return ratios[0];
    }

    void set(unsigned id, float v) { portamento->setValueOf(id, v, juce::dontSendNotification); }

    int block;
    Chain chain { nullptr, true, false };
    Glide* portamento = nullptr;
    Chain::Subscriber* voice = nullptr;
    FlexArray ratios;
};
} // namespace

TEST(Portamento, GlideLengthsByTimeMode)
{
    struct Case
    {
        int timeMode;
        float time;
        double expectedSamples;
    };
    // In relative mode, 0.1 s for each of 12 semitones gives 1.2 s, or 57600 samples. In absolute
    // mode the interval does not count. The last case asks for 1 ms but gets one block plus 1 ms:
    // 512 + 48 = 560 samples.
    Case const cases[] = {
        { 1, 0.1f, 1.2 * 48000.0 }, // relative: per semitone, over 12
        { 0, 0.1f, 4800.0 }, // absolute
        { 0, 0.001f, (512.0 / 48000.0 + 0.001) * 48000.0 }, // below the minimum
    };
    for (auto const& c : cases)
    {
        GlideVoice g;
        g.portamento->setValueOf(Glide::TimeMode, c.timeMode, juce::dontSendNotification);
        g.set(Glide::Time, c.time);
        g.start(48, 60);
        EXPECT_FLOAT_EQ(g.nextRatio(), 0.5f) << c.time; // an octave below, at the start
        EXPECT_NEAR(g.context().duration, c.expectedSamples, 1e-3) << c.time;
        EXPECT_TRUE(g.context().gliding);
    }
    GlideVoice g;
    EXPECT_NEAR(g.portamento->minimumTime, 0.0116667, 1e-6);
}

TEST(Portamento, CurveValuesNearZeroGlideInAStraightLine)
{
    struct Case
    {
        float curve;
        bool straight;
    };
    // The limit itself, 0.01, still counts as straight.
    for (auto const c : { Case { 0.005f, true }, Case { 0.01f, true }, Case { 0.02f, false }, Case { -3.0f, false } })
    {
        GlideVoice g;
        g.set(Glide::Time, 0.1f); // 4800 samples
        g.set(Glide::Curve, c.curve);
        g.start(48, 60);
        g.nextRatio();
        float const second = g.nextRatio(); // 512 samples in
        double const x = 512.0 / 4800.0;
        double const k = c.curve;
        // The curve is scaled to run from 0 to 1 over the glide. As k nears 0 it tends to 0 / 0,
        // which is where the straight line takes over.
        double const y = c.straight ? x : (std::exp(x * k) - 1.0) / (std::exp(k) - 1.0);
        // At x = 0.1067 the straight glide has climbed from 0.5 to about 0.538.
        EXPECT_NEAR(second, std::pow(2.0, -1.0 + y), 1e-6) << c.curve;
        if (!c.straight)
        {
            // Makes sure that the curved cases could not also pass as a line: for 0.02 the gap is
            // only about 0.0004, but still far above the tolerance.
            EXPECT_GT(std::abs(second - std::pow(2.0, -1.0 + x)), 1e-6) << c.curve;
        }
    }
}

TEST(Portamento, EndsAndIdleVoices)
{
    GlideVoice same;
    // With equal notes there is no interval to cover, so the glide ends at once without moving its
    // position.
    same.start(60, 60, false);
    EXPECT_EQ(same.nextRatio(), 1.0f);
    EXPECT_FALSE(same.context().gliding);
    EXPECT_EQ(same.context().position, 0.0f);

    GlideVoice done;
    // The first block reaches 512 of the 560 samples, the second passes the end.
    done.set(Glide::Time, 0.01f); // lengthened to 560 samples: over after two blocks
    done.start(48, 60);
    done.nextRatio();
    EXPECT_TRUE(done.context().gliding);
    done.nextRatio();
    EXPECT_FALSE(done.context().gliding);
    EXPECT_EQ(done.nextRatio(), 1.0f);

    GlideVoice idle; // not active: no scale, the ratios stay
    EXPECT_EQ(idle.nextRatio(), 1.0f);

    GlideVoice tuned; // not active: the linked scale works
    auto* scale = new Processor::Scale();
    scale->setValueOf(0u, 0.5f, juce::dontSendNotification);
    tuned.chain.addProcessor(scale);
    // The scale was added after the voice was made, so the voices are rebuilt and a new one is
    // started before its ratios are read.
    tuned.chain.createSubscribers();
    tuned.voice = tuned.chain.noteOn(testing_support::noteOnMessage(60));
    EXPECT_NEAR(tuned.nextRatio(), std::pow(2.0f, 0.5f / 12.0f), 1e-6);
    EXPECT_EQ(scale->portamento, tuned.portamento); // the link is restored
}

TEST(Portamento, TheLevelFadesWithEqualPower)
{
    // With blocks of 64 the minimum is only 112 samples, so the 960 asked for below are kept.
    GlideVoice g(64);
    g.set(Glide::Time, 0.02f); // 960 samples
    g.start(48, 60);
    juce::AudioBuffer<float> buffer(2, 64);
    std::vector<float> gains;
    // The fade fills 15 blocks exactly; the sixteenth shows the level after its end.
    for (int block = 0; block < 16; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 1.0f, 64);
        // The ratios come before the audio in each block, because the fade runs over the duration
        // worked out there.
        g.nextRatio();
        g.portamento->process(g.voice, buffer, 64);
        for (int i = 0; i < 64; ++i)
            gains.push_back(buffer.getSample(1, i));
    }
    // The input is all ones, so the output is the gain itself: a quarter sine that reaches 0.7071
    // at sample 480.
    for (int i : { 0, 100, 480, 900, 959 })
        EXPECT_NEAR(gains[static_cast<size_t>(i)], std::sin(i / 960.0 * 1.5707964), 1e-5) << i;
    EXPECT_EQ(gains[1000], 1.0f);
    EXPECT_EQ(g.context().level, 1.0f);
}

TEST(Portamento, ParameterTexts)
{
    Glide g;
    EXPECT_EQ(g.intParameterToString(11, Glide::TimeMode, 1), "Relative");
    EXPECT_EQ(g.intParameterToString(11, Glide::RefPt, 2), "Loop Start");
    EXPECT_EQ(g.intParameterToString(11, Glide::Poly, 0), "Poly On");
    // An index past the known choices gives a question mark instead of failing.
    EXPECT_EQ(g.intParameterToString(11, Glide::Poly, 2), "?");
    EXPECT_TRUE(g.canModulateParameter(3, Glide::Time));
    EXPECT_FALSE(g.canModulateParameter(5, Glide::Time));
    EXPECT_FALSE(g.canModulateParameter(1, Glide::Curve));
}

TEST(Portamento, AVelocityOnTimeSeesTheTargetsRecordedVelocity)
{
    struct Case
    {
        int velocity;
        int secondVelocity;
        double expectedVelocity;
    };
    // A second velocity of 0 leaves the first in use, any other shown here replaces it, and 200 is
    // limited to 127. The expected lengths are about 2419, 3780 and 4800 samples, all above the
    // 560-sample minimum.
    Case const cases[] = { { 64, 0, 64 }, { 64, 100, 100 }, { 200, 0, 127 } };
    for (auto const& c : cases)
    {
        GlideVoice g;
        g.portamento->addModulator(new Modulator::Velocity(g.portamento, g.portamento->floatParameter(Glide::Time)));
        g.chain.createSubscribers();
        g.voice = g.chain.noteOn(testing_support::noteOnMessage(60));
        g.set(Glide::Time, 0.1f);
        // The record belongs to note 60, the glide's target, and must be filled before the ratio
        // call that works out the duration.
        g.portamento->notes[60].velocity = c.velocity;
        g.portamento->notes[60].secondVelocity = c.secondVelocity;
        g.start(48, 60);
        g.nextRatio();
        // The entity rule with a = 0, b = 1: "Time" x velocity / 127.
        EXPECT_NEAR(g.context().duration, 0.1 * c.expectedVelocity / 127.0 * 48000.0, 0.05) << c.velocity;
    }
}
