/*
 * Gives each voice a multiplier that depends on how long after its note-on it is first evaluated.
 * noteOn stores the sample clock, the first nextMultiplier turns the elapsed time into a position,
 * and later calls keep that position for the rest of the note.
 */
#include "ombrix/modulator/Attenuation.h"

#include "ombrix/Layer.h"

namespace ombrix
{
Modulator::Attenuation::Attenuation(Entity* ownerEntity, Parameter<float> const* targetParameter)
    : MultiplierModulator(ownerEntity, targetParameter, Curve, Intensity)
{
    m_name = "Attenuation";
    addParameter<float>(Time, "Time", Parameter<float>::Time, 8.0f, 0.01f, 20.0f, 0.001f, 1)
        .addParameter<float>(Curve, "Curve", Parameter<float>::Curve, 0.0f, -20.0f, 20.0f, 0.01f, 1)
        .addParameter<float>(Intensity, "Intensity", Parameter<float>::Intensity, 1.0f, -1.0f, 1.0f, 0.01f, 1);
}

std::int64_t Modulator::Attenuation::now() const
{
    auto const* l = layer();
    return l != nullptr ? l->samplePosition() : 0;
}

void Modulator::Attenuation::noteOn(Contexter* c, juce::MidiMessage const&)
{
    if (auto* x = contextOf<Cxt>(c, index))
    {
        x->noteOnSample = now();
        x->position = -1.0f;
        x->hasCached = false;
    }
}

float Modulator::Attenuation::nextMultiplier(Contexter* c)
{
    bool const changed = m_intensity.next(c, floatValue(Intensity));
    auto* x = contextOf<Cxt>(c, index);
    if (x == nullptr)
        return 1.0f;
    if (x->noteOnSample >= 0)
    {
        double const elapsedMs =
            sampleRate > 0.0 ? static_cast<double>(now() - x->noteOnSample) * 1000.0 / sampleRate : 0.0;
        // 1 when evaluated at once, 0 from Time onwards: 2 s after the note-on with a Time of 8 s
        // gives 0.75.
        x->position = static_cast<float>(1.0 - std::min(1.0, elapsedMs / (floatValue(Time) * 1000.0)));
        x->noteOnSample = -1;
        x->cached = shaped(x->position, m_intensity.value());
        x->hasCached = true;
        return x->cached;
    }
    // No note-on has reached this context yet, so the multiplier is neutral.
    if (x->position < 0.0f)
        return 1.0f;
    // The position is fixed, so only a changed intensity calls for a new value.
    if (changed || !x->hasCached)
    {
        x->cached = shaped(x->position, m_intensity.value());
        x->hasCached = true;
    }
    return x->cached;
}
} // namespace ombrix
