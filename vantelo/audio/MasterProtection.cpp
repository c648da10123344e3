#include "vantelo/audio/MasterProtection.h"

#include "kormi/XmlHelpers.h"

#include <spdlog/spdlog.h>

#include <algorithm>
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

// The most a step of the peak detector can round its level up by, relative.
constexpr double kRoundingRoom = 1.0 + 0x1p-22;

/*  The compressor's detector falls towards a silent input by this factor per sample:
    JUCE's ballistics filter's release constant (a float, zero below 0.001 ms), rounded up.
*/
double releaseFactor(double sampleRate, float releaseMs)
{
    if (releaseMs < 1.0e-3f)
        return 0.0;
    double const expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / sampleRate;
    auto const constant = static_cast<float>(std::exp(expFactor / releaseMs));
    return std::min(1.0, static_cast<double>(constant) * kRoundingRoom);
}
} // namespace

float MasterProtection::decibelsToGain(float db) noexcept
{
    return db <= kSilenceDb ? 0.0f : std::pow(10.0f, db / 20.0f);
}

void MasterProtection::reset()
{
    m_compressor.reset();
    m_ceiling = MasterCeiling();
    m_makeUpDb = 0.0f;
    m_makeUpGain = 1.0f;
    m_levelBound = 0.0;
    m_releaseFactor = 1.0;
    m_atRest = true;
}

void MasterProtection::setup(juce::XmlElement const* element, double sampleRate, int blockSize)
{
    reset();
    if (element == nullptr || !element->getBoolAttribute("enabled", true))
        return;

    auto compressor = std::make_unique<juce::dsp::Compressor<float>>();
    float const threshold = storedValue(*element, "threshold", kDefaultThreshold, -200.0, 100.0);
    compressor->setThreshold(threshold);
    compressor->setRatio(storedValue(*element, "ratio", kDefaultRatio, 1.0, 1.0e6));
    compressor->setAttack(storedValue(*element, "attack", kDefaultAttack, 0.0, 60000.0));
    float const release = storedValue(*element, "release", kDefaultRelease, 0.0, 60000.0);
    compressor->setRelease(release);
    double const rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    compressor->prepare({ rate, static_cast<juce::uint32>(juce::jmax(1, blockSize)), 2 });
    m_releaseFactor = releaseFactor(rate, release);
    m_ceiling.prepare(rate, juce::Decibels::decibelsToGain(threshold, -1000.0f), release);

    m_makeUpDb = storedValue(*element, "make_up", kDefaultMakeUp, -1.0e6, 100.0);
    m_makeUpGain = decibelsToGain(m_makeUpDb);
    m_compressor = std::move(compressor);
}

void MasterProtection::process(juce::AudioBuffer<float>& buffer) noexcept
{
    if (m_compressor == nullptr)
        return;

    int const channels = juce::jmin(2, buffer.getNumChannels());
    int const samples = buffer.getNumSamples();
    float const peak = buffer.hasBeenCleared() ? 0.0f : buffer.getMagnitude(0, samples);
    if (peak == 0.0f)
    {
        // Silence in, silence out of the compressor (a gain times zero): its detector alone
        // takes the block, and at rest it stays at zero.
        if (!m_atRest)
        {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < samples; ++i)
                    m_compressor->processSample(c, 0.0f);
            m_levelBound *= std::pow(m_releaseFactor, samples);
            if (m_levelBound < kRestLevel)
            {
                m_compressor->reset();
                m_atRest = true;
            }
        }
        // The ceiling's look-ahead may still hold sound to let out; once it holds silence
        // only, silence comes out (the make-up too) while its gain comes back.
        if (m_ceiling.holdsSilence())
        {
            m_ceiling.advanceSilence(samples);
            return;
        }
        m_ceiling.process(buffer.getArrayOfWritePointers(), channels, samples);
        applyMakeUp(buffer);
        return;
    }

    // A NaN peak keeps the bound NaN, and the detector from rest, for good.
    m_atRest = false;
    m_levelBound = (peak > m_levelBound || std::isnan(peak) ? static_cast<double>(peak) : m_levelBound)
                   * std::pow(kRoundingRoom, samples);
    for (int c = 0; c < channels; ++c)
    {
        float* data = buffer.getWritePointer(c);
        for (int i = 0; i < samples; ++i)
            data[i] = m_compressor->processSample(c, data[i]);
    }
    m_ceiling.process(buffer.getArrayOfWritePointers(), channels, samples);
    applyMakeUp(buffer);
}

void MasterProtection::applyMakeUp(juce::AudioBuffer<float>& buffer) noexcept
{
    if (m_makeUpGain != 1.0f)
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::multiply(buffer.getWritePointer(c), m_makeUpGain, buffer.getNumSamples());
}
} // namespace vantelo
