#include "ombrix/processor/StateVariable.h"

#include "ombrix/Modulator.h"

#include <algorithm>
#include <cmath>

namespace ombrix
{
using SVF = Processor::Filter::StateVariable;

namespace
{
// The highest cutoff, as a fraction of the sample rate: just under half of it.
constexpr float kNyquistFraction = 0.49f;
// Modulation never takes the cutoff below the parameter's 20 Hz; this only keeps g positive.
constexpr float kLowestCutoff = 1.0f;
} // namespace

SVF::StateVariable()
{
    m_name = "Filter: State Variable";
    addParameter<int>(Type, "Type", 1, 0, 0, 2, 1, Parameter<int>::Choice)
        .addParameter<int>(Decibels, "Decibels", 1, 0, 0, 1, 1, Parameter<int>::Choice);
    addParameter<float>(Frequency, "Frequency", Parameter<float>::Frequency, 500.0f, 20.0f, 20000.0f, 0.01f, 1)
        .addParameter<float>(Resonance, "Resonance", Parameter<float>::Factor, 0.5f, 0.3f, 20.0f, 1e-8f, 1);
}

bool SVF::isGhost() const
{
    return modulatorsAreGhosts() && std::abs(floatValue(Frequency) - 20000.0f) < 0.0001f;
}

void SVF::prepareToPlay(double rate, int size)
{
    Processor::prepareToPlay(rate, size);
    m_cutoffValues.prepare(size);
    m_resonanceValues.prepare(size);
}

juce::String SVF::intParameterToString(int, int parameterIndex, int value) const
{
    if (parameterIndex == Type && value >= 0 && value <= 2)
        return juce::StringArray { "Low Pass", "Band Pass", "High Pass" }[value];
    if (parameterIndex == Decibels && value >= 0 && value <= 1)
        return value == 0 ? "12db" : "24db";
    return "?";
}

void SVF::adaptToMultipliers(int cls, Parameter<float> const* p, float intensity, FlexArray const& in,
                             FlexArray& out) const
{
    if (p == nullptr || in.size() == 0 || out.size() == 0)
        return;
    switch (cls)
    {
    case 0:
    case 1:
    case 3:
    case 4:
    {
        float const m = in[0];
        float const v = out[0];
        out.setSingle(intensity >= 0.0f ? v + (p->maximum - v) * m : v - (v - p->minimum) * m);
        break;
    }
    case 2:
    case 5:
    case 6:
        Entity::adaptToMultipliers(cls, p, intensity, in, out);
        break;
    case 7:
    {
        auto const& cache = p->modulationCache;
        for (size_t j = 0; j < out.size(); ++j)
        {
            float const e = in.at(j);
            out[j] = intensity >= 0.0f ? out[j] + e * (cache.maximum[j & 3] - out[j])
                                       : out[j] - e * (out[j] - cache.minimum[j & 3]);
        }
        break;
    }
    default:
        break;
    }
}

void SVF::ADSRRanges(Parameter<float> const*, float i, float* start, float* peak, float* sustain, float* releaseStart,
                     float* end) const
{
    additiveRanges(i >= 0.0f ? (i - 1.0f) + 1.0f : std::abs(i), start, peak, sustain, releaseStart, end);
}

void SVF::noteOn(Contexter* c, juce::MidiMessage const&)
{
    if (auto* x = contextOf<Cxt>(c, index))
        for (auto& channel : x->channels)
            channel.stage1 = channel.stage2 = Section {};
}

void SVF::Section::process(Coefficients const& k, float* samples, int n) noexcept
{
    if (k.type < 0 || k.type > 2)
    {
        juce::FloatVectorOperations::clear(samples, n);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        float const x = samples[i];
        float const hp = k.h * (x - s1 * (k.R2 + k.g) - s2);
        float const bp = k.g * hp + s1;
        s1 = k.g * hp + bp;
        float const lp = k.g * bp + s2;
        s2 = k.g * bp + lp;
        samples[i] = k.type == 0 ? lp : (k.type == 1 ? bp : hp);
    }
}

void SVF::process(Contexter* c, juce::AudioBuffer<float>& buffer, int n)
{
    auto* x = contextOf<Cxt>(c, index);
    if (x == nullptr)
        return; // no per-voice state (a bus chain): the audio passes unchanged
    m_cutoffValues.setSingle(floatValue(Frequency));
    m_resonanceValues.setSingle(floatValue(Resonance));
    modulate(c, Frequency, m_cutoffValues, n);
    modulate(c, Resonance, m_resonanceValues, n);

    int const interval = numModulators() > 0 ? updateInterval : std::max(1, n);
    int const channels = std::min(2, buffer.getNumChannels());
    auto& k = x->coefficients;
    for (int start = 0; start < n; start += interval)
    {
        int const length = std::min(interval, n - start);
        float const f = m_cutoffValues.at(static_cast<size_t>(start));
        float const q = m_resonanceValues.at(static_cast<size_t>(start));
        bool changed = false;
        if (f != x->lastFrequency)
        {
            // tan() passes infinity at half the rate and turns negative beyond it, where
            // the recurrence grows without bound: the cutoff stays just under it.
            auto const nyquist = std::max(kNyquistFraction * static_cast<float>(sampleRate), kLowestCutoff);
            auto const cutoff = std::isfinite(f) ? std::clamp(f, kLowestCutoff, nyquist) : nyquist;
            k.g = static_cast<float>(
                std::tan(juce::MathConstants<float>::pi * cutoff / static_cast<float>(sampleRate)));
            x->lastFrequency = f;
            changed = true;
        }
        if (q != x->lastResonance)
        {
            k.R2 = 1.0f / q;
            x->lastResonance = q;
            changed = true;
        }
        if (changed)
        {
            k.h = 1.0f / (1.0f + k.R2 * k.g + k.g * k.g);
            ++x->coefficientUpdates;
        }
        if (start == 0)
            k.type = intValue(Type);
        bool const second = intValue(Decibels) == 1;
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* samples = buffer.getWritePointer(ch) + start;
            x->channels[ch].stage1.process(k, samples, length);
            if (second)
                x->channels[ch].stage2.process(k, samples, length);
        }
    }
}
} // namespace ombrix
