/*
 * Runs audio through an ordered processor list, either voice by voice with separate state or as a
 * mixed bus followed by a delay and sends. prepareToPlay builds a pool of subscribers; noteOn
 * picks a free one, marks it busy and returns it for use with noteOff, midiMessage and the process
 * methods. The parts agree through one walk order over processors and modulators: createContexts
 * numbers the entities in it, and an entity's index is its slot in each subscriber's contexts. A
 * changed list therefore needs createSubscribers again before the next note.
 */
#include "ombrix/Chain.h"

#include "ombrix/Layer.h"
#include "ombrix/Modulator.h"
#include "ombrix/processor/Delay.h"
#include "ombrix/processor/Portamento.h"
#include "ombrix/processor/Scale.h"
#include "ombrix/processor/Sends.h"

#include <algorithm>
#include <array>
#include <climits>

namespace ombrix
{
Chain::Subscriber::~Subscriber()
{
    // A vector's own destructor has no fixed element order, so the contexts are popped by hand: a
    // processor's context, created before those of its modulators, outlives them.
    while (!contexts.empty())
        contexts.pop_back();
}

Chain::Chain(ILayer* layer, bool perVoice, bool withSends) : synth(layer), m_perVoice(perVoice)
{
    m_name = "Chain";
    addParameter<int>(Trigger, "Trigger", 1, 1, 0, INT_MAX, 0, Parameter<int>::Number)
        .addParameter<int>(Retrigger, "Retrigger", 1, 0, 0, 3, 1, Parameter<int>::Choice);
    if (perVoice)
        return;
    m_delay = std::make_unique<Processor::Delay>();
    if (withSends)
        m_sends = std::make_unique<Processor::Sends>();
}

Chain::~Chain()
{
    deleteSubscribers();
}

bool Chain::isGhost() const
{
    return std::all_of(m_processors.begin(), m_processors.end(), [](auto const& p) { return p->isGhost(); });
}

void Chain::addProcessor(Processor* p)
{
    if (p == nullptr)
        return;
    p->parent = this;
    // Counted before p joins the list, so p does not count itself: the first processor of a class
    // gets 0, the third gets 2.
    p->classOrdinal = static_cast<int>(std::count_if(m_processors.begin(), m_processors.end(),
                                                     [p](auto const& q) { return q->getClass() == p->getClass(); }));
    m_processors.emplace_back(p);
    if (p->getClass() == Processor::PortamentoClass)
        portamento = static_cast<Processor::Portamento*>(p);
    linkPortamentoAndScale();
}

void Chain::linkPortamentoAndScale()
{
    Processor::Portamento* firstPortamento = nullptr;
    Processor::Scale* scale = nullptr;
    for (auto const& q : m_processors)
    {
        if (firstPortamento == nullptr && q->getClass() == Processor::PortamentoClass)
            firstPortamento = static_cast<Processor::Portamento*>(q.get());
        if (scale == nullptr && q->getClass() == Processor::ScaleClass)
            scale = static_cast<Processor::Scale*>(q.get());
    }
    // Each side gets the other or null. Only the first of each class is written here; links held
    // by later ones stay as they were.
    if (firstPortamento != nullptr)
        firstPortamento->scale = scale;
    if (scale != nullptr)
        scale->portamento = firstPortamento;
}

std::unique_ptr<Processor> Chain::detachProcessor(Processor* p)
{
    auto it = std::find_if(m_processors.begin(), m_processors.end(), [p](auto const& q) { return q.get() == p; });
    if (it == m_processors.end())
        return {};
    std::unique_ptr<Processor> taken = std::move(*it);
    m_processors.erase(it);
    if (portamento == taken.get())
        portamento = nullptr;
    if (taken->getClass() == Processor::ScaleClass)
        static_cast<Processor::Scale*>(taken.get())->portamento = nullptr;
    if (taken->getClass() == Processor::PortamentoClass)
        static_cast<Processor::Portamento*>(taken.get())->scale = nullptr;
    // The remaining processors may still point at the one taken out, and linkPortamentoAndScale
    // writes to the first pair alone, so every link is cleared before linking again.
    for (auto const& q : m_processors)
    {
        if (q->getClass() == Processor::PortamentoClass)
            static_cast<Processor::Portamento*>(q.get())->scale = nullptr;
        if (q->getClass() == Processor::ScaleClass)
            static_cast<Processor::Scale*>(q.get())->portamento = nullptr;
    }
    linkPortamentoAndScale();
    taken->parent = nullptr;
    return taken;
}

std::vector<std::unique_ptr<Processor>> Chain::detachProcessors()
{
    std::vector<std::unique_ptr<Processor>> taken;
    taken.swap(m_processors);
    for (auto const& p : taken)
        p->parent = nullptr;
    portamento = nullptr;
    return taken;
}

std::unique_ptr<Processor::Sends> Chain::detachSends()
{
    return std::move(m_sends);
}

std::unique_ptr<Processor::Delay> Chain::detachDelay()
{
    return std::move(m_delay);
}

void Chain::prepareToPlay(double rate, int size)
{
    Entity::prepareToPlay(rate, size);
    for (auto const& p : m_processors)
        p->prepareToPlay(rate, size);
    if (m_delay)
        m_delay->prepareToPlay(rate, size);
    if (m_sends)
        m_sends->prepareToPlay(rate, size);
    // Comes last so that the contexts are created by processors already prepared for this rate and
    // block size.
    createSubscribers();
}

void Chain::releaseResources()
{
    Entity::releaseResources();
    for (auto const& p : m_processors)
        p->releaseResources();
    if (m_delay)
        m_delay->releaseResources();
    if (m_sends)
        m_sends->releaseResources();
    deleteSubscribers();
    m_subscribers.shrink_to_fit();
    m_busyFlags.shrink_to_fit();
}

void Chain::deleteSubscribers()
{
    while (!m_subscribers.empty())
        m_subscribers.pop_back();
    m_busyFlags.clear();
}

void Chain::appendSubscriber()
{
    m_subscribers.push_back(std::make_unique<Subscriber>());
    auto& flag = m_subscribers.back()->busy;
    // The flag keeps the vector's address and an index, not a pointer to its byte, because
    // push_back may move the bytes. The index is read before the push: with 16 flags present the
    // new one gets 16.
    flag.m_flags = &m_busyFlags;
    flag.m_index = m_busyFlags.size();
    m_busyFlags.push_back(0);
    createContexts(m_subscribers.back().get());
}

template <typename F>
void Chain::forEachModulator(F&& f) const
{
    for (auto const& p : m_processors)
        for (int i = 0; i < p->numModulators(); ++i)
        {
            auto* m = p->modulator(i);
            for (int j = 0; j < m->numModulators(); ++j)
                f(m->modulator(j));
            f(m);
        }
}

// Starting size of the pool, which noteOn can still enlarge. A sample sound gets 16 subscribers
// per key: keys 60 to 63 give 16 * 3 + 16 = 64. A sound takes precedence over the layer, whose
// voice count matters only with exactly one per-note chain.
int Chain::subscriberCount() const
{
    if (sound != nullptr)
        return sound->isSample() ? 16 * (sound->highKey() - sound->lowKey()) + 16 : 16;
    if (synth != nullptr && synth->numPerNoteChains() == 1)
        return synth->numVoices();
    return 16;
}

void Chain::createSubscribers()
{
    if (!m_perVoice)
    {
        for (size_t i = 0; i < m_processors.size(); ++i)
            m_processors[i]->index = static_cast<int>(i);
        return;
    }
    deleteSubscribers();
    m_subscribers.shrink_to_fit();
    m_busyFlags.shrink_to_fit();

    bool need = false;
    for (auto const& p : m_processors)
    {
        need = need || p->requiresContext();
        for (int i = 0; i < p->numModulators(); ++i)
            need = need || p->modulator(i)->requiresContext();
    }
    int const count = subscriberCount();
    // With no pool, noteOn hands each voice the shared default subscriber and marks nothing busy.
    if (!need || count <= 0)
        return;
    // The 8 spare places let noteOn's first growth, say from 16 to 24, append without moving
    // either array.
    m_subscribers.reserve(static_cast<size_t>(count) + 8);
    m_busyFlags.reserve(static_cast<size_t>(count) + 8);
    for (int i = 0; i < count; ++i)
        appendSubscriber();
}

// Fills one subscriber. Index and slot advance together: a processor gets 0, the modulator inside
// its modulator 1 and the outer modulator 2. Each subscriber repeats the walk and arrives at the
// same numbers while the list is unchanged.
void Chain::createContexts(Subscriber* s)
{
    bool const flag = (intValue(Trigger) & 34) != 0;
    int counter = 0;
    auto visit = [&](Entity* e) {
        // 34 is 32 + 2, so either of these Trigger bits sets the flag of value 2: Trigger 1 clears
        // it, 3 or 32 sets it. The entity's other flags are kept.
        e->flags = flag ? (e->flags | 2u) : (e->flags & ~2u);
        e->index = counter++;
        // A null context takes a slot too; skipping it would shift the index of everything after
        // it.
        s->contexts.emplace_back(e->createContext());
    };
    for (auto const& p : m_processors)
    {
        visit(p.get());
        for (int i = 0; i < p->numModulators(); ++i)
        {
            auto* m = p->modulator(i);
            for (int j = 0; j < m->numModulators(); ++j)
                visit(m->modulator(j));
            visit(m);
        }
    }
    forEachModulator([](Modulator* m) { m->resolveStoredFollowers(); });
}

Chain::Subscriber* Chain::noteOn(juce::MidiMessage const& message)
{
    Subscriber* s = &m_defaultSubscriber;
    if (!m_subscribers.empty())
    {
        auto const free = std::find(m_busyFlags.begin(), m_busyFlags.end(), std::uint8_t { 0 });
        if (free != m_busyFlags.end())
        {
            s = m_subscribers[static_cast<size_t>(free - m_busyFlags.begin())].get();
        }
        else
        {
            // Every voice is busy: grow rather than refuse the voice (this allocates).
            for (int i = 0; i < 8; ++i)
                appendSubscriber();
            // The last of the new ones is taken and the other seven stay free. With 16 busy the
            // pool becomes 24, this voice gets number 23 and the next one, if none is freed
            // meanwhile, 16.
            s = m_subscribers.back().get();
        }
        s->busy = true;
    }
    for (auto const& p : m_processors)
    {
        p->noteOn(s, message);
        for (int i = 0; i < p->numModulators(); ++i)
        {
            auto* m = p->modulator(i);
            for (int j = 0; j < m->numModulators(); ++j)
                m->modulator(j)->noteOn(s, message);
            m->noteOn(s, message);
        }
    }
    return s;
}

void Chain::noteOff(Subscriber* s)
{
    // Bit 32 of Trigger keeps note-offs from the modulators, as with 33. The subscriber stays busy
    // either way.
    if ((intValue(Trigger) & 32) != 0)
        return;
    forEachModulator([s](Modulator* m) { m->noteOff(s); });
}

void Chain::midiMessage(Subscriber* s, juce::MidiMessage const& message)
{
    forEachModulator([s, &message](Modulator* m) { m->midiMessage(s, message); });
}

// Leaves out the delay and sends that process runs at the end: both callers come here only for a
// per-voice chain, which has neither.
template <std::size_t N, typename Step>
bool Chain::processTogether(juce::AudioBuffer<float>* const (&buffers)[N], Step&& step)
{
    if (isBypassed())
        return false;
    auto viewOf = [](juce::AudioBuffer<float>& buffer) {
        int const channels = std::min(2, buffer.getNumChannels());
        if (channels > 0)
            buffer.getWritePointer(0); // marks the buffer not clear
        return juce::AudioBuffer<float>(buffer.getArrayOfWritePointers(), channels, buffer.getNumSamples());
    };
    std::array<juce::AudioBuffer<float>, N> views;
    for (std::size_t v = 0; v < N; ++v)
        views[v] = viewOf(*buffers[v]); // refers to the buffer's arrays: allocates nothing
    bool ran = false;
    for (auto const& p : m_processors)
    {
        if (p->isBypassed() || p->isGhost())
            continue;
        step(*p, views);
        ran = true;
    }
    return ran;
}

bool Chain::processPair(Subscriber* a, juce::AudioBuffer<float>& bufferA, Subscriber* b,
                        juce::AudioBuffer<float>& bufferB, int sampleCount)
{
    // With one subscriber for both buffers, the second block must start from the state the first
    // one leaves, so the first has to pass through the whole list before the second begins.
    if (!m_perVoice || a == b)
    {
        // A bus chain's delay and sends keep one state for every buffer: one at a time.
        bool const ran = process(a, bufferA, sampleCount);
        process(b, bufferB, sampleCount);
        return ran;
    }
    return processTogether<2>({ &bufferA, &bufferB },
                              [&](Processor& p, auto& views) { p.processPair(a, views[0], b, views[1], sampleCount); });
}

bool Chain::processQuad(Subscriber* const (&voices)[4], juce::AudioBuffer<float>* const (&buffers)[4], int sampleCount)
{
    bool distinct = m_perVoice;
    for (int v = 0; v < 4; ++v)
        for (int w = v + 1; w < 4; ++w)
            distinct = distinct && voices[v] != voices[w];
    // One repeated voice is enough to fall back to pairs. With voices A, B, A, C the pair A, B
    // finishes before A, C starts, so A's blocks keep their order.
    if (!distinct)
    {
        bool const ran = processPair(voices[0], *buffers[0], voices[1], *buffers[1], sampleCount);
        processPair(voices[2], *buffers[2], voices[3], *buffers[3], sampleCount);
        return ran;
    }
    return processTogether<4>(buffers, [&](Processor& p, auto& views) {
        Contexter* const contexters[4] = { voices[0], voices[1], voices[2], voices[3] };
        juce::AudioBuffer<float>* const targets[4] = { &views[0], &views[1], &views[2], &views[3] };
        p.processQuad(contexters, targets, sampleCount);
    });
}

bool Chain::leavesSilenceAlone() const noexcept
{
    if (isBypassed())
        return true;
    for (auto const& p : m_processors)
        if (!p->isBypassed() && !p->isGhost())
            return false;
    // process runs the delay even when all processors are skipped, so a delay that is not idle can
    // still change a silent buffer.
    return m_delay == nullptr || m_delay->isIdle();
}

bool Chain::process(Subscriber* s, juce::AudioBuffer<float>& buffer, int sampleCount)
{
    if (isBypassed())
        return false;
    int const channels = std::min(2, buffer.getNumChannels());
    if (channels > 0)
        buffer.getWritePointer(0); // marks the buffer not clear
    juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), channels, buffer.getNumSamples());

    bool ran = false;
    for (auto const& p : m_processors)
    {
        if (p->isBypassed() || p->isGhost())
            continue;
        p->process(s, view, sampleCount);
        ran = true;
    }
    if (m_delay)
    {
        m_delay->process(s, view, sampleCount);
        ran = true;
    }
    if (m_sends)
    {
        // The sends get the buffer itself, with all its channels, not the view of at most two.
        m_sends->process(s, buffer, sampleCount);
        ran = true;
    }
    return ran;
}
} // namespace ombrix
