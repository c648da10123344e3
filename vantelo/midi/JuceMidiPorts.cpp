#include "vantelo/midi/JuceMidiPorts.h"

namespace vantelo
{
namespace
{
/** Our identifiers for JUCE's listing, with JUCE's own identifier kept for opening. */
struct Listed
{
    juce::String name;
    juce::String identifier;
    juce::String driverIdentifier;
};

std::vector<Listed> list(juce::Array<juce::MidiDeviceInfo> const& devices)
{
    juce::StringArray names;
    for (auto const& d : devices)
        names.add(d.name);
    auto const identifiers = MidiPorts::identifiersFor(names);
    std::vector<Listed> listed;
    for (int i = 0; i < devices.size(); ++i)
        listed.push_back({ devices[i].name, identifiers[i], devices[i].identifier });
    return listed;
}

juce::Array<juce::MidiDeviceInfo> infos(std::vector<Listed> const& listed)
{
    juce::Array<juce::MidiDeviceInfo> result;
    for (auto const& l : listed)
        result.add({ l.name, l.identifier });
    return result;
}

Listed const* find(std::vector<Listed> const& listed, juce::String const& identifier)
{
    for (auto const& l : listed)
        if (l.identifier == identifier)
            return &l;
    return nullptr;
}

class JuceInputPort final : public MidiInputPort, private juce::MidiInputCallback
{
public:
    JuceInputPort(Listed const& listed, MidiInputPort::Callback& callback)
        : MidiInputPort(listed.name, listed.identifier, callback)
    {
        m_input = juce::MidiInput::openDevice(listed.driverIdentifier, this);
        if (m_input != nullptr)
            m_input->start();
    }

    ~JuceInputPort() override
    {
        stop();
        if (m_input != nullptr)
            m_input->stop();
        m_input.reset(); // JUCE waits for its input thread's call in flight
    }

    bool isOpen() const noexcept { return m_input != nullptr; }

private:
    // Partial system-exclusive data keeps JUCE's default, which ignores it.
    void handleIncomingMidiMessage(juce::MidiInput*, juce::MidiMessage const& message) override { deliver(message); }

    std::unique_ptr<juce::MidiInput> m_input;
};

class JuceOutputPort final : public ThreadedMidiOutputPort
{
public:
    JuceOutputPort(Listed const& listed, MidiTime& time) : ThreadedMidiOutputPort(listed.name, listed.identifier, time)
    {
        m_output = juce::MidiOutput::openDevice(listed.driverIdentifier);
        if (m_output != nullptr)
            startSending();
    }

    ~JuceOutputPort() override { stopSending(); }

    bool isOpen() const noexcept { return m_output != nullptr; }

private:
    void write(juce::MidiMessage const& message) override { m_output->sendMessageNow(message); }

    std::unique_ptr<juce::MidiOutput> m_output;
};
} // namespace

juce::Array<juce::MidiDeviceInfo> JuceMidiPorts::getAvailableInputs()
{
    return infos(list(juce::MidiInput::getAvailableDevices()));
}

juce::Array<juce::MidiDeviceInfo> JuceMidiPorts::getAvailableOutputs()
{
    return infos(list(juce::MidiOutput::getAvailableDevices()));
}

std::unique_ptr<MidiInputPort> JuceMidiPorts::openInput(juce::String const& identifier,
                                                        MidiInputPort::Callback& callback)
{
    auto const listed = list(juce::MidiInput::getAvailableDevices());
    auto const* device = find(listed, identifier);
    if (device == nullptr)
        return nullptr;
    auto port = std::make_unique<JuceInputPort>(*device, callback);
    if (!port->isOpen())
        return nullptr;
    return port;
}

std::unique_ptr<MidiOutputPort> JuceMidiPorts::openOutput(juce::String const& identifier)
{
    auto const listed = list(juce::MidiOutput::getAvailableDevices());
    auto const* device = find(listed, identifier);
    if (device == nullptr)
        return nullptr;
    auto port = std::make_unique<JuceOutputPort>(*device, m_time);
    if (!port->isOpen())
        return nullptr;
    return port;
}
} // namespace vantelo
