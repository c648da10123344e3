#include "support/audio/OfflineRender.h"

#include "vantelo/audio/Returns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
namespace node_render_sum_test
{
using testing_support::OfflineRender;
using vantelo::AudioSource;

float const notANumber = std::numeric_limits<float>::quiet_NaN();

/*  A leaf that plays what its case asks of each block: nothing (its buffer stays clear)
    or a signal over its channels, with signed zeros where a copy and an add into a clear
    buffer differ, and optionally one non-finite sample.
*/
struct Content
{
    int channels = 2;
    bool silent = false;
    float bad = 0.0f; // a non-finite sample at (channels - 1, 13) when not 0
};

float signal(int leaf, int block, int channel, int i)
{
    if (i % 9 == 4)
        return -0.0f;
    return 0.3f * std::sin(0.37f * (float) (i + 5 * channel + 11 * leaf) + 0.9f * (float) block);
}

class ContentLeaf : public AudioSource
{
public:
    ContentLeaf(int id, Content content) : m_id(id), m_content(content) {}

    bool isByPass() const override { return isByPassFlag(); }

    bool processNextAudioBlock(InputBuffer const*) noexcept override
    {
        if (!m_content.silent)
        {
            auto& buffer = getOutputBuffer();
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample(c, i, signal(m_id, m_block, c, i));
            if (m_content.bad != 0.0f)
                buffer.setSample(buffer.getNumChannels() - 1, 13, m_content.bad);
        }
        ++m_block;
        return !m_content.silent;
    }

    int m_id;
    Content m_content;
    int m_block = 0;
};

struct Strip
{
    float gain = 1.0f;
    float pan = 0.0f;
};

/*  The same operations the render is built from, each its own JUCE call as the plain
    render would make them, in the render's order: a node's channels times the mixer's
    gains (even channels left, odd right), then measured; a sum by addFrom per channel.
*/
void mixerGains(Strip const& strip, float& left, float& right)
{
    left = right = strip.gain;
    if (strip.pan < 0.0f)
        right = (strip.pan + 1.0f) * strip.gain;
    else if (strip.pan > 0.0f)
        left = (1.0f - strip.pan) * strip.gain;
}

void applyMixer(juce::AudioBuffer<float>& buffer, Strip const& strip)
{
    float left, right;
    mixerGains(strip, left, right);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        if (float const gain = (c & 1) == 0 ? left : right; gain != 1.0f)
            juce::FloatVectorOperations::multiply(buffer.getWritePointer(c), gain, buffer.getNumSamples());
}

bool allFinite(juce::AudioBuffer<float> const& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples() && !buffer.hasBeenCleared(); ++i)
            if (!std::isfinite(buffer.getSample(c, i)))
                return false;
    return true;
}

float peak(juce::AudioBuffer<float> const& buffer, int channel)
{
    float level = 0.0f;
    for (int i = 0; i < buffer.getNumSamples() && !buffer.hasBeenCleared(); ++i)
        level = std::max(level, std::abs(buffer.getSample(channel, i)));
    return level;
}

void expectSameBits(juce::AudioBuffer<float> const& got, juce::AudioBuffer<float> const& want, char const* what)
{
    ASSERT_EQ(got.hasBeenCleared(), want.hasBeenCleared()) << what;
    if (want.hasBeenCleared())
        return;
    ASSERT_EQ(got.getNumChannels(), want.getNumChannels()) << what;
    for (int c = 0; c < want.getNumChannels(); ++c)
        EXPECT_EQ(
            std::memcmp(got.getReadPointer(c), want.getReadPointer(c), sizeof(float) * (size_t) want.getNumSamples()),
            0)
            << what << ", channel " << c;
}

void expectLevel(AudioSource& node, int channel, float want, char const* what)
{
    float const got = node.levelMeter().getLevel(channel);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof(float)), 0)
        << what << ", level " << channel << ": " << got << " vs " << want;
}

struct RenderCase
{
    char const* what;
    std::vector<Content> leaves;
    std::vector<Strip> leafStrips;
    std::vector<float> sendLevels; // one per leaf, 0: no send
    Strip group, ret;
    int blocks = 3;
    int silentFrom = -1; // from this block on the group's gain is 0: its leaves send nothing
};
} // namespace node_render_sum_test
} // namespace

