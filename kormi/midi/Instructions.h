#pragma once

#include "kormi/midi/EventHolder.h"

#include <cstdint>
#include <span>
#include <vector>

namespace kormi::midi
{
class MessageSequence;

/*  A style's instruction list: the events that set the playing state (program, bank,
    the state controllers, pitch wheel, tempo, time and key signature), in tick order.

    The list does not own its events: they live in the style's and the tracks'
    MessageSequences. After an edit that deletes events of those sequences the list
    must be rebuilt (clear and add, or remove the events before they are freed).
    Every change raises version(), so that iterators walking the list notice it.

    Not copyable: a copy would point into another style's sequences; a copied style
    rebuilds its own list.

    Threads: edited on the message thread under the audio-block lock; iterators read it
    on the audio thread.
*/
class Instructions
{
public:
    Instructions() = default;
    Instructions(Instructions const&) = delete;
    Instructions& operator=(Instructions const&) = delete;
    Instructions(Instructions&&) noexcept = default;
    Instructions& operator=(Instructions&&) noexcept = default;

    /*  Whether the event belongs in an instruction list: event ids 131 to 144 and 152
        (program change, the state controllers, pitch wheel, tempo, time signature and
        key signature). False for null.
    */
    static bool handles(EventHolder const* holder);

    /*  Inserts the event after every entry whose tick is not greater than its own.
        Does nothing for an event that the list does not handle or already holds.
    */
    void insert(EventHolder* holder);

    /** Inserts every event of the sequence that the list handles. */
    void add(MessageSequence const& sequence);

    /*  Inserts every event of the sequences that the list handles, as if each sequence
        were added in turn: at equal ticks the entries already held come first, then the
        sequences' events in the order given; an event held already or met twice is kept
        once, at its first place. One sort for the lot, so that a style's tracks cost
        n log n together rather than a sort per track. Null sequences are skipped.
    */
    void add(std::span<MessageSequence const* const> sequences);

    /** Takes the event out of the list; false when it was not in it. */
    bool remove(EventHolder const* holder);

    void clear();

    size_t size() const noexcept { return m_events.size(); }
    bool isEmpty() const noexcept { return m_events.empty(); }
    EventHolder* operator[](size_t index) const noexcept { return m_events[index]; }
    EventHolder* const* begin() const noexcept { return m_events.data(); }
    EventHolder* const* end() const noexcept { return m_events.data() + m_events.size(); }

    /** Raised by every change of the list. */
    uint32_t version() const noexcept { return m_version; }

private:
    /** Removes the entries from index before on that repeat an earlier entry. */
    void dropRepeats(size_t before);

    std::vector<EventHolder*> m_events;
    uint32_t m_version = 0;
};
} // namespace kormi::midi
