#pragma once

namespace vxc
{
/*  One-pole smoother applied once per block: state = alpha·x + (1 − alpha)·previous.
    The first value ever given is taken as the previous one; prepare keeps the state.
*/
class SmoothingFilter
{
public:
    void prepare(double sampleRate) { m_sampleRate = sampleRate; }
    /** Sets the new-value weight; the previous-value weight becomes 1 − alpha. */
    void setAlpha(double alpha)
    {
        m_a1 = alpha;
        m_b0 = 1.0 - alpha;
    }
    double process(double x)
    {
        double previous = m_state;
        if (m_first)
        {
            m_first = false;
            previous = x;
        }
        m_state = m_a1 * x + m_b0 * previous;
        return m_state;
    }
    double getState() const { return m_state; }

private:
    double m_a1 = 1.0, m_b0 = 0.0;
    double m_state = 0.0;
    double m_sampleRate = 0.0;
    bool m_first = true;
};
} // namespace vxc
