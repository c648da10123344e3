#pragma once

#include "kormi/midi/EventHolder.h"

#include <cstddef>

namespace kormi::midi
{
class MessageSequence;
} // namespace kormi::midi

namespace vantelo
{
/*  Note-event checks of the editors: whether a new event would overlap an existing one,
    and the clean-up that leaves a track playable.
    Message thread, on sequences that the caller may edit.
*/
class Nev
{
public:
    /*  The first event of the list, not reported by exists (when given), whose event id
        is id and that meets the tick range [start, end): an on event when it starts
        before end and its off event ends after start (an on event without off event
        lasts for ever); an event that is neither on nor off (no length) when its tick
        equals start; off events never. Ticks are compared as whole ticks. Null when
        there is no such event.
    */
    static kormi::midi::EventHolder* overlaps(kormi::midi::EventHolder* const* events, size_t count, int id,
                                              unsigned int start, unsigned int end,
                                              kormi::midi::IEventHolderExists const* exists = nullptr);

    /*  Re-pairs the sequence's notes and deletes the note-ons without a note-off, the
        note-offs without a note-on, and every note that starts while an earlier note of
        the same key on the same channel still sounds (with its note-off). Returns the
        number of events deleted. Pedals and other events are left alone.
    */
    static size_t purify(kormi::midi::MessageSequence& events);
};
} // namespace vantelo
