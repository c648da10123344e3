/*
 * Owns the layers, the insert chain and the read-ahead thread, and keeps edits to them apart from
 * the audio blocks. An edit usually prepares new objects first, changes the structure under a
 * Lock, and tells the listeners once the Lock is gone. The audio side brackets a block with
 * beginBlock and endBlock and turns incoming controller messages into parameter values through
 * ccTable. That table holds plain pointers into the chains, so edits that delete parameters
 * rebuild it before the objects die. Calling initialise comes before other use, as it makes the
 * insert chain.
 */
#include "ombrix/Instrument.h"

#include "ombrix/Ahead.h"
#include "ombrix/Ahead_v2.h"
#include "ombrix/EntityDefaults.h"
#include "ombrix/Modulator.h"
#include "ombrix/Settings.h"
#include "ombrix/Voice.h"
#include "ombrix/modulator/AHDSR.h"
#include "ombrix/modulator/Aftertouch.h"
#include "ombrix/modulator/CC.h"
#include "ombrix/modulator/Oscillator.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/Delay.h"
#include "ombrix/processor/Pitch.h"
#include "ombrix/processor/Portamento.h"
#include "ombrix/processor/Sends.h"
#include "ombrix/processor/StateVariable.h"

#include <algorithm>

namespace ombrix
{
//==============================================================================
// Lock

Instrument::Lock::Lock(Instrument* instrument) : m_instrument(instrument)
{
    // The mutex is held just long enough to raise the count. Because beginBlock keeps the same
    // mutex until endBlock, this waits for a running block to finish; afterwards the raised count
    // turns new blocks away while the edit runs without the mutex. Locks may nest: at a count of
    // 2, the inner one's end leaves 1 and blocks stay out.
    std::lock_guard<kormi::PIRecursiveMutex> guard(m_instrument->m_mutex);
    m_instrument->m_locksCount.fetch_add(1, std::memory_order_relaxed);
}

Instrument::Lock::~Lock()
{
    std::lock_guard<kormi::PIRecursiveMutex> guard(m_instrument->m_mutex);
    m_instrument->m_locksCount.fetch_sub(1, std::memory_order_relaxed);
}

//==============================================================================
// Lifecycle

Instrument::Instrument()
{
    sampleRate = 0.0;
    blockSize = 0;
    m_name = "Instrument";
}

Instrument::~Instrument()
{
    // A queued controller rebuild must not run while the members below are being torn down.
    cancelPendingUpdate();
    if (readAheadThread != nullptr)
        readAheadThread->stopThread(500);
    statistics.reset();
    for (auto& list : ccTable)
        list.reset();
    // The selections listen to chains, so they let go while the layers still exist.
    for (auto& [layer, selection] : m_multiSelections)
        selection->stopListening();
    m_multiSelections.clear();
    // The read-ahead thread outlives the voices and sounds that it serves.
    auditionLayer.reset();
    layers.clear();
    readAheadThread.reset();
    insertChain.reset();
}

void Instrument::initialise()
{
    m_name = "Instrument";
    insertChain = std::make_unique<Chain>(nullptr, false, false);
    insertChain->detachDelay();
    insertChain->instrument = this;
    // The thread object is only made here. safeCallbackOnLayerSounds starts it after the first
    // successful change to a layer's sounds.
    if ((options & noReadAhead) == 0)
    {
        if (static_cast<int>(Settings::getValue(Settings::lib_read_ahead_impl)) == 1)
            readAheadThread = std::make_unique<Ahead::Thread>();
        else
            readAheadThread = std::make_unique<Ahead_v2::Thread>();
    }
    controllerValues.fill(0);
    // Controller 11 is expression, which finalizeInstrumentInstance ties to the insert gain. It
    // begins at full, since many hosts never send it and 0 would stand for the lowest setting.
    controllerValues[11] = 127;
    statistics = std::make_unique<Statistics>();
}

void Instrument::prepareChain(Chain* chain, double rate, int size)
{
    // Chain::prepareToPlay prepares the processors, the delay and the sends (with their
    // modulators), then makes the subscribers.
    if (chain != nullptr)
        chain->prepareToPlay(rate, size);
}

// A blockSize of 1 or more also serves as the sign that playback is prepared: the edit operations
// test it to decide whether a new object must be prepared at once.
void Instrument::prepareToPlay(double rate, int size)
{
    sampleRate = rate;
    blockSize = size;
    for (auto& layer : layers)
        layer->prepareToPlay(rate, size);
    prepareChain(insertChain.get(), rate, size);
    if (auditionLayer != nullptr)
        auditionLayer->prepareToPlay(rate, size);
}

void Instrument::releaseResources()
{
    for (auto& layer : layers)
        layer->releaseResources();
    if (insertChain != nullptr)
        insertChain->releaseResources();
    if (auditionLayer != nullptr)
        auditionLayer->releaseResources();
    // Back to the unprepared state. Objects added from now on are left for the next prepareToPlay.
    sampleRate = 0.0;
    blockSize = 0;
}

// Made on first request with the current rate and block size, which are 0 before prepareToPlay; a
// later prepareToPlay brings an existing renderer up to date.
SoundRenderer* Instrument::soundRenderer()
{
    if (auditionLayer == nullptr)
        auditionLayer = std::make_unique<SoundRenderer>(sampleRate, blockSize);
    return auditionLayer.get();
}

//==============================================================================
// Audio thread

bool Instrument::beginBlock() noexcept
{
    // On true the mutex stays locked until endBlock, so the two calls must pair up on the same
    // thread. On false it has already been released and endBlock must not follow; the caller has
    // to do without the instrument for that block.
    m_mutex.lock();
    if (m_locksCount.load(std::memory_order_relaxed) > 0)
    {
        m_mutex.unlock();
        return false;
    }
    return true;
}

void Instrument::endBlock() noexcept
{
    m_mutex.unlock();
}

void Instrument::handleBlockMidi(juce::MidiBuffer const& midi) noexcept
{
    if (midiListener != nullptr)
        midiListener->onIncomingMidiMessages(midi);
    for (auto const event : midi)
    {
        auto const* data = event.data;
        // Control changes are taken from any channel, because the low four status bits are masked
        // off. The bytes B3 07 64 give controller 7 the value 100.
        if (event.numBytes >= 3 && (data[0] & 0xF0) == 0xB0)
            applyController(data[1] & 0x7F, data[2] & 0x7F);
    }
}

void Instrument::applyController(int number, int value) noexcept
{
    if (number < 0 || number > 127)
        return;
    // While learning, the message picks the controller and is not applied to a parameter. The
    // acquire load pairs with the release store in learn, so the targets written there are visible
    // here.
    if (learning.load(std::memory_order_acquire))
    {
        if (learnFloatParameter != nullptr)
            learnFloatParameter->controller = number;
        else if (learnIntParameter != nullptr)
            learnIntParameter->controller = number;
        learning.store(false, std::memory_order_release);
        // The rebuild runs on the message thread; a pending update dies with the
        // instrument, so it never reaches a deleted one.
        triggerAsyncUpdate();
    }
    else if (auto const* list = ccTable[static_cast<size_t>(number)].get())
    {
        for (auto const& var : *list)
        {
            auto* p = var.floatParameter;
            float const v = p->valueForController(value);
            // An unchanged value is skipped, so a controller that repeats itself causes no stream
            // of notifications.
            if (v != p->value)
                var.entity->setValueOf(p->id, v, juce::sendNotificationAsync);
        }
    }
    // Stored even when no parameter listens or the message was used for learning, so CC modulators
    // given this table can find the latest value.
    controllerValues[static_cast<size_t>(number)] = value;
}

//==============================================================================
// Listeners

void Instrument::addListener(Listener* l)
{
    if (l != nullptr && std::find(m_listeners.begin(), m_listeners.end(), l) == m_listeners.end())
        m_listeners.push_back(l);
}

void Instrument::removeListener(Listener* l)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), l), m_listeners.end());
}

