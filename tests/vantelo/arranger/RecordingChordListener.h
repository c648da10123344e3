/*
 * Records chord-seeker callbacks so that a test can wait for them on one thread while they arrive
 * on another. All state sits behind one mutex, and only the detection callback signals the
 * condition variable, so the waits concern detections and not state or mode reports. The getters
 * hand out copies made under the lock. Recorded detections stay until clear, and the waits count
 * them too.
 */
#pragma once

#include "vantelo/arranger/ChordSeeker.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace vantelo::testing
{
/** A chord-seeker listener that records every report, from whichever thread it comes. */
class RecordingChordListener : public ChordSeeker::Listener
{
public:
    struct Detection
    {
        Chord chord;
        size_t heldKeys;
        juce::String thread;
        juce::uint32 time; // ms counter
    };

    void onChordDetect(const Chord& chord, size_t heldKeys) override
    {
        // Null on a thread that JUCE did not start; the recorded name is then empty.
        auto const* thread = juce::Thread::getCurrentThread();
        std::lock_guard<std::mutex> const lock(m_mutex);
        m_detections.push_back({ chord, heldKeys, thread != nullptr ? thread->getThreadName() : juce::String(),
                                 juce::Time::getMillisecondCounter() });
        // Every waiter is woken because each has its own condition, which it tests again once it
        // holds the mutex.
        m_changed.notify_all();
    }

    void onChordStateChanged(const size_t& heldKeys) override
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        m_states.push_back(heldKeys);
    }

    void onChordDetectModeChanged() override
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        ++m_modeChanges;
    }

    /** Waits until at least count detections are recorded; false after timeoutMs. */
    bool waitForDetections(size_t count, int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The condition is tested before blocking, so detections that came before the call count
        // and may satisfy it at once.
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return m_detections.size() >= count; });
    }

    /** Waits until a detection reports heldKeys keys held; false after timeoutMs. */
    bool waitForHeldKeys(size_t heldKeys, int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            // The whole record is searched; to wait for a fresh report, clear the listener first.
            for (auto const& d : m_detections)
                if (d.heldKeys == heldKeys)
                    return true;
            return false;
        });
    }

    /** Waits until no detection has come for quietMs (bounded by timeoutMs). */
    void waitForQuiet(int quietMs, int timeoutMs = 1000)
    {
        auto const end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        std::unique_lock<std::mutex> lock(m_mutex);
        // Each new detection restarts the quiet period. With quietMs 50 and detections at 0, 30
        // and 60 ms, the wait ends at about 110 ms.
        for (auto seen = m_detections.size(); juce::Time::getMillisecondCounter() < end; seen = m_detections.size())
            if (!m_changed.wait_for(lock, std::chrono::milliseconds(quietMs),
                                    [&] { return m_detections.size() != seen; }))
                return;
    }

    std::vector<Detection> detections() const
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        return m_detections;
    }

    std::vector<size_t> states() const
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        return m_states;
    }

    int modeChanges() const
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        return m_modeChanges;
    }

    void clear()
    {
        // One lock covers all three resets, so a callback is recorded wholly before or wholly
        // after them.
        std::lock_guard<std::mutex> const lock(m_mutex);
        m_detections.clear();
        m_states.clear();
        m_modeChanges = 0;
    }

private:
    // Mutable so that the const getters can lock it.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Detection> m_detections;
    std::vector<size_t> m_states;
    int m_modeChanges = 0;
};
} // namespace vantelo::testing
