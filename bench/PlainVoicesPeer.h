#pragma once

// The comparison side of the sampler benchmarks: a plain sampler voice written the way
// a small, straightforward SFZ player writes it. Each voice reads a stereo sample held
// whole in memory as floats, resamples it with the same interpolation as the engine
// (linear, or the 4-point Catmull-Rom cubic of JUCE's interpolators, with the same
// formulas), applies an ADSR amplitude envelope computed sample by sample (linear
// attack, exponential decay and release, as such players do), a velocity gain and a
// constant-power pan taken once per block, and adds into a stereo output.
//
// It keeps no history between blocks beyond its position (it reads the sample array
// directly, so no ring or staging copy), has no filter, no LFO and no per-voice chain:
// it is the least work that still plays a pitched, enveloped stereo sample.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace plain_peer
{
/** A stereo sample in memory. */
struct Sample
{
    std::vector<float> left, right;
    std::int64_t frames() const noexcept { return static_cast<std::int64_t>(left.size()); }
};

/** Per-sample ADSR: linear attack, exponential decay towards the sustain level, sustain,
    exponential release. */
struct Envelope
{
    enum Stage
    {
        Attack,
        Decay,
        Sustain,
        Release,
        Done
    };

    void start(double rate, float attackSeconds, float decaySeconds, float sustainLevel, float releaseSeconds)
    {
        stage = Attack;
        level = 0.0f;
        sustain = sustainLevel;
        attackStep = 1.0f / std::max(1.0f, attackSeconds * static_cast<float>(rate));
        decayRate = static_cast<float>(std::exp(-1.0 / std::max(1.0, decaySeconds * rate / 5.0)));
        releaseRate = static_cast<float>(std::exp(-1.0 / std::max(1.0, releaseSeconds * rate / 5.0)));
    }

    void release() noexcept { stage = Release; }

    /** Writes n levels. */
    void fill(float* out, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            switch (stage)
            {
                case Attack:
                    level += attackStep;
                    if (level >= 1.0f)
                        level = 1.0f, stage = Decay;
                    break;
                case Decay:
                    level = sustain + (level - sustain) * decayRate;
                    if (level - sustain < 1.0e-4f)
                        level = sustain, stage = Sustain;
                    break;
                case Sustain: break;
                case Release:
                    level *= releaseRate;
                    if (level < 1.0e-5f)
                        level = 0.0f, stage = Done;
                    break;
                case Done:
                default: level = 0.0f; break;
            }
            out[i] = level;
        }
    }

    int stage = Done;
    float level = 0.0f, sustain = 1.0f, attackStep = 1.0f, decayRate = 0.0f, releaseRate = 0.0f;
};

inline float catmullRom(const float* y, float t) noexcept
{
    const float y0 = y[0], y1 = y[1], y2 = y[2], y3 = y[3];
    const float halfY0 = 0.5f * y0;
    const float halfY3 = 0.5f * y3;
    return y1
           + t
                 * ((0.5f * y2 - halfY0)
                    + (t
                       * (((y0 + 2.0f * y2) - (halfY3 + 2.5f * y1))
                          + (t * ((halfY3 + 1.5f * y1) - (halfY0 + 1.5f * y2))))));
}

inline float linear(const float* y, float t) noexcept
{
    return y[1] * t + y[0] * (1.0f - t);
}

/** One voice. */
struct Voice
{
    const Sample* sample = nullptr;
    double position = 0.0;
    double speed = 1.0;
    float velocityGain = 1.0f;
    float panLeft = 1.0f, panRight = 1.0f;
    Envelope envelope;
    bool active = false;

    void start(const Sample& s, double rate, double playbackSpeed, int velocity, float pan)
    {
        sample = &s;
        position = 1.0; // one frame of history before the first for the cubic
        speed = playbackSpeed;
        velocityGain = static_cast<float>(velocity) / 127.0f;
        velocityGain *= velocityGain;
        const float angle = (pan + 1.0f) * 0.25f * 3.14159265f;
        panLeft = std::cos(angle) * 1.41421356f;
        panRight = std::sin(angle) * 1.41421356f;
        envelope.start(rate, 0.001f, 0.0f, 1.0f, 0.1f);
        active = true;
    }

    /** Adds n frames into outL/outR; envelope is scratch of at least n floats. */
    template <bool Cubic>
    void render(float* outL, float* outR, float* envelopeScratch, int n) noexcept
    {
        if (!active)
            return;
        envelope.fill(envelopeScratch, n);
        renderFrom<Cubic>(sample->left.data(), sample->right.data(), 0, sample->frames(), outL, outR, envelopeScratch,
                          n);
    }

    /** render()'s loop, with frame f of the sample (of frames frames) at l[f - base] and
        r[f - base]; levels are the envelope's n levels. */
    template <bool Cubic>
    void renderFrom(const float* l, const float* r, std::int64_t base, std::int64_t frames, float* outL, float* outR,
                    const float* levels, int n) noexcept
    {
        const float gl = velocityGain * panLeft;
        const float gr = velocityGain * panRight;
        const std::int64_t last = frames - 3; // the cubic reads up to index + 2
        for (int i = 0; i < n; ++i)
        {
            const auto index = static_cast<std::int64_t>(position);
            if (index >= last)
            {
                active = false;
                return;
            }
            const float t = static_cast<float>(position - static_cast<double>(index));
            const auto at = index - base;
            float a, b;
            if constexpr (Cubic)
            {
                a = catmullRom(l + at - 1, t);
                b = catmullRom(r + at - 1, t);
            }
            else
            {
                a = linear(l + at, t);
                b = linear(r + at, t);
            }
            const float e = levels[i];
            outL[i] += a * e * gl;
            outR[i] += b * e * gr;
            position += speed;
        }
        if (envelope.stage == Envelope::Done)
            active = false;
    }
};
} // namespace plain_peer
