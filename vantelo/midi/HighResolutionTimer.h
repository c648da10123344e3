#pragma once

#include "vantelo/midi/MidiTime.h"

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <mutex>

namespace vantelo
{
/*  A periodic callback on its own thread, "HighResolutionTimerThread", at the highest
    priority the system grants, for the MIDI clock.

    Ticks fall on absolute deadlines: the k-th tick after a start is due at
    start + k × period, with a fractional period, so a late wake-up never shifts the
    ticks after it and no rounding of the period accumulates. Ticks missed by less
    than a second are made up at once; after a longer stall the count starts afresh.

    The thread lives from construction to destruction; the timer itself starts
    stopped. startTimer, stopTimer and getTimerInterval may be called from any thread,
    the callback included. A derived class must call stopTimer() in its destructor.
*/
class HighResolutionTimer
{
public:
    explicit HighResolutionTimer(MidiTime& time = MidiTime::system());
    virtual ~HighResolutionTimer();

    HighResolutionTimer(HighResolutionTimer const&) = delete;
    HighResolutionTimer& operator=(HighResolutionTimer const&) = delete;

    /** One tick, on the timer's thread. */
    virtual void hiResTimerCallback() = 0;

    /*  Starts the timer, or changes its period: a running timer's next tick is due one
        new period after its last deadline, a stopped timer's one period from now. A
        period of 0 or less stops it.
    */
    void startTimer(double periodMs);
    /*  Stops the timer; called off the timer's thread, it waits for a tick in progress,
        so the caller must not hold a lock that the tick waits for.
    */
    void stopTimer();

    /** The current period in milliseconds; 0 while stopped. */
    double getTimerInterval() const noexcept;
    bool isTimerRunning() const noexcept { return getTimerInterval() > 0.0; }

    /** The thread's name. */
    static constexpr char const* THREAD_NAME = "HighResolutionTimerThread";

private:
    class Thread;

    void run();

    MidiTime& m_time;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    double m_periodMs = 0.0;
    double m_anchorMs = 0.0; // deadline of tick 0 of the current run
    int64_t m_ticks = 0; // ticks made since the anchor
    bool m_inCallback = false;
    bool m_exit = false;
    std::unique_ptr<Thread> m_thread;
};
} // namespace vantelo
