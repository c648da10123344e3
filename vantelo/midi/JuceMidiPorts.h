#pragma once

#include "vantelo/midi/MidiPorts.h"

namespace vantelo
{
/*  The MIDI driver of the application: ALSA sequencer ports through JUCE.

    Inputs deliver on JUCE's ALSA input thread. Outputs are ThreadedMidiOutputPorts:
    every message, immediate or timed, is queued (never waiting for the driver) and written to ALSA
    by the output's own sender thread, in time order.
    A machine without ALSA MIDI (no /dev/snd) lists no ports and opens none.
*/
class JuceMidiPorts final : public MidiPorts
{
public:
    explicit JuceMidiPorts(MidiTime& time = MidiTime::system()) : m_time(time) {}

    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override;
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override;
    std::unique_ptr<MidiInputPort> openInput(juce::String const& identifier,
                                             MidiInputPort::Callback& callback) override;
    std::unique_ptr<MidiOutputPort> openOutput(juce::String const& identifier) override;
    MidiTime& time() override { return m_time; }

private:
    MidiTime& m_time;
};
} // namespace vantelo