// Calls go over a copy of the list, so a callback may add or remove listeners without upsetting
// the loop. While listenersHeld is set, notifications are dropped, not kept for later.
template <typename F>
void Instrument::notify(F&& f)
{
    if (listenersHeld)
        return;
    for (auto* l : std::vector<Listener*>(m_listeners))
        f(l);
}

Chain* Instrument::createSoundChain(Synth* l, Sound* sound)
{
    if (l == nullptr || sound == nullptr)
        return nullptr;
    Chain* chain = nullptr;
    {
        Lock lock(this);
        // Sounding notes may still use the sound's earlier chain, which the next assignment
        // deletes, so they are killed first.
        l->allNotesOff(0, Voice::Kill);
        sound->chain = std::make_unique<Chain>(l, true, false);
        chain = sound->chain.get();
        chain->sound = sound;
        if (blockSize >= 1)
            chain->prepareToPlay(sampleRate, blockSize);
    }
    // Sent after the Lock's scope has ended, so slow listeners do not keep the audio blocks out.
    notify([sound](Listener* x) { x->onSoundChainCreated(sound); });
    return chain;
}

void Instrument::destroySoundChain(Synth* l, Sound* sound)
{
    if (sound == nullptr || sound->chain == nullptr)
        return;
    {
        Lock lock(this);
        if (l != nullptr)
            l->allNotesOff(0, Voice::Kill);
        sound->chain.reset();
    }
    notify([sound](Listener* x) { x->onSoundChainDestroyed(sound); });
}

