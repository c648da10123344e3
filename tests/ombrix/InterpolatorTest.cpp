#include "ombrix/Interpolator.h"
#include "ombrix/Simd.h"

#include "support/ombrix/SimdForms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
using ombrix::Interpolator;

std::vector<float> noise(int n, int seed)
{
    juce::Random r(seed);
    std::vector<float> v(static_cast<size_t>(n));
    for (auto& x : v)
        x = r.nextFloat() * 2.0f - 1.0f;
    return v;
}

struct Step
{
    double speed;
    int outputs;
};

/** Runs steps (a speed and an output count each, history and position carried from call
    to call) through JUCE's interpolator and ours, one channel and a stereo pair in one
    pass (each channel its own input); expects every float and return value the same. */
template <typename Juce>
void expectStepsSameAsJuce(int type, std::vector<Step> const& steps, ::testing::Message const& where)
{
    int outCount = 0;
    double reads = 0.0;
    for (auto const& step : steps)
    {
        outCount += step.outputs;
        reads += step.speed * step.outputs;
    }
    // Enough input that every call reads whole frames, however fast the steps.
    const int frames = std::max(4000, static_cast<int>(reads) + 64);
    const std::vector<float> in[2] = { noise(frames, 7), noise(frames, 8) };
    for (bool stereo : { false, true })
    {
        Juce reference[2];
        Interpolator ours[2] = { Interpolator(type), Interpolator(type) };
        std::vector<float> expected[2], got[2];
        int expectedUsed = 0, used = 0, done = 0;
        for (int ch = 0; ch < 2; ++ch)
            expected[ch].resize(static_cast<size_t>(outCount)), got[ch].resize(static_cast<size_t>(outCount));
        for (auto const& [speed, size] : steps)
        {
            for (int ch = 0; ch < (stereo ? 2 : 1); ++ch)
                expectedUsed = reference[ch].process(speed, in[ch].data() + used, expected[ch].data() + done, size,
                                                     static_cast<int>(in[ch].size()) - used, 0);
            const int available = static_cast<int>(in[0].size()) - used;
            const int u =
                stereo ? Interpolator::processStereo(ours[0], ours[1], speed, in[0].data() + used, in[1].data() + used,
                                                     got[0].data() + done, got[1].data() + done, size, available, 0)
                       : ours[0].process(speed, in[0].data() + used, got[0].data() + done, size, available, 0);
            EXPECT_EQ(expectedUsed, u) << where << (stereo ? " stereo" : "") << " at output " << done;
            used += u;
            done += size;
        }
        for (int ch = 0; ch < (stereo ? 2 : 1); ++ch)
            EXPECT_EQ(0,
                      std::memcmp(expected[ch].data(), got[ch].data(), sizeof(float) * static_cast<size_t>(outCount)))
                << where << (stereo ? " stereo" : "") << " channel " << ch;
    }
}

template <typename Juce>
void expectSameAsJuce(int type, double speed)
{
    // In one call, and in uneven chunks that carry history and position across calls,
    // some longer than the resampler's internal chunk of outputs, some shorter than four.
    for (auto const& sizes : { std::vector<int> { 1000 }, std::vector<int> { 1, 13, 200, 7, 333, 64, 3, 2, 377 } })
    {
        std::vector<Step> steps;
        for (int size : sizes)
            steps.push_back({ speed, size });
        expectStepsSameAsJuce<Juce>(type, steps,
                                    ::testing::Message() << "type " << type << " speed " << speed
                                                         << (sizes.size() == 1 ? " whole" : " chunked"));
    }
}

