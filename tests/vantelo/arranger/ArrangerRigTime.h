#pragma once

#include "support/arranger/ArrangerRig.h"
#include "vantelo/arranger/ArrangerInstructions.h"

#include <memory>
#include <vector>

namespace testing_support
{
/** Samples the rig has rendered. */
inline long renderedSamples(ArrangerRig const& rig)
{
    return (long) rig.m_played.size() * rig.m_blockSize;
}

/** Renders whole blocks until the rig has rendered past the sample of `tick` (PPQ 768, 120 bpm, 48 kHz). */
inline void renderUntil(ArrangerRig& rig, double tick)
{
    while (renderedSamples(rig) < sampleOf(tick))
        rig.render(1);
}

/** An instruction list holding the items in order. */
inline std::shared_ptr<vantelo::Arranger::Instructions>
listOf(std::vector<std::unique_ptr<vantelo::Arranger::Instruction const>> items)
{
    auto list = std::make_shared<vantelo::Arranger::Instructions>();
    for (auto& item : items)
        list->add(std::move(item));
    return list;
}
} // namespace testing_support
