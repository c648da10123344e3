#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace kormi::midi::EventsState
{
/*  Held-event bookkeeping: which keys and pedals are down, per channel.

    Entries are addressed by event id: 0..127 the keys, 128 sustain (controller 64),
    129 sostenuto (66), 130 soft pedal (67); the record keeps all 155 ids so the event
    table's rows can be used directly. E is the per-entry payload a user keeps beside
    the count (the velocity of the press, a transposition, ...).

    Nothing allocates after construction: set() and eventOn() may run on the audio
    thread. The class holds no lock; a user shared between threads guards it and says
    so (getChannelEventsState is the copy made under that guard).
*/
struct EventBaseDefault
{};

constexpr int EVENTS_COUNT_S = 155;
constexpr int DEFAULT_CHANNELS_S = 17; // index = MIDI channel 1..16, 0 for messages without one

template <class E>
struct Channel
{
    /** Back to a fresh record: no counts, no range, not changed. Payloads are reset too. */
    void clear() noexcept
    {
        m_counts.fill(0);
        m_events.fill(E {});
        m_active = 0;
        m_lowest = 130;
        m_highest = 0;
    }

    bool isEmptyRange() const noexcept { return m_lowest > m_highest; }

    std::array<int, EVENTS_COUNT_S> m_counts {}; // held count per event id, never below 0
    std::array<E, EVENTS_COUNT_S> m_events {};
    int m_active = 0; // set when a count went up since the record was cleared
    int m_lowest = 130; // lowest and highest id counted up since then;
    int m_highest = 0; // lowest > highest is the empty range
};

template <class E = EventBaseDefault>
class Host
{
public:
    explicit Host(int channels = DEFAULT_CHANNELS_S) : m_channels((size_t) juce::jmax(1, channels)) {}
    /** Takes records made elsewhere (a user that keeps them apart from its other data); at least one. */
    explicit Host(std::vector<Channel<E>>&& channels) : m_channels(std::move(channels))
    {
        if (m_channels.empty())
            m_channels.resize(1);
    }
    virtual ~Host() = default;

    /*  Enters a message. channel is the record index; -1 or -2 take it from the message
        ((status & 15) + 1 for channel messages, 0 otherwise). A note-on with velocity
        above 0 or a pedal at 64 or more counts the entry up (and the host count), a
        note-off, note-on with velocity 0 or pedal below 64 counts it down, never below
        0; the host count goes down only with a count that was held. Returns the entry,
        with its count after the change in *count when given; null for other messages
        or a record index out of range, which change nothing.
    */
    virtual E* set(juce::MidiMessage const& message, int channel, int* count)
    {
        if (channel == -1 || channel == -2)
            channel = message.getChannel();
        if (channel < 0 || channel >= (int) m_channels.size())
            return nullptr;

        int id = -1;
        bool press = false;
        if (message.isNoteOnOrOff())
        {
            id = message.getNoteNumber();
            press = message.isNoteOn(false);
        }
        else if (message.isController())
        {
            auto const number = message.getControllerNumber();
            id = number == 64 ? 128 : number == 66 ? 129 : number == 67 ? 130 : -1;
            press = message.getControllerValue() >= 64;
        }
        if (id < 0)
            return nullptr;

        auto& record = m_channels[(size_t) channel];
        E* entry = press ? eventOn(channel, id) : eventOff(channel, id);
        if (count != nullptr)
            *count = record.m_counts[(size_t) id];
        return entry;
    }

    /** The message that started a held event, when the host keeps it; null here. */
    virtual juce::MidiMessage const* getEventOnSourceMessage(int channel, int event) const
    {
        juce::ignoreUnused(channel, event);
        return nullptr;
    }

    /** Copies the record of the host's current channel into out; does nothing here. */
    virtual void getChannelEventsState(Channel<E>& out) const { juce::ignoreUnused(out); }

    /*  Counts an event up: marks the record changed, widens its range, adds 1 to the
        event's count and to the host count. Returns the entry, null for an index out
        of range.
    */
    E* eventOn(int channel, int event) noexcept
    {
        if (!isValid(channel, event))
            return nullptr;
        auto& record = m_channels[(size_t) channel];
        record.m_active = 1;
        record.m_lowest = juce::jmin(record.m_lowest, event);
        record.m_highest = juce::jmax(record.m_highest, event);
        ++record.m_counts[(size_t) event];
        ++m_count;
        return &record.m_events[(size_t) event];
    }

    /** Counts an event down, neither it nor the host count below 0. */
    E* eventOff(int channel, int event) noexcept
    {
        if (!isValid(channel, event))
            return nullptr;
        auto& record = m_channels[(size_t) channel];
        auto& held = record.m_counts[(size_t) event];
        if (held > 0)
        {
            --held;
            m_count = juce::jmax(0, m_count - 1);
        }
        else
            held = 0;
        return &record.m_events[(size_t) event];
    }

    /** Clears every record and the host count. */
    void reset() noexcept
    {
        for (auto& record : m_channels)
            record.clear();
        m_count = 0;
    }

    std::vector<Channel<E>> m_channels;
    int m_count = 0; // held events over all records

private:
    bool isValid(int channel, int event) const noexcept
    {
        return channel >= 0 && channel < (int) m_channels.size() && event >= 0 && event < EVENTS_COUNT_S;
    }
};
} // namespace kormi::midi::EventsState
