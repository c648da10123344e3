#pragma once

#include "ombrix/Context.h"
#include "ombrix/Processor.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ombrix
{
class ILayer;
class ISound;
class Instrument;

/*  An ordered list of processors through which one signal path runs.

    A per-voice chain keeps one Subscriber per possible voice, each holding that voice's
    contexts (one per processor and modulator, in visiting order: a processor, then for
    each of its modulators that modulator's own modulators and then the modulator). A
    bus chain processes a mixed buffer: it has no contexts and owns a delay and, on
    request, sends, which run after its processor list.

    noteOn, noteOff, midiMessage and process run on the audio thread; addProcessor,
    createSubscribers, prepareToPlay and releaseResources while the audio thread does
    not use the chain (under the instrument's edit lock, or with playback stopped).
*/
class Chain : public Entity
{
public:
    class Subscriber : public Contexter
    {
    public:
        /** Whether a voice holds the subscriber; reads and writes as a bool. A chain's own
            subscribers keep their flags side by side in the chain, one byte each, so that
            a note-on looks for a free one in one short array rather than in every
            subscriber (among a thousand sounding voices, a cache miss each). */
        class BusyFlag
        {
        public:
            BusyFlag() = default;
            BusyFlag(BusyFlag const&) = delete;
            BusyFlag& operator=(BusyFlag const&) = delete;
            BusyFlag& operator=(bool b) noexcept
            {
                slot() = b ? 1 : 0;
                return *this;
            }
            operator bool() const noexcept { return m_flags != nullptr ? (*m_flags)[m_index] != 0 : m_own != 0; }

        private:
            friend class Chain;
            std::uint8_t& slot() noexcept { return m_flags != nullptr ? (*m_flags)[m_index] : m_own; }

            std::vector<std::uint8_t>* m_flags = nullptr;
            std::size_t m_index = 0;
            std::uint8_t m_own = 0;
        };

        Context* context(int index) override
        {
            return index >= 0 && index < static_cast<int>(contexts.size()) ? contexts[static_cast<size_t>(index)].get()
                                                                           : nullptr;
        }
        /** Deletes the contexts from the last to the first. */
        ~Subscriber() override;

        std::vector<std::unique_ptr<Context>> contexts;
        BusyFlag busy;
    };

    class MultiSelection;

    enum IntParameter : unsigned
    {
        Trigger = 0,
        Retrigger = 1
    };

    Chain(ILayer* synth, bool perVoice, bool withSends);
    ~Chain() override;

    bool requiresContext() const override { return false; }
    Context* createContext() override { return nullptr; }
    juce::String chunkId() const override { return "CHIN"; }
    /** True when every processor of the list is a ghost (also when it is empty). */
    bool isGhost() const override;
    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override;

    /** Takes ownership, numbers p's class ordinal and links portamento and scale. */
    void addProcessor(Processor* p);
    /** Takes p out of the list without deleting it (null when it is not there) and
        links the first remaining portamento and scale again. */
    std::unique_ptr<Processor> detachProcessor(Processor* p);
    /** Takes every processor out of the list, in order. */
    std::vector<std::unique_ptr<Processor>> detachProcessors();
    /** Takes the chain's own sends away (the chain then has none). */
    std::unique_ptr<Processor::Sends> detachSends();
    /** Takes the chain's own delay away (the chain then has none). */
    std::unique_ptr<Processor::Delay> detachDelay();
    /** Links the first portamento and the first scale to each other (or to none). */
    void linkPortamentoAndScale();
    /** The processor list itself, for reordering under the edit lock. */
    std::vector<std::unique_ptr<Processor>>& processorList() noexcept { return m_processors; }
    /** (Re)builds the subscribers and their contexts. */
    void createSubscribers();
    void createContexts(Subscriber* s);

    /** The subscriber the new voice keeps; grows the pool by 8 when all are busy. */
    Subscriber* noteOn(juce::MidiMessage const& m);
    void noteOff(Subscriber* s);
    void midiMessage(Subscriber* s, juce::MidiMessage const& m);
    /** Returns whether anything ran; a bypassed chain returns false and leaves the buffer. */
    bool process(Subscriber* s, juce::AudioBuffer<float>& buffer, int sampleCount);
    /** True when process() would leave a silent buffer silent and change no state: the
        chain is bypassed, or every processor is bypassed or a ghost and the delay (when
        it has one) is idle. Sends of silence send silence. Audio thread. */
    bool leavesSilenceAlone() const noexcept;
    /** Two voices' blocks of the same length, processor by processor (each processor
        takes both before the next one runs): each buffer comes out as process gives it.
        Returns what process returns. */
    bool processPair(Subscriber* a, juce::AudioBuffer<float>& bufferA, Subscriber* b, juce::AudioBuffer<float>& bufferB,
                     int sampleCount);
    /** Four voices' blocks of the same length in the same way (the processors take all
        four at once). Returns what process of the first returns. */
    bool processQuad(Subscriber* const (&voices)[4], juce::AudioBuffer<float>* const (&buffers)[4], int sampleCount);

    int numProcessors() const noexcept { return static_cast<int>(m_processors.size()); }
    Processor* processor(int i) const noexcept { return m_processors[static_cast<size_t>(i)].get(); }
    int numSubscribers() const noexcept { return static_cast<int>(m_subscribers.size()); }
    Subscriber* subscriber(int i) const noexcept { return m_subscribers[static_cast<size_t>(i)].get(); }
    Subscriber* defaultSubscriber() noexcept { return &m_defaultSubscriber; }
    Processor::Delay* delay() const noexcept { return m_delay.get(); }
    Processor::Sends* sends() const noexcept { return m_sends.get(); }
    bool isPerVoice() const noexcept { return m_perVoice; }

    ILayer* synth = nullptr;
    ISound* sound = nullptr;
    /** Set on an instrument's own insert chain. */
    Instrument* instrument = nullptr;
    /** The chain's portamento processor (the last one added), or null. */
    Processor::Portamento* portamento = nullptr;

private:
    template <typename F>
    void forEachModulator(F&& f) const;
    /** processPair and processQuad: the blocks of N distinct voices of a per-voice
        chain, each processor taking them all (through step) before the next one runs. */
    template <std::size_t N, typename Step>
    bool processTogether(juce::AudioBuffer<float>* const (&buffers)[N], Step&& step);
    void deleteSubscribers();
    /** Appends a new subscriber with its contexts and its busy flag in m_busyFlags. */
    void appendSubscriber();
    int subscriberCount() const;

    bool m_perVoice;
    std::unique_ptr<Processor::Delay> m_delay;
    std::unique_ptr<Processor::Sends> m_sends;
    std::vector<std::unique_ptr<Processor>> m_processors;
    std::vector<std::unique_ptr<Subscriber>> m_subscribers;
    /** The busy flags of m_subscribers, in the same order. */
    std::vector<std::uint8_t> m_busyFlags;
    Subscriber m_defaultSubscriber;
};

/*  Repeats the edits made on one chain (the master) on other chains (the slaves):
    several keys of a per-note layer selected at once, or linked layers. It listens to
    every processor and modulator of the master and to the master's sends, finds the
    corresponding entity on each slave and applies the same change there.

    Only edits made on a master are repeated: while a change is being repeated, the
    callbacks that it causes (on any multi-selection) do nothing, so a change never
    comes back. Message thread; owns no chain. The owner stops it before the master
    goes away.
*/
class Chain::MultiSelection : public Entity::Listener, public juce::AudioProcessorListener
{
public:
    MultiSelection() = default;
    explicit MultiSelection(Chain* masterChain) : master(masterChain) {}
    ~MultiSelection() override = default;

    void onParameterChanged(Entity*, Parameter<int>*) override;
    void onParameterChanged(Entity*, Parameter<float>*) override;
    void onBypassChanged(Entity*, bool) override;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override;
    void audioProcessorChanged(juce::AudioProcessor*, juce::AudioProcessorListener::ChangeDetails const&) override {}

    /** Appends chain to the slaves unless it is there; starts listening if not yet. */
    void add(Chain* chain);
    /** Drops chain from the slaves; stops listening when none is left. */
    void remove(Chain* chain);
    void stopListening();
    /** The entity of slave that corresponds to entity of the master, or null. */
    Entity* findEntityOnSlave(Chain* slave, Entity* entity) const;

    Chain* master = nullptr;
    std::vector<Chain*> slaves;
    bool listening = false;
    std::vector<std::int32_t> storedSlaveLayers;

private:
    template <typename F>
    void forEachSlaveEntity(Entity* entity, F&& f);
};
} // namespace ombrix