TEST(Interpolator, BitExactWithJuceInWholeAndInChunks)
{
    // Slow speeds keep outputs reading the frames from before the call for a while. Both
    // forms of the loops (AVX where the processor has it, and SSE2).
    for (bool avx : { true, false })
    {
        const testing_support::AvxForms forms(avx);
        SCOPED_TRACE(avx && ombrix::Simd::avx() ? "AVX forms" : "SSE2 forms");
        for (double speed : { 0.001, 0.013, 0.26, 0.5, 1.0, 1.4983, 2.0, 3.7, 5.3, 12.9 })
        {
            expectSameAsJuce<juce::Interpolators::Linear>(Interpolator::linear, speed);
            expectSameAsJuce<juce::Interpolators::Lagrange>(Interpolator::lagrange, speed);
            expectSameAsJuce<juce::Interpolators::CatmullRom>(Interpolator::catmullRom, speed);
        }
    }
}

TEST(Interpolator, BitExactWithJuceWhenTheSpeedChangesBetweenCalls)
{
    // A call starts where a call at another speed left the read position (frames ahead
    // after a fast one); speeds on both sides of 1/2, 1 and 2, and
    // speeds whose steps round differently (not multiples of a short binary fraction).
    juce::Random random(51);
    std::vector<Step> wandering;
    for (int k = 0; k < 24; ++k)
        wandering.push_back({ 0.4 + 1.8 * random.nextDouble(), 1 + random.nextInt(90) });
    // Short calls, a fast one (the position left three or four frames ahead) before each
    // slower one.
    std::vector<Step> afterFastOnes;
    for (int k = 0; k < 60; ++k)
        afterFastOnes.push_back(k % 2 == 0 ? Step { 2.5 + 1.5 * random.nextDouble(), 1 + random.nextInt(3) }
                                           : Step { 0.5 + 1.5 * random.nextDouble(), 1 + random.nextInt(4) });
    std::vector<std::vector<Step>> const table {
        { { 1.4983, 70 },
          { 0.6674, 70 },
          { 1.9999, 9 },
          { 0.5, 70 },
          { 2.0, 70 },
          { 0.71, 3 },
          { 1.0, 70 },
          { 1.26, 70 } },
        { { 2.7, 50 }, { 0.55, 50 }, { 3.7, 5 }, { 1.1, 50 }, { 0.26, 50 }, { 1.9, 50 } },
        { { 0.4999999999, 80 },
          { 0.5000000001, 80 },
          { 0.9999999999, 80 },
          { 1.0000000001, 80 },
          { 1.9999999999, 80 },
          { 2.0000000001, 80 },
          { 1.0 / 3.0, 80 },
          { 2.0 / 3.0, 80 } },
        wandering,
        afterFastOnes,
        // Far above 2 (high notes, a pitch LFO's peaks), whole speeds and just beside them,
        // and a slow one between.
        { { 2.9999999999, 60 },
          { 3.0, 60 },
          { 3.0000000001, 60 },
          { 5.3, 60 },
          { 12.9, 40 },
          { 0.13, 60 },
          { 31.4159, 30 },
          { 7.0, 40 },
          { 4.75, 60 },
          { 17.000001, 30 } },
    };
    for (bool avx : { true, false })
    {
        const testing_support::AvxForms forms(avx);
        SCOPED_TRACE(avx && ombrix::Simd::avx() ? "AVX forms" : "SSE2 forms");
        for (size_t row = 0; row < table.size(); ++row)
        {
            expectStepsSameAsJuce<juce::Interpolators::Linear>(Interpolator::linear, table[row],
                                                               ::testing::Message() << "linear, row " << row);
            expectStepsSameAsJuce<juce::Interpolators::CatmullRom>(Interpolator::catmullRom, table[row],
                                                                   ::testing::Message() << "Catmull-Rom, row " << row);
        }
    }
}

TEST(Interpolator, ForwardTailAndTypeChanges)
{
    Interpolator i;
    EXPECT_EQ(1, i.getForwardTail());
    i.setType(Interpolator::lagrange);
    EXPECT_EQ(2, i.getForwardTail());
    i.setType(Interpolator::catmullRom);
    EXPECT_EQ(2, i.getForwardTail());
    i.setType(Interpolator::linear);
    EXPECT_EQ(1, i.getForwardTail());

    // An unknown type keeps the current kind.
    i.setType(Interpolator::lagrange);
    i.setType(9);
    EXPECT_EQ(2, i.getForwardTail());
}

