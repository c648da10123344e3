/*
 * Edits the layout of a style: its sections, their echoes, their measures and their time
 * signatures. A section covers the ticks from m_start up to but not including m_end, and its echo,
 * which it owns and which points back through m_pOwner, takes the ticks right behind it. An edit
 * first checks its arguments, then takes the AudioBlock lock, moves the events, moves the section
 * bounds to match and ends in sectionsChanged(), which rebuilds what depends on them. Events and
 * bounds have to move by the same amount, or sections would play their neighbours' notes.
 */
#include "vantelo/style/Style.h"

#include "vantelo/style/SectionNames.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace vantelo
{
namespace
{
namespace style_sections
{
// The section list's own markers are rewritten after every change and never moved.
bool isMarker(juce::MidiMessage const& m) noexcept
{
    return m.isMetaEvent() && m.getMetaEventType() == 6;
}

// Tests each bound on its own, so a from between the two moves only the end, while 0 moves both.
// The sum is signed because delta is negative when ticks were removed. The stored measure count is
// zeroed along with it.
void shiftSection(Style::Section& s, unsigned from, long long delta)
{
    auto move = [&](unsigned& t) {
        if (t >= from)
            t = (unsigned) ((long long) t + delta);
    };
    move(s.m_start);
    move(s.m_end);
    s.m_measuresCount = 0;
}
// Moves every section (with its echo) but except that starts at or after from by delta.
void shiftLater(std::vector<Style::Section*> const& sections, Style::Section const* except, unsigned from,
                long long delta)
{
    // Only the section's own start is tested; its echo lies behind it and goes along. With
    // sections at 0-1920 and 1920-3840, from 1920 and delta -960 leave the first alone and put the
    // second at 960-2880.
    for (auto* s : sections)
        if (s != except && s->m_start >= from)
        {
            shiftSection(*s, 0, delta);
            if (s->m_pEcho != nullptr)
                shiftSection(*s->m_pEcho, 0, delta);
        }
}
} // namespace style_sections
} // namespace

// Length of one measure under the signature in force at tick. It multiplies before dividing to
// keep the integer result exact: at 480 ticks per quarter, 6/8 gives 480 * 4 * 6 / 8 = 1440. A
// denominator of zero or less counts as four quarters. The result is at least 1, because the loops
// that step by it would otherwise never end.
unsigned Style::measureTicksAt(unsigned tick) const
{
    auto const signature = timeSignatureAt(tick);
    unsigned const length = signature.m_denominator > 0
                                ? m_ppq * 4u * (unsigned) signature.m_numerator / (unsigned) signature.m_denominator
                                : m_ppq * 4u;
    return std::max(1u, length);
}

// Walks from the section's start and asks for the signature again at each measure, so changes
// inside the section are respected. The last measure is cut at the section's end: for 0-4320 in
// 4/4 at 480 ticks per quarter, index 2 gives 3840-4320. For a null section or an index past the
// end it returns false and leaves start and end untouched.
bool Style::measureRange(Section const* section, unsigned measureIndex, unsigned& start, unsigned& end) const
{
    if (section == nullptr)
        return false;
    unsigned t = section->m_start;
    for (unsigned i = 0; t < section->m_end; ++i)
    {
        unsigned const next = std::min(section->m_end, t + measureTicksAt(t));
        if (i == measureIndex)
        {
            start = t;
            end = next;
            return true;
        }
        t = next;
    }
    return false;
}

// Opens a gap of length ticks at tick by moving every event at or after it, except the section
// markers. Section bounds are left to the caller. The note pairs are refreshed first because the
// loop relies on m_pMatched to find the start of a note.
void Style::insertTicks(unsigned tick, unsigned length)
{
    for (auto* track : m_tracks)
    {
        track->m_events.updateMatchedPairs();
        for (auto* e : track->m_events)
        {
            if (e->tick() < tick)
                continue;
            // What is inserted is empty: a note sounding across the point ends there
            // instead of stretching over the new ticks.
            auto const* on = e->m_pMatched;
            // With 480 ticks inserted at 960, a note from 900 to 1100 now ends at 960, while one
            // from 960 to 1100 moves whole to 1440-1580. The test on the note-on holds even if
            // that event was moved earlier in this loop, since moving only takes it further past
            // tick.
            if (e->m_message.isNoteOff() && on != nullptr && on->m_message.isNoteOn() && on->tick() < tick)
                e->setTick(tick);
            else
                e->setTick(e->tick() + length);
        }
    }
    for (auto* e : m_events)
        if (e->tick() >= tick && !style_sections::isMarker(e->m_message))
            e->setTick(e->tick() + length);
}

// Deletes the events from start up to but not including end and closes the gap: after removing
// 1920-3840, an event at 3840 sits at 1920. The subtraction is unsigned, so end must not be below
// start. Section bounds are left to the caller, as in insertTicks().
void Style::removeTicks(unsigned start, unsigned end)
{
    double const length = end - start;
    auto cut = [&](kormi::midi::MessageSequence& events, bool markers) {
        events.deleteEventIf([&](kormi::midi::EventHolder const& e) {
            return e.tick() >= start && e.tick() < end && (markers || !style_sections::isMarker(e.m_message));
        });
        // Runs after the deletion, because events moved down land inside the range being cleared
        // and would be deleted with it.
        for (auto* e : events)
            if (e->tick() >= end && (markers || !style_sections::isMarker(e->m_message)))
                e->setTick(e->tick() - length);
    };
    for (auto* track : m_tracks)
        cut(track->m_events, true);
    cut(m_events, false);
}

// Last step of every edit here, called once the bounds are final and with the lock still held. The
// order matters: the markers and instructions are rebuilt from the new layout, and the section
// iterators are reset last because they refer to positions in the event arrays that the sort
// rearranges.
void Style::sectionsChanged()
{
    for (auto* s : m_sections)
    {
        s->m_measuresCount = 0;
        if (s->m_pEcho != nullptr)
            s->m_pEcho->m_measuresCount = 0;
    }
    // Ticks were changed event by event, which can leave a sequence out of order: a note-off
    // pulled back to the insertion point may follow an event that was moved beyond it.
    for (auto* track : m_tracks)
        track->m_events.sort();
    m_events.sort();
    updateMidiMarkerEvents();
    m_instructions.clear();
    createInstructions();
    updateSectionIterators(nullptr);
    m_modified = true;
}

// Remembers the signature at the start of each section, so that edits made during this object's
// lifetime can move or delete signature events and the destructor puts the sections back into
// their old metre.
Style::ReinstateTimeSignatures::ReinstateTimeSignatures(Style& style) : m_style(style)
{
    for (auto const* section : style.m_sections)
        m_saved.emplace_back(section, style.timeSignatureAt(section->m_start));
}

Style::ReinstateTimeSignatures::~ReinstateTimeSignatures()
{
    bool changed = false;
    AudioBlock::Lock lock(m_style.isPrepared());
    for (auto const& [section, signature] : m_saved)
    {
        // A section deleted meanwhile is recognised by its pointer alone; the search comes first
        // so that its m_start is never read through a dangling pointer. Sections whose signature
        // still matches need no event.
        if (std::find(m_style.m_sections.begin(), m_style.m_sections.end(), section) == m_style.m_sections.end()
            || m_style.timeSignatureAt(section->m_start) == signature)
            continue;
        auto event = juce::MidiMessage::timeSignatureMetaEvent(signature.m_numerator, signature.m_denominator)
                         .withTimeStamp(section->m_start);
        kormi::midi::EventHolder* existing = nullptr;
        for (auto* e : m_style.m_events)
            if ((unsigned) e->tick() == section->m_start && kormi::midi::timeSignatureOf(e->m_message))
                existing = e;
        // An event already at the section's start is overwritten, so that two signatures do not
        // compete at the same tick.
        if (existing != nullptr)
            existing->m_message = event;
        else
            m_style.m_events.addEvent(event);
        changed = true;
    }
    if (changed)
        m_style.sectionsChanged();
}

// Keeps the number of measures from tick to the end of the section or echo and lets its length
// follow. For a section at 0-7680 in 4/4 at 480 ticks per quarter, 3/4 at tick 0 keeps four
// measures and ends at 5760: 1920 ticks are cut and all that follows moves down by 1920. With 5/4
// it ends at 9600 and 1920 ticks are inserted instead.
bool Style::timeSignatureChange(unsigned tick, kormi::midi::TimeSignature signature, Section* section)
{
    // 0/0: the signature that is in force at tick once its own event there is gone.
    bool const removal = signature.m_numerator <= 0 || signature.m_denominator <= 0;
    // Looks one tick back because tick itself still carries the event being removed; at tick 0
    // nothing precedes it and the default signature is used.
    if (removal)
        signature = tick > 0 ? timeSignatureAt(tick - 1) : kormi::midi::TimeSignature();
    Section* holder = section;
    if (holder == nullptr)
    {
        bool inEcho = false;
        holder = findSection(0, m_sections.size(), tick, inEcho);
    }
    else if (holder->m_pEcho != nullptr && tick >= holder->m_pEcho->m_start)
        holder = holder->m_pEcho.get();
    if (holder == nullptr || tick < holder->m_start || tick >= holder->m_end)
        return false;

    AudioBlock::Lock lock(isPrepared());
    // Measures from tick to the holder's end under the signatures before the change.
    unsigned measures = 0;
    // Has to run before the event is changed below, since measureTicksAt() reads the signatures
    // from m_events.
    for (unsigned t = tick; t < holder->m_end; t += measureTicksAt(t))
        ++measures;

    auto event =
        juce::MidiMessage::timeSignatureMetaEvent(signature.m_numerator, signature.m_denominator).withTimeStamp(tick);
    kormi::midi::EventHolder* existing = nullptr;
    for (auto* e : m_events)
        if ((unsigned) e->tick() == tick && kormi::midi::timeSignatureOf(e->m_message))
            existing = e;
    // A removal overwrites the event with the preceding signature, and adds nothing when there is
    // no event at tick.
    if (existing != nullptr)
        existing->m_message = event;
    else if (!removal)
        m_events.addEvent(event);

    unsigned newEnd = tick;
    for (unsigned i = 0; i < measures; ++i)
        newEnd += measureTicksAt(newEnd);
    unsigned const oldEnd = holder->m_end;
    if (newEnd > oldEnd)
        insertTicks(oldEnd, newEnd - oldEnd);
    else if (newEnd < oldEnd)
        removeTicks(newEnd, oldEnd);
    long long const delta = (long long) newEnd - (long long) oldEnd;
    holder->m_end = newEnd;
    auto* owner = holder->m_pOwner != nullptr ? holder->m_pOwner : holder;
    // When the main part changed length, its echo moves as a whole. When the echo itself changed,
    // its new end is already set and the main part in front of it stays as it is.
    if (holder == owner && owner->m_pEcho != nullptr)
        style_sections::shiftSection(*owner->m_pEcho, 0, delta);
    style_sections::shiftLater(m_sections, owner, oldEnd, delta);
    sectionsChanged();
    return true;
}

// Carries the section to its new index by swapping neighbours one step at a time, so those in
// between keep their order. Each section travels with its echo.
bool Style::swapSections(size_t from, size_t to)
{
    if (from >= m_sections.size() || to >= m_sections.size() || from == to)
        return false;
    AudioBlock::Lock lock(isPrepared());
    // Swaps the neighbours at i and i + 1: the second one moves to the first's start.
    auto swapNext = [this](size_t i) {
        auto* a = m_sections[i];
        auto* b = m_sections[i + 1];
        unsigned const start = a->m_start;
        unsigned const middle = a->m_pEcho != nullptr ? a->m_pEcho->m_end : a->m_end;
        unsigned const end = b->m_pEcho != nullptr ? b->m_pEcho->m_end : b->m_end;
        long long const lengthA = (long long) middle - start;
        long long const lengthB = (long long) end - middle;
        // The two blocks trade places: with a at 0-1920 and b at 1920-5760, a's events move up by
        // 3840 and b's down by 1920. The else matters, as an event just moved up would otherwise
        // qualify for the second move. Each tick is tested by itself, so several swaps can run
        // before the single sort at the end.
        auto move = [&](kormi::midi::MessageSequence& events, bool markers) {
            for (auto* e : events)
            {
                if (!markers && style_sections::isMarker(e->m_message))
                    continue;
                if (e->tick() >= start && e->tick() < middle)
                    e->setTick(e->tick() + (double) lengthB);
                else if (e->tick() >= middle && e->tick() < end)
                    e->setTick(e->tick() - (double) lengthA);
            }
        };
        for (auto* track : m_tracks)
            move(track->m_events, true);
        move(m_events, false);
        for (auto* s : { a, b })
        {
            long long const delta = s == a ? lengthB : -lengthA;
            style_sections::shiftSection(*s, 0, delta);
            if (s->m_pEcho != nullptr)
                style_sections::shiftSection(*s->m_pEcho, 0, delta);
        }
        std::swap(m_sections[i], m_sections[i + 1]);
    };
    for (; from < to; ++from)
        swapNext(from);
    for (; from > to; --from)
        swapNext(from - 1);
    // The last section has to have an echo, a rule removeEcho() keeps as well, and the swap may
    // have brought one without an echo to the end.
    if (m_sections.back()->m_pEcho == nullptr)
        ensureLastSectionEcho();
    sectionsChanged();
    return true;
}

// Inserts empty measures before or after the given one, in a section or in an echo. Without a
// valid measure or with a count of 0 nothing changes.
bool Style::insertMeasures(Section* section, unsigned measureIndex, unsigned count, bool after)
{
    unsigned start = 0, end = 0;
    if (count == 0 || !measureRange(section, measureIndex, start, end))
        return false;
    AudioBlock::Lock lock(isPrepared());
    unsigned const at = after ? end : start;
    // Uses the full measure length rather than end - start, because the last measure may be cut
    // short by the section's end.
    unsigned const length = measureTicksAt(start) * count;
    insertTicks(at, length);
    auto* owner = section->m_pOwner != nullptr ? section->m_pOwner : section;
    for (auto* s : m_sections)
    {
        bool const holds = s == owner;
        // The holder grows; what lies after the insertion point moves on.
        if (holds && section == s)
        {
            // Only the end moves, so measures inserted before the first one also become part of
            // this section.
            s->m_end += length;
            if (s->m_pEcho != nullptr)
                style_sections::shiftSection(*s->m_pEcho, s->m_pEcho->m_start, (long long) length);
        }
        else if (holds)
            s->m_pEcho->m_end += length;
        else if (s->m_start >= at)
        {
            style_sections::shiftSection(*s, 0, (long long) length);
            if (s->m_pEcho != nullptr)
                style_sections::shiftSection(*s->m_pEcho, 0, (long long) length);
        }
    }
    sectionsChanged();
    return true;
}

bool Style::removeMeasures(Section* section, unsigned measureIndex, unsigned)
{
    unsigned start = 0, end = 0;
    if (!measureRange(section, measureIndex, start, end))
        return false;
    // The last remaining measure is refused, so that neither a section nor an echo shrinks to
    // nothing.
    if (section->getMeasuresCount(false) <= 1)
    {
        auto* owner = section->m_pOwner;
        spdlog::error("Cannot remove measure as it is the only one which defines {0} {1}",
                      owner != nullptr ? "the echo of section" : "section",
                      (owner != nullptr ? owner->m_name : section->m_name).toStdString());
        return false;
    }
    AudioBlock::Lock lock(isPrepared());
    removeTicks(start, end);
    long long const delta = -(long long) (end - start);
    auto* owner = section->m_pOwner != nullptr ? section->m_pOwner : section;
    for (auto* s : m_sections)
    {
        // Mirrors insertMeasures(): the part that lost the measure gets an earlier end, an echo
        // behind it moves whole, and sections starting at or after the removed range move down.
        if (s == owner)
        {
            if (section == s)
            {
                s->m_end = (unsigned) ((long long) s->m_end + delta);
                if (s->m_pEcho != nullptr)
                    style_sections::shiftSection(*s->m_pEcho, 0, delta);
            }
            else
                s->m_pEcho->m_end = (unsigned) ((long long) s->m_pEcho->m_end + delta);
        }
        else if (s->m_start >= end)
        {
            style_sections::shiftSection(*s, 0, delta);
            if (s->m_pEcho != nullptr)
                style_sections::shiftSection(*s->m_pEcho, 0, delta);
        }
    }
    sectionsChanged();
    return true;
}

bool Style::insertEcho(Section* section, unsigned count)
{
    if (section == nullptr || count == 0)
        return false;
    if (section->m_pEcho != nullptr)
    {
        spdlog::error("Section {0} already has an echo", section->m_name.toStdString());
        return false;
    }
    AudioBlock::Lock lock(isPrepared());
    unsigned const at = section->m_end;
    // Takes the signature at the section's last tick, because at already belongs to what follows.
    // If a 4/4 section ends at 3840 and the next starts there in 3/4, tick 3839 gives 1920 per
    // measure at 480 ticks per quarter, not 1440.
    unsigned const length = measureTicksAt(at > 0 ? at - 1 : 0) * count;
    insertTicks(at, length);
    style_sections::shiftLater(m_sections, section, at, (long long) length);
    section->m_pEcho = std::make_unique<Section>(this, section);
    section->m_pEcho->m_name = section->m_name;
    section->m_pEcho->m_kind = section->m_kind;
    section->m_pEcho->m_start = at;
    section->m_pEcho->m_end = at + length;
    sectionsChanged();
    return true;
}

bool Style::removeEcho(Section* section)
{
    if (section == nullptr)
        return false;
    if (section->m_pEcho == nullptr)
    {
        spdlog::error("Section {0} does not have an echo", section->m_name.toStdString());
        return false;
    }
    if (!m_sections.empty() && m_sections.back() == section)
    {
        spdlog::error("Cannot remove the echo from the last section");
        return false;
    }
    AudioBlock::Lock lock(isPrepared());
    // Both bounds are copied now, since the echo that holds them is destroyed before the end of
    // this method.
    unsigned const start = section->m_pEcho->m_start;
    unsigned const end = section->m_pEcho->m_end;
    removeTicks(start, end);
    style_sections::shiftLater(m_sections, section, end, -(long long) (end - start));
    // Has to come before reset(), while the pointer still refers to a live object.
    forgetSection(section->m_pEcho.get());
    section->m_pEcho.reset();
    sectionsChanged();
    return true;
}

// Inserts an empty section, with an echo if echoMeasures is not 0, before or after the one at
// index. In a style without sections the index is ignored and the section starts at tick 0. The
// list owns the result; removeSection() deletes it.
Style::Section* Style::insertSection(size_t index, juce::String const& name, unsigned measures, unsigned echoMeasures,
                                     bool after)
{
    if (measures == 0 || (index >= m_sections.size() && !m_sections.empty()))
        return nullptr;
    AudioBlock::Lock lock(isPrepared());
    unsigned at = 0;
    if (!m_sections.empty())
    {
        auto const* anchor = m_sections[index];
        // Going after a section means going after its echo too, or the new section would separate
        // the two.
        at = after ? (anchor->m_pEcho != nullptr ? anchor->m_pEcho->m_end : anchor->m_end) : anchor->m_start;
    }
    unsigned const bar = measureTicksAt(at);
    unsigned const length = bar * (measures + echoMeasures);
    insertTicks(at, length);
    // Done before the new section joins the list, because it starts at the same tick and would be
    // moved as well. No section is excepted: when inserting before the anchor, the anchor itself
    // has to move.
    style_sections::shiftLater(m_sections, nullptr, at, (long long) length);
    auto* section = new Section(this, nullptr);
    section->m_name = name;
    section->m_start = at;
    section->m_end = at + bar * measures;
    if (echoMeasures > 0)
    {
        section->m_pEcho = std::make_unique<Section>(this, section);
        section->m_pEcho->m_name = name;
        section->m_pEcho->m_start = section->m_end;
        section->m_pEcho->m_end = section->m_end + bar * echoMeasures;
    }
    auto const position = m_sections.empty() ? 0 : index + (after ? 1 : 0);
    m_sections.insert(m_sections.begin() + (std::ptrdiff_t) position, section);
    sectionsChanged();
    return section;
}

// Looks the pointer up before using it, so null or an unknown section simply returns false.
// Events, bounds and echo go together. Sections of the two special kinds are not counted as valid
// and may be removed even when one valid section is left.
bool Style::removeSection(Section* section)
{
    auto const it = std::find(m_sections.begin(), m_sections.end(), section);
    if (it == m_sections.end())
        return false;
    bool const valid =
        section->m_kind != SectionNames::KIND_EVENTS_BASE && section->m_kind != SectionNames::KIND_RESERVED;
    if (valid && numValidSections() <= 1)
    {
        spdlog::error("Cannot remove section as it is the only valid one remaining in the style");
        return false;
    }
    AudioBlock::Lock lock(isPrepared());
    unsigned const start = section->m_start;
    unsigned const end = section->m_pEcho != nullptr ? section->m_pEcho->m_end : section->m_end;
    removeTicks(start, end);
    style_sections::shiftLater(m_sections, section, end, -(long long) (end - start));
    forgetSection(section);
    m_sections.erase(it);
    delete section;
    sectionsChanged();
    return true;
}

// Extends the section over its successor; no event moves, because the successor's already lie in
// the ticks taken over. A section with an echo is refused, since that echo lies between the two.
bool Style::mergeSections(Section* section)
{
    auto* next = section != nullptr ? section->next() : nullptr;
    if (next == nullptr || section->m_pEcho != nullptr)
        return false;
    AudioBlock::Lock lock(isPrepared());
    section->m_end = next->m_end;
    section->m_name = section->m_name + " - " + next->m_name;
    if (next->m_pEcho != nullptr)
    {
        // The echo changes owner before next is deleted; otherwise it would be destroyed with it,
        // or keep an m_pOwner that points to freed memory.
        section->m_pEcho = std::move(next->m_pEcho);
        section->m_pEcho->m_pOwner = section;
    }
    forgetSection(next);
    m_sections.erase(std::find(m_sections.begin(), m_sections.end(), next));
    delete next;
    sectionsChanged();
    return true;
}

// Splits behind the measure at measureIndex, which stays in the first part: of four measures,
// index 1 leaves two in each. At least one measure must follow it. Only bounds change, no event
// moves. An echo cannot be split.
bool Style::splitSection(Section* section, unsigned measureIndex, bool flag)
{
    unsigned start = 0, end = 0;
    if (flag || section == nullptr || section->m_pOwner != nullptr
        || section->getMeasuresCount(false) <= measureIndex + 1 || !measureRange(section, measureIndex + 1, start, end))
        return false;
    auto const it = std::find(m_sections.begin(), m_sections.end(), section);
    if (it == m_sections.end())
        return false;
    AudioBlock::Lock lock(isPrepared());
    auto* second = new Section(this, nullptr);
    second->m_name = section->m_name + "2";
    second->m_kind = section->m_kind;
    second->m_flags = section->m_flags;
    second->m_start = start;
    second->m_end = section->m_end;
    if (section->m_pEcho != nullptr)
    {
        // The echo lies right behind the old end, which is now the end of the second part, so it
        // goes there and the first part is left without one.
        second->m_pEcho = std::move(section->m_pEcho);
        second->m_pEcho->m_pOwner = second;
    }
    section->m_end = start;
    section->m_name = section->m_name + "1";
    m_sections.insert(it + 1, second);
    sectionsChanged();
    return true;
}
} // namespace vantelo
