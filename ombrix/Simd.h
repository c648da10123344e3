#pragma once

#include <atomic>

/*  The voice loops' AVX forms: the same 128-bit (or scalar) operations compiled for
    processors with AVX, chosen at run time; the build itself assumes SSE2 only. Where
    the compiler or the processor family has no such forms, OMBRIX_SIMD_AVX is 0.
*/
#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define OMBRIX_SIMD_AVX 1
#else
#define OMBRIX_SIMD_AVX 0
#endif

namespace ombrix
{
struct Simd
{
    /** Cleared by tests to run the SSE2 forms on a processor that has AVX; any thread. */
    static inline std::atomic<bool> m_avxAllowed_S { true };

    /** Whether the AVX forms run: the processor and its system support AVX (asked
        once) and m_avxAllowed_S is set. */
    static bool avx() noexcept
    {
#if OMBRIX_SIMD_AVX
        static const bool has = __builtin_cpu_supports("avx") != 0;
        return has && m_avxAllowed_S.load(std::memory_order_relaxed);
#else
        return false;
#endif
    }
};
} // namespace ombrix
