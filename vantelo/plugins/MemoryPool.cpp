/*
 * Hosts shared plug-in instances as child nodes of a pool, so that several tracks can play one
 * instance. A Prototype describes a plug-in and its routes; activate() loads it into a
 * PoolAudioSource node, and release() stores its state and deletes the node. Each track holds an
 * Instrument, which forwards MIDI to the shared instance and copies its route's channels from the
 * instance's buffer. Tag strings link prototype, instance and node. Instrument changes asked for
 * on other threads wait in a per-pool queue until QueueWatcher applies them on the message thread,
 * and m_lock guards the queue and the lists.
 */
#include "vantelo/plugins/MemoryPool.h"

#include "kormi/Deleter.h"
#include "kormi/MessageThreadWake.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/audio/IAudioGraph.h"
#include "vantelo/audio/Absent.h"
#include "vantelo/plugins/PluginsManager.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>
#include <set>

namespace vantelo::MemoryPool
{
namespace
{
// Without a message manager the caller counts as being on the message thread, so the direct paths
// are taken instead of queuing.
bool onMessageThread()
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager == nullptr || manager->isThisTheMessageThread();
}

/*  Applies, on the message thread, what setInstrument queued on other threads. One
    watcher for every pool; the queuing thread wakes the message thread (lock-free) and
    the watcher looks at the pools only when some change is queued.
*/
std::atomic<bool> changesQueued_S { false };

// Held in a function so that it exists as soon as the first pool asks for it, even during static
// initialisation.
std::mutex& poolsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The pools that QueueWatcher visits: each constructor adds itself and each destructor takes
// itself out, under poolsMutex().
std::set<Base*>& livePools()
{
    static std::set<Base*> pools;
    return pools;
}

class QueueWatcher : public kormi::MessageThreadWake::Client, public juce::DeletedAtShutdown
{
public:
    // JUCE's singleton macros need this, or the static instance pointer would go on pointing at
    // the deleted watcher.
    ~QueueWatcher() override { clearSingletonInstance(); }

    bool pending() const override { return changesQueued_S.load(); }

    bool poll() override
    {
        // The flag is taken down before the pools are visited, so a change queued during the pass
        // raises it again and gets a pass of its own.
        if (!changesQueued_S.exchange(false))
            return false;
        std::vector<Base*> pools;
        {
            std::lock_guard<std::mutex> lock(poolsMutex());
            // Work on a copy with the mutex released: applying a change runs plug-in code, and the
            // mutex is not recursive, so a pool created from there would lock itself out.
            pools.assign(livePools().begin(), livePools().end());
        }
        // Pools are destroyed on the message thread, so none goes away meanwhile.
        for (auto* pool : pools)
            pool->applyQueuedChanges();
        return true;
    }

    JUCE_DECLARE_SINGLETON(QueueWatcher, false)
};

JUCE_IMPLEMENT_SINGLETON(QueueWatcher)

/** 0 to 65535 from bytes 4 and 5 of a fresh UUID, big-endian. */
juce::String uuidDigits()
{
    juce::Uuid uuid;
    auto const* raw = uuid.getRawData();
    // Bytes 0x12 and 0x34 give 0x1234, so the text is "4660".
    return juce::String(((unsigned) raw[4] << 8) | (unsigned) raw[5]);
}
} // namespace

// ---- Prototype ---------------------------------------------------------------------

Base::Prototype::Prototype(juce::String tag) : m_tag(std::move(tag)), m_routes(1) {}

// Both constructors start the prototype with one default route, so a new entry already stands for
// one pair of outputs.
Base::Prototype::Prototype(juce::String tag, juce::PluginDescription description)
    : m_description(std::move(description)), m_tag(std::move(tag)), m_routes(1)
{
}

// ---- Pool ---------------------------------------------------------------------------

Base::Base()
{
    {
        std::lock_guard<std::mutex> lock(poolsMutex());
        livePools().insert(this);
    }
    // With no message manager there is no thread to serve the queue, so no watcher is made.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;
    // The watcher is created on the message thread; a pool built elsewhere posts the creation
    // there.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        QueueWatcher::getInstance();
    else
        juce::MessageManager::callAsync([] { QueueWatcher::getInstance(); });
}

