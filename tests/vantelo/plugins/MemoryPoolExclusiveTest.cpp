/*
 * Exercises a pool that keeps plug-in instances loaded and lends them out, alone and then through
 * the plug-in factory. Adding a description loads its first instance, instancesOf sets the size of
 * that group, and createInstrument hands out a free member or null. The load counter of the
 * counting format runs through the tests as evidence, since it rises when an instance is loaded
 * and stays put when one is lent or returned.
 */
#include "PluginsFixture.h"

#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/RecordingProgress.h"
#include "vantelo/plugins/MemoryPoolExclusive.h"

#include <gtest/gtest.h>

using namespace vantelo;
using Pool = MemoryPool::Base;

namespace
{
class MemoryPoolExclusiveTest : public vantelo::testing::PluginsFixture
{
protected:
    void SetUp() override
    {
        PluginsFixture::SetUp();
        makeManager();
        m_pool = std::make_unique<MemoryPool::Exclusive>();
        m_pool->setName("Memory Pool (Exclusive)");
    }

    // The pool goes first, then the message loop runs briefly so that messages queued by its
    // release can be delivered while the fixture still exists. The base is torn down last.
    void TearDown() override
    {
        m_pool.reset();
        testing_support::pumpMessages(1);
        PluginsFixture::TearDown();
    }

    // Descriptions use the counting format, so that each load of such a plug-in shows up in
    // m_counting. Tests give different plug-ins different ids.
    static juce::PluginDescription counted(juce::String const& name, int uniqueId)
    {
        return vantelo::testing::describe(vantelo::testing::CountingFormat::formatName, name, 0, uniqueId);
    }

    juce::StringArray tags() const
    {
        juce::StringArray out;
        for (auto const& prototype : m_pool->getPrototypes())
            out.add(prototype->m_tag);
        return out;
    }

    // Reads the tags from the instruments inside the child processors, in child order. Comparing
    // this with tags() shows that the prototypes and the children stay in step.
    juce::StringArray hosted() const
    {
        juce::StringArray out;
        for (auto* child : m_pool->getChildren())
            out.add(child->getInstrument()->m_tag);
        return out;
    }

    std::unique_ptr<MemoryPool::Exclusive> m_pool;
};
} // namespace

TEST_F(MemoryPoolExclusiveTest, InstancesOfGrowsAndShrinksTheGroupWithProgress)
{
    auto const grand = counted("Grand", 101);
    ASSERT_NE(m_pool->add(grand), nullptr);
    EXPECT_EQ(tags(), juce::StringArray("Grand (0)"));
    EXPECT_EQ(m_counting->m_loads, 1) << "the first prototype loads at once";

    testing_support::RecordingProgress growing;
    // One instance exists already, so a count of 3 loads two more. Progress is reported before
    // each at 0/2 and 1/2, then at 1.0 when done, and only the new instances are named.
    m_pool->instancesOf(grand, 3, &growing);
    EXPECT_EQ(tags(), juce::StringArray("Grand (0)", "Grand (1)", "Grand (2)"));
    EXPECT_EQ(hosted(), tags());
    EXPECT_EQ(growing.m_title, "Creating Instruments...");
    EXPECT_EQ(growing.m_values, (std::vector<double> { 0.0, 0.5, 1.0 }));
    EXPECT_EQ(growing.m_messages, juce::StringArray("Grand (1)", "Grand (2)"));
    EXPECT_EQ(m_counting->m_loads, 3);

    m_pool->instancesOf(grand, 3, &growing);
    EXPECT_EQ(m_counting->m_loads, 3) << "the same count changes nothing";

    testing_support::RecordingProgress shrinking;
    // The count is the size to end with, not the number to remove. Going from 3 to 1 drops two and
    // keeps the first, tag 0.
    m_pool->instancesOf(grand, 1, &shrinking);
    EXPECT_EQ(tags(), juce::StringArray("Grand (0)"));
    EXPECT_EQ(hosted(), juce::StringArray("Grand (0)"));
    EXPECT_EQ(shrinking.m_title, "Removing Instruments...");
    EXPECT_EQ(shrinking.m_messages, juce::StringArray("Grand (1)", "Grand (2)")) << "unloaded in group order";
    EXPECT_EQ(shrinking.m_values, (std::vector<double> { 0.0, 0.5, 1.0 }));
}

