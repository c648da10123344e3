/*
 * Computes a Freeverb-style reverb whose delay lines all live in one float vector, m_store, each
 * line holding an offset, a length and a position. setSampleRate lays the lines out and clears
 * them; setParameters only moves the targets of smoothed values, which the process loop then
 * advances once a sample. That loop loads the combs' filter states into vectors, works through the
 * block in runs that end where the first line wraps, and stores the states back at the end. Mono
 * uses the first channel's lines only. The small Quad type hides whether SSE2 or plain floats do
 * the work.
 */
#include "kormi/dsp/CombReverb.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kormi::dsp
{
namespace
{
// Delay lengths in samples at 44.1 kHz; the right channel's are longer by the spread.
constexpr int kCombTunings[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr int kAllPassTunings[] = { 556, 441, 341, 225 };
constexpr int kStereoSpread = 23;
constexpr double kSmoothingSeconds = 0.01;

bool isFrozen(float freezeMode) noexcept
{
    return freezeMode >= 0.5f;
}

/*  Four combs' floats side by side: the same operations lane by lane as on one float. */
#if defined(__SSE2__)
struct Quad
{
    __m128 v;
};

// The first argument goes to the lowest lane, and storeQuad writes that lane first, so comb order
// survives the trip through a vector.
Quad quad(float a, float b, float c, float d) noexcept
{
    return { _mm_setr_ps(a, b, c, d) };
}

Quad splat(float value) noexcept
{
    return { _mm_set1_ps(value) };
}

Quad operator+(Quad a, Quad b) noexcept
{
    return { _mm_add_ps(a.v, b.v) };
}

Quad operator-(Quad a, Quad b) noexcept
{
    return { _mm_sub_ps(a.v, b.v) };
}

Quad operator*(Quad a, Quad b) noexcept
{
    return { _mm_mul_ps(a.v, b.v) };
}

// The unaligned store is needed because the callers pass plain float arrays, which need not lie on
// 16-byte boundaries.
void storeQuad(Quad q, float* out) noexcept
{
    _mm_storeu_ps(out, q.v);
}
#else
struct Quad
{
    float v[4];
};

Quad quad(float a, float b, float c, float d) noexcept
{
    return { { a, b, c, d } };
}

Quad splat(float value) noexcept
{
    return quad(value, value, value, value);
}

template <class Op>
Quad lanes(Quad a, Quad b, Op op) noexcept
{
    return quad(op(a.v[0], b.v[0]), op(a.v[1], b.v[1]), op(a.v[2], b.v[2]), op(a.v[3], b.v[3]));
}

Quad operator+(Quad a, Quad b) noexcept
{
    return lanes(a, b, [](float x, float y) { return x + y; });
}

Quad operator-(Quad a, Quad b) noexcept
{
    return lanes(a, b, [](float x, float y) { return x - y; });
}

Quad operator*(Quad a, Quad b) noexcept
{
    return lanes(a, b, [](float x, float y) { return x * y; });
}

void storeQuad(Quad q, float* out) noexcept
{
    std::copy(q.v, q.v + 4, out);
}
#endif

/** JUCE_UNDENORMALISE's x86 form on four lanes (see CombReverb::undenormalised). */
Quad undenormalisedQuad(Quad q) noexcept
{
#if JUCE_INTEL
    // Adding and then subtracting 0.1 rounds tiny values away: 1e-20 + 0.1 is 0.1 in a float,
    // which leaves 0. The two steps must stay separate; folding them algebraically would undo the
    // effect and change the output.
    Quad const tenth = splat(0.1f);
    q = q + tenth;
    q = q - tenth;
#endif
    return q;
}
} // namespace

CombReverb::CombReverb()
{
    // The targets are set first because setSampleRate then makes each smoothed value jump to its
    // target, so a new reverb starts without a ramp. It also allocates the lines, so processing
    // can begin at 44.1 kHz straight away.
    setParameters(Parameters());
    setSampleRate(44100.0);
}

void CombReverb::setParameters(Parameters const& parameters) noexcept
{
    float const wet = parameters.wetLevel * 3.0f;
    m_dryGain.setTargetValue(parameters.dryLevel * 2.0f);
    // Width splits the wet level between a channel's own output and the other's. With wetLevel
    // 0.33, wet is 0.99: width 1 gives gains 0.99 and 0, width 0 gives 0.495 for both.
    m_wetGain1.setTargetValue(0.5f * wet * (1.0f + parameters.width));
    m_wetGain2.setTargetValue(0.5f * wet * (1.0f - parameters.width));
    // Freezing shuts off new input while updateDamping sets feedback to 1 and damping to 0, so the
    // combs keep repeating what they hold. This gain is not smoothed and changes at once.
    m_gain = isFrozen(parameters.freezeMode) ? 0.0f : 0.015f;
    // Must come before updateDamping, which reads the stored parameters and not the argument.
    m_parameters = parameters;
    updateDamping();
}

void CombReverb::updateDamping() noexcept
{
    if (isFrozen(m_parameters.freezeMode))
    {
        m_damping.setTargetValue(0.0f);
        m_feedback.setTargetValue(1.0f);
        return;
    }
    m_damping.setTargetValue(m_parameters.damping * 0.4f);
    // A room size from 0 to 1 maps to a feedback of 0.7 to 0.98, which stays below 1 so the tail
    // decays.
    m_feedback.setTargetValue(m_parameters.roomSize * 0.28f + 0.7f);
}

void CombReverb::setSampleRate(double sampleRate)
{
    jassert(sampleRate > 0);
    int const rate = (int) sampleRate;
    size_t total = 0;
    // Every line is cleared, so where it starts reading makes no difference.
    auto place = [&](Line& line, int tuning) {
        // At 48 kHz the first left comb gets 48000 * 1116 / 44100 = 1214 samples, and the right
        // one, tuned to 1139, gets 1239. The minimum of 1 keeps a line from being empty, which
        // would stall the run loop.
        int const size = juce::jmax(1, rate * tuning / 44100);
        line.size = size;
        line.index = 0;
        line.first = total;
        line.last = 0.0f;
        total += (size_t) size;
    };
    for (int side = 0; side < 2; ++side)
    {
        for (int i = 0; i < kCombs; ++i)
            place(m_combs[side][i], kCombTunings[i] + side * kStereoSpread);
        for (int i = 0; i < kAllPasses; ++i)
            place(m_allPasses[side][i], kAllPassTunings[i] + side * kStereoSpread);
    }
    // Lines keep offsets into this vector rather than pointers, so a reallocation here leaves them
    // valid.
    m_store.assign(total, 0.0f);

    // This reset also ends any ramp in progress by jumping to the target.
    for (auto* smoothed : { &m_damping, &m_feedback, &m_dryGain, &m_wetGain1, &m_wetGain2 })
        smoothed->reset(sampleRate, kSmoothingSeconds);
}

// Line positions and the smoothed values stay as they are; only the audio history is dropped.
void CombReverb::reset() noexcept
{
    std::fill(m_store.begin(), m_store.end(), 0.0f);
    for (auto& side : m_combs)
        for (auto& line : side)
            line.last = 0.0f;
}

void CombReverb::processStereo(float* left, float* right, int samples) noexcept
{
    process<2>(left, right, samples);
}

void CombReverb::processMono(float* samples, int count) noexcept
{
    // The null right pointer is fine because process<1> never touches right. It does not advance
    // m_wetGain2 either.
    process<1>(samples, nullptr, count);
}

template <int Sides>
void CombReverb::process(float* left, float* right, int samples) noexcept
{
    constexpr int kQuads = kCombs / 4;
    constexpr auto kSides = (size_t) Sides;
    float* const store = m_store.data();
    float const gain = m_gain;
    // Local copies of the combs' filter states, four to a vector. They must be written back after
    // the loop or the next block would start from old values.
    Quad last[kSides][kQuads];
    for (int s = 0; s < Sides; ++s)
        for (int q = 0; q < kQuads; ++q)
        {
            Line const* line = m_combs[s] + 4 * q;
            last[s][q] = quad(line[0].last, line[1].last, line[2].last, line[3].last);
        }

    for (int done = 0; done < samples;)
    {
        // The longest run from here in which no line wraps.
        int run = samples - done;
        float* combs[kSides][kCombs];
        float* allPasses[kSides][kAllPasses];
        for (int s = 0; s < Sides; ++s)
        {
            for (int j = 0; j < kCombs; ++j)
            {
                Line const& line = m_combs[s][j];
                // A comb of 1214 samples at position 1200 limits the run to 14. A position is
                // always below its line's size, so a run is at least one sample long and the outer
                // loop ends.
                run = std::min(run, line.size - line.index);
                combs[s][j] = store + line.first + (size_t) line.index;
            }
            for (int j = 0; j < kAllPasses; ++j)
            {
                Line const& line = m_allPasses[s][j];
                run = std::min(run, line.size - line.index);
                allPasses[s][j] = store + line.first + (size_t) line.index;
            }
        }

        for (int k = 0; k < run; ++k)
        {
            int const i = done + k;
            // Both sides are fed the same sum of the inputs, read here before left and right are
            // overwritten with the result.
            float const input = (Sides == 2 ? left[i] + right[i] : left[i]) * gain;
            float const damp = m_damping.getNextValue();
            float const feedback = m_feedback.getNextValue();
            Quad const undampedQuad = splat(1.0f - damp), dampQuad = splat(damp);
            Quad const feedbackQuad = splat(feedback), inputQuad = splat(input);
            float out[kSides];
#pragma GCC unroll 8
            for (int s = 0; s < Sides; ++s)
            {
                // The combs in parallel, their outputs summed in order; then the
                // all-passes in series.
                float outputs[kCombs];
                float sum = 0.0f;
#pragma GCC unroll 8
                for (int j = 0; j < kCombs; ++j)
                {
                    outputs[j] = combs[s][j][k];
                    sum += outputs[j];
                }
#pragma GCC unroll 8
                for (int q = 0; q < kQuads; ++q)
                {
                    float const* o = outputs + 4 * q;
                    Quad& damped = last[s][q];
                    // One-pole low-pass in the feedback path: new state = output * (1 - damp) +
                    // old state * damp. At damp 0 the output passes unfiltered.
                    damped = undenormalisedQuad(quad(o[0], o[1], o[2], o[3]) * undampedQuad + damped * dampQuad);
                    float written[4];
                    storeQuad(undenormalisedQuad(inputQuad + damped * feedbackQuad), written);
#pragma GCC unroll 8
                    for (int n = 0; n < 4; ++n)
                        combs[s][4 * q + n][k] = written[n];
                }
#pragma GCC unroll 8
                for (int j = 0; j < kAllPasses; ++j)
                {
                    // All-pass step: an input of 1 into an empty line stores 1 and outputs -1;
                    // when that cell comes round with input 0, it outputs 1 and stores 0.5.
                    float& cell = allPasses[s][j][k];
                    float const buffered = cell;
                    cell = undenormalised(sum + buffered * 0.5f);
                    sum = buffered - sum;
                }
                out[s] = sum;
            }
            float const dry = m_dryGain.getNextValue();
            float const wet1 = m_wetGain1.getNextValue();
            if constexpr (Sides == 2)
            {
                float const wet2 = m_wetGain2.getNextValue();
                left[i] = out[0] * wet1 + out[1] * wet2 + left[i] * dry;
                right[i] = out[1] * wet1 + out[0] * wet2 + right[i] * dry;
            }
            else
            {
                left[i] = out[0] * wet1 + left[i] * dry;
            }
        }

        auto moveOn = [run](Line& line) {
            // Equality is enough, since no run goes past the end of a line.
            if ((line.index += run) == line.size)
                line.index = 0;
        };
        for (int s = 0; s < Sides; ++s)
        {
            std::for_each(m_combs[s], m_combs[s] + kCombs, moveOn);
            std::for_each(m_allPasses[s], m_allPasses[s] + kAllPasses, moveOn);
        }
        done += run;
    }

    for (int s = 0; s < Sides; ++s)
        for (int q = 0; q < kQuads; ++q)
        {
            float lasts[4];
            storeQuad(last[s][q], lasts);
            for (int n = 0; n < 4; ++n)
                m_combs[s][4 * q + n].last = lasts[n];
        }
}
} // namespace kormi::dsp
