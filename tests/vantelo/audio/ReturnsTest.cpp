/*
 * Tests effect returns: nodes send a scaled copy of their output to a return, which collects it in
 * one input per audio thread, sums those inputs when it renders and then empties them. The first
 * tests use leaves with a constant output of 1.0, so a return's first sample is simply the sum of
 * the send levels that reached it. Later ones compare direct sends bit for bit with a reference
 * mix, and follow the tail of real effects until the return falls asleep and is woken again. Trees
 * are built first, then prepared, then rendered block by block.
 */
#include "support/audio/OfflineRender.h"
#include "support/audio/TestInstrument.h"

#include "vantelo/audio/Returns.h"
#include "vantelo/audio/AudioPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using testing_support::firstSample;
using testing_support::makeTestInstrument;
using testing_support::OfflineRender;
using vantelo::AudioSource;

namespace
{
/*  root
      ├── group ── s1, s2       DC 1.0 leaves that send to r1
      ├── solo                  another leaf under the root
      └── returns ── r1, r2     effect returns without effects
    Rendered with two pretend audio threads; s2 renders on thread 1.
*/
struct ReturnsFixture : ::testing::Test
{
    ReturnsFixture()
    {
        group.setAudioParent(&root, -1);
        for (auto* leaf : { &s1, &s2 })
        {
            leaf->setInstrument(makeTestInstrument().instrument, false);
            leaf->setAudioParent(&group, -1);
        }
        // This member is the leaf drawn as "solo" in the diagram above.
        other.setInstrument(makeTestInstrument().instrument, false);
        other.setAudioParent(&root, -1);
        returns.setAudioParent(&root, -1);
        r1 = new AudioSource::Return();
        r1->setName("R1");
        r1->setAudioParent(&returns, -1);
        r2 = new AudioSource::Return();
        r2->setName("R2");
        r2->setAudioParent(&returns, -1);
        // Prepared once the tree is complete, so that the returns are part of it when the two
        // threads' inputs are set up.
        render.prepare(64, 48000.0);
        render.assignThread(s2, 1);
    }

    float r1Out() { return firstSample(r1->getOutputBuffer(), 0); }

    AudioSource root, group, s1, s2, other;
    AudioSource::Returns returns;
    AudioSource::Return* r1 = nullptr;
    AudioSource::Return* r2 = nullptr;
    // Declared last because it refers to root: it is constructed after the nodes above and
    // destroyed before them.
    OfflineRender render { root, 2 };
};
} // namespace

TEST_F(ReturnsFixture, SendsFromTwoThreadsAreSummed)
{
    EXPECT_EQ(r1->getNumInputs(), 2) << "one input per audio thread";
    // The leaves render on different threads, so the two sends land in different inputs: 1.0 * 0.5
    // + 1.0 * 0.25 = 0.75.
    s1.send(r1, 0.5f);
    s2.send(r1, 0.25f);
    render.renderBlock();
    EXPECT_FLOAT_EQ(r1Out(), 0.75f);
    EXPECT_FLOAT_EQ(firstSample(r1->getOutputBuffer(), 1), 0.75f);
    EXPECT_EQ(firstSample(r2->getOutputBuffer(), 0), 0.0f);

    // The same again next block: inputs are emptied after each render.
    render.renderBlock();
    EXPECT_FLOAT_EQ(r1Out(), 0.75f);

    // The return's own gain applies after the sum.
    r1->setGain(0.5f, false);
    render.renderBlock();
    EXPECT_FLOAT_EQ(r1Out(), 0.375f);
}

TEST_F(ReturnsFixture, SendLevelIsScaledByTheParentGain)
{
    // The leaf's 1.0 times the send level 0.5 times the group's gain 0.5 gives 0.25.
    s1.send(r1, 0.5f);
    group.setGain(0.5f, false);
    render.renderBlocks(2);
    EXPECT_FLOAT_EQ(r1Out(), 0.25f);
}

TEST_F(ReturnsFixture, SendLevelsAreSetChangedAndRemoved)
{
    s1.send(r2, 0.3f);
    s1.send(r1, 0.5f);
    ASSERT_EQ(s1.getSends().size(), 2u);
    // Sends are kept in the order they were added, while m_returnIndex is the return's place in
    // its container: r2 was attached second and so has index 1.
    EXPECT_EQ(s1.getSends()[0]->m_returnIndex, 1);
    EXPECT_EQ(s1.getSends()[1]->m_returnIndex, 0);

    s1.send(r1, 0.4f);
    ASSERT_EQ(s1.getSends().size(), 2u) << "a second send to a return changes the level";
    EXPECT_FLOAT_EQ(s1.getSends()[1]->m_level, 0.4f);

    // Level 0 removes the send instead of keeping a silent one, and the send to r1 moves up to the
    // front.
    s1.send(r2, 0.0f);
    ASSERT_EQ(s1.getSends().size(), 1u);
    EXPECT_EQ(s1.getSends()[0]->m_pReturn, r1);
}

