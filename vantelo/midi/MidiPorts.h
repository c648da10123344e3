#pragma once

#include "vantelo/midi/MidiTime.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace vantelo
{
/*  The MIDI port layer: what the input devices, the output engine and the clock
    need of a MIDI driver, so that tests drive the same code through loopback ports
    (LoopbackMidiPorts) that the application runs on ALSA through JUCE (JuceMidiPorts).

    Identifiers. A port's identifier is its name; the second and later ports of one
    name get " #2", " #3" ... in the driver's listing order. Stored settings hold
    these identifiers: unlike the driver's client:port numbers they survive a replug.
*/

/*  An open MIDI input. It delivers nothing until start(); stop() and destruction
    wait for a delivery in flight, and none follows them.
*/
class MidiInputPort
{
public:
    /** Receiver of the port's messages; called on the back end's delivering thread. */
    class Callback
    {
    public:
        virtual ~Callback() = default;
        virtual void handleIncomingMidiMessage(MidiInputPort* source, juce::MidiMessage const& message) = 0;
    };

    MidiInputPort(juce::String name, juce::String identifier, Callback& callback);
    virtual ~MidiInputPort();

    MidiInputPort(MidiInputPort const&) = delete;
    MidiInputPort& operator=(MidiInputPort const&) = delete;

    juce::String const& getName() const noexcept { return m_name; }
    juce::String const& getIdentifier() const noexcept { return m_identifier; }
    juce::MidiDeviceInfo getDeviceInfo() const { return { m_name, m_identifier }; }

    /** Any thread. */
    void start();
    /*  Any thread. Waits for a delivery in flight on another thread; a callback may
        stop its own port. Must not be called while holding a lock that a callback
        of this port waits for.
    */
    void stop();
    bool isActive() const noexcept;

protected:
    /*  The back end's delivering thread: hands the message to the callback while the
        port is started. Deliveries of one port never overlap.
    */
    void deliver(juce::MidiMessage const& message);

private:
    juce::String const m_name;
    juce::String const m_identifier;
    Callback& m_callback;
    mutable std::recursive_mutex m_deliveryLock;
    bool m_active = false;
};

/*  An open MIDI output. Thread-safe: sends from any thread are serialised per port.

    One port's messages leave in time order: a message sent now while messages of
    sendBlockOfMessages() still wait for their time leaves right behind the last of
    them, never before.
*/
class MidiOutputPort
{
public:
    MidiOutputPort(juce::String name, juce::String identifier, MidiTime& time);
    virtual ~MidiOutputPort() = default;

    MidiOutputPort(MidiOutputPort const&) = delete;
    MidiOutputPort& operator=(MidiOutputPort const&) = delete;

    juce::String const& getName() const noexcept { return m_name; }
    juce::String const& getIdentifier() const noexcept { return m_identifier; }
    juce::MidiDeviceInfo getDeviceInfo() const { return { m_name, m_identifier }; }

    /** Sends at once (or right behind messages still waiting, see above). */
    virtual void sendMessageNow(juce::MidiMessage const& message) = 0;

    /*  Each message of the buffer leaves at startMs + position × 1000 / rate on the
        millisecond counter (rate in positions per second); with a rate of 0 or less
        every message leaves at startMs. Messages of one time keep the buffer's order.
        Returns at once: the port's own sender waits for the times.
    */
    virtual void sendBlockOfMessages(juce::MidiBuffer const& buffer, double startMs, double rate) = 0;

    /** The time a message at `position` of a block leaves at (see sendBlockOfMessages). */
    static double messageTime(double startMs, double rate, int position) noexcept
    {
        return rate > 0.0 ? startMs + position * 1000.0 / rate : startMs;
    }

protected:
    MidiTime& m_time;

private:
    juce::String const m_name;
    juce::String const m_identifier;
};

/*  An output whose driver is written only by a sender thread of its own ("MIDI Output",
    high priority), so that no sender ever waits for the driver.

    sendMessageNow() and sendBlockOfMessages() only append to a queue of fixed size,
    made when the port opens: they never allocate, free, or wait for the sender thread,
    which may be blocked in the driver meanwhile. Appenders on several threads are
    serialised by a spin lock held only while the bytes are copied. A message that finds
    the queue full is dropped and counted (droppedMessages()); the sender thread reports
    the first drop of the port in the log.
    The sender thread takes messages out in arrival order and writes each at its time;
    an immediate one leaves right behind the messages still waiting (see MidiOutputPort).
    A driver's port implements write() and calls stopSending() first in its destructor.
*/
class ThreadedMidiOutputPort : public MidiOutputPort, private juce::Thread
{
public:
    /** Bytes of the queue: about 4000 short messages. */
    static constexpr int QUEUE_BYTES = 1 << 16;

    ThreadedMidiOutputPort(juce::String name, juce::String identifier, MidiTime& time);
    ~ThreadedMidiOutputPort() override;

    void sendMessageNow(juce::MidiMessage const& message) override;
    void sendBlockOfMessages(juce::MidiBuffer const& buffer, double startMs, double rate) override;

    /** Messages dropped so far because the queue was full. Any thread. */
    uint64_t droppedMessages() const noexcept { return m_dropped.load(std::memory_order_relaxed); }

protected:
    /** Hands one message to the driver; called on the sender thread only. */
    virtual void write(juce::MidiMessage const& message) = 0;

    void startSending();
    /** Ends the sender thread; messages still waiting are dropped. */
    void stopSending();

private:
    struct Pending
    {
        double time;
        juce::MidiMessage message;
    };

    /** Appends one message (time < 0: immediate); false, counted, when it does not fit. */
    bool append(double time, uint8_t const* data, int size) noexcept;
    void copyIn(int& index, void const* data, int size) noexcept;
    void copyOut(int& index, void* data, int size) const noexcept;
    void wake() noexcept;
    /** Sender thread: moves the queue into m_pending. */
    void takeQueued();
    void run() override;

    std::vector<uint8_t> m_ring;
    juce::AbstractFifo m_fifo { QUEUE_BYTES };
    juce::SpinLock m_appendLock; // serialises appenders; never held across a wait
    MidiTime::Signal m_wake { 0 };
    std::atomic<bool> m_signalled { false }; // a wake is posted and not yet taken
    std::atomic<bool> m_exit { false };
    std::atomic<uint64_t> m_dropped { 0 };
    bool m_dropReported = false; // sender thread
    std::deque<Pending> m_pending; // sender thread; by time, equal times in arrival order
};

/*  A MIDI driver: lists the ports present and opens them by identifier. */
class MidiPorts
{
public:
    virtual ~MidiPorts() = default;

    /** The inputs present: name and identifier (see above), in the driver's order. */
    virtual juce::Array<juce::MidiDeviceInfo> getAvailableInputs() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() = 0;

    /** Opens an input, stopped; null when no present input has that identifier or the driver refuses. */
    virtual std::unique_ptr<MidiInputPort> openInput(juce::String const& identifier,
                                                     MidiInputPort::Callback& callback) = 0;
    /** Opens an output; null when no present output has that identifier or the driver refuses. */
    virtual std::unique_ptr<MidiOutputPort> openOutput(juce::String const& identifier) = 0;

    /** The clocks the ports schedule by; the engine and the clock read the same ones. */
    virtual MidiTime& time() = 0;

    /** The identifiers of ports listed with these names, in the same order. */
    static juce::StringArray identifiersFor(juce::StringArray const& names);

    /** The application's driver: ALSA through JUCE. */
    static MidiPorts& system();
};
} // namespace vantelo