// Order matters here. The pool first leaves the list that the watcher walks, then cuts its
// instruments loose, and only then takes itself out of the graph and deletes its nodes, so that an
// instrument destroyed on the way no longer reaches into the pool.
Base::~Base()
{
    {
        std::lock_guard<std::mutex> lock(poolsMutex());
        livePools().erase(this);
    }
    {
        std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
        for (auto* instrument : m_instruments)
        {
            // Instruments can outlive the pool. With a null pool pointer their destructor returns
            // at once and their pool calls do nothing.
            instrument->m_pPool.store(nullptr, std::memory_order_release);
            removeListener(instrument);
        }
        m_instruments.clear();
    }
    setAudioParent(nullptr, -1);
    deleteSources();
    m_prototypes.clear();
}

// Bit 0 of the engine's layer mask decides: 7, also the value used without an engine, gives
// procShared, while 6 gives procSources.
int Base::sharedLayer()
{
    uint32_t mask = 7;
    if (auto* engine = Highlander<AudioEngine>::m_pInstance.load())
        mask = engine->layerMask();
    return (mask & 1u) != 0 ? procShared : procSources;
}

void Base::prepareToPlay(int blockSize, double sampleRate)
{
    // Set before graphChanged(), so that a walk started by it finds the new layer.
    m_layer.store(sharedLayer(), std::memory_order_relaxed);
    // The engine's walk keeps every node's layer until told.
    graphChanged();
    AudioSource::prepareToPlay(blockSize, sampleRate);
}

void Base::PoolAudioSource::prepareToPlay(int blockSize, double sampleRate)
{
    // The hosted nodes pick the same layer as their pool, by the same rule.
    m_layer.store(sharedLayer(), std::memory_order_relaxed);
    graphChanged();
    AudioSource::prepareToPlay(blockSize, sampleRate);
}

juce::File Base::getFile() const
{
    auto const* name = fileName();
    // A pool without a file name gets an empty File, so callers have to check for that.
    return name == nullptr ? juce::File() : getAppSupportDirectory().getChildFile(name);
}

// The format must be equal and one nonzero id must match. Two descriptions whose ids are all 0 are
// never the same plug-in, even with equal names.
bool Base::isSamePlugin(juce::PluginDescription const& a, juce::PluginDescription const& b)
{
    return a.pluginFormatName == b.pluginFormatName
           && ((a.deprecatedUid != 0 && a.deprecatedUid == b.deprecatedUid)
               || (a.uniqueId != 0 && a.uniqueId == b.uniqueId));
}

std::shared_ptr<Base::Prototype> Base::findPrototype(juce::String const& tag) const
{
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
    for (auto const& prototype : m_prototypes)
        if (prototype->m_tag == tag)
            return prototype;
    return nullptr;
}

// Goes by the tag of the hosted instance, not by the node's name, so a node without an instrument
// is passed over. A null result means that the prototype is not loaded.
Base::PoolAudioSource* Base::findNode(juce::String const& tag) const
{
    for (auto* child : getChildren())
    {
        auto* node = dynamic_cast<PoolAudioSource*>(child);
        if (node != nullptr && node->getInstrument() != nullptr && node->getInstrument()->m_tag == tag)
            return node;
    }
    return nullptr;
}

// Compares instances, not routes: two tracks on different routes of one plug-in both count. An
// instrument being destroyed passes itself as except to learn whether others remain.
bool Base::isPlayed(VInstrument const* instance, Instrument const* except) const
{
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
    return std::any_of(m_instruments.begin(), m_instruments.end(), [&](Instrument const* instrument) {
        return instrument != except && instrument->m_spInstance.get() == instance;
    });
}

// match is called with m_lock held, so it should be short. Instruments without a source are left
// out, and a source name is listed once.
juce::StringArray Base::usersOf(std::function<bool(Instrument const&)> const& match) const
{
    juce::StringArray names;
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
    for (auto const* instrument : m_instruments)
        if (match(*instrument))
            if (auto* source = instrument->getSource())
                names.addIfNotAlreadyThere(source->getName());
    return names;
}

// Takes entries off the list only; a node that is already hosting an instance for one of them is
// not released here.
void Base::removePrototypes(std::function<bool(Prototype const&)> const& match)
{
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
    m_prototypes.erase(std::remove_if(m_prototypes.begin(), m_prototypes.end(),
                                      [&](std::shared_ptr<Prototype> const& p) { return match(*p); }),
                       m_prototypes.end());
}

// Stands in where a reference cannot be resolved; the name keeps the reference text.
std::shared_ptr<VInstrument> Base::placeholder(juce::String const& name) const
{
    auto const* poolFormat = format();
    return std::make_shared<Absent<VInstrument>>(poolFormat != nullptr ? juce::String(poolFormat) : juce::String(),
                                                 PluginId(0, 0), name);
}

