/*
 * Holds reductions in a ring, lowers older ones so that a fade leads into each deeper value, then
 * reads them back late. The push, fade and read steps must run in that order.
 */
#include "vxc/LookAhead.h"

#include <algorithm>

namespace vxc
{
void LookAhead::prepare(double sampleRate, double delaySeconds, int maximumBlockSize)
{
    m_delay = (int) (sampleRate * delaySeconds);
    m_length = m_delay + maximumBlockSize;
    m_buffer.assign((size_t) std::max(1, m_length), 0.0f);
}

void LookAhead::process(float* gainReduction, int n)
{
    if (m_delay <= 0 || m_length < 1 || n < 1)
        return; // nothing to look ahead by: the reduction passes unchanged
    pushSamples(gainReduction, n);
    processFadeIn(n);
    readSamples(gainReduction, n);
}

void LookAhead::pushSamples(const float* src, int n)
{
    int position = m_writePosition % m_length;
    for (int i = 0; i < n; ++i)
    {
        m_buffer[(size_t) position] = src[i];
        if (++position == m_length)
            position = 0;
    }
    m_writePosition = position;
}

// Walks backwards from the newest value. With D = 4, a value of -8 lowers the three before it to
// -6, -4 and -2 where they are shallower.
void LookAhead::processFadeIn(int n)
{
    int index = (m_writePosition % m_length) - 1;
    if (index < 0)
        index += m_length;

    float nextGainReductionValue = 0.0f;
    float step = 0.0f;
    const auto visit = [&](int i) {
        float& value = m_buffer[(size_t) i];
        // A value at least as deep as the ramp stays and starts its own ramp towards older
        // samples.
        if (value <= nextGainReductionValue)
        {
            step = -value / (float) m_delay;
            nextGainReductionValue = value + step;
            return true;
        }
        value = nextGainReductionValue;
        nextGainReductionValue += step;
        return false;
    };

    for (int k = 0; k < n; ++k)
    {
        visit(index);
        if (--index < 0)
            index = m_length - 1;
    }
    // Older values: at most D more, up to the first that already lies at or below the ramp.
    for (int k = 0; k < m_delay; ++k)
    {
        // From here back, earlier blocks have already laid the fade, so the walk can stop.
        if (m_buffer[(size_t) index] <= nextGainReductionValue)
            break;
        visit(index);
        if (--index < 0)
            index = m_length - 1;
    }
}

void LookAhead::readSamples(float* dst, int n)
{
    // These n values are followed by D newer ones, so no later push can reach back to change them.
    int position = (m_writePosition % m_length) - m_delay - n;
    while (position < 0)
        position += m_length;
    for (int i = 0; i < n; ++i)
    {
        dst[i] = m_buffer[(size_t) position];
        if (++position == m_length)
            position = 0;
    }
}
} // namespace vxc
