/*
 * Checks how nodes of a tree affect one another: what solo, mute and bypass leave audible, who
 * keeps an input channel, how nodes are moved, walked and deleted, and which answers may be kept
 * while a block is open. Most tests share one tree whose leaf levels double from 0.1 to 1.6, so
 * the sum at the root tells which leaves were heard. Audibility fades over 24 blocks, so a settled
 * sum is read after 30. Lifetime tests build their own nodes, and tests of kept answers open a
 * ByPassBlock directly.
 */
#include "support/audio/BlockLockProbe.h"
#include "support/audio/OfflineRender.h"
#include "support/audio/TestInstrument.h"

#include "vantelo/audio/AudioSource.h"
#include "vantelo/audio/VInstrument.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

using testing_support::firstSample;
using testing_support::makeTestInstrument;
using testing_support::OfflineRender;
using vantelo::AudioSource;

namespace
{
struct AudioSourceTreeRecorder : AudioSource::Listener
{
    void sourcePropertyChanged(AudioSource* source, void* property) override { changes.emplace_back(source, property); }
    void sourceDestructed(AudioSource* source) override { destructed.push_back(source); }
    // Finds an entry at any position, however old, so a test clears changes right before the step
    // it wants to observe.
    bool saw(AudioSource* source, void const* property) const
    {
        for (auto const& [s, p] : changes)
            if (s == source && p == property)
                return true;
        return false;
    }
    std::vector<std::pair<AudioSource*, void*>> changes;
    std::vector<AudioSource*> destructed;
};

/*  root
      ├── a, b, c          leaves with DC instruments of 0.1, 0.2 and 0.4 (the sum tells them apart)
      └── group
            └── d, e       leaves with DC 0.8 and 1.6 (every sum stays below the overload level)
*/
struct TreeFixture : ::testing::Test
{
    TreeFixture()
    {
        float level = 0.1f;
        // Levels double from leaf to leaf: 0.1, 0.2, 0.4, 0.8, 1.6. No two sets of leaves share a
        // sum, and all five together give 3.1.
        for (auto* leaf : { &a, &b, &c, &d, &e })
        {
            testing_support::TestProcessor::Options options;
            options.level = level;
            level *= 2.0f;
            leaf->setInstrument(makeTestInstrument(options).instrument, false);
        }
        // The order of attaching is the order of the root's children, a, b, c and then group,
        // which the walk test relies on.
        for (auto* leaf : { &a, &b, &c })
            leaf->setAudioParent(&root, -1);
        group.setAudioParent(&root, -1);
        d.setAudioParent(&group, -1);
        e.setAudioParent(&group, -1);
        for (auto* node : { &a, &b, &c, &d, &e, &group })
            node->addListener(&recorder);
        render.prepare(64, 48000.0);
    }
    // The recorder is declared after the nodes and so is destroyed before them. Nodes that still
    // listed it would report their own destruction to a dead listener.
    ~TreeFixture() override
    {
        for (auto* node : { &a, &b, &c, &d, &e, &group })
            node->removeListener(&recorder);
    }

    // The sum at the root after the alive fades have settled, as the set of audible leaves.
    float settledMix()
    {
        // More than the 24 blocks a fade takes, so the result does not depend on the state the
        // tree was in before.
        render.renderBlocks(30);
        return firstSample(root.getOutputBuffer(), 0);
    }

    AudioSource root, a, b, c, group, d, e;
    AudioSourceTreeRecorder recorder;
    OfflineRender render { root };
};
} // namespace

