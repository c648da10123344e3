#pragma once

#include "vantelo/midi/MidiInputDevices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace vantelo::ui
{
/*  The activity light of one MIDI input: a green bar (full for a note-on, the value's
    share for a control change, empty for a note-off, full for anything else) under the
    description of the last message, lit for 2 seconds after each message.

    Threads: onInputMidiMessage runs on the MIDI input thread and only writes one atomic
    slot (the message's first three bytes, its size and a sequence number): it never
    touches the component. A 30 ms timer on the message thread takes a new message from
    the slot, lights the bar and puts it out 2 s after the last message. Everything else
    is message thread.
*/
class MidiSignalComponent : public juce::Component, private juce::Timer, public MidiInputDevices::Listener
{
public:
    /** How long the light stays on after a message. */
    static constexpr double kHoldMs = 2000.0;
    /** The poll period of the message thread. */
    static constexpr int kPollMs = 30;

    /** Registers with the single MIDI input devices, once. */
    MidiSignalComponent();
    ~MidiSignalComponent() override;

    /** The input watched (null: none). Message thread. */
    void setInput(MidiInputPort* input);
    MidiInputPort* input() const noexcept { return m_input.load(); }

    bool onInputMidiMessage(MidiInputPort* source, juce::MidiMessage const& message) override;

    void paint(juce::Graphics& g) override;

    /** The bar's share in percent for a message: 0 for note-offs, the value for controllers, else 100. */
    static int level(juce::MidiMessage const& message);

    bool isLit() const noexcept { return m_active; }
    juce::MidiMessage const& lastMessage() const noexcept { return m_lastMessage; }

    /** Takes a new message from the slot and puts the light out once held long enough. */
    void poll();

private:
    void timerCallback() override { poll(); }

    std::atomic<MidiInputPort*> m_input { nullptr };
    /** bits 0-23 the bytes, 24-31 the size, 32-63 the sequence number. */
    std::atomic<uint64_t> m_slot { 0 };
    uint32_t m_taken = 0;
    juce::MidiMessage m_lastMessage;
    bool m_active = false;
    double m_litAt = 0.0;
    MidiInputDevices* m_pDevices = nullptr;
};
} // namespace vantelo::ui
