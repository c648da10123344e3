#pragma once

#include "kormi/Highlander.h"
#include "vantelo/midi/MidiPorts.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vantelo
{
/*  The open MIDI inputs and the fan-out of their messages to an ordered listener list.

    It reads the configured inputs (option 20, lib::midi_input_devices), opens the
    enabled ones through a MidiPorts driver, keeps which input holds the exclusive
    roles, and hands every incoming message to its listeners in list order: the first
    listener that answers false ends the delivery, and a timing-clock byte (0xF8)
    reaches only listeners that want real-time messages.

    Threads
    - Message thread (or the engine build): open, openAll, closeAll, infoFromXml,
      m_devicesInfo.
    - Any thread: listener registration, roleInput, findInput.
    - The driver's delivering thread: handleIncomingMidiMessage and the listeners' calls.
    The fan-out holds no lock while it calls a listener, so a listener may take locks
    that registration is made under (tracks register under the audio-block lock while a
    clock pulse's frame takes it). A listener added during a delivery may miss that
    message; once removeListener() returns, the listener is called no more: it waits
    for a call to that listener in flight on another thread (so it must not be called
    while holding a lock that listener's callback waits for).
*/
class MidiInputDevices : public Highlander<MidiInputDevices>, public MidiInputPort::Callback
{
public:
    /** One configured input. */
    struct InputDeviceInfo
    {
        juce::String name; // shown to the user and logged
        juce::String identifier; // the port is opened by this value
        int32_t role = 0; // ROLE_...
        bool enabled = false; // the input is to be opened
    };

    /*  Receiver of input events. Messages arrive on the driver's delivering thread; the
        device callbacks on the thread that opens or closes the input.
    */
    class Listener
    {
    public:
        virtual void onInputMidiDevicedOpened(std::shared_ptr<MidiInputPort>) {}
        virtual void onInputMidiDevicedClosed(juce::String const& /*identifier*/) {}
        /** True lets the message go on to the next listener, false ends its delivery. */
        virtual bool onInputMidiMessage(MidiInputPort* input, juce::MidiMessage const& message) = 0;
        /** Whether the listener receives timing-clock bytes (0xF8). */
        virtual bool wantsRealTimeMessages() const { return false; }
        virtual ~Listener() = default;
    };

    /*  Scope guard of the settings window: its end opens the configured inputs again
        (openAll on the single instance). The window closes the inputs and rebuilds
        m_devicesInfo meanwhile.
    */
    class Reset
    {
    public:
        Reset() = default;
        ~Reset();
        Reset(Reset const&) = delete;
        Reset& operator=(Reset const&) = delete;
    };

    static constexpr int ROLE_NONE = 0;
    static constexpr int ROLE_UNUSED = 1; // shown as "Unused" for a device not enabled
    static constexpr int ROLE_MAIN = 2; // "Default"
    static constexpr int ROLE_AUX = 3; // "Aux"
    static constexpr int ROLE_CHORDS = 4; // "Chords"
    static constexpr int ROLE_KEEP_KEYS = 5; // its note-offs release no held chord keys
    static constexpr int ROLES_COUNT = 6;

    /** Settings option holding the configured inputs. */
    static constexpr unsigned OPTION_ID = 20;

    explicit MidiInputDevices(MidiPorts& ports = MidiPorts::system());
    /** Stops every input (waiting for a delivery in flight) without notifying; then releases them. */
    ~MidiInputDevices() override;

    /*  Fills `list` from option 20's element: empties it, then one enabled entry per
        child element whatever its tag ("id", "name", "role"; role 0 when missing).
        A null element or one without children leaves the list empty.
    */
    static void infoFromXml(juce::XmlElement const* element, std::vector<InputDeviceInfo>& list);

    /*  Opens and starts one input, tells the listeners and logs it. On failure logs
        "Failed to open midi input device {name}" (critical) and returns null.
    */
    std::shared_ptr<MidiInputPort> open(juce::String const& identifier, juce::String const& name);

    /*  Opens every enabled entry of m_devicesInfo in order (an input already open is
        kept, not opened twice) and records the inputs of roles 2, 4 and 5; an input
        that fails to open clears its role slot.
    */
    void openAll();

    /** Stops every open input, tells the listeners and logs each; then releases them. */
    void closeAll();
    /*  Stops the open input with that identifier (waiting for a delivery in flight),
        takes it off the open inputs and the roles, tells the listeners and logs it.
        Nothing when it is not open.
    */
    void close(juce::String const& identifier);
    /** Makes input the holder of an exclusive role (2, 4 or 5); null: no holder. Any thread. */
    void setRoleInput(int role, std::shared_ptr<MidiInputPort> const& input);

    // MidiInputPort::Callback: the fan-out (delivering thread).
    void handleIncomingMidiMessage(MidiInputPort* source, juce::MidiMessage const& message) override;

    /** Appends the listener unless it is already listed. Any thread. */
    void addListener(Listener* listener);
    /** Puts the listener first (moving it there when listed). Any thread. */
    void addListenerAtFront(Listener* listener);
    /** Takes every occurrence off the list and waits for its calls in flight (see above). */
    void removeListener(Listener* listener);
    /** A copy of the list in calling order. */
    std::vector<Listener*> listeners() const;

    /** The input holding a role (2, 4 or 5), or null. Compared, never dereferenced, by callers. */
    MidiInputPort* roleInput(int role) const;
    /** The open input with that identifier, or null. */
    std::shared_ptr<MidiInputPort> findInput(juce::String const& identifier) const;
    /** A copy of the open inputs in opening order. */
    std::vector<std::shared_ptr<MidiInputPort>> inputs() const;

    MidiPorts& ports() noexcept { return m_ports; }

    /** The configured inputs, enabled or not (message thread). */
    std::vector<InputDeviceInfo> m_devicesInfo;
    /** The inputs opened by this object, in opening order. Guarded by m_lock. */
    std::vector<std::shared_ptr<MidiInputPort>> m_inputs;
    /** The input that holds each exclusive role; index = role, only 2, 4 and 5 are set. Guarded by m_lock. */
    std::vector<std::weak_ptr<MidiInputPort>> m_roles = std::vector<std::weak_ptr<MidiInputPort>>(ROLES_COUNT);

private:
    struct Entry;
    struct Frame;

    /*  Calls `call` on each listener in list order until it answers false. Each call is
        made without m_lock, with the listener marked in flight.
    */
    template <class Call>
    void forEachListener(Call&& call);
    void unlinkAndDelete(Entry* entry);
    Entry* findEntry(Listener* listener) const;

    MidiPorts& m_ports;
    mutable std::mutex m_lock; // guards the listener list, m_inputs and m_roles
    std::condition_variable m_idle;
    Entry* m_head = nullptr;
    Entry* m_tail = nullptr;
};
} // namespace vantelo
