/*
 * Follows the channels' mean absolute level with instant rise and geometric decay.
 */
#include "vxc/LevelFollower.h"

#include <cmath>

namespace vxc
{
void LevelFollower::setPeakDecay(float seconds)
{
    m_decayTime = seconds;
    // Uses the stored rate, so prepare must come first. 0.3 s at 48 kHz gives k = 14400.
    const auto k = (float) (long long) ((double) m_decayTime * m_sampleRate);
    // Below one sample of decay the peak simply drops to the next level.
    m_decayFactor = k > 0.0f ? 1.0f - 1.0f / k : 0.0f;
}

void LevelFollower::updatePeak(const float* const* channels, int numChannels, int numSamples)
{
    if (numChannels < 1)
        return;
    for (int i = 0; i < numSamples; ++i)
    {
        float sum = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            sum += std::abs(channels[ch][i]);
        const float v = sum / (float) numChannels;
        // The decay applies only when the level does not exceed the held peak.
        if (v > m_peak)
            m_peak = v;
        else if (m_peak > 0.001f)
            m_peak *= m_decayFactor;
        else
            m_peak = 0.0f;
    }
}
} // namespace vxc
