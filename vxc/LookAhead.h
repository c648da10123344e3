#pragma once

#include <vector>

namespace vxc
{
/*  Delays the gain reduction (dB) by D samples and precedes every deepening of it by a
    straight fade from 0 dB over the D samples before. With D = 0 (rates below 200 Hz)
    the values pass unchanged. Sized in prepare; audio thread in process.
*/
class LookAhead
{
public:
    /** D = trunc(sampleRate × delaySeconds); clears the ring, keeps the write position. */
    void prepare(double sampleRate, double delaySeconds, int maximumBlockSize);
    /** Pushes n gain reductions and reads the n delayed, faded values back in place. */
    void process(float* gainReduction, int n);

    int getDelayInSamples() const { return m_delay; }

private:
    void pushSamples(const float* src, int n);
    void processFadeIn(int n);
    void readSamples(float* dst, int n);

    std::vector<float> m_buffer;
    int m_delay = 0;
    int m_length = 0;
    int m_writePosition = 0;
};
} // namespace vxc
