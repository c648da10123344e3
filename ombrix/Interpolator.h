#pragma once

#include "ombrix/Simd.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <variant>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif
#if OMBRIX_SIMD_AVX
#include <immintrin.h>
#endif

namespace ombrix
{
/*  The read position's step, `while (p >= 1) { push; p -= 1; } ... p += speed`, with
    the subtractions taken off the additions' chain. For a position p before the pushes
    in [k, k + 1), k pushes, p - k is exact (Sterbenz), so the next position, p - k + speed
    rounded, is also p + (speed - k) rounded wherever speed - k is exact: after[k] holds
    it, and one addition is all that lies between one output's position and the next.
    Once the position in hand is below 1 before an addition, a step pushes 0 or 1 frames
    below speed 1, 1 or 2 from 1 to 2 (3 at 2), and speed - k is exact for those counts
    at speeds from 1/2 to 2; exact says the speed is one of those.
*/
struct PositionSteps
{
    /** A step pushes k frames when the position is below kPushesBelow[k] and not below kPushesBelow[k - 1]. */
    static constexpr double kPushesBelow[4] = { 1.0, 2.0, 3.0, std::numeric_limits<double>::infinity() };

    explicit PositionSteps(double speed) noexcept : exact(speed >= 0.5 && speed <= 2.0)
    {
        for (int k = 0; k < 4; ++k)
            after[k] = speed - static_cast<double>(k);
    }

    bool exact;
    double after[4];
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
        return dispatch<1>(one, speed, { input }, { output }, count, available, wrap);
    }

    /** Both channels of a stereo stream in one pass, for two resamplers that have been
        fed alike (equal positions): what left.process and then right.process give, the
        read position stepped once for both. Returns the frames consumed, as process. */
    static int processStereo(FrameResampler& left, FrameResampler& right, double speed, const float* inputLeft,
                             const float* inputRight, float* outputLeft, float* outputRight, int count, int available,
                             int wrap) noexcept
    {
        if (left.m_position != right.m_position)
        {
            const int used = left.process(speed, inputLeft, outputLeft, count, available, wrap);
            right.process(speed, inputRight, outputRight, count, available, wrap);
            return used;
        }
        FrameResampler* const both[2] = { &left, &right };
        return dispatch<2>(both, speed, { inputLeft, inputRight }, { outputLeft, outputRight }, count, available, wrap);
    }

private:
    template <int C>
    static int dispatch(FrameResampler* const (&resamplers)[C], double speed, const float* const (&inputs)[C],
                        float* const (&outputs)[C], int count, int available, int wrap) noexcept
    {
        // A frame is read only while the position reaches 1: the block reads at most
        // position + count * speed frames (the 2 covers rounding), so a block that has
        // that many in hand never meets the end of its input.
        if (resamplers[0]->m_position + speed * count + 2.0 < static_cast<double>(available))
        {
            if constexpr (Kernel::kInPasses)
            {
#if OMBRIX_SIMD_AVX
                const int at = Simd::avx() ? runInHandAvx(resamplers, speed, inputs, outputs, count)
                                                 : runInHand(resamplers, speed, inputs, outputs, count);
#else
                const int at = runInHand(resamplers, speed, inputs, outputs, count);
#endif
                return wrap == 0 ? at : (at + wrap) % wrap;
            }
            else
            {
                return run<C, false>(resamplers, speed, inputs, outputs, count, available, wrap);
            }
        }
        return run<C, true>(resamplers, speed, inputs, outputs, count, available, wrap);
    }

#if OMBRIX_SIMD_AVX
    /** runInHand compiled for processors with AVX: the same operations in their
        three-operand encoding (fewer instructions, no register copies), the same floats. */
    template <int C>
    __attribute__((target("avx"), flatten)) static int runInHandAvx(FrameResampler* const (&resamplers)[C], double speed,
                                                                    const float* const (&inputs)[C],
                                                                    float* const (&outputs)[C], int count) noexcept
    {
        return runInHand<C, true>(resamplers, speed, inputs, outputs, count);
    }
#endif

