#pragma once

#include <cstdint>

namespace ombrix
{
/** The whole number of samples (truncated) that seconds last at rate, for a time that
    comes from a file, a peer or a controller and may hold anything: NaN and times not
    above zero give 0, and a time past limit samples gives limit, so the count always
    fits the integer it goes into. Real-time safe. */
constexpr std::int64_t samplesOfTime(double seconds, double rate, std::int64_t limit) noexcept
{
    double const samples = seconds * rate;
    if (!(samples > 0.0)) // NaN included
        return 0;
    if (samples >= static_cast<double>(limit))
        return limit;
    return static_cast<std::int64_t>(samples);
}
} // namespace ombrix
