#pragma once

namespace vantelo
{
/*  The MIDI values that stand for a mixer strip's gain and pan, shared by the MIDI
    recorder and the external MIDI device instrument.
*/

/** The General MIDI drum channel (from 1). */
constexpr int kChannelDrums = 10;

/*  Controller-7 volume (0 to 127) of a linear gain: the gain in decibels (at least
    -144.5; 0 or less gives -144.5) mapped by 127 · 10^((dB / 40) / 0.5823674740484429),
    truncated and clamped. 1 gives 127, 0.5 gives 70, 0.25 gives 38, 0.1 gives 17.
*/
int midiVolumeOfGain(double gain) noexcept;

/*  Controller-10 pan (0 to 127) of a pan in -1..+1: 64 at 0, truncate((p − 1)·64) + 127
    above, truncate((p + 1)·64) below, masked to 7 bits. +1 gives 127, +0.5 95, −0.5 32,
    −1 0.
*/
int midiPanOfPan(double pan) noexcept;
} // namespace vantelo