void Instrument::setMidiListener(MidiListener* l)
{
    // The plain mutex is enough here: it waits for a running block but does not make the next one
    // fail as a Lock would. The pointer therefore cannot change between beginBlock and endBlock.
    std::lock_guard<kormi::PIRecursiveMutex> guard(m_mutex);
    midiListener = l;
}

void Instrument::clearMidiListener(MidiListener* l)
{
    std::lock_guard<kormi::PIRecursiveMutex> guard(m_mutex);
    // Compared first, so a listener that leaves late does not switch off the one that replaced it.
    if (midiListener == l)
        midiListener = nullptr;
}

// Arms learning for one parameter; the float target wins when both are given, and a null entity
// disarms. The flag is written last so that applyController does not see it before the targets.
void Instrument::learn(Entity* entity, Parameter<float>* floatTarget, Parameter<int>* intTarget)
{
    learnEntity = entity;
    learnFloatParameter = floatTarget;
    learnIntParameter = floatTarget != nullptr ? nullptr : intTarget;
    learning.store(entity != nullptr, std::memory_order_release);
}

//==============================================================================
// Edit operations

void Instrument::reorderDefaultProcessors(Chain* c)
{
    if (c == nullptr)
        return;
    auto& list = c->processorList();
    // A stable sort keeps processors of equal class in their present order: classes 2, 1, 2 become
    // 1, 2, 2 with the two of class 2 unswapped.
    std::stable_sort(list.begin(), list.end(),
                     [](auto const& a, auto const& b) { return a->getClass() < b->getClass(); });
}

// Resets the voices in place, so the caller must hold a Lock. Edits use it before changing
// structures that voices work with.
void Instrument::stopLayerVoices(Synth* l)
{
    if (l == nullptr)
        return;
    for (auto* v : l->voices)
    {
        v->free(false);
        v->state = 0;
        v->fadeRemaining.reset();
    }
    // Clears bits 0 to 16 and keeps the higher ones.
    l->sustainPedalsDown &= ~std::uint64_t(0x1FFFF);
    if (auto* p = l->portamento())
        p->notes.fill({});
}

// Chains that are not per voice need no stop. A synth of another type makes the cast null, which
// stopLayerVoices accepts.
void Instrument::stopVoicesOf(Chain* c)
{
    if (c != nullptr && c->isPerVoice())
        stopLayerVoices(dynamic_cast<Synth*>(c->synth));
}

