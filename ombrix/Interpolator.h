#pragma once

#include "ombrix/Simd.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if OMBRIX_SIMD_AVX
#include <immintrin.h>
#endif

namespace ombrix
{
/*  The read position's step, `while (p >= 1) { push; p -= 1; } ... p += speed`, with
    the subtractions taken off the additions' chain. For a position p before the pushes
    in [k, k + 1), k pushes, p - k is exact (Sterbenz), so the next position, p - k + speed
    rounded, is also p + (speed - k) rounded wherever speed - k is exact: one addition is
    all that lies between one output's position and the next. Once the position in hand
    is below 1 before an addition, the next one lies in [speed, speed + 1], so a step
    pushes floor(speed) frames (`low`) or one more. speed - k is exact for both counts
    at every speed from 1/2 on (a multiple of speed's unit, at most 1 from it); below 1/2,
    speed - 1 is not, and those speeds step the plain way. exact says the speed is one of
    those, and not beyond kLargestExact, where the frame counts would leave an int.
*/
struct PositionSteps
{
    static constexpr double kLargestExact = 0x1p20;

    explicit PositionSteps(double speed) noexcept
        : exact(speed >= 0.5 && speed <= kLargestExact), plain(speed), low(exact ? static_cast<int>(speed) : 0),
          afterLow(speed - low), afterHigh(speed - (low + 1))
    {
    }

    bool exact;
    /** The plain step: what every output adds where the speed is not exact. */
    double plain;
    /** The frames an exact step pushes, or one more. */
    int low;
    /** speed - low and speed - (low + 1): what an exact step adds after low pushes, or after one more. */
    double afterLow, afterHigh;

    /** Steps the read position over n outputs as the resampler does: each output's
        offset and the frames pushed before it (at, counted on from its value). first:
        the block's first output, whose position may come from another speed, goes the
        plain way. */
    void run(double& position, int& at, bool first, float* offsets, int* ends, int n) const noexcept
    {
        // The first output, and every output where the step is not exact, the plain way.
        int i = 0;
        for (; i < (exact ? (first && n > 0 ? 1 : 0) : n); ++i)
        {
            while (position >= 1.0)
            {
                ++at;
                position -= 1.0;
            }
            offsets[i] = static_cast<float>(position);
            ends[i] = at;
            position += plain;
        }
        const double high = static_cast<double>(low) + 1.0;
        for (; i < n; ++i)
        {
            const bool more = position >= high;
            at += more ? low + 1 : low;
            offsets[i] = static_cast<float>(position - (more ? high : static_cast<double>(low)));
            ends[i] = at;
            position += more ? afterHigh : afterLow;
        }
    }
};

/*  A block's read positions worked out before the block is resampled: what the
    resampler's own first pass gives (every output's offset and the frames pushed
    before it, and the position after the block), for a call from position `start` at
    `speed` for `count` outputs. Several voices' positions are stepped side by side
    (plan), so their chains of additions overlap where one voice's chain runs alone.
*/
struct PositionPlan
{
    static constexpr int kCapacity = 256;

    /** Whether the plan is for a call from position at speed `at` for outputs outputs. */
    bool covers(double position, double at, int outputs) const noexcept
    {
        return count > 0 && count == outputs && start == position && speed == at;
    }

    /** Plans the blocks of voices voices (1 to 4), from starts[v] at speeds[v], count
        outputs each; a count above kCapacity plans nothing. With AVX, the voices whose
        step is exact are stepped four to a vector. */
    static void plan(PositionPlan* const (&plans)[4], const double (&starts)[4], const double (&speeds)[4], int voices,
                     int count) noexcept
    {
        const bool fits = count >= 1 && count <= kCapacity;
        for (int v = 0; v < voices; ++v)
            plans[v]->count = 0;
        if (!fits)
            return;
#if OMBRIX_SIMD_AVX
        if (Simd::avx())
        {
            planAvx(plans, starts, speeds, voices, count);
            return;
        }
#endif
        for (int v = 0; v < voices; ++v)
            plans[v]->planAlone(starts[v], speeds[v], count);
    }

