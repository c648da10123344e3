/*
 * Runs a timer by hand and counts its callbacks to show that run() has no effect outside start()
 * and stop(), then fills an interrupt's timer list, with Engine supplying the mutex and fixed
 * audio settings the interface asks for.
 */
#include "kormi/audio/Timer.h"

#include <gtest/gtest.h>

namespace
{
struct CountingTimer : kormi::audio::Timer
{
    CountingTimer() : Timer("counting") {}
    void timerCallback() override { ++calls; }
    int calls = 0;
};

struct Engine : kormi::audio::Timer::Interrupt
{
    Engine() { pthread_mutex_init(&m_mutex, nullptr); }
    ~Engine() override { pthread_mutex_destroy(&m_mutex); }
    pthread_mutex_t& csTimerInterrupt() override { return m_mutex; }
    double interruptSampleRate() const override { return 48000.0; }
    int interruptSamplesPerBlock() const override { return 128; }
    pthread_mutex_t m_mutex;
};

TEST(AudioTimer, RunsOnlyWhileStarted)
{
    CountingTimer timer;
    timer.run();
    EXPECT_EQ(timer.calls, 0);
    timer.start();
    timer.run();
    timer.run();
    timer.stop();
    timer.run();
    EXPECT_EQ(timer.calls, 2);
    EXPECT_STREQ(timer.name(), "counting");
    EXPECT_TRUE(timer.measurePerformance());
}

TEST(AudioTimer, InterruptKeepsOneEntryPerTimerInOrder)
{
    Engine engine;
    CountingTimer a, b;
    engine.addTimer(&a);
    engine.addTimer(&b);
    // The second add of a neither appends nor moves it, so the list stays a, b and a single remove
    // is enough.
    engine.addTimer(&a);
    ASSERT_EQ(engine.m_timers, (std::vector<kormi::audio::Timer*> { &a, &b }));
    engine.removeTimer(&a);
    EXPECT_EQ(engine.m_timers, (std::vector<kormi::audio::Timer*> { &b }));
}
} // namespace