TEST_F(ReturnsFixture, NoSendsWhileTheParentIsNotAlive)
{
    // Made once and left in place through all the cases. What stops it is the state of the nodes
    // above, so undoing that state must bring the 0.5 back without a new send.
    s1.send(r1, 0.5f);
    struct Case
    {
        const char* what;
        std::function<void(ReturnsFixture&)> apply, undo;
    };
    const std::vector<Case> cases = {
        { "muted parent", [](ReturnsFixture& f) { f.group.setMute(true); },
          [](ReturnsFixture& f) { f.group.setMute(false); } },
        { "parent silenced by a sibling's solo", [](ReturnsFixture& f) { f.other.setSolo(true, false); },
          [](ReturnsFixture& f) { f.other.setSolo(false, false); } },
        { "muted grandparent", [](ReturnsFixture& f) { f.root.setMute(true); },
          [](ReturnsFixture& f) { f.root.setMute(false); } },
    };
    for (auto const& c : cases)
    {
        c.apply(*this);
        render.renderBlock();
        EXPECT_FALSE(s1.getOutputBuffer().hasBeenCleared()) << c.what << ": the node itself still renders";
        EXPECT_EQ(r1Out(), 0.0f) << c.what;
        // True means the return dealt with the block on the spot. It can do so here because no
        // input holds anything.
        EXPECT_TRUE(r1->rapidCreateNextAudioBlock()) << c.what << ": nothing received, no worker needed";
        c.undo(*this);
        render.renderBlock();
        EXPECT_FLOAT_EQ(r1Out(), 0.5f) << c.what << " undone";
    }
}

TEST_F(ReturnsFixture, MutedReturnIgnoresSends)
{
    s1.send(r1, 0.5f);
    r1->setMute(true);
    // If the return kept what it was sent while muted, these five blocks would add 2.5 to the 0.5
    // expected after unmuting.
    render.renderBlocks(5);
    EXPECT_EQ(r1Out(), 0.0f);
    r1->setMute(false);
    render.renderBlock();
    EXPECT_FLOAT_EQ(r1Out(), 0.5f) << "nothing piled up while muted";
}

TEST_F(ReturnsFixture, SilencedReturnOutputsOneBlockWhenReleased)
{
    struct Case
    {
        const char* what;
        std::function<void(ReturnsFixture&, bool)> silence;
        bool rendered; // whether the return still renders (silently) meanwhile
    };
    const std::vector<Case> cases = {
        { "silenced by a soloed sibling", [](ReturnsFixture& f, bool on) { f.r2->setSolo(on, false); }, true },
        { "container bypassed", [](ReturnsFixture& f, bool on) { f.returns.setByPass(on); }, false },
    };
    s1.send(r1, 0.5f);
    for (auto const& c : cases)
    {
        c.silence(*this, true);
        // Fifty blocks at 0.5 would add up to 25 if the inputs were not emptied or overwritten
        // while the return is silenced.
        render.renderBlocks(50);
        // A return under a bypassed container is not rendered, so its output buffer says nothing
        // about this block and is not checked.
        if (c.rendered)
        {
            EXPECT_EQ(r1Out(), 0.0f) << c.what;
        }

        c.silence(*this, false);
        render.renderBlock();
        EXPECT_FLOAT_EQ(r1Out(), 0.5f) << c.what << ": exactly one block's worth, not fifty";
        EXPECT_FALSE(r1->isMuted()) << c.what << ": no overload on release";
    }
}

TEST_F(ReturnsFixture, DestroyedReturnTakesTheSendsWithIt)
{
    s1.send(r1, 0.5f);
    s2.send(r2, 0.5f);
    // Deleted while s1 still refers to it: the return has to remove itself from its senders, or
    // the next render would follow a dangling pointer. The send from s2 to the other return must
    // survive.
    delete r1;
    r1 = nullptr;
    ASSERT_TRUE(s1.getSends().empty());
    EXPECT_EQ(s2.getSends().size(), 1u);
    render.renderBlocks(2);
    EXPECT_FLOAT_EQ(firstSample(r2->getOutputBuffer(), 0), 0.5f);
}

