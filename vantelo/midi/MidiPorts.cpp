/*
 * Guards input delivery with a lock, and puts a queue and a dedicated sender thread between
 * callers and an output's driver. Callers append byte records to a ring under a spin lock and then
 * post a wake. The sender thread moves the records into a time-ordered list and writes each one
 * when it is due. Both sides share the ring, while the ordered list belongs to the sender thread
 * alone. Port identifiers are also derived from names that may repeat.
 */
#include "vantelo/midi/MidiPorts.h"

#include "vantelo/midi/JuceMidiPorts.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <limits>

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
    // The lock stays held through the callback, which is what makes stop() on another thread wait.
    // Being recursive, it lets the callback call stop() itself.
    std::lock_guard<std::recursive_mutex> lock(m_deliveryLock);
    if (m_active)
        m_callback.handleIncomingMidiMessage(this, message);
}

MidiOutputPort::MidiOutputPort(juce::String name, juce::String identifier, MidiTime& time)
    : m_time(time), m_name(std::move(name)), m_identifier(std::move(identifier))
{
}

namespace
{
/** A queued message: when it leaves (negative: at once) and its length; its bytes follow. */
struct RecordHeader
{
    double time;
    int32_t size;
};
} // namespace

ThreadedMidiOutputPort::ThreadedMidiOutputPort(juce::String name, juce::String identifier, MidiTime& time)
    : MidiOutputPort(std::move(name), std::move(identifier), time), juce::Thread("MIDI Output"),
      m_ring((size_t) QUEUE_BYTES)
{
}

ThreadedMidiOutputPort::~ThreadedMidiOutputPort()
{
    stopSending();
}

void ThreadedMidiOutputPort::startSending()
{
    m_exit.store(false);
    startThread(juce::Thread::Priority::high);
}

void ThreadedMidiOutputPort::stopSending()
{
    // The flag is set before the release, so a sender thread in an endless wait wakes up and finds
    // it set. The stop then waits without a time limit, even for a write() in progress.
    m_exit.store(true);
    m_wake.release();
    stopThread(-1);
}

void ThreadedMidiOutputPort::copyIn(int& index, void const* data, int size) noexcept
{
    auto const* bytes = static_cast<uint8_t const*>(data);
    for (int i = 0; i < size; ++i)
    {
        m_ring[(size_t) index] = bytes[i];
        index = (index + 1) % QUEUE_BYTES;
    }
}

void ThreadedMidiOutputPort::copyOut(int& index, void* data, int size) const noexcept
{
    auto* bytes = static_cast<uint8_t*>(data);
    for (int i = 0; i < size; ++i)
    {
        bytes[i] = m_ring[(size_t) index];
        index = (index + 1) % QUEUE_BYTES;
    }
}

bool ThreadedMidiOutputPort::append(double time, uint8_t const* data, int size) noexcept
{
    RecordHeader const header { time, size };
    int const total = (int) sizeof header + size;
    {
        juce::SpinLock::ScopedLockType lock(m_appendLock);
        if (size <= 0 || m_fifo.getFreeSpace() < total)
        {
            m_dropped.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        int start1, size1, start2, size2;
        m_fifo.prepareToWrite(total, start1, size1, start2, size2);
        int index = start1;
        copyIn(index, &header, (int) sizeof header);
        copyIn(index, data, size);
        // Header and data are published in one step, so the reader finds whole records only, even
        // when copyIn() wrapped past the end of the ring.
        m_fifo.finishedWrite(size1 + size2);
    }
    return true;
}

void ThreadedMidiOutputPort::wake() noexcept
{
    // One release per wake taken: the sender clears the flag before it reads the queue.
    if (!m_signalled.exchange(true))
        m_wake.release();
}

void ThreadedMidiOutputPort::sendMessageNow(juce::MidiMessage const& message)
{
    append(-1.0, message.getRawData(), message.getRawDataSize());
    wake();
}

void ThreadedMidiOutputPort::sendBlockOfMessages(juce::MidiBuffer const& buffer, double startMs, double rate)
{
    // A negative time marks an immediate message, so a computed time of -5 is raised to 0 and
    // stays a timed one.
    for (auto const metadata : buffer)
        append(juce::jmax(0.0, messageTime(startMs, rate, metadata.samplePosition)), metadata.data, metadata.numBytes);
    wake();
}

void ThreadedMidiOutputPort::takeQueued()
{
    // Cleared before the count is read, so that a message appended after the count posts a new
    // wake. Cleared later, it could leave that message lying in the queue while the thread sleeps.
    m_signalled.store(false);
    int const ready = m_fifo.getNumReady();
    if (ready > 0)
    {
        int start1, size1, start2, size2;
        m_fifo.prepareToRead(ready, start1, size1, start2, size2);
        int index = start1;
        int left = ready;
        std::vector<uint8_t> bytes;
        while (left >= (int) sizeof(RecordHeader))
        {
            RecordHeader header {};
            copyOut(index, &header, (int) sizeof header);
            bytes.resize((size_t) header.size);
            copyOut(index, bytes.data(), header.size);
            left -= (int) sizeof header + header.size;
            juce::MidiMessage message(bytes.data(), header.size);
            if (header.time < 0.0)
            {
                // Taking the later of now and the last waiting time keeps the list sorted, as the
                // search below needs. At 1000 with the last entry at 1200, the message gets 1200
                // and goes to the back.
                double const latest = m_pending.empty() ? 0.0 : m_pending.back().time;
                m_pending.push_back({ juce::jmax(m_time.getMillisecondCounterHiRes(), latest), std::move(message) });
                continue;
            }
            // Finds the first entry with a later time, so equal times keep their arrival order.
            auto at = std::upper_bound(m_pending.begin(), m_pending.end(), header.time,
                                       [](double t, Pending const& q) { return t < q.time; });
            m_pending.insert(at, Pending { header.time, std::move(message) });
        }
        // The space is given back only after the bytes are copied out, or appenders could
        // overwrite records still being read.
        m_fifo.finishedRead(size1 + size2);
    }
    if (auto const dropped = droppedMessages(); dropped > 0 && !m_dropReported)
    {
        m_dropReported = true;
        spdlog::warn("Midi output device {0}: {1} messages were dropped (queue full)", getName().toStdString(),
                     dropped);
    }
}

void ThreadedMidiOutputPort::run()
{
    while (!m_exit.load() && !threadShouldExit())
    {
        takeQueued();
        if (m_pending.empty())
        {
            m_time.waitUntil(m_wake, std::numeric_limits<double>::infinity());
            continue;
        }
        double const due = m_pending.front().time;
        // An append ends this wait early and the loop takes the queue again, so a new message with
        // an earlier time can still go first.
        if (m_time.getMillisecondCounterHiRes() < due)
        {
            m_time.waitUntil(m_wake, due);
            continue;
        }
        write(m_pending.front().message);
        m_pending.pop_front();
    }
}

juce::StringArray MidiPorts::identifiersFor(juce::StringArray const& names)
{
    juce::StringArray identifiers;
    for (int i = 0; i < names.size(); ++i)
    {
        // Only equal names earlier in the list count: A, B, A becomes A, B, A #2.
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
