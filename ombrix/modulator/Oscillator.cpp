#include "ombrix/modulator/Oscillator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace ombrix
{
namespace
{
using Cxt = Modulator::Oscillator::Cxt;
constexpr float twoPi = 6.2831855f;

float triangleAt(float x)
{
    return x < 0.5f ? 4.0f * x - 1.0f : 1.0f - 4.0f * (x - 0.5f);
}

// Each wave is a phase step and the value at the phase; a sample takes one step and
// then the value. The loops below keep the phase in a local and read the motion from a
// copy: stepping the context in place would store and reload the phase on every sample
// (the output may alias it), which doubles the length of the chain each step waits on.
struct Motion
{
    float increment, direction, width;
};

Motion motionOf(Cxt const& c)
{
    return { c.increment, c.direction, c.width };
}

float sineAdvance(float phase, float step)
{
    phase += step;
    if (phase >= twoPi)
        phase -= twoPi;
    if (phase < 0.0f)
        phase += twoPi;
    return phase;
}
float sineStep(float phase, Motion const& m)
{
    return sineAdvance(phase, m.increment * twoPi);
}
float sineValue(float phase, Motion const&)
{
    return std::sin(phase);
}

/** A step of a phase that runs over [0, 1): past the top (at it too when Inclusive) it
    comes back by one, below 0 it goes up by one. */
template <bool Inclusive>
float unitAdvance(float phase, float step)
{
    phase += step;
    if (Inclusive ? phase >= 1.0f : phase > 1.0f)
        phase -= 1.0f;
    if (phase < 0.0f)
        phase += 1.0f;
    return phase;
}

float triangleStep(float phase, Motion const& m)
{
    return unitAdvance<false>(phase, m.increment);
}
float triangleValue(float phase, Motion const&)
{
    return triangleAt(phase);
}

float squareStep(float phase, Motion const& m)
{
    return unitAdvance<true>(phase, m.increment);
}
float squareValue(float phase, Motion const&)
{
    return phase < 0.5f ? 1.0f : -1.0f;
}

float sawStep(float phase, Motion const& m)
{
    return unitAdvance<false>(phase, m.direction * m.increment);
}
float sawValue(float phase, Motion const&)
{
    return 2.0f * phase - 1.0f;
}

float pulseValue(float phase, Motion const& m)
{
    return phase < m.width ? 1.0f : -1.0f;
}

/** A wave type outside the five (a damaged file): the oscillator stays at 0. */
float silentStep(float phase, Motion const&)
{
    return phase;
}
float silentValue(float, Motion const&)
{
    return 0.0f;
}

using StepFn = float (*)(float, Motion const&);
using ValueFn = float (*)(float, Motion const&);

/** Writes the wave's next n values, each before the step that follows it. */
template <StepFn Step, ValueFn Value>
void samples(Cxt& c, float* out, int n)
{
    Motion const m = motionOf(c);
    float phase = c.phase;
    float value = c.value;
    for (int j = 0; j < n; ++j)
    {
        out[j] = value;
        phase = Step(phase, m);
        value = Value(phase, m);
    }
    c.phase = phase;
    c.value = value;
}

template <StepFn Step, ValueFn Value>
void skipSamples(Cxt& c, int n)
{
    if (n <= 0)
        return;
    Motion const m = motionOf(c);
    float phase = c.phase;
    for (int j = 0; j < n; ++j)
        phase = Step(phase, m);
    c.phase = phase;
    c.value = Value(phase, m);
}

/** The sine's skip: its phase steps taken in runs (sinePhaseAfter). */
void skipSine(Cxt& c, int n)
{
    if (n <= 0)
        return;
    c.phase = Modulator::Oscillator::sinePhaseAfter(c.phase, c.increment * twoPi, n, c.sineRun);
    c.value = sineValue(c.phase, motionOf(c));
}

template <StepFn Step, ValueFn Value>
void setWave(Cxt& c)
{
    c.wave = samples<Step, Value>;
    c.skip = skipSamples<Step, Value>;
    c.value = Value(c.phase, motionOf(c));
}
} // namespace

namespace
{
/** 2^e as a double, for e within a double's normal exponents. */
double powerOfTwo(int e) noexcept
{
    return std::bit_cast<double>(static_cast<std::uint64_t>(e + 1023) << 52);
}
} // namespace

float Modulator::Oscillator::sinePhaseAfter(float phase, float step, int n) noexcept
{
    SineRun none;
    return sinePhaseAfter(phase, step, n, none);
}

float Modulator::Oscillator::sinePhaseAfter(float phase, float step, int n, SineRun& run) noexcept
{
    // The run that ended at this very phase with this step: every quantity below is the
    // same again but the units, which are the run's.
    if (n > 0 && phase == run.phase && step == run.step && run.room >= run.kUnits * n)
    {
        run.units += run.kUnits * n;
        run.room -= run.kUnits * n;
        run.phase = static_cast<float>(static_cast<double>(run.units) * run.unit);
        return run.phase;
    }
    run.phase = std::numeric_limits<float>::quiet_NaN();
    // Inside one power of two [2^(e-1), 2^e) the floats are the multiples of one unit
    // u = 2^(e-24), and a sum that stays there rounds to a multiple of it: phase + step
    // becomes phase + k u with k the nearest integer to step / u, the same k for every
    // step of the run (unless step / u lies exactly half-way, where the rounding to even
    // depends on the phase). So m steps that stay in the power of two and below 2 pi,
    // where the wrap begins, add exactly m k u. Everything else goes step by step.
    // Scaling by a power of two is exact, so every quotient below is a product, and the
    // quotients that are whole numbers are taken as integers.
    while (n > 0)
    {
        if (phase >= 0x1p-100f && phase < twoPi && step > 0.0f && step < twoPi)
        {
            // phase is a normal float: its exponent field gives e (phase = f 2^e, f in [0.5, 1)).
            int const e = static_cast<int>((std::bit_cast<std::uint32_t>(phase) >> 23) & 0xffu) - 126;
            double const unit = powerOfTwo(e - 24);
            double const perUnit = powerOfTwo(24 - e);
            double const q = static_cast<double>(step) * perUnit; // step / unit
            if (q < 0x1p24)
            {
                auto const whole = static_cast<std::int64_t>(q); // floor: q is not negative
                double const fraction = q - static_cast<double>(whole);
                if (fraction != 0.5)
                {
                    std::int64_t const kUnits = fraction > 0.5 ? whole + 1 : whole; // the nearest integer
                    if (kUnits == 0)
                        return phase; // every step rounds back to the phase itself
                    // phase / unit is phase's 24-bit significand; 2 pi / unit is a whole number
                    // too (its float has no bits below 2^-21 and unit is at most 2^-21).
                    auto const units = static_cast<std::int64_t>(static_cast<double>(phase) * perUnit);
                    double const wrap = static_cast<double>(twoPi) * perUnit;
                    auto wrapAt = static_cast<std::int64_t>(wrap);
                    if (static_cast<double>(wrapAt) < wrap)
                        ++wrapAt; // the ceiling, should 2 pi / unit not be whole
                    std::int64_t const limit = std::min<std::int64_t>(std::int64_t { 1 } << 24, wrapAt);
                    std::int64_t const room = limit - 1 - units;
                    // The whole rest in one run when it fits (no division needed).
                    std::int64_t const m = room >= kUnits * n ? n : std::min<std::int64_t>(room / kUnits, n);
                    if (m >= 1)
                    {
                        phase = static_cast<float>(static_cast<double>(units + kUnits * m) * unit);
                        n -= static_cast<int>(m);
                        if (n == 0)
                            run = { phase, step, unit, units + kUnits * m, kUnits, room - kUnits * m };
                        continue;
                    }
                }
            }
        }
        phase = sineAdvance(phase, step);
        --n;
    }
    return phase;
}

Modulator::Oscillator::Oscillator(Entity* ownerEntity, Parameter<float> const* targetParameter)
    : Modulator(ownerEntity, targetParameter)
{
    m_name = "Oscillator";
    addParameter<int>(Type, "Type", 1, 0, 0, 4, 1, Parameter<int>::Choice)
        .addParameter<int>(Range, "Range", 1, 0, 0, 1, 1, Parameter<int>::Choice);
    using F = Parameter<float>;
    addParameter<float>(Frequency, "Frequency", F::Rate, 1.0f, 0.01f, 50.0f, 1e-8f, 1)
        .addParameter<float>(Offset, "Offset", F::Time, 0.0f, 0.0f, 20.0f, 1e-38f, 1)
        .addParameter<float>(Direction, "Direction", F::Linear, 1.0f, -1.0f, 1.0f, 0.001f, 1)
        .addParameter<float>(Width, "Width", F::Plain, 0.5f, 0.0f, 1.0f, 0.001f, 1)
        .addParameter<float>(Intensity, "Intensity", F::Intensity, 1.0f, -1.0f, 1.0f, 0.01f, 1);
}

bool Modulator::Oscillator::isGhost() const
{
    return std::abs(floatValue(Intensity)) < 0.0001f;
}

void Modulator::Oscillator::prepareToPlay(double rate, int size)
{
    Modulator::prepareToPlay(rate, size);
    m_output.prepare(size);
    for (auto& a : m_parameterValues)
        a.prepare(1);
    m_parameterValues[Intensity].prepare(size);
}

juce::String Modulator::Oscillator::intParameterToString(int, int parameterIndex, int value) const
{
    if (parameterIndex == Type && value >= 0 && value <= 4)
        return juce::StringArray { "Sine", "Triangle", "Square", "Saw", "Pulse" }[value];
    if (parameterIndex == Range && value >= 0 && value <= 1)
        return value == 0 ? "B-Polar" : "U-Polar";
    return "?";
}

bool Modulator::Oscillator::canModulateParameter(int cls, int parameterId) const
{
    bool const notPerSample = cls < 5 || cls > 7;
    switch (parameterId)
    {
        case Frequency:
        case Offset: return notPerSample;
        case Intensity: return true;
        default: return false;
    }
}

void Modulator::Oscillator::noteOn(Contexter* c, juce::MidiMessage const&)
{
    auto* x = contextOf<Cxt>(c, index);
    if (x == nullptr)
        return;
    for (unsigned i = 0; i < 5; ++i)
    {
        auto& values = m_parameterValues[i];
        values.setSingle(floatValue(i));
        for (int k = 0; k < numModulators(); ++k)
        {
            auto* m = modulator(k);
            int const cls = m->getClass();
            if (!m->isBypassed() && m->target != nullptr && m->target->id == i && (cls < 5 || cls > 7))
                m->nextValues(c, values, 1);
        }
    }
    int const type = intValue(Type);
    bool const unipolar = intValue(Range) == 1;
    x->phase = m_parameterValues[Offset].at(0);
    if (unipolar && type == Sine)
        x->phase += 4.712389f;
    if (unipolar && type == Triangle)
        x->phase += 1.0f;
    x->increment = m_parameterValues[Frequency].at(0) / static_cast<float>(sampleRate);
    x->direction = m_parameterValues[Direction].at(0);
    x->width = m_parameterValues[Width].at(0);
    switch (type)
    {
        case Sine:
            setWave<sineStep, sineValue>(*x);
            x->skip = skipSine;
            break;
        case Triangle: setWave<triangleStep, triangleValue>(*x); break;
        case Square: setWave<squareStep, squareValue>(*x); break;
        case Saw: setWave<sawStep, sawValue>(*x); break;
        case Pulse: setWave<squareStep, pulseValue>(*x); break;
        default: setWave<silentStep, silentValue>(*x); break;
    }
    if (target != nullptr)
        target->refreshModulationCache();
    floatParameter(Intensity)->refreshModulationCache();
}

void Modulator::Oscillator::nextValues(Contexter* c, FlexArray& out, int n)
{
    if (leader != nullptr)
        return;
    auto* x = contextOf<Cxt>(c, index);
    if (x == nullptr || x->wave == nullptr)
        return;
    auto& intensity = m_parameterValues[Intensity];
    intensity.setSingle(floatValue(Intensity));
    modulate(c, Intensity, intensity, n);

    out.widen(n);
    bool const unipolar = intValue(Range) == 1;
    m_output.resize(static_cast<size_t>(FlexArray::roundUpToFour(n)));
    float* values = m_output.data();
    x->wave(*x, values, n);
    if (unipolar)
        for (int j = 0; j < n; ++j)
            values[j] = (values[j] + 1.0f) * 0.5f;
    if (intensity.isSingle())
    {
        float const depth = std::abs(intensity.at(0));
        for (int j = 0; j < n; ++j)
            values[j] *= depth;
    }
    else
    {
        for (int j = 0; j < n; ++j)
            values[j] *= std::abs(intensity.at(static_cast<size_t>(j)));
    }
    for (size_t j = static_cast<size_t>(n); j < m_output.size(); ++j)
        m_output[j] = 0.0f;
    if (owner != nullptr)
        owner->adaptToMultipliers(OscillatorClass, target, intensity.at(0), m_output, out);
}

void Modulator::Oscillator::nextFirstValue(Contexter* c, FlexArray& out, int n)
{
    if (leader != nullptr)
        return;
    auto* x = contextOf<Cxt>(c, index);
    if (x == nullptr || x->wave == nullptr || x->skip == nullptr || n <= 0)
    {
        Modulator::nextFirstValue(c, out, n);
        return;
    }
    auto& intensity = m_parameterValues[Intensity];
    intensity.setSingle(floatValue(Intensity));
    modulate(c, Intensity, intensity, n);

    // nextValues' first value, with the same arithmetic; the block's other values are
    // skipped, the phase takes all its steps.
    float v = x->value;
    x->skip(*x, n);
    if (intValue(Range) == 1)
        v = (v + 1.0f) * 0.5f;
    v *= std::abs(intensity.at(0));
    m_output.setSingle(v);
    if (owner != nullptr)
        owner->adaptToMultipliers(OscillatorClass, target, intensity.at(0), m_output, out);
}
} // namespace ombrix