TEST_F(ReturnsFixture, MeterOfAnIdleReturnIsResetWithoutAWorker)
{
    s1.send(r1, 0.5f);
    render.renderBlock();
    EXPECT_FLOAT_EQ(r1->levelMeter().getLevel(0), 0.5f);
    s1.send(r1, 0.0f);
    // Asks the meter to reset. With its only send removed, the return has nothing to process, yet
    // the next block must still carry out the request and clear the flag.
    r1->levelMeter().m_reset = true;
    render.renderBlock();
    EXPECT_EQ(r1->levelMeter().getLevel(0), 0.0f);
    EXPECT_FALSE(r1->levelMeter().m_reset.load());
}

TEST(ReturnsDefaultTest, CreateDefaultMakesFourReturnsWithOneEffectEach)
{
    auto container = AudioSource::Returns::createDefault("X");
    EXPECT_EQ(container->getName(), "X");
    EXPECT_EQ(container->proc(), AudioSource::procReturns);
    std::vector<juce::String> names, effects;
    for (auto* child : container->getChildren())
    {
        names.push_back(child->getName());
        EXPECT_EQ(child->proc(), AudioSource::procReturns);
        EXPECT_FALSE(child->isByPass());
        // Fatal on purpose, since the first effect is read by index just below.
        ASSERT_EQ(child->getChain(AudioSource::chainPost).size(), 1u);
        EXPECT_TRUE(child->getChain(AudioSource::chainPre).empty());
        effects.push_back(child->getChain(AudioSource::chainPost)[0]->getName());
    }
    EXPECT_EQ(names, (std::vector<juce::String> { "Reverb 1", "Reverb 2", "Chorus", "Delay" }));
    EXPECT_EQ(effects, (std::vector<juce::String> { "Reverb", "Reverb", "Chorus", "Delay" }));
}

// Each case mixes its sends twice, once with plain addFrom calls as the reference and once through
// Return::send, and the two outputs must agree to the bit. The tree's own nodes send nothing here,
// so the return receives just what the case lists.
TEST_F(ReturnsFixture, ASendAddsItsPairAsAddFromWould)
{
    // Four-channel sources (a percussion node sends its pairs from channel 2 on) holding a
    // signed zero, so that a copy and an add into a clear input differ.
    auto makeSource = [](int samples, float phase) {
        juce::AudioBuffer<float> buffer(4, samples);
        // The offset of 7 samples per channel makes the channels differ, so a send that reads the
        // wrong pair would be noticed.
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < samples; ++i)
                buffer.setSample(c, i, 0.4f * std::sin(phase + 0.1f * (float) (i + 7 * c)));
        buffer.setSample(0, 5, -0.0f);
        buffer.setSample(2, 9, -0.0f);
        return buffer;
    };
    auto a = makeSource(64, 0.0f), b = makeSource(64, 1.0f), shorter = makeSource(37, 2.0f);
    juce::AudioBuffer<float> cleared(4, 64);
    cleared.clear();

    struct Send
    {
        int thread;
        juce::AudioBuffer<float>* source;
        int firstChannel;
        float level;
        // Whether the reference mix includes this send. Those marked false must leave the return's
        // inputs untouched.
        bool taken;
    };
    struct Case
    {
        const char* what;
        std::vector<Send> sends;
    };
    // A send reads two neighbouring channels. With four channels, 0 to 3, a first channel of 3
    // would need a fifth, and with two audio threads only 0 and 1 are valid. The last case ends
    // with a valid send to show that the ignored ones before it do no harm.
    const std::vector<Case> cases = {
        { "one send at level 1", { { 0, &a, 0, 1.0f, true } } },
        { "one send, scaled", { { 0, &a, 0, 0.5f, true } } },
        { "a negative level", { { 1, &b, 0, -1.0f, true } } },
        { "two sends into one input, one into the other",
          { { 0, &a, 0, 0.5f, true }, { 0, &b, 2, 1.0f, true }, { 1, &b, 0, 0.25f, true } } },
        { "a percussion pair", { { 1, &a, 2, 0.75f, true }, { 1, &b, 2, 1.0f, true } } },
        { "a shorter source", { { 0, &shorter, 0, 0.5f, true }, { 0, &a, 0, 1.0f, true } } },
        { "ignored: level 0, a clear source, channels or thread outside",
          { { 0, &a, 0, 0.0f, false },
            { 0, &cleared, 0, 1.0f, false },
            { 0, &a, 3, 1.0f, false },
            { 0, &a, -1, 1.0f, false },
            { 2, &a, 0, 1.0f, false },
            { -1, &a, 0, 1.0f, false },
            { 0, nullptr, 0, 1.0f, false },
            { 1, &b, 0, 0.5f, true } } },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // What one addFrom per channel into per-thread inputs, then into the output, gives.
        juce::AudioBuffer<float> inputs[2] = { juce::AudioBuffer<float>(2, 64), juce::AudioBuffer<float>(2, 64) };
        for (auto& input : inputs)
            input.clear();
        for (auto const& send : c.sends)
            if (send.taken)
                for (int k = 0; k < 2; ++k)
                    inputs[send.thread].addFrom(k, 0, *send.source, send.firstChannel + k, 0,
                                                juce::jmin(64, send.source->getNumSamples()), send.level);
        juce::AudioBuffer<float> expected(2, 64);
        expected.clear();
        for (auto const& input : inputs)
            for (int k = 0; k < 2; ++k)
                expected.addFrom(k, 0, input, k, 0, 64);

        // Calls the return directly from the test thread, with the thread number as a plain
        // argument that picks the input.
        for (auto const& send : c.sends)
            r1->send(send.thread, send.source, send.firstChannel, send.level);
        // The render also empties the inputs, so the next case starts from nothing.
        render.renderBlock();

        auto const& out = r1->getOutputBuffer();
        ASSERT_EQ(out.hasBeenCleared(), expected.hasBeenCleared());
        // Compares bytes because == treats 0.0 and -0.0 as equal. Adding -0.0 to a clear input
        // gives 0.0, whereas copying it would keep the sign.
        for (int k = 0; k < 2 && !expected.hasBeenCleared(); ++k)
            EXPECT_EQ(std::memcmp(out.getReadPointer(k), expected.getReadPointer(k), sizeof(float) * 64), 0)
                << "channel " << k;
    }
}

