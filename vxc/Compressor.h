#pragma once

#include "vxc/CrestFactor.h"
#include "vxc/DelayLine.h"
#include "vxc/GainComputer.h"
#include "vxc/LevelDetector.h"
#include "vxc/LookAhead.h"
#include "vxc/SmoothingFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <vector>

namespace vxc
{
/*  Feed-forward compressor with a linked peak sidechain, computing its gain in dB:
    input gain, static curve (threshold, ratio, soft knee), attack/release ballistics,
    optional automatic attack/release from the crest factor, optional automatic
    make-up, optional 5 ms look-ahead, make-up gain and dry/wet mix.

    Threads: prepare outside processing, process on the audio thread. The setters may
    run on any one other thread while process runs: each writes an atomic that process
    reads once at the start of the next block, so a block always sees one consistent
    setting (knee width with its half, ratio with its slope, a time with its
    coefficient). process allocates nothing. A block longer than the prepared block
    size is processed in parts of that size; channels beyond the second are left as
    they are; before prepare nothing is processed.
*/
class Compressor
{
public:
    Compressor() = default;

    /** The look-ahead delay line gets spec.numChannels rows; the dry signal kept for the
        mix gets dryChannels channels of the block size (its memory is kept while the size
        stays the same) and is cleared. Only the first two channels are ever processed. */
    void prepare(const juce::dsp::ProcessSpec& spec, int dryChannels = 2);
    void process(juce::AudioBuffer<float>& buffer);

    void setPower(bool on) { m_bypassedRequest.store(!on); }
    void setInput(float dB) { m_inputRequest.store(dB); }
    void setThreshold(float dB) { m_thresholdRequest.store(dB); }
    void setRatio(float ratio) { m_ratioRequest.store(ratio); }
    void setKnee(float dB) { m_kneeRequest.store(dB); }
    /** Attack in ms; replaces the detector's time from the next block. */
    void setAttack(float ms);
    void setRelease(float ms);
    void setMakeup(float dB) { m_makeupRequest.store(dB); }
    /** Limited to 0..1. */
    void setMix(float mix) { m_mixRequest.store(juce::jlimit(0.0f, 1.0f, mix)); }
    void setLookahead(bool on) { m_lookaheadRequest.store(on); }
    void setAutoMakeup(bool on) { m_autoMakeupRequest.store(on); }
    void setAutoAttack(bool on) { m_autoAttackRequest.store(on); }
    void setAutoRelease(bool on) { m_autoReleaseRequest.store(on); }

    /** The lowest smoothed gain reduction (dB) of the last processed block. */
    float getMaxGainReduction() const { return m_maxGainReduction.load(); }
    /** The delay the look-ahead adds when on, in samples (0 before prepare). */
    int getLookaheadSamples() const { return m_lookahead.getDelayInSamples(); }

    /** Parts as they stood after the last block, for the tests and the editor's curve. */
    const GainComputer& getGainComputer() const { return m_gainComputer; }
    const LevelDetector& getLevelDetector() const { return m_ballistics; }
    const CrestFactor& getCrestFactor() const { return m_crestFactor; }
    float getAutoMakeup() const { return m_autoMakeup; }
    int getDelayRows() const { return m_delay.getNumRows(); }
    const juce::AudioBuffer<float>& getDrySignal() const { return m_originalSignal; }

    static constexpr double lookaheadTime = 0.005;

private:
    void takeSettings();
    /** One part of a block: at most the prepared size and 2 channels. */
    void processPart(juce::AudioBuffer<float>& buffer);

    juce::dsp::ProcessSpec m_procSpec { -1.0, 0, 0 };
    juce::AudioBuffer<float> m_originalSignal;
    std::vector<float> m_sidechainSignal;
    float* m_rawSidechainSignal = nullptr;

    CrestFactor m_crestFactor;
    SmoothingFilter m_smoothedAttack, m_smoothedRelease;
    LevelDetector m_ballistics;
    GainComputer m_gainComputer;
    DelayLine m_delay;
    LookAhead m_lookahead;
    SmoothingFilter m_smoothedAutoMakeup;

    float m_input = 0.0f;
    float m_makeup = 0.0f;
    float m_autoMakeup = 0.0f;
    bool m_bypassed = false;
    bool m_lookaheadEnabled = false;
    bool m_autoMakeupEnabled = false;
    float m_mix = 1.0f;
    std::atomic<float> m_maxGainReduction { 0.0f };

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> m_inputGain, m_makeupGain, m_mixRamp;

    // Settings handed over from the setters' thread, taken at the start of each block.
    std::atomic<bool> m_bypassedRequest { false };
    std::atomic<float> m_inputRequest { 0.0f };
    std::atomic<float> m_thresholdRequest { -20.0f };
    std::atomic<float> m_ratioRequest { 2.0f };
    std::atomic<float> m_kneeRequest { 6.0f };
    std::atomic<double> m_attackRequest { 0.01 };
    std::atomic<double> m_releaseRequest { 0.14 };
    std::atomic<bool> m_attackPending { false }, m_releasePending { false };
    std::atomic<float> m_makeupRequest { 0.0f };
    std::atomic<float> m_mixRequest { 1.0f };
    std::atomic<bool> m_lookaheadRequest { false };
    std::atomic<bool> m_autoMakeupRequest { false };
    std::atomic<bool> m_autoAttackRequest { false };
    std::atomic<bool> m_autoReleaseRequest { false };
};
} // namespace vxc
