#pragma once

#include "vantelo/midi/MidiClock.h"
#include "vantelo/midi/MidiInputDevices.h"

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

/*  Spies for the MIDI tests: an input listener and a clock listener that write into a
    shared journal, a pulse receiver, a gate that holds a call in flight, and raw bytes.
*/
namespace testing_support
{
/** An input listener that writes "name" per message and "name:open id" / "name:close id". */
class InputJournal : public vantelo::MidiInputDevices::Listener
{
public:
    InputJournal(std::string name, std::vector<std::string>& journal, bool pass = true)
        : m_name(std::move(name)), m_journal(journal), m_pass(pass)
    {
    }

    void onInputMidiDevicedOpened(std::shared_ptr<vantelo::MidiInputPort> input) override
    {
        m_journal.push_back(m_name + ":open " + input->getIdentifier().toStdString());
    }
    void onInputMidiDevicedClosed(juce::String const& identifier) override
    {
        m_journal.push_back(m_name + ":close " + identifier.toStdString());
    }
    bool onInputMidiMessage(vantelo::MidiInputPort*, juce::MidiMessage const&) override
    {
        m_journal.push_back(m_name);
        return m_pass;
    }

    std::string m_name;
    std::vector<std::string>& m_journal;
    bool m_pass;
};

/*  Holds the call that enters it until open() on another thread: hold() is called
    from inside the call under test, waitEntered() and open() from the test.
*/
class CallGate
{
public:
    void hold()
    {
        m_entered.set_value();
        m_gate.get_future().wait();
        m_returned = true;
    }
    void waitEntered() { m_entered.get_future().wait(); }
    void open() { m_gate.set_value(); }
    bool returned() const { return m_returned.load(); }

private:
    std::promise<void> m_entered, m_gate;
    std::atomic<bool> m_returned { false };
};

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
        m_tempi.push_back(bpm);
        add("K:tempo");
    }
    void midiClockSPP(int position) override { add("K:spp " + std::to_string(position)); }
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
    return juce::MidiMessage(raw.data(), (int) raw.size());
}
} // namespace testing_support