void Instrument::addProcessor(Chain* c, Processor* p)
{
    if (c == nullptr || p == nullptr)
        return;
    // Done before the Lock, so the cost of preparing does not lengthen the time in which blocks
    // are refused.
    if (blockSize >= 1)
        p->prepareToPlay(sampleRate, blockSize);
    {
        Lock lock(this);
        stopVoicesOf(c);
        c->addProcessor(p);
        // The new processor was added without regard to its class; sorting puts it in its place
        // before the subscribers are rebuilt from the final order.
        reorderDefaultProcessors(c);
        c->createSubscribers();
    }
    notify([c, p](Listener* l) { l->onProcessorAdded(c, p); });
}

void Instrument::removeProcessor(Chain* c, Processor* p)
{
    if (c == nullptr || p == nullptr)
        return;
    // Declared outside the Lock's scope so the processor is still alive when listeners receive it,
    // and is deleted when the function returns.
    std::unique_ptr<Processor> taken;
    {
        Lock lock(this);
        stopVoicesOf(c);
        taken = c->detachProcessor(p);
        if (taken == nullptr)
            return;
        // The first filter left takes ordinal 0. With filters 0 and 1, removing the first makes
        // the survivor 0.
        if (taken->getClass() == Processor::FilterClass)
            for (int i = 0; i < c->numProcessors(); ++i)
                if (c->processor(i)->getClass() == Processor::FilterClass)
                {
                    c->processor(i)->classOrdinal = 0;
                    break;
                }
        // Both rebuilds drop references to the detached processor, and have to happen before
        // blocks may run again.
        c->createSubscribers();
        createCCParameters();
    }
    notify([c, p](Listener* l) { l->onProcessorRemoved(c, p); });
}

// Moves p next to the processor now at index k, behind it when after is set, else in front. The
// chain is emptied, the list rearranged and then refilled. Returns false when p is not in the
// chain, k is out of range or p already sits at k.
bool Instrument::moveProcessor(Chain* c, Processor* p, int k, bool after)
{
    if (c == nullptr || p == nullptr)
        return false;
    {
        Lock lock(this);
        auto processors = c->detachProcessors();
        auto const find = [&](Processor const* x) {
            return static_cast<int>(
                std::find_if(processors.begin(), processors.end(), [x](auto const& q) { return q.get() == x; })
                - processors.begin());
        };
        int const n = static_cast<int>(processors.size());
        int const j = find(p);
        bool const moves = j < n && k >= 0 && k < n && j != k;
        if (moves)
        {
            Processor* target = processors[static_cast<size_t>(k)].get();
            auto moved = std::move(processors[static_cast<size_t>(j)]);
            processors.erase(processors.begin() + j);
            // The target is looked up again because erasing may have shifted it. In A, B, C,
            // moving A to k = 2 leaves B, C with C at 1; with after set, A goes in at 2 and gives
            // B, C, A, otherwise at 1 and gives B, A, C.
            int const at = find(target) + (after ? 1 : 0);
            processors.insert(processors.begin() + at, std::move(moved));
        }
        // Runs even when nothing moves, since detachProcessors has taken the processors out and
        // they must go back.
        for (auto& q : processors)
            c->addProcessor(q.release());
        if (!moves)
            return false;
        c->createSubscribers();
    }
    notify([c](Listener* l) { l->onProcessorsReorderd(c); });
    return true;
}

void Instrument::clear(Chain* c)
{
    if (c == nullptr)
        return;
    std::vector<std::unique_ptr<Processor>> taken;
    std::unique_ptr<Processor::Sends> sends;
    {
        Lock lock(this);
        stopVoicesOf(c);
        taken = c->detachProcessors();
        sends = c->detachSends();
        createCCParameters();
    }
    // A null processor tells listeners that the whole chain was emptied. The old processors are
    // still alive during this call; afterwards the sends go first, then the processors from last
    // to first.
    notify([c](Listener* l) { l->onProcessorRemoved(c, nullptr); });
    sends.reset();
    while (!taken.empty())
        taken.pop_back();
}

