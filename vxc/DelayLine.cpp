/*
 * Delays audio through one ring per channel, writing the block in and reading it back from an
 * earlier position.
 */
#include "vxc/DelayLine.h"

namespace vxc
{
namespace
{
// The remainder of a negative number is negative in C++: -240 in a ring of 752 becomes 512.
int wrap(int position, int length)
{
    const int r = position % length;
    return r < 0 ? r + length : r;
}
} // namespace

void DelayLine::prepare(const juce::dsp::ProcessSpec& spec)
{
    m_spec = spec;
    m_delayInSamples = (int) (spec.sampleRate * m_delayTime);
    // Room for a block plus the delay lets the whole block be written without covering samples
    // still to be read.
    const int length = (int) spec.maximumBlockSize + m_delayInSamples;
    if (length != m_length || (int) spec.numChannels != m_buffer.getNumChannels())
    {
        m_length = length;
        m_buffer.setSize((int) spec.numChannels, juce::jmax(1, length));
    }
    m_buffer.clear();
    m_writePosition = 0;
}

void DelayLine::process(juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    const int channels = juce::jmin(buffer.getNumChannels(), m_buffer.getNumChannels());
    if (m_length < 1 || n < 1)
        return;
    const int w = wrap(m_writePosition, m_length);
    const int r = wrap(m_writePosition - m_delayInSamples, m_length);
    for (int ch = 0; ch < channels; ++ch)
    {
        float* row = m_buffer.getWritePointer(ch);
        float* data = buffer.getWritePointer(ch);
        const int first = juce::jmin(n, m_length - w);
        // Storing comes before reading because the output replaces the input, and with a delay
        // shorter than the block part of the output is this block's own start.
        juce::FloatVectorOperations::copy(row + w, data, first);
        if (n > first)
            juce::FloatVectorOperations::copy(row, data + first, n - first);

        const int firstRead = juce::jmin(n, m_length - r);
        juce::FloatVectorOperations::copy(data, row + r, firstRead);
        if (n > firstRead)
            juce::FloatVectorOperations::copy(data + firstRead, row, n - firstRead);
    }
    // Moved once, after the loop, so all channels use the same positions.
    m_writePosition = wrap(m_writePosition + n, m_length);
}
} // namespace vxc
