/*
 * Starts a preset with the split note from the settings, and takes over chords so that one without
 * a bass clears the previous bass.
 */
#include "vantelo/arranger/IArranger.h"

#include "vantelo/arranger/ArrangerGroups.h"

#include "vantelo/settings/Options.h"

namespace vantelo
{
IArranger::Preset::Preset() : m_splitNote(Settings::getInt(Settings::Id::arranger_keyboard_split_note)) {}

void IArranger::Preset::setChord(Chord const& chord) noexcept
{
    m_chord.m_root = chord.m_root;
    m_chord.m_pScale = chord.m_pScale;
    if (chord.m_hasBass)
        m_chord.setBass(chord.m_bass);
    else
        m_chord.clearBass();
}
} // namespace vantelo