    double start = 0.0, speed = 0.0, end = 0.0;
    int count = 0;
    float offsets[kCapacity];
    int ends[kCapacity];

private:
    void planAlone(double from, double at, int outputs) noexcept
    {
        start = from;
        speed = at;
        end = from;
        int pushed = 0;
        PositionSteps(at).run(end, pushed, true, offsets, ends, outputs);
        count = outputs;
    }

#if OMBRIX_SIMD_AVX
    /** One output of four voices: lane v pushes kLow[v] frames, or kHigh[v] where its
        position reaches kHigh[v], and adds addLow[v], or addHigh[v] after taking
        dropHigh[v] off first (Drop: some lane steps the plain way, below speed 1/2, where
        a push subtracts 1 and the speed is added after it; an exact lane drops 0). */
    struct Lanes
    {
        __m256d kLow, kHigh, addLow, addHigh, dropHigh;

        template <bool Drop>
        __attribute__((target("avx"), always_inline)) inline void step(__m256d& position, __m256d& at, __m128& offset,
                                                                       __m128i& frameEnd) const noexcept
        {
            // Masks and sums rather than selects: a select here is taken apart lane by lane.
            const __m256d more = _mm256_cmp_pd(position, kHigh, _CMP_GE_OQ);
            const __m256d k = _mm256_add_pd(kLow, _mm256_and_pd(more, _mm256_set1_pd(1.0)));
            offset = _mm256_cvtpd_ps(_mm256_sub_pd(position, k));
            at = _mm256_add_pd(at, k);
            frameEnd = _mm256_cvttpd_epi32(at);
            const __m256d fromHigh = Drop ? _mm256_sub_pd(position, dropHigh) : position;
            position = _mm256_or_pd(_mm256_and_pd(more, _mm256_add_pd(fromHigh, addHigh)),
                                    _mm256_andnot_pd(more, _mm256_add_pd(position, addLow)));
        }
    };

    /** Four voices' steps in one vector of positions, lane v voice v: an exact step
        adds speed - k for the k frames pushed, which a speed pushes kLow or kLow + 1 of
        (PositionSteps), so both sums are formed and the push count picks one, the same
        additions as one voice's. A speed below 1/2 pushes 0 frames or 1 and its lane
        steps the plain way, the subtraction and then the addition. Voices of any other
        speed (negative, past PositionSteps::kLargestExact, not a number) go alone. */
    __attribute__((target("avx"))) static void planAvx(PositionPlan* const (&plans)[4], const double (&starts)[4],
                                                       const double (&speeds)[4], int voices, int count) noexcept
    {
        PositionPlan spare;
        PositionPlan* targets[4] = { &spare, &spare, &spare, &spare };
        alignas(32) double first[4] = { 0.5, 0.5, 0.5, 0.5 }, low[4] = {}, lo[4], hi[4], drop[4] = {};
        alignas(32) double pushed[4] = {};
        bool plainLanes = false;
        for (int v = 0; v < 4; ++v)
            lo[v] = 1.0, hi[v] = 0.0;
        for (int v = 0; v < voices; ++v)
        {
            auto& plan = *plans[v];
            const PositionSteps steps(speeds[v]);
            const bool plainLane = !steps.exact && speeds[v] >= 0.0 && speeds[v] < 0.5;
            if (!steps.exact && !plainLane)
            {
                plan.planAlone(starts[v], speeds[v], count);
                continue;
            }
            // The first output the plain way (as PositionSteps::run), then the lane.
            plan.start = starts[v];
            plan.speed = speeds[v];
            plan.count = count;
            double position = starts[v];
            int at = 0;
            steps.run(position, at, true, plan.offsets, plan.ends, 1);
            targets[v] = &plan;
            first[v] = position;
            pushed[v] = static_cast<double>(at);
            if (plainLane)
            {
                plainLanes = true;
                lo[v] = hi[v] = speeds[v];
                drop[v] = 1.0;
            }
            else
            {
                low[v] = static_cast<double>(steps.low);
                lo[v] = steps.afterLow;
                hi[v] = steps.afterHigh;
            }
        }
        __m256d position = _mm256_load_pd(first), at = _mm256_load_pd(pushed);
        const __m256d kLow = _mm256_load_pd(low), kHigh = _mm256_add_pd(kLow, _mm256_set1_pd(1.0));
        const Lanes lanes { kLow, kHigh, _mm256_load_pd(lo), _mm256_load_pd(hi), _mm256_load_pd(drop) };
        if (plainLanes)
            stepLanes<true>(lanes, position, at, targets, count);
        else
            stepLanes<false>(lanes, position, at, targets, count);
        alignas(32) double after[4];
        _mm256_store_pd(after, position);
        for (int v = 0; v < 4; ++v)
            targets[v]->end = after[v];
    }

