#pragma once

#include "ombrix/Chain.h"
#include "ombrix/Entity.h"
#include "ombrix/ExclusiveGroups.h"
#include "ombrix/ILockable.h"
#include "ombrix/Interpolator.h"
#include "ombrix/SoundRenderer.h"
#include "ombrix/Sounds.h"
#include "ombrix/Synth.h"

#include "kormi/PIRecursiveMutex.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace ombrix
{
class Sound;

/*  The root of a loaded sampler instrument (chunk "INST"): its insert chain, the
    controller table, the disk read-ahead thread and the listeners of structural
    changes. Editors change an instrument's structure only through its edit operations,
    each of which raises the edit lock, changes the tree, rebuilds per-voice state and
    then tells the listeners.

    The lock protocol: Lock raises a count under the instrument mutex and lowers it
    the same way, so the mutex is held only around the count. The audio thread takes
    the mutex for a whole block (beginBlock .. endBlock) and renders silence while the
    count is above 0. So an edit that starts during a block waits for that block only,
    and locks nest.

    Threads: edit operations and listener calls on the message thread; beginBlock,
    endBlock, applyControllers and the MidiListener on the audio thread.
*/
class Instrument : public Entity, public ILockable, private juce::AsyncUpdater
{
public:
    /** Holds the edit lock of an instrument for its lifetime. Message thread. */
    class Lock
    {
    public:
        explicit Lock(Instrument* instrument);
        ~Lock();

    private:
        Instrument* m_instrument;
        JUCE_DECLARE_NON_COPYABLE(Lock)
    };

    /** Structural changes; called on the message thread after the lock is released. */
    class Listener
    {
    public:
        virtual void onLayerSoundsChanged(Synth*) {}
        virtual void onLayerAdded(Synth*) {}
        virtual void onLayerRemoved(Synth*) {}
        virtual void onChainReset(Synth*, Chain*) {}
        virtual void onProcessorAdded(Chain*, Processor*) {}
        /** p is null when the whole chain was cleared. */
        virtual void onProcessorRemoved(Chain*, Processor*) {}
        virtual void onProcessorsReorderd(Chain*) {}
        virtual void onModulatorAdded(Chain*, Entity*, Modulator*) {}
        virtual void onModulatorRemoved(Chain*, Modulator*) {}
        virtual void onSoundChainCreated(Sound*) {}
        virtual void onSoundChainDestroyed(Sound*) {}
        virtual ~Listener() = default;
    };

    /** Sees each block's incoming MIDI first. Audio thread. */
    class MidiListener
    {
    public:
        virtual void onIncomingMidiMessages(juce::MidiBuffer const&) = 0;
        virtual ~MidiListener() = default;
    };

    struct LayerStatistics
    {
        std::int64_t maxLoad = 0;
        std::int32_t maxActiveVoices = 0;
        std::int32_t voiceCount = 0;
    };

    /** The peaks of one interval. */
    struct StatisticsRecords
    {
        std::int64_t maxLoad = 0;
        std::int32_t layerCount = 0;
        std::array<LayerStatistics, 64> layers {};
    };

    /*  Written by the audio thread for the inspector. The live records are the audio
        thread's alone; on a request it copies them into snapshot, starts a new peak
        interval and signals ready. The inspector reads snapshot only between ready and
        its next request, so the two never touch the same records at once.
    */
    struct Statistics : StatisticsRecords
    {
        StatisticsRecords snapshot;
        std::atomic<bool> requested { false };
        juce::WaitableEvent ready { false };
        /** Set and cleared by the inspector (message thread), read by the audio thread. */
        std::atomic<bool> enabled { false };
        /** Seconds per high-resolution tick, recorded by the audio thread with its first
            record. */
        std::atomic<double> secondsPerTick { 0.0 };
    };

    /** The chunk readers' context. */
    struct Capture
    {
        /** The file's version; valid once hasVersion. */
        int version = 0;
        bool hasVersion = false;
        Instrument* instrument = nullptr;
        Synth* layer = nullptr;
        Chain* chain = nullptr;
        Entity* entity = nullptr;
        Sound* sound = nullptr;

        /** Takes the version from a "HDER" payload; a version above fileVersion is
            refused with refusal (critical log, std::runtime_error). */
        void readVersion(char const* payload, std::size_t size, char const* refusal);
    };

    enum Options : std::uint32_t
    {
        /** Set before initialise by whoever makes an instrument that never plays. */
        noReadAhead = 1
    };

    enum Kind : std::uint32_t
    {
        percussion = 1
    };

    /** The version the writers give and the highest the readers take. */
    static constexpr int fileVersion = 10;

    Instrument();
    ~Instrument() override;

    bool requiresContext() const override { return false; }
    Context* createContext() override { return nullptr; }
    juce::String chunkId() const override { return "INST"; }
    bool isGhost() const override { return false; }

    /** Names it, makes the insert chain, the read-ahead thread (unless noReadAhead),
        the controller values and the statistics block. Call before reading. */
    void initialise();
    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override;

    int locksCount() const override { return m_locksCount.load(std::memory_order_relaxed); }

    //==============================================================================
    // Audio thread: one block

    /** Locks the mutex; true when the block may render (the count is 0), the mutex then
        held until endBlock. False (mutex released) means: output silence. */
    bool beginBlock() noexcept;
    void endBlock() noexcept;

    /** Hands the block's MIDI to the MidiListener and applies every controller change
        in order. Only between beginBlock returning true and endBlock. */
    void handleBlockMidi(juce::MidiBuffer const& midi) noexcept;
    /** One controller change (learn, table, last values). */
    void applyController(int number, int value) noexcept;

    //==============================================================================
    // Edit operations: message thread

    void addProcessor(Chain* c, Processor* p);
    void removeProcessor(Chain* c, Processor* p);
    void clear(Chain* c);
    /** Moves p before (or, with after, behind) the processor at index k of c's list:
        under the lock the list is rebuilt in the new order through addProcessor and
        the subscribers are made anew; then the listeners hear onProcessorsReorderd.
        False (nothing changed, nobody told) when p is not in c, k lies outside the
        list or is p's own index. */
    bool moveProcessor(Chain* c, Processor* p, int k, bool after);
    void addModulator(Chain* c, Entity* owner, Modulator* m);
    void removeModulator(Chain* c, Modulator* m);
    using Entity::addModulator;
    using Entity::removeModulator;
    /** Takes ownership of n, which replaces the chain at slot of layer l (its per-note
        chains when n is per-voice, its post chains otherwise), or the instrument's
        insert chain when l is null. */
    void resetChain(Synth* l, Chain* n, int slot);
    /** Raises the lock, calls f with the layer and the read-ahead thread; when f
        returns true starts the thread if it is not running and tells the listeners. An
        exception lowers the lock and passes on. */
    bool safeCallbackOnLayerSounds(Synth* layer, std::function<bool(Synth*, juce::Thread*)> const& f);
    /** Appends a layer made by createDefaultSynth (prepared when the instrument is),
        tells the listeners and rebuilds the controller table. Takes ownership. */
    void addLayer(Synth* layer);
    /** Takes l out, renames and renumbers the others, drops l's first per-note chain from
        their multi-selections, then deletes l. */
    void removeLayer(Synth* l);
    void setInterpolationMode(Synth* l, Interpolator::Type type);
    void setTrigger(Synth* l, unsigned trigger, std::vector<Chain*> const& chains);
    /** Releases every voice of l at once (no fade: the edit is already silent), clears
        its held-note state and its portamento's note records. Inside the lock. */
    static void stopLayerVoices(Synth* l);
    juce::Result addExclusiveGroup(Synth* layer, ExclusiveGroups::Group* group);
    /** The layer that plays single sounds for preview, made on first use. */
    SoundRenderer* soundRenderer();
    /** For every layer and map: the map's own file (unless it was read from the
        instrument's data and includeOwnMaps is false) and its samples file. */
    void findDepenencies(std::vector<juce::File>& maps, std::vector<juce::File>& samples, bool includeOwnMaps) const;
    /** The multi-selection of a layer, whose master is the layer's first per-note chain. */
    Chain::MultiSelection& multiSelection(Synth* layer);

    /** A new layer with the default processors and modulators (their saved defaults
        applied), at the given index and named "Layer " and position + 1. The caller owns it. */
    static Synth* createDefaultSynth(int position, bool percussion);

    /** Adds group to groups under the edit lock; takes ownership of group whatever the
        outcome. Refuses a group named like an existing one or holding a note already in
        a group (the first problem found is reported); a refused group is deleted and
        nothing changes. */
    juce::Result addExclusiveGroup(ExclusiveGroups& groups, ExclusiveGroups::Group* group);

    /** Rebuilds the table of float parameters that follow MIDI controllers. */
    void createCCParameters();

    /** Sorts the processors of c by class (stable). */
    static void reorderDefaultProcessors(Chain* c);

    /** Gives a new instrument its insert amplifier: Gain on controller 7, Pan on 10,
        and a controller modulator on controller 11 acting on Gain. */
    static void finalizeInstrumentInstance(Instrument* instrument);

    void addListener(Listener* l);
    void removeListener(Listener* l);

    //==============================================================================
    // MIDI learn: the editor sets the target, then learning.

    void learn(Entity* entity, Parameter<float>* floatTarget, Parameter<int>* intTarget);

    //==============================================================================
    // Files

    /** Appends the instrument's bytes to the block (the plug-in state). */
    void write(juce::MemoryBlock& block) const;
    /** The instrument's chunk tree. */
    void write(juce::OutputStream& out) const override;
    /** Loads and reads the file; false (nothing changed) when it cannot be opened. */
    bool read(juce::File const& f);
    /** Reads a chunk tree into this freshly initialised instrument. Throws
        std::runtime_error on data it refuses. */
    void read(char const* data, int size);
    using Entity::read;

    static void writeChain(juce::OutputStream& out, Chain const* chain, char const* id);
    /** Reads a chain chunk's payload into capture.chain. */
    static void readChain(char const* data, int size, Capture& capture);

    /** Deep copies through the chunk writers and readers; the caller owns them. */
    static Chain* clone(Chain const* source);
    static Processor* clone(Processor const* source);
    static Modulator* clone(Modulator const* source);

    /** Writes a samples map (".osamp" form) and clears its modified mark. */
    static void write(Sounds::Map& map, juce::OutputStream& out);
    /** Reads a samples map into map; layer and thread may be null. Throws
        std::runtime_error on data it refuses. */
    static void read(Synth* layer, Sounds::Map& map, juce::Thread* thread, char const* data, int size);

    //==============================================================================

    juce::File file;
    std::unique_ptr<Chain> insertChain;
    std::vector<std::unique_ptr<Synth>> layers;
    std::unique_ptr<SoundRenderer> auditionLayer;
    std::int64_t timing[2] { 1, 1 };
    std::uint32_t kindFlags = 0;
    std::uint32_t options = 0;
    std::unique_ptr<juce::Thread> readAheadThread;

    std::array<std::unique_ptr<std::vector<ParameterVar>>, 128> ccTable;
    std::array<std::int32_t, 128> controllerValues {};
    std::atomic<bool> learning { false };
    Entity* learnEntity = nullptr;
    Parameter<float>* learnFloatParameter = nullptr;
    Parameter<int>* learnIntParameter = nullptr;

    MidiListener* midiListener = nullptr;
    /** Gives sound a new per-voice chain of layer l (replacing one it had): under the
        lock l's voices stop at once, then the listeners hear onSoundChainCreated. */
    Chain* createSoundChain(Synth* l, Sound* sound);
    /** Deletes sound's chain under the lock, l's voices stopped at once first; then
        the listeners hear onSoundChainDestroyed. Nothing when it has none. */
    void destroySoundChain(Synth* l, Sound* sound);

    /** Sets the MIDI listener under the instrument mutex, so the audio thread never
        calls one that is being replaced; clearMidiListener(l) clears it when it is l.
        Message thread. */
    void setMidiListener(MidiListener* l);
    void clearMidiListener(MidiListener* l);
    std::unique_ptr<Statistics> statistics;
    /** While set, the instrument's listeners are not called. */
    bool listenersHeld = false;

private:
    friend class Lock;
    struct ReadState;
    void writeLayers(juce::OutputStream& out) const;
    void readLayerChunk(std::uint32_t id, char const* data, std::size_t size, Capture& capture, ReadState& state);
    void finishRead(Capture& capture, ReadState& state);
    void handleAsyncUpdate() override { createCCParameters(); }
    template <typename F>
    void notify(F&& f);
    void registerControllers(Chain* chain);
    static void prepareChain(Chain* chain, double sampleRate, int blockSize);

    void replaceChain(Chain* old, Chain* replacement);
    static void stopVoicesOf(Chain* c);

    std::map<Synth const*, std::unique_ptr<Chain::MultiSelection>> m_multiSelections;
    kormi::PIRecursiveMutex m_mutex;
    std::atomic<int> m_locksCount { 0 };
    std::vector<Listener*> m_listeners;

    JUCE_DECLARE_NON_COPYABLE(Instrument)
};
} // namespace ombrix