namespace
{
constexpr double kTailRate = 24000.0;
constexpr int kTailBlock = 512;

/*  root ── source (a 0.5 sine, sending to ret)
         └── returns ── ret (one built-in effect)
*/
struct TailTree
{
    explicit TailTree(int nativeId)
    {
        ret = new AudioSource::Return();
        ret->insertEffect(AudioSource::chainPost, -1, vantelo::InstanceFactory::get().createNativeEffect(nativeId));
        ret->setAudioParent(&returns, -1);
        play();
        source.setAudioParent(&root, -1);
        returns.setAudioParent(&root, -1);
        render.prepare(kTailBlock, kTailRate);
        // Sent at full level after the tree is prepared. The send belongs to the source node, so
        // it stays when play() swaps the instrument.
        source.send(ret, 1.0f);
    }

    // A new sine from phase 0.
    void play()
    {
        auto test = makeTestInstrument({ testing_support::TestProcessor::Wave::sine, 0.5f });
        // Refers to the processor of the latest instrument, so it has to be read again after each
        // play().
        processor = test.processor;
        source.setInstrument(test.instrument, false);
    }

    juce::AudioBuffer<float> const& out() const { return ret->getOutputBuffer(); }

    AudioSource root, source;
    AudioSource::Returns returns;
    AudioSource::Return* ret = nullptr;
    testing_support::TestProcessor* processor = nullptr;
    OfflineRender render { root, 1 };
};

struct TailCase
{
    char const* name;
    int nativeId;
    bool modulated;
};

// Lets GoogleTest show the effect's name for the parameter instead of its raw bytes.
void PrintTo(TailCase const& c, std::ostream* os)
{
    *os << c.name;
}

class ReturnsTail : public ::testing::TestWithParam<TailCase>
{};
} // namespace

