/*
 * Smooths the reduction curve with a one-pole filter that switches between two coefficients,
 * recomputed when a time or the rate changes.
 */
#include "vxc/LevelDetector.h"

#include <cmath>

namespace vxc
{
double LevelDetector::coefficient(double seconds, double sampleRate)
{
    if (seconds <= 0.0 || sampleRate <= 0.0)
        return 0.0;
    // 10 ms at 48 kHz is 480 samples and gives about 0.998.
    return std::exp(-1.0 / (seconds * sampleRate));
}

void LevelDetector::prepare(double sampleRate)
{
    m_sampleRate = sampleRate;
    m_alphaAttack = coefficient(m_attackTime, sampleRate);
    m_alphaRelease = coefficient(m_releaseTime, sampleRate);
    m_state = 0.0;
}

void LevelDetector::setAttack(double seconds)
{
    // Automatic times arrive for every block, so an unchanged one skips the exponential.
    if (seconds == m_attackTime)
        return;
    m_attackTime = seconds;
    m_alphaAttack = coefficient(seconds, m_sampleRate);
}

void LevelDetector::setRelease(double seconds)
{
    if (seconds == m_releaseTime)
        return;
    m_releaseTime = seconds;
    m_alphaRelease = coefficient(seconds, m_sampleRate);
}

void LevelDetector::applyBallistics(float* gainReduction, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const double target = gainReduction[i];
        // More reduction asked for (a lower value) follows the attack.
        const double c = m_state > target ? m_alphaAttack : m_alphaRelease;
        // With a coefficient of 0.9, a state of 0 and a target of -10 move to -1.
        m_state = c * m_state + (1.0 - c) * target;
        gainReduction[i] = (float) m_state;
    }
}
} // namespace vxc
