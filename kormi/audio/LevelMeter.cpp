/*
 * Finds the peak of each channel of a block and checks in the same pass that its samples are
 * finite, optionally multiplying them by a gain on the way. The scans return a peak and a finite
 * flag; compute and measureChannels pass these to raise, with infinity standing for a channel that
 * is not all finite, and set m_over when a channel is over. Levels and flags are atomics. The
 * allFinite functions and scaleAllFinite use the same scans but leave the meter's state alone.
 */
#include "kormi/audio/LevelMeter.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kormi
{
namespace audio
{
namespace
{
using detail::largestFiniteBits;
using detail::magnitudeMask;
using Scan = detail::LevelScan;

/*  The peak and the finite check in one pass. With SSE2, eight samples a step: their
    magnitudes' maximum (a NaN may be skipped there, the check below catches it) and an
    integer compare of their bits with the largest finite float. Scaled: each sample is
    first multiplied by gain and written back, the product a separate multiply pass
    gives (one IEEE multiply per sample).
*/
template <bool Scaled>
Scan scanBlock(std::conditional_t<Scaled, float*, const float*> data, int numSamples, float gain) noexcept
{
    Scan result;
    int i = 0;
#if defined(__SSE2__)
    if (numSamples >= 8)
    {
        __m128 const factor = _mm_set1_ps(gain);
        __m128 const mask = _mm_castsi128_ps(_mm_set1_epi32((int) magnitudeMask));
        // With the sign bit masked off, floats order like their bit patterns read as integers, and
        // infinities and NaNs lie above the largest finite value. The values are never negative as
        // integers, so the signed compare is enough.
        __m128i const top = _mm_set1_epi32((int) largestFiniteBits);
        __m128 peak0 = _mm_setzero_ps(), peak1 = _mm_setzero_ps();
        __m128i bad = _mm_setzero_si128();
        // Only whole groups of eight are taken here: of 21 samples this loop handles 16 and the
        // scalar loop the last 5.
        for (; i + 8 <= numSamples; i += 8)
        {
            // The unaligned load and store let data start at any sample.
            __m128 x = _mm_loadu_ps(data + i);
            __m128 y = _mm_loadu_ps(data + i + 4);
            if constexpr (Scaled)
            {
                x = _mm_mul_ps(x, factor);
                y = _mm_mul_ps(y, factor);
                _mm_storeu_ps(data + i, x);
                _mm_storeu_ps(data + i + 4, y);
            }
            __m128 const a = _mm_and_ps(x, mask);
            __m128 const b = _mm_and_ps(y, mask);
            // When an operand is NaN this instruction returns the second one, here the new
            // samples. A NaN thus stays until the next step and then wipes out the maximum
            // gathered before it, so the peak means something only when finite is true.
            peak0 = _mm_max_ps(peak0, a);
            peak1 = _mm_max_ps(peak1, b);
            bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpgt_epi32(_mm_castps_si128(a), top),
                                                 _mm_cmpgt_epi32(_mm_castps_si128(b), top)));
        }
        __m128 peak = _mm_max_ps(peak0, peak1);
        // Folds four lanes into one: {0.1, 0.4, 0.3, 0.9} becomes 0.3 and 0.9 in the low two
        // lanes, and the next line takes the larger, 0.9.
        peak = _mm_max_ps(peak, _mm_movehl_ps(peak, peak));
        peak = _mm_max_ss(peak, _mm_shuffle_ps(peak, peak, 1));
        result.peak = _mm_cvtss_f32(peak);
        result.finite = _mm_movemask_epi8(bad) == 0;
    }
#endif
    // Handles the remainder, or the whole block without SSE2, and carries on from the peak and
    // flag found so far.
    for (; i < numSamples; ++i)
    {
        if constexpr (Scaled)
            data[i] *= gain;
        uint32_t const bits = std::bit_cast<uint32_t>(data[i]) & magnitudeMask;
        // Samples that are not finite clear the flag and are left out of the peak.
        if (bits > largestFiniteBits)
            result.finite = false;
        else if (std::bit_cast<float>(bits) > result.peak)
            result.peak = std::bit_cast<float>(bits);
    }
    return result;
}

Scan scan(const float* data, int numSamples) noexcept
{
    return scanBlock<false>(data, numSamples, 1.0f);
}

Scan scaleAndScan(float* data, int numSamples, float gain) noexcept
{
    return scanBlock<true>(data, numSamples, gain);
}

Scan scanMaybeScaled(float* data, int numSamples, float gain) noexcept
{
    // A gain of exactly 1 takes the path that only reads, so the samples are not written back.
    return gain != 1.0f ? scaleAndScan(data, numSamples, gain) : scan(data, numSamples);
}

/*  Scans every channel, the even ones multiplied by evenGain and the odd ones by oddGain
    (1 leaves a channel as it is): pairs (even, odd) in one pass each, a last odd channel
    alone. Hands each channel's scan to take(channel, scan), in channel order.
*/
template <typename Take>
[[gnu::always_inline]] inline void scanChannels(float* const* data, int channels, int samples, float evenGain,
                                                float oddGain, Take&& take) noexcept
{
    int c = 0;
    for (; c + 1 < channels; c += 2)
    {
        detail::PairScan const found = detail::scanPair(data[c], data[c + 1], samples, evenGain, oddGain);
        take(c, found.a);
        take(c + 1, found.b);
    }
    // The channel left over has an even index, hence evenGain: with 3 channels, 0 and 1 go as a
    // pair and 2 goes alone.
    if (c < channels)
        take(c, scanMaybeScaled(data[c], samples, evenGain));
}

} // namespace

