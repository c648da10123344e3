/*
 * Checks that rendering a prepared tree performs no heap allocation, using a scoped counter of the
 * calling thread's allocations. The first test shows that the counter sees allocations and starts
 * from zero, without which a count of 0 in the second would prove little. The second builds
 * groups, leaves, effects and sends, warms the tree up, queues MIDI and only then counts over 32
 * blocks.
 */
#include "support/audio/AllocationHook.h"
#include "support/audio/OfflineRender.h"
#include "support/audio/TestInstrument.h"

#include "vantelo/audio/Returns.h"

#include <gtest/gtest.h>

using testing_support::makeSpyInsert;
using testing_support::makeTestInstrument;
using testing_support::OfflineRender;
using testing_support::ScopedAllocationCheck;
using testing_support::TestProcessor;
using vantelo::AudioSource;

TEST(AllocationHookTest, CountsTheCallingThreadsAllocations)
{
    size_t counted = 0;
    {
        ScopedAllocationCheck check;
        auto* p = new std::vector<int>(100);
        delete p;
        counted = check.count();
    }
    EXPECT_GE(counted, 2u) << "the vector and its storage";

    {
        // A new check starts at zero: the allocations counted in the scope above do not carry
        // over.
        ScopedAllocationCheck check;
        counted = check.count();
    }
    EXPECT_EQ(counted, 0u);
}

TEST(RenderAllocationTest, RenderingABusyTreeAllocatesNothing)
{
    AudioSource root;
    auto returns = AudioSource::Returns::createDefault("Returns (M)");
    AudioSource::m_pReturns = returns.get();
    // Holds each group after its four leaves, so indices 0 to 3 are leaves of the first group and
    // 4 is that group. The nodes live on the heap, so the parent pointers stay valid as the vector
    // grows.
    std::vector<std::unique_ptr<AudioSource>> nodes;
    for (int g = 0; g < 2; ++g)
    {
        auto group = std::make_unique<AudioSource>();
        group->setAudioParent(&root, -1);
        group->pushEffect(AudioSource::chainPost, makeSpyInsert().plugin);
        for (int i = 0; i < 4; ++i)
        {
            auto leaf = std::make_unique<AudioSource>();
            TestProcessor::Options options;
            options.wave = i % 2 == 0 ? TestProcessor::Wave::sine : TestProcessor::Wave::ramp;
            options.level = 0.05f;
            leaf->setInstrument(makeTestInstrument(options).instrument, false);
            leaf->pushEffect(AudioSource::chainPost, makeSpyInsert({ 0.9f, 0, true, "Spy", 1 }).plugin);
            leaf->setAudioParent(group.get(), -1);
            leaf->setPan((float) i * 0.25f - 0.5f);
            nodes.push_back(std::move(leaf));
        }
        nodes.push_back(std::move(group));
    }
    returns->setAudioParent(&root, -1);
    // Nodes without children are the leaves, so the eight leaves send and the two groups do not.
    for (auto const& node : nodes)
        if (node->getChildren().empty())
        {
            node->send(returns->findReturn("Reverb 1"), 0.3f);
            node->send(returns->findReturn("Delay"), 0.1f);
        }

    OfflineRender render(root, 2);
    render.prepare(128, 48000.0);
    render.assignThread(*nodes[0], 1);
    // An echo, a ramp and a fade keep the less travelled paths busy.
    nodes[1]->echoInstrument(true);
    nodes[1]->setInstrument(makeTestInstrument().instrument, false);
    nodes[2]->setGain(0.5f, true);
    root.setFade({ 0, 20, 1, 2 });
    // Renders a few blocks before counting, so work done only in the first blocks after preparing
    // stays out of the result.
    render.renderBlocks(4);

    // Messages are queued outside the counted scope: handling them during a render must not
    // allocate, but queueing them may.
    for (auto const& node : nodes)
    {
        node->send(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 3);
        node->sendToInserts(juce::MidiMessage::controllerEvent(1, 1, 64), 5);
    }
    size_t allocations = 0, firstSize = 0;
    {
        ScopedAllocationCheck check;
        for (int block = 0; block < 32; ++block)
            render.renderBlock();
        allocations = check.count();
        firstSize = check.firstSize();
    }
    EXPECT_EQ(allocations, 0u) << "first allocation of " << firstSize << " bytes";
    // Guards against a count of 0 that merely means nothing was rendered.
    EXPECT_FALSE(returns->findReturn("Reverb 1")->getOutputBuffer().hasBeenCleared()) << "the sends arrived";

    render.release();
    // The static pointer does not own the container, which is destroyed at the end of this test.
    // Left set, it would dangle for later tests.
    AudioSource::m_pReturns = nullptr;
}
