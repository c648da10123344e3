/*
 * Records what a MIDI clock tells its listener and its pulse receiver, so a test can check the
 * calls afterwards. Listener calls become strings in a journal the caller owns and must keep
 * alive; pulses are counted and can trigger a callback.
 */
#pragma once

#include "vantelo/midi/MidiClock.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support
{
/** The arranger's side of the clock: writes each call into a journal as "K:...". */
class ArrangerSpy : public vantelo::MidiClock::Listener
{
public:
    explicit ArrangerSpy(std::vector<std::string>& journal) : m_journal(journal) {}

    void midiClockStarted() override { add("K:start"); }
    void midiClockStopped() override { add("K:stop"); }
    void midiClockContinue() override { add("K:continue"); }
    void midiClockTempo(int bpm) override
    {
        // The journal entry carries no value, so the tempo itself is kept here, one element per
        // "K:tempo".
        m_tempi.push_back(bpm);
        add("K:tempo");
    }
    void midiClockSPP(int position) override { add("K:spp " + std::to_string(position)); }
    // Answers a position query with whatever the test put in m_position, -1 until then, and leaves
    // no journal entry.
    int midiClockSPP() override { return m_position; }

    std::vector<int> m_tempi;
    int m_position = -1;

private:
    void add(std::string s)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_journal.push_back(std::move(s));
    }

    std::mutex m_lock;
    std::vector<std::string>& m_journal;
};

/** A pulse receiver that counts, and runs an optional action on each pulse. */
class TimerSpy : public vantelo::MidiClock::Timer
{
public:
    explicit TimerSpy(bool active = true) { m_bActive = active; }
    void midiClockInterrupt() override
    {
        // Counted before the action runs, so the first pulse passes 1.
        ++m_pulses;
        if (m_action)
            m_action(m_pulses.load());
    }
    std::atomic<int> m_pulses { 0 };
    std::function<void(int)> m_action;
};

inline juce::MidiMessage bytes(std::initializer_list<int> data)
{
    std::vector<uint8_t> raw;
    for (int b : data)
        raw.push_back((uint8_t) b);
    // MidiMessage copies the bytes, so raw may go out of scope here.
    return juce::MidiMessage(raw.data(), (int) raw.size());
}
} // namespace testing_support
