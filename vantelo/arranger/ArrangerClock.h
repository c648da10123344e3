#pragma once

#include "kormi/Highlander.h"
#include "kormi/midi/EventHolder.h"
#include "vantelo/midi/MidiClock.h"

#include <cmath>
#include <cstdint>

namespace vantelo::arranger_detail
{
/** The clock's mode; the audio clock when there is no MIDI clock. */
inline uint32_t clockMode()
{
    auto* clock = Highlander<MidiClock>::instance();
    return clock != nullptr ? clock->mode() : MidiClock::AUDIO_CLOCK;
}

/** Beats per minute of a tempo meta event, to the nearest (as the cursor reports it); 0 for none. */
inline int bpmOfTempoEvent(kormi::midi::EventHolder const* event)
{
    if (event == nullptr || !event->m_message.isTempoMetaEvent())
        return 0;
    auto const seconds = event->m_message.getTempoSecondsPerQuarterNote();
    return seconds > 0.0 ? (int) std::lround(60.0 / seconds) : 0;
}
} // namespace vantelo::arranger_detail
