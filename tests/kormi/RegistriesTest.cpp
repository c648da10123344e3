/*
 * Checks the bookkeeping of three lifetime helpers: a pointer to the newest instance, a shared
 * object that lives while it is held, and a list of live instances, together with callbacks run on
 * demand. The state they check is static, kept per type for the test structs, so the expected
 * values count on no other instance being alive.
 */
#include "kormi/Highlander.h"
#include "kormi/InstancesContainer.h"
#include "kormi/StaticGC.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
struct Single : Highlander<Single>
{};

struct Shared
{
    Shared() { ++alive; }
    ~Shared() { --alive; }
    static inline int alive = 0;
};

struct Listed : InstancesContainer<Listed, juce::CriticalSection>
{};
} // namespace

TEST(Highlander, DestroyingAnOlderInstanceKeepsTheNewerOne)
{
    auto a = std::make_unique<Single>();
    EXPECT_EQ(Single::m_pInstance, a.get());
    auto b = std::make_unique<Single>();
    EXPECT_EQ(Single::m_pInstance, b.get());
    // The pointer already names b, so the older object's destructor may clear it only if it still
    // points to itself.
    a.reset();
    EXPECT_EQ(Single::m_pInstance, b.get());
    b.reset();
    EXPECT_EQ(Single::m_pInstance, nullptr);
}

TEST(HighlanderRef, LivesWhileHeldAndIsRecreatedAfterTheLastRelease)
{
    auto first = HighlanderRef<Shared>::addRef();
    auto second = HighlanderRef<Shared>::addRef();
    EXPECT_EQ(first, second);
    EXPECT_EQ(Shared::alive, 1);
    first.reset();
    second.reset();
    // Both references must go before the object dies; get() then gives null and does not create a
    // new one.
    EXPECT_EQ(Shared::alive, 0);
    EXPECT_EQ(HighlanderRef<Shared>::get(), nullptr);
    auto third = HighlanderRef<Shared>::addRef();
    EXPECT_EQ(Shared::alive, 1);
}

TEST(InstancesContainer, KeepsLiveInstancesInConstructionOrder)
{
    Listed a;
    {
        Listed b;
        // A copy is an instance of its own and must enter the list too, or its destructor would
        // have no entry to remove.
        Listed c(b);
        ASSERT_EQ(Listed::m_instances.size(), 3u);
        EXPECT_EQ(Listed::m_instances[0], &a);
        EXPECT_EQ(Listed::m_instances[1], &b);
        EXPECT_EQ(Listed::m_instances[2], &c);
    }
    ASSERT_EQ(Listed::m_instances.size(), 1u);
    EXPECT_EQ(Listed::m_instances[0], &a);
}

TEST(StaticGC, RunsCallbacksOnceInRegistrationOrder)
{
    std::vector<int> order;
    StaticGC::add([&] { order.push_back(1); });
    StaticGC::add([&] { order.push_back(2); });
    StaticGC::add([&] { order.push_back(3); });
    StaticGC::run();
    // The second run must add nothing, otherwise order would hold 1, 2, 3, 1, 2, 3.
    StaticGC::run();
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3 }));
}
