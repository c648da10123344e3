#pragma once

#include "ombrix/Instrument.h"
#include "ombrix/ipc/ipc.h"

#include "kormi/PIRecursiveMutex.h"
#include "kormi/audio/ProcessorDefaults.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ombrix
{
/*  The plug-in's audio processor, and the client side of the direct link to Vantelo.

    It owns the current instrument through a shared pointer that the audio thread
    copies at the start of each block; setInstrument swaps it atomically. The replaced
    instrument is kept here until no block holds it any more and is then freed on the
    message thread: an instrument's end waits for its read-ahead thread, which must
    never happen on the audio thread.

    The state is the current instrument in its file form. The same entry point takes
    Vantelo's connect block (see ombrix/ipc/ipc.h), honoured only with the process's
    token; such a block is never saved.

    Threads: processBlock on the host's audio thread; prepare, release, state, editor
    and listeners on the message thread; the link's operations on the caller's thread.
*/
class PluginProcessor : public kormi::audio::ProcessorDefaults<juce::AudioProcessor>,
                        public ipc::client,
                        private juce::AsyncUpdater,
                        private juce::Timer
{
public:
    class Listener
    {
    public:
        virtual void onInstrumentChanged(std::shared_ptr<Instrument> instrument) = 0;
        virtual ~Listener() = default;
    };

    /** Room for the note-offs, pedal-ups and sound-offs of locked blocks. */
    static constexpr int kHeldEvents = 512;

    PluginProcessor();
    ~PluginProcessor() override;

    const juce::String getName() const override { return "ombrix"; }
    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept override;
    using juce::AudioProcessor::processBlock;
    bool acceptsMidi() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    void getStateInformation(juce::MemoryBlock& block) override;
    void setStateInformation(const void* data, int size) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // ipc::client
    void get_working_directory(char* buffer, int size) override;
    void get_directory_of(int code, char* buffer, int size) override;
    void set_instrument(char const* storedPath) override;
    bool import_native(char const* package, char const* folder, double* progress) override;
    void oinst_file(char* buffer, int size) const override;
    bool bundle_begin(char const* data, int size) override;
    bool bundle_next_file(char* buffer, int size, int& kind) override;
    void* bundle_create_stream(int kind, char const* name, long long& modificationTime, char const* keyText) override;
    void bundle_end() override;
    long long bundle_stream_get_total_length(void* stream) override;
    long long bundle_stream_get_position(void* stream) override;
    bool bundle_stream_set_position(void* stream, long long position) override;
    bool budle_stream_is_exhausted(void* stream) override;
    int budle_stream_read(void* stream, void* buffer, int count) override;
    void budle_stream_delete(void* stream) override;

    /** Makes instrument current (prepared first when this processor is) and tells the
        listeners on the calling thread. */
    void setInstrument(std::shared_ptr<Instrument> instrument);
    std::shared_ptr<Instrument> instrument() const { return m_spInstrument.load(); }

    /** Message thread: queues keyboard MIDI for the next block. */
    void addKeyboardMidi(juce::MidiMessage const& message);

    void addInstrumentListener(Listener* l);
    void removeInstrumentListener(Listener* l);

    /** Vantelo's interface once a valid connect block arrived, else null. */
    ipc::host* host() const noexcept { return m_host.load(std::memory_order_acquire); }

    /** Replaced instruments not yet freed (message thread). */
    int retiredCount();

    /** The initialisation state after a connect block whose version is not ours. */
    static constexpr int kVersionMismatch = -2;
    /** 0, or kVersionMismatch once a host of another version tried to connect (it stays). */
    int initialisationState() const noexcept { return m_initialisationState.load(std::memory_order_acquire); }

    double m_sampleRate = 0.0;
    int m_blockSize = 0;
    juce::String m_lastError;

private:
    static BusesProperties buses();
    void handleAsyncUpdate() override { collectRetired(); }
    void timerCallback() override { collectRetired(); }
    void collectRetired();
    void renderInstrument(Instrument& instrument, juce::AudioBuffer<float>& buffer, juce::MidiBuffer const& midi);
    bool renderLayer(Synth& layer, juce::AudioBuffer<float>& out, juce::MidiBuffer const& midi);
    void holdReleases(juce::MidiBuffer const& midi) noexcept;
    void updateStatistics(Instrument& instrument) noexcept;

    std::atomic<std::shared_ptr<Instrument>> m_spInstrument;
    juce::MidiBuffer m_pendingMidi;
    kormi::PIRecursiveMutex m_pendingMidiLock;
    ipc::ConnectBlock m_connect;
    std::atomic<ipc::host*> m_host { nullptr };
    std::atomic<int> m_initialisationState { 0 };
    std::vector<Listener*> m_listeners;

    // Audio thread only, sized in prepareToPlay.
    juce::MidiBuffer m_keyboardMidi;
    juce::MidiBuffer m_blockMidi;
    juce::MidiBuffer m_heldMidi;
    int m_heldCount = 0;
    juce::AudioBuffer<float> m_stereo;
    std::int64_t m_clock = 0;

    std::mutex m_retiredLock;
    std::vector<std::shared_ptr<Instrument>> m_retired;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginProcessor)
};
} // namespace ombrix
