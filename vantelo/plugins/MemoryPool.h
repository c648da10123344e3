#pragma once

#include "kormi/Highlander.h"
#include "kormi/PIRecursiveMutex.h"
#include "kormi/midi/InstrumentChange.h"
#include "vantelo/audio/AudioSource.h"
#include "vantelo/audio/VInstrument.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vantelo
{
class IProgress;

namespace MemoryPool
{
/*  A pool of preloaded plug-in instances. Each pooled plug-in is a prototype: a
    description with a tag unique in the pool, a load policy (condition 1 keeps the
    instance loaded, 0 loads it on demand), a remembered program and state, and one or
    more routes. The pool loads at most one instance per prototype and hosts it in a
    node of its own (a PoolAudioSource, child of the pool node); the pool node joins the
    engine root with its first hosting node and leaves it with the last.

    A route is one way of playing that instance: a MIDI channel into it, the first of
    the two output channels read from it, and a bank and program by which a style asks
    for it. Tracks never hold the instance: they hold a pool instrument (Instrument)
    that forwards their MIDI on the route's channel and copies the route's channels out
    of the instance's render of the same block, so one multi-timbral plug-in serves
    several tracks at once.

    Threads: every operation on the message thread, except create() during start-up
    (in the engine builder's task) and setInstrument(), which the arranger calls from
    the audio thread: away from the message thread it only finds the route and queues
    the change (no loading, no allocation, no block lock); the message thread makes the
    pool instrument shortly after. The pool lock (recursive, priority-inheriting)
    guards the list of pool instruments, the prototype list and the queue.
*/
class Base : public AudioSource
{
public:
    /** One way of playing a prototype's instance. */
    struct Route
    {
        juce::String m_name = "Main";
        /** Channel 1 to 16 on which the route's MIDI reaches the instance. */
        int m_midiOutputChannel = 1;
        /** First of the two instance output channels the route plays. */
        int m_audioInputChannel = 0;
        /** Bank MSB, bank LSB and program that select this route. */
        kormi::midi::InstrumentChange m_instrumentChange { 127, 127, 127 };
    };

    /** One pooled plug-in; shared between the pool and its pool instruments. */
    struct Prototype
    {
        /** Both constructors give the prototype one default route. */
        explicit Prototype(juce::String tag);
        Prototype(juce::String tag, juce::PluginDescription description);

        juce::PluginDescription m_description;
        juce::String m_tag;
        int m_condition = 1;
        int m_program = 0;
        juce::MemoryBlock m_state;
        std::vector<Route> m_routes;
    };

    class Instrument;
    class PoolAudioSource;

    /** Instances handed over from a previous load, by tag. */
    using InstanceMap = std::map<juce::String, std::shared_ptr<VInstrument>>;

    Base();
    ~Base() override;

    // ---- What each kind of pool decides --------------------------------------------

    /** The instrument format the pool serves ("MPVT", "MPSY"), or null. */
    virtual char const* format() const = 0;
    /** The pool file's name in the application-support folder, or null. */
    virtual char const* fileName() const = 0;

    /** Appends a prototype tagged with the descriptive name made unique; loads nothing. */
    virtual Prototype* add(juce::PluginDescription const& description);
    /*  Puts a prototype of another plug-in at an index, keeping routes and condition
        and rebinding the tracks that played the old one; null for a bad index.
    */
    virtual Prototype* replace(int index, juce::PluginDescription const& description);
    /** Adopts a loaded instance: a prototype for it, then hosted. Null when refused. */
    virtual Prototype* add(std::shared_ptr<VInstrument> instance);
    /** Stores the pool file (version 2) through a temporary file; false when it cannot. */
    virtual bool write();
    /** Reads the pool file and loads what must be loaded; progress may be null. */
    virtual void create(IProgress* progress);
    virtual bool shouldRecallState() const { return true; }
    virtual bool hasEditor() const { return false; }
    virtual void getStateInformation(std::shared_ptr<VInstrument> instance, juce::MemoryBlock& destination);
    virtual void setStateInformation(std::shared_ptr<VInstrument> instance, void const* data, int size);
    /** A shared instance's window is not opened from a track: logs and opens nothing. */
    virtual void showWindow(std::shared_ptr<VInstrument> instance) const;
    virtual int getDefaultPrototypeCondition() const { return 1; }

    // ---- Audio source ------------------------------------------------------------

    /** Also takes the layer: 0 when bit 0 of the engine layers is set, else 1. */
    void prepareToPlay(int blockSize, double sampleRate) override;
    /** The pool node makes no sound of its own. */
    void createNextAudioBlock(const InputBuffer*) noexcept override {}
    Proc proc() const override { return static_cast<Proc>(m_layer.load(std::memory_order_relaxed)); }
    bool suppressPerformance() const override { return false; }

    // ---- Loading and playing -----------------------------------------------------

    /*  Loads a prototype unless loaded, reusing an instance of the same tag from the
        map when given (with the remembered program and state); the hosting node, or
        null when the plug-in cannot be loaded (logged).
    */
    AudioSource* activate(Prototype& prototype, InstanceMap* map);
    /** Hosts a loaded instance under the pool; the new hosting node. */
    AudioSource* activate(std::shared_ptr<VInstrument> instance);
    /** Unloads one hosting node: remembers program and state, silences its tracks. */
    void release(AudioSource* node);

    /** A pool instrument for a route of a listed prototype, or a placeholder "tag|route". */
    std::shared_ptr<VInstrument> createInstrument(std::shared_ptr<Prototype> prototype, Route const& route);
    /** The same from a reference "tag|route" (a tag alone plays a fresh default route). */
    std::shared_ptr<VInstrument> createInstrument(juce::String const& reference);

    /*  Gives a source the first route (earliest prototype, then earliest route) whose
        bank and program equal the change; false, source untouched, when none does.
        Away from the message thread the change is queued (see the class comment).
    */
    bool setInstrument(AudioSource* source, kormi::midi::InstrumentChange const& change);

    /** The pool serving an instrument format: `pool` when it has that format, the shared pool for "MPVT", "MPST" and "MPSL". */
    static Base* getByFormat(juce::String const& format, Base* pool);

    /** While a prototype has the tag, appends up to five digits drawn from a new UUID. */
    void ensureUniqueTag(juce::String& tag) const;
    /** Appends a prototype under a tag, with the pool's default condition. */
    Prototype* add(juce::String const& tag, juce::PluginDescription const& description);

    /*  The window's add-route command: one more output pair when the instance needs it
        (false when the plug-in cannot add a bus), then a default route with a unique name.
    */
    bool addRoute(Prototype* prototype);
    /** Unloads an on-demand prototype unless some source plays a pool instrument. */
    void purify(Prototype* prototype);
    /** The window's load-policy choice: 1 loads the prototype, 0 purifies it. */
    void setCondition(Prototype* prototype, int condition);

    // ---- Queries -------------------------------------------------------------------

    std::vector<std::shared_ptr<Prototype>> const& getPrototypes() const noexcept { return m_prototypes; }
    /** The listed prototype with a tag, or null. */
    std::shared_ptr<Prototype> findPrototype(juce::String const& tag) const;
    /** The hosting node whose instance carries a tag, or null. */
    PoolAudioSource* findNode(juce::String const& tag) const;
    /** The pool file's location; empty when the pool has no file. */
    juce::File getFile() const;
    /** Whether pool instruments play this instance (other than `except`). */
    bool isPlayed(VInstrument const* instance, Instrument const* except = nullptr) const;
    /*  The names of the audio sources that hold a handed-out pool instrument matching
        `match` (under the pool lock), each once, in hand-out order.
    */
    juce::StringArray usersOf(std::function<bool(Instrument const&)> const& match) const;
    /** Takes the prototypes that match off the list, under the pool lock; loads and unloads nothing. */
    void removePrototypes(std::function<bool(Prototype const&)> const& match);

    /** Applies the changes setInstrument queued away from the message thread (message thread). */
    void applyQueuedChanges();

    /** Two descriptions of the same plug-in: same format and an equal non-zero uid or unique id. */
    static bool isSamePlugin(juce::PluginDescription const& a, juce::PluginDescription const& b);
    /** The placeholder a request for a missing prototype or route gets. */
    std::shared_ptr<VInstrument> placeholder(juce::String const& name) const;

protected:
    /** Stores an instance's current program and its state in its prototype. */
    static void rememberState(Prototype& prototype, VInstrument& instance);
    /** Gives an instance a prototype's remembered program and state (when the pool recalls state). */
    void recallState(Prototype const& prototype, VInstrument& instance) const;
    /** The layer pool nodes take: 0 when bit 0 of the engine layers is set, else 1. */
    static int sharedLayer();

    std::vector<std::shared_ptr<Prototype>> m_prototypes;
    std::vector<Instrument*> m_instruments;
    mutable kormi::PIRecursiveMutex m_lock;
    std::atomic<int> m_layer { procShared };

private:
    friend class Instrument;

    struct QueuedChange
    {
        AudioSource* source = nullptr;
        kormi::midi::InstrumentChange change;
    };
    static constexpr size_t queueCapacity = 64;

    bool matchRoute(kormi::midi::InstrumentChange const& change, std::shared_ptr<Prototype>& prototype,
                    Route& route) const;
    bool queueChange(AudioSource* source, kormi::midi::InstrumentChange const& change);
    std::shared_ptr<VInstrument> makeInstrument(std::shared_ptr<Prototype> const& prototype, Route const& route,
                                                std::shared_ptr<VInstrument> const& instance,
                                                bool messageThreadDeleter);

    // Changes queued away from the message thread; fixed storage, never allocates.
    std::array<QueuedChange, queueCapacity> m_queue;
    size_t m_queued = 0;
    std::atomic<bool> m_queuePending { false };
    // The node release() is unloading: pool instruments dying meanwhile leave it alone.
    AudioSource* m_pReleasing = nullptr;
};

/*  The light instrument a track plays from a pool: sends the track's MIDI to the shared
    instance on the route's channel and copies the route's output channels out of the
    instance's render. Registered with its pool, listening to the pool node. Destroyed on
    the message thread (mtd::Deleter); the last one of an on-demand prototype unloads it.
*/
class Base::Instrument : public VInstrument, public AudioSource::Listener
{
public:
    Instrument(Base& pool, std::shared_ptr<Prototype> const& prototype, Route const& route,
               std::shared_ptr<VInstrument> instance);
    ~Instrument() override;

    const juce::String getName() const override;
    void prepareToPlay(double newSampleRate, int newBlockSize) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    void setCurrentProgram(int) override {}
    void changeProgramName(int, const juce::String&) override {}
    void addListener(juce::AudioProcessorListener*) override {}
    void removeListener(juce::AudioProcessorListener*) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override;
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override;
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    const juce::String getProgramName(int) override { return {}; }
    void getStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int size) override;
    void fillInPluginDescription(juce::PluginDescription& description) const override;

    /** Copies the route's channels from the instance's render of this block (audio thread, no allocation). */
    void processBlock(juce::AudioBuffer<float>& out) override;
    using VInstrument::processBlock;
    /** To the instance, on the route's MIDI channel, with this pool instrument as origin. */
    void send(juce::MidiMessage const& message, int channel, int samplePosition, VInstrument* origin) override;
    void showWindow() override;
    /** The instance releases what is held on the old channel first. */
    void setMidiOutputChannel(int channel) override;
    /** Releases, and forgets, only that channel of the shared instance (0: the route's). */
    void releaseEvents(int channel) override;
    bool asyncProcess() const override { return m_asynchronous.load(std::memory_order_relaxed); }

    void sourcePropertyChanged(AudioSource*, void*) override {}
    void sourceDestructed(AudioSource* source) override;

    Base* getPool() const noexcept { return m_pPool.load(std::memory_order_acquire); }
    std::shared_ptr<Prototype> getPrototype() const { return m_wpPrototype.lock(); }
    juce::String const& getRouteName() const noexcept { return m_routeName; }
    std::shared_ptr<VInstrument> const& getPoolInstance() const noexcept { return m_spInstance; }

private:
    friend class Base;

    std::atomic<Base*> m_pPool;
    std::weak_ptr<Prototype> m_wpPrototype;
    juce::String m_routeName;
    std::shared_ptr<VInstrument> m_spInstance;
    std::atomic<bool> m_asynchronous { true };
};

/** The hosting node of one loaded instance: its instrument is the instance, its name the tag. */
class Base::PoolAudioSource : public AudioSource
{
public:
    void prepareToPlay(int blockSize, double sampleRate) override;
    Proc proc() const override { return static_cast<Proc>(m_layer.load(std::memory_order_relaxed)); }

private:
    std::atomic<int> m_layer { procShared };
};

/*  The application's shared pool ("MPVT", "memory_pool.json"); single instance. Tracks
    store its instruments as format "MPVT" with the reference "tag|route" as name.
*/
class Shared : public Base, public Highlander<Shared>
{
public:
    static constexpr char const* formatName = "MPVT";
    static constexpr char const* poolFileName = "memory_pool.json";

    char const* format() const override { return formatName; }
    char const* fileName() const override { return poolFileName; }
};
} // namespace MemoryPool
} // namespace vantelo
