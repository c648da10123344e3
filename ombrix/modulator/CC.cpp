/*
 * Reads one controller from a shared table and shapes it into a multiplier, with no state per
 * voice.
 */
#include "ombrix/modulator/CC.h"

namespace ombrix
{
Modulator::CC::CC(Entity* ownerEntity, Parameter<float> const* targetParameter)
    : MultiplierModulator(ownerEntity, targetParameter, Curve, Intensity)
{
    m_name = "CC";
    addParameter<int>(Number, "Number", 1, 1, 0, 127, 1, Parameter<int>::Number);
    addParameter<float>(Curve, "Curve", Parameter<float>::Curve, 0.0f, -20.0f, 20.0f, 0.01f, 1)
        .addParameter<float>(Intensity, "Intensity", Parameter<float>::Intensity, 1.0f, -1.0f, 1.0f, 0.01f, 1);
}

float Modulator::CC::nextMultiplier(Contexter* c)
{
    m_intensity.next(c, floatValue(Intensity));
    if (m_controllerValues == nullptr)
        return 1.0f;
    // The limits keep the index within the table's 128 entries. A controller value of 64 then
    // enters the curve as about 0.504.
    int const number = juce::jlimit(0, 127, intValue(Number));
    return shaped(m_controllerValues[number] / 127.0, m_intensity.value());
}
} // namespace ombrix