void LevelMeter::setNumChannels(int numChannels)
{
    numChannels = juce::jmax(0, numChannels);
    // With an unchanged count the array stays in place and is only zeroed, so nothing is
    // allocated.
    if (numChannels == m_numChannels && m_levels != nullptr)
    {
        for (int i = 0; i < m_numChannels; ++i)
            m_levels[(size_t) i].store(0.0f, std::memory_order_relaxed);
        return;
    }
    std::unique_ptr<std::atomic<float>[]> levels;
    // Up to two channels use the array inside the meter; only larger counts need the heap.
    if (numChannels > 2)
        levels = std::make_unique<std::atomic<float>[]>((size_t) numChannels);
    auto* const array = levels != nullptr ? levels.get() : m_ownLevels;
    for (int i = 0; i < numChannels; ++i)
        array[(size_t) i].store(0.0f, std::memory_order_relaxed);
    // The new array is zeroed before m_levels points to it. Going from 6 channels to 2 points it
    // at m_ownLevels, and the swap then leaves m_manyLevels empty and the old six to be freed on
    // return.
    m_levels = array;
    m_numChannels = numChannels;
    // The array the meter used before goes only now.
    m_manyLevels.swap(levels);
}

void LevelMeter::resetLevels() noexcept
{
    for (int i = 0; i < m_numChannels; ++i)
        m_levels[(size_t) i].store(0.0f, std::memory_order_relaxed);
    // Cleared after the levels with release order, so a thread that reads false with acquire order
    // also sees the zeros. A reset still waiting is dropped by this.
    m_reset.store(false, std::memory_order_release);
}

// Stands in for a scan when the buffer is marked as cleared. Silence has a peak of 0, so only
// levels below zero change: -1 becomes 0 while 0.7 stays. The result tells whether a held level is
// over the threshold, although the block itself is silent.
bool LevelMeter::settleCleared() noexcept
{
    bool over = false;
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
    return over;
}

