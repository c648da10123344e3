#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <semaphore>

namespace vantelo
{
/*  The clocks the MIDI layer reads, injected so that tests can drive time.

    Both counters run on one monotonic time line: getMillisecondCounter() is the
    whole-millisecond view of getMillisecondCounterHiRes(). system() is the real
    clock (JUCE's counters, CLOCK_MONOTONIC on Linux).
    Every function may be called from any thread.
*/
class MidiTime
{
public:
    virtual ~MidiTime() = default;

    /** Milliseconds since an arbitrary start; what output ports schedule against. */
    virtual uint32_t getMillisecondCounter() = 0;
    /** The same counter with sub-millisecond resolution. */
    virtual double getMillisecondCounterHiRes() = 0;

    /*  Blocks on `wake`, whose mutex the caller holds through `lock`, until the
        high-resolution counter reaches deadlineMs or until someone notifies `wake`.
        It may return early: callers check the time and their state again.
    */
    virtual void waitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, double deadlineMs) = 0;

    /** The wake-up of a thread that other threads post to without a lock. */
    using Signal = std::counting_semaphore<>;
    /*  Blocks until `wake` is released (taking one release) or the high-resolution
        counter reaches deadlineMs; an infinite deadline waits for the release alone.
        It may return early: callers check the time and their state again.
    */
    virtual void waitUntil(Signal& wake, double deadlineMs) = 0;

    /** The real clock. */
    static MidiTime& system();
};
} // namespace vantelo
