// JUCE's timers called by the message loop itself (JUCE's events module as mended in
// cmake/JucePatches.cmake). Once switched on, the mode stays for the rest of the process,
// as it does in the application: every test here switches it on first.

#include "kormi/MessageLoopTimers.h"

#include "support/MessageLoop.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <thread>

namespace juce
{
// The dispatch loop's pass (juce_linux_Messaging.cpp): true when it dispatched something.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
namespace message_loop_timers
{
struct CountingTimer : juce::Timer
{
    ~CountingTimer() override { stopTimer(); }
    void timerCallback() override
    {
        if (m_ticks++ == 0)
            m_firstAt = juce::Time::getMillisecondCounterHiRes();
    }

    int m_ticks = 0;
    double m_firstAt = 0.0;
};

bool timerThreadRuns()
{
    for (auto const& task :
         juce::RangedDirectoryIterator(juce::File("/proc/self/task"), false, "*", juce::File::findDirectories))
        if (task.getFile().getChildFile("comm").loadFileAsString().trim() == "JUCE Timer")
            return true;
    return false;
}

// Lets every message already posted be delivered and every timer due be called.
void drainLoop()
{
    ASSERT_TRUE(testing_support::pumpPostedMessages());
    while (juce::dispatchNextMessageOnSystemQueue(true))
        ;
}
} // namespace message_loop_timers
} // namespace

// A timer that already runs on JUCE's timer thread keeps ticking once the loop takes the
// timers over, and the thread is gone (the suite's first test: the thread still runs).
TEST(MessageLoopTimers, ATimerKeepsTickingOnTheLoopAndTheTimerThreadStops)
{
    using namespace message_loop_timers;
    CountingTimer timer;
    timer.startTimer(5);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return timer.m_ticks > 0; }, 5000));
    EXPECT_TRUE(timerThreadRuns());

    kormi::runTimersOnMessageLoop();
    EXPECT_FALSE(timerThreadRuns());
    auto const ticks = timer.m_ticks;
    EXPECT_TRUE(testing_support::pumpUntil([&] { return timer.m_ticks >= ticks + 3; }, 5000));
    EXPECT_FALSE(timerThreadRuns());
}

// The loop sleeps until its first timer is due; a timer started on another thread while it
// sleeps must end that sleep, so that the loop counts down the new timer's period too.
TEST(MessageLoopTimers, ATimerStartedOnAnotherThreadWakesTheLoop)
{
    using namespace message_loop_timers;
    kormi::runTimersOnMessageLoop();
    drainLoop();
    ASSERT_FALSE(juce::dispatchNextMessageOnSystemQueue(true));

    CountingTimer timer;
    std::thread([&] { timer.startTimer(60000); }).join();
    EXPECT_TRUE(juce::dispatchNextMessageOnSystemQueue(true));
    timer.stopTimer();
    EXPECT_EQ(timer.m_ticks, 0);
}

// A timer started after the loop has not looked at its timers for a while, as after a long
// message callback, still waits its whole period before its first call; so does one
// restarted then.
TEST(MessageLoopTimers, ATimerWaitsItsWholePeriodAfterALongCallback)
{
    using namespace message_loop_timers;
    kormi::runTimersOnMessageLoop();
    CountingTimer slow;
    slow.startTimer(60000);
    drainLoop();

    for (auto const restart : { false, true })
    {
        CountingTimer timer;
        if (restart)
            timer.startTimer(1000);
        juce::Thread::sleep(300);
        auto const startedAt = juce::Time::getMillisecondCounterHiRes();
        timer.startTimer(100);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return timer.m_ticks > 0; }, 5000));
        // The loop's clock counts whole milliseconds.
        EXPECT_GE(timer.m_firstAt - startedAt, 99.0) << (restart ? "restarted" : "started");
    }
}

// A timer restarted in another timer's callback counts from that pass, however long the
// callback took, so the two are called in one pass from then on (what keeps the page's
// timers in the window refresh's passes). Each tick of the first posts a message; the
// loop delivers it after the pass, so the second sees it undelivered only within the pass.
TEST(MessageLoopTimers, ATimerRestartedInAPassKeepsToThatPass)
{
    using namespace message_loop_timers;
    kormi::runTimersOnMessageLoop();

    struct Follower : juce::Timer
    {
        ~Follower() override { stopTimer(); }
        void timerCallback() override
        {
            stopTimer();
            m_leaderTicksSeen = *m_leaderTicks;
            m_deliveredSeen = *m_delivered;
        }
        int const* m_leaderTicks = nullptr;
        int const* m_delivered = nullptr;
        int m_leaderTicksSeen = -1;
        int m_deliveredSeen = -1;
    };
    struct Leader : juce::Timer
    {
        ~Leader() override { stopTimer(); }
        void timerCallback() override
        {
            ++m_ticks;
            juce::MessageManager::callAsync([this] { ++m_delivered; });
            if (m_ticks == 1)
            {
                // A long callback: the clock moves on by several milliseconds.
                juce::Thread::sleep(4);
                m_follower->startTimer(16);
            }
        }
        Follower* m_follower = nullptr;
        int m_ticks = 0;
        int m_delivered = 0;
    };

    Leader leader;
    Follower follower;
    leader.m_follower = &follower;
    follower.m_leaderTicks = &leader.m_ticks;
    follower.m_delivered = &leader.m_delivered;
    leader.startTimer(16);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return follower.m_leaderTicksSeen >= 0; }, 5000));
    leader.stopTimer();
    ASSERT_TRUE(testing_support::pumpPostedMessages());
    EXPECT_EQ(follower.m_leaderTicksSeen, 2);
    EXPECT_EQ(follower.m_deliveredSeen, 1);
}
