/*
 * Pure functions turn a linear gain and a pan into 7-bit controller values.
 */
#include "vantelo/midi/MidiLevels.h"

#include <algorithm>
#include <cmath>

namespace vantelo
{
namespace
{
constexpr double kLevelsSilenceDb = -144.5;
constexpr double kVolumeCurve = 0.5823674740484429;
} // namespace

int midiVolumeOfGain(double gain) noexcept
{
    double const db = gain > 0.0 ? std::max(kLevelsSilenceDb, 20.0 * std::log10(gain)) : kLevelsSilenceDb;
    // At the -144.5 dB floor this is about 0.00008, which truncates to 0.
    double const value = 127.0 * std::pow(10.0, (db / 40.0) / kVolumeCurve);
    if (!(value > 0.0))
        return 0;
    return (int) std::min(127.0, std::trunc(value));
}

int midiPanOfPan(double pan) noexcept
{
    // Casts truncate towards zero: 0.01 gives -63 + 127 = 64, -0.01 gives 63.
    int value = 64;
    if (pan > 0.0)
        value = (int) std::trunc((pan - 1.0) * 64.0) + 127;
    else if (pan < 0.0)
        value = (int) std::trunc((pan + 1.0) * 64.0);
    return value & 0x7F;
}
} // namespace vantelo