void Base::ensureUniqueTag(juce::String& tag) const
{
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
    auto taken = [this](juce::String const& candidate) {
        return std::any_of(m_prototypes.begin(), m_prototypes.end(),
                           [&](auto const& prototype) { return prototype->m_tag == candidate; });
    };
    // Digits are appended until no prototype has the tag: "Piano" may become "Piano4660", and if
    // that is taken too, "Piano466017".
    while (taken(tag))
        tag += uuidDigits();
}

// ---- Adding, replacing -----------------------------------------------------------------

Base::Prototype* Base::add(juce::String const& tag, juce::PluginDescription const& description)
{
    // Takes the tag as it comes. Since lookups by tag stop at the first match, the caller has to
    // make it unique first, as the overload below does.
    auto prototype = std::make_shared<Prototype>(tag, description);
    prototype->m_condition = getDefaultPrototypeCondition();
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
    m_prototypes.push_back(prototype);
    // The list owns the prototype; the raw pointer is good while the entry stays in it.
    return prototype.get();
}

Base::Prototype* Base::add(juce::PluginDescription const& description)
{
    auto tag = description.descriptiveName;
    ensureUniqueTag(tag);
    return add(tag, description);
}

// Adopts an instance that is already loaded: its own description makes the prototype, and the
// instance is then hosted without being created anew.
Base::Prototype* Base::add(std::shared_ptr<VInstrument> instance)
{
    if (instance == nullptr)
        return nullptr;
    juce::PluginDescription description;
    instance->fillInPluginDescription(description);
    auto* prototype = add(description);
    if (prototype == nullptr)
        return nullptr;
    // The tag must be on the instance before it is hosted, because findNode() looks for it there.
    instance->m_tag = prototype->m_tag;
    instance->m_outputPairs = (int) prototype->m_routes.size();
    if (findNode(prototype->m_tag) == nullptr)
        activate(std::move(instance));
    return prototype;
}

// Swaps the plug-in in one slot while its routes, its condition and the tracks playing it carry
// over. An index out of range changes nothing and returns null.
Base::Prototype* Base::replace(int index, juce::PluginDescription const& description)
{
    if (index < 0 || index >= (int) m_prototypes.size())
        return nullptr;

    // This copy keeps the old prototype alive after its place in the list is taken.
    auto old = m_prototypes[(size_t) index];
    auto const routes = old->m_routes;

    // The tracks that played the old instance, each with its former route channels.
    std::vector<std::pair<AudioSource*, Route>> rebind;
    // The tracks have to be noted now, since release() takes their instruments away, and with them
    // the route name and channels.
    if (auto* node = findNode(old->m_tag))
    {
        {
            std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
            for (auto* instrument : m_instruments)
            {
                auto* source = instrument->getSource();
                if (source == nullptr || instrument->m_spInstance != node->getInstrument())
                    continue;
                Route route;
                route.m_name = instrument->m_routeName;
                route.m_midiOutputChannel = instrument->getMidiOutputChannel();
                route.m_audioInputChannel = instrument->getAudioInputChannel();
                rebind.emplace_back(source, route);
            }
        }
        release(node);
    }

    // Cleared only after release(), which finds the prototype by this tag to store its state.
    // Clearing it frees the name, so a replacement with the same descriptive name keeps it without
    // added digits.
    old->m_tag.clear();
    auto tag = description.descriptiveName;
    ensureUniqueTag(tag);
    auto prototype = std::make_shared<Prototype>(tag, description);
    prototype->m_condition = old->m_condition;
    prototype->m_routes = routes;
    {
        std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
        m_prototypes[(size_t) index] = prototype;
    }

    // If the new plug-in cannot be loaded, the tracks noted above stay without an instrument, but
    // the new prototype remains in the list.
    if (auto* node = activate(*prototype, nullptr); node != nullptr && node->getInstrument() != nullptr)
        for (auto const& [source, route] : rebind)
            source->setInstrument(makeInstrument(prototype, route, node->getInstrument(), false), true);
    return prototype.get();
}

// ---- Loading and unloading -------------------------------------------------------------

void Base::rememberState(Prototype& prototype, VInstrument& instance)
{
    prototype.m_program = instance.getCurrentProgram();
    juce::MemoryBlock state;
    instance.getCurrentProgramStateInformation(state);
    prototype.m_state = std::move(state);
}

