#include "kormi/audio/LoadMeasurement.h"

#include <time.h>

namespace kormi
{
namespace audio
{
namespace
{
// CLOCK_MONOTONIC counts nanoseconds: one tick is a nanosecond.
constexpr double secondsPerTick = 1.0e-9;
} // namespace

LoadMeasurement::LoadMeasurement(LoadFigure& target) noexcept
    : m_pTarget(&target)
{
    if (m_scaler.load(std::memory_order_relaxed) == 0.0)
        m_scaler.store(secondsPerTick, std::memory_order_relaxed);
    m_start = now();
}

LoadMeasurement::~LoadMeasurement()
{
    fold(*m_pTarget, now() - m_start);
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

    const int64_t up = old != 0 ? last / old : 0;
    const int64_t down = old / last;
    int64_t smoothed;
    if (up > 2 || down > 2)
        smoothed = last;
    else if (old < last)
        smoothed = (int64_t) ((float) old * 0.9f + (float) last * 0.1f);
    else
        smoothed = (int64_t) ((float) old * 0.95f + (float) last * 0.05f);
    figure.smoothed.store(smoothed, std::memory_order_relaxed);
}
} // namespace audio
} // namespace kormi
