/*
 * Looks for an event that stands in the way of a tick range, and strips a sequence of unpaired and
 * overlapping notes. Both jobs rest on m_pMatched, the link from a note-on to its note-off.
 * overlaps() only reads the links as they stand, so they must be up to date when it is called,
 * while purify() renews them before it judges a note.
 */
#include "vantelo/music/Nev.h"

#include "kormi/midi/Events.h"
#include "kormi/midi/MessageSequence.h"

#include <array>
#include <unordered_set>

namespace vantelo
{
kormi::midi::EventHolder* Nev::overlaps(kormi::midi::EventHolder* const* events, size_t count, int id,
                                        unsigned int start, unsigned int end,
                                        kormi::midi::IEventHolderExists const* exists)
{
    if (events == nullptr)
        return nullptr;
    for (size_t i = 0; i < count; ++i)
    {
        auto* e = events[i];
        if (e == nullptr || (exists != nullptr && exists->exists(e)))
            continue;
        auto const& m = e->m_message;
        if (kormi::midi::getEventIdx(m) != id)
            continue;
        auto const tick = (unsigned int) e->tick();
        if (kormi::midi::isEventOn(m))
        {
            // The range is half open: for start 480 and end 960, a note ending at 480 or starting
            // at 960 does not meet it, but one ending at 481 does.
            auto const ends = e->m_pMatched == nullptr || (unsigned int) e->m_pMatched->tick() > start;
            if (tick < end && ends)
                return e;
        }
        else if (!kormi::midi::isEventOff(m) && tick == start)
        {
            return e;
        }
    }
    return nullptr;
}

size_t Nev::purify(kormi::midi::MessageSequence& events)
{
    events.updateMatchedPairs();

    std::unordered_set<kormi::midi::EventHolder const*> doomed;
    // Per channel and key, the tick until which the last kept note sounds.
    std::array<double, 17 * 128> soundsUntil;
    // -1 lies before tick 0, so a first note at tick 0 is kept.
    soundsUntil.fill(-1.0);

    for (auto* e : events)
    {
        auto const& m = e->m_message;
        if (m.isNoteOn())
        {
            auto* off = e->m_pMatched;
            if (off == nullptr)
            {
                doomed.insert(e);
                continue;
            }
            auto& until = soundsUntil[(size_t) (m.getChannel() * 128 + m.getNoteNumber())];
            // With a kept note over 0..480, one over 240..720 goes and the limit stays 480, so a
            // third starting at 480 is kept.
            if (e->tick() < until)
            {
                // Both halves go together, since the note-off is matched and the branch below
                // would not catch it.
                doomed.insert(e);
                doomed.insert(off);
                continue;
            }
            until = off->tick();
        }
        else if (m.isNoteOff() && e->m_pMatched == nullptr)
        {
            doomed.insert(e);
        }
    }

    if (doomed.empty())
        return 0;
    return events.deleteEventIf([&doomed](kormi::midi::EventHolder const& e) { return doomed.count(&e) != 0; });
}
} // namespace vantelo
