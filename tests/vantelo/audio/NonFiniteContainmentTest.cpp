#include "support/audio/OfflineRender.h"
#include "support/audio/TestInstrument.h"

#include "vantelo/audio/Returns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
namespace non_finite_test
{
using testing_support::makeTestInstrument;
using testing_support::OfflineRender;
using testing_support::TestProcessor;
using vantelo::AudioSource;

bool allFinite(juce::AudioBuffer<float> const& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(c, i)))
                return false;
    return true;
}

/*  root
      ├── leaf       DC from a test instrument, sends to "Reverb 1"
      ├── sibling    DC 0.25, sends to "Reverb 1"
      └── returns    the default returns, with the built-in reverb in "Reverb 1"
*/
struct NonFiniteFixture : ::testing::Test
{
    NonFiniteFixture()
    {
        returns = AudioSource::Returns::createDefault("Returns (M)");
        AudioSource::m_pReturns = returns.get();
        reverb = returns->findReturn("Reverb 1");

        TestProcessor::Options options;
        options.level = 0.5f;
        auto made = makeTestInstrument(options);
        processor = made.processor;
        leaf.setInstrument(made.instrument, false);
        leaf.setAudioParent(&root, -1);
        options.level = 0.25f;
        sibling.setInstrument(makeTestInstrument(options).instrument, false);
        sibling.setAudioParent(&root, -1);
        returns->setAudioParent(&root, -1);
        leaf.send(reverb, 0.5f);
        sibling.send(reverb, 0.5f);
        render.prepare(64, 48000.0);
    }

    ~NonFiniteFixture() override
    {
        render.release();
        AudioSource::m_pReturns = nullptr;
    }

    AudioSource root, leaf, sibling;
    std::unique_ptr<AudioSource::Returns> returns;
    AudioSource::Return* reverb = nullptr;
    TestProcessor* processor = nullptr;
    OfflineRender render { root };
};
} // namespace non_finite_test
} // namespace

using namespace non_finite_test;

// One block of an infinity or a NaN from a leaf, then ordinary audio: it never reaches
// the master or the reverb, and the leaf is muted as for an overload.
TEST_F(NonFiniteFixture, ANonFiniteBlockIsCaughtBeforeItIsMixedOrSent)
{
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE(bad);
        leaf.setMute(false);
        render.renderBlocks(4);
        ASSERT_FALSE(leaf.isMuted());

        processor->setLevel(bad);
        auto const& master = render.renderBlock();
        EXPECT_TRUE(allFinite(master)) << "the block with the bad leaf";
        EXPECT_TRUE(allFinite(reverb->getOutputBuffer()));
        EXPECT_TRUE(leaf.isMuted()) << "muted on the message thread, as for an overload";
        EXPECT_TRUE(leaf.getOutputBuffer().hasBeenCleared());

        processor->setLevel(0.5f);
        for (int block = 0; block < 400; ++block)
        {
            auto const& out = render.renderBlock();
            ASSERT_TRUE(allFinite(out)) << "block " << block << " after";
            ASSERT_TRUE(allFinite(reverb->getOutputBuffer())) << "block " << block << " after";
        }
        EXPECT_FALSE(reverb->isMuted());
        EXPECT_FALSE(reverb->getOutputBuffer().hasBeenCleared()) << "the sibling still plays through the reverb";
        EXPECT_FALSE(sibling.isMuted());
    }
}

// A return that is sent a non-finite block (here straight through send(), as a
// percussion instrument's extra pairs or an overflowing sum would bring it) drops it
// before its reverb, keeps playing and is not muted; and so does a return without
// effects, whose block is checked on a path of its own.
TEST_F(NonFiniteFixture, AReturnThatReceivesOneIsResetAndPlaysOn)
{
    for (bool const withEffects : { true, false })
    {
        SCOPED_TRACE(withEffects ? "with its reverb" : "without effects");
        if (!withEffects)
            reverb->removeEffects(AudioSource::chainPost);
        ASSERT_EQ(reverb->getChain(AudioSource::chainPost).empty(), !withEffects);
        render.renderBlocks(4);
        juce::AudioBuffer<float> bad(2, 64);
        bad.clear();
        bad.setSample(0, 10, std::numeric_limits<float>::quiet_NaN());
        bad.setSample(1, 20, std::numeric_limits<float>::infinity());
        reverb->send(0, &bad, 0, 1.0f);

        auto const& master = render.renderBlock();
        EXPECT_TRUE(allFinite(master));
        EXPECT_TRUE(allFinite(reverb->getOutputBuffer()));
        EXPECT_FALSE(reverb->isMuted());

        for (int block = 0; block < 2; ++block)
            render.renderBlock();
        EXPECT_TRUE(allFinite(reverb->getOutputBuffer()));
        EXPECT_FALSE(reverb->getOutputBuffer().hasBeenCleared()) << "the return plays the senders again";
        for (int block = 0; block < 100; ++block)
            ASSERT_TRUE(allFinite(render.renderBlock())) << "block " << block;
        EXPECT_FALSE(reverb->isMuted());
    }
}