void Instrument::addModulator(Chain* c, Entity* owner, Modulator* m)
{
    if (c == nullptr || owner == nullptr || m == nullptr)
        return;
    if (blockSize >= 1)
        m->prepareToPlay(sampleRate, blockSize);
    {
        Lock lock(this);
        stopLayerVoices(dynamic_cast<Synth*>(c->synth));
        owner->addModulator(m);
        c->createSubscribers();
        // The rebuild hands a CC modulator the controller table, which it would otherwise lack.
        if (m->getClass() == Modulator::CCClass)
            createCCParameters();
    }
    notify([c, owner, m](Listener* l) { l->onModulatorAdded(c, owner, m); });
}

void Instrument::removeModulator(Chain* c, Modulator* m)
{
    if (c == nullptr || m == nullptr || m->owner == nullptr)
        return;
    // Ownership is confirmed before anything is touched, so a modulator its owner does not list is
    // left alone and not deleted.
    auto* owner = m->owner;
    bool listed = false;
    for (int i = 0; i < owner->numModulators() && !listed; ++i)
        listed = owner->modulator(i) == m;
    if (!listed)
        return;
    std::unique_ptr<Modulator> taken;
    {
        Lock lock(this);
        stopLayerVoices(dynamic_cast<Synth*>(c->synth));
        owner->removeModulator(m, false);
        // From here taken is the sole owner, which keeps m valid for the listeners until the
        // function ends.
        taken.reset(m);
        c->createSubscribers();
        createCCParameters();
    }
    notify([c, m](Listener* l) { l->onModulatorRemoved(c, m); });
}

// Takes ownership of n, even on failure: a slot outside the list deletes it. A null layer means
// the instrument's insert chain, and slot is then ignored. Otherwise n itself decides the list,
// chains when it is per voice and inserts when not.
void Instrument::resetChain(Synth* l, Chain* n, int slot)
{
    if (n == nullptr)
        return;
    std::vector<std::unique_ptr<Chain>>* list = nullptr;
    if (l != nullptr)
    {
        list = n->isPerVoice() ? &l->chains : &l->inserts;
        if (slot < 0 || slot >= static_cast<int>(list->size()))
        {
            delete n;
            return;
        }
    }
    if (blockSize >= 1)
        prepareChain(n, sampleRate, blockSize);
    // The chain is wired and its subscribers made before the swap, so blocks meet it complete. Its
    // instrument pointer is set just for the insert chain.
    n->synth = l;
    n->instrument = l == nullptr ? this : nullptr;
    n->createSubscribers();
    {
        Lock lock(this);
        std::unique_ptr<Chain> old;
        if (l == nullptr)
        {
            old = std::move(insertChain);
            insertChain.reset(n);
        }
        else
        {
            if (n->isPerVoice())
                stopLayerVoices(l);
            old = std::move((*list)[static_cast<size_t>(slot)]);
            (*list)[static_cast<size_t>(slot)].reset(n);
        }
        // Selections and the controller table still refer to the old chain here; both are moved on
        // before it is deleted. Listeners are told later and get just the new one.
        replaceChain(old.get(), n);
        createCCParameters();
        old.reset();
    }
    notify([l, n](Listener* listener) { listener->onChainReset(l, n); });
}

void Instrument::replaceChain(Chain* old, Chain* replacement)
{
    // Multi-selections name chains; none may keep one that is about to be deleted.
    for (auto& [layer, selection] : m_multiSelections)
    {
        if (selection->master == old)
        {
            // The slaves are copied, dropped and added again one by one, so that add ties each to
            // the new master.
            auto const slaves = selection->slaves;
            selection->stopListening();
            selection->master = replacement;
            selection->slaves.clear();
            for (auto* slave : slaves)
                selection->add(slave);
        }
        for (auto*& slave : selection->slaves)
            if (slave == old)
                slave = replacement;
    }
}

// Runs f with blocks kept out. Its result says whether the sounds changed: on false, no thread is
// started and no listener is called.
bool Instrument::safeCallbackOnLayerSounds(Synth* layer, std::function<bool(Synth*, juce::Thread*)> const& f)
{
    bool result = false;
    {
        Lock lock(this);
        result = f(layer, readAheadThread.get());
        if (result && readAheadThread != nullptr && !readAheadThread->isThreadRunning())
            readAheadThread->startThread(juce::Thread::Priority::high); // above normal, as its own start() does
    }
    if (result)
        notify([layer](Listener* l) { l->onLayerSoundsChanged(layer); });
    return result;
}

