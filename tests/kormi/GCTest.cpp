/*
 * Hands objects to a collector that asks each one, on the message thread, whether it may be
 * deleted. The timer runs only while something waits, and objects may be added from another
 * thread. Destroying the collector deletes what is left without waiting for consent.
 */
#include "support/MessageLoop.h"
#include "kormi/GC.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Checks the thread in both calls the collector makes. The flags are references to the test's
// locals, which must outlive the collector.
struct Waiter : kormi::GC::Waiting
{
    Waiter(std::atomic<bool>& ready, std::atomic<int>& destroyed) : m_ready(ready), m_destroyed(destroyed) {}
    ~Waiter() override
    {
        EXPECT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
        ++m_destroyed;
    }
    bool mayBeDeleted() override
    {
        EXPECT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
        return m_ready;
    }
    std::atomic<bool>& m_ready;
    std::atomic<int>& m_destroyed;
};
} // namespace

TEST(GC, DeletesEachObjectOnceItSaysItMay)
{
    std::atomic<bool> readyA { false }, readyB { false };
    std::atomic<int> destroyed { 0 };
    auto gc = std::make_unique<kormi::GC>();
    EXPECT_EQ(Highlander<kormi::GC>::m_pInstance, gc.get());
    EXPECT_FALSE(gc->isTimerRunning());

    // Added from a worker thread, asked and deleted on the message thread.
    std::thread([&] {
        gc->add(std::make_unique<Waiter>(readyA, destroyed));
        gc->add(std::make_unique<Waiter>(readyB, destroyed));
    }).join();
    EXPECT_TRUE(gc->isTimerRunning());

    // Three intervals give the timer time to ask while both still refuse, so a collector that
    // ignored the answer would show up here.
    testing_support::pumpMessages(3 * kormi::GC::intervalMs);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(gc->size(), 2u);

    // The second object added becomes ready first: one that still refuses must not hold back those
    // behind it.
    readyB = true;
    EXPECT_TRUE(testing_support::pumpUntil([&] { return destroyed == 1; }, 5000));
    EXPECT_EQ(gc->size(), 1u);

    readyA = true;
    EXPECT_TRUE(testing_support::pumpUntil([&] { return destroyed == 2; }, 5000));
    EXPECT_TRUE(testing_support::pumpUntil([&] { return !gc->isTimerRunning(); }, 5000));
}

TEST(GC, DestroyingTheTimerDeletesWhatStillWaits)
{
    std::atomic<bool> ready { false };
    std::atomic<int> destroyed { 0 };
    auto gc = std::make_unique<kormi::GC>();
    gc->add(std::make_unique<Waiter>(ready, destroyed));
    // Its flag is still false, so this deletion does not depend on mayBeDeleted().
    gc.reset();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(Highlander<kormi::GC>::m_pInstance, nullptr);
}