TEST_F(TreeFixture, SoloMuteAndBypassDecideWhatIsHeard)
{
    struct Case
    {
        const char* what;
        std::function<void(TreeFixture&)> apply;
        float mix; // sum of the audible leaves, in tenths
    };
    // In tenths the leaves count 1, 2, 4, 8 and 16. Solo on d silences only its sibling e, which
    // leaves 1 + 2 + 4 + 8 = 15; a bypassed b leaves 31 - 2 = 29; solo on the group leaves 8 + 16
    // = 24.
    const std::vector<Case> cases = {
        { "all", [](TreeFixture&) {}, 31.0f },
        { "solo a", [](TreeFixture& f) { f.a.setSolo(true, false); }, 1.0f },
        { "solo a and b",
          [](TreeFixture& f) {
              f.a.setSolo(true, false);
              f.b.setSolo(true, false);
          },
          3.0f },
        { "solo d is scoped to its siblings", [](TreeFixture& f) { f.d.setSolo(true, false); }, 15.0f },
        { "soloed and muted a is silent and still silences b, c and the group",
          [](TreeFixture& f) {
              f.a.setSolo(true, false);
              f.a.setMute(true);
          },
          0.0f },
        { "muted group", [](TreeFixture& f) { f.group.setMute(true); }, 7.0f },
        { "bypassed group", [](TreeFixture& f) { f.group.setByPass(true); }, 7.0f },
        { "bypassed b", [](TreeFixture& f) { f.b.setByPass(true); }, 29.0f },
        { "solo group", [](TreeFixture& f) { f.group.setSolo(true, false); }, 24.0f },
    };
    for (auto const& testCase : cases)
    {
        // The cases run one after another on the same tree, so each starts by undoing what the
        // previous one set. The root is not reset here, hence a case must not change it.
        for (auto* node : { &a, &b, &c, &d, &e, &group })
        {
            node->setSolo(false, false);
            node->setMute(false);
            node->setByPass(false);
        }
        testCase.apply(*this);
        EXPECT_NEAR(settledMix(), testCase.mix / 10.0f, 1.0e-6f) << testCase.what;
    }
}

TEST_F(TreeFixture, BypassedGroupSkipsItsSubtree)
{
    // Reaches through the instrument to the test processor, whose block counter shows whether d
    // was rendered at all; a silent output alone would not prove that.
    auto* dProcessor = dynamic_cast<testing_support::TestProcessor*>(d.getInstrument()->getInstance());
    ASSERT_NE(dProcessor, nullptr);
    render.renderBlocks(3);
    const int before = dProcessor->blocksProcessed();
    group.setByPass(true);
    EXPECT_TRUE(d.isByPass()) << "a bypassed ancestor bypasses the leaf";
    render.renderBlocks(5);
    EXPECT_EQ(dProcessor->blocksProcessed(), before) << "leaves of a bypassed group are not rendered";
}

TEST_F(TreeFixture, ExclusiveSoloUnsolosSiblingsAndNotifiesThem)
{
    b.setSolo(true, false);
    a.setSolo(true, false);
    EXPECT_TRUE(b.isSoloed()) << "a plain solo leaves siblings soloed";
    // With false the node's ancestors are left out: only its own state and its siblings' solos
    // count.
    EXPECT_TRUE(a.isAlive(false));
    EXPECT_TRUE(b.isAlive(false));
    EXPECT_FALSE(c.isAlive(false));

    // Takes the solo off first so that the exclusive one below is a real change. b stays soloed
    // and is the sibling that has to give way.
    a.setSolo(false, false);
    recorder.changes.clear();
    a.setSolo(true, true);
    EXPECT_TRUE(a.isSoloed());
    EXPECT_FALSE(b.isSoloed());
    EXPECT_TRUE(recorder.saw(&b, b.addressOf(AudioSource::Property::solo))) << "the un-soloed sibling is told";
    EXPECT_TRUE(recorder.saw(&a, a.addressOf(AudioSource::Property::solo)));
}

TEST_F(TreeFixture, AliveFadeTakesTwentyFourBlocks)
{
    render.renderBlock();
    ASSERT_FLOAT_EQ(firstSample(b.getOutputBuffer(), 0), 0.2f);

    b.setMute(true);
    float previous = 0.2f;
    // After n blocks the level is 0.2 * (24 - n) / 24, so block 23 is still above zero and block
    // 24 is the first silent one.
    for (int block = 1; block < 24; ++block)
    {
        render.renderBlock();
        const float level = firstSample(b.getOutputBuffer(), 0);
        EXPECT_LT(level, previous) << "block " << block;
        EXPECT_GT(level, 0.0f) << "block " << block;
        previous = level;
    }
    render.renderBlock();
    EXPECT_FLOAT_EQ(firstSample(b.getOutputBuffer(), 0), 0.0f) << "silent at the 24th block";

    // Fading back in is as smooth.
    b.setMute(false);
    render.renderBlock();
    // The first block after unmuting has already made one step of 24: 0.2 / 24 is about 0.0083.
    // The 23 blocks below complete the fade.
    EXPECT_NEAR(firstSample(b.getOutputBuffer(), 0), 0.2f / 24.0f, 1.0e-6f);
    render.renderBlocks(23);
    EXPECT_FLOAT_EQ(firstSample(b.getOutputBuffer(), 0), 0.2f);
}

