#include "kormi/audio/LevelMeter.h"

#include <bit>
#include <cstdint>
#include <limits>

namespace kormi
{
namespace audio
{
namespace
{
// A float's bits without the sign compare as unsigned integers in the order of the
// magnitudes; an infinity is 0x7f800000 and every NaN lies above it.
constexpr uint32_t magnitudeMask = 0x7fffffffu;
constexpr uint32_t infinityBits = 0x7f800000u;

/*  The largest magnitude's bits over the samples: one pass of integer maxima, which the
    compiler turns into vector code (a float reduction it may not reorder).
*/
uint32_t largestMagnitudeBits(const float* data, int numSamples) noexcept
{
    uint32_t top = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        const uint32_t bits = std::bit_cast<uint32_t>(data[i]) & magnitudeMask;
        top = bits > top ? bits : top;
    }
    return top;
}
} // namespace

void LevelMeter::setNumChannels(int numChannels)
{
    numChannels = juce::jmax(0, numChannels);
    if (numChannels == m_numChannels && m_levels != nullptr)
    {
        for (int i = 0; i < m_numChannels; ++i)
            m_levels[(size_t) i].store(0.0f, std::memory_order_relaxed);
        return;
    }
    auto levels = std::make_unique<std::atomic<float>[]>((size_t) numChannels);
    for (int i = 0; i < numChannels; ++i)
        levels[(size_t) i].store(0.0f, std::memory_order_relaxed);
    m_levels = std::move(levels);
    m_numChannels = numChannels;
}

void LevelMeter::compute(juce::AudioBuffer<float> const* buffer) noexcept
{
    if (m_disabled.load(std::memory_order_relaxed))
        return;

    if (m_reset.load(std::memory_order_acquire))
    {
        for (int i = 0; i < m_numChannels; ++i)
            m_levels[(size_t) i].store(0.0f, std::memory_order_relaxed);
        m_reset.store(false, std::memory_order_release);
    }

    if (buffer == nullptr || m_numChannels == 0)
        return;

    bool over = false;
    if (! buffer->hasBeenCleared())
    {
        jassert(buffer->getNumChannels() >= m_numChannels);
        const int channels = juce::jmin(m_numChannels, buffer->getNumChannels());
        const int samples = buffer->getNumSamples();
        for (int i = 0; i < channels; ++i)
        {
            // The peak and the finite check in one pass: a channel that is not all
            // finite counts as an infinite peak.
            const uint32_t top = largestMagnitudeBits(buffer->getReadPointer(i), samples);
            const float magnitude = top < infinityBits ? std::bit_cast<float>(top) : std::numeric_limits<float>::infinity();
            float level = m_levels[(size_t) i].load(std::memory_order_relaxed);
            if (magnitude > level)
            {
                level = magnitude;
                m_levels[(size_t) i].store(level, std::memory_order_relaxed);
            }
            over = over || level > overThreshold;
        }
    }
    else
    {
        for (int i = 0; i < m_numChannels; ++i)
        {
            float level = m_levels[(size_t) i].load(std::memory_order_relaxed);
            if (level < 0.0f)
            {
                level = 0.0f;
                m_levels[(size_t) i].store(level, std::memory_order_relaxed);
            }
            over = over || level > overThreshold;
        }
    }
    if (over)
        m_over.store(true, std::memory_order_release);
}

bool LevelMeter::allFinite(const float* data, int numSamples) noexcept
{
    return largestMagnitudeBits(data, numSamples) < infinityBits;
}

bool LevelMeter::allFinite(const juce::AudioBuffer<float>& buffer, int firstChannel) noexcept
{
    if (buffer.hasBeenCleared())
        return true;
    for (int c = juce::jmax(0, firstChannel); c < buffer.getNumChannels(); ++c)
        if (! allFinite(buffer.getReadPointer(c), buffer.getNumSamples()))
            return false;
    return true;
}

float LevelMeter::getLevel(int channel) const noexcept
{
    if (channel < 0 || channel >= m_numChannels || m_levels == nullptr)
        return 0.0f;
    return m_levels[(size_t) channel].load(std::memory_order_relaxed);
}
} // namespace audio
} // namespace kormi
