#pragma once

#include "kormi/Highlander.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>
#include <vector>

namespace vantelo
{
/*  The open MIDI inputs and the fan-out of their messages to an ordered listener list.

    Only the shape that the music model relies on is declared here: the listener
    interface, the open inputs, the role slots and the listener list. Opening, closing and delivery
    belong to the MIDI input subsystem.
*/
class MidiInputDevices : public Highlander<MidiInputDevices>
{
public:
    /*  Receiver of input events. Messages arrive on the MIDI driver's thread; the
        device callbacks on the thread that opens or closes the input.
    */
    class Listener
    {
    public:
        virtual void onInputMidiDevicedOpened(std::shared_ptr<juce::MidiInput>) {}
        virtual void onInputMidiDevicedClosed(juce::String const& /*identifier*/) {}
        /** True lets the message go on to the next listener, false ends its delivery. */
        virtual bool onInputMidiMessage(juce::MidiInput* input, juce::MidiMessage const& message) = 0;
        /** Whether the listener receives timing-clock bytes (0xF8). */
        virtual bool wantsRealTimeMessages() const { return false; }
        virtual ~Listener() = default;
    };

    static constexpr int ROLE_MAIN = 2;
    static constexpr int ROLE_CHORDS = 4;

    /** The input holding a role (2, 4 or 5), or null. Compared, never dereferenced, by callers. */
    juce::MidiInput* roleInput(int role) const
    {
        juce::ScopedLock lock(m_listenersLock);
        return role >= 0 && role < (int) m_roles.size() ? m_roles[(size_t) role].lock().get() : nullptr;
    }

    /** The inputs opened by this object, in opening order. */
    std::vector<std::shared_ptr<juce::MidiInput>> m_inputs;
    /** The input that holds each exclusive role; index = role, only 2, 4 and 5 are set. */
    std::vector<std::weak_ptr<juce::MidiInput>> m_roles = std::vector<std::weak_ptr<juce::MidiInput>>(6);
    /** Receivers in calling order; not owned. Edited only under m_listenersLock. */
    std::vector<Listener*> m_listeners;
    /** Guards m_listeners, m_inputs and m_roles against the delivering thread. */
    juce::CriticalSection m_listenersLock;
};
} // namespace vantelo
