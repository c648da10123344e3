#pragma once

#include <juce_dsp/juce_dsp.h>

namespace vxc
{
/*  Whole-sample audio delay of every channel, sized in prepare. Audio thread for
    process; setDelay and prepare outside processing.
*/
class DelayLine
{
public:
    /** The delay in seconds, used from the next prepare. */
    void setDelay(double seconds) { m_delayTime = seconds; }
    /** delay = trunc(sample rate × delay time) samples; clears the contents. */
    void prepare(const juce::dsp::ProcessSpec& spec);
    /** Delays the block in place (at most the prepared block size and channel count). */
    void process(juce::AudioBuffer<float>& buffer);

    int getDelaySamples() const { return m_delayInSamples; }
    /** The channels it delays: the channel count it was last prepared for. */
    int getNumRows() const { return m_buffer.getNumChannels(); }

private:
    juce::dsp::ProcessSpec m_spec { -1.0, 0, 0 };
    juce::AudioBuffer<float> m_buffer;
    int m_length = 0;
    int m_delayInSamples = 0;
    double m_delayTime = 0.0;
    int m_writePosition = 0;
};
} // namespace vxc
