#include "kormi/midi/Instructions.h"

#include "kormi/midi/Events.h"
#include "kormi/midi/MessageSequence.h"

#include <algorithm>
#include <cstdint>
#include <utility>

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
    MessageSequence const* one[] = { &sequence };
    add(one);
}

void Instructions::add(std::span<MessageSequence const* const> sequences)
{
    auto const before = m_events.size();
    // Room for all (only the part written is ever touched): no regrowth on the way.
    size_t incoming = 0;
    for (auto const* sequence : sequences)
        if (sequence != nullptr)
            incoming += sequence->size();
    m_events.reserve(before + incoming);
    for (auto const* sequence : sequences)
        if (sequence != nullptr)
            for (auto* e : *sequence)
                if (handles(e))
                    m_events.push_back(e);
    if (m_events.size() == before)
        return;

    // A sequence owns its events, so distinct sequences hold distinct events: repeats
    // are possible only when the list held events already or a sequence came twice.
    bool mayRepeat = before > 0;
    for (size_t i = 0; i < sequences.size() && !mayRepeat; ++i)
        mayRepeat = sequences[i] != nullptr
                    && std::find(sequences.begin(), sequences.begin() + (std::ptrdiff_t) i, sequences[i])
                           != sequences.begin() + (std::ptrdiff_t) i;
    if (mayRepeat)
        dropRepeats(before);
    if (m_events.size() == before)
        return;

    // Stable: at equal ticks the entries keep the order in which they were gathered.
    std::stable_sort(m_events.begin(), m_events.end(),
                     [](EventHolder const* a, EventHolder const* b) { return a->tick() < b->tick(); });
    ++m_version;
}

void Instructions::dropRepeats(size_t before)
{
    // An event already held, or met again, keeps its first place only. Sorting the
    // places by address puts every repeat right after its first place.
    std::vector<std::pair<std::uintptr_t, size_t>> byAddress;
    byAddress.reserve(m_events.size());
    for (size_t i = 0; i < m_events.size(); ++i)
        byAddress.emplace_back(reinterpret_cast<std::uintptr_t>(m_events[i]), i);
    std::sort(byAddress.begin(), byAddress.end());
    bool repeats = false;
    for (size_t i = 1; i < byAddress.size(); ++i)
        if (byAddress[i].first == byAddress[i - 1].first)
        {
            m_events[byAddress[i].second] = nullptr;
            repeats = true;
        }
    if (repeats)
        m_events.erase(std::remove(m_events.begin() + (std::ptrdiff_t) before, m_events.end(), nullptr),
                       m_events.end());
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
