#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vantelo
{
class Arranger;
class ChordSeeker;
class MidiInputPort;

/*  The arranger's decisions about a key played on a MIDI controller: whether it goes to
    chord recognition and what the manual bass plays for it. Called by the controllers on
    the thread of the note (MIDI input or message thread); neither blocks nor allocates.
*/
struct ChordZone
{
    /*  Whether a note-on played on input reaches chord recognition: with an input that
        has the chords role, every key of that input and no other; else a key of the main
        keyboard (main) left of the split, or any key of it in the seeker's modes 5 and 6.
    */
    static bool reachesNoteOn(ChordSeeker const& seeker, MidiInputPort const* input, bool main, int key, int split);

    /*  Plays a note that reached chord recognition on the manual bass track, shifted by the
        manual-bass octave setting: a note-on only while the bass track sounds, a note-off
        always. A key shifted out of 0..127 is dropped, never wrapped onto another key.
        Nothing without an arranger or without a manual-bass binding.
    */
    static void playManualBass(Arranger const* arranger, juce::MidiMessage const& note);
};
} // namespace vantelo
