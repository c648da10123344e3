#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

namespace kormi
{
namespace audio
{
/*  Per-channel peak meter with an overload flag.

    The audio thread that renders the meter's owner calls compute() once per block;
    a viewer on the message thread reads the levels, takes the overload flag and sets
    m_reset, so each value it shows is the peak since its previous read. Every field
    is atomic: neither side ever waits for the other. Levels are linear magnitudes.
*/
class LevelMeter
{
public:
    /** +12 dBFS as a linear magnitude: a level above it sets m_over. */
    static constexpr float overThreshold = 3.981072f;

    LevelMeter() = default;
    LevelMeter(const LevelMeter&) = delete;
    LevelMeter& operator=(const LevelMeter&) = delete;

    /*  Sizes the meter for a number of channels, all levels 0. Allocates: call it
        where buffers are sized (prepareToPlay), never while compute() may run.
    */
    void setNumChannels(int numChannels);
    int getNumChannels() const noexcept { return m_numChannels; }

    /*  Updates the levels from one block (audio thread). A null buffer only applies a
        pending reset. The buffer must have at least getNumChannels() channels. A
        buffer marked clear keeps the levels as they are. A channel holding an infinity
        or a NaN reads as an infinite level, so it sets m_over like any overload. Does
        nothing while disabled.
    */
    void compute(juce::AudioBuffer<float> const* buffer) noexcept;

    /*  compute(&buffer) after multiplying the buffer's even channels by evenGain and its
        odd ones by oddGain (a gain of 1 leaves a channel as it is), each channel scaled
        and measured in one pass: the same samples, levels and flags as the multiplies
        followed by compute(). Returns whether every channel the meter does not measure
        (those from getNumChannels() on, every channel while disabled) is all finite.
    */
    bool scaleAndCompute(juce::AudioBuffer<float>& buffer, float evenGain, float oddGain) noexcept;

    /** True when every sample is finite (no infinity, no NaN). Any thread. */
    static bool allFinite(const float* data, int numSamples) noexcept;
    /** The same for the buffer's channels from firstChannel on; a buffer marked clear is. */
    static bool allFinite(const juce::AudioBuffer<float>& buffer, int firstChannel = 0) noexcept;

    /** Level of a channel (any thread); 0 for a channel that does not exist. */
    float getLevel(int channel) const noexcept;

    /*  Per-channel peak since the last reset; m_numChannels entries (null before the
        first setNumChannels). Sized only by setNumChannels, so a reader on another thread
        sees a stable array while the owner is prepared. Up to two channels live in the
        meter itself, beside the flags a block reads.
    */
    std::atomic<float>* m_levels = nullptr;
    int m_numChannels = 0;
    /** Zero all levels at the next computation. */
    std::atomic<bool> m_reset { true };
    /** Computation is suspended. */
    std::atomic<bool> m_disabled { false };
    /** Some level exceeded +12 dBFS since the owner last cleared it. */
    std::atomic<bool> m_over { false };

private:
    std::atomic<float> m_ownLevels[2] {};
    /** The levels of a meter of more than two channels. */
    std::unique_ptr<std::atomic<float>[]> m_manyLevels;

    /** Zeroes the levels when a reset is pending. */
    void applyReset() noexcept;
    /** A block marked clear: levels stay (never below 0); true when one is over the threshold. */
    bool settleCleared() noexcept;
    /*  scaleAndCompute's work for any number of channels: scales, scans, raises the
        first `measured` levels; returns whether the other channels are all finite.
    */
    bool measureChannels(float* const* data, int channels, int samples, int measured, float evenGain, float oddGain) noexcept;
    /** Raises a channel's level to a block's magnitude; true when the level is over the threshold. */
    bool raise(int channel, float magnitude) noexcept;
};
} // namespace audio
} // namespace kormi
