/*
 * Pushes into a fixed-size queue until it refuses, first from one thread and then from four while
 * the test thread pops. A refused push loses its element for good, so the concurrent test counts
 * accepted pushes and compares that number with what arrives.
 */
#include "kormi/BoundedMpscQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
TEST(BoundedMpscQueue, KeepsOrderAcrossLapsAndRefusesWhenFull)
{
    kormi::BoundedMpscQueue<int> queue(6);
    ASSERT_EQ(queue.capacity(), 8u) << "rounded up to a power of two";
    int out = 0;
    EXPECT_FALSE(queue.tryPop(out));
    // Three laps reuse each slot, and the lap is part of the value: lap 2, n 3 is 203, so a
    // leftover from an earlier lap would be noticed.
    for (int lap = 0; lap < 3; ++lap)
    {
        for (int n = 0; n < 8; ++n)
            EXPECT_TRUE(queue.tryPush(lap * 100 + n));
        EXPECT_FALSE(queue.tryPush(-1)) << "full: refused, nothing overwritten";
        for (int n = 0; n < 8; ++n)
        {
            ASSERT_TRUE(queue.tryPop(out));
            EXPECT_EQ(out, lap * 100 + n);
        }
        EXPECT_FALSE(queue.tryPop(out));
    }
}

// Four pushers and the popper at once: every element accepted arrives once, and each
// pusher's elements arrive in the order it pushed them.
TEST(BoundedMpscQueue, EveryAcceptedElementOfEveryPusherArrivesOnceInItsOrder)
{
    struct Sent
    {
        int pusher;
        int index;
    };
    constexpr int PUSHERS = 4;
    constexpr int EACH = 20000;
    kormi::BoundedMpscQueue<Sent> queue(64);
    std::atomic<int> accepted { 0 };
    std::atomic<int> finished { 0 };
    std::vector<std::thread> pushers;
    for (int p = 0; p < PUSHERS; ++p)
        pushers.emplace_back([&, p] {
            for (int n = 0; n < EACH; ++n)
                if (queue.tryPush({ p, n }))
                    accepted.fetch_add(1);
            // Added after the pusher's last change to accepted, so once all four have finished,
            // accepted is final.
            finished.fetch_add(1);
        });
    // Starts at -1 so that index 0 passes the strict comparison. Refused pushes leave gaps, so an
    // index must only exceed the previous one; a duplicate or a swap fails.
    std::vector<int> next(PUSHERS, -1);
    int received = 0;
    Sent item {};
    for (;;)
    {
        if (queue.tryPop(item))
        {
            ASSERT_GE(item.pusher, 0);
            ASSERT_LT(item.pusher, PUSHERS);
            ASSERT_GT(item.index, next[(size_t) item.pusher]) << "pusher " << item.pusher;
            next[(size_t) item.pusher] = item.index;
            ++received;
            continue;
        }
        // The order of the two loads matters: accepted may still grow until finished reads 4. An
        // element can also be popped before its pusher has counted it, so equal totals mean
        // nothing earlier.
        if (finished.load() == PUSHERS && received == accepted.load())
            break;
        std::this_thread::yield();
    }
    for (auto& t : pushers)
        t.join();
    EXPECT_FALSE(queue.tryPop(item));
    EXPECT_EQ(received, accepted.load());
    EXPECT_GT(received, 0);
}
} // namespace