TEST_F(TreeFixture, InputChannelsAreExclusiveAmongSiblings)
{
    // b holds the same two channels a will claim, in swapped slots, so a clash is found whichever
    // slot a channel sits in. d holds them too, but under group, outside the reach of the rule.
    b.setInputChannels(1, 0);
    d.setInputChannels(0, 1);
    recorder.changes.clear();

    a.setInputChannels(0, 1);
    EXPECT_EQ(a.getInputChannel(0), 0);
    EXPECT_EQ(a.getInputChannel(1), 1);
    EXPECT_EQ(b.getInputChannel(0), -1) << "the sibling that used channel 0 loses both slots";
    EXPECT_EQ(b.getInputChannel(1), -1);
    EXPECT_EQ(d.getInputChannel(0), 0) << "nodes under another parent keep theirs";
    EXPECT_TRUE(recorder.saw(&b, b.addressOf(AudioSource::Property::inputChannels)));
    EXPECT_TRUE(recorder.saw(&a, a.addressOf(AudioSource::Property::inputChannels)));

    // -1 claims nothing.
    c.setInputChannels(2, -1);
    a.setInputChannels(3, -1);
    // Both nodes have -1 in the second slot; if that counted as a shared channel, c would have
    // lost its channel 2.
    EXPECT_EQ(c.getInputChannel(0), 2);
}

TEST_F(TreeFixture, DeviceInputFeedsTheLeaf)
{
    AudioSource input;
    input.setAudioParent(&root, -1);
    // A node with neither instrument nor input channel counts as bypassed; assigning a channel is
    // enough to make it render.
    EXPECT_TRUE(input.isByPass()) << "nothing to render";
    input.setInputChannels(1, -1);
    EXPECT_FALSE(input.isByPass());

    // Different levels per channel show where each sample came from. The device buffer is built on
    // pointers into these vectors, so they have to outlive the blocks rendered from it.
    std::vector<float> ch0(64, 0.25f), ch1(64, 0.5f);
    const float* channels[] = { ch0.data(), ch1.data() };
    AudioSource::InputBuffer device { channels, 2, 64 };
    render.renderBlock(&device);
    EXPECT_FLOAT_EQ(firstSample(input.getOutputBuffer(), 0), 0.5f) << "mono input feeds both sides";
    EXPECT_FLOAT_EQ(firstSample(input.getOutputBuffer(), 1), 0.5f);

    input.setInputChannels(1, 0);
    render.renderBlock(&device);
    // The slots pick the device channels: slot 0 takes channel 1 (0.5) for the left side and slot
    // 1 takes channel 0 (0.25) for the right. Reading the input node's own buffer keeps the other
    // leaves out of the result.
    EXPECT_FLOAT_EQ(firstSample(input.getOutputBuffer(), 0), 0.5f);
    EXPECT_FLOAT_EQ(firstSample(input.getOutputBuffer(), 1), 0.25f);
}

TEST_F(TreeFixture, TreeOperations)
{
    // Re-attaching under the same parent keeps one entry.
    a.setAudioParent(&root, 0);
    EXPECT_EQ(std::count(root.getChildren().begin(), root.getChildren().end(), &a), 1);

    // Moving between parents; an index places the node.
    c.setAudioParent(&group, 0);
    ASSERT_EQ(group.getChildren().size(), 3u);
    EXPECT_EQ(group.getChildren()[0], &c);
    EXPECT_EQ(c.getAudioParent(), &group);
    // Moving under another prepared parent leaves the node ready to render, with no further call
    // to prepare.
    EXPECT_TRUE(c.isPrepared());

    // Detaching from a prepared parent releases.
    c.setAudioParent(nullptr, -1);
    EXPECT_EQ(c.getAudioParent(), nullptr);
    EXPECT_FALSE(c.isPrepared());

    // The walk: pre-order; skip and stop.
    std::vector<AudioSource*> seen;
    root.callbackOnAudioSources([&](AudioSource* node) {
        seen.push_back(node);
        return AudioSource::callbackDescend;
    });
    // The root itself is not passed to the callback, and c is absent because it was detached
    // above.
    EXPECT_EQ(seen, (std::vector<AudioSource*> { &a, &b, &group, &d, &e }));
    seen.clear();
    root.callbackOnAudioSources([&](AudioSource* node) {
        seen.push_back(node);
        // Skip still reports the group itself; only what lies below it is left out.
        return node == &group ? AudioSource::callbackSkip : AudioSource::callbackDescend;
    });
    EXPECT_EQ(seen, (std::vector<AudioSource*> { &a, &b, &group }));
    seen.clear();
    // A stopped walk returns false, and e, which would follow d, is not reached.
    EXPECT_FALSE(root.callbackOnAudioSources([&](AudioSource* node) {
        seen.push_back(node);
        return node == &d ? AudioSource::callbackStop : AudioSource::callbackDescend;
    }));
    EXPECT_EQ(seen, (std::vector<AudioSource*> { &a, &b, &group, &d }));
}

