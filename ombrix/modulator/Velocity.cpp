/*
 * Turns the strike velocity into a multiplier through the shared curve and intensity of
 * MultiplierModulator. noteOn records the velocity and drops the cached result, and nextMultiplier
 * refills it on demand.
 */
#include "ombrix/modulator/Velocity.h"

#include <cmath>

namespace ombrix
{
Modulator::Velocity::Velocity(Entity* ownerEntity, Parameter<float> const* targetParameter)
    : MultiplierModulator(ownerEntity, targetParameter, Curve, Intensity)
{
    m_name = "Velocity";
    addParameter<float>(Curve, "Curve", Parameter<float>::Curve, 0.0f, -20.0f, 20.0f, 0.01f, 1)
        .addParameter<float>(Intensity, "Intensity", Parameter<float>::Intensity, 1.0f, -1.0f, 1.0f, 0.01f, 1);
}

void Modulator::Velocity::noteOn(Contexter* c, juce::MidiMessage const& m)
{
    if (auto* x = contextOf<Cxt>(c, index))
    {
        x->velocity = m.isNoteOnOrOff() ? static_cast<float>(m.getVelocity()) : 0.0f;
        x->hasCached = false;
    }
}

float Modulator::Velocity::nextMultiplier(Contexter* c)
{
    bool const changed = m_intensity.next(c, floatValue(Intensity));
    auto* x = contextOf<Cxt>(c, index);
    if (x == nullptr)
        return 0.0f;
    if (!changed && x->hasCached)
        return x->cached;
    float const m = shaped(std::trunc(x->velocity) / 127.0, m_intensity.value());
    // Only a result from a call where next() reported no change is kept, so a value shaped by a
    // moving intensity never enters the cache.
    if (!changed)
    {
        x->cached = m;
        x->hasCached = true;
    }
    return m;
}
} // namespace ombrix