void Base::recallState(Prototype const& prototype, VInstrument& instance) const
{
    // An empty state means that nothing was remembered yet, so a fresh instance keeps its own
    // defaults and program.
    if (!shouldRecallState() || prototype.m_state.isEmpty())
        return;
    // The program comes first, because the state is then written into the program that is current.
    instance.setCurrentProgram(prototype.m_program);
    instance.setCurrentProgramStateInformation(prototype.m_state.getData(), (int) prototype.m_state.getSize());
}

// Makes sure that the prototype is loaded and returns its node: one already hosted, else an
// instance handed over in map, else one newly created. Returns null when creation fails.
AudioSource* Base::activate(Prototype& prototype, InstanceMap* map)
{
    if (auto* node = findNode(prototype.m_tag))
        return node;

    if (map != nullptr)
    {
        if (auto found = map->find(prototype.m_tag); found != map->end() && found->second != nullptr)
        {
            auto instance = found->second;
            recallState(prototype, *instance);
            // One output pair per route, so three routes ask for six channels.
            instance->m_outputPairs = (int) prototype.m_routes.size();
            return activate(std::move(instance));
        }
    }

    std::shared_ptr<VInstrument> instance;
    if (auto* plugins = PluginsManager::m_pInstance.load())
        instance = plugins->createInstance<VInstrument>(prototype.m_description, false);
    // An absent plug-in counts as a failure, so a placeholder is not hosted as if it were a shared
    // instance.
    if (instance == nullptr || isAbsent(instance.get()))
    {
        spdlog::error("Failed to create virtual instrument \"{0}\" in {1}",
                      prototype.m_description.descriptiveName.toStdString(), getName().toStdString());
        return nullptr;
    }
    instance->m_tag = prototype.m_tag;
    recallState(prototype, *instance);
    instance->m_outputPairs = (int) prototype.m_routes.size();
    return activate(std::move(instance));
}

// Hosts the instance in a node of its own below the pool. The instance must not be null, and its
// tag must already be set.
AudioSource* Base::activate(std::shared_ptr<VInstrument> instance)
{
    auto* node = new PoolAudioSource();
    node->setName(instance->m_tag);
    // The routes read what the instance renders from its render buffer.
    instance->m_keepsRenderBuffer = true;
    node->setInstrument(std::move(instance), true);
    node->setAudioParent(this, -1);
    // The first node brings the pool into the audio graph; release() takes it out again with the
    // last one.
    if (getChildren().size() == 1)
        if (auto* graph = IAudioGraph::m_pInstance.load(); graph != nullptr && graph->audioRoot() != nullptr)
            setAudioParent(graph->audioRoot(), -1);
    return node;
}

void Base::release(AudioSource* node)
{
    // A node that is not a pool node, or that belongs to another parent, is left alone.
    auto* host = dynamic_cast<PoolAudioSource*>(node);
    if (host == nullptr || host->getAudioParent() != this)
        return;

    // This copy keeps the instance alive until the method ends, even after its tracks and its node
    // have let go of it.
    auto const instance = host->getInstrument();
    if (instance != nullptr)
    {
        // Read the state while the plug-in is still hosted and whole.
        if (auto prototype = findPrototype(instance->m_tag); prototype != nullptr && shouldRecallState())
            rememberState(*prototype, *instance);
    }

    // The sources are collected first and cleared afterwards: dropping an instrument runs its
    // destructor, which erases it from m_instruments and would break a loop over that list.
    std::vector<AudioSource*> sources;
    {
        std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
        for (auto* instrument : m_instruments)
            if (instrument->getSource() != nullptr && instrument->m_spInstance == instance)
                sources.push_back(instrument->getSource());
    }

    // Marks the node as already on its way out. The destructors of the instruments dropped below
    // check this mark and so do not release, and delete, the same node a second time. The former
    // value is put back for nested releases.
    auto* const previous = m_pReleasing;
    m_pReleasing = host;
    for (auto* source : sources)
        source->setInstrument(nullptr, true);
    m_pReleasing = previous;

    delete host;
    if (getChildren().empty())
        setAudioParent(nullptr, -1);
}

// ---- Pool instruments ------------------------------------------------------------------

