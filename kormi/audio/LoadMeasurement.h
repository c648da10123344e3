#pragma once

#include <atomic>
#include <cstdint>

namespace kormi
{
namespace audio
{
/*  A load figure: the duration of the latest measured piece of audio work and its
    smoothed value, in ticks of the monotonic clock (multiply by
    LoadMeasurement::m_scaler for seconds). Written by the thread that does the work,
    read by load reporting on other threads; neither waits.
*/
struct LoadFigure
{
    std::atomic<int64_t> last { 1 };
    std::atomic<int64_t> smoothed { 1 };
};

/*  Scope timer of a piece of audio work: construct it on the stack at the start of
    the work with the figure to update; its destructor stores the elapsed time (at
    least 1 tick) as the figure's last value and folds it into the smoothed value.
    Never allocates; safe on the audio threads.
*/
class LoadMeasurement
{
public:
    explicit LoadMeasurement(LoadFigure& target) noexcept;
    ~LoadMeasurement();

    LoadMeasurement(const LoadMeasurement&) = delete;
    LoadMeasurement& operator=(const LoadMeasurement&) = delete;

    /** The monotonic clock now, in ticks (nanoseconds of CLOCK_MONOTONIC on Linux). */
    static int64_t now() noexcept;

    /*  Stores an elapsed time into a figure: last = max(elapsed, 1); a value three
        times above or below the smoothed one (integer quotient above 2) replaces it;
        otherwise a rise is followed with 0.1 and a fall with 0.05 of the new value.
    */
    static void fold(LoadFigure& figure, int64_t elapsed) noexcept;

    /** Seconds per tick, set by the first measurement. */
    static inline std::atomic<double> m_scaler { 0.0 };

private:
    LoadFigure* m_pTarget;
    int64_t m_start;
};
} // namespace audio
} // namespace kormi
