/*
 * Forwards the JUCE plug-in interface to m_instance, with neutral answers when there is none, and
 * carries MIDI from the sending threads to the rendering one. send() appends to m_pendingMidi and
 * updates the held-event record in one locked step; processBlock() swaps that queue into
 * m_processingMidi, so the plug-in runs without m_lock. The release methods read the same record
 * to queue note-offs and pedal-ups for the next block. prepareToPlay() must come before rendering,
 * because it sizes the channel table and scratch memory that processBlock() uses for instances of
 * three or more channels.
 */
#include "vantelo/audio/AudioPlugin.h"

#include "vantelo/audio/ColdParts.h"
#include "vantelo/audio/PluginRunLoop.h"

#include "vantelo/audio/AudioPlayHeadEx.h"

#include <mutex>

namespace vantelo
{
// A null instance is allowed: nothing is listened to and no queue room is taken, and the
// forwarding methods below test for it.
AudioPlugin::AudioPlugin(std::unique_ptr<juce::AudioPluginInstance> instance)
    : Host(ColdParts::instance().takeRecords()), m_instance(std::move(instance))
{
    if (m_instance != nullptr)
    {
        m_instance->addListener(this);
        // The queues' room is taken here rather than when prepared: preparing then
        // allocates only what a block reads (the nodes' buffers), and a graph's render
        // state lies close.
        reserveMidi();
    }
}

AudioPlugin::~AudioPlugin()
{
    // The window goes first, since a JUCE editor must be deleted before the processor it belongs
    // to.
    closeWindow();
    if (m_instance != nullptr)
    {
        // Unregistered before the teardown below, so that a change reported during it no longer
        // calls into this half-destroyed wrapper.
        m_instance->removeListener(this);
        m_instance->releaseResources();
        PluginRunLoop::destroyInstance(m_instance);
    }
    freeChannelTable();
}

void AudioPlugin::showWindow()
{
    if (m_pWindow != nullptr)
    {
        m_pWindow->toFront(true);
        return;
    }
    if (m_openWindow_S == nullptr)
        return;
    m_pWindow = m_openWindow_S(*this);
    if (m_pWindow != nullptr)
    {
        m_windowOpen.store(true, std::memory_order_relaxed);
        // The captured wrapper outlives the window: m_pWindow owns the window and the destructor
        // resets it.
        m_pWindow->m_onClose = [this] { closeWindow(); };
    }
}

void AudioPlugin::closeWindow()
{
    m_pWindow.reset();
    m_windowOpen.store(false, std::memory_order_relaxed);
}

bool AudioPlugin::isWindowVisible() const
{
    return m_pWindow != nullptr;
}

bool AudioPlugin::hasWindowFocus() const
{
    return m_pWindow != nullptr && m_pWindow->hasKeyboardFocus(true);
}

// Only a latency change is taken over; other changes the instance reports are ignored here.
void AudioPlugin::audioProcessorChanged(juce::AudioProcessor*,
                                        const juce::AudioProcessorListener::ChangeDetails& details)
{
    if (details.latencyChanged && m_instance != nullptr)
        setLatencySamples(m_instance->getLatencySamples());
}

const juce::String AudioPlugin::getName() const
{
    return m_instance != nullptr ? m_instance->getName() : juce::String();
}
double AudioPlugin::getTailLengthSeconds() const
{
    return m_instance != nullptr ? m_instance->getTailLengthSeconds() : 0.0;
}
bool AudioPlugin::acceptsMidi() const
{
    return m_instance != nullptr && m_instance->acceptsMidi();
}
bool AudioPlugin::producesMidi() const
{
    return m_instance != nullptr && m_instance->producesMidi();
}
juce::AudioProcessorEditor* AudioPlugin::createEditor()
{
    return m_instance != nullptr ? m_instance->createEditor() : nullptr;
}
bool AudioPlugin::hasEditor() const
{
    return m_instance != nullptr && m_instance->hasEditor();
}
int AudioPlugin::getNumPrograms()
{
    return m_instance != nullptr ? m_instance->getNumPrograms() : 0;
}
int AudioPlugin::getCurrentProgram()
{
    return m_instance != nullptr ? m_instance->getCurrentProgram() : 0;
}

void AudioPlugin::setCurrentProgram(int index)
{
    // The upper bound comes from the virtual getNumPrograms(). With 4 programs, index 3 passes and
    // 4 is dropped; with no programs every index is dropped.
    if (m_instance != nullptr && index >= 0 && index < getNumPrograms())
        m_instance->setCurrentProgram(index);
}

const juce::String AudioPlugin::getProgramName(int index)
{
    return m_instance != nullptr ? m_instance->getProgramName(index) : juce::String();
}

void AudioPlugin::changeProgramName(int index, const juce::String& newName)
{
    if (m_instance != nullptr)
        m_instance->changeProgramName(index, newName);
}

void AudioPlugin::getStateInformation(juce::MemoryBlock& destData)
{
    if (m_instance != nullptr)
        m_instance->getStateInformation(destData);
}

void AudioPlugin::setStateInformation(const void* data, int sizeInBytes)
{
    if (m_instance != nullptr)
        m_instance->setStateInformation(data, sizeInBytes);
}

void AudioPlugin::fillInPluginDescription(juce::PluginDescription& description) const
{
    if (m_instance != nullptr)
        m_instance->fillInPluginDescription(description);
}

// The listener is attached to the hosted instance, so its callbacks name the instance, not this
// wrapper, as the processor.
void AudioPlugin::addListener(juce::AudioProcessorListener* listener)
{
    if (m_instance != nullptr)
        m_instance->addListener(listener);
}

void AudioPlugin::removeListener(juce::AudioProcessorListener* listener)
{
    if (m_instance != nullptr)
        m_instance->removeListener(listener);
}

// Goes through the virtual fillInPluginDescription(), so a subclass's override supplies the
// details; without an instance the base version leaves a default description.
juce::PluginDescription AudioPlugin::getPluginDescription() const
{
    juce::PluginDescription description;
    fillInPluginDescription(description);
    return description;
}

void AudioPlugin::setBypassed(bool bypassed) noexcept
{
    // Atomic bit operations change the bypass bit alone, so other bits of m_flags survive a
    // concurrent update.
    if (bypassed)
        m_flags.fetch_or(flagBypass, std::memory_order_relaxed);
    else
        m_flags.fetch_and(~flagBypass, std::memory_order_relaxed);
}

void AudioPlugin::setNonRealtime(bool isNonRealtime) noexcept
{
    // The wrapper's own flag is set even without an instance, so isNonRealtime() on the wrapper
    // gives the right answer.
    juce::AudioPluginInstance::setNonRealtime(isNonRealtime);
    if (m_instance != nullptr)
        m_instance->setNonRealtime(isNonRealtime);
}

void AudioPlugin::prepareToPlay(double newSampleRate, int newBlockSize)
{
    if (m_instance == nullptr)
        return;

    if (auto* provider = IAudioPlayHead::instance())
        m_instance->setPlayHead(provider->getPlayHead());
    m_preparedSampleRate = newSampleRate;
    m_preparedBlockSize = newBlockSize;
    reserveMidi();
    // Hosted plug-ins follow the arranger's play head (or a pad's while its style is prepared).
    if (auto* provider = IAudioPlayHead::instance())
        m_instance->setPlayHead(provider->getPlayHead());
    // Enabling buses can change the channel counts, so it precedes both the preparation and the
    // count taken for the table below.
    m_instance->enableAllBuses();
    m_instance->setRateAndBufferSizeDetails(newSampleRate, newBlockSize);
    m_instance->prepareToPlay(newSampleRate, newBlockSize);
    // Read after preparing, because plug-ins often settle their latency only there.
    setLatencySamples(m_instance->getLatencySamples());

    freeChannelTable();
    const int n = juce::jmax(m_instance->getTotalNumInputChannels(), m_instance->getTotalNumOutputChannels());
    if (n >= 3)
    {
        m_numTableChannels = n;
        m_channelTable.calloc((size_t) n);
        // One block of memory holds the channels from 2 up, end to end. With n = 4 and blocks of
        // 512 it is 1024 floats: entry 2 points at offset 0, entry 3 at 512. Entries 0 and 1 stay
        // null until processBlock() fills them.
        m_scratch.calloc((size_t) (n - 2) * (size_t) juce::jmax(1, newBlockSize));
        for (int i = 2; i < n; ++i)
            m_channelTable[i] = m_scratch.get() + (size_t) (i - 2) * (size_t) juce::jmax(1, newBlockSize);
    }
}

void AudioPlugin::reset()
{
    if (m_instance != nullptr)
        m_instance->reset();
}

void AudioPlugin::releaseResources()
{
    if (m_instance != nullptr)
        m_instance->releaseResources();
    freeChannelTable();
    m_preparedSampleRate = 0.0;
    m_preparedBlockSize = 0;
}

void AudioPlugin::freeChannelTable() noexcept
{
    m_channelTable.free();
    m_scratch.free();
    // A count of 0 keeps processBlock() away from the freed table.
    m_numTableChannels = 0;
}

void AudioPlugin::reserveMidi()
{
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
    auto& parts = ColdParts::instance();
    // Both buffers need room, because each swap exchanges their storage and either one may be the
    // queue next.
    parts.giveRoom(m_pendingMidi);
    parts.giveRoom(m_processingMidi);
}

void AudioPlugin::queueMidi(juce::MidiMessage const& message, int samplePosition)
{
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
    m_pendingMidi.addEvent(message, samplePosition);
    m_midiPending.store(true, std::memory_order_release);
}

void AudioPlugin::exchangePendingMidi(juce::MidiBuffer& into) noexcept
{
    // Cleared before the swap, since its contents become the new queue and old events would play
    // again. It also leaves the result empty on the early return.
    into.clear();
    if (!m_midiPending.load(std::memory_order_acquire))
        return;
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
    into.swapWith(m_pendingMidi);
    // Lowered while the lock is held: done later, it could wipe out the flag of an event just
    // added, which would then wait until another one arrives.
    m_midiPending.store(false, std::memory_order_relaxed);
}

juce::MidiBuffer& AudioPlugin::takePendingMidi() noexcept
{
    m_processingMidi.clear();
    if (!m_midiPending.load(std::memory_order_acquire))
        return m_processingMidi;
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
    m_pendingMidi.swapWith(m_processingMidi);
    m_midiPending.store(false, std::memory_order_relaxed);
    return m_processingMidi;
}

void AudioPlugin::processBlock(juce::AudioBuffer<float>& buffer)
{
    // Taken before the tests below, so events sent during bypass are discarded block by block
    // instead of arriving in a burst when it ends.
    auto& midi = takePendingMidi();
    if (m_instance == nullptr || isBypassed() || buffer.getNumChannels() < 2)
    {
        midi.clear();
        return;
    }

    const int samples = buffer.getNumSamples();
    buffer.setNotClear();
    // The scratch channels hold m_preparedBlockSize samples each, so a longer block cannot use the
    // table.
    if (m_numTableChannels >= 3 && samples <= m_preparedBlockSize)
    {
        m_channelTable[0] = buffer.getWritePointer(0);
        m_channelTable[1] = buffer.getWritePointer(1);
        // The plug-in would otherwise read on its extra inputs what it wrote there last block.
        for (int i = 2; i < m_numTableChannels; ++i)
            juce::FloatVectorOperations::clear(m_channelTable[i], samples);
        // The view copies no samples: channels 0 and 1 are processed in place, while what the
        // plug-in writes to the higher ones stays in m_scratch and never reaches the buffer.
        juce::AudioBuffer<float> view(m_channelTable.get(), m_numTableChannels, samples);
        m_instance->processBlock(view, midi);
    }
    else if (buffer.getNumChannels() == 2)
    {
        // Already the two channels the instance is given.
        m_instance->processBlock(buffer, midi);
    }
    else
    {
        // Buffer channels from 2 up are left as they were.
        float* channels[2] = { buffer.getWritePointer(0), buffer.getWritePointer(1) };
        juce::AudioBuffer<float> view(channels, 2, samples);
        m_instance->processBlock(view, midi);
    }
    // Also drops events the plug-in itself put into the buffer as output.
    midi.clear();
}

void AudioPlugin::send(juce::MidiMessage const& message, int channel, int samplePosition, VInstrument*)
{
    if (m_instance == nullptr || !m_instance->acceptsMidi())
        return;

    juce::MidiMessage copy(message);
    if (channel == 0)
        channel = getMidiOutputChannel();
    const auto* raw = copy.getRawData();
    // Status bytes 0x80 to 0xEF carry a channel in their low nibble: 0x93 sent to channel 5
    // becomes 0x94, and channel 20 is limited to 16. System messages such as 0xF8 have none and
    // must not be altered.
    if (copy.getRawDataSize() > 0 && raw[0] < 0xF0 && raw[0] >= 0x80)
        copy.setChannel(juce::jlimit(1, 16, channel));

    // The queue and the held-event record change under one lock, so a release from another thread
    // sees a note in both or in neither.
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
    m_pendingMidi.addEvent(copy, samplePosition);
    m_midiPending.store(true, std::memory_order_release);
    set(copy, -1, nullptr);
}

// The caller holds m_lock and clears the record afterwards; the counts are only read here.
int AudioPlugin::queueReleases(int channel)
{
    if (channel == 0)
        channel = getMidiOutputChannel();
    const int nibble = channel < 1 ? 0 : juce::jmin(channel, 16) - 1;
    // Limited the same way as nibble, so the record read always matches the channel the releases
    // go to: 20 gives nibble 15 and record 16, -3 gives 0 and 1.
    const int record = juce::jlimit(1, 16, channel);

    auto const& held = m_channels[(size_t) record];
    // Entries 0 to 127 are notes, 128 to 130 the pedals. With note 60 and the sustain pedal held,
    // the loop queues a note-off for 60, then controller 64 at 0. An entry counted twice still
    // gets one release.
    for (int entry = held.m_lowest; entry <= juce::jmin(held.m_highest, 130); ++entry)
    {
        if (held.m_counts[(size_t) entry] < 1)
            continue;
        if (entry < 128)
            m_pendingMidi.addEvent(juce::MidiMessage::noteOff(nibble + 1, entry, (juce::uint8) 0), 0);
        else
            m_pendingMidi.addEvent(juce::MidiMessage::controllerEvent(nibble + 1,
                                                                      entry == 128   ? 64
                                                                      : entry == 129 ? 66
                                                                                     : 67,
                                                                      0),
                                   0);
        m_midiPending.store(true, std::memory_order_release);
    }
    return record;
}

void AudioPlugin::releaseEvents(int channel)
{
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
    queueReleases(channel);
    // Follows queueReleases(), which needs the counts. The qualifier matters: plain reset() would
    // reset the plug-in instead of the records.
    Host::reset();
}

void AudioPlugin::releaseChannelEvents(int channel)
{
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
    auto& record = m_channels[(size_t) queueReleases(channel)];
    // Summed before the record is cleared, to take this channel's share out of m_count. With
    // m_count at 5, note 60 counted twice and one pedal down, held is 3 and 2 remain for the other
    // channels.
    int held = 0;
    for (int entry = record.m_lowest; entry <= juce::jmin(record.m_highest, 130); ++entry)
        held += juce::jmax(0, record.m_counts[(size_t) entry]);
    record.clear();
    m_count = juce::jmax(0, m_count - held);
}

void AudioPlugin::getChannelEventsState(
    kormi::midi::EventsState::Channel<kormi::midi::EventsState::EventBaseDefault>& out) const
{
    const int channel = getMidiOutputChannel();
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
    // The setter stores any number, so the index is checked here; out of range, the caller's
    // object is left unchanged.
    if (channel >= 0 && channel < (int) m_channels.size())
        out = m_channels[(size_t) channel];
}

void AudioPlugin::setSource(AudioSource* source)
{
    // Pairs with the acquire in getSource(): a thread that reads the pointer also sees what was
    // written to the node before this call.
    m_pSource.store(source, std::memory_order_release);
}
void AudioPlugin::setMidiOutputChannel(int channel)
{
    // Read afresh by each call that passes channel 0. Notes already held stay recorded under the
    // channel they were sent on.
    m_midiOutputChannel.store(channel, std::memory_order_relaxed);
}
void AudioPlugin::setAudioInputChannel(int channel)
{
    m_audioInputChannel.store(channel, std::memory_order_relaxed);
}
void AudioPlugin::setProgramChange(int program)
{
    // Only remembered for getProgramChange(); nothing is sent to the plug-in here.
    m_programChange.store(program, std::memory_order_relaxed);
}
} // namespace vantelo
