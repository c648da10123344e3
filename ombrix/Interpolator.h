#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <variant>

namespace ombrix
{
/*  The resampler of one voice channel: reads its input at a fractional speed and
    interpolates between frames. One of three kinds (linear, 5-point Lagrange, 4-point
    Catmull-Rom), chosen per layer. It keeps the last input frames and the read
    position between calls, so a stream resampled block by block joins without clicks.
    The arithmetic is JUCE's generic interpolators'; the kind is picked once per call.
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

    using Linear = juce::Interpolators::Linear;
    using Lagrange = juce::Interpolators::Lagrange;
    using CatmullRom = juce::Interpolators::CatmullRom;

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
