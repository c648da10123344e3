#pragma once

#include <cstddef>

namespace vxc
{
/*  Derives attack and release times from the crest factor (peak over RMS, squared) of
    the sidechain: the spikier the signal, the shorter both times. The peak and RMS
    states survive prepare, so the estimate carries over a sample-rate change.
    Audio thread; no allocation.
*/
class CrestFactor
{
public:
    /** Sets the averaging coefficient for 200 ms at the given rate; keeps the states. */
    void prepare(double sampleRate);

    /** Runs over n sidechain levels (linear) and stores the block-average times. */
    void process(const float* levels, int n);

    double getAvgAttack() const { return m_avgAttack; }
    double getAvgRelease() const { return m_avgRelease; }

private:
    double m_avgAttack = 0.0, m_avgRelease = 0.0;
    double m_peakState = 0.0, m_rmsState = 0.0;
    double m_a = 0.0, m_b = 0.0;
    double m_sampleRate = 0.0;
    double m_maxAttack = 0.08, m_maxRelease = 1.0;
};
} // namespace vxc
