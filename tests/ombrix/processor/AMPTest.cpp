#include "ombrix/Chain.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/AMP.h"

#include "support/ombrix/SamplerKit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ombrix;

namespace
{
struct StereoCase
{
    char const* name;
    float gain, pan, width;
    float left, right; // input
    float expectedLeft, expectedRight;
};
} // namespace

TEST(AMP, GainPanAndWidth)
{
    StereoCase const cases[] = {
        { "unity", 1, 0, 1, 0.5f, -0.25f, 0.5f, -0.25f },
        { "gain", 0.5f, 0, 1, 0.5f, -0.25f, 0.25f, -0.125f },
        { "pan right", 1, 1, 1, 0.5f, 0.5f, 0.0f, 0.5f },
        { "pan left half", 1, -0.5f, 1, 0.5f, 0.5f, 0.5f, 0.25f },
        { "width -1 swaps", 1, 0, -1, 0.5f, -0.25f, -0.25f, 0.5f },
        { "width 0 is mono", 1, 0, 0, 0.5f, -0.25f, 0.125f, 0.125f },
        { "width 2", 1, 0, 2, 0.5f, -0.25f, 0.875f, -0.625f },
    };
    for (auto const& c : cases)
    {
        Processor::AMP amp;
        amp.prepareToPlay(48000.0, 16);
        amp.setValueOf(Processor::AMP::Gain, c.gain, juce::dontSendNotification);
        amp.setValueOf(Processor::AMP::Pan, c.pan, juce::dontSendNotification);
        amp.setValueOf(Processor::AMP::Width, c.width, juce::dontSendNotification);
        juce::AudioBuffer<float> buffer(2, 16);
        for (int i = 0; i < 16; ++i)
        {
            buffer.setSample(0, i, c.left);
            buffer.setSample(1, i, c.right);
        }
        amp.process(nullptr, buffer, 16);
        for (int i : { 0, 15 })
        {
            EXPECT_NEAR(buffer.getSample(0, i), c.expectedLeft, 1e-6) << c.name;
            EXPECT_NEAR(buffer.getSample(1, i), c.expectedRight, 1e-6) << c.name;
        }
    }
}

TEST(AMP, GhostOnlyAtItsNeutralValues)
{
    Processor::AMP amp;
    EXPECT_TRUE(amp.isGhost());
    amp.setValueOf(Processor::AMP::Width, 0.99f, juce::dontSendNotification);
    EXPECT_FALSE(amp.isGhost());
    amp.setValueOf(Processor::AMP::Width, 1.0f, juce::dontSendNotification);
    auto* velocity = new Modulator::Velocity(&amp, amp.floatParameter(0));
    amp.addModulator(velocity);
    EXPECT_FALSE(amp.isGhost());
    velocity->setValueOf(Modulator::Velocity::Intensity, 0.0f, juce::dontSendNotification);
    EXPECT_TRUE(amp.isGhost());
    EXPECT_FALSE(amp.canModulateParameter(1, Processor::AMP::Width));
    EXPECT_TRUE(amp.canModulateParameter(5, Processor::AMP::Pan));
}

TEST(AMP, AVelocityOnGainFollowsTheLogLaw)
{
    Chain chain(nullptr, true, false);
    auto* amp = new Processor::AMP();
    amp->addModulator(new Modulator::Velocity(amp, amp->floatParameter(0)));
    chain.addProcessor(amp);
    chain.prepareToPlay(48000.0, 32);
    for (int velocity : { 127, 64, 0 })
    {
        auto* s = chain.noteOn(testing_support::noteOnMessage(60, velocity));
        juce::AudioBuffer<float> buffer(2, 32);
        buffer.clear();
        buffer.setSample(0, 5, 1.0f);
        ASSERT_TRUE(chain.process(s, buffer, 32));
        double const m = velocity / 127.0;
        double const expected = velocity == 0 ? 0.0 : std::pow(10.0, 0.05 * 53.3 * std::log10(m));
        EXPECT_NEAR(buffer.getSample(0, 5), expected, 1e-5) << velocity;
        s->busy = false;
    }
}