    /** planAvx's outputs from the second on, into targets. */
    template <bool Drop>
    __attribute__((target("avx"), always_inline)) static inline void
    stepLanes(const Lanes& lanes, __m256d& position, __m256d& at, PositionPlan* const (&targets)[4], int count) noexcept
    {
        int i = 1;
        for (; i + 4 <= count; i += 4)
        {
            __m128 o[4];
            __m128i e[4];
            for (int j = 0; j < 4; ++j)
                lanes.step<Drop>(position, at, o[j], e[j]);
            __m128 f[4] = { _mm_castsi128_ps(e[0]), _mm_castsi128_ps(e[1]), _mm_castsi128_ps(e[2]),
                            _mm_castsi128_ps(e[3]) };
            _MM_TRANSPOSE4_PS(o[0], o[1], o[2], o[3]); // now o[v] holds voice v's four offsets
            _MM_TRANSPOSE4_PS(f[0], f[1], f[2], f[3]);
            for (int v = 0; v < 4; ++v)
            {
                _mm_storeu_ps(targets[v]->offsets + i, o[v]);
                _mm_storeu_ps(reinterpret_cast<float*>(targets[v]->ends + i), f[v]);
            }
        }
        for (; i < count; ++i)
        {
            __m128 o;
            __m128i e;
            lanes.step<Drop>(position, at, o, e);
            alignas(16) float os[4];
            alignas(16) int es[4];
            _mm_store_ps(os, o);
            _mm_store_si128(reinterpret_cast<__m128i*>(es), e);
            for (int v = 0; v < 4; ++v)
            {
                targets[v]->offsets[i] = os[v];
                targets[v]->ends[i] = es[v];
            }
        }
    }
#endif
};

/*  A resampler that gives what JUCE's GenericInterpolator gives for the same kernel,
    every float and every return value the same (its read position steps alike, its
    frames are pushed alike, zeros past the end or wrapping back), but keeps the last
    input frames oldest first in registers while a call runs, where the generic one
    pushes every frame into a ring in memory and reads the ring back for every output.
    Kernel::valueAt(frames, offset) takes the Size frames oldest first.
*/
template <typename Kernel, int Size>
class FrameResampler
{
public:
    FrameResampler() noexcept { reset(); }

    void reset() noexcept
    {
        std::fill(std::begin(m_frames), std::end(m_frames), 0.0f);
        m_position = 1.0;
    }

    int process(double speed, const float* input, float* output, int count, int available, int wrap) noexcept
    {
        FrameResampler* const one[1] = { this };
        return dispatch<1>(one, speed, { input }, { output }, count, available, wrap, nullptr);
    }

    /** Both channels of a stereo stream in one pass, for two resamplers that have been
        fed alike (equal positions): what left.process and then right.process give, the
        read position stepped once for both. Returns the frames consumed, as process.
        plan, when it covers this call, holds the block's read positions already. */
    static int processStereo(FrameResampler& left, FrameResampler& right, double speed, const float* inputLeft,
                             const float* inputRight, float* outputLeft, float* outputRight, int count, int available,
                             int wrap, const PositionPlan* plan = nullptr) noexcept
    {
        if (left.m_position != right.m_position)
        {
            const int used = left.process(speed, inputLeft, outputLeft, count, available, wrap);
            right.process(speed, inputRight, outputRight, count, available, wrap);
            return used;
        }
        FrameResampler* const both[2] = { &left, &right };
        if (plan != nullptr && !plan->covers(left.m_position, speed, count))
            plan = nullptr;
        return dispatch<2>(both, speed, { inputLeft, inputRight }, { outputLeft, outputRight }, count, available, wrap,
                           plan);
    }

