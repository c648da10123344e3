/*
 * Maps each sidechain level to a reduction through three zones: below, above and inside the knee.
 */
#include "vxc/GainComputer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

namespace vxc
{
void GainComputer::setRatio(float ratio)
{
    if (ratio == m_ratio)
        return;
    if (ratio > infiniteRatioLimit)
    {
        m_ratio = -std::numeric_limits<float>::infinity();
        m_slope = -1.0f;
    }
    else
    {
        m_ratio = ratio;
        // Ratio 4 gives slope -0.75, so 8 dB over yields -6 dB.
        m_slope = 1.0f / ratio - 1.0f;
    }
}

void GainComputer::setKnee(float widthDb)
{
    if (widthDb == m_knee)
        return;
    m_knee = widthDb;
    m_kneeHalf = widthDb / 2.0f;
}

float GainComputer::applyCompression(float levelDb) const
{
    const float overshoot = levelDb - m_threshold;
    if (overshoot <= -m_kneeHalf)
        return 0.0f;
    if (overshoot > m_kneeHalf)
        return m_slope * overshoot;
    const float x = overshoot + m_kneeHalf;
    // A knee of 0 never gets here, so nothing divides by zero. At the threshold, knee 6 and slope
    // -0.5 give -0.5 * 9 / 12 = -0.375 dB.
    return m_slope * x * x / (2.0f * m_knee);
}

void GainComputer::applyCompressionToBuffer(float* levels, int n) const
{
    for (int i = 0; i < n; ++i)
        levels[i] = applyCompression(juce::Decibels::gainToDecibels(juce::jmax(levels[i], 1.0e-6f)));
}
} // namespace vxc