std::shared_ptr<VInstrument> Base::makeInstrument(std::shared_ptr<Prototype> const& prototype, Route const& route,
                                                  std::shared_ptr<VInstrument> const& instance,
                                                  bool messageThreadDeleter)
{
    // The instrument enters itself in the pool's list, so the shared pointer made here is its
    // owner and the list is not.
    auto* instrument = new Instrument(*this, prototype, route, instance);
    if (messageThreadDeleter)
        return std::shared_ptr<VInstrument>(instrument, mtd::Deleter<Instrument> {});
    return std::shared_ptr<VInstrument>(instrument);
}

std::shared_ptr<VInstrument> Base::createInstrument(std::shared_ptr<Prototype> prototype, Route const& route)
{
    if (prototype != nullptr)
    {
        // Looked up again by tag, so that a prototype no longer listed is not loaded; it yields a
        // placeholder named "tag|route" instead.
        if (auto listed = findPrototype(prototype->m_tag))
            if (auto* node = activate(*listed, nullptr); node != nullptr && node->getInstrument() != nullptr)
                return makeInstrument(listed, route, node->getInstrument(), true);
    }
    return placeholder((prototype != nullptr ? prototype->m_tag : juce::String()) + "|" + route.m_name);
}

// Resolves a stored reference: "Piano|Route12" means route Route12 of the prototype tagged Piano,
// and "Piano" alone means a default Route. Text inside double quotes is not split at the bar.
std::shared_ptr<VInstrument> Base::createInstrument(juce::String const& reference)
{
    juce::StringArray tokens;
    tokens.addTokens(reference, "|", "\"");

    if (tokens.size() == 2)
    {
        if (auto prototype = findPrototype(tokens[0]))
            for (auto const& route : prototype->m_routes)
                if (route.m_name == tokens[1])
                    return createInstrument(prototype, route);
        // A known tag with an unknown route also ends here; no other route is taken in its place.
        return placeholder(reference);
    }

    if (auto prototype = findPrototype(tokens.isEmpty() ? juce::String() : tokens[0]))
        return createInstrument(prototype, Route {});
    return placeholder(reference);
}

// The first route in list order wins. prototype and route are written only when true is returned.
bool Base::matchRoute(kormi::midi::InstrumentChange const& change, std::shared_ptr<Prototype>& prototype,
                      Route& route) const
{
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
    for (auto const& candidate : m_prototypes)
        for (auto const& r : candidate->m_routes)
            if (r.m_instrumentChange == change)
            {
                prototype = candidate;
                route = r;
                return true;
            }
    return false;
}

// On the message thread true means that the change was made. On other threads it means that the
// change was queued, so the source still plays its old instrument for the moment.
bool Base::setInstrument(AudioSource* source, kormi::midi::InstrumentChange const& change)
{
    if (source == nullptr)
        return false;

    if (!onMessageThread())
    {
        // The audio thread only finds out whether a route answers: comparing ints under
        // the pool lock, no copy of a prototype or route (those allocate).
        bool found = false;
        {
            std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
            for (auto const& candidate : m_prototypes)
            {
                for (auto const& r : candidate->m_routes)
                    if (r.m_instrumentChange == change)
                    {
                        found = true;
                        break;
                    }
                if (found)
                    break;
            }
        }
        // False also when the queue is full, in which case the change is dropped.
        return found && queueChange(source, change);
    }

    std::shared_ptr<Prototype> prototype;
    Route route;
    if (!matchRoute(change, prototype, route))
        return false;
    source->setInstrument(createInstrument(prototype, route), true);
    return true;
}

// Uses fixed slots, so nothing is allocated here. A source has at most one slot, and the scan
// stops at its slot or at the first free one.
bool Base::queueChange(AudioSource* source, kormi::midi::InstrumentChange const& change)
{
    {
        std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
        size_t slot = 0;
        while (slot < m_queued && m_queue[slot].source != source)
            ++slot;
        if (slot == m_queued)
        {
            // Only a source that is not waiting yet can be refused; one already in the queue may
            // still alter its change.
            if (m_queued == queueCapacity)
                return false;
            ++m_queued;
        }
        // A later change of the same source replaces the one still waiting.
        m_queue[slot].source = source;
        m_queue[slot].change = change;
    }
    // The pool's own flag goes up before the common one. The other way round, the watcher could
    // take the common flag, find this pool with nothing pending and leave the change lying. The
    // wake comes last, when both can be seen.
    m_queuePending.store(true, std::memory_order_release);
    changesQueued_S.store(true, std::memory_order_release);
    kormi::MessageThreadWake::wake();
    return true;
}

