#include "kormi/midi/MessageSequence.h"

#include "kormi/midi/Events.h"
#include "kormi/midi/EventsFilter.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace kormi::midi
{
namespace
{
enum class Edge
{
    None,
    On,
    Off
};

// The pairing id of a controller: the pedals' on and off events pair.
int controllerPairId(juce::MidiMessage const& m, Edge& edge, int& channel) noexcept
{
    edge = isEventOn(m) ? Edge::On : isEventOff(m) ? Edge::Off : Edge::None;
    auto const id = getEventIdx(m);
    if (edge == Edge::None || id < 0 || id > 130)
        return -1;
    channel = m.getChannel();
    return id;
}

// The pairing id of an on or off event, with its channel (1..16): the event id (0..127
// notes, 128..130 the sustain, sostenuto and soft pedals); -1 for other messages.
// Notes, most of the events, are read straight from the bytes, as isEventOn,
// isEventOff and getEventIdx read them; other channel messages than controllers and
// system messages pair with nothing.
inline int pairId(juce::MidiMessage const& m, Edge& edge, int& channel) noexcept
{
    auto const* data = m.getRawData();
    auto const kind = data[0] & 0xf0;
    if (kind == 0x90 || kind == 0x80)
    {
        edge = kind == 0x90 && data[2] != 0 ? Edge::On : Edge::Off;
        channel = (data[0] & 0x0f) + 1;
        int const note = data[1];
        return note > 130 ? -1 : note;
    }
    if (kind == 0xb0)
        return controllerPairId(m, edge, channel);
    edge = Edge::None;
    return -1;
}

// The pairing slot of an on or off event: channel * 131 + pairing id; -1 for none.
int pairSlot(juce::MidiMessage const& m, Edge& edge) noexcept
{
    int channel = 0;
    auto const id = pairId(m, edge, channel);
    return id < 0 ? -1 : channel * 131 + id;
}
} // namespace

MessageSequence::~MessageSequence()
{
    clear();
}

MessageSequence::MessageSequence(MessageSequence const& other)
{
    *this = other;
}

MessageSequence& MessageSequence::operator=(MessageSequence const& other)
{
    if (this == &other)
        return *this;

    std::vector<EventHolder*> copies;
    copies.reserve(other.m_events.size());
    std::unordered_map<EventHolder const*, EventHolder*> map;
    map.reserve(other.m_events.size());
    EventHolderBatch batch;
    for (auto const* e : other.m_events)
    {
        auto* c = batch.make(e->m_message).release();
        c->m_flags = e->m_flags;
        copies.push_back(c);
        map.emplace(e, c);
    }
    for (size_t i = 0; i < copies.size(); ++i)
    {
        auto const* partner = other.m_events[i]->m_pMatched;
        auto found = partner != nullptr ? map.find(partner) : map.end();
        copies[i]->m_pMatched = found != map.end() ? found->second : nullptr;
    }

    clear();
    m_events = std::move(copies);
    return *this;
}

MessageSequence::MessageSequence(MessageSequence&& other) noexcept : m_events(std::move(other.m_events))
{
    other.m_events.clear();
}

MessageSequence& MessageSequence::operator=(MessageSequence&& other) noexcept
{
    if (this != &other)
    {
        clear();
        m_events = std::move(other.m_events);
        other.m_events.clear();
    }
    return *this;
}

int MessageSequence::indexOf(EventHolder const* holder) const noexcept
{
    if (holder == nullptr)
        return -1;
    // Look from the holder's tick: events are in time order, so this is quick even in
    // long tracks, and still finds a holder whose tick was changed without a sort.
    auto const first = firstIndexAtOrAfter(holder->tick());
    for (size_t i = first; i < m_events.size(); ++i)
        if (m_events[i] == holder)
            return static_cast<int>(i);
    for (size_t i = 0; i < first && i < m_events.size(); ++i)
        if (m_events[i] == holder)
            return static_cast<int>(i);
    return -1;
}

size_t MessageSequence::firstIndexAtOrAfter(double tick) const noexcept
{
    auto it = std::lower_bound(m_events.begin(), m_events.end(), tick,
                               [](EventHolder const* e, double t) { return e->tick() < t; });
    return static_cast<size_t>(it - m_events.begin());
}

EventHolder* MessageSequence::insertSorted(EventHolder* holder)
{
    // Events mostly come in time order: then the place is the end.
    if (m_events.empty() || !(holder->tick() < m_events.back()->tick()))
    {
        m_events.push_back(holder);
        return holder;
    }
    auto it = std::upper_bound(m_events.begin(), m_events.end(), holder->tick(),
                               [](double t, EventHolder const* e) { return t < e->tick(); });
    m_events.insert(it, holder);
    return holder;
}

EventHolder* MessageSequence::addEvent(juce::MidiMessage const& message, double adjustment)
{
    auto holder = std::make_unique<EventHolder>(message);
    holder->setTick(message.getTimeStamp() + adjustment);
    insertSorted(holder.get());
    return holder.release();
}

EventHolder* MessageSequence::addEvent(juce::MidiMessage&& message, double adjustment)
{
    auto const tick = message.getTimeStamp() + adjustment;
    auto holder = std::make_unique<EventHolder>(std::move(message));
    holder->setTick(tick);
    insertSorted(holder.get());
    return holder.release();
}

EventHolder* MessageSequence::addEvent(std::unique_ptr<EventHolder> holder)
{
    if (holder == nullptr)
        return nullptr;
    insertSorted(holder.get());
    return holder.release();
}

EventHolder* MessageSequence::removeEvent(EventHolder* holder)
{
    auto const index = indexOf(holder);
    if (index < 0)
        return nullptr;
    m_events.erase(m_events.begin() + index);

    auto* partner = holder->m_pMatched;
    if (partner == nullptr)
        return nullptr;

    if (isEventOn(holder->m_message))
    {
        auto const partnerIndex = indexOf(partner);
        if (partnerIndex >= 0)
        {
            m_events.erase(m_events.begin() + partnerIndex);
            return partner;
        }
        return nullptr;
    }

    // An off event leaves alone: its on event must not point at a holder that the
    // caller may free.
    if (partner->m_pMatched == holder)
        partner->m_pMatched = nullptr;
    holder->m_pMatched = nullptr;
    return nullptr;
}

size_t MessageSequence::deleteEventIf(std::function<bool(EventHolder const&)> const& predicate)
{
    if (!predicate)
        return 0;

    std::vector<bool> doomed(m_events.size());
    std::unordered_map<EventHolder const*, bool> doomedByHolder;
    size_t count = 0;
    for (size_t i = 0; i < m_events.size(); ++i)
    {
        doomed[i] = predicate(*m_events[i]);
        if (doomed[i])
        {
            ++count;
            doomedByHolder.emplace(m_events[i], true);
        }
    }
    if (count == 0)
        return 0;

    std::vector<EventHolder*> kept;
    kept.reserve(m_events.size() - count);
    for (size_t i = 0; i < m_events.size(); ++i)
    {
        auto* e = m_events[i];
        if (doomed[i])
            continue;
        if (e->m_pMatched != nullptr && doomedByHolder.count(e->m_pMatched) != 0)
            e->m_pMatched = nullptr;
        kept.push_back(e);
    }
    for (size_t i = 0; i < m_events.size(); ++i)
        if (doomed[i])
            delete m_events[i];
    m_events = std::move(kept);
    return count;
}

void MessageSequence::clear()
{
    EventHolder::deleteAll(m_events.data(), m_events.data() + m_events.size());
    m_events.clear();
}

void MessageSequence::sort()
{
    std::stable_sort(m_events.begin(), m_events.end(),
                     [](EventHolder const* a, EventHolder const* b) { return a->tick() < b->tick(); });
}

void MessageSequence::updateMatchedPairs()
{
    // Pending on events per slot, oldest first: a queue per slot threaded through the
    // event positions, so one pass over the events pairs them all. The queues exist for
    // the channels that have events only (a style track has one), so they cost little
    // to set up.
    constexpr int kIds = 131;
    std::array<int32_t, 17> rowOf;
    rowOf.fill(-1);
    int32_t rows = 0;
    // Each event's slot, doubled, plus one for an on event; -1 for none.
    std::vector<int32_t> slots(m_events.size(), -1);
    for (size_t i = 0; i < m_events.size(); ++i)
    {
        auto* e = m_events[i];
        e->m_pMatched = nullptr;
        Edge edge;
        int channel = 0;
        auto const id = pairId(e->m_message, edge, channel);
        if (id < 0)
            continue;
        auto& row = rowOf[(size_t) channel];
        if (row < 0)
            row = rows++;
        slots[i] = (row * kIds + id) * 2 + (edge == Edge::On ? 1 : 0);
    }
    if (rows == 0)
        return;
    std::vector<int32_t> head((size_t) (rows * kIds), -1), tail((size_t) (rows * kIds), -1), next(m_events.size(), -1);
    for (size_t i = 0; i < m_events.size(); ++i)
    {
        if (slots[i] < 0)
            continue;
        auto const slot = (size_t) (slots[i] >> 1);
        if ((slots[i] & 1) != 0)
        {
            if (tail[slot] >= 0)
                next[(size_t) tail[slot]] = (int32_t) i;
            else
                head[slot] = (int32_t) i;
            tail[slot] = (int32_t) i;
            continue;
        }
        auto const first = head[slot];
        if (first < 0)
            continue;
        head[slot] = next[(size_t) first];
        if (head[slot] < 0)
            tail[slot] = -1;
        auto* on = m_events[(size_t) first];
        auto* off = m_events[i];
        on->m_pMatched = off;
        off->m_pMatched = on;
    }
}

void MessageSequence::copy(juce::Range<unsigned int> range, int destTick, bool pairs, IEventsFilter const* filter,
                           MessageSequence* dest) const
{
    if (dest == nullptr || dest == this)
        return;

    auto const start = (double) range.getStart();
    auto const end = (double) range.getEnd();
    auto const shift = (double) destTick - start;
    auto const allowed = [filter](juce::MidiMessage const& m) {
        return filter == nullptr || filter->allows(getEventIdx(m));
    };

    // Copies by original, so partners can be linked whatever their order.
    std::unordered_map<EventHolder const*, EventHolder*> copies;
    std::vector<EventHolder*> added;
    auto const add = [&](EventHolder const* e, double tick) {
        auto* c = new EventHolder(e->m_message);
        c->setTick(tick + shift);
        added.push_back(c);
        copies.emplace(e, c);
        return c;
    };

    for (size_t i = firstIndexAtOrAfter(start); i < m_events.size(); ++i)
    {
        auto const* e = m_events[i];
        if (e->tick() >= end)
            break;
        if (!allowed(e->m_message))
            continue;
        if (!pairs)
        {
            add(e, e->tick());
            continue;
        }
        Edge edge;
        if (pairSlot(e->m_message, edge) < 0)
        {
            add(e, e->tick());
        }
        else if (edge == Edge::On && e->m_pMatched != nullptr)
        {
            auto* on = add(e, e->tick());
            auto const* offEvent = e->m_pMatched;
            auto* offCopy = add(offEvent, std::min(offEvent->tick(), end));
            on->m_pMatched = offCopy;
            offCopy->m_pMatched = on;
        }
        // Off events come with their on event; on events without an off event would
        // hang and are left out.
    }

    if (!pairs)
    {
        // Link copies whose partners were copied too.
        for (auto const& [original, c] : copies)
        {
            auto found = original->m_pMatched != nullptr ? copies.find(original->m_pMatched) : copies.end();
            c->m_pMatched = found != copies.end() ? found->second : nullptr;
        }
    }

    dest->m_events.reserve(dest->m_events.size() + added.size());
    for (auto* c : added)
        dest->m_events.push_back(c);
    dest->sort();
}
} // namespace kormi::midi
