#include "vantelo/midi/MidiPorts.h"

#include "vantelo/midi/JuceMidiPorts.h"

#include <algorithm>

namespace vantelo
{
MidiInputPort::MidiInputPort(juce::String name, juce::String identifier, Callback& callback)
    : m_name(std::move(name)), m_identifier(std::move(identifier)), m_callback(callback)
{
}

MidiInputPort::~MidiInputPort()
{
    // Derived back ends stop their driver side first; this only makes sure.
    stop();
}

void MidiInputPort::start()
{
    std::lock_guard<std::recursive_mutex> lock(m_deliveryLock);
    m_active = true;
}

void MidiInputPort::stop()
{
    std::lock_guard<std::recursive_mutex> lock(m_deliveryLock);
    m_active = false;
}

bool MidiInputPort::isActive() const noexcept
{
    std::lock_guard<std::recursive_mutex> lock(m_deliveryLock);
    return m_active;
}

void MidiInputPort::deliver(juce::MidiMessage const& message)
{
    std::lock_guard<std::recursive_mutex> lock(m_deliveryLock);
    if (m_active)
        m_callback.handleIncomingMidiMessage(this, message);
}

MidiOutputPort::MidiOutputPort(juce::String name, juce::String identifier, MidiTime& time)
    : m_time(time), m_name(std::move(name)), m_identifier(std::move(identifier))
{
}

ThreadedMidiOutputPort::ThreadedMidiOutputPort(juce::String name, juce::String identifier, MidiTime& time)
    : MidiOutputPort(std::move(name), std::move(identifier), time), juce::Thread("MIDI Output")
{
}

ThreadedMidiOutputPort::~ThreadedMidiOutputPort()
{
    stopSending();
}

void ThreadedMidiOutputPort::startSending()
{
    startThread(juce::Thread::Priority::high);
}

void ThreadedMidiOutputPort::stopSending()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_exit = true;
    }
    m_wake.notify_all();
    stopThread(-1);
}

void ThreadedMidiOutputPort::sendMessageNow(juce::MidiMessage const& message)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_pending.empty())
    {
        write(message);
        return;
    }
    m_pending.push_back({ juce::jmax(m_time.getMillisecondCounterHiRes(), m_pending.back().time), message });
}

void ThreadedMidiOutputPort::sendBlockOfMessages(juce::MidiBuffer const& buffer, double startMs, double rate)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto const metadata : buffer)
        {
            Pending p { messageTime(startMs, rate, metadata.samplePosition), metadata.getMessage() };
            auto at = std::upper_bound(m_pending.begin(), m_pending.end(), p.time,
                [](double t, Pending const& q) { return t < q.time; });
            m_pending.insert(at, std::move(p));
        }
    }
    m_wake.notify_all();
}

void ThreadedMidiOutputPort::run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_exit)
    {
        if (m_pending.empty())
        {
            m_wake.wait(lock);
            continue;
        }
        double const due = m_pending.front().time;
        if (m_time.getMillisecondCounterHiRes() < due)
        {
            m_time.waitUntil(m_wake, lock, due);
            continue;
        }
        write(m_pending.front().message);
        m_pending.pop_front();
    }
}

juce::StringArray MidiPorts::identifiersFor(juce::StringArray const& names)
{
    juce::StringArray identifiers;
    for (int i = 0; i < names.size(); ++i)
    {
        int repeat = 1;
        for (int j = 0; j < i; ++j)
            if (names[j] == names[i])
                ++repeat;
        identifiers.add(repeat == 1 ? names[i] : names[i] + " #" + juce::String(repeat));
    }
    return identifiers;
}

MidiPorts& MidiPorts::system()
{
    static JuceMidiPorts ports;
    return ports;
}
} // namespace vantelo