TEST_F(TreeFixture, ChangesTheRenderReadsWaitForTheBlockLock)
{
    // The render reads the instrument, the chains and (for the performance record) the
    // name without a lock of their own: a prepared node changes them only between blocks.
    a.setName("A");
    struct Case
    {
        const char* what;
        std::function<void()> change;
        std::function<bool()> untouched;
    };
    // A raw pointer, compared but never dereferenced: the copy replaces the instrument, and
    // holding a shared pointer here would keep the old one alive for the rest of the test.
    auto* const instrumentBefore = a.getInstrument().get();
    juce::DynamicObject named;
    named.setProperty("name", "Renamed");
    const std::vector<Case> cases = {
        { "shallowCopyPlugins", [&] { a.shallowCopyPlugins(b); },
          [&] { return a.getInstrument().get() == instrumentBefore; } },
        { "fromObject", [&] { a.fromObject(named); }, [&] { return a.getName() == "A"; } },
    };
    // For each entry, change is the call that has to wait and untouched tells whether the node
    // still shows its old state meanwhile.
    for (auto const& entry : cases)
        EXPECT_TRUE(testing_support::waitsForTheBlockLock(entry.change, entry.untouched)) << entry.what;
    // Waiting must not turn into dropping: both changes are in place afterwards. The copy is
    // shallow, so a now shares b's very instrument.
    EXPECT_EQ(a.getInstrument(), b.getInstrument());
    EXPECT_EQ(a.getName(), "Renamed");
    render.renderBlock();
}

TEST(AudioSourceLifetimeTest, DestroyedParentDetachesItsChildren)
{
    // Child and recorder live outside the scope below, so both are still there to be examined once
    // the parent is gone.
    AudioSource child;
    AudioSourceTreeRecorder recorder;
    {
        AudioSource parent;
        parent.addListener(&recorder);
        child.setAudioParent(&parent, -1);
        OfflineRender render(parent);
        render.prepare();
        render.renderBlock();
        // Released while the parent still exists; at the end of the scope render is destroyed
        // before the parent it refers to.
        render.release();
    }
    EXPECT_EQ(child.getAudioParent(), nullptr) << "no dangling parent pointer";
    EXPECT_EQ(recorder.destructed.size(), 1u);
    child.setMute(true); // would reach the dead parent otherwise
}

