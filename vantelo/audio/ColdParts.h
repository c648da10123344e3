#pragma once

#include "kormi/midi/EventsState.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <mutex>
#include <vector>

namespace vantelo
{
/*  The parts of a plug-in wrapper that a block seldom reads: its held-event records
    (17 channels, ~13 KB) and the room of its MIDI queues (~12 KB each). Allocated by
    each wrapper as it is made, they would lie between the objects every block reads
    (the wrappers, their instances, the nodes), so that one node's render would touch
    a page per plug-in. Here they are made in batches, one after the other, and each
    new wrapper takes its share; what is taken belongs to the wrapper and is freed
    with it. What is left in stock is freed at exit.

    Any thread but the audio thread (it allocates); takes a short lock of its own.
*/
class ColdParts
{
public:
    using Record = kormi::midi::EventsState::Channel<kormi::midi::EventsState::EventBaseDefault>;

    /** Bytes of room a queue gets (the buffer may hold more, as juce::Array rounds up). */
    static constexpr int midiRoomBytes_S = 8192;
    /** Wrappers' parts made at a time. */
    static constexpr int batch_S = 16;

    static ColdParts& instance();

    /** A wrapper's held-event records, one per channel index 0..16, all clear. */
    std::vector<Record> takeRecords();

    /*  Gives a queue at least midiRoomBytes_S of room: from the stock when it has no
        storage (so it holds no events), else in place (nothing when it has the room).
    */
    void giveRoom(juce::MidiBuffer& queue);

private:
    ColdParts() = default;

    std::mutex m_lock;
    std::vector<std::vector<Record>> m_records;
    std::vector<juce::Array<juce::uint8>> m_rooms;
};
} // namespace vantelo
