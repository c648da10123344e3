#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace vantelo
{
/*  The engine's master protection: a compressor on the final mix followed by a make-up
    gain, both configured by one XML element (attributes "enabled", "threshold" dB,
    "ratio", "attack" ms, "release" ms, "make_up" dB; missing ones take the defaults).
    Without an element, or with enabled="0", nothing runs, whatever "make_up" holds.

    Threads: setup() runs where the engine prepares (under the block lock); process()
    on the device thread. process() allocates nothing.
*/
class MasterProtection
{
public:
    static constexpr float kDefaultThreshold = -0.1f;
    static constexpr float kDefaultRatio = 24.0f;
    static constexpr float kDefaultAttack = 0.1f;
    static constexpr float kDefaultRelease = 300.0f;
    static constexpr float kDefaultMakeUp = -0.1f;
    /** At or below this make-up gain the output is silenced. */
    static constexpr float kSilenceDb = -144.5f;

    /** Replaces the compressor from the element (null: protection off). */
    void setup(juce::XmlElement const* element, double sampleRate, int blockSize);
    void reset();

    bool isEnabled() const noexcept { return m_compressor != nullptr; }
    float makeUpDb() const noexcept { return m_makeUpDb; }

    /** Compresses every sample of the first two channels in place, then applies the make-up gain. */
    void process(juce::AudioBuffer<float>& buffer) noexcept;

    /** 10^(dB / 20), or 0 at or below kSilenceDb. */
    static float decibelsToGain(float db) noexcept;

private:
    std::unique_ptr<juce::dsp::Compressor<float>> m_compressor;
    float m_makeUpDb = 0.0f;
    float m_makeUpGain = 1.0f;
};
} // namespace vantelo