// A node kept by an object of static lifetime made before the first node goes at exit
// after everything the first node set up. Runs in a fresh child process, where no node
// was made yet.
TEST(AudioSourceLifetimeDeathTest, ANodeOfStaticLifetimeGoesCleanlyAtExit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit destroys static objects in reverse order of construction. The empty pointer exists
    // before the node is made, so statics that the node sets up go first and the node after them.
    // Exit code 0 means that this ran through.
    EXPECT_EXIT(
        {
            static std::unique_ptr<vantelo::AudioSource> kept;
            kept = std::make_unique<vantelo::AudioSource>();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(AudioSourceLifetimeTest, DeleteSourcesDeletesDescendantsDepthFirst)
{
    AudioSource root;
    AudioSourceTreeRecorder recorder;
    // Allocated with new because deleteSources deletes them. They are not touched afterwards, not
    // even to remove the recorder, which outlives them.
    auto* group = new AudioSource();
    auto* leaf = new AudioSource();
    group->setAudioParent(&root, -1);
    leaf->setAudioParent(group, -1);
    group->addListener(&recorder);
    leaf->addListener(&recorder);
    root.deleteSources();
    EXPECT_TRUE(root.getChildren().empty());
    // Children go before their parent, so the leaf is reported first.
    EXPECT_EQ(recorder.destructed, (std::vector<AudioSource*> { leaf, group }));
}

TEST(AudioSourceLifetimeTest, ReinstateChildrenPutsBackTheSurvivorsInOrder)
{
    AudioSource root;
    AudioSource a, b;
    // On the heap so that it can be deleted while the children are set aside.
    auto* c = new AudioSource();
    for (auto* node : { &a, static_cast<AudioSource*>(c), &b })
        node->setAudioParent(&root, -1);
    {
        // Takes the children out of the root for the length of this scope and puts them back when
        // it ends. c dies in between and must drop out of the set that is restored, or the root
        // would get a dangling pointer.
        AudioSource::ReinstateChildren reinstate(root);
        EXPECT_TRUE(root.getChildren().empty());
        delete c;
    }
    EXPECT_EQ(root.getChildren(), (std::vector<AudioSource*> { &a, &b }));
}

// The solo of a child counts for the siblings it has now: moved to another parent or
// deleted, it no longer silences its old siblings, and it silences the new ones.
TEST_F(TreeFixture, ASoloFollowsItsNodeAcrossParents)
{
    a.setSolo(true, false);
    EXPECT_FALSE(b.isAlive(false));

    a.setAudioParent(&group, -1);
    EXPECT_TRUE(b.isAlive(false)) << "a's solo left the root's children with a";
    EXPECT_FALSE(d.isAlive(false)) << "and now silences its new siblings";
    EXPECT_NEAR(settledMix(), 0.1f + 0.2f + 0.4f, 1.0e-6f) << "group plays only a; b and c play";

    a.setAudioParent(nullptr, -1);
    EXPECT_TRUE(d.isAlive(false));
    {
        AudioSource soloed;
        // Soloed before it has a parent: the solo takes effect for the siblings at the moment of
        // attaching, not only when it is switched on under them.
        soloed.setSolo(true, false);
        soloed.setAudioParent(&root, -1);
        EXPECT_FALSE(c.isAlive(false));
    }
    EXPECT_TRUE(c.isAlive(false)) << "a deleted soloed child silences nothing";
    // a is still soloed from the start of the test and brings the solo back with it, even though
    // it had no parent in between.
    a.setAudioParent(&root, 0);
    EXPECT_FALSE(c.isAlive(false));
    a.setSolo(false, false);
    EXPECT_TRUE(c.isAlive(false));
}

TEST_F(TreeFixture, ABypassChangeBetweenBlocksIsHeardInTheNextBlock)
{
    // A block keeps the nodes' bypass states for its walks and sums; the next one asks again.
    EXPECT_NEAR(settledMix(), 3.1f, 1.0e-6f);
    for (bool bypass : { true, false, true, false })
    {
        group.setByPass(bypass);
        EXPECT_EQ(d.isByPassInBlock(), bypass) << "between blocks, the node itself answers";
        // One block is enough, with no 24-block fade in between: without the group only 0.1 + 0.2
        // + 0.4 = 0.7 remains.
        EXPECT_NEAR(firstSample(render.renderBlock(), 0), bypass ? 0.7f : 3.1f, 1.0e-6f) << "bypass " << bypass;
    }
}

TEST_F(TreeFixture, ANestedBlockAsksEveryNodeAgain)
{
    // A renderer inside another's block (a tree rendered as a node of another, whose timers
    // may change what is bypassed) must not read what the outer block kept.
    {
        AudioSource::ByPassBlock const outer;
        // Makes d keep the answer false for the outer block. The bypass that follows contradicts
        // it, so a stale read in either block would show as false where true is expected.
        EXPECT_FALSE(d.keepByPass());
        group.setByPass(true);
        {
            AudioSource::ByPassBlock const inner;
            EXPECT_TRUE(d.isByPassInBlock());
            EXPECT_TRUE(d.keepByPass());
        }
        EXPECT_TRUE(d.isByPassInBlock()) << "nor may the outer block, once the inner one closed";
        group.setByPass(false);
        // Asked again after the group's bypass was lifted, so the outer block ends with an answer
        // that matches the tree.
        EXPECT_FALSE(d.keepByPass());
    }
    group.setByPass(true);
    EXPECT_TRUE(d.isByPassInBlock()) << "no block open: the node answers";
    EXPECT_TRUE(d.keepByPass());
    group.setByPass(false);
    EXPECT_FALSE(d.keepByPass()) << "and keeps nothing";
}

// A node's sends and every descendant's ask whether its ancestors are alive; within a
// block the answer is kept. A change made inside the block (an overload mute on the
// rendering thread, a render that mutes or moves a node) must be seen at once, and
// nothing kept may outlive its block.
TEST_F(TreeFixture, AKeptAliveAnswerFollowsEveryChangeInsideTheBlock)
{
    // Muted before it is attached and without children, so it adds nothing to the mix; it serves
    // as a silent parent to move the group under.
    AudioSource muted;
    muted.setMute(true);
    muted.setAudioParent(&root, -1);
    struct Case
    {
        const char* what;
        std::function<void(TreeFixture&, AudioSource&)> apply, undo;
        bool silenced; // d once applied
        bool groupSilenced; // the group itself, its ancestors aside (isAlive(false))
    };
    // The last two values differ where the cause lies above the group: a muted root silences d,
    // while the group taken by itself stays alive.
    const std::vector<Case> cases = {
        { "muted group", [](TreeFixture& f, AudioSource&) { f.group.setMute(true); },
          [](TreeFixture& f, AudioSource&) { f.group.setMute(false); }, true, true },
        { "bypassed group", [](TreeFixture& f, AudioSource&) { f.group.setByPass(true); },
          [](TreeFixture& f, AudioSource&) { f.group.setByPass(false); }, true, true },
        { "group silenced by a soloed sibling", [](TreeFixture& f, AudioSource&) { f.a.setSolo(true, false); },
          [](TreeFixture& f, AudioSource&) { f.a.setSolo(false, false); }, true, true },
        { "muted root", [](TreeFixture& f, AudioSource&) { f.root.setMute(true); },
          [](TreeFixture& f, AudioSource&) { f.root.setMute(false); }, true, false },
        { "group moved under a muted node", [](TreeFixture& f, AudioSource& m) { f.group.setAudioParent(&m, -1); },
          [](TreeFixture& f, AudioSource&) { f.group.setAudioParent(&f.root, -1); }, true, false },
        { "soloed sibling of the group deleted",
          [](TreeFixture& f, AudioSource&) {
              // Created, attached and deleted within apply, so there is nothing left to undo. By
              // the time apply returns, d has to count as alive again although it was asked, and
              // silenced, in between.
              auto* soloed = new AudioSource();
              soloed->setSolo(true, false);
              soloed->setAudioParent(&f.root, -1);
              EXPECT_FALSE(f.d.isAliveInBlock()) << "silenced by the new soloed sibling";
              delete soloed;
          },
          [](TreeFixture&, AudioSource&) {}, false, false },
    };
    for (auto const& testCase : cases)
    {
        {
            AudioSource::ByPassBlock const block;
            // These two also load the kept answers. Without a question before the change there
            // would be nothing stale to read after it.
            ASSERT_TRUE(d.isAliveInBlock()) << testCase.what;
            ASSERT_TRUE(group.isAliveAloneInBlock()) << testCase.what;
            testCase.apply(*this, muted);
            EXPECT_EQ(d.isAliveInBlock(), !testCase.silenced) << testCase.what;
            EXPECT_EQ(group.isAliveAloneInBlock(), !testCase.groupSilenced) << testCase.what;
            // e was not asked before the change in this block, so it shows that a first question
            // afterwards agrees with d's repeated one.
            EXPECT_EQ(e.isAliveInBlock(), !testCase.silenced) << testCase.what;
            // Undone while the block is still open, so the answer has to follow the change back as
            // well.
            testCase.undo(*this, muted);
            EXPECT_TRUE(d.isAliveInBlock()) << testCase.what << ", undone in the block";
            EXPECT_TRUE(group.isAliveAloneInBlock()) << testCase.what << ", undone in the block";
        }
        // The same steps with no block open, where nothing may be kept and the nodes answer for
        // themselves.
        testCase.apply(*this, muted);
        EXPECT_EQ(d.isAliveInBlock(), !testCase.silenced) << testCase.what << ", no block open: the node answers";
        EXPECT_EQ(group.isAliveAloneInBlock(), !testCase.groupSilenced) << testCase.what << ", no block open";
        testCase.undo(*this, muted);
    }
    group.setMute(true);
    // Now with rendered blocks: the mute leaves 0.1 + 0.2 + 0.4 = 0.7, and lifting it brings back
    // the full 3.1.
    EXPECT_NEAR(settledMix(), 0.7f, 1.0e-6f) << "between blocks the next block asks again";
    group.setMute(false);
    EXPECT_NEAR(settledMix(), 3.1f, 1.0e-6f);
}
