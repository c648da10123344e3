/*
 * Tracks a squared peak and a squared mean per sample and turns their ratio into attack and
 * release times averaged over the block.
 */
#include "vxc/CrestFactor.h"

#include <algorithm>
#include <cmath>

namespace vxc
{
void CrestFactor::prepare(double sampleRate)
{
    m_sampleRate = sampleRate;
    m_a = std::exp(-1.0 / (0.2 * sampleRate));
    m_b = 1.0 - m_a;
}

void CrestFactor::process(const float* levels, int n)
{
    if (n < 1)
        return;
    // A fresh state starts from the first level itself (not its square).
    if (m_peakState == 0.0)
        m_peakState = levels[0];
    if (m_rmsState == 0.0)
        m_rmsState = levels[0];

    double attackSum = 0.0, releaseSum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double x = levels[i];
        const double q = x * x;
        // The peak jumps to a higher square at once and otherwise decays at the rate of the mean.
        m_peakState = std::max(m_a * m_peakState + m_b * q, q);
        m_rmsState = m_a * m_rmsState + m_b * q;
        const double c2 = m_peakState / m_rmsState; // 0/0 is NaN and adds nothing
        if (c2 > 0.0)
        {
            // A ratio of 4 gives 0.04 s attack and 0.5 - 0.04 = 0.46 s release.
            const double attack = 2.0 * m_maxAttack / c2;
            attackSum += attack;
            releaseSum += 2.0 * m_maxRelease / c2 - attack;
        }
    }
    m_avgAttack = attackSum / n;
    m_avgRelease = releaseSum / n;
}
} // namespace vxc