// Owns raw from the start, so each failure return deletes it. Names must be unique and a note may
// belong to one group at most; a clash is reported by note name, with note 60 written as C3.
juce::Result Instrument::addExclusiveGroup(ExclusiveGroups& target, ExclusiveGroups::Group* raw)
{
    std::unique_ptr<ExclusiveGroups::Group> group(raw);
    if (group == nullptr)
        return juce::Result::fail("No exclusive group");
    Lock lock(this);
    for (auto const* g : target.groups)
    {
        if (g->name == group->name)
            return juce::Result::fail("An exclusive group already exists with that name");
        for (int note : g->notes)
            for (int m : group->notes)
                if (note == m)
                    return juce::Result::fail("Note " + juce::MidiMessage::getMidiNoteName(note, true, true, 3)
                                              + " already exists in group \"" + g->name + "\"");
    }
    // groupOfNote gives the group of a note by direct index. Its pointers are not owning;
    // target.groups takes the group below, at the same address.
    if (target.groupOfNote.size() < 128)
        target.groupOfNote.resize(128, nullptr);
    for (int note : group->notes)
        if (note >= 0 && note < 128)
            target.groupOfNote[static_cast<size_t>(note)] = group.get();
    target.groups.add(group.release());
    return juce::Result::ok();
}

//==============================================================================
// Controllers

void Instrument::addLayer(Synth* layer)
{
    if (layer == nullptr)
        return;
    if (blockSize >= 1)
        layer->prepareToPlay(sampleRate, blockSize);
    {
        Lock lock(this);
        layers.emplace_back(layer);
        // Index and name follow position, so any earlier name is overwritten. With three layers,
        // removing index 1 in removeLayer turns the old index 2, "Layer 3", into index 1, "Layer
        // 2".
        for (size_t i = 0; i < layers.size(); ++i)
        {
            layers[i]->index = static_cast<int>(i);
            layers[i]->setName("Layer " + juce::String(static_cast<int>(i) + 1));
        }
    }
    notify([layer](Listener* l) { l->onLayerAdded(layer); });
    createCCParameters();
}

void Instrument::removeLayer(Synth* l)
{
    auto it = std::find_if(layers.begin(), layers.end(), [l](auto const& u) { return u.get() == l; });
    if (it == layers.end())
        return;
    std::unique_ptr<Synth> taken;
    {
        Lock lock(this);
        taken = std::move(*it);
        layers.erase(it);
        for (size_t i = 0; i < layers.size(); ++i)
        {
            layers[i]->index = static_cast<int>(i);
            layers[i]->setName("Layer " + juce::String(static_cast<int>(i) + 1));
        }
        // The layer's own selection goes entirely. Selections of other layers may list this
        // layer's first chain as a slave and must drop it before the layer is deleted.
        if (auto own = m_multiSelections.find(l); own != m_multiSelections.end())
        {
            own->second->stopListening();
            m_multiSelections.erase(own);
        }
        Chain* first = l->chains.empty() ? nullptr : l->chains.front().get();
        for (auto& [layer, selection] : m_multiSelections)
            if (std::find(selection->slaves.begin(), selection->slaves.end(), first) != selection->slaves.end())
                selection->remove(first);
        createCCParameters();
    }
    notify([l](Listener* listener) { listener->onLayerRemoved(l); });
}

void Instrument::setInterpolationMode(Synth* l, Interpolator::Type type)
{
    if (l == nullptr)
        return;
    Lock lock(this);
    stopLayerVoices(l);
    // Writes the value directly and announces it, then passes the mode to the existing voices,
    // which were stopped above so that none changes mode in mid-note.
    auto* p = l->intParameter(Synth::InterMode);
    p->value = static_cast<int>(type);
    l->announce(p);
    for (auto* v : l->voices)
        v->setInterpolationType(static_cast<int>(type));
}

