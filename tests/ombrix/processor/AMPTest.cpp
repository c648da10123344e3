/*
 * Runs the AMP processor on small buffers and compares the samples it leaves in place. The first
 * tests use a bare processor with fixed gain, pan and width; the later ones put it in a Chain with
 * modulators, prepare the chain, start a note and process block after block. Both chain tests
 * depend on state a voice carries between blocks or notes, so the order of their notes and blocks
 * matters.
 */
#include "ombrix/Chain.h"
#include "ombrix/Simd.h"
#include "ombrix/modulator/AHDSR.h"
#include "ombrix/modulator/Oscillator.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/AMP.h"

#include "support/ombrix/SamplerKit.h"
#include "support/ombrix/SimdForms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

using namespace ombrix;

namespace
{

// Rows are filled by position: settings first, then the constant input level of each channel, then
// the level expected from each.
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
        // A null voice will do, as no modulator is attached.
        amp.process(nullptr, buffer, 16);
        // The first and the last sample of the block.
        for (int i : { 0, 15 })
        {
            EXPECT_NEAR(buffer.getSample(0, i), c.expectedLeft, 1e-6) << c.name;
            EXPECT_NEAR(buffer.getSample(1, i), c.expectedRight, 1e-6) << c.name;
        }
    }
}

// A modulator counts against the neutral state only while it has an effect itself: at intensity 0
// the attached velocity leaves the processor a ghost again, without being removed.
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
    // Each voice keeps the gain factor its velocity's multiplier gave (the law takes a
    // logarithm and a power). Notes one after the other reuse a voice: a new velocity, a
    // new curve or intensity, the same velocity again, and a note under the plots' linear
    // law must each give the factor worked out afresh, to the bit.
    struct Note
    {
        int velocity;
        float curve, intensity;
        bool linear;
    };
    // The order of the rows is part of the test: neighbours differ in velocity, curve, intensity
    // or law, or in nothing at all, so a factor kept from the note before would be caught wherever
    // it no longer fits.
    Note const notes[] = {
        { 127, 0.0f, 1.0f, false },  { 64, 0.0f, 1.0f, false },  { 64, 0.0f, 1.0f, false }, { 0, 0.0f, 1.0f, false },
        { 100, 3.0f, 1.0f, false },  { 100, 3.0f, 0.5f, false }, { 100, 3.0f, 0.5f, true }, { 100, 3.0f, 0.5f, false },
        { 1, -4.0f, -0.75f, false }, { 64, 0.0f, 1.0f, true },   { 64, 0.0f, 1.0f, false },
    };
    Chain chain(nullptr, true, false);
    auto* amp = new Processor::AMP();
    auto* velocity = new Modulator::Velocity(amp, amp->floatParameter(0));
    amp->addModulator(velocity);
    chain.addProcessor(amp);
    chain.prepareToPlay(48000.0, 32);
    int index = 0;
    for (auto const& note : notes)
    {
        velocity->setValueOf(Modulator::Velocity::Curve, note.curve, juce::dontSendNotification);
        velocity->setValueOf(Modulator::Velocity::Intensity, note.intensity, juce::dontSendNotification);
        auto* s = chain.noteOn(testing_support::noteOnMessage(60, note.velocity));
        // The velocity's multiplier: from the gain's start level to its peak along the curve.
        float const i = note.intensity;
        // A positive intensity of 0.5 runs from 0.5 up to 1; a negative one of -0.75 runs from 1
        // down to 0.25, so harder notes get quieter.
        float const start = i >= 0.0f ? 1.0f - i : 1.0f, peak = i >= 0.0f ? 1.0f : 1.0f - std::abs(i);
        // The cast to float before the logarithm matters, because the comparison below is exact
        // and a multiplier left in double could end in another float.
        auto const m = static_cast<float>(start + (peak - start) * curve(note.velocity / 127.0, note.curve));
        double const db = 53.3 * std::log10(static_cast<double>(m));
        // A multiplier of 0 has a logarithm of minus infinity, which falls under the -144.5 limit
        // and gives exactly 0.
        float const expected = note.linear ? m : db <= -144.5 ? 0.0f : static_cast<float>(std::pow(10.0, 0.05 * db));
        // The second block checks that the factor still holds when the same note goes on.
        for (int block = 0; block < 2; ++block)
        {
            juce::AudioBuffer<float> buffer(2, 32);
            buffer.clear();
            // A single sample of 1 in silence comes out as the gain factor itself, which can then
            // be compared without rounding.
            buffer.setSample(0, 5, 1.0f);
            {
                // The scope acts through its lifetime, not through an argument. The optional
                // allows it to exist for linear notes only, and the inner braces end it before the
                // next note.
                std::optional<Processor::AMP::LinearGainScope> scope;
                if (note.linear)
                    scope.emplace();
                ASSERT_TRUE(chain.process(s, buffer, 32));
            }
            EXPECT_EQ(buffer.getSample(0, 5), expected)
                << "note " << index << ", velocity " << note.velocity << ", block " << block;
        }
        chain.noteOff(s);
        // Frees the voice at once, so that the next note reuses it along with whatever gain it has
        // kept; a fresh voice would not test that.
        s->busy = false;
        ++index;
    }
}

