#pragma once

// Measures of a recording of the application's output: level, tempo, pitch classes,
// runs of exact silence. The recording is mono, at the given sample rate.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace live_analysis
{
using Samples = std::vector<float>;

/** RMS level of [from, from + length) in dB full scale; -200 for exact silence or nothing. */
double levelDb(Samples const& x, int64_t from, int64_t length);

/*  The tempo in beats per minute of [from, to), for beats between 67 and 150 BPM: the beat
    period maximising the autocorrelation of the onset envelope at one, two, four and
    eight beats, refined at eight beats. 0 when the span is too short (under 8 s: eight
    beats at the slowest tempo searched take 7.2 s).
    The onsets are those of the drums and attacks; the style's pattern must repeat within
    eight beats for the refinement to find it.
*/
double tempoBpm(Samples const& x, int sampleRate, int64_t from, int64_t to);

/*  Energy per pitch class (0 = C) of [from, from + length), up to highest Hz, in windows
    of 2^order samples (one window ending at the span's end when the span is shorter);
    from 100 Hz, or higher where a window that short cannot tell neighbouring semitones
    apart.
*/
std::array<double, 12> chroma(Samples const& x, int sampleRate, int64_t from, int64_t length, int order = 14,
                              double highest = 4000.0);

/** The n strongest pitch classes of a chroma, strongest first. */
std::vector<int> strongest(std::array<double, 12> const& c, int n);

/** Pitch classes as note names ("C E G"). */
std::string names(std::vector<int> const& pitchClasses);

/** The longest run of samples that are exactly zero in [from, to); where it starts in start. */
int64_t longestZeroRun(Samples const& x, int64_t from, int64_t to, int64_t* start = nullptr);

/*  The longest run of exact zeros in [from, to) that the device's own drop-outs do not
    explain: a run that starts within slack frames of a frame in xrunFrames (where the
    server reported an xrun) is left out. Where it starts in start. */
int64_t longestZeroRunApartFrom(Samples const& x, int64_t from, int64_t to, std::vector<int64_t> const& xrunFrames,
                                int64_t slack, int64_t* start = nullptr);
} // namespace live_analysis
