/*
 * Transposes a voice by multiplying its pitch ratios by two to the power of semitones over 12.
 * Both ratio methods start from the sum of the two parameters and let modulation act on it, one
 * for a whole block and one for its first sample. The sum lives in a shared scratch array that
 * prepareToPlay has to size first.
 */
#include "ombrix/processor/Pitch.h"

#include "ombrix/Modulator.h"

#include <cmath>

namespace ombrix
{
Processor::Pitch::Pitch()
{
    m_name = "Pitch";
    addParameter<float>(Semitones, "Semitones", Parameter<float>::Semitones, 0.0f, -12.0f, 12.0f, 1.0f, 1)
        .addParameter<float>(Cents, "Cents", Parameter<float>::FineSemitones, 0.0f, -1.0f, 1.0f, 0.001f, 1);
}

bool Processor::Pitch::isGhost() const
{
    // Each value is tested by itself, so 1 semitone with a fine offset of -1 is no ghost although
    // the two cancel out.
    return modulatorsAreGhosts() && std::abs(floatValue(Semitones)) < 0.0001f && std::abs(floatValue(Cents)) < 0.0001f;
}

void Processor::Pitch::prepareToPlay(double rate, int size)
{
    Processor::prepareToPlay(rate, size);
    m_semitoneValues.prepare(size);
}

void Processor::Pitch::modulatedRange(Parameter<float> const*, float& low, float& high) const
{
    low = floatValue(Semitones) - floatValue(Cents) - 12.0f;
    high = floatValue(Semitones) + floatValue(Cents) + 12.0f;
}

void Processor::Pitch::adaptToMultipliers(int cls, Parameter<float> const* p, float intensity, FlexArray const& in,
                                          FlexArray& out) const
{
    if (p == nullptr || in.size() == 0 || out.size() == 0)
        return;
    // Only the sign of the intensity counts here, as it picks the bound. With the range of -12 to
    // 12, an input of 0.5 adds 6 semitones for a positive intensity and -6 for a negative one.
    float const bound = intensity >= 0.0f ? p->maximum : p->minimum;
    // These classes contribute value by value; for the others the first value stands for the whole
    // block.
    if (cls >= 5 && cls <= 7)
    {
        for (size_t i = 0; i < out.size(); ++i)
            out[i] += in.at(i) * bound;
    }
    else
    {
        out.setSingle(out[0] + in[0] * bound);
    }
}

void Processor::Pitch::ADSRRanges(Parameter<float> const*, float i, float* start, float* peak, float* sustain,
                                  float* releaseStart, float* end) const
{
    additiveRanges(std::abs(i), start, peak, sustain, releaseStart, end);
}

void Processor::Pitch::processPitchRatios(Contexter* c, FlexArray& ratios, int n)
{
    m_semitoneValues.setSingle(floatValue(Semitones) + floatValue(Cents));
    modulate(c, Semitones, m_semitoneValues, n);
    // exp2f is std::pow(2.0f, x) to the bit over four octaves either way (checked for
    // every float), at a fraction of its cost: it runs per sample under a pitch LFO.
    if (m_semitoneValues.isSingle())
    {
        // An unmodulated or block-constant sum needs one power for all ratios: 7 semitones give
        // about 1.498, and -12 give 0.5.
        float const factor = std::exp2(m_semitoneValues.at(0) / 12.0f);
        juce::FloatVectorOperations::multiply(ratios.data(), factor, static_cast<int>(ratios.size()));
        return;
    }
    // The factors differ per sample from here on, so ratios needs n places before the loop indexes
    // it.
    ratios.widen(n);
    for (int i = 0; i < n; ++i)
    {
        auto const k = static_cast<size_t>(i);
        ratios[k] *= std::exp2(m_semitoneValues.at(k) / 12.0f);
    }
}

void Processor::Pitch::processFirstPitchRatio(Contexter* c, FlexArray& ratios, int n)
{
    m_semitoneValues.setSingle(floatValue(Semitones) + floatValue(Cents));
    modulateFirst(c, Semitones, m_semitoneValues, n);
    // One factor for the first sample: what processPitchRatios multiplies ratios[0] by.
    float const factor = std::exp2(m_semitoneValues.at(0) / 12.0f);
    // A single ratio is written back as a single one, so the array keeps its form.
    if (ratios.isSingle())
        ratios.setSingle(ratios.at(0) * factor);
    else
        ratios[0] *= factor;
}
} // namespace ombrix
