#pragma once

#include "vantelo/midi/MidiPorts.h"

#include <map>
#include <mutex>
#include <vector>

namespace vantelo
{
/*  A MIDI driver without hardware, for tests and diagnostics.

    addInput() and addOutput() make ports present. feed() plays a message into an
    open, started input, from any thread. An open output records every message it is
    given together with the time it is scheduled to leave at (the millisecond counter
    of the injected clock) and sends nothing anywhere.
*/
class LoopbackMidiPorts final : public MidiPorts
{
public:
    /** One message an output was given and the time it leaves at. */
    struct Sent
    {
        juce::MidiMessage message;
        double timeMs;
    };

    class Output;

    explicit LoopbackMidiPorts(MidiTime& time = MidiTime::system()) : m_time(time) {}
    ~LoopbackMidiPorts() override;

    /** Makes an input (output) of that name present; returns its identifier. */
    juce::String addInput(juce::String const& name);
    juce::String addOutput(juce::String const& name);
    /** Makes an input (output) absent, as when it is unplugged; open ports stay open. */
    void removeInput(juce::String const& identifier);
    void removeOutput(juce::String const& identifier);

    /*  Delivers the message through the open inputs with that identifier (any thread).
        Returns the number of open inputs it went to, started or not.
    */
    int feed(juce::String const& identifier, juce::MidiMessage const& message);

    /** The open output with that identifier (the latest one opened), or null. */
    Output* output(juce::String const& identifier) const;

    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override;
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override;
    std::unique_ptr<MidiInputPort> openInput(juce::String const& identifier,
                                             MidiInputPort::Callback& callback) override;
    std::unique_ptr<MidiOutputPort> openOutput(juce::String const& identifier) override;
    MidiTime& time() override { return m_time; }

private:
    class Input;

    static juce::Array<juce::MidiDeviceInfo> infos(juce::StringArray const& names);

    MidiTime& m_time;
    mutable std::recursive_mutex m_lock; // guards the inputs; held while feed() delivers
    mutable std::recursive_mutex m_outputsLock; // guards the outputs
    juce::StringArray m_inputNames, m_outputNames;
    std::vector<Input*> m_openInputs;
    std::vector<Output*> m_openOutputs;
};

/*  An open loopback output: records instead of sending. */
class LoopbackMidiPorts::Output final : public MidiOutputPort
{
public:
    Output(LoopbackMidiPorts& owner, juce::String const& name, juce::String const& identifier);
    ~Output() override;

    void sendMessageNow(juce::MidiMessage const& message) override;
    void sendBlockOfMessages(juce::MidiBuffer const& buffer, double startMs, double rate) override;

    /** Everything given so far, in the order it leaves the port (by time; equal times in arrival order). */
    std::vector<Sent> sent() const;
    /** The raw bytes of every message in leaving order, one vector per message. */
    std::vector<std::vector<uint8_t>> bytes() const;
    void clear();

private:
    LoopbackMidiPorts& m_owner;
    mutable std::mutex m_lock;
    std::vector<Sent> m_sent; // in arrival order
    double m_latestMs = 0.0; // the latest time any message was scheduled at
};
} // namespace vantelo
