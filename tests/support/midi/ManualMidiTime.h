#pragma once

#include "vantelo/midi/MidiTime.h"

#include <atomic>
#include <chrono>
#include <cmath>

namespace testing_support
{
/*  A MIDI clock that moves only when told: set() and advance() from the test, or,
    with auto-advance on, each wait jumps it to the deadline, so a timer thread runs
    its ticks back to back on exact times. Without auto-advance a wait sleeps a
    millisecond of real time and lets the waiter look again.
*/
class ManualMidiTime final : public vantelo::MidiTime
{
public:
    explicit ManualMidiTime(double startMs = 1000.0) : m_now(startMs) {}

    void set(double ms) { m_now.store(ms); }
    void advance(double ms) { set(m_now.load() + ms); }
    double now() const { return m_now.load(); }
    void setAutoAdvance(bool on) { m_autoAdvance.store(on); }

    uint32_t getMillisecondCounter() override
    {
        ++m_reads;
        return static_cast<uint32_t>(m_now.load());
    }
    double getMillisecondCounterHiRes() override
    {
        ++m_reads;
        return m_now.load();
    }

    /** How often either counter was read. */
    int reads() const { return m_reads.load(); }

    void waitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, double deadlineMs) override
    {
        if (m_autoAdvance.load())
        {
            double current = m_now.load();
            while (current < deadlineMs && !m_now.compare_exchange_weak(current, deadlineMs))
            {
            }
            return;
        }
        wake.wait_for(lock, std::chrono::milliseconds(1));
    }

    void waitUntil(Signal& wake, double deadlineMs) override
    {
        if (m_autoAdvance.load() && !std::isinf(deadlineMs))
        {
            double current = m_now.load();
            while (current < deadlineMs && !m_now.compare_exchange_weak(current, deadlineMs))
            {
            }
            return;
        }
        (void) wake.try_acquire_for(std::chrono::milliseconds(1));
    }

private:
    std::atomic<double> m_now;
    std::atomic<bool> m_autoAdvance { false };
    std::atomic<int> m_reads { 0 };
};
} // namespace testing_support
