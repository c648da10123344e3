/*
 * Renders a root with one leaf playing a constant 1.0 and reads the leaf's output buffer, so a
 * sample there equals the factor that gain and pan applied. The fixture wires and prepares the
 * tree before a test body runs; the tests then alternate setters with rendered blocks, because a
 * change shows only in a block rendered after it. Gain set with true as second argument glides
 * over 24 blocks, while listener notifications are checked without rendering.
 */
#include "support/audio/OfflineRender.h"
#include "support/audio/TestInstrument.h"

#include "vantelo/audio/AudioSource.h"

#include <gtest/gtest.h>

using testing_support::firstSample;
using testing_support::makeTestInstrument;
using testing_support::OfflineRender;
using vantelo::AudioSource;

namespace
{
// A root with one leaf playing a DC 1.0 instrument, rendered at 48 kHz in blocks of 64.
struct MixerFixture : ::testing::Test
{
    MixerFixture()
    {
        leaf.setName("Leaf");
        leaf.setInstrument(makeTestInstrument().instrument, false);
        leaf.setAudioParent(&root, -1);
        render.prepare(64, 48000.0);
    }

    float left() { return firstSample(leaf.getOutputBuffer(), 0); }
    float right() { return firstSample(leaf.getOutputBuffer(), 1); }

    // Declaration order matters: render takes root and so comes last, and on teardown leaf goes
    // before the root it is attached to.
    AudioSource root;
    AudioSource leaf;
    OfflineRender render { root };
};
} // namespace

TEST_F(MixerFixture, GainAndPanLaw)
{
    struct Case
    {
        float gain, pan, left, right;
    };
    // Pan only lowers the side it turns away from: left is gain * (1 - pan) for a positive pan,
    // right is gain * (1 + pan) for a negative one. Gain 0.5 with pan 0.5 gives 0.5 * 0.5 = 0.25
    // left and 0.5 right.
    for (auto const& c :
         { Case { 1.0f, 0.0f, 1.0f, 1.0f }, Case { 0.5f, 0.5f, 0.25f, 0.5f }, Case { 1.0f, -0.5f, 1.0f, 0.5f },
           Case { 1.0f, -1.0f, 1.0f, 0.0f }, Case { 2.0f, 1.0f, 0.0f, 2.0f } })
    {
        leaf.setGain(c.gain, false);
        leaf.setPan(c.pan);
        render.renderBlock();
        EXPECT_FLOAT_EQ(left(), c.left) << "gain " << c.gain << " pan " << c.pan;
        EXPECT_FLOAT_EQ(right(), c.right) << "gain " << c.gain << " pan " << c.pan;
        // Every sample of the block carries the same factor.
        auto const& out = leaf.getOutputBuffer();
        EXPECT_FLOAT_EQ(out.getSample(0, 63), c.left);
        EXPECT_FLOAT_EQ(out.getSample(1, 63), c.right);
    }
    // The root sums its child.
    EXPECT_FLOAT_EQ(firstSample(root.getOutputBuffer(), 1), 2.0f);
}

TEST_F(MixerFixture, RampedGainGlidesOverTwentyFourBlocks)
{
    render.renderBlock();
    ASSERT_FLOAT_EQ(left(), 1.0f);

    leaf.setGain(0.5f, true);
    float previous = 1.0f;
    for (int block = 1; block <= 23; ++block)
    {
        render.renderBlock();
        EXPECT_LT(left(), previous) << "block " << block;
        EXPECT_GT(left(), 0.5f) << "block " << block;
        // The glide is linear per block: block 12 gives 1 - 0.5 * 12 / 24 = 0.75.
        EXPECT_NEAR(left(), 1.0f - 0.5f * (float) block / 24.0f, 1.0e-5f) << "block " << block;
        previous = left();
    }
    render.renderBlock();
    EXPECT_FLOAT_EQ(left(), 0.5f) << "the 24th block reaches the target";
    render.renderBlock();
    EXPECT_FLOAT_EQ(left(), 0.5f);
}

TEST_F(MixerFixture, UnrampedSetMakesLaterRampedSetsApplyAtOnce)
{
    leaf.setGain(0.8f, false);
    render.renderBlock();
    EXPECT_FLOAT_EQ(left(), 0.8f);

    leaf.setGain(0.25f, true);
    render.renderBlock();
    EXPECT_FLOAT_EQ(left(), 0.25f) << "no ramp until the next prepareToPlay";

    // Preparing again restores the ramp length.
    render.prepare(64, 48000.0);
    leaf.setGain(0.75f, true);
    render.renderBlock();
    EXPECT_GT(left(), 0.25f);
    EXPECT_LT(left(), 0.75f);
}

TEST_F(MixerFixture, UnchangedValuesDoNotNotify)
{
    struct Counter : AudioSource::Listener
    {
        void sourcePropertyChanged(AudioSource*, void* property) override { properties.push_back(property); }
        void sourceDestructed(AudioSource*) override {}
        std::vector<void*> properties;
    } counter;
    leaf.addListener(&counter);

    // These repeat the values the leaf already has.
    leaf.setGain(1.0f, true);
    leaf.setPan(0.0f);
    leaf.setMute(false);
    leaf.setName("Leaf");
    EXPECT_TRUE(counter.properties.empty());

    // Three changes count here: the gain, the name and the first program path.
    leaf.setGain(0.5f, true);
    leaf.setName("Other");
    leaf.setProgram(juce::File("/tmp/A.prg"));
    leaf.setProgram(juce::File("/tmp/a.PRG"));
    EXPECT_EQ(counter.properties.size(), 3u) << "program paths compare ignoring case";
    leaf.removeListener(&counter);
}