    /** The block when every frame it reads is in hand (run without the end checks), in
        two passes over chunks of outputs: first the read positions, stepped exactly as
        run steps them (each output's offset and the frames pushed before it), then the
        kernel, several outputs at once where Kernel has a vector form; each output is the
        float run gives. Returns the frames pushed. */
    template <int C, bool Avx = false>
    static int runInHand(FrameResampler* const (&resamplers)[C], double speed, const float* const (&inputs)[C],
                         float* const (&outputs)[C], int count) noexcept
    {
        constexpr int kChunk = 64;
        float offsets[kChunk];
        int ends[kChunk];
        // The frames before the block, then the block's first ones: the frames an output
        // reads while fewer than Size have been pushed.
        float stage[C][2 * Size];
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
            // The block's first output, and every output where the step is not exact, the
            // plain way (the first one's position may come from another speed).
            for (int i = 0; i < (steps.exact ? (done == 0 ? 1 : 0) : n); ++i)
            {
                while (position >= 1.0)
                {
                    ++at;
                    position -= 1.0;
                }
                offsets[i] = static_cast<float>(position);
                ends[i] = at;
                position += speed;
            }
            if (steps.exact)
                for (int i = done == 0 ? 1 : 0; i < n; ++i)
                {
                    int pushes = 0;
                    while (position >= PositionSteps::kPushesBelow[pushes])
                        ++pushes;
                    at += pushes;
                    offsets[i] = static_cast<float>(position - static_cast<double>(pushes));
                    ends[i] = at;
                    position += steps.after[pushes];
                }
            for (; staged < std::min(at, Size); ++staged)
                for (int c = 0; c < C; ++c)
                    stage[c][Size + staged] = inputs[c][staged];
            // The pushes only grow: outputs from `direct` on read their frames from the input.
            int direct = 0;
            while (direct < n && ends[direct] < Size)
                ++direct;
            for (int c = 0; c < C; ++c)
            {
                float* const out = outputs[c] + done;
                for (int i = 0; i < direct; ++i)
                    out[i] = Kernel::valueAt(framesAt(c, ends[i]), offsets[i]);
                const float* const in = inputs[c] - Size;
                int i = direct;
#if OMBRIX_SIMD_AVX
                if constexpr (Avx)
                    for (; i + 8 <= n; i += 8)
                    {
                        const float* const frames[8] = { in + ends[i],     in + ends[i + 1], in + ends[i + 2],
                                                         in + ends[i + 3], in + ends[i + 4], in + ends[i + 5],
                                                         in + ends[i + 6], in + ends[i + 7] };
                        Kernel::valuesAt(frames, offsets + i, out + i);
                    }
#endif
                for (; i + 4 <= n; i += 4)
                {
                    const float* const frames[4] = { in + ends[i], in + ends[i + 1], in + ends[i + 2], in + ends[i + 3] };
                    Kernel::valuesAt(frames, offsets + i, out + i);
                }
                for (; i < n; ++i)
                    out[i] = Kernel::valueAt(in + ends[i], offsets[i]);
            }
        }
        for (int c = 0; c < C; ++c)
        {
            resamplers[c]->m_position = position;
            const float* last = framesAt(c, at);
            std::copy(last, last + Size, resamplers[c]->m_frames);
        }
        return at;
    }

    template <int C, bool NearTheEnd>
    static int run(FrameResampler* const (&resamplers)[C], double speed, const float* const (&inputs)[C],
                   float* const (&outputs)[C], int count, int available, int wrap) noexcept
    {
        float frames[C][Size];
        const float* input[C];
        float* output[C];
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
        if constexpr (!NearTheEnd)
        {
            if (const PositionSteps steps(speed); steps.exact && count > 0)
            {
                // The first output as below (the position may come from another speed),
                // then the position in hand is below 1 before every addition.
                while (position >= 1.0)
                {
                    push(false, at++);
                    position -= 1.0;
                }
                auto offset = static_cast<float>(position);
                for (int c = 0; c < C; ++c)
                    output[c][0] = Kernel::valueAt(frames[c], offset);
                position += speed;
                int i = 1;
                for (; i < count && at < Size; ++i)
                {
                    int pushes = 0;
                    while (position >= PositionSteps::kPushesBelow[pushes])
                    {
                        push(false, at++);
                        ++pushes;
                    }
                    offset = static_cast<float>(position - static_cast<double>(pushes));
                    for (int c = 0; c < C; ++c)
                        output[c][i] = Kernel::valueAt(frames[c], offset);
                    position += steps.after[pushes];
                }
                if (i < count)
                {
                    // Every frame in hand now comes from the input: an output reads its
                    // Size frames there, the last ones pushed.
                    for (; i < count; ++i)
                    {
                        int pushes = 0;
                        while (position >= PositionSteps::kPushesBelow[pushes])
                            ++pushes;
                        at += pushes;
                        offset = static_cast<float>(position - static_cast<double>(pushes));
                        for (int c = 0; c < C; ++c)
                            output[c][i] = Kernel::valueAt(input[c] + (at - Size), offset);
                        position += steps.after[pushes];
                    }
                    for (int c = 0; c < C; ++c)
                        std::copy(input[c] + (at - Size), input[c] + at, frames[c]);
                }
                return finish();
            }
        }
        for (int i = 0; i < count; ++i)
        {
            while (position >= 1.0)
            {
                if (!NearTheEnd)
                {
                    push(false, at++);
                }
                else if (exceeded)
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

    float m_frames[Size];
    double m_position = 1.0;
};

/** JUCE's linear kernel over two frames, oldest first. */
struct LinearKernel
{
    /** The kernel is cheaper than the second pass's loads and stores: one pass. */
    static constexpr bool kInPasses = false;
    static float valueAt(const float* y, float offset) noexcept { return y[1] * offset + y[0] * (1.0f - offset); }
};

/** JUCE's Catmull-Rom kernel over four frames, oldest first. */
struct CatmullRomKernel
{
    /** Four outputs at once pay for the second pass (FrameResampler::runInHand). */
    static constexpr bool kInPasses = true;
    static float valueAt(const float* y, float offset) noexcept
    {
        const auto y0 = y[0], y1 = y[1], y2 = y[2], y3 = y[3];
        const auto halfY0 = 0.5f * y0;
        const auto halfY3 = 0.5f * y3;
        return y1
             + offset
                   * ((0.5f * y2 - halfY0)
                      + (offset * (((y0 + 2.0f * y2) - (halfY3 + 2.5f * y1)) + (offset * ((halfY3 + 1.5f * y1) - (halfY0 + 1.5f * y2))))));
    }

    /** Four outputs, frames[k] the frames of output k: what valueAt gives for each, the
        same operations in the same order in every lane. */
    static void valuesAt(const float* const (&frames)[4], const float* offsets, float* out) noexcept
    {
#if defined(__SSE2__)
        __m128 y0 = _mm_loadu_ps(frames[0]), y1 = _mm_loadu_ps(frames[1]);
        __m128 y2 = _mm_loadu_ps(frames[2]), y3 = _mm_loadu_ps(frames[3]);
        _MM_TRANSPOSE4_PS(y0, y1, y2, y3); // now y0 holds every output's oldest frame, and so on
        const __m128 t = _mm_loadu_ps(offsets);
        auto times = [](float k, __m128 v) { return _mm_mul_ps(_mm_set1_ps(k), v); };
        const __m128 halfY0 = times(0.5f, y0), halfY3 = times(0.5f, y3);
        const __m128 inner = _mm_sub_ps(_mm_add_ps(halfY3, times(1.5f, y1)), _mm_add_ps(halfY0, times(1.5f, y2)));
        const __m128 middle = _mm_add_ps(_mm_sub_ps(_mm_add_ps(y0, times(2.0f, y2)), _mm_add_ps(halfY3, times(2.5f, y1))),
                                         _mm_mul_ps(t, inner));
        const __m128 outer = _mm_add_ps(_mm_sub_ps(times(0.5f, y2), halfY0), _mm_mul_ps(t, middle));
        _mm_storeu_ps(out, _mm_add_ps(y1, _mm_mul_ps(t, outer)));
#else
        for (int k = 0; k < 4; ++k)
            out[k] = valueAt(frames[k], offsets[k]);
#endif
    }

#if OMBRIX_SIMD_AVX
    /** Eight outputs, for processors with AVX: the same operations in every lane. */
    __attribute__((target("avx"))) static void valuesAt(const float* const (&frames)[8], const float* offsets,
                                                        float* out) noexcept
    {
        // Output k's frames in lane k of each half: outputs 0-3 low, 4-7 high.
        const __m256 r0 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(frames[0])), _mm_loadu_ps(frames[4]), 1);
        const __m256 r1 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(frames[1])), _mm_loadu_ps(frames[5]), 1);
        const __m256 r2 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(frames[2])), _mm_loadu_ps(frames[6]), 1);
        const __m256 r3 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(frames[3])), _mm_loadu_ps(frames[7]), 1);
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
        const __m256 middle = _mm256_add_ps(_mm256_sub_ps(_mm256_add_ps(y0, _mm256_mul_ps(_mm256_set1_ps(2.0f), y2)),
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
    }

    /** Writes numOutputSamples frames reading input forward; returns the input frames
        consumed, modulo wrapAround when it is above 0. Missing input reads as 0 unless
        wrapAround restarts the input. */
    int process(double speedRatio, const float* input, float* output, int numOutputSamples,
                int numInputSamplesAvailable, int wrapAround) noexcept
    {
        if (numOutputSamples <= 0)
            return 0;
        return std::visit(
            [&](auto& k) {
                return k.process(speedRatio, input, output, numOutputSamples,
                                 numInputSamplesAvailable, wrapAround);
            },
            m_kind);
    }

    /** Both channels of a stereo stream: what left.process and then right.process give
        (inputRight may be inputLeft, for a mono stream), in one pass where both resample
        alike. Returns the frames left consumed. */
    static int processStereo(Interpolator& left, Interpolator& right, double speedRatio, const float* inputLeft,
                             const float* inputRight, float* outputLeft, float* outputRight, int numOutputSamples,
                             int numInputSamplesAvailable, int wrapAround) noexcept
    {
        if (numOutputSamples <= 0)
            return 0;
        auto both = [&](auto* l, auto* r) {
            return std::remove_reference_t<decltype(*l)>::processStereo(*l, *r, speedRatio, inputLeft, inputRight,
                                                                        outputLeft, outputRight, numOutputSamples,
                                                                        numInputSamplesAvailable, wrapAround);
        };
        if (auto* l = std::get_if<CatmullRom>(&left.m_kind), *r = std::get_if<CatmullRom>(&right.m_kind);
            l != nullptr && r != nullptr)
            return both(l, r);
        if (auto* l = std::get_if<Linear>(&left.m_kind), *r = std::get_if<Linear>(&right.m_kind);
            l != nullptr && r != nullptr)
            return both(l, r);
        const int used = left.process(speedRatio, inputLeft, outputLeft, numOutputSamples, numInputSamplesAvailable,
                                      wrapAround);
        right.process(speedRatio, inputRight, outputRight, numOutputSamples, numInputSamplesAvailable, wrapAround);
        return used;
    }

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
    }

    int type() const noexcept { return m_type; }

private:
    std::variant<Linear, Lagrange, CatmullRom> m_kind;
    std::int32_t m_type = linear;
};
} // namespace ombrix
