#include "vantelo/audio/ColdParts.h"

namespace vantelo
{
ColdParts& ColdParts::instance()
{
    static ColdParts parts;
    return parts;
}

std::vector<ColdParts::Record> ColdParts::takeRecords()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_records.empty())
    {
        m_records.reserve((size_t) batch_S);
        for (int i = 0; i < batch_S; ++i)
            m_records.emplace_back((size_t) kormi::midi::EventsState::DEFAULT_CHANNELS_S);
    }
    auto records = std::move(m_records.back());
    m_records.pop_back();
    return records;
}

void ColdParts::giveRoom(juce::MidiBuffer& queue)
{
    if (queue.data.getRawDataPointer() != nullptr)
    {
        // Storage of its own (taken from here before, or grown by events): room in place.
        queue.ensureSize((size_t) midiRoomBytes_S);
        return;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_rooms.empty())
    {
        // Two queues per wrapper.
        m_rooms.resize((size_t) (2 * batch_S));
        for (auto& room : m_rooms)
            room.ensureStorageAllocated(midiRoomBytes_S);
    }
    queue.data.swapWith(m_rooms.back());
    m_rooms.pop_back();
}
} // namespace vantelo