TEST(Interpolator, EdgeCases)
{
    const float in[] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    float out[8] = {};

    // Speed 1 on a fresh linear interpolator: the input delayed by one frame.
    Interpolator lin;
    EXPECT_EQ(8, lin.process(1.0, in, out, 8, 8, 0));
    const float delayed[] = { 0, 1, 2, 3, 4, 5, 6, 7 };
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(delayed[k], out[k]);

    // Speed 2 consumes two frames per output after the first (which pushes one).
    lin.reset();
    EXPECT_EQ(7, lin.process(2.0, in, out, 4, 8, 0));
    EXPECT_FLOAT_EQ(6.0f, out[3]);

    // Too little input: missing frames read as 0, the return value is what was there.
    lin.reset();
    EXPECT_EQ(3, lin.process(1.0, in, out, 8, 3, 0));
    EXPECT_FLOAT_EQ(3.0f, out[3]);
    EXPECT_FLOAT_EQ(0.0f, out[5]);

    // Wrap-around: input restarts after the 100th frame, result modulo 100.
    std::vector<float> ramp(100);
    for (int k = 0; k < 100; ++k)
        ramp[static_cast<size_t>(k)] = static_cast<float>(k);
    std::vector<float> wrapped(150);
    lin.reset();
    EXPECT_EQ(50, lin.process(1.0, ramp.data(), wrapped.data(), 150, 100, 100));
    EXPECT_FLOAT_EQ(99.0f, wrapped[100]);
    EXPECT_FLOAT_EQ(0.0f, wrapped[101]);
    EXPECT_FLOAT_EQ(48.0f, wrapped[149]);

    // No output asked: nothing consumed.
    EXPECT_EQ(0, lin.process(1.0, in, out, 0, 8, 0));
}

template <typename Juce>
void expectSameAsJuceAtTheEnd(int type)
{
    // Blocks that run out of input (zeros from there) or wrap back into it, right at and
    // around the point where the input ends; every output, return value and the state
    // carried into the next block as JUCE's. Each case also runs as a stereo pair (two
    // channels of different input in one call), from equal and from different positions.
    struct Case
    {
        double speed;
        int outputs, available, wrap;
    };
    const Case cases[] = {
        { 1.0, 64, 64, 0 },      { 1.0, 64, 63, 0 },     { 1.0, 64, 65, 0 },    { 1.0, 64, 66, 0 },
        { 1.0, 64, 67, 0 },      { 1.0, 64, 0, 0 },      { 1.0, 64, 1, 0 },     { 1.5, 64, 97, 0 },
        { 1.5, 64, 98, 0 },      { 1.5, 64, 99, 0 },     { 0.37, 64, 24, 0 },   { 0.37, 64, 26, 0 },
        { 2.9, 64, 187, 0 },     { 2.9, 64, 190, 0 },    { 1e-4, 64, 1, 0 },    { 3000.0, 4, 9000, 0 },
        { 3000.0, 4, 12002, 0 }, { 1.0, 150, 100, 100 }, { 1.3, 150, 100, 37 }, { 0.7, 64, 40, 10 },
        { 2.0, 64, 10, 10 },     { 1.0, 64, 66, 30 },    { 1.0, 64, 67, 30 },
    };
    const auto left = noise(20000, 9), right = noise(20000, 10);
    for (const auto& c : cases)
        for (int layout = 0; layout < 3; ++layout) // one channel; a stereo pair alike; a pair fed apart first
        {
            const bool stereo = layout > 0;
            Juce reference[2];
            Interpolator ours[2] = { Interpolator(type), Interpolator(type) };
            // A first block with plenty of input brings history and a fractional position.
            float first[2][5];
            for (int ch = 0; ch < 2; ++ch)
            {
                const double lead = layout == 2 && ch == 1 ? 1.25 : 1.0 + 1.0 / 3.0;
                reference[ch].process(lead, (ch == 0 ? left : right).data(), first[ch], 5, 100, 0);
                ours[ch].process(lead, (ch == 0 ? left : right).data(), first[ch], 5, 100, 0);
            }
            const float* start[2] = { left.data() + 7, right.data() + 7 };
            std::vector<float> expected[2], got[2];
            for (int ch = 0; ch < 2; ++ch)
                expected[ch].resize(static_cast<size_t>(c.outputs)), got[ch].resize(static_cast<size_t>(c.outputs));
            for (int block = 0; block < 3; ++block)
            {
                const auto where = ::testing::Message()
                                   << "type " << type << " speed " << c.speed << " available " << c.available
                                   << " wrap " << c.wrap << " layout " << layout << " block " << block;
                int usedExpected[2];
                for (int ch = 0; ch < 2; ++ch)
                    usedExpected[ch] =
                        reference[ch].process(c.speed, start[ch], expected[ch].data(), c.outputs, c.available, c.wrap);
                if (stereo)
                {
                    EXPECT_EQ(usedExpected[0],
                              Interpolator::processStereo(ours[0], ours[1], c.speed, start[0], start[1], got[0].data(),
                                                          got[1].data(), c.outputs, c.available, c.wrap))
                        << where;
                }
                else
                {
                    EXPECT_EQ(usedExpected[0],
                              ours[0].process(c.speed, start[0], got[0].data(), c.outputs, c.available, c.wrap))
                        << where;
                    got[1] = expected[1];
                }
                for (int ch = 0; ch < 2; ++ch)
                    EXPECT_EQ(0, std::memcmp(expected[ch].data(), got[ch].data(), sizeof(float) * expected[ch].size()))
                        << where << " channel " << ch;
            }
        }
}