/*  A sender that falls silent (its block marked clear, so it sends nothing) leaves the
    return's effect to ring out exactly as one that goes on sending zeros does; once the
    tail has stayed under the floor for the hold, the return sleeps; a sound sent then
    plays as it would have, but for what the tail held under the floor (and a chorus's
    sweep, which stands still while asleep).
*/
TEST_P(ReturnsTail, PlaysOutAfterTheLastSendAndSleepsUnderTheFloor)
{
    // Two identical trees run in step. The one that goes on sending zeros never stops feeding its
    // effect and serves as the reference for the one that stops sending.
    TailTree fallsSilent(GetParam().nativeId), sendsZeros(GetParam().nativeId);
    // Counts whole blocks and rounds down: one second is 24000 / 512 = 46 blocks, and half a
    // second is 23.
    auto const blocksOf = [](double seconds) { return static_cast<int>(seconds * kTailRate) / kTailBlock; };
    // The negated comparison also rejects NaN, which would slip through a plain "greater than
    // tolerance" test.
    auto const samePair = [](juce::AudioBuffer<float> const& a, juce::AudioBuffer<float> const& b, float tolerance) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kTailBlock; ++i)
                if (!(std::abs(a.getSample(c, i) - b.getSample(c, i)) <= tolerance))
                    return false;
        return true;
    };

    for (int b = 0; b < blocksOf(1.0); ++b)
    {
        fallsSilent.render.renderBlock();
        sendsZeros.render.renderBlock();
    }
    // Makes sure the effect is sounding before the sender stops, since a silent tail would make
    // the rest meaningless.
    ASSERT_GT(fallsSilent.out().getMagnitude(0, kTailBlock), 0.01f);

    // Removing the instrument leaves the source's block marked clear, while the other tree keeps
    // its instrument and renders zeros at level 0.
    fallsSilent.source.setInstrument(nullptr, false);
    sendsZeros.processor->setLevel(0.0f);
    int tailBlocks = 0;
    // Bounded at 30 seconds, or 1406 blocks, so that a tail that never dies fails the check below
    // instead of looping forever. Up to the moment of sleep the outputs must match with no
    // tolerance.
    for (; tailBlocks < blocksOf(30.0) && fallsSilent.ret->isRinging(); ++tailBlocks)
    {
        fallsSilent.render.renderBlock();
        sendsZeros.render.renderBlock();
        ASSERT_TRUE(samePair(fallsSilent.out(), sendsZeros.out(), 0.0f)) << "tail block " << tailBlocks;
    }
    EXPECT_FALSE(fallsSilent.ret->isRinging()) << "the tail never ended";
    EXPECT_GE(tailBlocks, blocksOf(AudioSource::Return::kTailHoldSeconds)) << "held for the hold at least";
    for (int b = 0; b < blocksOf(1.0); ++b)
    {
        fallsSilent.render.renderBlock();
        sendsZeros.render.renderBlock();
        ASSERT_TRUE(fallsSilent.out().hasBeenCleared()) << "asleep, block " << b;
        // While one return sleeps, the reference must stay under the floor, which shows that
        // nothing above that level was cut off.
        ASSERT_LT(sendsZeros.out().getMagnitude(0, kTailBlock), AudioSource::Return::kTailFloor) << "block " << b;
    }

    // Both sines restart at phase 0, so the inputs match again and a difference can only come from
    // what the effects hold.
    fallsSilent.play();
    sendsZeros.play();
    std::vector<float> woken, expected;
    for (int b = 0; b < blocksOf(0.5); ++b)
    {
        fallsSilent.render.renderBlock();
        sendsZeros.render.renderBlock();
        woken.push_back(fallsSilent.out().getMagnitude(0, kTailBlock));
        expected.push_back(sendsZeros.out().getMagnitude(0, kTailBlock));
        // The sleeping return lost whatever its tail held under the floor, so the match is now
        // within ten times that floor instead of exact. A modulated effect is left out because its
        // sweep has fallen out of step.
        if (!GetParam().modulated)
        {
            ASSERT_TRUE(samePair(fallsSilent.out(), sendsZeros.out(), 10.0f * AudioSource::Return::kTailFloor))
                << "woken, block " << b;
        }
    }
    // The chorus's sweep stood still while asleep: the same sound at another point of it,
    // no louder than the sweep ever makes it.
    float const loudest = *std::max_element(expected.begin(), expected.end());
    for (size_t b = 0; b < woken.size(); ++b)
        EXPECT_LE(woken[b], 1.25f * loudest) << "woken, block " << b;
    // The upper bound alone would also accept silence, so this checks that the return really woke.
    EXPECT_GT(woken.back(), 0.01f);
}

// Only the chorus is marked as modulated, which limits it to the loudness checks after waking. The
// names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(BuiltInEffects, ReturnsTail,
                         ::testing::Values(TailCase { "Reverb", 1, false }, TailCase { "Chorus", 2, true },
                                           TailCase { "Delay", 3, false }),
                         [](auto const& testInfo) { return std::string(testInfo.param.name); });
