/*
 * Decides whether a played key goes to chord recognition and sends such keys on to the manual bass
 * track. Neither function keeps state: the devices, the mode and the settings are read afresh on
 * each call, so a change takes effect with the next note.
 */
#include "vantelo/arranger/ChordZone.h"

#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/arranger/ChordSeeker.h"
#include "vantelo/midi/MidiInputDevices.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Track.h"

namespace vantelo
{
bool ChordZone::reachesNoteOn(ChordSeeker const& seeker, MidiInputPort const* input, bool main, int key, int split)
{
    auto* devices = MidiInputDevices::m_pInstance.load();
    auto* chordsInput = devices != nullptr ? devices->roleInput(MidiInputDevices::ROLE_CHORDS) : nullptr;
    if (chordsInput != nullptr)
        return input == chordsInput;
    auto const mode = seeker.mode();
    return main && (key < split || mode == 5 || mode == 6);
}

void ChordZone::playManualBass(Arranger const* arranger, juce::MidiMessage const& note)
{
    auto const bass = arranger != nullptr ? arranger->manualBass() : nullptr;
    if (bass == nullptr || bass->m_pTrack == nullptr)
        return;
    if (note.isNoteOn(true) && !bass->m_pTrack->soundingTrack()->isAlive(true))
        return;
    auto const shifted = note.getNoteNumber() + 12 * Settings::getInt(Settings::Id::arranger_mbass_octave);
    if (shifted < 0 || shifted > 127)
        return;
    // setNoteNumber keeps only the low seven bits, so without the range test key 120 raised by one
    // octave would come out as 4.
    auto copy = note;
    copy.setNoteNumber(shifted);
    // Track::send goes through the auto-sustain, offers the message to the recorder and
    // hands it to the sounding track.
    bass->m_pTrack->send(copy, 0);
}
} // namespace vantelo