TEST(Interpolator, BitExactWithJuceWhereTheInputEndsOrWraps)
{
    for (bool avx : { true, false })
    {
        const testing_support::AvxForms forms(avx);
        SCOPED_TRACE(avx && ombrix::Simd::avx() ? "AVX forms" : "SSE2 forms");
        expectSameAsJuceAtTheEnd<juce::Interpolators::Linear>(Interpolator::linear);
        expectSameAsJuceAtTheEnd<juce::Interpolators::Lagrange>(Interpolator::lagrange);
        expectSameAsJuceAtTheEnd<juce::Interpolators::CatmullRom>(Interpolator::catmullRom);
    }
}
/*  Voices whose read positions are planned side by side (Interpolator::planStereo, in
    groups of up to four as the layer hands them over) must give what each voice stepped
    alone gives: every float, every frames-consumed count, and the position carried into
    the next block. Each voice plays its own input at its own speeds, which change from
    block to block between exact steps (1/2 and faster), steps below 1/2 and speeds
    far above 2, so a group of four mixes them; blocks shorter and longer
    than a vector of outputs, than the resampler's chunk and than a plan holds. A call
    that the plan does not cover (another length, as a voice makes when its input is
    staged part-way) and the call after it step their own positions. */
TEST(Interpolator, PlannedPositionsGiveWhatEachVoiceSteppedAloneGives)
{
    // Short binary fractions first: from a fresh start their positions land on whole
    // frames, where a step pushes one frame more.
    const std::vector<double> speeds { 0.5,       1.25,         1.5,          0.75, 1.0,          2.0,  1.4983,
                                       0.6674,    1.9999999999, 0.5000000001, 1.26, 0.4999999999, 0.26, 3.7,
                                       1.0 / 3.0, 1.1225,       2.0000000001, 5.3,  0.13,         12.9, 7.0 };
    const std::vector<int> blocks { 128, 1, 37, 2, 64, 3, 65, 127, 4, 8, 5, 9, 256, 7, 257, 200, 63, 128 };
    // Every block in hand at the fastest speed, so each call reads whole frames.
    constexpr int kInputFrames = 1364 * 13 + 64;
    struct Row
    {
        int type;
        int voices;
        bool split; // every third block in two calls that no plan covers
    };
    std::vector<Row> rows;
    for (int type : { Interpolator::linear, Interpolator::catmullRom, Interpolator::lagrange })
        for (int voices = 1; voices <= 9; ++voices)
            rows.push_back({ type, voices, voices % 3 == 0 });
    for (bool avx : { true, false })
    {
        const testing_support::AvxForms forms(avx);
        SCOPED_TRACE(avx && ombrix::Simd::avx() ? "AVX forms" : "SSE2 forms");
        for (auto const& [type, voices, split] : rows)
        {
            struct Side
            {
                Interpolator left, right;
                int used = 0;
            };
            std::vector<Side> alone(static_cast<size_t>(voices)), planned(static_cast<size_t>(voices));
            std::vector<ombrix::PositionPlan> plans(static_cast<size_t>(voices));
            std::vector<std::vector<float>> inputs;
            for (int v = 0; v < voices; ++v)
            {
                for (auto* side : { &alone[static_cast<size_t>(v)], &planned[static_cast<size_t>(v)] })
                    side->left.setType(type), side->right.setType(type);
                inputs.push_back(noise(kInputFrames, 100 + 2 * v));
                inputs.push_back(noise(kInputFrames, 101 + 2 * v));
            }
            float outs[4][300];
            for (size_t b = 0; b < blocks.size(); ++b)
            {
                const int count = blocks[b];
                auto speedOf = [&](int v) { return speeds[(static_cast<size_t>(v) + 7 * b) % speeds.size()]; };
                // Planned in groups of four, then what is left, as the layer groups its voices.
                for (int first = 0; first < voices; first += 4)
                {
                    const int n = std::min(4, voices - first);
                    Interpolator* lefts[4] = {};
                    ombrix::PositionPlan* group[4] = {};
                    double at[4] = {};
                    for (int k = 0; k < n; ++k)
                    {
                        lefts[k] = &planned[static_cast<size_t>(first + k)].left;
                        group[k] = &plans[static_cast<size_t>(first + k)];
                        at[k] = speedOf(first + k);
                    }
                    Interpolator::planStereo(lefts, group, at, n, count);
                }
                for (int v = 0; v < voices; ++v)
                {
                    const float* in[2] = { inputs[2 * static_cast<size_t>(v)].data(),
                                           inputs[2 * static_cast<size_t>(v) + 1].data() };
                    const bool twoCalls = split && b % 3 == 1 && count >= 2;
                    for (auto* side : { &alone[static_cast<size_t>(v)], &planned[static_cast<size_t>(v)] })
                    {
                        float* const out = side == &alone[static_cast<size_t>(v)] ? outs[0] : outs[2];
                        int done = 0;
                        for (int part : { twoCalls ? count / 2 : count, twoCalls ? count - count / 2 : 0 })
                        {
                            if (part == 0)
                                continue;
                            side->used += Interpolator::processStereo(
                                side->left, side->right, speedOf(v), in[0] + side->used, in[1] + side->used, out + done,
                                out + 300 + done, part, kInputFrames - side->used, 0);
                            done += part;
                        }
                    }
                    const auto where = ::testing::Message() << "type " << type << ", " << voices << " voices, voice "
                                                            << v << ", block " << b << " of " << count;
                    ASSERT_EQ(alone[static_cast<size_t>(v)].used, planned[static_cast<size_t>(v)].used) << where;
                    for (int ch = 0; ch < 2; ++ch)
                        ASSERT_EQ(0, std::memcmp(outs[0] + 300 * ch, outs[2] + 300 * ch,
                                                 sizeof(float) * static_cast<size_t>(count)))
                            << where << " channel " << ch;
                }
            }
        }
    }
}
} // namespace
