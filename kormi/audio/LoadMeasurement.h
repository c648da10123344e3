#pragma once

#include "kormi/audio/TickCalibration.h"

#include <atomic>
#include <cstdint>
#include <time.h>

#if defined(__x86_64__) && defined(__linux__)
#define KORMI_TICK_COUNTER 1
#else
#define KORMI_TICK_COUNTER 0
#endif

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

namespace detail
{
/*  The calling thread's measurements: how deeply they nest now, the level of the open
    run (-1: none) and where its latest measurement ended. LoadMeasurement and
    MeasurementRun only.
*/
struct ThreadRun
{
    int depth = 0;
    int level = -1;
    int64_t lap = 0;
};
inline thread_local ThreadRun t_run;

/*  The CPU's time-stamp counter turned into nanoseconds, once TickCalibration has
    measured its rate against CLOCK_MONOTONIC: ns = base + (count - countBase) * rate,
    the rate in nanoseconds per count with 32 fraction bits. The fields are written once,
    before `ready` is set (release); a reader that sees `ready` (acquire) reads them.
*/
struct TickCounter
{
    std::atomic<bool> ready { false };
    uint64_t countBase = 0;
    int64_t nanosBase = 0;
    int64_t nanosPerCountQ32 = 0;
};
inline TickCounter g_tickCounter;

/** CLOCK_MONOTONIC in nanoseconds; moves the counter's calibration on (TickCalibration.cpp). */
int64_t monotonicNow() noexcept;
} // namespace detail

/*  Scope timer of a piece of audio work: construct it on the stack at the start of
    the work with the figure to update; its destructor stores the elapsed time (at
    least 1 tick) as the figure's last value and folds it into the smoothed value.
    Never allocates; safe on the audio threads.
*/
class LoadMeasurement
{
public:
    // Inline: every node of every block makes one, and the renderers' runs make each of
    // them one clock read; a call per end would cost as much as the rest of it.
    explicit LoadMeasurement(LoadFigure& target) noexcept : m_pTarget(&target)
    {
        auto& run = detail::t_run;
        m_start = run.level == run.depth ? run.lap : now();
        ++run.depth;
    }

    ~LoadMeasurement()
    {
        // Runs opened inside this measurement are closed by now, so the level is as it
        // was when the measurement started.
        auto& run = detail::t_run;
        --run.depth;
        int64_t const end = now();
        if (run.level == run.depth)
            run.lap = end;
        fold(*m_pTarget, end - m_start);
    }

    LoadMeasurement(const LoadMeasurement&) = delete;
    LoadMeasurement& operator=(const LoadMeasurement&) = delete;

    /*  The monotonic clock now, in ticks of a nanosecond. Where the CPU's time-stamp
        counter runs at a constant rate whatever the CPU's state (x86-64 Linux with the
        constant_tsc and nonstop_tsc flags, the kernel's clock source itself), it is read
        from the counter once its rate is measured, at half the cost of clock_gettime;
        until then, and elsewhere, from CLOCK_MONOTONIC. Only differences of two readings
        mean anything; they agree with CLOCK_MONOTONIC's to well within a thousandth.
    */
    static int64_t now() noexcept
    {
#if KORMI_TICK_COUNTER
        auto const& counter = detail::g_tickCounter;
        if (counter.ready.load(std::memory_order_acquire))
        {
            auto const elapsed = (int64_t) (__builtin_ia32_rdtsc() - counter.countBase);
            return counter.nanosBase + (int64_t) (((Int128) elapsed * counter.nanosPerCountQ32) >> 32);
        }
#endif
        return detail::monotonicNow();
    }

    /*  Stores an elapsed time into a figure: last = max(elapsed, 1); a value three
        times above or below the smoothed one (integer quotient above 2) replaces it;
        otherwise a rise is followed with 0.1 and a fall with 0.05 of the new value.
    */
    static void fold(LoadFigure& figure, int64_t elapsed) noexcept
    {
        const int64_t last = elapsed < 1 ? 1 : elapsed;
        const int64_t old = figure.smoothed.load(std::memory_order_relaxed);
        figure.last.store(last, std::memory_order_relaxed);

        // last / old > 2 or old / last > 2 (integer quotients, nothing jumps for old <= 0),
        // without the two divisions: for whole numbers a / b >= 3 exactly when a >= 3 * b,
        // and with both positive that is max - min >= 2 * min, which never overflows.
        const auto u = (uint64_t) last, v = (uint64_t) old;
        const uint64_t low = u < v ? u : v, high = u < v ? v : u;
        const bool jump = old > 0 && high - low >= 2 * low;
        int64_t smoothed;
        if (jump)
            smoothed = last;
        else if (old < last)
            smoothed = (int64_t) ((float) old * 0.9f + (float) last * 0.1f);
        else
            smoothed = (int64_t) ((float) old * 0.95f + (float) last * 0.05f);
        figure.smoothed.store(smoothed, std::memory_order_relaxed);
    }

    // A tick is a nanosecond, whichever clock is read.
    static constexpr double secondsPerTick = 1.0e-9;

    /** Seconds per tick, what the load views multiply the figures by (tests may set another). */
    static inline std::atomic<double> m_scaler { secondsPerTick };

private:
    LoadFigure* m_pTarget;
    int64_t m_start;
};
} // namespace audio
} // namespace kormi