    /** The read position (before the frames the next output pushes). */
    double position() const noexcept { return m_position; }

private:
    // The C streams of a call, C resamplers fed alike (C is 1 or 2).
    template <int C>
    using Resamplers = FrameResampler* const (&)[std::size_t(C)];
    template <int C>
    using Inputs = const float* const (&)[std::size_t(C)];
    template <int C>
    using Outputs = float* const (&)[std::size_t(C)];

    template <int C>
    static int dispatch(Resamplers<C> resamplers, double speed, Inputs<C> inputs, Outputs<C> outputs, int count,
                        int available, int wrap, const PositionPlan* plan) noexcept
    {
        // A frame is read only while the position reaches 1: the block reads at most
        // position + count * speed frames (the 2 covers rounding), so a block that has
        // that many in hand never meets the end of its input.
        if (resamplers[0]->m_position + speed * count + 2.0 < static_cast<double>(available))
        {
#if OMBRIX_SIMD_AVX
            const int at = Simd::avx() ? runInHandAvx<C>(resamplers, speed, inputs, outputs, count, plan)
                                       : runInHand<C>(resamplers, speed, inputs, outputs, count, plan);
#else
            const int at = runInHand<C>(resamplers, speed, inputs, outputs, count, plan);
#endif
            return wrap == 0 ? at : (at + wrap) % wrap;
        }
        return runNearTheEnd<C>(resamplers, speed, inputs, outputs, count, available, wrap);
    }

#if OMBRIX_SIMD_AVX
    /** runInHand compiled for processors with AVX: the same operations in their
        three-operand encoding (fewer instructions, no register copies), the same floats. */
    template <int C>
    __attribute__((target("avx"), flatten)) static int runInHandAvx(Resamplers<C> resamplers, double speed,
                                                                    Inputs<C> inputs, Outputs<C> outputs, int count,
                                                                    const PositionPlan* plan) noexcept
    {
        return runInHand<C, true>(resamplers, speed, inputs, outputs, count, plan);
    }
#endif

    /** The block when every frame it reads is in hand (runNearTheEnd without the end
        checks), in two passes over chunks of outputs: first the read positions, stepped
        as runNearTheEnd steps them (each output's offset and the frames pushed before it;
        PositionSteps), then the kernel, several outputs at once where Kernel has a vector
        form; each output is the float runNearTheEnd gives. Returns the frames pushed. */
    template <int C, bool Avx = false>
    static int runInHand(Resamplers<C> resamplers, double speed, Inputs<C> inputs, Outputs<C> outputs, int count,
                         const PositionPlan* plan) noexcept
    {
        constexpr int kChunk = 64;
        float chunkOffsets[kChunk];
        int chunkEnds[kChunk];
        // The frames before the block, then the block's first ones: the frames an output
        // reads while fewer than Size have been pushed.
        float stage[std::size_t(C)][std::size_t(2 * Size)];
        for (int c = 0; c < C; ++c)
        {
            std::copy(std::begin(resamplers[c]->m_frames), std::end(resamplers[c]->m_frames), stage[c]);
            std::fill(stage[c] + Size, stage[c] + 2 * Size, 0.0f);
        }
        auto framesAt = [&](int c, int pushed) -> const float* {
            return pushed >= Size ? inputs[c] + (pushed - Size) : stage[c] + pushed;
        };
        int at = 0, staged = 0;
        double position = resamplers[0]->m_position;
        const PositionSteps steps(speed);
        for (int done = 0; done < count; done += kChunk)
        {
            const int n = std::min(kChunk, count - done);
            const float* offsets = chunkOffsets;
            const int* ends = chunkEnds;
            if (plan != nullptr)
            {
                offsets = plan->offsets + done;
                ends = plan->ends + done;
                at = ends[n - 1];
            }
            else
            {
                steps.run(position, at, done == 0, chunkOffsets, chunkEnds, n);
            }
            for (; staged < std::min(at, Size); ++staged)
                for (int c = 0; c < C; ++c)
                    stage[c][Size + staged] = inputs[c][staged];
            // The pushes only grow: outputs from `direct` on read their frames from the input.
            int direct = 0;
            while (direct < n && ends[direct] < Size)
                ++direct;
            for (int c = 0; c < C; ++c)
                for (int i = 0; i < direct; ++i)
                    outputs[c][done + i] = Kernel::valueAt(framesAt(c, ends[i]), offsets[i]);
            // Then every channel's outputs of each group of outputs, read at the same ends.
            int i = direct;
#if OMBRIX_SIMD_AVX
            if constexpr (Avx)
            {
                // The channels' pointers and each group's ends in locals, read once for every
                // channel: a vector store may alias any memory, so what is read from memory
                // after one is read again.
                const float* from[std::size_t(C)];
                float* to[std::size_t(C)];
                for (int c = 0; c < C; ++c)
                {
                    from[c] = inputs[c] - Size;
                    to[c] = outputs[c] + done;
                }
                for (; i + 8 <= n; i += 8)
                {
                    int group[8];
                    for (int k = 0; k < 8; ++k)
                        group[k] = ends[i + k];
                    for (int c = 0; c < C; ++c)
                    {
                        const float* const in = from[c];
                        const float* const frames[8] = { in + group[0], in + group[1], in + group[2], in + group[3],
                                                         in + group[4], in + group[5], in + group[6], in + group[7] };
                        Kernel::valuesAt(frames, offsets + i, to[c] + i);
                    }
                }
            }
#endif
#if defined(__SSE2__)
            for (; i + 4 <= n; i += 4)
                for (int c = 0; c < C; ++c)
                {
                    const float* const in = inputs[c] - Size;
                    const float* const frames[4] = { in + ends[i], in + ends[i + 1], in + ends[i + 2],
                                                     in + ends[i + 3] };
                    Kernel::valuesAt(frames, offsets + i, outputs[c] + done + i);
                }
#endif
            for (; i < n; ++i)
                for (int c = 0; c < C; ++c)
                    outputs[c][done + i] = Kernel::valueAt(inputs[c] - Size + ends[i], offsets[i]);
        }
        if (plan != nullptr)
            position = plan->end;
        for (int c = 0; c < C; ++c)
        {
            resamplers[c]->m_position = position;
            const float* last = framesAt(c, at);
            std::copy(last, last + Size, resamplers[c]->m_frames);
        }
        return at;
    }