TEST_F(MemoryPoolExclusiveTest, LendsEachInstanceToOneTrackAtATime)
{
    auto const grand = counted("Grand", 101);
    EXPECT_EQ(m_pool->createInstrument(grand), nullptr) << "a plug-in the pool does not hold";
    m_pool->add(grand);
    m_pool->instancesOf(grand, 2, nullptr);

    // Lending never loads on demand. With a group of two, the third request gets null until an
    // instance is given back.
    auto first = m_pool->createInstrument(grand);
    auto second = m_pool->createInstrument(grand);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(m_pool->createInstrument(grand), nullptr) << "both instances are lent";
    // The track holds a lending wrapper, and the cast gives access to the pool instance behind it.
    // Two wrappers must not share one.
    auto const* lent = dynamic_cast<Pool::Instrument*>(first.get());
    ASSERT_NE(lent, nullptr);
    EXPECT_NE(lent->getPoolInstance(), dynamic_cast<Pool::Instrument*>(second.get())->getPoolInstance());

    // A track sees the plug-in itself and keeps its own state.
    auto const description = first->getPluginDescription();
    EXPECT_EQ(description.pluginFormatName, "COUNT");
    EXPECT_EQ(description.uniqueId, 101);
    EXPECT_TRUE(first->hasEditor());
    // Written through the wrapper and read back from the pool instance, which shows that the state
    // reaches the real plug-in. The length 3 leaves out the terminating zero.
    first->setStateInformation("abc", 3);
    juce::MemoryBlock state;
    lent->getPoolInstance()->getStateInformation(state);
    EXPECT_EQ(state.toString(), "abc");

    // Copied before the reset, because lent points into the wrapper that first owns and dangles
    // once it is destroyed. The second instance is still lent, so the next request can only
    // receive this one.
    auto const freed = lent->getPoolInstance();
    first.reset();
    auto third = m_pool->createInstrument(grand);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(dynamic_cast<Pool::Instrument*>(third.get())->getPoolInstance(), freed);
    EXPECT_EQ(m_counting->m_loads, 2) << "lending and giving back load nothing";
    EXPECT_EQ(m_pool->getChildren().size(), 2u);
}

TEST_F(MemoryPoolExclusiveTest, AddingTwiceIsRefusedAndGroupsAreCounted)
{
    // Must exist before the refused add, or its message would not be captured.
    testing_support::LogCapture log;
    auto const a = counted("Alpha", 1), b = counted("Beta", 2);
    ASSERT_NE(m_pool->add(a), nullptr);
    EXPECT_EQ(m_pool->add(a), nullptr);
    EXPECT_TRUE(
        log.contains("MemoryPool (Exclusive) already contains COUNT plug-in \"Alpha\"", spdlog::level::critical));
    EXPECT_EQ(m_pool->getPrototypes().size(), 1u);

    m_pool->instancesOf(a, 2, nullptr);
    m_pool->add(b);
    EXPECT_EQ(m_pool->countUniqueInstances(), 2) << "A, A, B";

    // The window may leave a plug-in's entries apart: A, B, A.
    auto* apart = m_pool->Pool::add("Alpha (9)", a);
    // The qualified call above goes to the base class's add, past the Exclusive version that
    // refuses a plug-in already held. That is how a second, separate Alpha entry gets in.
    ASSERT_NE(apart, nullptr);
    // Counts runs of neighbouring entries, not distinct plug-ins. The order is now Alpha, Alpha,
    // Beta, Alpha, which makes three runs from two plug-ins.
    EXPECT_EQ(m_pool->countUniqueInstances(), 3);
}

TEST_F(MemoryPoolExclusiveTest, TheFactoryBorrowsWhenAskedToUseThePool)
{
    auto const grand = counted("Grand", 101);
    addKnown({ grand });
    m_pool->add(grand);
    EXPECT_EQ(m_counting->m_loads, 1);

    // The flag decides whether the pool is used. With false the factory loads a new instance even
    // though the pool has a free one.
    auto const own = m_plugins->createInstance<VInstrument>(grand, false);
    EXPECT_EQ(dynamic_cast<Pool::Instrument*>(own.get()), nullptr);
    EXPECT_EQ(m_counting->m_loads, 2) << "without the pool the factory loads its own";

    auto const borrowed = m_plugins->createInstance<VInstrument>(grand, true);
    ASSERT_NE(dynamic_cast<Pool::Instrument*>(borrowed.get()), nullptr);
    // The pool's single instance is lent, so the factory falls back to loading its own instead of
    // returning null. That accounts for the third load, as borrowing added none.
    auto const separate = m_plugins->createInstance<VInstrument>(grand, true);
    EXPECT_EQ(dynamic_cast<Pool::Instrument*>(separate.get()), nullptr) << "no free instance left";
    EXPECT_EQ(m_counting->m_loads, 3);

    // A track's stored plug-in finds the pool again through its identity.
    auto const object = PluginsManager::toObject(borrowed.get());
    // The stored format is that of the plug-in itself, so the object carries no trace of the pool
    // in this property.
    EXPECT_EQ(object->getProperty("format").toString(), "COUNT");
    // The borrowed instance is passed as the slot's current plug-in and must come back unchanged,
    // since the pool has no other to lend.
    EXPECT_EQ(m_plugins->createInstance<VInstrument>(*object, borrowed), borrowed)
        << "the slot keeps its lent instance";
}
