#pragma once

#include "kormi/PIRecursiveMutex.h"
#include "kormi/midi/EventsState.h"
#include "vantelo/audio/EditorWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace vantelo
{
class AudioSource;
class VInstrument;

/*  The program's wrapper of a hosted plug-in: an insert effect in a node's chain, or,
    through VInstrument, a node's instrument. It owns one juce::AudioPluginInstance
    and adds a MIDI queue fed from any thread, a record of held notes and pedals so
    that they can be released later, and in-place processing on a node's buffer.

    Threads: send() and releaseEvents() from any thread (MIDI driver, device thread,
    message thread); processBlock(AudioBuffer&) on the audio thread that renders the
    node; everything else on the message thread. The queue and the held-event record
    meet under one short priority-inheriting lock; the plug-in runs outside it.

    Subclasses that host no plug-in (placeholders, external MIDI devices) construct
    the wrapper with no instance and override what would reach it.
*/
class AudioPlugin : public juce::AudioPluginInstance,
                    public kormi::midi::EventsState::Host<kormi::midi::EventsState::EventBaseDefault>,
                    private juce::AudioProcessorListener
{
public:
    explicit AudioPlugin(std::unique_ptr<juce::AudioPluginInstance> instance);
    ~AudioPlugin() override;

    // Forwarded to the instance; these expect one.
    const juce::String getName() const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    /** Forwarded only for 0 <= index < getNumPrograms(). */
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    void fillInPluginDescription(juce::PluginDescription& description) const override;
    /** Forwarded to the instance when there is one. */
    void addListener(juce::AudioProcessorListener* listener) override;
    void removeListener(juce::AudioProcessorListener* listener) override;

    /** Prepares the instance and reports its latency as the wrapper's (message thread).
        A later change the instance reports (a look-ahead switched on) is taken over at
        once, on the thread that reports it. */
    void prepareToPlay(double sampleRate, int blockSize) override;
    /** Passed on to the instance: clears what it holds of past audio, as far as it
        does so (audio thread, between blocks). */
    void reset() override;
    /** Offline rendering: the flag is passed on to the instance. */
    void setNonRealtime(bool isNonRealtime) noexcept override;
    void releaseResources() override;

    /** Does nothing: the program processes through processBlock(AudioBuffer&). */
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioPluginInstance::processBlock;

    /** Copies, under the lock, the held-event record of the MIDI output channel. */
    void getChannelEventsState(
        kormi::midi::EventsState::Channel<kormi::midi::EventsState::EventBaseDefault>& out) const override;

    /*  Processes one block in place on a node's buffer of at least two channels
        (audio thread): takes the queued MIDI, then runs the instance on channels 0
        and 1 (with scratch channels for an instance of more than two). A bypassed
        wrapper drops the queued MIDI and leaves the buffer unchanged. No allocation.
    */
    virtual void processBlock(juce::AudioBuffer<float>& buffer);

    /*  Queues a message for the next block at a sample position (any thread). Channel
        0 means the wrapper's MIDI output channel; channel messages get that channel,
        system messages keep their bytes. Dropped when there is no instance or it does
        not accept MIDI. origin is for subclasses (the sampler, memory pools).
    */
    virtual void send(juce::MidiMessage const& message, int channel, int samplePosition, VInstrument* origin);

    /** The node that plays the plug-in (message thread). */
    virtual void setSource(AudioSource* source);
    virtual void setMidiOutputChannel(int channel);
    virtual void setAudioInputChannel(int channel);
    virtual void setProgramChange(int program);

    /*  Queues, at position 0, a release for every note and pedal held on a channel
        (0: the MIDI output channel), in ascending order: note-offs, then controllers
        64, 66 and 67 with value 0. Then forgets what is held on every channel.
    */
    virtual void releaseEvents(int channel);
    /*  As releaseEvents, but forgets only that channel's record: for an instance that
        several players share, each on its own channel (memory pools).
    */
    void releaseChannelEvents(int channel);

    /*  Opens the plug-in's editor in a window of its own, or brings the open one to the
        front. The window comes from the views (m_openWindow_S); a plug-in without an
        editor gets the message "UI Not Available" from them and no window. The close
        button deletes the window, and so does the wrapper's end (message thread).
    */
    virtual void showWindow();
    /*  Opens the window of a plug-in's editor, shown, or tells the user there is none
        and gives null: set by the views at start-up (PluginWindow::install). Unset,
        showWindow opens nothing. Message thread. */
    static inline std::function<std::unique_ptr<EditorWindow>(AudioPlugin&)> m_openWindow_S;
    /** Whether the editor window exists (it is shown from its opening to its closing). */
    virtual bool isWindowVisible() const;
    /** The same, for the rendering thread: set on the message thread as the window opens
        and goes. */
    bool isWindowOpenForRendering() const noexcept { return m_windowOpen.load(std::memory_order_relaxed); }
    /** Whether the component with the keyboard focus is the editor window or inside it. */
    virtual bool hasWindowFocus() const;
    /** The open editor window, or null. */
    EditorWindow* getWindow() const noexcept { return m_pWindow.get(); }
    /** Deletes the editor window, if open. Message thread. */
    void closeWindow();

    juce::PluginDescription getPluginDescription() const;

    juce::AudioPluginInstance* getInstance() const noexcept { return m_instance.get(); }
    AudioSource* getSource() const noexcept { return m_pSource.load(std::memory_order_acquire); }
    int getMidiOutputChannel() const noexcept { return m_midiOutputChannel.load(std::memory_order_relaxed); }
    int getAudioInputChannel() const noexcept { return m_audioInputChannel.load(std::memory_order_relaxed); }
    int getProgramChange() const noexcept { return m_programChange.load(std::memory_order_relaxed); }
    double getPreparedSampleRate() const noexcept { return m_preparedSampleRate; }
    int getPreparedBlockSize() const noexcept { return m_preparedBlockSize; }

    bool isBypassed() const noexcept { return (m_flags.load(std::memory_order_relaxed) & flagBypass) != 0; }
    void setBypassed(bool bypassed) noexcept;

    /** Name of the loaded instance inside a memory pool; empty elsewhere. */
    juce::String m_tag;

    static constexpr uint32_t flagBypass = 1;

protected:
    /*  Moves the queued events into the wrapper's processing buffer and returns it
        (audio thread). The buffer keeps its storage, so this never allocates once
        prepared. The caller clears it after use.
    */
    juce::MidiBuffer& takePendingMidi() noexcept;
    /*  Gives the MIDI queues their room, once (message thread: when made and when
        preparing), so that queueing from the device thread and taking the queue on the
        audio thread do not allocate. The room comes from ColdParts, apart from what
        blocks read.
    */
    void reserveMidi();
    /** Adds a message to the queue as it stands, under the lock, without touching the held-event records. */
    void queueMidi(juce::MidiMessage const& message, int samplePosition);
    /*  Under the lock, moves the queued events into `into` and leaves the queue empty
        (the two buffers exchange their storage, so a reserved pair never allocates).
    */
    void exchangePendingMidi(juce::MidiBuffer& into) noexcept;

    std::atomic<AudioSource*> m_pSource { nullptr };
    double m_preparedSampleRate = 0.0;
    std::atomic<int> m_midiOutputChannel { 1 };
    std::atomic<int> m_programChange { -1 };
    mutable kormi::PIRecursiveMutex m_lock;

private:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*,
                               const juce::AudioProcessorListener::ChangeDetails& details) override;

    void freeChannelTable() noexcept;
    /** Queues the releases of what a channel's record holds (under m_lock); the record index. */
    int queueReleases(int channel);

    std::unique_ptr<EditorWindow> m_pWindow;
    std::atomic<bool> m_windowOpen { false };
    juce::MidiBuffer m_pendingMidi;
    // Channel table for instances of three or more channels: entries 0 and 1 are set
    // per block to the node's buffer, the others point at scratch channels.
    juce::HeapBlock<float*> m_channelTable;
    juce::HeapBlock<float> m_scratch;

    // What a block reads comes last, together (with a subclass's first members after it).
protected:
    std::unique_ptr<juce::AudioPluginInstance> m_instance;
    int m_preparedBlockSize = 0;
    std::atomic<int> m_audioInputChannel { 0 };
    std::atomic<uint32_t> m_flags { 0 };

private:
    int m_numTableChannels = 0;
    juce::MidiBuffer m_processingMidi;
    // Set under m_lock when an event joins m_pendingMidi, cleared when the block takes
    // them: a block with nothing pending takes no lock.
    std::atomic<bool> m_midiPending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioPlugin)
};
} // namespace vantelo
