/*
 * Owns the open output ports and routes messages to them, either at once or through queues that
 * endFrame empties. A message for one output waits in that device's buffer, one for all outputs in
 * m_buffer. Device pointers handed in by callers are checked against the open list under
 * m_devicesLock before use. Closing has a fixed order: take the device off the list under that
 * lock, release the lock, tell the listeners, then delete. Listeners have their own lock, so their
 * callbacks run without the device lock taken by these methods.
 */
#include "vantelo/midi/MidiEngine.h"

#include "vantelo/audio/AudioEngine.h"
#include "vantelo/midi/MidiClock.h"
#include "vantelo/settings/Options.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace vantelo
{
namespace
{
/** Room kept in every queue so that a frame only appends. */
constexpr int kQueueBytes = 8192;

constexpr int kControllerVolume = 7;
constexpr int kControllerPan = 10;

juce::MidiMessage metronomeNoteOff()
{
    return juce::MidiMessage(0x89, 0x21, 0x00);
}
} // namespace

MidiEngine::MidiEngine(MidiPorts& ports) : m_ports(ports)
{
    m_buffer.ensureSize(kQueueBytes);
}

MidiEngine::~MidiEngine()
{
    std::vector<std::unique_ptr<Device>> closed;
    {
        // Only the swap happens under the device lock. MidiClock::fromXml calls findDevice while
        // holding the clock's lock, and the clock's close callback takes that same lock, so
        // notifying from inside this block could deadlock.
        DeviceLock lock(m_devicesLock);
        closed.swap(m_devices);
    }
    notifyClosed(closed);
}

void MidiEngine::initialise()
{
    std::vector<std::unique_ptr<Device>> closed;
    {
        DeviceLock lock(m_devicesLock);
        closed.swap(m_devices);
    }
    notifyClosed(closed);
    closed.clear();

    // The old outputs are closed by now, so a missing option leaves the engine with none open.
    auto const xml = Settings::getXml(OPTION_ID);
    if (xml == nullptr)
        return;
    for (auto* child : xml->getChildIterator())
        if (openDevice(child->getStringAttribute("id")) == nullptr)
            spdlog::critical("Failed to open midi device {0}", child->getStringAttribute("name").toStdString());
}

MidiEngine::Device* MidiEngine::openDevice(juce::String const& identifier)
{
    // Opening and reserving the buffer happen before the device lock is taken, so senders on other
    // threads do not wait for them.
    auto output = m_ports.openOutput(identifier);
    if (output == nullptr)
        return nullptr;
    auto device = std::make_unique<Device>();
    device->output = std::move(output);
    device->buffer.ensureSize(kQueueBytes);
    // Taken before the move below, which leaves device null.
    auto* raw = device.get();
    auto const info = raw->info();
    {
        DeviceLock lock(m_devicesLock);
        m_devices.push_back(std::move(device));
    }
    spdlog::info("Midi output device {0} has been opened successfully", info.name.toStdString());
    notify([&info](Listener* l) { l->onMidiOutputDeviceOpened(info); });
    return raw;
}

void MidiEngine::closeDevice(juce::String const& identifier)
{
    std::vector<std::unique_ptr<Device>> closed;
    {
        DeviceLock lock(m_devicesLock);
        for (auto it = m_devices.begin(); it != m_devices.end();)
        {
            if ((*it)->output->getIdentifier() == identifier)
            {
                // Moved out before the erase, which would otherwise delete the device before the
                // listeners heard of it. The loop goes on after a match because openDevice does
                // not reject an identifier that is already open.
                closed.push_back(std::move(*it));
                it = m_devices.erase(it);
            }
            else
            {
                ++it;
            }
        }
    }
    for (auto const& device : closed)
        if (device->output->getName().isNotEmpty())
            spdlog::info("Midi output device {0} has been closed", device->output->getName().toStdString());
    notifyClosed(closed);
}

void MidiEngine::notifyClosed(std::vector<std::unique_ptr<Device>>& closed)
{
    // The devices are out of the list already; they are deleted only after everyone
    // holding them heard of it.
    for (auto const& device : closed)
    {
        auto const info = device->info();
        notify([&info](Listener* l) { l->onMidiOutputDeviceClosed(info); });
    }
    closed.clear();
}

template <class Call>
void MidiEngine::notify(Call&& call)
{
    // Under the listeners' lock, over a copy: a listener may take itself (or another)
    // off the list from its callback, and one taken off is not called.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // A listener added during a callback is not in the copy and first hears the next notification.
    // The mutex has to be recursive, since a callback that calls removeListener locks it again on
    // the same thread.
    auto const copy = m_listeners;
    for (auto* listener : copy)
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
            call(listener);
}

// The lock is released on return, so the pointer is good only until the device is closed; holders
// learn of that through onMidiOutputDeviceClosed.
MidiEngine::Device* MidiEngine::findDevice(juce::String const& identifier) const
{
    DeviceLock lock(m_devicesLock);
    for (auto const& device : m_devices)
        if (device->output->getIdentifier() == identifier)
            return device.get();
    return nullptr;
}

MidiEngine::Device* MidiEngine::findDeviceByInputInfo(juce::MidiDeviceInfo const& input) const
{
    DeviceLock lock(m_devicesLock);
    // findDevice takes the same recursive lock again; holding it here makes both searches see one
    // list. A matching identifier wins even over an earlier output with the same name.
    if (auto* byIdentifier = findDevice(input.identifier))
        return byIdentifier;
    for (auto const& device : m_devices)
        if (device->output->getName() == input.name)
            return device.get();
    return nullptr;
}

std::vector<MidiEngine::Device*> MidiEngine::devices() const
{
    DeviceLock lock(m_devicesLock);
    std::vector<Device*> list;
    for (auto const& device : m_devices)
        list.push_back(device.get());
    return list;
}

// Call with m_devicesLock held. Only addresses are compared, so the argument is not dereferenced
// and may point to a device already deleted.
bool MidiEngine::isOpen(Device const* device) const
{
    for (auto const& d : m_devices)
        if (d.get() == device)
            return true;
    return false;
}

void MidiEngine::send(Device* device, juce::MidiMessage const& message, int position)
{
    DeviceLock lock(m_devicesLock);
    // The exchange reads and clears the flag in one step, so each request produces one note-off.
    // It comes before the check for an open device and before queueing, so a message that is
    // dropped or delayed still releases the click.
    if (m_bMetronomeOff.exchange(false))
    {
        // The click went to every output at once: so does its note-off.
        auto const off = metronomeNoteOff();
        for (auto const& d : m_devices)
            d->output->sendMessageNow(off);
    }
    if (device != nullptr && !isOpen(device))
        return;
    if (position <= 0)
    {
        if (device != nullptr)
            device->output->sendMessageNow(message);
        else
            for (auto const& d : m_devices)
                d->output->sendMessageNow(message);
        return;
    }
    (device != nullptr ? device->buffer : m_buffer).addEvent(message, position);
}

void MidiEngine::sendVolumeChange(Device* device, int channel, int value, bool onlyIfChanged)
{
    sendController(device, channel, value, onlyIfChanged, Device::VOLUME, kControllerVolume);
}

void MidiEngine::sendPanChange(Device* device, int channel, int value, bool onlyIfChanged)
{
    sendController(device, channel, value, onlyIfChanged, Device::PAN, kControllerPan);
}

void MidiEngine::sendController(Device* device, int channel, int value, bool onlyIfChanged, Device::Field field,
                                int controller)
{
    // Channels 0 and 1 both give 0xB0, 10 gives 0xB9, and 20 is limited to 16 and gives 0xBF.
    int const status = 0xB0 + (channel < 1 ? 0 : std::min(channel, 16) - 1);
    juce::MidiMessage const message(status, controller, value & 0x7F);
    bool const hasRecord = channel >= 0 && channel <= 16;

    DeviceLock lock(m_devicesLock);
    auto sendTo = [&](Device& d) {
        // The record is compared with the unmasked value: 200 goes out as 72 but is stored as 200,
        // so a repeated 200 is skipped while a following 72 is sent. Channel 0 keeps a record
        // apart from channel 1 although both use the same status.
        if (hasRecord && onlyIfChanged && d.channels[(size_t) channel][field] == value)
            return;
        d.output->sendMessageNow(message);
        if (hasRecord)
            d.channels[(size_t) channel][field] = value;
    };
    if (device != nullptr)
    {
        if (isOpen(device))
            sendTo(*device);
        return;
    }
    for (auto const& d : m_devices)
        sendTo(*d);
}

double MidiEngine::frameRate(double increment) const
{
    auto const* clock = MidiClock::m_pInstance.load();
    // Without a clock the mode falls back to AUDIO_CLOCK, so the branch below returns and the
    // clock pointer is not null after it.
    uint32_t const mode = clock != nullptr ? clock->mode() : (uint32_t) MidiClock::AUDIO_CLOCK;
    if (mode & MidiClock::AUDIO_CLOCK)
    {
        auto const* engine = Highlander<AudioEngine>::m_pInstance.load();
        return engine != nullptr ? engine->interruptSampleRate() : 0.0;
    }
    double const interval = clock->getTimerInterval();
    // Positions per second: an increment of 80 over a 20 ms period gives 4000, which puts position
    // 40 at 10 ms into the frame.
    return interval > 0.0 ? increment * 1000.0 / interval : 0.0;
}

void MidiEngine::endFrame(double increment)
{
    DeviceLock lock(m_devicesLock);
    bool queued = !m_buffer.isEmpty();
    for (auto const& d : m_devices)
        queued = queued || !d->buffer.isEmpty();
    if (!queued)
        return;

    auto& time = m_ports.time();
    double const rate = frameRate(increment);
    if (!m_buffer.isEmpty())
    {
        // Read once, so the shared queue starts at the same time on every output.
        double const start = time.getMillisecondCounter();
        for (auto const& d : m_devices)
            d->output->sendBlockOfMessages(m_buffer, start, rate);
        // Cleared even when no output is open, so messages do not carry over into a later frame.
        // MidiBuffer::clear keeps its storage, which preserves the room reserved in the
        // constructor.
        m_buffer.clear();
    }
    for (auto const& d : m_devices)
    {
        if (d->buffer.isEmpty())
            continue;
        d->output->sendBlockOfMessages(d->buffer, time.getMillisecondCounter(), rate);
        d->buffer.clear();
    }
}

void MidiEngine::addListener(Listener* listener)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // MidiClock::fromXml relies on the duplicate test, as it adds the clock on every call.
    if (listener != nullptr && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void MidiEngine::removeListener(Listener* listener)
{
    // Waits for a notification running on another thread, so a listener can be destroyed after
    // this returns.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}
} // namespace vantelo
