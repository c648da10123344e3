#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/*  Notes on channel 1 as the MIDI engine and instrument tests play them. */
namespace midi_testing
{
inline juce::MidiMessage noteOn(int note)
{
    return juce::MidiMessage::noteOn(1, note, (juce::uint8) 100);
}
inline juce::MidiMessage noteOff(int note)
{
    return juce::MidiMessage::noteOff(1, note, (juce::uint8) 0);
}
} // namespace midi_testing
