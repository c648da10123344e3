#include "vantelo/audio/MasterProtection.h"

#include <cmath>

namespace vantelo
{
float MasterProtection::decibelsToGain(float db) noexcept
{
    return db <= kSilenceDb ? 0.0f : std::pow(10.0f, db / 20.0f);
}

void MasterProtection::reset()
{
    m_compressor.reset();
    m_makeUpDb = 0.0f;
    m_makeUpGain = 1.0f;
}

void MasterProtection::setup(juce::XmlElement const* element, double sampleRate, int blockSize)
{
    reset();
    if (element == nullptr || !element->getBoolAttribute("enabled", true))
        return;

    auto compressor = std::make_unique<juce::dsp::Compressor<float>>();
    compressor->setThreshold(static_cast<float>(element->getDoubleAttribute("threshold", kDefaultThreshold)));
    compressor->setRatio(static_cast<float>(element->getDoubleAttribute("ratio", kDefaultRatio)));
    compressor->setAttack(static_cast<float>(element->getDoubleAttribute("attack", kDefaultAttack)));
    compressor->setRelease(static_cast<float>(element->getDoubleAttribute("release", kDefaultRelease)));
    compressor->prepare({ sampleRate > 0.0 ? sampleRate : 44100.0, static_cast<juce::uint32>(juce::jmax(1, blockSize)), 2 });

    m_makeUpDb = static_cast<float>(element->getDoubleAttribute("make_up", kDefaultMakeUp));
    m_makeUpGain = decibelsToGain(m_makeUpDb);
    m_compressor = std::move(compressor);
}

void MasterProtection::process(juce::AudioBuffer<float>& buffer) noexcept
{
    if (m_compressor == nullptr)
        return;

    buffer.setNotClear();
    int const channels = juce::jmin(2, buffer.getNumChannels());
    int const samples = buffer.getNumSamples();
    for (int c = 0; c < channels; ++c)
    {
        float* data = buffer.getWritePointer(c);
        for (int i = 0; i < samples; ++i)
            data[i] = m_compressor->processSample(c, data[i]);
    }

    if (m_makeUpGain != 1.0f)
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::multiply(buffer.getWritePointer(c), m_makeUpGain, samples);
}
} // namespace vantelo
