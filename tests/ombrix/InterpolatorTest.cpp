#include "ombrix/Interpolator.h"

#include <gtest/gtest.h>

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

template <typename Juce>
void expectSameAsJuce(int type, double speed)
{
    const auto in = noise(4000, 7);
    const int outCount = 1000;

    Juce reference;
    std::vector<float> expected(outCount);
    const int expectedUsed = reference.process(speed, in.data(), expected.data(), outCount,
                                               static_cast<int>(in.size()), 0);

    Interpolator whole(type);
    std::vector<float> out(outCount);
    EXPECT_EQ(expectedUsed, whole.process(speed, in.data(), out.data(), outCount,
                                          static_cast<int>(in.size()), 0));
    EXPECT_EQ(0, std::memcmp(expected.data(), out.data(), sizeof(float) * outCount))
        << "type " << type << " speed " << speed;

    // Seven uneven chunks carry history and position across calls.
    Interpolator chunked(type);
    std::vector<float> parts(outCount);
    const int sizes[] = { 1, 13, 200, 7, 333, 64, 382 };
    int done = 0, used = 0;
    for (int size : sizes)
    {
        used += chunked.process(speed, in.data() + used, parts.data() + done, size,
                                static_cast<int>(in.size()) - used, 0);
        done += size;
    }
    ASSERT_EQ(outCount, done);
    EXPECT_EQ(expectedUsed, used);
    EXPECT_EQ(0, std::memcmp(expected.data(), parts.data(), sizeof(float) * outCount))
        << "chunked, type " << type << " speed " << speed;
}

TEST(Interpolator, BitExactWithJuceInWholeAndInChunks)
{
    for (double speed : { 0.5, 1.0, 1.4983, 2.0, 3.7 })
    {
        expectSameAsJuce<juce::Interpolators::Linear>(Interpolator::linear, speed);
        expectSameAsJuce<juce::Interpolators::Lagrange>(Interpolator::lagrange, speed);
        expectSameAsJuce<juce::Interpolators::CatmullRom>(Interpolator::catmullRom, speed);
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
    // carried into the next block as JUCE's.
    struct Case
    {
        double speed;
        int outputs, available, wrap;
    };
    const Case cases[] = {
        { 1.0, 64, 64, 0 },   { 1.0, 64, 63, 0 },    { 1.0, 64, 65, 0 },   { 1.0, 64, 66, 0 },    { 1.0, 64, 67, 0 },
        { 1.0, 64, 0, 0 },    { 1.0, 64, 1, 0 },     { 1.5, 64, 97, 0 },   { 1.5, 64, 98, 0 },    { 1.5, 64, 99, 0 },
        { 0.37, 64, 24, 0 },  { 0.37, 64, 26, 0 },   { 2.9, 64, 187, 0 },  { 2.9, 64, 190, 0 },   { 1e-4, 64, 1, 0 },
        { 3000.0, 4, 9000, 0 }, { 3000.0, 4, 12002, 0 }, { 1.0, 150, 100, 100 }, { 1.3, 150, 100, 37 }, { 0.7, 64, 40, 10 },
        { 2.0, 64, 10, 10 },  { 1.0, 64, 66, 30 },   { 1.0, 64, 67, 30 },
    };
    const auto in = noise(20000, 9);
    for (const auto& c : cases)
    {
        Juce reference;
        Interpolator ours(type);
        // A first block with plenty of input brings history and a fractional position.
        std::vector<float> expected(static_cast<size_t>(c.outputs)), got(expected.size());
        const double lead = 1.0 + 1.0 / 3.0;
        float first[5], firstGot[5];
        reference.process(lead, in.data(), first, 5, 100, 0);
        ours.process(lead, in.data(), firstGot, 5, 100, 0);
        const float* start = in.data() + 7;
        for (int block = 0; block < 3; ++block)
        {
            const int usedExpected = reference.process(c.speed, start, expected.data(), c.outputs, c.available, c.wrap);
            const int used = ours.process(c.speed, start, got.data(), c.outputs, c.available, c.wrap);
            EXPECT_EQ(usedExpected, used) << "type " << type << " speed " << c.speed << " available " << c.available
                                          << " wrap " << c.wrap << " block " << block;
            EXPECT_EQ(0, std::memcmp(expected.data(), got.data(), sizeof(float) * expected.size()))
                << "type " << type << " speed " << c.speed << " available " << c.available << " wrap " << c.wrap
                << " block " << block;
        }
    }
}

TEST(Interpolator, BitExactWithJuceWhereTheInputEndsOrWraps)
{
    expectSameAsJuceAtTheEnd<juce::Interpolators::Linear>(Interpolator::linear);
    expectSameAsJuceAtTheEnd<juce::Interpolators::Lagrange>(Interpolator::lagrange);
    expectSameAsJuceAtTheEnd<juce::Interpolators::CatmullRom>(Interpolator::catmullRom);
}
} // namespace
