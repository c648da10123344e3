#pragma once

#include <atomic>

#include <juce_audio_basics/juce_audio_basics.h>

/*  The voice loops' AVX forms: the same 128-bit (or scalar) operations compiled for
    processors with AVX, chosen at run time; the build itself assumes SSE2 only. Where
    the compiler or the processor family has no such forms, OMBRIX_SIMD_AVX is 0.
*/
#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define OMBRIX_SIMD_AVX 1
#else
#define OMBRIX_SIMD_AVX 0
#endif

#if OMBRIX_SIMD_AVX
#include <immintrin.h>
#endif

namespace ombrix
{
struct Simd
{
    /** Whether the AVX forms run: the processor and its system support AVX (asked
        once), unless a test chose the SSE2 forms (SimdTesting.h). Any thread. */
    static bool avx() noexcept
    {
#if OMBRIX_SIMD_AVX
        static const bool has = __builtin_cpu_supports("avx") != 0;
        return has && m_avxAllowed_S.load(std::memory_order_relaxed);
#else
        return false;
#endif
    }

    /** Adds count samples of source's channel into output's channel from outputStart,
        as output.addFrom(channel, outputStart, source, channel, 0, count) does (the same
        floats; a buffer marked clear goes through addFrom itself), eight sums a vector
        with AVX. */
    static void addFrom(juce::AudioBuffer<float>& output, int channel, int outputStart,
                        juce::AudioBuffer<float> const& source, int count) noexcept
    {
#if OMBRIX_SIMD_AVX
        if (count > 0 && !output.hasBeenCleared() && !source.hasBeenCleared() && avx())
        {
            addAvx(output.getWritePointer(channel, outputStart), source.getReadPointer(channel), count);
            return;
        }
#endif
        output.addFrom(channel, outputStart, source, channel, 0, count);
    }

private:
    friend struct SimdTesting;

    /** Cleared by a test (SimdTesting.h) to run the SSE2 forms on a processor that has AVX. */
    static inline std::atomic<bool> m_avxAllowed_S { true };

#if OMBRIX_SIMD_AVX
    __attribute__((target("avx"))) static void addAvx(float* out, float const* in, int count) noexcept
    {
        int i = 0;
        for (; i + 8 <= count; i += 8)
            _mm256_storeu_ps(out + i, _mm256_add_ps(_mm256_loadu_ps(out + i), _mm256_loadu_ps(in + i)));
        for (; i < count; ++i)
            out[i] = out[i] + in[i];
    }
#endif
};
} // namespace ombrix
