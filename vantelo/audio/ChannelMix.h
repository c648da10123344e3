#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantelo
{
/*  Adding channels of one buffer into another without a library call per channel: the
    render adds every child into its parent and every send into a return, which at small
    blocks costs more in calls than in samples. Each function gives the very samples and
    the clear flag that the same juce::AudioBuffer::addFrom calls, one per channel in
    order, would give: a destination marked clear takes a copy into its first channel,
    and the following channels are added to the zeros it holds. Never allocates.
*/
namespace channel_mix
{
/*  The sample loops below are written four samples a step with SSE2 (every x86-64), so
    that each build type mixes packed: a compiler at -O2 leaves a loop whose count is
    known only at run time scalar. A step multiplies, then adds, exactly as the scalar
    tail and juce::FloatVectorOperations do: the same samples either way.
*/
namespace detail
{
/** d[i] = (s[i] * gain when Scaled) (+ d[i] when Added), for i < n. */
template <bool Scaled, bool Added>
[[gnu::always_inline]] inline void pass(float* __restrict d, float const* __restrict s, int n, float gain) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    __m128 const factor = _mm_set1_ps(gain);
    for (; i + 4 <= n; i += 4)
    {
        __m128 v = _mm_loadu_ps(s + i);
        if constexpr (Scaled)
            v = _mm_mul_ps(v, factor);
        if constexpr (Added)
            v = _mm_add_ps(_mm_loadu_ps(d + i), v);
        _mm_storeu_ps(d + i, v);
    }
#endif
    for (; i < n; ++i)
    {
        float const v = Scaled ? s[i] * gain : s[i];
        d[i] = Added ? d[i] + v : v;
    }
}
} // namespace detail

/** d[i] = s[i] * gain, or a copy for a gain of 1. */
inline void copyScaled(float* __restrict d, float const* __restrict s, int n, float gain) noexcept
{
    if (gain != 1.0f)
        detail::pass<true, false>(d, s, n, gain);
    else
        detail::pass<false, false>(d, s, n, gain);
}

/** d[i] += s[i] * gain, or d[i] += s[i] for a gain of 1. */
inline void addScaled(float* __restrict d, float const* __restrict s, int n, float gain) noexcept
{
    if (gain != 1.0f)
        detail::pass<true, true>(d, s, n, gain);
    else
        detail::pass<false, true>(d, s, n, gain);
}

/*  Two channels in one pass over both: dl, dr plus sl, sr scaled by gain (no multiply for a
    gain of 1), dl taking a plain copy when FirstCopied (a destination that was clear). With
    OverClear the destination's samples are not read: dr is taken as the zeros a clear
    buffer holds.
*/
template <bool Scaled, bool FirstCopied, bool OverClear = false>
inline void mixPair(float* __restrict dl, float* __restrict dr, float const* __restrict sl, float const* __restrict sr,
                    int n, float gain) noexcept
{
    static_assert(!OverClear || FirstCopied);
    int i = 0;
#if defined(__SSE2__)
    __m128 const factor = _mm_set1_ps(gain);
    for (; i + 4 <= n; i += 4)
    {
        __m128 l = _mm_loadu_ps(sl + i);
        __m128 r = _mm_loadu_ps(sr + i);
        if constexpr (Scaled)
        {
            l = _mm_mul_ps(l, factor);
            r = _mm_mul_ps(r, factor);
        }
        if constexpr (!FirstCopied)
            l = _mm_add_ps(_mm_loadu_ps(dl + i), l);
        // 0 + r, not r: a clear buffer's zero plus -0 is +0, as the scalar sum gives.
        r = _mm_add_ps(OverClear ? _mm_setzero_ps() : _mm_loadu_ps(dr + i), r);
        _mm_storeu_ps(dl + i, l);
        _mm_storeu_ps(dr + i, r);
    }
#endif
    for (; i < n; ++i)
    {
        float const l = Scaled ? sl[i] * gain : sl[i];
        float const r = Scaled ? sr[i] * gain : sr[i];
        dl[i] = FirstCopied ? l : dl[i] + l;
        dr[i] = (OverClear ? 0.0f : dr[i]) + r;
    }
}

[[gnu::always_inline]] inline void addPair(float* dl, float* dr, float const* sl, float const* sr, int n, float gain,
                                           bool firstCopied) noexcept
{
    if (gain != 1.0f)
        firstCopied ? mixPair<true, true>(dl, dr, sl, sr, n, gain) : mixPair<true, false>(dl, dr, sl, sr, n, gain);
    else
        firstCopied ? mixPair<false, true>(dl, dr, sl, sr, n, gain) : mixPair<false, false>(dl, dr, sl, sr, n, gain);
}

/*  What addPair gives at a gain of 1 into a destination marked clear, written over what
    the destination holds: dl a copy of sl, dr the zeros a clear buffer holds plus sr.
*/
inline void copyPairOverClear(float* dl, float* dr, float const* sl, float const* sr, int n) noexcept
{
    mixPair<false, true, true>(dl, dr, sl, sr, n, 1.0f);
}

/*  dest.addFrom(destFirst + k, 0, source, sourceFirst + k, 0, n, gain) for k from 0 to
    count - 1, pairs of channels in one pass. The caller keeps every channel index inside
    both buffers and n inside both lengths.
*/
inline void addChannels(juce::AudioBuffer<float>& dest, int destFirst, juce::AudioBuffer<float> const& source,
                        int sourceFirst, int count, int n, float gain) noexcept
{
    if (gain == 0.0f || n <= 0 || count <= 0 || source.hasBeenCleared())
        return;
    bool wasClear = dest.hasBeenCleared();
    float* const* const d = dest.getArrayOfWritePointers();
    float const* const* const s = source.getArrayOfReadPointers();
    if (count == 2)
    {
        // A stereo sum, nearly every one the render makes: no loop over the pairs.
        addPair(d[destFirst], d[destFirst + 1], s[sourceFirst], s[sourceFirst + 1], n, gain, wasClear);
        return;
    }
    int k = 0;
    for (; k + 1 < count; k += 2)
    {
        addPair(d[destFirst + k], d[destFirst + k + 1], s[sourceFirst + k], s[sourceFirst + k + 1], n, gain, wasClear);
        wasClear = false;
    }
    if (k < count)
    {
        if (wasClear)
            copyScaled(d[destFirst + k], s[sourceFirst + k], n, gain);
        else
            addScaled(d[destFirst + k], s[sourceFirst + k], n, gain);
    }
}
} // namespace channel_mix
} // namespace vantelo
