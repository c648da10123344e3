#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "vantelo/audio/MasterCeiling.h"

#include <memory>

namespace vantelo
{
/*  The engine's master protection: a compressor on the final mix, a ceiling at the
    compressor's threshold that no sample passes (MasterCeiling, with its release), then
    a make-up gain, all configured by one XML element (attributes "enabled", "threshold"
    dB, "ratio", "attack" ms, "release" ms, "make_up" dB; missing ones take the
    defaults). The master's peak is thus at most threshold + make-up dB, and with a
    make-up at or below 0 dB (the default's -0.1) never above the threshold. The ceiling
    looks ahead: while enabled the master comes out latencySamples() late.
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
    /** The linear level the ceiling holds the compressor's output to (the threshold). */
    float ceiling() const noexcept { return m_ceiling.ceiling(); }
    /** The delay the protection adds to the master, in samples (0 while disabled). */
    int latencySamples() const noexcept { return isEnabled() ? m_ceiling.latencySamples() : 0; }

    /*  Compresses every sample of the first two channels in place, limits them to the
        ceiling, then applies the make-up gain to every channel. A silent block (marked
        clear, or all zeros) costs less: the compressor's output is its input times a gain,
        so only its detector needs the block, and once the detector has fallen to rest (see
        kRestLevel) not even that; once the ceiling's look-ahead holds silence too the block
        is left as it is, clear flag and all (the ceiling's gain moves on without it). The
        samples are the same as processing every block.
    */
    void process(juce::AudioBuffer<float>& buffer) noexcept;

    /** Whether the detector and the ceiling are at rest: silent blocks then cost nothing. */
    bool isAtRest() const noexcept { return m_atRest && m_ceiling.isAtRest(); }

    /*  The detector's level, linear, below which a silent block sets it to rest (zero). Any
        level that can move the gain (the lowest threshold is -200 dB, 1e-10) holds samples
        of at least 2^25 times this, which a peak detector's next value takes whole
        (|x| + c (y - |x|) rounds y - |x| to -|x|): the output is the same to the bit.
    */
    static constexpr double kRestLevel = 1.0e-30;

    /** 10^(dB / 20), or 0 at or below kSilenceDb. */
    static float decibelsToGain(float db) noexcept;

private:
    void applyMakeUp(juce::AudioBuffer<float>& buffer) noexcept;

    std::unique_ptr<juce::dsp::Compressor<float>> m_compressor;
    MasterCeiling m_ceiling;
    float m_makeUpDb = 0.0f;
    float m_makeUpGain = 1.0f;
    /*  An upper bound of the detector's level on every channel: a block's peak raises it,
        a silent block lowers it by the release's factor per sample, both with room for
        the float rounding of the detector's steps.
    */
    double m_levelBound = 0.0;
    /** The release's factor per sample, rounded up (1: the level never falls). */
    double m_releaseFactor = 1.0;
    /** The detector holds exactly zero on every channel. */
    bool m_atRest = true;
};
} // namespace vantelo