void Instrument::setTrigger(Synth* l, unsigned trigger, std::vector<Chain*> const& chains)
{
    if (l == nullptr)
        return;
    Lock lock(this);
    stopLayerVoices(l);
    for (auto* c : chains)
    {
        auto* p = c->intParameter(Chain::Trigger);
        p->value = static_cast<int>(trigger);
        c->announce(p);
        // Subscribers are made again after the new trigger value is in place.
        c->createSubscribers();
    }
}

juce::Result Instrument::addExclusiveGroup(Synth* layer, ExclusiveGroups::Group* group)
{
    if (layer == nullptr)
    {
        delete group;
        return juce::Result::fail("No layer");
    }
    return addExclusiveGroup(layer->exclusiveGroups, group);
}

// Appends to both lists and does not filter duplicates: two maps on one container list its file
// twice. Embedded maps count only with includeOwnMaps, but their samples are listed either way.
void Instrument::findDepenencies(std::vector<juce::File>& maps, std::vector<juce::File>& samples,
                                 bool includeOwnMaps) const
{
    for (auto const& layer : layers)
        for (auto const& map : layer->sounds.maps)
        {
            if (map->file.isNotEmpty() && (!map->embedded || includeOwnMaps))
                maps.emplace_back(map->file);
            // A missing container is listed too: its file is the one to bring back.
            if (map->container != nullptr)
                samples.push_back(map->container->getFile());
            else if (map->containerFile != juce::File())
                samples.push_back(map->containerFile);
        }
}

// Made on first use, with the layer's first chain as master, or null when there is none. The
// reference lasts until the layer is removed or the instrument dies.
Chain::MultiSelection& Instrument::multiSelection(Synth* layer)
{
    auto& selection = m_multiSelections[layer];
    if (selection == nullptr)
        selection = std::make_unique<Chain::MultiSelection>(
            layer != nullptr && !layer->chains.empty() ? layer->chains.front().get() : nullptr);
    return *selection;
}

// Adds the chain's float parameters that have a controller from 0 to 127, going three levels deep:
// processors, their modulators and the modulators of those. It does not clear older entries, so
// calling it twice for a chain would apply each message twice.
void Instrument::registerControllers(Chain* chain)
{
    if (chain == nullptr)
        return;
    auto registerEntity = [this](Entity* e) {
        for (auto& p : e->floatParameters())
        {
            if (p.controller < 0 || p.controller > 127)
                continue;
            auto& list = ccTable[static_cast<size_t>(p.controller)];
            if (list == nullptr)
                list = std::make_unique<std::vector<ParameterVar>>();
            list->push_back({ e, &p, nullptr });
        }
    };
    auto registerModulator = [this, &registerEntity](Modulator* m) {
        if (m->getClass() == Modulator::CCClass)
            static_cast<Modulator::CC*>(m)->setControllerValues(controllerValues.data());
        registerEntity(m);
    };
    for (int i = 0; i < chain->numProcessors(); ++i)
    {
        auto* p = chain->processor(i);
        registerEntity(p);
        for (int j = 0; j < p->numModulators(); ++j)
        {
            auto* m = p->modulator(j);
            for (int k = 0; k < m->numModulators(); ++k)
                registerModulator(m->modulator(k));
            registerModulator(m);
        }
    }
}

// Rebuilds the table from nothing. Its own Lock nests inside those of the edit operations that
// call it.
void Instrument::createCCParameters()
{
    Lock lock(this);
    for (auto& list : ccTable)
        list.reset();
    registerControllers(insertChain.get());
    for (auto& layer : layers)
    {
        for (auto& c : layer->chains)
            registerControllers(c.get());
        for (auto& c : layer->inserts)
            registerControllers(c.get());
    }
}