/*  root
      ├── group ── leaves       each leaf may send to r
      └── returns ── r          an effect return without effects
    What every node outputs and meters, block after block, must be what the plain sequence
    of JUCE calls gives for the same tree, bit for bit: the sums into a clear node, the
    sends into a clear input, the gains applied in the meter's pass, the return's first
    input written over its output instead of clearing and adding, and its mixer applied in
    its finite check.
*/
TEST(NodeRenderSumTest, EveryNodeGivesWhatThePlainCallsGive)
{
    using namespace node_render_sum_test;
    std::vector<RenderCase> const cases = {
        { "stereo leaves, unity gains", { {}, {} }, { {}, {} }, { 1.0f, 1.0f }, {}, {} },
        { "gains and pans everywhere",
          { {}, {}, {} },
          { { 0.5f, -0.5f }, { 0.25f, 0.3f }, { 0.75f, 0.0f } },
          { 0.5f, 0.25f, 0.0f },
          { 0.5f, 0.2f },
          { 0.5f, -0.25f } },
        { "a silent first leaf: the second is the one copied",
          { { 2, true }, {} },
          { {}, { 0.5f, 0.0f } },
          { 1.0f, 0.5f },
          { 0.5f, 0.0f },
          {} },
        { "every leaf silent", { { 2, true }, { 2, true } }, { {}, {} }, { 1.0f, 1.0f }, {}, {} },
        { "a mono and a three-channel leaf",
          { { 1 }, { 3 } },
          { { 0.5f, 0.4f }, { 1.0f, -0.6f } },
          { 0.0f, 0.5f },
          { 0.75f, 0.0f },
          { 0.5f, 0.0f } },
        { "a leaf holding an infinity",
          { {}, { 2, false, std::numeric_limits<float>::infinity() } },
          { {}, {} },
          { 0.5f, 0.5f },
          { 0.5f, 0.0f },
          {},
          1 },
        { "the sends fall silent after the first block",
          { {}, {} },
          { {}, { 0.5f, 0.3f } },
          { 0.5f, 0.25f },
          { 0.5f, 0.0f },
          { 0.5f, 0.0f },
          3,
          1 },
        { "a leaf holding a NaN first",
          { { 2, false, notANumber }, {} },
          { { 0.5f, 0.0f }, {} },
          { 0.5f, 0.5f },
          {},
          {},
          1 },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        AudioSource root, group;
        AudioSource::Returns returns;
        auto* const r = new AudioSource::Return();
        r->setAudioParent(&returns, -1);
        group.setAudioParent(&root, -1);
        returns.setAudioParent(&root, -1);
        std::vector<std::unique_ptr<ContentLeaf>> leaves;
        for (size_t k = 0; k < c.leaves.size(); ++k)
        {
            leaves.push_back(std::make_unique<ContentLeaf>((int) k, c.leaves[k]));
            leaves.back()->setAudioParent(&group, -1);
            leaves.back()->setGain(c.leafStrips[k].gain, false);
            leaves.back()->setPan(c.leafStrips[k].pan);
            if (c.sendLevels[k] != 0.0f)
                leaves.back()->send(r, c.sendLevels[k]);
        }
        group.setGain(c.group.gain, false);
        group.setPan(c.group.pan);
        r->setGain(c.ret.gain, false);
        r->setPan(c.ret.pan);

        OfflineRender render(root);
        render.prepare(64, 48000.0);
        for (size_t k = 0; k < c.leaves.size(); ++k)
            if (c.leaves[k].channels != 2)
                leaves[k]->reallocateOutputBuffer(c.leaves[k].channels, 64);

        for (int b = 0; b < c.blocks; ++b)
        {
            Strip groupStrip = c.group;
            if (c.silentFrom >= 0 && b >= c.silentFrom)
            {
                groupStrip.gain = 0.0f;
                group.setGain(0.0f, false);
            }
            render.renderBlock();

            juce::AudioBuffer<float> groupWant(2, 64), input(2, 64), returnWant(2, 64);
            groupWant.clear();
            input.clear();
            returnWant.clear();
            for (size_t k = 0; k < leaves.size(); ++k)
            {
                auto const& content = c.leaves[k];
                juce::AudioBuffer<float> want(content.channels, 64);
                want.clear();
                if (!content.silent)
                {
                    for (int ch = 0; ch < content.channels; ++ch)
                        for (int i = 0; i < 64; ++i)
                            want.setSample(ch, i, signal((int) k, b, ch, i));
                    if (content.bad != 0.0f)
                        want.setSample(content.channels - 1, 13, content.bad);
                    applyMixer(want, c.leafStrips[k]);
                }
                bool const overload = !allFinite(want);
                if (overload)
                    want.clear();
                expectSameBits(leaves[k]->getOutputBuffer(), want, "leaf");
                EXPECT_EQ(leaves[k]->isMuted(), overload) << "a non-finite block mutes its node, leaf " << k;
                if (!overload)
                    for (int ch = 0; ch < std::min(2, content.channels); ++ch)
                        expectLevel(*leaves[k], ch, peak(want, ch), "leaf");
                if (!want.hasBeenCleared())
                {
                    for (int ch = 0; ch < std::min(2, content.channels); ++ch)
                        groupWant.addFrom(ch, 0, want, ch, 0, 64);
                    if (c.sendLevels[k] != 0.0f)
                        for (int ch = 0; ch < 2; ++ch)
                            input.addFrom(ch, 0, want, ch, 0, 64, c.sendLevels[k] * groupStrip.gain);
                }
            }
            if (!groupWant.hasBeenCleared())
                applyMixer(groupWant, groupStrip);
            expectSameBits(group.getOutputBuffer(), groupWant, "group");
            for (int ch = 0; ch < 2; ++ch)
                expectLevel(group, ch, peak(groupWant, ch), "group");
            for (int ch = 0; ch < 2; ++ch)
                returnWant.addFrom(ch, 0, input, ch, 0, 64);
            if (!returnWant.hasBeenCleared())
                applyMixer(returnWant, c.ret);
            expectSameBits(r->getOutputBuffer(), returnWant, "return");
            EXPECT_FALSE(r->isMuted());
            for (int ch = 0; ch < 2; ++ch)
                expectLevel(*r, ch, peak(returnWant, ch), "return");
            // Each block's levels on their own: the viewer's reset after every read.
            for (auto* node : { (AudioSource*) &group, (AudioSource*) r })
                node->levelMeter().m_reset = true;
            for (auto& leaf : leaves)
                leaf->levelMeter().m_reset = true;
        }
        render.release();
    }
}