    /** The block output by output, where the input may end (zeros) or wrap within it. */
    template <int C>
    static int runNearTheEnd(Resamplers<C> resamplers, double speed, Inputs<C> inputs, Outputs<C> outputs, int count,
                             int available, int wrap) noexcept
    {
        float frames[std::size_t(C)][std::size_t(Size)];
        const float* input[std::size_t(C)];
        float* output[std::size_t(C)];
        for (int c = 0; c < C; ++c)
        {
            std::copy(std::begin(resamplers[c]->m_frames), std::end(resamplers[c]->m_frames), frames[c]);
            input[c] = inputs[c];
            output[c] = outputs[c];
        }
        auto push = [&](bool zero, int at) {
            for (int c = 0; c < C; ++c)
            {
                for (int k = 0; k + 1 < Size; ++k)
                    frames[c][k] = frames[c][k + 1];
                frames[c][Size - 1] = zero ? 0.0f : input[c][at];
            }
        };
        int at = 0;
        bool exceeded = false;
        double position = resamplers[0]->m_position;
        auto finish = [&] {
            for (int c = 0; c < C; ++c)
            {
                resamplers[c]->m_position = position;
                std::copy(frames[c], frames[c] + Size, resamplers[c]->m_frames);
            }
            return wrap == 0 ? at : (at + wrap) % wrap;
        };
        for (int i = 0; i < count; ++i)
        {
            while (position >= 1.0)
            {
                if (exceeded)
                {
                    push(true, 0);
                }
                else
                {
                    push(false, at++);
                    if (--available <= 0)
                    {
                        if (wrap > 0)
                        {
                            at -= wrap;
                            available += wrap;
                        }
                        else
                        {
                            exceeded = true;
                        }
                    }
                }
                position -= 1.0;
            }
            const auto offset = static_cast<float>(position);
            for (int c = 0; c < C; ++c)
                output[c][i] = Kernel::valueAt(frames[c], offset);
            position += speed;
        }
        return finish();
    }