namespace
{
// Without a Defaults instance the chain keeps its constructed values. Nested modulators are
// adapted before the modulator that owns them.
void applyDefaults(Chain& chain)
{
    auto const* defaults = Entity::Defaults::instance();
    if (defaults == nullptr)
        return;
    for (int i = 0; i < chain.numProcessors(); ++i)
    {
        auto* p = chain.processor(i);
        defaults->adapt(p);
        for (int j = 0; j < p->numModulators(); ++j)
        {
            auto* m = p->modulator(j);
            for (int k = 0; k < m->numModulators(); ++k)
                defaults->adapt(m->modulator(k));
            defaults->adapt(m);
        }
    }
}

Processor* defaultAmplifier()
{
    auto* amp = new Processor::AMP();
    auto const* gain = amp->floatParameter(Processor::AMP::Gain);
    amp->addModulator(new Modulator::Velocity(amp, gain));
    amp->addModulator(new Modulator::AHDSR(amp, gain));
    return amp;
}
} // namespace

// Builds a layer that the caller owns and that no block can reach yet, so no Lock is needed. A
// percussion layer gets an amplifier, filter and pitch for each of the 128 notes; a melodic one
// gets a single set with an envelope on the filter and an oscillator on the pitch.
Synth* Instrument::createDefaultSynth(int position, bool percussion)
{
    using Filter = Processor::Filter::StateVariable;
    auto layer = std::make_unique<Synth>(percussion, 64);
    if (percussion)
    {
        for (int note = 0; note < 128; ++note)
        {
            // Chains are indexed by note number, so note 36 fills chain 36.
            auto& chain =
                *layer->chains[static_cast<size_t>(note) < layer->chains.size() ? static_cast<size_t>(note) : 0];
            chain.addProcessor(defaultAmplifier());
            auto* filter = new Filter();
            filter->setValueOf(Filter::Frequency, 20000.0f, juce::sendNotificationSync);
            filter->addModulator(new Modulator::Velocity(filter, filter->floatParameter(Filter::Frequency)));
            chain.addProcessor(filter);
            chain.addProcessor(new Processor::Pitch());
            applyDefaults(chain);
        }
    }
    else
    {
        auto& chain = *layer->chains.front();
        chain.addProcessor(defaultAmplifier());

        auto* filter = new Filter();
        auto* envelope = new Modulator::AHDSR(filter, filter->floatParameter(Filter::Frequency));
        // Modulators can modulate modulators: velocity sets how strongly the envelope moves the
        // filter frequency.
        envelope->addModulator(
            new Modulator::Velocity(envelope, envelope->floatParameter(Modulator::AHDSR::Intensity)));
        filter->addModulator(envelope);
        chain.addProcessor(filter);

        auto* pitch = new Processor::Pitch();
        auto* lfo = new Modulator::Oscillator(pitch, pitch->floatParameter(Processor::Pitch::Semitones));
        auto const* intensity = lfo->floatParameter(Modulator::Oscillator::Intensity);
        auto* cc = new Modulator::CC(lfo, intensity);
        cc->setValueOf(Modulator::CC::Number, 1, juce::dontSendNotification);
        auto* aftertouch = new Modulator::Aftertouch(lfo, intensity);
        lfo->addModulator(cc);
        lfo->addModulator(aftertouch);
        // The modulation wheel, controller 1, and aftertouch both act on the oscillator's
        // intensity, and are linked here as a parallel pair.
        aftertouch->processInParallel(cc, true);
        pitch->addModulator(lfo);
        chain.addProcessor(pitch);
        applyDefaults(chain);
    }
    layer->index = position;
    layer->setName("Layer " + juce::String(position + 1));
    return layer.release();
}

// Needs initialise to have run, and does nothing without an insert chain. Gain follows controller
// 7 and pan controller 10 directly, while controller 11 works on gain through a modulator. The
// assignments take effect at the next createCCParameters, for example from addLayer.
void Instrument::finalizeInstrumentInstance(Instrument* instrument)
{
    if (instrument == nullptr || instrument->insertChain == nullptr)
        return;
    auto* amp = new Processor::AMP();
    amp->floatParameter(Processor::AMP::Gain)->controller = 7;
    amp->floatParameter(Processor::AMP::Pan)->controller = 10;
    auto* cc = new Modulator::CC(amp, amp->floatParameter(Processor::AMP::Gain));
    cc->setValueOf(Modulator::CC::Number, 11, juce::sendNotificationSync);
    amp->addModulator(cc);
    instrument->insertChain->addProcessor(amp);
}
} // namespace ombrix