void LevelMeter::compute(juce::AudioBuffer<float> const* buffer) noexcept
{
    if (m_disabled.load(std::memory_order_relaxed))
        return;
    // Comes before the buffer test, so a requested reset is also handled when there is no buffer;
    // while the meter is disabled it has to wait.
    applyReset();
    if (buffer == nullptr || m_numChannels == 0)
        return;

    bool over = false;
    if (!buffer->hasBeenCleared())
    {
        jassert(buffer->getNumChannels() >= m_numChannels);
        const int channels = juce::jmin(m_numChannels, buffer->getNumChannels());
        const int samples = buffer->getNumSamples();
        for (int i = 0; i < channels; ++i)
        {
            // The peak and the finite check in one pass: a channel that is not all
            // finite counts as an infinite peak.
            const auto found = scan(buffer->getReadPointer(i), samples);
            // raise stands on the left of || so that it runs for each channel; the other way
            // round, the first channel over would keep later ones from being updated.
            over = raise(i, found.finite ? found.peak : std::numeric_limits<float>::infinity()) || over;
        }
    }
    else
    {
        over = settleCleared();
    }
    if (over)
        m_over.store(true, std::memory_order_release);
}

// Scales and scans all channels but meters only the first measured ones, at their level after the
// gain. The result speaks for the other channels alone: with 4 channels and measured 2, a NaN in
// channel 1 shows up as an infinite peak, one in channel 3 as false.
bool LevelMeter::measureChannels(float* const* data, int channels, int samples, int measured, float evenGain,
                                 float oddGain) noexcept
{
    float const inf = std::numeric_limits<float>::infinity();
    bool over = false, othersFinite = true;
    auto const take = [&](int channel, Scan const& found) noexcept {
        if (channel < measured)
            over = raise(channel, found.finite ? found.peak : inf) || over;
        else
            othersFinite = othersFinite && found.finite;
    };
    scanChannels(data, channels, samples, evenGain, oddGain, take);
    if (over)
        m_over.store(true, std::memory_order_release);
    return othersFinite;
}

bool LevelMeter::scaleAllFinite(juce::AudioBuffer<float>& buffer, float evenGain, float oddGain) noexcept
{
    // Zeros stay zeros under a finite gain, and asking for write pointers would take away the
    // buffer's cleared mark.
    if (buffer.hasBeenCleared())
        return true;
    const int channels = buffer.getNumChannels(), samples = buffer.getNumSamples();
    bool finite = true;
    // There is no early exit: the remaining channels must still get their gain after a bad one is
    // found.
    scanChannels(buffer.getArrayOfWritePointers(), channels, samples, evenGain, oddGain,
                 [&finite](int, Scan const& found) noexcept { finite = finite && found.finite; });
    return finite;
}

bool LevelMeter::allFinite(const float* data, int numSamples) noexcept
{
    return scan(data, numSamples).finite;
}

bool detail::allSamplesFinite(const float* data, int numSamples) noexcept
{
    return scan(data, numSamples).finite;
}

bool LevelMeter::allFinite(const juce::AudioBuffer<float>& buffer, int firstChannel) noexcept
{
    if (buffer.hasBeenCleared())
        return true;
    const int channels = buffer.getNumChannels(), samples = buffer.getNumSamples();
    int c = juce::jmax(0, firstChannel);
    // Nothing is scaled here, so the loop can stop at the first bad pair. With 5 channels and
    // firstChannel 2 it scans 2 and 3 together and leaves 4 to the last line.
    for (; c + 1 < channels; c += 2)
    {
        detail::PairScan const found = detail::scanPairWith<false, false>(
            buffer.getReadPointer(c), buffer.getReadPointer(c + 1), samples, 1.0f, 1.0f);
        if (!found.a.finite || !found.b.finite)
            return false;
    }
    // True as well when firstChannel lies past the last channel, as there is nothing to scan.
    return c >= channels || allFinite(buffer.getReadPointer(c), samples);
}

float LevelMeter::getLevel(int channel) const noexcept
{
    // A channel outside the current count reads as silence, so callers may ask before
    // setNumChannels has run.
    if (channel < 0 || channel >= m_numChannels || m_levels == nullptr)
        return 0.0f;
    return m_levels[(size_t) channel].load(std::memory_order_relaxed);
}
} // namespace audio
} // namespace kormi
