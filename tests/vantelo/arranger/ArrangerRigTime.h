#pragma once

#include "support/arranger/ArrangerRig.h"

namespace testing_support
{
/** Samples the rig has rendered. */
inline long renderedSamples(ArrangerRig const& rig) { return (long)rig.m_played.size() * rig.m_blockSize; }

/** Renders whole blocks until the rig has rendered past the sample of `tick` (PPQ 768, 120 bpm, 48 kHz). */
inline void renderUntil(ArrangerRig& rig, double tick)
{
    while (renderedSamples(rig) < sampleOf(tick))
        rig.render(1);
}
} // namespace testing_support
