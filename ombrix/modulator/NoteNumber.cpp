/*
 * Remembers the key each voice was struck with and bends the target value by its distance from the
 * centre note. noteOn stores the key in the voice's context, and nextValues reads it back and
 * replaces out with one interpolated value. The result is already in the target's own units, so it
 * does not pass through adaptToMultipliers.
 */
#include "ombrix/modulator/NoteNumber.h"

#include <cmath>

namespace ombrix
{
Modulator::NoteNumber::NoteNumber(Entity* ownerEntity, Parameter<float> const* targetParameter)
    : Modulator(ownerEntity, targetParameter)
{
    m_name = "Note Number";
    using F = Parameter<float>;
    addParameter<float>(Note, "Note Number", F::NoteNumber, 60.0f, 0.0f, 127.0f, 1.0f, 1)
        .addParameter<float>(CurveL, "CurveL", F::Curve, 0.0f, -20.0f, 20.0f, 0.01f, 0)
        .addParameter<float>(CurveR, "CurveR", F::Curve, 0.0f, -20.0f, 20.0f, 0.01f, 0)
        .addParameter<float>(Intensity, "Intensity", F::Intensity, 1.0f, -1.0f, 1.0f, 0.01f, 1);
}

bool Modulator::NoteNumber::isGhost() const
{
    return std::abs(floatValue(Intensity)) < 0.0001f;
}

void Modulator::NoteNumber::prepareToPlay(double rate, int size)
{
    Modulator::prepareToPlay(rate, size);
    m_values.prepare(1);
    m_intensity.prepare(size);
}

bool Modulator::NoteNumber::canModulateParameter(int cls, int parameterId) const
{
    return parameterId == Intensity && (cls < 5 || cls > 7);
}

void Modulator::NoteNumber::noteOn(Contexter* c, juce::MidiMessage const& m)
{
    if (auto* x = contextOf<Cxt>(c, index))
        x->note = m.getRawDataSize() > 1 ? m.getRawData()[1] : 0;
}

void Modulator::NoteNumber::nextValues(Contexter* c, FlexArray& out, int)
{
    if (leader != nullptr || target == nullptr || out.size() == 0)
        return;
    m_intensity.next(c, floatValue(Intensity));
    float const i = m_intensity.value();
    if (std::abs(i) < 0.0001f)
        return;
    auto* x = contextOf<Cxt>(c, index);
    if (x == nullptr)
        return;
    float lo = target->minimum, hi = target->maximum;
    if (target->type == Parameter<float>::Intensity)
    {
        // An intensity target stays on its own side of zero: at -0.4 the bounds are -1 and 0, so
        // tracking cannot flip its sign.
        lo = target->value < 0.0f ? -1.0f : 0.0f;
        hi = target->value < 0.0f ? 0.0f : 1.0f;
    }
    double const centre = std::round(static_cast<double>(floatValue(Note)));
    double const nn = x->note;
    double const v = out[0];
    double result;
    if (nn > centre)
    {
        // e is the value reached at note 128. With bounds 0 to 1, v 0.5, intensity 1 and centre
        // 60, note 94 gives 1 - 0.5 * 34 / 68 = 0.75.
        double const e = i >= 0.0f ? v + i * (hi - v) : v - std::abs(i) * (v - lo);
        result = e + (v - e) * (128.0 - nn) / (128.0 - centre);
    }
    else
    {
        double const e = i >= 0.0f ? v - i * (v - lo) : v + std::abs(i) * (hi - v);
        // With the centre at 0 only note 0 gets here, and the test avoids dividing by zero.
        result = centre == 0.0 ? e : e + (v - e) * nn / centre;
    }
    out.setSingle(static_cast<float>(result));
}
} // namespace ombrix
