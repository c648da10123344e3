#pragma once

#include "kormi/midi/EventsState.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace vantelo
{
/*  One held key of a real-time transposition: the shift (semitones) with which its
    latest note-on went out. How many note-ons are held on the key is the host record's
    count for that key (Channel::m_counts), kept beside the entry.
*/
struct RtTranspositionEvent
{
    int m_transposition = 0;
};

/*  Transposes the notes the performer plays, as they are played, and remembers for each
    sounding key the shift it started with, so its note-off goes out shifted the same way
    even when the transposition or the octave changed meanwhile: no note hangs.

    The object decides nothing about when it applies and records nothing by itself: its
    owner asks it to transpose, then records the note-on (eventOn, storing the shift in
    the entry) and releases the entry once the note-off has gone out, through the
    held-note state it inherits.

    Slots: slot 0 takes messages without a channel, slot c MIDI channel c; a message on
    a channel the object has no slot for uses slot 0.

    No lock and no allocation after construction: the owner uses it on the MIDI input
    thread and guards the entries with its own keyboard-state lock.
*/
class RtTransposition : public kormi::midi::EventsState::Host<RtTranspositionEvent>
{
public:
    /*  channels slots; transposition and octave point at the running preset's values
        (or are null); split returns the keyboard split note (or is null).
    */
    RtTransposition(int channels, int const* transposition, int const* octave, int (*split)());
    ~RtTransposition() override;

    /*  Transposes the message in place. A note-on with velocity above 0 moves by
        transposition + 12 x octave (no octave below the split note while option 69 is on
        and there is a split function); a key that would leave 0..127 is refused.
        Any other message is looked up by its first data byte in the slot of its channel:
        without a held note-on there it is refused; a note-on, note-off or polyphonic
        aftertouch moves by the shift recorded for that key (modulo 128), anything else
        passes unchanged. Returns false, leaving the message unchanged, when refused.
    */
    bool getMessageWithTransposition(juce::MidiMessage& message, int transposition, int octave);

    /** The shift the note-on of that key (as played) would get now: what the owner records. */
    int noteOnShift(int key, int transposition, int octave) const;

    int const* m_pTransposition;
    int const* m_pOctave;
    int (*m_pSplit)();
    /** Per key as played, for the melody-track records; this object never touches them. */
    std::array<int, 128> m_playedKeys {};
};
} // namespace vantelo
