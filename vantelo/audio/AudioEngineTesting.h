#pragma once

#include "vantelo/audio/AudioEngine.h"

#include <cstdint>

namespace vantelo
{
/*  Tests' hold on one engine's threading: what the engine would otherwise measure or
    decide for itself. Only tests include this; the application leaves every value as the
    engine starts it.

    The wake cost and the refusal are read when prepareToPlay starts the threads, so set
    them before it; the others are read by the device thread in every block and may
    change between blocks. Any thread.
*/
class AudioEngineTesting
{
public:
    using LayerTime = AudioEngine::LayerTime;

    explicit AudioEngineTesting(AudioEngine& engine) noexcept : m_engine(engine) {}

    /** Behave as a system that refuses real-time threads: the workers start as ordinary ones. */
    void refuseRealtime(bool refuse) noexcept { m_engine.m_refuseRealtime.store(refuse); }
    /** A wake cost (host ticks) to use instead of the measured one; -1 measures it. */
    void setWakeCost(int64_t ticks) noexcept { m_engine.m_wakeCostOverride.store(ticks); }
    /** Spread every layer the wake cost allows, whether spreading paid or not. */
    void keepSpreading(bool keep) noexcept { m_engine.m_keepSpreading.store(keep); }
    /*  The time of a layer (host ticks) the spread check judges, from the layer, the threads
        it used and the measured time; null judges the measured time. Called on the device thread.
    */
    void setLayerTime(LayerTime layerTime) noexcept { m_engine.m_layerTime.store(layerTime); }
    /*  Called on the device thread after it woke the workers for a layer, before it claims
        nodes; null calls nothing.
    */
    void setAfterWakes(void (*afterWakes)()) noexcept { m_engine.m_afterWakes.store(afterWakes); }

private:
    AudioEngine& m_engine;
};
} // namespace vantelo
