#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace testing_support
{
/** One preset of a test SoundFont. */
struct SoundfontPreset
{
    int bank = 0;
    int program = 0;
    juce::String name = "Sine";
};

/*  A tiny SoundFont 2 written by the tests themselves: every preset plays the same
    looped sine sample (100 samples per cycle at 44 kHz, root key 69), so MIDI note n
    sounds at 440 * 2^((n - 69) / 12) Hz, with an instant attack, full sustain and a
    release of about a millisecond. Only the presets differ: their bank, number and name.
*/
juce::MemoryBlock makeSineSoundfont(std::vector<SoundfontPreset> const& presets = { {} });

/** Writes makeSineSoundfont(presets) to a file (replacing it); false when it cannot. */
bool writeSineSoundfont(juce::File const& file, std::vector<SoundfontPreset> const& presets = { {} });

/** A General MIDI-shaped set: programs 0 to 127 in bank 0, then a drum kit at bank 128, program 0. */
std::vector<SoundfontPreset> generalMidiPresets();

/** The TimGM6mb SoundFont of Debian's timgm6mb-soundfont package. */
juce::File timGM6mbFile();

/** The FluidR3 GM SoundFont of Debian's fluid-soundfont-gm package: the set the factory styles are made for. */
juce::File fluidR3GMFile();

/** Frequency of a periodic signal from its rising zero crossings (linear interpolation); 0 when fewer than two. */
double estimateFrequency(float const* samples, int count, double sampleRate);

/** Index of the first sample whose magnitude reaches threshold, or -1. */
int firstSampleAbove(float const* samples, int count, float threshold);
} // namespace testing_support
