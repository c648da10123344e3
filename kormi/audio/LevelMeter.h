#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kormi
{
namespace audio
{
namespace detail
{
// A float's bits without the sign: an infinity is 0x7f800000 and every NaN lies above.
constexpr uint32_t magnitudeMask = 0x7fffffffu;
constexpr uint32_t largestFiniteBits = 0x7f7fffffu;

struct LevelScan
{
    /** The largest magnitude among the finite samples. */
    float peak = 0.0f;
    /** Every sample is finite. */
    bool finite = true;
};

/** True when every sample is finite (LevelMeter.cpp). */
bool allSamplesFinite(const float* data, int numSamples) noexcept;

/*  Two channels scaled and scanned in one pass: the same samples and the same results
    as scanning each on its own. A channel of a gain of 1 is only read. The loop keeps one
    flag for both channels; when it shows a non-finite sample, each channel's own check
    is read again from what was written (a rare block, about to be cleared anyway).
*/
struct PairScan
{
    LevelScan a, b;
};

template <bool ScaleA, bool ScaleB>
[[gnu::always_inline]] inline PairScan scanPairWith(std::conditional_t<ScaleA, float*, const float*> a,
                                                    std::conditional_t<ScaleB, float*, const float*> b, int numSamples,
                                                    float gainA, float gainB) noexcept
{
    int i = 0;
    bool finite = true;
    float peakA = 0.0f, peakB = 0.0f;
#if defined(__SSE2__)
    if (numSamples >= 8)
    {
        __m128 const factorA = _mm_set1_ps(gainA), factorB = _mm_set1_ps(gainB);
        __m128 const mask = _mm_castsi128_ps(_mm_set1_epi32((int) magnitudeMask));
        __m128i const top = _mm_set1_epi32((int) largestFiniteBits);
        __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), b0 = _mm_setzero_ps(), b1 = _mm_setzero_ps();
        __m128i bad = _mm_setzero_si128();
        for (; i + 8 <= numSamples; i += 8)
        {
            __m128 xa = _mm_loadu_ps(a + i), ya = _mm_loadu_ps(a + i + 4);
            __m128 xb = _mm_loadu_ps(b + i), yb = _mm_loadu_ps(b + i + 4);
            if constexpr (ScaleA)
            {
                xa = _mm_mul_ps(xa, factorA);
                ya = _mm_mul_ps(ya, factorA);
                _mm_storeu_ps(a + i, xa);
                _mm_storeu_ps(a + i + 4, ya);
            }
            if constexpr (ScaleB)
            {
                xb = _mm_mul_ps(xb, factorB);
                yb = _mm_mul_ps(yb, factorB);
                _mm_storeu_ps(b + i, xb);
                _mm_storeu_ps(b + i + 4, yb);
            }
            xa = _mm_and_ps(xa, mask);
            ya = _mm_and_ps(ya, mask);
            xb = _mm_and_ps(xb, mask);
            yb = _mm_and_ps(yb, mask);
            a0 = _mm_max_ps(a0, xa);
            a1 = _mm_max_ps(a1, ya);
            b0 = _mm_max_ps(b0, xb);
            b1 = _mm_max_ps(b1, yb);
            __m128i const overA =
                _mm_or_si128(_mm_cmpgt_epi32(_mm_castps_si128(xa), top), _mm_cmpgt_epi32(_mm_castps_si128(ya), top));
            __m128i const overB =
                _mm_or_si128(_mm_cmpgt_epi32(_mm_castps_si128(xb), top), _mm_cmpgt_epi32(_mm_castps_si128(yb), top));
            bad = _mm_or_si128(bad, _mm_or_si128(overA, overB));
        }
        // Both channels' maxima at once: lanes 0 and 1 hold a's, 2 and 3 b's.
        __m128 const pa = _mm_max_ps(a0, a1), pb = _mm_max_ps(b0, b1);
        __m128 m = _mm_max_ps(_mm_movelh_ps(pa, pb), _mm_movehl_ps(pb, pa));
        m = _mm_max_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
        peakA = _mm_cvtss_f32(m);
        peakB = _mm_cvtss_f32(_mm_movehl_ps(m, m));
        finite = _mm_movemask_epi8(bad) == 0;
    }
#endif
    int const vectored = i;
    bool finiteA = true, finiteB = true;
    for (; i < numSamples; ++i)
    {
        if constexpr (ScaleA)
            a[i] *= gainA;
        if constexpr (ScaleB)
            b[i] *= gainB;
        uint32_t const bitsA = std::bit_cast<uint32_t>(a[i]) & magnitudeMask;
        uint32_t const bitsB = std::bit_cast<uint32_t>(b[i]) & magnitudeMask;
        finiteA = finiteA && bitsA <= largestFiniteBits;
        finiteB = finiteB && bitsB <= largestFiniteBits;
        peakA = juce::jmax(peakA, std::bit_cast<float>(bitsA));
        peakB = juce::jmax(peakB, std::bit_cast<float>(bitsB));
    }
    if (!finite)
    {
        finiteA = finiteA && allSamplesFinite(a, vectored);
        finiteB = finiteB && allSamplesFinite(b, vectored);
    }
    return { { peakA, finiteA }, { peakB, finiteB } };
}

[[gnu::always_inline]] inline PairScan scanPair(float* a, float* b, int numSamples, float gainA, float gainB) noexcept
{
    if (gainA != 1.0f)
        return gainB != 1.0f ? scanPairWith<true, true>(a, b, numSamples, gainA, gainB)
                             : scanPairWith<true, false>(a, b, numSamples, gainA, gainB);
    return gainB != 1.0f ? scanPairWith<false, true>(a, b, numSamples, gainA, gainB)
                         : scanPairWith<false, false>(a, b, numSamples, gainA, gainB);
}
} // namespace detail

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
    [[gnu::always_inline]] bool scaleAndCompute(juce::AudioBuffer<float>& buffer, float evenGain,
                                                float oddGain) noexcept
    {
        // Inline: every node's block ends here, most of them metered stereo buffers.
        bool const metering = !m_disabled.load(std::memory_order_relaxed);
        if (metering)
            applyReset();
        if (buffer.hasBeenCleared())
        {
            if (metering && settleCleared())
                m_over.store(true, std::memory_order_release);
            return true;
        }
        const int channels = buffer.getNumChannels();
        const int samples = buffer.getNumSamples();
        float* const* const data = buffer.getArrayOfWritePointers();
        if (channels == 2 && metering && m_numChannels >= 2)
        {
            float const inf = std::numeric_limits<float>::infinity();
            detail::PairScan const found = detail::scanPair(data[0], data[1], samples, evenGain, oddGain);
            bool const overA = raise(0, found.a.finite ? found.a.peak : inf);
            bool const overB = raise(1, found.b.finite ? found.b.peak : inf);
            if (overA || overB)
                m_over.store(true, std::memory_order_release);
            return true;
        }
        return measureChannels(data, channels, samples, metering ? std::min(m_numChannels, channels) : 0, evenGain,
                               oddGain);
    }

    /*  Multiplies the buffer's even channels by evenGain and its odd ones by oddGain (a gain
        of 1 leaves a channel as it is) and tells whether every sample is then finite: the
        multiplies followed by allFinite(buffer), in one pass. A buffer marked clear is left
        as it is (and is finite).
    */
    static bool scaleAllFinite(juce::AudioBuffer<float>& buffer, float evenGain, float oddGain) noexcept;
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
    void applyReset() noexcept
    {
        if (m_reset.load(std::memory_order_acquire))
            resetLevels();
    }
    /** The levels zeroed, the reset taken. */
    void resetLevels() noexcept;
    /** A block marked clear: levels stay (never below 0); true when one is over the threshold. */
    bool settleCleared() noexcept;
    /*  scaleAndCompute's work for any number of channels: scales, scans, raises the
        first `measured` levels; returns whether the other channels are all finite.
    */
    bool measureChannels(float* const* data, int channels, int samples, int measured, float evenGain,
                         float oddGain) noexcept;
    /** Raises a channel's level to a block's magnitude; true when the level is over the threshold. */
    bool raise(int channel, float magnitude) noexcept
    {
        float level = m_levels[(size_t) channel].load(std::memory_order_relaxed);
        if (magnitude > level)
        {
            level = magnitude;
            m_levels[(size_t) channel].store(level, std::memory_order_relaxed);
        }
        return level > overThreshold;
    }
};
} // namespace audio
} // namespace kormi