    float m_frames[std::size_t(Size)];
    double m_position = 1.0;
};

/** JUCE's linear kernel over two frames, oldest first. */
struct LinearKernel
{
    static float valueAt(const float* y, float offset) noexcept { return y[1] * offset + y[0] * (1.0f - offset); }

#if defined(__SSE2__)
    /** Four outputs, frames[k] the two frames of output k: what valueAt gives for each,
        the same operations in every lane. */
    static void valuesAt(const float* const (&frames)[4], const float* offsets, float* out) noexcept
    {
        __m128 y0, y1;
        pairs(frames[0], frames[1], frames[2], frames[3], y0, y1);
        const __m128 t = _mm_loadu_ps(offsets);
        _mm_storeu_ps(out, _mm_add_ps(_mm_mul_ps(y1, t), _mm_mul_ps(y0, _mm_sub_ps(_mm_set1_ps(1.0f), t))));
    }

    /** The older frame of each of four outputs into y0, the newer into y1. */
    static void pairs(const float* a, const float* b, const float* c, const float* d, __m128& y0, __m128& y1) noexcept
    {
        auto two = [](const float* p) {
            double both; // the two floats as one 64-bit load, whatever p's alignment
            std::memcpy(&both, p, sizeof(both));
            return _mm_castpd_ps(_mm_set_sd(both));
        };
        const __m128 ab = _mm_movelh_ps(two(a), two(b)), cd = _mm_movelh_ps(two(c), two(d));
        y0 = _mm_shuffle_ps(ab, cd, _MM_SHUFFLE(2, 0, 2, 0));
        y1 = _mm_shuffle_ps(ab, cd, _MM_SHUFFLE(3, 1, 3, 1));
    }
#endif

#if OMBRIX_SIMD_AVX
    /** Eight outputs, for processors with AVX: the same operations in every lane. */
    __attribute__((target("avx"))) static void valuesAt(const float* const (&frames)[8], const float* offsets,
                                                        float* out) noexcept
    {
        __m128 lo0, lo1, hi0, hi1;
        pairs(frames[0], frames[1], frames[2], frames[3], lo0, lo1);
        pairs(frames[4], frames[5], frames[6], frames[7], hi0, hi1);
        const __m256 y0 = _mm256_insertf128_ps(_mm256_castps128_ps256(lo0), hi0, 1);
        const __m256 y1 = _mm256_insertf128_ps(_mm256_castps128_ps256(lo1), hi1, 1);
        const __m256 t = _mm256_loadu_ps(offsets);
        _mm256_storeu_ps(
            out, _mm256_add_ps(_mm256_mul_ps(y1, t), _mm256_mul_ps(y0, _mm256_sub_ps(_mm256_set1_ps(1.0f), t))));
    }
#endif
};

/** JUCE's Catmull-Rom kernel over four frames, oldest first. */
struct CatmullRomKernel
{
    static float valueAt(const float* y, float offset) noexcept
    {
        const auto y0 = y[0], y1 = y[1], y2 = y[2], y3 = y[3];
        const auto halfY0 = 0.5f * y0;
        const auto halfY3 = 0.5f * y3;
        return y1
               + offset
                     * ((0.5f * y2 - halfY0)
                        + (offset
                           * (((y0 + 2.0f * y2) - (halfY3 + 2.5f * y1))
                              + (offset * ((halfY3 + 1.5f * y1) - (halfY0 + 1.5f * y2))))));
    }

#if defined(__SSE2__)
    /** Four outputs, frames[k] the frames of output k: what valueAt gives for each, the
        same operations in the same order in every lane. */
    static void valuesAt(const float* const (&frames)[4], const float* offsets, float* out) noexcept
    {
        __m128 y0 = _mm_loadu_ps(frames[0]), y1 = _mm_loadu_ps(frames[1]);
        __m128 y2 = _mm_loadu_ps(frames[2]), y3 = _mm_loadu_ps(frames[3]);
        _MM_TRANSPOSE4_PS(y0, y1, y2, y3); // now y0 holds every output's oldest frame, and so on
        const __m128 t = _mm_loadu_ps(offsets);
        auto times = [](float k, __m128 v) { return _mm_mul_ps(_mm_set1_ps(k), v); };
        const __m128 halfY0 = times(0.5f, y0), halfY3 = times(0.5f, y3);
        const __m128 inner = _mm_sub_ps(_mm_add_ps(halfY3, times(1.5f, y1)), _mm_add_ps(halfY0, times(1.5f, y2)));
        const __m128 middle = _mm_add_ps(
            _mm_sub_ps(_mm_add_ps(y0, times(2.0f, y2)), _mm_add_ps(halfY3, times(2.5f, y1))), _mm_mul_ps(t, inner));
        const __m128 outer = _mm_add_ps(_mm_sub_ps(times(0.5f, y2), halfY0), _mm_mul_ps(t, middle));
        _mm_storeu_ps(out, _mm_add_ps(y1, _mm_mul_ps(t, outer)));
    }
#endif

#if OMBRIX_SIMD_AVX
    /** Eight outputs, for processors with AVX: the same operations in every lane. */
    __attribute__((target("avx"))) static void valuesAt(const float* const (&frames)[8], const float* offsets,
                                                        float* out) noexcept
    {
        // Output k's frames in lane k of each half: outputs 0-3 low, 4-7 high.
        const __m256 r0 =
            _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(frames[0])), _mm_loadu_ps(frames[4]), 1);
        const __m256 r1 =
            _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(frames[1])), _mm_loadu_ps(frames[5]), 1);
        const __m256 r2 =
            _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(frames[2])), _mm_loadu_ps(frames[6]), 1);
        const __m256 r3 =
            _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(frames[3])), _mm_loadu_ps(frames[7]), 1);
        const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
        const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
        const __m256 y0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 y1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 y2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 y3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 t = _mm256_loadu_ps(offsets);
        const __m256 half = _mm256_set1_ps(0.5f), oneAndHalf = _mm256_set1_ps(1.5f);
        const __m256 halfY0 = _mm256_mul_ps(half, y0), halfY3 = _mm256_mul_ps(half, y3);
        const __m256 inner = _mm256_sub_ps(_mm256_add_ps(halfY3, _mm256_mul_ps(oneAndHalf, y1)),
                                           _mm256_add_ps(halfY0, _mm256_mul_ps(oneAndHalf, y2)));
        const __m256 middle =
            _mm256_add_ps(_mm256_sub_ps(_mm256_add_ps(y0, _mm256_mul_ps(_mm256_set1_ps(2.0f), y2)),
                                        _mm256_add_ps(halfY3, _mm256_mul_ps(_mm256_set1_ps(2.5f), y1))),
                          _mm256_mul_ps(t, inner));
        const __m256 outer = _mm256_add_ps(_mm256_sub_ps(_mm256_mul_ps(half, y2), halfY0), _mm256_mul_ps(t, middle));
        _mm256_storeu_ps(out, _mm256_add_ps(y1, _mm256_mul_ps(t, outer)));
    }
