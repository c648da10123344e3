#pragma once

#include "kormi/midi/EventHolder.h"

#include <functional>
#include <vector>

namespace kormi::midi
{
class IEventsFilter;

/*  The events of a track, or of a style's own list: an owning array of EventHolder
    pointers kept in time order.

    Holder addresses are stable (a holder never moves), but positions in
    the array are not: anything that keeps an `EventHolder* const*` into the array (a
    section's first event, the engine's iterators) must be rebuilt after any edit, and
    anything that keeps an `EventHolder*` must be rebuilt after an edit that deletes
    events.

    Threads: not synchronised. The model is edited on the message thread; while the
    style plays, edits hold the audio-block lock because the engine reads the array.
*/
class MessageSequence
{
public:
    MessageSequence() = default;
    ~MessageSequence();

    // Deep copy: new holders with the same messages, flags and partner links; the two
    // sequences share nothing.
    MessageSequence(MessageSequence const& other);
    MessageSequence& operator=(MessageSequence const& other);

    MessageSequence(MessageSequence&& other) noexcept;
    MessageSequence& operator=(MessageSequence&& other) noexcept;

    size_t size() const noexcept { return m_events.size(); }
    /** Room for `count` events in all, so that adding them moves no array. */
    void reserve(size_t count) { m_events.reserve(count); }
    bool isEmpty() const noexcept { return m_events.empty(); }
    EventHolder* operator[](size_t index) const noexcept { return m_events[index]; }

    // The array, for walking with a pointer (the engine's iterators).
    EventHolder* const* data() const noexcept { return m_events.data(); }
    EventHolder* const* begin() const noexcept { return m_events.data(); }
    EventHolder* const* end() const noexcept { return m_events.data() + m_events.size(); }

    /** Index of the holder, or -1 when it is not in this sequence. */
    int indexOf(EventHolder const* holder) const noexcept;

    /** Index of the first event whose tick is at or after tick (size() when none). */
    size_t firstIndexAtOrAfter(double tick) const noexcept;

    /*  Inserts a copy of the message at its own time stamp plus adjustment (ticks),
        after the events of equal time, and returns its holder (owned by the sequence).
        The holder is not linked: call updateMatchedPairs or link it yourself.
    */
    EventHolder* addEvent(juce::MidiMessage const& message, double adjustment = 0.0);
    EventHolder* addEvent(juce::MidiMessage&& message, double adjustment = 0.0);
    /** Takes in a holder (made by a batch, or given out by removeEvent) at its tick. */
    EventHolder* addEvent(std::unique_ptr<EventHolder> holder);

    /*  Takes the holder out of the sequence without freeing it; the caller owns it.
        When it is an on event whose partner is in the sequence, the partner is taken
        out too and returned (the caller owns it as well); otherwise returns null.
        When the holder is an off event left behind by its on event, the on event's
        link to it is cleared. Does nothing and returns null for a holder that is not
        in the sequence.
    */
    EventHolder* removeEvent(EventHolder* holder);

    /*  Deletes and frees every event for which the predicate is true; survivors whose
        partner was deleted are unlinked. Returns the number deleted.
    */
    size_t deleteEventIf(std::function<bool(EventHolder const&)> const& predicate);

    /** Deletes every event. */
    void clear();

    /** Stable sort by tick: events of equal tick keep their order. */
    void sort();

    /*  Links every on event (note-on with velocity, pedal down) with the first off event
        after it of the same note or pedal on the same channel that no earlier on event
        took (first in, first out, so overlapping notes of one key pair one to one), in
        both directions. Events left without a partner are unlinked.
    */
    void updateMatchedPairs();

    /*  Copies the events whose tick lies in range (start inclusive, end exclusive) and
        whose event id the filter allows (every event without a filter) into dest,
        moved so that the range start lands on destTick; then sorts dest.

        With pairs set, notes and pedals are copied as whole pairs: an on event in the
        range takes its off event along, moved to the range end when it lies beyond it
        (so nothing sounds past the copied stretch), an off event whose on event is not
        copied is left out, and dest's pairs are rebuilt. Without pairs every event in
        the range is copied as it is and nothing is linked.
        dest must not be this sequence (nothing is copied then).
    */
    void copy(juce::Range<unsigned int> range, int destTick, bool pairs, IEventsFilter const* filter,
              MessageSequence* dest) const;

private:
    EventHolder* insertSorted(EventHolder* holder);

    std::vector<EventHolder*> m_events;
};
} // namespace kormi::midi
