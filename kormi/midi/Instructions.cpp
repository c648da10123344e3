#include "kormi/midi/Instructions.h"

#include "kormi/midi/Events.h"
#include "kormi/midi/MessageSequence.h"

#include <algorithm>

namespace kormi::midi
{
bool Instructions::handles(EventHolder const* holder)
{
    if (holder == nullptr)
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
    for (auto* e : sequence)
        insert(e);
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
