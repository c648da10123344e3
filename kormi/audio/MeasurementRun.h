#pragma once

#include "kormi/audio/LoadMeasurement.h"

#include <cstdint>

namespace kormi
{
namespace audio
{
/*  A run of load measurements made one after the other on the calling thread.

    Reading the clock is not free (about 0.1 us on a virtual machine). A renderer that
    times a run of pieces of work in turn opens a MeasurementRun around them: inside it,
    each LoadMeasurement made at the run's own nesting level starts where the previous
    one ended, so each piece costs one clock read instead of two. What the renderer does
    between two pieces (finding the next one) is counted with the next piece.
    Measurements nested inside a piece read the clock twice, as outside any run.

    Runs nest; each thread has its own. Never allocates; safe on the audio threads.
*/
class MeasurementRun
{
public:
    /** Opens a run from `start`, a clock reading the caller already has. */
    explicit MeasurementRun(int64_t start) noexcept;
    MeasurementRun() noexcept : MeasurementRun(LoadMeasurement::now()) {}
    ~MeasurementRun();

    MeasurementRun(const MeasurementRun&) = delete;
    MeasurementRun& operator=(const MeasurementRun&) = delete;

    /** The end of the latest measurement of this run (its start while there is none). */
    int64_t lap() const noexcept;
    /** Moves the run on to a clock reading taken outside any measurement. */
    void restart(int64_t start) noexcept;

private:
    int m_savedLevel;
    int64_t m_savedLap;
};
} // namespace audio
} // namespace kormi
