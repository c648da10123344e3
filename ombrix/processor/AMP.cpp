/*
 * Applies gain, pan and stereo width to a block in place, and defines how modulators act on the
 * gain and pan. process starts from the parameter values, lets modulate fold the modulators in,
 * then scales each channel and finally mixes the first two for width. adaptToMultipliers and
 * foldFactorOf hold the folding rules: one-value multipliers reach the gain through a logarithmic
 * law, unless a LinearGainScope is open on the calling thread.
 */
#include "ombrix/processor/AMP.h"

#include "ombrix/Modulator.h"
#include "ombrix/Simd.h"

#include <bit>
#include <cmath>

namespace ombrix
{
namespace
{
/** samples[i] = (samples[i] * gain(i)) * pan (or panGains[i]), in one pass: the floats
    that a gain pass and then a pan pass give. A factor that is not applied (withGain,
    withPan false) is skipped, as the passes skip it. */
template <typename Gain>
void applyGainsIn(float* samples, Gain gain, bool withGain, float pan, float const* panGains, bool withPan,
                  int n) noexcept
{
    // A table of pan gains takes precedence over the single pan factor, and withPan is not looked
    // at when there is one.
    if (panGains != nullptr)
    {
        if (withGain)
            for (int i = 0; i < n; ++i)
                samples[i] = (samples[i] * gain(i)) * panGains[i];
        else
            juce::FloatVectorOperations::multiply(samples, panGains, n);
    }
    else if (withPan)
    {
        if (withGain)
            for (int i = 0; i < n; ++i)
                samples[i] = (samples[i] * gain(i)) * pan;
        else
            juce::FloatVectorOperations::multiply(samples, pan, n);
    }
    else if (withGain)
    {
        for (int i = 0; i < n; ++i)
            samples[i] = samples[i] * gain(i);
    }
}

#if OMBRIX_SIMD_AVX
/** The same passes compiled for processors with AVX: eight samples per multiply, each
    the same float. */
template <typename Gain>
__attribute__((target("avx"), flatten)) void applyGainsAvx(float* samples, Gain gain, bool withGain, float pan,
                                                           float const* panGains, bool withPan, int n) noexcept
{
    // flatten inlines the shared loops and the gain lambda here, so that they are built for AVX;
    // as an ordinary call they would keep the baseline instructions.
    applyGainsIn(samples, gain, withGain, pan, panGains, withPan, n);
}
#endif

/** The gain factor of a one-value modulator's multiplier m. */
float gainLaw(float m) noexcept
{
    // Equals m to the power 2.665: m = 1 gives 0 dB and factor 1, m = 0.5 gives about -16 dB and
    // factor 0.158. At m = 0 the logarithm is minus infinity, which the floor below turns into 0.
    // m must not be negative, as the logarithm is then NaN.
    double const db = 53.3 * std::log10(static_cast<double>(m));
    return db <= -144.5 ? 0.0f : static_cast<float>(std::pow(10.0, 0.05 * db));
}

/** True on the thread that raised the linear law (the plots, see LinearGainScope). */
bool linearGainLaw() noexcept
{
    // The thread id is compared as well as the flag, so other threads keep the logarithmic law
    // while a scope is open.
    return Processor::AMP::m_supressLogAdaptation_S.load(std::memory_order_relaxed)
           && Processor::AMP::m_supressLogAdaptationThread_S.load(std::memory_order_relaxed)
                  == juce::Thread::getCurrentThreadId();
}

template <typename Gain>
void applyGains(float* samples, Gain gain, bool withGain, float pan, float const* panGains, bool withPan,
                int n) noexcept
{
#if OMBRIX_SIMD_AVX
    if (Simd::avx())
    {
        applyGainsAvx(samples, gain, withGain, pan, panGains, withPan, n);
        return;
    }
#endif
    applyGainsIn(samples, gain, withGain, pan, panGains, withPan, n);
}
} // namespace

// The flag and thread id are static and so shared by all AMP instances. The earlier pair is saved
// and put back by the destructor, which lets scopes nest on one thread.
Processor::AMP::LinearGainScope::LinearGainScope()
    : m_previous(m_supressLogAdaptation_S.load()), m_previousThread(m_supressLogAdaptationThread_S.load())
{
    m_supressLogAdaptationThread_S.store(juce::Thread::getCurrentThreadId());
    m_supressLogAdaptation_S.store(true);
}

Processor::AMP::LinearGainScope::~LinearGainScope()
{
    m_supressLogAdaptation_S.store(m_previous);
    m_supressLogAdaptationThread_S.store(m_previousThread);
}

Processor::AMP::AMP()
{
    m_name = "AMP";
    // The upper bound is 10^0.6, about 3.98 or +12 dB.
    addParameter<float>(Gain, "Gain", Parameter<float>::Gain, 1.0f, 0.0f, static_cast<float>(std::pow(10.0, 0.6)),
                        1e-38f, 1)
        .addParameter<float>(Pan, "Pan", Parameter<float>::Linear, 0.0f, -1.0f, 1.0f, 0.001f, 1)
        .addParameter<float>(Width, "Width", Parameter<float>::Linear, 1.0f, -2.0f, 2.0f, 0.001f, 1);
}

bool Processor::AMP::isGhost() const
{
    return modulatorsAreGhosts() && std::abs(floatValue(Gain) - 1.0f) < 0.0001f && std::abs(floatValue(Pan)) < 0.0001f
           && std::abs(floatValue(Width) - 1.0f) < 0.0001f;
}

void Processor::AMP::prepareToPlay(double rate, int size)
{
    Processor::prepareToPlay(rate, size);
    for (auto* a : { &m_gainValues, &m_panValues, &m_leftPanGains, &m_rightPanGains })
        a->prepare(size);
    // process checks the block length against this size before the width stage; releaseResources
    // empties both buffers.
    m_leftScratch.assign(static_cast<size_t>(FlexArray::roundUpToFour(size)), 0.0f);
    m_rightScratch.assign(static_cast<size_t>(FlexArray::roundUpToFour(size)), 0.0f);
}

void Processor::AMP::releaseResources()
{
    Processor::releaseResources();
    m_leftScratch = {};
    m_rightScratch = {};
}

void Processor::AMP::adaptToMultipliers(int cls, Parameter<float> const* p, float intensity, FlexArray const& in,
                                        FlexArray& out) const
{
    if (p == nullptr || in.size() == 0 || out.size() == 0)
        return;
    // The sign of the intensity acts here by choosing the bound that additive moves head for. With
    // pan 0.2, a positive intensity and a multiplier of 0.5, the pan becomes 0.2 + 0.5 * (1 - 0.2)
    // = 0.6.
    float const bound = intensity >= 0.0f ? p->maximum : p->minimum;
    if (p->id == Pan)
    {
        if (cls >= 5 && cls <= 7)
        {
            for (size_t i = 0; i < out.size(); ++i)
                out[i] += in.at(i) * (bound - out[i]);
        }
        else
        {
            // Outside classes 5 to 7 one multiplier serves the block, so out collapses to a single
            // value.
            out.setSingle(out[0] + in[0] * (bound - out[0]));
        }
        return;
    }
    if (p->id != Gain)
        return;
    switch (cls)
    {
        case 0:
        case 1:
        case 3:
        case 4:
        {
            // Only the first multiplier counts, but every value in out is scaled, so per-sample
            // changes folded in earlier survive.
            float const m = in[0];
            juce::FloatVectorOperations::multiply(out.data(), linearGainLaw() ? m : gainLaw(m),
                                                  static_cast<int>(out.size()));
            break;
        }
        // Per-sample multipliers of this class scale the gain directly, without the logarithmic
        // law.
        case 7:
            for (size_t i = 0; i < out.size(); ++i)
                out[i] *= in.at(i);
            break;
        case 2: out.setSingle(out[0] + in[0] * (bound - out[0])); break;
        case 5:
        {
            auto const& cache = p->modulationCache;
            for (size_t i = 0; i < out.size(); ++i)
            {
                // The oscillator's values carry only the magnitude of the intensity, so
                // multiplying by intensity here brings in the sign. The sum is clamped only on the
                // side it moves towards.
                float const d = in.at(i) * intensity * cache.largestDistance[i & 3];
                float const moved = out[i] + d;
                out[i] = d >= 0.0f ? std::min(moved, cache.maximum[i & 3]) : std::max(moved, cache.minimum[i & 3]);
            }
            break;
        }
        default: break;
    }
}

bool Processor::AMP::foldFactorOf(int cls, Parameter<float> const* p, float m, FactorMemo& memo, FlexArray& out) const
{
    // The memo holds factors of the logarithmic law only, so the linear law is turned away. A
    // false return leaves out and memo untouched.
    if (p == nullptr || p->id != Gain || (cls != 0 && cls != 1 && cls != 3 && cls != 4) || linearGainLaw())
        return false;
    // Comparing bits reuses the factor only for the identical float, which spares a log10 and a
    // pow while the multiplier stays the same.
    auto const bits = std::bit_cast<std::uint32_t>(m);
    if (!memo.valid || memo.multiplierBits != bits)
        memo = { bits, true, gainLaw(m) };
    juce::FloatVectorOperations::multiply(out.data(), memo.factor, static_cast<int>(out.size()));
    return true;
}

void Processor::AMP::ADSRRanges(Parameter<float> const* p, float i, float* start, float* peak, float* sustain,
                                float* releaseStart, float* end) const
{
    if (p != nullptr && p->id == Pan)
    {
        // Pan is moved additively, so it takes the additive ranges. Only the magnitude is passed,
        // since adaptToMultipliers applies the sign through its choice of bound.
        additiveRanges(std::abs(i), start, peak, sustain, releaseStart, end);
        return;
    }
    Entity::ADSRRanges(p, i, start, peak, sustain, releaseStart, end);
}

void Processor::AMP::process(Contexter* c, juce::AudioBuffer<float>& view, int n)
{
    // The arrays must be reset to the parameter values before modulate, or the last block's
    // modulation would carry over.
    m_gainValues.setSingle(floatValue(Gain));
    m_panValues.setSingle(floatValue(Pan));
    modulate(c, Gain, m_gainValues, n);
    modulate(c, Pan, m_panValues, n);

    auto const size = static_cast<size_t>(FlexArray::roundUpToFour(n));
    for (int ch = 0; ch < view.getNumChannels(); ++ch)
    {
        bool const left = (ch & 1) == 0;
        float* const samples = view.getWritePointer(ch);
        float const* panGains = nullptr;
        float pan = 1.0f;
        bool withPan = true;
        if (m_panValues.isSingle())
        {
            float const p = m_panValues.at(0);
            withPan = p != 0.0f;
            // Pan only attenuates the opposite side: at 0.25 the left gets 0.75 and the right
            // stays at 1. At 0 both factors are 1 and the pass is skipped.
            pan = left ? std::min(1.0f - p, 1.0f) : std::min(1.0f + p, 1.0f);
        }
        else if (ch == 0 || ch == 1)
        {
            auto& gains = ch == 0 ? m_leftPanGains : m_rightPanGains;
            gains.resize(size);
            for (int i = 0; i < n; ++i)
                gains[static_cast<size_t>(i)] = std::min(left ? 1.0f - m_panValues.at(static_cast<size_t>(i))
                                                              : 1.0f + m_panValues.at(static_cast<size_t>(i)),
                                                         1.0f);
            panGains = gains.data();
        }
        else
        {
            // Further channels reuse the tables by parity, which relies on the loop having filled
            // them at channels 0 and 1 in this same block.
            panGains = left ? m_leftPanGains.data() : m_rightPanGains.data();
        }

        if (m_gainValues.isSingle())
        {
            float const g = m_gainValues.at(0);
            if (g == 1.0f)
                applyGains(
                    samples, [](int) { return 1.0f; }, false, pan, panGains, withPan, n);
            else
                applyGains(
                    samples, [g](int) { return g; }, true, pan, panGains, withPan, n);
        }
        else
        {
            float const* gains = m_gainValues.data();
            applyGains(
                samples, [gains](int i) { return gains[i]; }, true, pan, panGains, withPan, n);
        }
    }

    float const w = floatValue(Width);
    // Width acts on the first two channels only, after gain and pan, and is read straight from the
    // parameter.
    if (std::abs(w - 1.0f) >= 0.0001f && view.getNumChannels() >= 2 && static_cast<size_t>(n) <= m_leftScratch.size())
    {
        float const h = std::abs(w) * 0.5f;
        auto* l = view.getWritePointer(0);
        auto* r = view.getWritePointer(1);
        // Each output needs both inputs, and l[i] is overwritten before r[i] is worked out, so the
        // sums read from copies.
        juce::FloatVectorOperations::copy(m_leftScratch.data(), l, n);
        juce::FloatVectorOperations::copy(m_rightScratch.data(), r, n);
        for (int i = 0; i < n; ++i)
        {
            float const mid = (m_leftScratch[static_cast<size_t>(i)] + m_rightScratch[static_cast<size_t>(i)]) * 0.5f;
            float const side = h * (m_rightScratch[static_cast<size_t>(i)] - m_leftScratch[static_cast<size_t>(i)]);
            // Width 1 would return the input, 0 gives both channels the mid, and -1 swaps left and
            // right. At width 2, inputs 1 and 0 give mid 0.5 and side -1, hence 1.5 and -0.5.
            l[i] = w >= 0.0f ? mid - side : mid + side;
            r[i] = w >= 0.0f ? mid + side : mid - side;
        }
    }
}
} // namespace ombrix
