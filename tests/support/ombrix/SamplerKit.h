#pragma once

#include "ombrix/Chain.h"
#include "ombrix/Layer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace testing_support
{
/** A layer with settable facts, standing in for the sampler's Synth. */
struct FakeLayer : ombrix::ILayer
{
    int voices = 20;
    int perNoteChains = 1;
    int semitones = 0;
    std::int64_t position = 0;

    int numVoices() const override { return voices; }
    int numPerNoteChains() const override { return perNoteChains; }
    int transposition() const override { return semitones; }
    std::int64_t samplePosition() const override { return position; }
};

/** A sound with a settable key region. */
struct FakeSound : ombrix::ISound
{
    bool sample = true;
    int low = 60;
    int high = 60;

    bool isSample() const override { return sample; }
    int lowKey() const override { return low; }
    int highKey() const override { return high; }
};

/** A note-on on channel 1. */
inline juce::MidiMessage noteOnMessage(int note, int velocity = 100)
{
    return juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(velocity));
}
} // namespace testing_support
