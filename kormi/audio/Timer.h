#pragma once

#include "kormi/audio/LoadMeasurement.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace kormi::audio
{
/*  An audio-clock timer: a callback the audio engine runs on the device thread at the
    start of every block, before the audio graph is rendered, so that what it sends
    (MIDI to the instruments) lands in the same block.

    Threads: timerCallback() runs on the device thread, inside the engine's block lock
    and under the timer's own mutex; start() and stop() may be called from any thread
    and take the same mutex (recursive: the callback may stop its own timer), so a
    stopped timer is never called afterwards.
*/
class Timer
{
public:
    /** name: a C string that outlives the timer (shown in the performance view). */
    explicit Timer(char const* name) noexcept;
    virtual ~Timer();

    Timer(Timer const&) = delete;
    Timer& operator=(Timer const&) = delete;

    /** Called once per block on the device thread while the timer runs. Must not block. */
    virtual void timerCallback() = 0;

    /** Whether the timer is listed in the engine's performance record. */
    virtual bool measurePerformance() const { return true; }

    void start();
    void stop();
    bool isRunning() const noexcept { return m_running.load(std::memory_order_acquire); }

    char const* name() const noexcept { return m_name; }

    /** Runs timerCallback() under the timer's mutex when the timer runs (device thread). */
    void run();

    char const* m_name;
    pthread_mutex_t m_mutex;
    std::atomic<bool> m_running { false };
    /** Host-clock ticks of the latest callback and their smoothed value; written by the
        device thread, read by the performance view. */
    LoadFigure m_load;

    /*  The engine through which timers reach the block: it owns the timer list and gives
        the lock that guards it together with the block's sample rate and size.
    */
    class Interrupt
    {
    public:
        virtual ~Interrupt() = default;

        /** The lock held for the whole of every block; take it to edit the timer list. */
        virtual pthread_mutex_t& csTimerInterrupt() = 0;
        /** The current sample rate in Hz; 0 while nothing is prepared. */
        virtual double interruptSampleRate() const = 0;
        /** The current block size in samples; 0 while nothing is prepared. */
        virtual int interruptSamplesPerBlock() const = 0;

        /** Appends the timer to the list under csTimerInterrupt() unless it is there already. */
        void addTimer(Timer* timer);
        /** Removes the timer under csTimerInterrupt(); a timer must leave before it is destroyed. */
        void removeTimer(Timer* timer);

        /** Run at the start of every block, in list order. Changed only under csTimerInterrupt(). */
        std::vector<Timer*> m_timers;
    };
};
} // namespace kormi::audio
