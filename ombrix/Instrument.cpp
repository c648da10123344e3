#include "ombrix/Instrument.h"

#include "ombrix/Ahead.h"
#include "ombrix/Ahead_v2.h"
#include "ombrix/Modulator.h"
#include "ombrix/Settings.h"
#include "ombrix/modulator/CC.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/Delay.h"
#include "ombrix/processor/Sends.h"

#include <algorithm>

namespace ombrix
{
//==============================================================================
// Lock

Instrument::Lock::Lock(Instrument* instrument) : m_instrument(instrument)
{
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
    cancelPendingUpdate();
    if (readAheadThread != nullptr)
        readAheadThread->stopThread(500);
    statistics.reset();
    for (auto& list : ccTable)
        list.reset();
    readAheadThread.reset();
    insertChain.reset();
}

void Instrument::initialise()
{
    m_name = "Instrument";
    insertChain = std::make_unique<Chain>(nullptr, false, false);
    insertChain->detachDelay();
    insertChain->instrument = this;
    if ((options & noReadAhead) == 0)
    {
        if (static_cast<int>(Settings::getValue(Settings::lib_read_ahead_impl)) == 1)
            readAheadThread = std::make_unique<Ahead::Thread>();
        else
            readAheadThread = std::make_unique<Ahead_v2::Thread>();
    }
    controllerValues.fill(0);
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

void Instrument::prepareToPlay(double rate, int size)
{
    sampleRate = rate;
    blockSize = size;
    prepareChain(insertChain.get(), rate, size);
}

void Instrument::releaseResources()
{
    if (insertChain != nullptr)
        insertChain->releaseResources();
    sampleRate = 0.0;
    blockSize = 0;
}

//==============================================================================
// Audio thread

bool Instrument::beginBlock() noexcept
{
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
        if (event.numBytes >= 3 && (data[0] & 0xF0) == 0xB0)
            applyController(data[1] & 0x7F, data[2] & 0x7F);
    }
}

void Instrument::applyController(int number, int value) noexcept
{
    if (number < 0 || number > 127)
        return;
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
            if (v != p->value)
                var.entity->setValueOf(p->id, v, juce::sendNotificationAsync);
        }
    }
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

template <typename F>
void Instrument::notify(F&& f)
{
    if (listenersHeld)
        return;
    for (auto* l : std::vector<Listener*>(m_listeners))
        f(l);
}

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
    std::stable_sort(list.begin(), list.end(),
                     [](auto const& a, auto const& b) { return a->getClass() < b->getClass(); });
}

void Instrument::addProcessor(Chain* c, Processor* p)
{
    if (c == nullptr || p == nullptr)
        return;
    if (blockSize >= 1)
        p->prepareToPlay(sampleRate, blockSize);
    {
        Lock lock(this);
        c->addProcessor(p);
        reorderDefaultProcessors(c);
        c->createSubscribers();
    }
    notify([c, p](Listener* l) { l->onProcessorAdded(c, p); });
}

void Instrument::removeProcessor(Chain* c, Processor* p)
{
    if (c == nullptr || p == nullptr)
        return;
    std::unique_ptr<Processor> taken;
    {
        Lock lock(this);
        taken = c->detachProcessor(p);
        if (taken == nullptr)
            return;
        if (taken->getClass() == Processor::FilterClass)
            for (int i = 0; i < c->numProcessors(); ++i)
                if (c->processor(i)->getClass() == Processor::FilterClass)
                {
                    c->processor(i)->classOrdinal = 0;
                    break;
                }
        c->createSubscribers();
        createCCParameters();
    }
    notify([c, p](Listener* l) { l->onProcessorRemoved(c, p); });
}

void Instrument::clear(Chain* c)
{
    if (c == nullptr)
        return;
    std::vector<std::unique_ptr<Processor>> taken;
    std::unique_ptr<Processor::Sends> sends;
    {
        Lock lock(this);
        taken = c->detachProcessors();
        sends = c->detachSends();
        createCCParameters();
    }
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
        owner->addModulator(m);
        c->createSubscribers();
        if (m->getClass() == Modulator::CCClass)
            createCCParameters();
    }
    notify([c, owner, m](Listener* l) { l->onModulatorAdded(c, owner, m); });
}

void Instrument::removeModulator(Chain* c, Modulator* m)
{
    if (c == nullptr || m == nullptr || m->owner == nullptr)
        return;
    std::unique_ptr<Modulator> taken;
    {
        Lock lock(this);
        m->owner->removeModulator(m, false);
        taken.reset(m);
        if (c != nullptr)
            c->createSubscribers();
        createCCParameters();
    }
    notify([c, m](Listener* l) { l->onModulatorRemoved(c, m); });
}

void Instrument::resetChain(Synth* l, Chain* n, int)
{
    if (n == nullptr)
        return;
    if (l != nullptr)
    {
        jassertfalse; // layers come with the voice engine
        delete n;
        return;
    }
    if (blockSize >= 1)
        prepareChain(n, sampleRate, blockSize);
    n->synth = nullptr;
    n->instrument = this;
    n->createSubscribers();
    {
        Lock lock(this);
        std::unique_ptr<Chain> old(std::move(insertChain));
        insertChain.reset(n);
        createCCParameters();
        old.reset();
    }
    notify([n](Listener* listener) { listener->onChainReset(nullptr, n); });
}

bool Instrument::safeCallbackOnLayerSounds(ILayer* layer, std::function<bool(ILayer*, juce::Thread*)> const& f)
{
    bool result = false;
    {
        Lock lock(this);
        result = f(layer, readAheadThread.get());
        if (result && readAheadThread != nullptr && !readAheadThread->isThreadRunning())
            readAheadThread->startThread();
    }
    if (result)
        notify([layer](Listener* l) { l->onLayerSoundsChanged(layer); });
    return result;
}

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

void Instrument::createCCParameters()
{
    Lock lock(this);
    for (auto& list : ccTable)
        list.reset();
    registerControllers(insertChain.get());
}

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
