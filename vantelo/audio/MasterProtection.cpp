#include "vantelo/audio/MasterProtection.h"

#include "kormi/XmlHelpers.h"

#include <spdlog/spdlog.h>

#include <cmath>

namespace vantelo
{
namespace
{
/*  A stored setting the compressor cannot take (not a number, a ratio below 1, a
    negative time, a level beyond what a float carries) gives the default, with a
    warning: a damaged settings file must not turn the master into noise or NaNs. */
float storedValue(juce::XmlElement const& element, char const* name, float fallback, double low, double high)
{
    if (!element.hasAttribute(name))
        return fallback;
    auto const value = kormi::doubleAttribute(element, name, fallback);
    if (std::isfinite(value) && value >= low && value <= high)
        return static_cast<float>(value);
    spdlog::warn("Master protection: {0} \"{1}\" is out of range, {2} is used", name,
                 element.getStringAttribute(name).toStdString(), fallback);
    return fallback;
}
} // namespace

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
    compressor->setThreshold(storedValue(*element, "threshold", kDefaultThreshold, -200.0, 100.0));
    compressor->setRatio(storedValue(*element, "ratio", kDefaultRatio, 1.0, 1.0e6));
    compressor->setAttack(storedValue(*element, "attack", kDefaultAttack, 0.0, 60000.0));
    compressor->setRelease(storedValue(*element, "release", kDefaultRelease, 0.0, 60000.0));
    compressor->prepare({ sampleRate > 0.0 ? sampleRate : 44100.0, static_cast<juce::uint32>(juce::jmax(1, blockSize)), 2 });

    m_makeUpDb = storedValue(*element, "make_up", kDefaultMakeUp, -1.0e6, 100.0);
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
