/*
 * Releases the last reference to an object from mtd::make_shared and records which thread runs its
 * destructor. A release on a worker thread must wait for the message loop, while one on the
 * message thread destroys the object before reset() returns.
 */
#include "kormi/Deleter.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
struct Tracked
{
    explicit Tracked(std::atomic<int>& destroyedOn) : m_destroyedOn(destroyedOn) {}
    ~Tracked() { m_destroyedOn = juce::MessageManager::getInstance()->isThisTheMessageThread() ? 1 : 2; }
    std::atomic<int>& m_destroyedOn; // 0 alive, 1 message thread, 2 another thread
};
} // namespace

TEST(Deleter, ReleasedOnAWorkerThreadTheObjectDiesOnTheMessageThread)
{
    ASSERT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
    std::atomic<int> destroyedOn { 0 };
    auto object = mtd::make_shared<Tracked>(destroyedOn);
    // Moving the pointer into the lambda leaves the worker with the sole reference, so its reset()
    // is the last release. The lambda is mutable because reset() changes the captured copy.
    std::thread worker([held = std::move(object)]() mutable { held.reset(); });
    worker.join();
    EXPECT_EQ(destroyedOn, 0); // posted, not yet run
    EXPECT_TRUE(testing_support::pumpUntil([&] { return destroyedOn != 0; }, 5000));
    EXPECT_EQ(destroyedOn, 1);
}

TEST(Deleter, ReleasedOnTheMessageThreadTheObjectDiesAtOnce)
{
    std::atomic<int> destroyedOn { 0 };
    auto object = mtd::make_shared<Tracked>(destroyedOn);
    object.reset();
    EXPECT_EQ(destroyedOn, 1);
}
