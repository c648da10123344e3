#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace testing_support
{
/** The bytes of a type-1 standard MIDI file of the given number of tracks at division
    ticks a quarter; fillTrack(t, events) writes the events of track t. */
inline juce::MemoryBlock midiFileBytes(int tracks, int division,
                                       std::function<void(int, juce::MidiMessageSequence&)> const& fillTrack)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote(division);
    for (int t = 0; t < tracks; ++t)
    {
        juce::MidiMessageSequence sequence;
        fillTrack(t, sequence);
        file.addTrack(sequence);
    }
    juce::MemoryOutputStream out;
    file.writeTo(out, 1);
    return out.getMemoryBlock();
}
} // namespace testing_support
