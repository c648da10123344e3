#include "kormi/audio/LoadMeasurement.h"
#include "kormi/audio/MeasurementRun.h"

#include <time.h>

namespace kormi
{
namespace audio
{
namespace
{
// CLOCK_MONOTONIC counts nanoseconds: one tick is a nanosecond.
constexpr double secondsPerTick = 1.0e-9;

/*  The calling thread's measurements: how deeply they nest now, the level of the open
    run (-1: none) and where its latest measurement ended.
*/
struct ThreadRun
{
    int depth = 0;
    int level = -1;
    int64_t lap = 0;
};
thread_local ThreadRun t_run;
} // namespace

LoadMeasurement::LoadMeasurement(LoadFigure& target) noexcept
    : m_pTarget(&target)
{
    if (m_scaler.load(std::memory_order_relaxed) == 0.0)
        m_scaler.store(secondsPerTick, std::memory_order_relaxed);
    auto& run = t_run;
    m_start = run.level == run.depth ? run.lap : now();
    ++run.depth;
}

LoadMeasurement::~LoadMeasurement()
{
    // Runs opened inside this measurement are closed by now, so the level is as it was
    // when the measurement started.
    auto& run = t_run;
    --run.depth;
    int64_t const end = now();
    if (run.level == run.depth)
        run.lap = end;
    fold(*m_pTarget, end - m_start);
}

MeasurementRun::MeasurementRun(int64_t start) noexcept
{
    auto& run = t_run;
    m_savedLevel = run.level;
    m_savedLap = run.lap;
    run.level = run.depth;
    run.lap = start;
}

MeasurementRun::~MeasurementRun()
{
    auto& run = t_run;
    run.level = m_savedLevel;
    run.lap = m_savedLap;
}

int64_t MeasurementRun::lap() const noexcept
{
    return t_run.lap;
}

void MeasurementRun::restart(int64_t start) noexcept
{
    t_run.lap = start;
}

int64_t LoadMeasurement::now() noexcept
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t) ts.tv_sec * 1000000000LL + (int64_t) ts.tv_nsec;
}

void LoadMeasurement::fold(LoadFigure& figure, int64_t elapsed) noexcept
{
    const int64_t last = elapsed < 1 ? 1 : elapsed;
    const int64_t old = figure.smoothed.load(std::memory_order_relaxed);
    figure.last.store(last, std::memory_order_relaxed);

    // last / old > 2 or old / last > 2 (integer quotients, nothing jumps for old <= 0),
    // without the two divisions: for whole numbers a / b >= 3 exactly when a / 3 >= b.
    const bool jump = old > 0 && (last / 3 >= old || old / 3 >= last);
    int64_t smoothed;
    if (jump)
        smoothed = last;
    else if (old < last)
        smoothed = (int64_t) ((float) old * 0.9f + (float) last * 0.1f);
    else
        smoothed = (int64_t) ((float) old * 0.95f + (float) last * 0.05f);
    figure.smoothed.store(smoothed, std::memory_order_relaxed);
}
} // namespace audio
} // namespace kormi
