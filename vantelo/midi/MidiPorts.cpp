#include "vantelo/midi/MidiPorts.h"

#include "vantelo/midi/JuceMidiPorts.h"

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
