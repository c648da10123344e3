#include "kormi/midi/Instructions.h"

#include "kormi/midi/Events.h"
#include "kormi/midi/MessageSequence.h"

#include <algorithm>
#include <unordered_set>

namespace kormi::midi
{
bool Instructions::handles(EventHolder const* holder)
{
    if (holder == nullptr)
        return false;
    // Notes, most of the events, are none: a note's id is its key.
    auto const* data = holder->m_message.getRawData();
    if ((data[0] & 0xe0) == 0x80 && data[1] < 128)
        return false;
    auto const id = getEventIdx(holder->m_message);
    return (id >= 131 && id <= 144) || id == 152;
}

void Instructions::insert(EventHolder* holder)
{
    if (!handles(holder) || std::find(m_events.begin(), m_events.end(), holder) != m_events.end())
        return;
    auto it = std::upper_bound(m_events.begin(), m_events.end(), holder->tick(),
                               [](double t, EventHolder const* e) { return t < e->tick(); });
    m_events.insert(it, holder);
    ++m_version;
}

void Instructions::add(MessageSequence const& sequence)
{
    // One sort for the whole sequence: instruction lists of long styles (pitch-wheel
    // curves) hold thousands of events.
    // The events already held, gathered once the sequence shows one instruction.
    std::unordered_set<EventHolder const*> held;
    auto const before = m_events.size();
    for (auto* e : sequence)
    {
        if (!handles(e))
            continue;
        if (held.empty())
            held.insert(m_events.begin(), m_events.end());
        if (held.insert(e).second)
            m_events.push_back(e);
    }
    if (m_events.size() == before)
        return;
    std::stable_sort(m_events.begin(), m_events.end(),
                     [](EventHolder const* a, EventHolder const* b) { return a->tick() < b->tick(); });
    ++m_version;
}

bool Instructions::remove(EventHolder const* holder)
{
    auto it = std::find(m_events.begin(), m_events.end(), holder);
    if (it == m_events.end())
        return false;
    m_events.erase(it);
    ++m_version;
    return true;
}

void Instructions::clear()
{
    m_events.clear();
    ++m_version;
}
} // namespace kormi::midi
