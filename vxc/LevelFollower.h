#pragma once

namespace vxc
{
/*  Peak follower for the meters: jumps to a higher level at once and decays
    geometrically over the peak-decay time; falls to 0 below 0.001. Audio thread.
*/
class LevelFollower
{
public:
    void prepare(double sampleRate) { m_sampleRate = sampleRate; }
    /** Decay factor 1 − 1/k with k = trunc(seconds × sample rate). */
    void setPeakDecay(float seconds);
    /** Follows the mean absolute level of the channels, sample by sample. */
    void updatePeak(const float* const* channels, int numChannels, int numSamples);
    float getPeak() const { return m_peak; }

private:
    float m_peak = 0.0f;
    float m_decayFactor = 0.0f;
    float m_decayTime = 0.0f;
    double m_sampleRate = 0.0;
};
} // namespace vxc
