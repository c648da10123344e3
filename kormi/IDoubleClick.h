#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace kormi
{
/*  Tells single presses from double presses. A control derives from it and calls
    query() on every press:
    - immediate mode: the first press answers 1 at once; a second press within
      TIME_FRAME ms answers 2, a later one counts as a new first press (1);
    - deferred mode (m_deferred): the first press answers 1 and starts a one-shot
      timer of TIME_FRAME ms; a second press before it fires answers 2; when it fires
      after a lone press, doubleClickCallback() is called on the message thread and a
      query() made inside it answers 3 (the single press, decided late).
    A press while the count is 2 or more answers the count + 1 and starts over.

    Threads: query() may run on the message thread or on a MIDI input thread (the
    count is atomic; one thread at a time per detector). The deferred timer and the
    callback run on the message thread. Destroy the detector on the message thread:
    a detector destroyed with its timer pending gets no callback.
*/
class IDoubleClick
{
public:
    /** Milliseconds of a monotonic clock. */
    using Clock = std::function<double()>;

    /** The double-click window in milliseconds, for every detector; the program sets
        it from its settings (200 until then). */
    static inline std::atomic<int> TIME_FRAME { 200 };

    explicit IDoubleClick(bool deferred = false);
    virtual ~IDoubleClick();

    IDoubleClick(const IDoubleClick&) = delete;
    IDoubleClick& operator=(const IDoubleClick&) = delete;

    /** Counts one press; see the class comment for the answers. */
    int query();

    /** Called on the message thread when a deferred lone press has timed out. */
    virtual void doubleClickCallback() {}

    /** Replaces the clock that times immediate-mode presses (tests). */
    void setClock(Clock clock);

protected:
    std::atomic<int> m_counter { 0 };
    bool m_deferred = false;
    double m_lastPress = 0.0;

private:
    class OneShot;
    void timerFired();

    Clock m_clock;
    std::unique_ptr<OneShot> m_pTimer;
};
} // namespace kormi