void Base::applyQueuedChanges()
{
    // The flag is cleared before the queue is copied. A change slipping in between is copied now
    // and leaves the flag up, which costs one extra pass over an empty queue.
    if (!m_queuePending.exchange(false))
        return;
    std::vector<QueuedChange> changes;
    {
        std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
        // Copied and emptied under the lock, then applied without it, so other threads can queue
        // while plug-ins load.
        changes.assign(m_queue.begin(), m_queue.begin() + (std::ptrdiff_t) m_queued);
        m_queued = 0;
    }

    // A queued source may have been deleted since: only sources still in the audio graph are served.
    auto* graph = IAudioGraph::m_pInstance.load();
    auto* root = graph != nullptr ? graph->audioRoot() : nullptr;
    // The graph is searched anew for each change, as applying one may alter it. The queued pointer
    // is only compared, not followed, until it has been found there.
    for (auto const& queued : changes)
    {
        bool alive = false;
        if (root != nullptr)
            root->callbackOnAudioSources([&](AudioSource* node) {
                alive = node == queued.source;
                return alive ? callbackStop : callbackDescend;
            });
        if (alive)
            setInstrument(queued.source, queued.change);
    }
}

Base* Base::getByFormat(juce::String const& format, Base* pool)
{
    if (!format.startsWith("M"))
        return nullptr;
    // The caller's pool is preferred when its format matches; the three names below otherwise lead
    // to the shared pool, which may be null.
    if (pool != nullptr && pool->format() != nullptr && format == pool->format())
        return pool;
    if (format == "MPVT" || format == "MPST" || format == "MPSL")
        return Shared::m_pInstance.load();
    return nullptr;
}

// ---- The window's operations -------------------------------------------------------------

bool Base::addRoute(Prototype* prototype)
{
    if (prototype == nullptr)
        return false;
    auto* node = findNode(prototype->m_tag);
    if (node != nullptr && node->getInstrument() != nullptr)
    {
        auto const instance = node->getInstrument();
        auto const* render = instance->getRenderBuffer();
        // Two channels for each present route and two for the new one: with three routes, 8.
        const int needed = 2 * (int) prototype->m_routes.size() + 2;
        if (render != nullptr && render->getNumChannels() < needed)
        {
            auto* processor = instance->getInstance();
            // Asked before anything is touched, so a plug-in that cannot grow keeps playing as it
            // was.
            if (processor == nullptr || !processor->canAddBus(false))
                return false;
            std::vector<Instrument*> suspended;
            {
                std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
                for (auto* instrument : m_instruments)
                    if (instrument->m_spInstance == instance)
                    {
                        // A bypassed instrument returns silence from processBlock() and does not
                        // read the render buffer while it is being rebuilt.
                        instrument->setBypassed(true);
                        suspended.push_back(instrument);
                    }
            }
            // The node leaves the graph before the number of pairs changes and comes back
            // afterwards, so the instance is not rendered with a half-changed layout.
            node->setAudioParent(nullptr, -1);
            instance->m_outputPairs = (int) prototype->m_routes.size() + 1;
            node->setAudioParent(this, -1);
            // A released node is prepared again only under a prepared pool.
            if (!isPrepared())
                instance->prepareToPlay(instance->getPreparedSampleRate(), instance->getPreparedBlockSize());
            for (auto* instrument : suspended)
                instrument->setBypassed(false);
        }
        else
        {
            // The buffer is already wide enough, so raising the count will do.
            instance->m_outputPairs = (int) prototype->m_routes.size() + 1;
        }
    }

    Route route;
    auto named = [prototype](juce::String const& name) {
        return std::any_of(prototype->m_routes.begin(), prototype->m_routes.end(),
                           [&](Route const& r) { return r.m_name == name; });
    };
    // Names must differ within a prototype, because createInstrument() picks a route by its name.
    // The default name is tried first, then "Route" with random digits.
    while (named(route.m_name))
        route.m_name = "Route" + uuidDigits();
    // setInstrument() walks the routes on other threads, and push_back may move them.
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
    prototype->m_routes.push_back(route);
    return true;
}

void Base::purify(Prototype* prototype)
{
    if (prototype == nullptr)
        return;
    auto* node = findNode(prototype->m_tag);
    if (node == nullptr)
        return;
    bool playing = false;
    if (auto* graph = IAudioGraph::m_pInstance.load(); graph != nullptr && graph->audioRoot() != nullptr)
        graph->audioRoot()->callbackOnAudioSources([&](AudioSource* source) {
            playing = dynamic_cast<Instrument*>(source->getInstrument().get()) != nullptr;
            return playing ? callbackStop : callbackDescend;
        });
    if (!playing)
        release(node);
}

