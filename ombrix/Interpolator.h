#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstdint>
#include <variant>

namespace ombrix
{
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
        // A frame is read only while the position reaches 1: the block reads at most
        // position + count * speed frames (the 2 covers rounding), so a block that has
        // that many in hand never meets the end of its input.
        if (m_position + speed * count + 2.0 < static_cast<double>(available))
            return run<false>(speed, input, output, count, available, wrap);
        return run<true>(speed, input, output, count, available, wrap);
    }

private:
    template <bool NearTheEnd>
    int run(double speed, const float* input, float* output, int count, int available, int wrap) noexcept
    {
        float frames[Size];
        std::copy(std::begin(m_frames), std::end(m_frames), frames);
        const float* in = input;
        bool exceeded = false;
        double position = m_position;
        for (int i = 0; i < count; ++i)
        {
            while (position >= 1.0)
            {
                for (int k = 0; k + 1 < Size; ++k)
                    frames[k] = frames[k + 1];
                if (!NearTheEnd)
                {
                    frames[Size - 1] = *in++;
                }
                else if (exceeded)
                {
                    frames[Size - 1] = 0.0f;
                }
                else
                {
                    frames[Size - 1] = *in++;
                    if (--available <= 0)
                    {
                        if (wrap > 0)
                        {
                            in -= wrap;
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
            output[i] = Kernel::valueAt(frames, static_cast<float>(position));
            position += speed;
        }
        m_position = position;
        std::copy(frames, frames + Size, m_frames);
        const auto used = static_cast<int>(in - input);
        return wrap == 0 ? used : (used + wrap) % wrap;
    }

    float m_frames[Size];
    double m_position = 1.0;
};

/** JUCE's linear kernel over two frames, oldest first. */
struct LinearKernel
{
    static float valueAt(const float* y, float offset) noexcept { return y[1] * offset + y[0] * (1.0f - offset); }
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
                      + (offset * (((y0 + 2.0f * y2) - (halfY3 + 2.5f * y1)) + (offset * ((halfY3 + 1.5f * y1) - (halfY0 + 1.5f * y2))))));
    }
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
