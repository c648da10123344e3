/*
 * Scope guards that note where the arranger stands and put it back in their destructors. The style
 * guard keeps pointers, while the section guard keeps names and looks them up again, because the
 * section objects may have been replaced in between. The instructions guard counts its live
 * instances and acts only when the last one ends, rebuilding the cursor's instruction iterator
 * and, on request, choosing its section anew. Each destructor fetches the arranger afresh, so it
 * may have gone by then.
 */
#include "vantelo/arranger/ArrangerGuards.h"

#include "kormi/midi/InstructionsIterator.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/style/SectionNames.h"

#include <algorithm>
#include <cmath>

namespace vantelo
{
namespace
{
// Returns the first match, so among sections of equal name the earliest wins; null if there is
// none.
Style::Section const* sectionNamed(Style const& style, juce::String const& name)
{
    for (auto const* section : style.m_sections)
        if (section->m_name == name)
            return section;
    return nullptr;
}

/*  Puts the cursor in the section holding tick (at its start when only its echo holds
    it); beyond every section, at the start of the last one that is not the events base.
*/
void placeCursor(Cursor& cursor, Style const& style, unsigned tick)
{
    // The style must have at least one section, as the fallback below takes the last one
    // unchecked.
    for (auto const* section : style.m_sections)
    {
        // The end is exclusive: with sections 0 to 1920 and 1920 to 3840, tick 1920 belongs to the
        // second.
        if (section->m_start <= tick && tick < section->m_end)
        {
            cursor.reset(&style, section, 0);
            return;
        }
        auto const* echo = section->m_pEcho.get();
        if (echo != nullptr && echo->m_start <= tick && tick < echo->m_end)
        {
            cursor.set(section->m_start, section);
            return;
        }
    }
    // Stays the choice if the style holds nothing but events bases.
    auto const* last = style.m_sections.back();
    for (auto it = style.m_sections.rbegin(); it != style.m_sections.rend(); ++it)
        if ((*it)->m_kind != SectionNames::KIND_EVENTS_BASE)
        {
            last = *it;
            break;
        }
    cursor.reset(&style, last, 0);
}
} // namespace

Arranger::AutoStyleReinstate::AutoStyleReinstate()
{
    if (auto* arranger = Highlander<Arranger>::instance())
    {
        // Sharing ownership keeps the style alive even if another replaces it meanwhile. The
        // section is a plain pointer and must still belong to that style when the guard ends.
        m_pStyle = arranger->preset()->m_pStyle;
        m_pSection = arranger->preset()->m_pSection;
    }
}

Arranger::AutoStyleReinstate::~AutoStyleReinstate()
{
    if (auto* arranger = Highlander<Arranger>::instance())
        arranger->setStyle(m_pStyle, m_pSection, false);
}

Arranger::AutoSectionReinstate::AutoSectionReinstate()
{
    auto* arranger = Highlander<Arranger>::instance();
    if (arranger == nullptr || arranger->preset()->m_pStyle == nullptr || arranger->preset()->m_pSection == nullptr)
        return;
    auto const& sections = arranger->preset()->m_pStyle->m_sections;
    auto const* running = arranger->preset()->m_pSection;
    // Stored before the search, so the name can still be used if the section is not in the list.
    m_name = running->m_name;
    auto const found = std::find(sections.begin(), sections.end(), running);
    if (found == sections.end())
        return;
    // Only one neighbour is noted: in A, B, C, running B records A as previous and no next, while
    // running A records B as next.
    if (found != sections.begin())
        m_previous = (*std::prev(found))->m_name;
    else if (std::next(found) != sections.end())
        m_next = (*std::next(found))->m_name;
}

Arranger::AutoSectionReinstate::~AutoSectionReinstate()
{
    auto* arranger = Highlander<Arranger>::instance();
    if (arranger == nullptr || arranger->preset()->m_pStyle == nullptr)
        return;
    auto const& style = *arranger->preset()->m_pStyle;
    if (style.m_sections.empty())
        return;

    auto const* section = sectionNamed(style, m_name);
    if (section == nullptr && m_previous.isNotEmpty())
        section = sectionNamed(style, m_previous);
    if (section == nullptr && m_next.isNotEmpty())
        section = sectionNamed(style, m_next);
    if (section == nullptr)
        for (auto const* candidate : style.m_sections)
            if (candidate->m_kind != SectionNames::KIND_EVENTS_BASE)
            {
                section = candidate;
                break;
            }
    if (section == nullptr)
        section = style.m_sections.front();
    arranger->setSection(section, 0);
}

Arranger::AutoInstructionsReset::~AutoInstructionsReset()
{
    // The counter is unsigned, so it must not be taken below 0. With two nested guards, the first
    // to end goes from 2 to 1 and returns below; the second reaches 0 and does the reset.
    if (m_instances > 0)
        --m_instances;
    if (m_instances != 0)
        return;
    if (auto* arranger = Highlander<Arranger>::instance())
        if (auto const style = arranger->preset()->m_pStyle)
            resetCursor(*arranger, *style);
    // The flag is shared by all nested guards, so it is cleared only here, after the last one has
    // used it.
    m_validateCursor = false;
}

void Arranger::AutoInstructionsReset::resetCursor(Arranger& arranger, Style const& style)
{
    auto& engine = *arranger.m_pEngine;
    auto& cursor = engine.m_cursor;
    // The cursor belongs to the clock thread: the whole realignment happens between two blocks.
    AudioSource::AudioBlock::Lock lock(true);

    // Negative positions are raised to 0 before the cast, since converting a negative double to
    // unsigned is undefined. A position of 959.6 becomes tick 960.
    auto const at = (unsigned) std::max(0.0, std::round(cursor.m_frameStart));
    cursor.m_instructions = kormi::midi::InstructionsIterator(&style.m_instructions, at);
    // All three flags are forced on before the notification, so that tempo and time signature
    // count as changed even if the edit left their values alone.
    cursor.m_instructions.m_changed = true;
    cursor.m_instructions.m_tempoChanged = true;
    cursor.m_instructions.m_timeSignatureChanged = true;
    cursor.notify(); // the engine re-applies the instruction state at the cursor

    // Without the request the cursor keeps its section, and only its instructions have been
    // renewed.
    if (!m_validateCursor || style.m_sections.empty())
        return;

    // The edit may have moved or deleted the section the cursor stood in.
    placeCursor(cursor, style, at);
    // A running engine is left to move on from the new cursor by itself; only a stopped one is
    // refreshed here, and only if there is an audio engine.
    if (!engine.isStarted() && Highlander<AudioEngine>::instance() != nullptr)
        engine.refreshPosition();
}
} // namespace vantelo