// 1 loads the plug-in at once and 0 asks purify() to unload it; other values are just stored. With
// 0, the destructor of its last instrument unloads it as well.
void Base::setCondition(Prototype* prototype, int condition)
{
    if (prototype == nullptr)
        return;
    prototype->m_condition = condition;
    if (condition == 1)
        activate(*prototype, nullptr);
    else if (condition == 0)
        purify(prototype);
}

// ---- Per-pool plug-in access -------------------------------------------------------------

void Base::getStateInformation(std::shared_ptr<VInstrument>, juce::MemoryBlock&) {}
// In this base neither state call does anything, so one track's instrument cannot change the state
// of an instance that others share.
void Base::setStateInformation(std::shared_ptr<VInstrument>, void const*, int) {}

void Base::showWindow(std::shared_ptr<VInstrument>) const
{
    // An Instrument forwards showWindow() to its pool, and here that ends in a log entry.
    spdlog::error("Plug-in window cannot be accessed because the instance is at {0}", getName().toStdString());
}

// ---- Pool instrument ---------------------------------------------------------------------

Base::Instrument::Instrument(Base& pool, std::shared_ptr<Prototype> const& prototype, Route const& route,
                             std::shared_ptr<VInstrument> instance)
    : VInstrument(nullptr), m_pPool(&pool), m_wpPrototype(prototype), m_routeName(route.m_name),
      m_spInstance(std::move(instance))
{
    // The route's channels are copied, so changing them on this instrument later does not alter
    // the prototype's route.
    m_midiOutputChannel.store(route.m_midiOutputChannel, std::memory_order_relaxed);
    m_audioInputChannel.store(route.m_audioInputChannel, std::memory_order_relaxed);
    if (prototype != nullptr)
        m_tag = prototype->m_tag;
    {
        // Being on this list is what makes the track count in isPlayed() and lets release() find
        // it.
        std::lock_guard<kormi::PIRecursiveMutex> lock(pool.m_lock);
        pool.m_instruments.push_back(this);
    }
    pool.addListener(this);
}

