#include "kormi/audio/LevelMeter.h"

#include <limits>

namespace kormi
{
namespace audio
{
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
            const float* data = buffer->getReadPointer(i);
            const auto range = juce::FloatVectorOperations::findMinAndMax(data, samples);
            // A NaN compares false with everything and the vector minimum may skip it:
            // a channel that is not all finite counts as an infinite peak.
            const float magnitude = allFinite(data, samples) ? juce::jmax(std::abs(range.getStart()), std::abs(range.getEnd()))
                                                             : std::numeric_limits<float>::infinity();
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
    // x * 0 is 0 for every finite x and NaN for an infinity or a NaN; the sum keeps a
    // NaN. One pass without branches.
    float sum = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        sum += data[i] * 0.0f;
    return sum == 0.0f;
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
