#include "kormi/dsp/CombReverb.h"

#include <algorithm>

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
} // namespace

CombReverb::CombReverb()
{
    setParameters(Parameters());
    setSampleRate(44100.0);
}

void CombReverb::setParameters(Parameters const& parameters) noexcept
{
    float const wet = parameters.wetLevel * 3.0f;
    m_dryGain.setTargetValue(parameters.dryLevel * 2.0f);
    m_wetGain1.setTargetValue(0.5f * wet * (1.0f + parameters.width));
    m_wetGain2.setTargetValue(0.5f * wet * (1.0f - parameters.width));
    m_gain = isFrozen(parameters.freezeMode) ? 0.0f : 0.015f;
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
    m_feedback.setTargetValue(m_parameters.roomSize * 0.28f + 0.7f);
}

void CombReverb::setSampleRate(double sampleRate)
{
    jassert(sampleRate > 0);
    int const rate = (int) sampleRate;
    size_t total = 0;
    // Every line is cleared, so where it starts reading makes no difference.
    auto place = [&](Line& line, int tuning) {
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
    m_store.assign(total, 0.0f);

    for (auto* smoothed : { &m_damping, &m_feedback, &m_dryGain, &m_wetGain1, &m_wetGain2 })
        smoothed->reset(sampleRate, kSmoothingSeconds);
}

void CombReverb::reset() noexcept
{
    std::fill(m_store.begin(), m_store.end(), 0.0f);
    for (auto& side : m_combs)
        for (auto& line : side)
            line.last = 0.0f;
}

void CombReverb::processStereo(float* left, float* right, int samples) noexcept
{
    float* const store = m_store.data();
    for (int i = 0; i < samples; ++i)
    {
        float const input = (left[i] + right[i]) * m_gain;
        float const damp = m_damping.getNextValue();
        float const feedback = m_feedback.getNextValue();
        float const undamped = 1.0f - damp;
        float outL = 0.0f, outR = 0.0f;
        for (int j = 0; j < kCombs; ++j)
        {
            Line& l = m_combs[0][j];
            Line& r = m_combs[1][j];
            outL += comb(l, store + l.first, input, undamped, damp, feedback);
            outR += comb(r, store + r.first, input, undamped, damp, feedback);
        }
        for (int j = 0; j < kAllPasses; ++j)
        {
            Line& l = m_allPasses[0][j];
            Line& r = m_allPasses[1][j];
            outL = allPass(l, store + l.first, outL);
            outR = allPass(r, store + r.first, outR);
        }
        float const dry = m_dryGain.getNextValue();
        float const wet1 = m_wetGain1.getNextValue();
        float const wet2 = m_wetGain2.getNextValue();
        left[i] = outL * wet1 + outR * wet2 + left[i] * dry;
        right[i] = outR * wet1 + outL * wet2 + right[i] * dry;
    }
}

void CombReverb::processMono(float* samples, int count) noexcept
{
    float* const store = m_store.data();
    for (int i = 0; i < count; ++i)
    {
        float const input = samples[i] * m_gain;
        float const damp = m_damping.getNextValue();
        float const feedback = m_feedback.getNextValue();
        float const undamped = 1.0f - damp;
        float output = 0.0f;
        for (int j = 0; j < kCombs; ++j)
        {
            Line& line = m_combs[0][j];
            output += comb(line, store + line.first, input, undamped, damp, feedback);
        }
        for (int j = 0; j < kAllPasses; ++j)
        {
            Line& line = m_allPasses[0][j];
            output = allPass(line, store + line.first, output);
        }
        float const dry = m_dryGain.getNextValue();
        float const wet1 = m_wetGain1.getNextValue();
        samples[i] = output * wet1 + samples[i] * dry;
    }
}
} // namespace kormi::dsp