Base::Instrument::~Instrument()
{
    auto* pool = getPool();
    // The pool was destroyed first and has already cut this instrument loose.
    if (pool == nullptr)
        return;
    {
        // Taken off the list first, so that the checks below see the remaining instruments only.
        std::lock_guard<kormi::PIRecursiveMutex> lock(pool->m_lock);
        auto& list = pool->m_instruments;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    // The last pool instrument of an on-demand prototype unloads it.
    if (auto prototype = m_wpPrototype.lock(); prototype != nullptr && prototype->m_condition == 0
                                               && m_spInstance != nullptr && onMessageThread()
                                               && !pool->isPlayed(m_spInstance.get(), this))
    {
        // Skipped when release() is already at work on this node, as it is what destroys this
        // instrument in that case.
        auto* node = pool->findNode(m_spInstance->m_tag);
        if (node != nullptr && node != pool->m_pReleasing)
            pool->release(node);
    }
    pool->removeListener(this);
}

void Base::Instrument::sourceDestructed(AudioSource* source)
{
    // Called from the node's own destructor: compare addresses, the pool part is gone.
    auto* pool = getPool();
    // Afterwards the instrument behaves as one without a pool, and its destructor no longer uses
    // the dead address.
    if (pool != nullptr && static_cast<AudioSource*>(pool) == source)
        m_pPool.store(nullptr, std::memory_order_release);
}

const juce::String Base::Instrument::getName() const
{
    // The track shows the name of the shared plug-in itself, or "?" when there is none.
    return m_spInstance != nullptr ? m_spInstance->getName() : juce::String("?");
}

void Base::Instrument::prepareToPlay(double newSampleRate, int newBlockSize)
{
    // Asynchronous exactly when the pools run on the procShared layer, by the same mask test that
    // their nodes use.
    m_asynchronous.store(sharedLayer() == procShared, std::memory_order_relaxed);
    // The hosting node's asyncProcess() answers with it.
    AudioSource::graphChanged();
    m_preparedSampleRate = newSampleRate;
    m_preparedBlockSize = newBlockSize;
    auto* node = m_spInstance != nullptr ? m_spInstance->getSource() : nullptr;
    auto* source = getSource();
    // The track's output gets as many channels as the hosting node's. A node that has no output
    // channels yet leaves the buffer alone.
    if (node != nullptr && source != nullptr && node->getOutputBuffer().getNumChannels() > 0)
        source->reallocateOutputBuffer(node->getOutputBuffer().getNumChannels(), newBlockSize);
}

bool Base::Instrument::acceptsMidi() const
{
    return m_spInstance != nullptr && m_spInstance->acceptsMidi();
}

bool Base::Instrument::hasEditor() const
{
    auto* pool = getPool();
    return pool != nullptr && pool->hasEditor();
}

void Base::Instrument::getStateInformation(juce::MemoryBlock& destination)
{
    // State calls go through the pool, because the instance is shared and the pool decides what a
    // single track may do with it.
    if (auto* pool = getPool())
        pool->getStateInformation(m_spInstance, destination);
}

void Base::Instrument::setStateInformation(const void* data, int size)
{
    if (auto* pool = getPool())
        pool->setStateInformation(m_spInstance, data, size);
}

void Base::Instrument::fillInPluginDescription(juce::PluginDescription& description) const
{
    // The instrument holds its prototype weakly; once that is gone, the description stays as it
    // was passed in.
    auto prototype = m_wpPrototype.lock();
    if (prototype == nullptr)
        return;
    description = prototype->m_description;
    auto* pool = getPool();
    if (pool != nullptr && pool->format() != nullptr)
    {
        // For a pool with a format, the reference replaces the plug-in's own identity: tag Piano
        // and route Route12 give "Piano|Route12", the form that createInstrument() resolves again.
        description.pluginFormatName = pool->format();
        description.uniqueId = 0;
        description.name = prototype->m_tag + "|" + m_routeName;
        description.descriptiveName = description.name;
    }
}

// Renders nothing itself: it copies the route's share of what the shared instance has already
// rendered.
void Base::Instrument::processBlock(juce::AudioBuffer<float>& out)
{
    auto silence = [&out] {
        if (!out.hasBeenCleared())
            out.clear();
    };
    if (isBypassed() || m_spInstance == nullptr)
    {
        silence();
        return;
    }

    juce::AudioBuffer<float> const* source = m_spInstance->getRenderBuffer();
    if (source == nullptr)
    {
        auto* node = m_spInstance->getSource();
        // Without a render buffer the node's output can serve, but only from three channels up.
        if (node != nullptr && node->getOutputBuffer().getNumChannels() >= 3)
            source = &node->getOutputBuffer();
    }
    if (source == nullptr)
    {
        silence();
        return;
    }

    // The audio input channel is the route's offset into the instance's channels: with 2, a stereo
    // track reads channels 2 and 3.
    const int first = getAudioInputChannel();
    const int samples = juce::jmin(out.getNumSamples(), source->getNumSamples());
    for (int c = 0; c < out.getNumChannels(); ++c)
    {
        const int channel = c + first;
        // Keeps an offset that points before or beyond the source's channels from reading outside
        // its buffer.
        if (channel >= 0 && channel < source->getNumChannels())
            out.copyFrom(c, 0, source->getReadPointer(channel), samples);
    }
}

// The channel passed in is ignored and the route's own is used, which keeps tracks apart on one
// instance. The instrument names itself as the sender.
void Base::Instrument::send(juce::MidiMessage const& message, int, int samplePosition, VInstrument*)
{
    if (m_spInstance != nullptr && m_spInstance->acceptsMidi())
        m_spInstance->send(message, getMidiOutputChannel(), samplePosition, this);
}

void Base::Instrument::showWindow()
{
    if (auto* pool = getPool())
        pool->showWindow(m_spInstance);
}

void Base::Instrument::setMidiOutputChannel(int channel)
{
    const int old = getMidiOutputChannel();
    if (channel == old)
        return;
    // Done while the old channel is still known: notes begun there would otherwise get their
    // note-offs on the new channel.
    if (m_spInstance != nullptr)
        m_spInstance->releaseChannelEvents(old);
    m_midiOutputChannel.store(channel, std::memory_order_relaxed);
}

void Base::Instrument::releaseEvents(int channel)
{
    // Channel 0 stands for this instrument's own output channel.
    if (m_spInstance != nullptr)
        m_spInstance->releaseChannelEvents(channel == 0 ? getMidiOutputChannel() : channel);
}
} // namespace vantelo::MemoryPool
