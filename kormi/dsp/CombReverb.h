#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace kormi::dsp
{
/*  juce::Reverb sample for sample (eight parallel combs and four all-passes in series for
    each channel, its tunings, gains and 10 ms smoothing), without the integer division
    each of its 24 delay lines makes a sample to wrap its position: a block is cut into
    runs in which no line wraps, so a sample tests no position. At 48 kHz those divisions
    were most of the reverb's time on the audio thread. The combs of a channel are
    computed four at a time (SSE2 where there is SSE2): each lane does the same float
    operations as JUCE's comb, and their outputs are summed one after the other in JUCE's
    order, so the samples stay the same. Parameters and the sample rate are set between
    blocks (setSampleRate allocates); reset and the process calls never allocate.
*/
class CombReverb
{
public:
    using Parameters = juce::Reverb::Parameters;

    CombReverb();

    Parameters const& getParameters() const noexcept { return m_parameters; }
    void setParameters(Parameters const& parameters) noexcept;
    void setSampleRate(double sampleRate);
    /** Clears the delay lines. */
    void reset() noexcept;

    void processStereo(float* left, float* right, int samples) noexcept;
    void processMono(float* samples, int count) noexcept;

private:
    static constexpr int kCombs = 8;
    static constexpr int kAllPasses = 4;

    /** One delay line: its samples in m_store, from first on. */
    struct Line
    {
        size_t first = 0;
        int size = 0;
        int index = 0;
        float last = 0.0f; // the combs' damping filter
    };

    /** The x86 form of JUCE_UNDENORMALISE, which juce::Reverb applies: the same floats. */
    static float undenormalised(float value) noexcept
    {
#if JUCE_INTEL
        value += 0.1f;
        value -= 0.1f;
#endif
        return value;
    }

    template <int Sides>
    void process(float* left, float* right, int samples) noexcept;

    void updateDamping() noexcept;

    Parameters m_parameters;
    float m_gain = 0.015f;
    Line m_combs[2][kCombs];
    Line m_allPasses[2][kAllPasses];
    std::vector<float> m_store;
    juce::SmoothedValue<float> m_damping, m_feedback, m_dryGain, m_wetGain1, m_wetGain2;
};
} // namespace kormi::dsp
