#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace testing_support
{
/** Note-ons of key in every track of the Standard MIDI File file; -1 when it cannot be read. */
inline int countNoteOns(juce::File const& file, int key)
{
    juce::FileInputStream stream(file);
    juce::MidiFile midi;
    if (!stream.openedOk() || !midi.readFrom(stream))
        return -1;
    int notes = 0;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (auto const* e : *midi.getTrack(t))
            notes += e->message.isNoteOn() && e->message.getNoteNumber() == key ? 1 : 0;
    return notes;
}
} // namespace testing_support
