/*
 * Opens and closes a run by swapping the calling thread's level and lap, which LoadMeasurement
 * compares and advances.
 */
#include "kormi/audio/LoadMeasurement.h"
#include "kormi/audio/MeasurementRun.h"

namespace kormi
{
namespace audio
{
MeasurementRun::MeasurementRun(int64_t start) noexcept
{
    auto& run = detail::t_run;
    m_savedLevel = run.level;
    m_savedLap = run.lap;
    // A run opened at depth 2 gets level 2, so only measurements started at depth 2 chain.
    run.level = run.depth;
    run.lap = start;
}

MeasurementRun::~MeasurementRun()
{
    auto& run = detail::t_run;
    run.level = m_savedLevel;
    run.lap = m_savedLap;
}

int64_t MeasurementRun::lap() const noexcept
{
    return detail::t_run.lap;
}

void MeasurementRun::restart(int64_t start) noexcept
{
    detail::t_run.lap = start;
}
} // namespace audio
} // namespace kormi
