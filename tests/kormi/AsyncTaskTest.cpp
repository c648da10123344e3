/*
 * Creates tasks whose work function returns a value and whose completion receives it once the
 * message loop is pumped. The tests never keep a pointer to a task, since it deletes itself from a
 * later message. Completion and deletion are therefore awaited separately: a flag shows the first,
 * a live count or a shared token the second. The last test covers a stopped loop, in which the
 * work still runs but its completion must not.
 */
#include "kormi/AsyncTask.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <unistd.h>

namespace
{
// Atomic because the work function builds items on the task's thread while the message thread may
// destroy them. The tests compare it with absolute numbers, so each must leave it at 0.
std::atomic<int> liveItems { 0 };

struct Item
{
    explicit Item(int v) : value(v) { ++liveItems; }
    ~Item() { --liveItems; }
    int value;
};

TEST(AsyncTask, CompletesOnTheMessageThreadAfterTheCreatorReturned)
{
    bool completed = false;
    bool onMessageThread = false;
    int seen = 0;
    new kormi::AsyncTask<int>([] { return 7; },
                              [&](int const& result) {
                                  completed = true;
                                  seen = result;
                                  onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                              });
    // The loop runs only inside pumpUntil, so a completion seen here could only have been called
    // directly by the constructor or by the work thread.
    EXPECT_FALSE(completed) << "the completion ran inside the creator's call";
    ASSERT_TRUE(testing_support::pumpUntil([&] { return completed; }, 2000));
    EXPECT_TRUE(onMessageThread);
    EXPECT_EQ(seen, 7);
}

TEST(AsyncTask, OwnedArrayMovedOutIntactAndTaskDeletedAfterwards)
{
    // One count belongs to this local and one to the copy captured by the work function. A use
    // count back at 1 therefore shows that the work function itself was destroyed.
    auto workToken = std::make_shared<int>(0);
    juce::OwnedArray<Item> kept;
    bool completed = false;
    {
        new kormi::AsyncTask<juce::OwnedArray<Item>>(
            [workToken] {
                juce::OwnedArray<Item> items;
                for (int i = 0; i < 3; ++i)
                    items.add(new Item(i));
                return items;
            },
            [&](juce::OwnedArray<Item>& result) {
                completed = true;
                // The completion takes its argument by non-const reference, which allows this
                // move. The task's own array is left empty and has nothing to delete later.
                kept = std::move(result);
            });
    }
    ASSERT_TRUE(testing_support::pumpUntil([&] { return completed; }, 2000));
    ASSERT_EQ(kept.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(kept[i]->value, i);
    // The work function goes with the thread, which the task deletes from a later message.
    EXPECT_TRUE(testing_support::pumpUntil([&] { return workToken.use_count() == 1; }, 2000));
    // The task is gone by now, so three live items prove that it deleted none of those handed
    // over.
    EXPECT_EQ(liveItems.load(), 3);
    kept.clear();
    EXPECT_EQ(liveItems.load(), 0);
}

TEST(AsyncTask, ResultLeftInTheTaskIsDeletedWithIt)
{
    bool completed = false;
    new kormi::AsyncTask<juce::OwnedArray<Item>>(
        [] {
            juce::OwnedArray<Item> items;
            items.add(new Item(1));
            return items;
        },
        [&](juce::OwnedArray<Item> const& result) {
            completed = true;
            EXPECT_EQ(result.size(), 1);
        });
    ASSERT_TRUE(testing_support::pumpUntil([&] { return completed; }, 2000));
    // The completion saw the array through a const reference and could not take the item, so the
    // count reaches 0 only when the task deletes its result.
    EXPECT_TRUE(testing_support::pumpUntil([] { return liveItems.load() == 0; }, 2000));
}

// Stopping the loop cannot be undone in a process, so this runs in a child process.
// The task is expected to stay alive until the end: _exit skips the leak report.
TEST(AsyncTaskDeathTest, NoCompletionOnceTheLoopStopped)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child waits at most 2000 × 5 ms = 10 s for the work, then gives the loop 50 ms to
    // deliver a completion. Exit code 0 needs both: the work ran and the completion did not.
    EXPECT_EXIT(
        {
            juce::MessageManager::getInstance()->stopDispatchLoop();
            std::atomic<bool> worked { false };
            std::atomic<bool> completed { false };
            new kormi::AsyncTask<int>(
                [&] {
                    worked = true;
                    return 1;
                },
                [&](int const&) { completed = true; });
            for (int i = 0; i < 2000 && !worked; ++i)
                juce::Thread::sleep(5);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
            _exit(worked && !completed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
} // namespace
