/*
 * Turns MIDI pressure into a smoothed multiplier for each voice. noteOn stores the key and drops
 * the old ramp, midiMessage aims the ramp at a new pressure, and nextMultiplier moves it on by one
 * block. The ramp lives in the voice's Cxt and runs in raw MIDI units, 0 to 127.
 */
#include "ombrix/modulator/Aftertouch.h"

#include <cmath>

namespace ombrix
{
Modulator::Aftertouch::Aftertouch(Entity* ownerEntity, Parameter<float> const* targetParameter)
    : MultiplierModulator(ownerEntity, targetParameter, Curve, Intensity)
{
    m_name = "Aftertouch";
    addParameter<int>(Type, "Type", 1, 0, 0, 1, 0, Parameter<int>::Choice);
    addParameter<float>(Curve, "Curve", Parameter<float>::Curve, 0.0f, -20.0f, 20.0f, 0.01f, 1)
        .addParameter<float>(Intensity, "Intensity", Parameter<float>::Intensity, 1.0f, -1.0f, 1.0f, 0.01f, 1);
}

void Modulator::Aftertouch::noteOn(Contexter* c, juce::MidiMessage const& m)
{
    if (auto* x = contextOf<Cxt>(c, index))
    {
        x->note = m.getRawDataSize() > 1 ? m.getRawData()[1] : 0;
        x->hasSmoother = false;
    }
}

void Modulator::Aftertouch::midiMessage(Contexter* c, juce::MidiMessage const& m)
{
    if (blockSize == 0 || m.getRawDataSize() < 2)
        return;
    auto* x = contextOf<Cxt>(c, index);
    if (x == nullptr)
        return;
    auto const* data = m.getRawData();
    int const status = data[0] & 0xF0;
    float pressure;
    // Key pressure counts only for the key stored by noteOn; channel pressure carries no key and
    // reaches every voice it is passed to.
    if (status == 0xA0 && intValue(Type) == 1 && m.getRawDataSize() >= 3 && data[1] == x->note)
        pressure = data[2];
    else if (status == 0xD0 && intValue(Type) == 0)
        pressure = data[1];
    else
        return;

    auto& s = x->smoother;
    if (!x->hasSmoother)
    {
        x->hasSmoother = true;
        s = Smoother {};
        // At 48 kHz this is 1536 samples. The ramp starts from 0, so the first pressure of a note
        // fades in too.
        s.rampLength = static_cast<int>(std::floor(sampleRate * 0.032));
    }
    // A repeated pressure must not restart a ramp that is already heading there.
    if (juce::approximatelyEqual(pressure, s.target))
        return;
    s.target = pressure;
    if (s.rampLength == 0)
    {
        s.current = pressure;
        s.samplesLeft = 0;
        return;
    }
    // A new target restarts the full length from wherever the ramp stands, so the value does not
    // jump.
    s.samplesLeft = s.rampLength;
    s.step = (pressure - s.current) / static_cast<float>(s.rampLength);
}

float Modulator::Aftertouch::nextMultiplier(Contexter* c)
{
    m_intensity.next(c, floatValue(Intensity));
    auto* x = contextOf<Cxt>(c, index);
    if (x == nullptr || !x->hasSmoother)
        return 0.0f;
    auto& s = x->smoother;
    int const advance = samplesThisBlock;
    // With 1536 samples left and blocks of 512, two blocks step and the third lands exactly on the
    // target, free of rounding error.
    if (s.samplesLeft > advance)
    {
        s.current += s.step * static_cast<float>(advance);
        s.samplesLeft -= advance;
    }
    else
    {
        s.current = s.target;
        s.samplesLeft = 0;
    }
    float const i = m_intensity.value();
    return std::abs(i) * static_cast<float>(curve(std::trunc(s.current) / 127.0, floatValue(Curve)));
}
} // namespace ombrix