#endif
};

/*  The resampler of one voice channel: reads its input at a fractional speed and
    interpolates between frames. One of three kinds (linear, 5-point Lagrange, 4-point
    Catmull-Rom), chosen per layer. It keeps the last input frames and the read
    position between calls, so a stream resampled block by block joins without clicks.
    The arithmetic is JUCE's generic interpolators' (linear and Catmull-Rom through
    FrameResampler, Lagrange JUCE's own); the kind is picked once per call.
*/
class Interpolator
{
public:
    enum Type : std::int32_t
    {
        linear = 0,
        lagrange = 1,
        catmullRom = 2,
    };

    using Linear = FrameResampler<LinearKernel, 2>;
    using Lagrange = juce::Interpolators::Lagrange;
    using CatmullRom = FrameResampler<CatmullRomKernel, 4>;

    Interpolator() = default;
    explicit Interpolator(int t) { setType(t); }

    /** Zero history, position 1.0, ring index 0. */
    void reset() noexcept
    {
        std::visit([](auto& k) { k.reset(); }, m_kind);
        m_plan = nullptr;
    }

    /** Writes numOutputSamples frames reading input forward; returns the input frames
        consumed, modulo wrapAround when it is above 0. Missing input reads as 0 unless
        wrapAround restarts the input. */
    int process(double speedRatio, const float* input, float* output, int numOutputSamples,
                int numInputSamplesAvailable, int wrapAround) noexcept
    {
        m_plan = nullptr;
        if (numOutputSamples <= 0)
            return 0;
        return std::visit(
            [&](auto& k) {
                return k.process(speedRatio, input, output, numOutputSamples, numInputSamplesAvailable, wrapAround);
            },
            m_kind);
    }

