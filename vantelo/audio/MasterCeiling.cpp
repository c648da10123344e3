#include "vantelo/audio/MasterCeiling.h"

#include <algorithm>
#include <cmath>

namespace vantelo
{
void MasterCeiling::prepare(double sampleRate, float ceiling, float releaseMs)
{
    double const rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    m_ceiling = ceiling > 0.0f && std::isfinite(ceiling) ? ceiling : 1.0f;
    m_lookAhead = std::max(1, static_cast<int>(std::lround(rate * kLookAheadMs / 1000.0)));
    m_window = m_lookAhead + 1;

    constexpr double kStepScale = 4294967296.0; // 2^32
    double const share = releaseMs > 1.0e-3f ? 1.0 - std::exp(-1000.0 / (static_cast<double>(releaseMs) * rate)) : 1.0;
    m_releaseStep = static_cast<uint64_t>(std::clamp(std::ceil(share * kStepScale), 1.0, kStepScale));

    for (auto& channel : m_delay)
        channel.assign(static_cast<size_t>(m_lookAhead), 0.0f);
    m_minimumGain.assign(static_cast<size_t>(m_window), kUnity);
    m_minimumFrame.assign(static_cast<size_t>(m_window), 0);
    m_held.assign(static_cast<size_t>(m_window), kUnity);
    reset();
}

void MasterCeiling::reset() noexcept
{
    for (auto& channel : m_delay)
        std::fill(channel.begin(), channel.end(), 0.0f);
    std::fill(m_held.begin(), m_held.end(), kUnity);
    m_delayPosition = 0;
    m_minimumFront = 0;
    m_minimumSize = 0;
    m_heldPosition = 0;
    m_heldSum = static_cast<int64_t>(m_window) * kUnity;
    m_lastHeld = kUnity;
    m_frame = 0;
    m_silentFrames = m_lookAhead;
}

bool MasterCeiling::isAtRest() const noexcept
{
    return m_lookAhead == 0
           || (m_silentFrames >= m_lookAhead && m_lastHeld == kUnity
               && m_heldSum == static_cast<int64_t>(m_window) * kUnity);
}

uint32_t MasterCeiling::requiredGain(float peak) const noexcept
{
    // Not above the ceiling (a NaN is not either): no reduction.
    if (!(peak > m_ceiling))
        return kUnity;
    return static_cast<uint32_t>(std::floor(static_cast<double>(m_ceiling) / static_cast<double>(peak) * kUnity));
}

uint32_t MasterCeiling::nextHeldGain(float peak) noexcept
{
    uint32_t const required = requiredGain(peak);
    // The least required gain of the window (this frame and the m_lookAhead before it):
    // the frame that left the window leaves the queue, and so do the frames that ask for
    // no less than this one, as this one outlasts them.
    if (m_minimumSize > 0 && m_minimumFrame[static_cast<size_t>(m_minimumFront)] <= m_frame - m_window)
    {
        m_minimumFront = ringIndex(m_minimumFront + 1);
        --m_minimumSize;
    }
    while (m_minimumSize > 0)
    {
        int const back = ringIndex(m_minimumFront + m_minimumSize - 1);
        if (m_minimumGain[static_cast<size_t>(back)] < required)
            break;
        --m_minimumSize;
    }
    int const slot = ringIndex(m_minimumFront + m_minimumSize);
    m_minimumGain[static_cast<size_t>(slot)] = required;
    m_minimumFrame[static_cast<size_t>(slot)] = m_frame;
    ++m_minimumSize;
    uint32_t const minimum = m_minimumGain[static_cast<size_t>(m_minimumFront)];

    // Released towards 1, rounded up so that it gets there, but never above the minimum.
    uint64_t const room = kUnity - m_lastHeld;
    auto const released = m_lastHeld + static_cast<uint32_t>((room * m_releaseStep + 0xFFFFFFFFull) >> 32);
    uint32_t const held = std::min(minimum, released);
    m_lastHeld = held;

    auto& oldest = m_held[static_cast<size_t>(m_heldPosition)];
    m_heldSum += static_cast<int64_t>(held) - static_cast<int64_t>(oldest);
    oldest = held;
    m_heldPosition = m_heldPosition + 1 == m_window ? 0 : m_heldPosition + 1;

    m_silentFrames = peak == 0.0f ? std::min(m_silentFrames + 1, m_lookAhead) : 0;
    ++m_frame;
    return held;
}

void MasterCeiling::process(float* const* channels, int numChannels, int samples) noexcept
{
    if (m_lookAhead == 0 || numChannels <= 0)
        return;
    float* const left = channels[0];
    float* const right = numChannels > 1 ? channels[1] : nullptr;
    float* const leftDelay = m_delay[0].data();
    float* const rightDelay = m_delay[1].data();
    double const averageScale = 1.0 / (static_cast<double>(m_window) * kUnity);

    for (int i = 0; i < samples; ++i)
    {
        float const inLeft = left[i];
        float const inRight = right != nullptr ? right[i] : 0.0f;
        nextHeldGain(std::max(std::fabs(inLeft), std::fabs(inRight)));
        // Every held gain of the window is at most what the frame coming out asks for, so
        // their average is too.
        auto const gain = static_cast<float>(static_cast<double>(m_heldSum) * averageScale);

        float const outLeft = leftDelay[m_delayPosition];
        leftDelay[m_delayPosition] = inLeft;
        left[i] = std::clamp(outLeft * gain, -m_ceiling, m_ceiling);
        if (right != nullptr)
        {
            float const outRight = rightDelay[m_delayPosition];
            rightDelay[m_delayPosition] = inRight;
            right[i] = std::clamp(outRight * gain, -m_ceiling, m_ceiling);
        }
        m_delayPosition = m_delayPosition + 1 == m_lookAhead ? 0 : m_delayPosition + 1;
    }
}

void MasterCeiling::advanceSilence(int samples) noexcept
{
    // The look-ahead holds zeros and takes zeros: only the gain moves on. Once it is back
    // at 1 over the whole window nothing changes any more.
    for (int i = 0; i < samples && !isAtRest(); ++i)
    {
        nextHeldGain(0.0f);
        m_delayPosition = m_delayPosition + 1 == m_lookAhead ? 0 : m_delayPosition + 1;
    }
}
} // namespace vantelo
