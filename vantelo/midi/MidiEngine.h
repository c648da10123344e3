#pragma once

#include "kormi/Highlander.h"
#include "kormi/PIRecursiveMutex.h"
#include "vantelo/midi/MidiPorts.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vantelo
{
class MidiRecorder;

/*  The open MIDI outputs and the sending to them.

    A message sent at position 0 leaves at once; one at a later position of the
    current playback frame waits in a queue until the playback engine ends the frame
    (endFrame), which hands every queue to its ports with times spread over the frame.
    The engine also keeps, per output and channel, the bank, program, volume and pan
    last sent. Outputs are configured by option 36 (lib::midi_engine_state).

    Threads
    - Message thread (or the engine build): initialise, openDevice, closeDevice.
    - Any thread: position-0 sends, sendVolumeChange, sendPanChange, listeners.
    - The playback engine's thread only: queued sends and endFrame.
    The device list is guarded by a short lock that both sides take, never across a
    wait on the driver: the driver's ports only queue what they are given, immediate
    or timed, and write it from their own sender threads (ThreadedMidiOutputPort), so
    a frame allocates nothing and never waits for a driver. A closed device is reported to the listeners before it is deleted, so
    holders of a Device or of its port let go in time.
*/
class MidiEngine : public Highlander<MidiEngine>
{
public:
    /** One open output. */
    struct Device
    {
        /** The fields of a channel record, in order. */
        enum Field
        {
            BANK_MSB = 0,
            BANK_LSB,
            PROGRAM,
            VOLUME,
            PAN,
            FIELDS_COUNT
        };

        std::unique_ptr<MidiOutputPort> output;
        /** Last values sent per channel 0 to 16 (callers use 1 to 16); all 0 when the device opens. */
        std::array<std::array<int32_t, FIELDS_COUNT>, 17> channels {};
        /** Messages queued for this output during the frame, by position. */
        juce::MidiBuffer buffer;

        juce::MidiDeviceInfo info() const { return output->getDeviceInfo(); }
    };

    /** Observer of outputs opening and closing; called on the thread that opens or closes. */
    class Listener
    {
    public:
        virtual void onMidiOutputDeviceOpened(juce::MidiDeviceInfo const&) {}
        /** Called before the device is deleted: drop every pointer to it or its port. */
        virtual void onMidiOutputDeviceClosed(juce::MidiDeviceInfo const&) {}
        virtual ~Listener() = default;
    };

    /** Settings option holding the outputs to open. */
    static constexpr unsigned OPTION_ID = 36;

    explicit MidiEngine(MidiPorts& ports = MidiPorts::system());
    /** Reports and closes every output. */
    ~MidiEngine();

    /*  Closes every output (reporting each to the listeners), then opens the outputs of
        option 36 in order; one that fails logs "Failed to open midi device {name}"
        (critical) and the others still open.
    */
    void initialise();

    /** Opens an output, logs it and tells the listeners; null (nothing logged) when it cannot be opened. */
    Device* openDevice(juce::String const& identifier);
    /** Reports, logs and deletes every open output with that identifier. */
    void closeDevice(juce::String const& identifier);

    /** The first open output with that identifier, else null. */
    Device* findDevice(juce::String const& identifier) const;
    /** The output of an input's hardware: the first with the input's identifier, else the first with its name, else null. */
    Device* findDeviceByInputInfo(juce::MidiDeviceInfo const& input) const;

    /*  Sends to one output (a device that is not open gets nothing), or to every output
        when device is null. Position 0 (or less) sends at once; a later position, in the
        frame's units, queues the message until endFrame. When a metronome note-off is
        owed (m_bMetronomeOff), it first goes to every output.
    */
    void send(Device* device, juce::MidiMessage const& message, int position);

    /*  Controller 7 (volume) or 10 (pan) at once, on status 0xB0 for a channel below 1,
        else 0xB0 + min(channel, 16) − 1, with value & 0x7F. Stores the value unmasked in
        the channel record; onlyIfChanged skips an output whose record holds it already.
        A channel outside 0 to 16 has no record: it is always sent and nothing is stored.
    */
    void sendVolumeChange(Device* device, int channel, int value, bool onlyIfChanged);
    void sendPanChange(Device* device, int channel, int value, bool onlyIfChanged);

    /*  Ends a playback frame (the playback engine's thread): the shared queue goes to
        every output, then each output's own queue, timed from the millisecond counter at
        a rate that depends on the MIDI clock's mode: with the audio clock the sample
        rate; otherwise increment × 1000 / the clock's exact period (positions are ticks
        and the frame's increment ticks span one period); without a running timer every
        message leaves at the frame's start. Empty queues read no clock.
    */
    void endFrame(double increment);

    /** Appends the listener unless it is listed. Any thread. */
    void addListener(Listener* listener);
    /** Takes the listener off the list; no notification reaches it once this returns. */
    void removeListener(Listener* listener);

    /** A copy of the open outputs in opening order. */
    std::vector<Device*> devices() const;

    /*  Calls f(Device&) under the device lock for one output (nothing when it is not
        open) or, with a null device, for every open output in order; returns the number
        of outputs visited. Any thread; allocates nothing. f may send at once through the
        device's port and read or write its channel records, and must not wait.
    */
    template <class F>
    int forEachDevice(Device* device, F&& f)
    {
        DeviceLock lock(m_devicesLock);
        if (device != nullptr)
        {
            if (!isOpen(device))
                return 0;
            f(*device);
            return 1;
        }
        for (auto const& d : m_devices)
            f(*d);
        return (int) m_devices.size();
    }

    /** The MIDI recorder the engine owns; set by the engine build. */
    void setRecorder(std::shared_ptr<MidiRecorder> recorder) { m_recorder = std::move(recorder); }
    MidiRecorder* recorder() const noexcept { return m_recorder.get(); }

    MidiPorts& ports() noexcept { return m_ports; }

    /*  Set by the playback engine after it sends its MIDI metronome click (note 33 on
        channel 10, to every output at position 0): the click's note-off (0x89 0x21 0x00)
        then goes to every output right before the next message sent through the engine.
    */
    std::atomic<bool> m_bMetronomeOff { false };

private:
    using DeviceLock = std::lock_guard<kormi::PIRecursiveMutex>;

    bool isOpen(Device const* device) const;
    void sendController(Device* device, int channel, int value, bool onlyIfChanged, Device::Field field,
                        int controller);
    double frameRate(double increment) const;
    void notifyClosed(std::vector<std::unique_ptr<Device>>& closed);
    template <class Call>
    void notify(Call&& call);

    MidiPorts& m_ports;
    mutable kormi::PIRecursiveMutex m_devicesLock; // guards m_devices, m_buffer and the device queues
    std::vector<std::unique_ptr<Device>> m_devices;
    std::shared_ptr<MidiRecorder> m_recorder;
    juce::MidiBuffer m_buffer;
    std::recursive_mutex m_lock; // guards m_listeners; held while they are called
    std::vector<Listener*> m_listeners;
};
} // namespace vantelo