    /** Both channels of a stereo stream: what left.process and then right.process give
        (inputRight may be inputLeft, for a mono stream), in one pass where both resample
        alike. Returns the frames left consumed. The read positions planned for left
        (planStereo) serve this call where they cover it, and no later one. */
    static int processStereo(Interpolator& left, Interpolator& right, double speedRatio, const float* inputLeft,
                             const float* inputRight, float* outputLeft, float* outputRight, int numOutputSamples,
                             int numInputSamplesAvailable, int wrapAround) noexcept
    {
        const PositionPlan* const plan = std::exchange(left.m_plan, nullptr);
        if (numOutputSamples <= 0)
            return 0;
        auto both = [&](auto* l, auto* r) {
            return std::remove_reference_t<decltype(*l)>::processStereo(*l, *r, speedRatio, inputLeft, inputRight,
                                                                        outputLeft, outputRight, numOutputSamples,
                                                                        numInputSamplesAvailable, wrapAround, plan);
        };
        if (auto* l = std::get_if<CatmullRom>(&left.m_kind), *r = std::get_if<CatmullRom>(&right.m_kind);
            l != nullptr && r != nullptr)
            return both(l, r);
        if (auto* l = std::get_if<Linear>(&left.m_kind), *r = std::get_if<Linear>(&right.m_kind);
            l != nullptr && r != nullptr)
            return both(l, r);
        const int used =
            left.process(speedRatio, inputLeft, outputLeft, numOutputSamples, numInputSamplesAvailable, wrapAround);
        right.process(speedRatio, inputRight, outputRight, numOutputSamples, numInputSamplesAvailable, wrapAround);
        return used;
    }

    /** Works out the read positions of the next processStereo call of up to four voices
        side by side (PositionPlan::plan): lefts[v] is voice v's left channel, its call at
        speeds[v] for count outputs, its positions go into plans[v], which must last
        until that call, or until dropPlan. Catmull-Rom and linear voices are planned
        (Lagrange is JUCE's own and steps its positions itself). */
    static void planStereo(Interpolator* const (&lefts)[4], PositionPlan* const (&plans)[4], const double (&speeds)[4],
                           int voices, int count) noexcept
    {
        PositionPlan* planned[4] = {};
        double starts[4] = {}, at[4] = {};
        int n = 0;
        for (int v = 0; v < voices; ++v)
        {
            double position = 0.0;
            if (const auto* c = std::get_if<CatmullRom>(&lefts[v]->m_kind))
                position = c->position();
            else if (const auto* l = std::get_if<Linear>(&lefts[v]->m_kind))
                position = l->position();
            else
                continue;
            planned[n] = plans[v];
            starts[n] = position;
            at[n] = speeds[v];
            lefts[v]->m_plan = plans[v];
            ++n;
        }
        if (n > 0)
            PositionPlan::plan(planned, starts, at, n, count);
    }

    /** Forgets the plan planStereo made for the next call. */
    void dropPlan() noexcept { m_plan = nullptr; }

    /** Input frames beyond the read position an output depends on: 1 for linear, 2 for
        Lagrange and Catmull-Rom. Callers keep at least that many frames in hand. */
    int getForwardTail() const noexcept { return m_kind.index() == 0 ? 1 : 2; }

    /** Stores the type and replaces the kind by a freshly reset one; an unknown value
        keeps the current kind (and the stored type). */
    void setType(int t)
    {
        switch (t)
        {
            case linear: m_kind.emplace<Linear>(); break;
            case lagrange: m_kind.emplace<Lagrange>(); break;
            case catmullRom: m_kind.emplace<CatmullRom>(); break;
            default: break;
        }
        m_type = t;
        m_plan = nullptr;
    }

    int type() const noexcept { return m_type; }

private:
    std::variant<Linear, Lagrange, CatmullRom> m_kind;
    std::int32_t m_type = linear;
    const PositionPlan* m_plan = nullptr;
};
} // namespace ombrix
