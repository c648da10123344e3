#include "vantelo/midi/LoopbackMidiPorts.h"

#include <algorithm>

namespace vantelo
{
class LoopbackMidiPorts::Input final : public MidiInputPort
{
public:
    Input(LoopbackMidiPorts& owner, juce::String const& name, juce::String const& identifier, Callback& callback)
        : MidiInputPort(name, identifier, callback), m_owner(owner)
    {
    }

    ~Input() override
    {
        stop();
        std::lock_guard<std::recursive_mutex> lock(m_owner.m_lock);
        auto& open = m_owner.m_openInputs;
        open.erase(std::remove(open.begin(), open.end(), this), open.end());
    }

    using MidiInputPort::deliver;

private:
    LoopbackMidiPorts& m_owner;
};

LoopbackMidiPorts::~LoopbackMidiPorts()
{
    // Ports must not outlive their driver.
    jassert(m_openInputs.empty() && m_openOutputs.empty());
}

juce::String LoopbackMidiPorts::addInput(juce::String const& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_inputNames.add(name);
    return identifiersFor(m_inputNames)[m_inputNames.size() - 1];
}

juce::String LoopbackMidiPorts::addOutput(juce::String const& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_outputsLock);
    m_outputNames.add(name);
    return identifiersFor(m_outputNames)[m_outputNames.size() - 1];
}

void LoopbackMidiPorts::removeInput(juce::String const& identifier)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_inputNames.remove(identifiersFor(m_inputNames).indexOf(identifier));
}

void LoopbackMidiPorts::removeOutput(juce::String const& identifier)
{
    std::lock_guard<std::recursive_mutex> lock(m_outputsLock);
    m_outputNames.remove(identifiersFor(m_outputNames).indexOf(identifier));
}

int LoopbackMidiPorts::feed(juce::String const& identifier, juce::MidiMessage const& message)
{
    // Delivered under the driver's lock, as ALSA's client lock in JUCE: a port being
    // closed waits for the delivery.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    int count = 0;
    // A callback may close ports of this driver: walk a copy, skipping ports gone meanwhile.
    auto const open = m_openInputs;
    for (auto* input : open)
        if (std::find(m_openInputs.begin(), m_openInputs.end(), input) != m_openInputs.end()
            && input->getIdentifier() == identifier)
        {
            input->deliver(message);
            ++count;
        }
    return count;
}

LoopbackMidiPorts::Output* LoopbackMidiPorts::output(juce::String const& identifier) const
{
    std::lock_guard<std::recursive_mutex> lock(m_outputsLock);
    for (auto it = m_openOutputs.rbegin(); it != m_openOutputs.rend(); ++it)
        if ((*it)->getIdentifier() == identifier)
            return *it;
    return nullptr;
}

juce::Array<juce::MidiDeviceInfo> LoopbackMidiPorts::infos(juce::StringArray const& names)
{
    auto const identifiers = identifiersFor(names);
    juce::Array<juce::MidiDeviceInfo> result;
    for (int i = 0; i < names.size(); ++i)
        result.add({ names[i], identifiers[i] });
    return result;
}

juce::Array<juce::MidiDeviceInfo> LoopbackMidiPorts::getAvailableInputs()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return infos(m_inputNames);
}

juce::Array<juce::MidiDeviceInfo> LoopbackMidiPorts::getAvailableOutputs()
{
    std::lock_guard<std::recursive_mutex> lock(m_outputsLock);
    return infos(m_outputNames);
}

std::unique_ptr<MidiInputPort> LoopbackMidiPorts::openInput(juce::String const& identifier,
                                                            MidiInputPort::Callback& callback)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (auto const& info : infos(m_inputNames))
        if (info.identifier == identifier)
        {
            auto port = std::make_unique<Input>(*this, info.name, info.identifier, callback);
            m_openInputs.push_back(port.get());
            return port;
        }
    return nullptr;
}

std::unique_ptr<MidiOutputPort> LoopbackMidiPorts::openOutput(juce::String const& identifier)
{
    std::lock_guard<std::recursive_mutex> lock(m_outputsLock);
    for (auto const& info : infos(m_outputNames))
        if (info.identifier == identifier)
        {
            auto port = std::make_unique<Output>(*this, info.name, info.identifier);
            m_openOutputs.push_back(port.get());
            return port;
        }
    return nullptr;
}

LoopbackMidiPorts::Output::Output(LoopbackMidiPorts& owner, juce::String const& name, juce::String const& identifier)
    : MidiOutputPort(name, identifier, owner.m_time), m_owner(owner)
{
}

LoopbackMidiPorts::Output::~Output()
{
    std::lock_guard<std::recursive_mutex> lock(m_owner.m_outputsLock);
    auto& open = m_owner.m_openOutputs;
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
}

void LoopbackMidiPorts::Output::sendMessageNow(juce::MidiMessage const& message)
{
    std::lock_guard<std::mutex> lock(m_lock);
    double const now = m_time.getMillisecondCounter();
    m_sent.push_back({ message, juce::jmax(now, m_latestMs) });
}

void LoopbackMidiPorts::Output::sendBlockOfMessages(juce::MidiBuffer const& buffer, double startMs, double rate)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto const metadata : buffer)
    {
        double const t = messageTime(startMs, rate, metadata.samplePosition);
        m_sent.push_back({ metadata.getMessage(), t });
        m_latestMs = juce::jmax(m_latestMs, t);
    }
}

std::vector<LoopbackMidiPorts::Sent> LoopbackMidiPorts::Output::sent() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto sent = m_sent;
    std::stable_sort(sent.begin(), sent.end(), [](Sent const& a, Sent const& b) { return a.timeMs < b.timeMs; });
    return sent;
}

std::vector<std::vector<uint8_t>> LoopbackMidiPorts::Output::bytes() const
{
    std::vector<std::vector<uint8_t>> result;
    for (auto const& s : sent())
        result.emplace_back(s.message.getRawData(), s.message.getRawData() + s.message.getRawDataSize());
    return result;
}

void LoopbackMidiPorts::Output::clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_sent.clear();
}
} // namespace vantelo