TEST(AMP, AvxFormsGiveTheBitsOfTheSse2Forms)
{
    // Where the processor has AVX, the gain and pan passes run compiled for it, eight
    // samples a multiply; every sample must be the float the SSE2 form gives: for a gain
    // of one value, of one, and per sample (an envelope's attack), a pan of one value, of
    // zero and per sample (an oscillator), stereo and mono, blocks of every length in the
    // table (shorter than four and eight, and not multiples of them).
    if (!Simd::avx())
        GTEST_SKIP() << "this processor has no AVX: only the SSE2 forms run";
    struct Case
    {
        char const* name;
        float gain, pan;
        bool envelopeOnGain, oscillatorOnPan;
        int channels;
    };
    Case const cases[] = {
        { "gain and pan", 0.5f, 0.25f, false, false, 2 },
        { "unity gain, pan", 1.0f, -0.5f, false, false, 2 },
        { "gain, centred", 0.7f, 0.0f, false, false, 2 },
        { "envelope, pan", 1.0f, 0.25f, true, false, 2 },
        { "envelope, oscillating pan", 0.8f, 0.25f, true, true, 2 },
        { "gain, oscillating pan", 0.5f, 0.0f, false, true, 2 },
        { "envelope, mono", 0.9f, 0.3f, true, false, 1 },
    };
    // These add up to 511 samples. The odd lengths make later blocks start at uneven points of the
    // envelope and the oscillator, and the closing 128 shows that both sides are still in step.
    int const lengths[] = { 128, 1, 37, 2, 64, 3, 7, 9, 127, 5, 128 };
    for (auto const& c : cases)
    {
        // Each form gets a chain and voice of its own, because the envelope and the oscillator
        // move on with every block: one chain processed twice would meet the second run at a later
        // point.
        struct Side
        {
            Chain chain { nullptr, true, false };
            Chain::Subscriber* voice = nullptr;
        } avx, sse2;
        for (auto* side : { &avx, &sse2 })
        {
            auto* amp = new Processor::AMP();
            amp->setValueOf(Processor::AMP::Gain, c.gain, juce::dontSendNotification);
            amp->setValueOf(Processor::AMP::Pan, c.pan, juce::dontSendNotification);
            if (c.envelopeOnGain)
            {
                auto* envelope = new Modulator::AHDSR(amp, amp->floatParameter(Processor::AMP::Gain));
                // 0.05 s is 2400 samples at 48 kHz, so the gain is still rising in all 511 samples
                // and never settles to one value.
                envelope->setValueOf(Modulator::AHDSR::Attack, 0.05f,
                                     juce::dontSendNotification); // past the last block
                amp->addModulator(envelope);
            }
            if (c.oscillatorOnPan)
            {
                auto* lfo = new Modulator::Oscillator(amp, amp->floatParameter(Processor::AMP::Pan));
                // One period is 1200 samples, so the pan keeps moving within the blocks.
                lfo->setValueOf(Modulator::Oscillator::Frequency, 40.0f, juce::dontSendNotification);
                amp->addModulator(lfo);
            }
            side->chain.addProcessor(amp);
            side->chain.prepareToPlay(48000.0, 128);
            side->voice = side->chain.noteOn(testing_support::noteOnMessage(60, 90));
        }
        juce::AudioBuffer<float> wide(c.channels, 128), narrow(c.channels, 128);
        // The fixed seed repeats the same input on every run.
        juce::Random random(17);
        int block = 0;
        for (int n : lengths)
        {
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    // Drawn once and written to both buffers, since process overwrites its input
                    // and the two sides need the same samples.
                    float const x = random.nextFloat() * 2.0f - 1.0f;
                    wide.setSample(ch, i, x);
                    narrow.setSample(ch, i, x);
                }
            {
                // Selects the form for as long as it lives; the braces end it before the other
                // form is chosen.
                testing_support::AvxForms const forms(true);
                avx.chain.process(avx.voice, wide, n);
            }
            {
                testing_support::AvxForms const forms(false);
                sse2.chain.process(sse2.voice, narrow, n);
            }
            // Only the first n samples are compared, as those after them are left from earlier
            // blocks.
            for (int ch = 0; ch < c.channels; ++ch)
                ASSERT_EQ(std::vector<float>(narrow.getReadPointer(ch), narrow.getReadPointer(ch) + n),
                          std::vector<float>(wide.getReadPointer(ch), wide.getReadPointer(ch) + n))
                    << c.name << ", block " << block << " of " << n << ", channel " << ch;
            ++block;
        }
        // Two silent outputs would also be equal. Neighbouring random samples that still differ
        // show that sound came through.
        EXPECT_NE(narrow.getSample(0, 0), narrow.getSample(0, 1)) << c.name << ": the input reached the output";
    }
}
