#pragma once

#include <cstddef>

namespace ombrix::tools
{
/** What a sound's spectrum says of its pitch near a nominal frequency. */
struct Pitch
{
    /** The fundamental in Hz of the harmonic series fitted to the sound's partials; 0
        when no partial stands out within the search. */
    double frequency = 0.0;
    /** The first partial's strongest frequency lies at an end of the search: the sound is
        farther off than the search reaches, or is no note there. */
    bool atEdge = true;
    double fundamental = 0.0; // the magnitude of the first partial's peak
    double harmonics = 0.0; // the strongest magnitude of partials 2 to 4
    double octaveBelow = 0.0; // the strongest magnitude within 60 cents of half the nominal frequency
};

/*  Measures the pitch of count frames at rate (Hz) near nominal (Hz), searching each
    partial within searchCents of its nominal place.

    One spectrum of a Hann window over the whole span: each partial's frequency is the
    centre of its power around the strongest bin, so the detuned voices of an ensemble
    and a vibrato count by their mean, not by where they beat. The pitch is the fit of
    f(n) = n f0 sqrt(1 + B n^2) to the partials, weighted by their power, so that a
    piano's stretched partials and a low string's faint fundamental still give the
    string's f0; partials more than 40 dB below the strongest are left out. */
Pitch measurePitch(float const* frames, std::size_t count, double rate, double nominal, double searchCents = 90.0);

/** The part of a held note its pitch is measured over, in frames at rate: from 43 ms
    on, for 128 periods of the nominal frequency but 0.128 s at least and 0.512 s at
    most (a slow beating needs the long span, a high note's is cheap). The build tunes
    by it and the tests check by it. */
struct HeldSpan
{
    std::size_t from, count;
};
HeldSpan heldSpan(double nominal, double rate);

/** The cents by which frequency lies above reference. */
double centsBetween(double frequency, double reference);
} // namespace ombrix::tools
