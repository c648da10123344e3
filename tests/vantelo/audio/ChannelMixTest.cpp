#include "vantelo/audio/ChannelMix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
using vantelo::channel_mix::addChannels;

/** Four channels of 67 samples: ordinary values, signed zeros, an infinity and a NaN. */
void fillMixSource(juce::AudioBuffer<float>& buffer, int seed)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            float value = (float) ((seed * 31 + c * 17 + i * 7) % 29 - 14) / 8.0f;
            if (i % 11 == 3)
                value = -0.0f;
            buffer.setSample(c, i, value);
        }
    buffer.setSample(1, 40, std::numeric_limits<float>::infinity());
    buffer.setSample(2, 41, std::numeric_limits<float>::quiet_NaN());
}

bool sameBits(juce::AudioBuffer<float> const& a, juce::AudioBuffer<float> const& b)
{
    if (a.hasBeenCleared() != b.hasBeenCleared())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp(a.getReadPointer(c), b.getReadPointer(c), sizeof(float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace

// The render's channel sums must leave every bit as the library's per-channel addFrom
// calls did (stored and compared outputs depend on it): a clear destination takes a copy
// of its first channel only, and negative zeros, infinities and NaNs pass as they would.
TEST(ChannelMixTest, AddChannelsEqualsAddFromPerChannel)
{
    struct Case
    {
        bool destClear;
        bool sourceClear;
        float gain;
        int destFirst, sourceFirst, count, samples;
    };
    std::vector<Case> cases;
    for (bool destClear : { true, false })
        for (float gain : { 1.0f, 0.0f, 0.375f, -1.0f })
            for (int count : { 1, 2, 3 })
                for (int samples : { 0, 1, 7, 64, 67 })
                    cases.push_back({ destClear, false, gain, 0, 0, count, samples });
    cases.push_back({ true, true, 1.0f, 0, 0, 2, 64 });
    cases.push_back({ false, true, 0.5f, 0, 0, 2, 64 });
    cases.push_back({ true, false, 0.25f, 0, 2, 2, 64 }); // a percussion pair into a return
    cases.push_back({ false, false, 0.25f, 2, 1, 2, 33 }); // offsets on both sides

    for (auto const& c : cases)
    {
        juce::AudioBuffer<float> source(4, 67), expected(4, 67), actual(4, 67);
        fillMixSource(source, 1);
        if (c.sourceClear)
            source.clear();
        for (auto* dest : { &expected, &actual })
        {
            if (c.destClear)
                dest->clear();
            else
                fillMixSource(*dest, 2);
        }
        for (int k = 0; k < c.count; ++k)
            expected.addFrom(c.destFirst + k, 0, source, c.sourceFirst + k, 0, c.samples, c.gain);
        addChannels(actual, c.destFirst, source, c.sourceFirst, c.count, c.samples, c.gain);
        EXPECT_TRUE(sameBits(expected, actual)) << "dest clear " << c.destClear << ", source clear " << c.sourceClear
                                                << ", gain " << c.gain << ", channels " << c.destFirst << "+" << c.count
                                                << " from " << c.sourceFirst << ", " << c.samples << " samples";
    }
}

// A return's first input is written over whatever its buffer held: the sums a clear
// buffer would give, a -0 source sample turning into +0 on the right as 0 + -0 does, at
// every length around the four-sample step.
TEST(ChannelMixTest, CopyPairOverClearEqualsAddFromIntoClear)
{
    for (int samples : { 0, 1, 3, 4, 5, 8, 67 })
    {
        juce::AudioBuffer<float> source(4, 67), expected(4, 67), actual(4, 67);
        fillMixSource(source, 3);
        source.setSample(0, 0, -0.0f);
        source.setSample(1, 0, -0.0f);
        source.setSample(1, 4, -0.0f);
        expected.clear();
        fillMixSource(actual, 4);
        for (int c = 0; c < 2; ++c)
            expected.addFrom(c, 0, source, c, 0, samples);
        // Past the length and beside the pair nothing is written.
        for (int c = 0; c < 4; ++c)
            for (int i = c < 2 ? samples : 0; i < 67; ++i)
                expected.setSample(c, i, actual.getSample(c, i));
        vantelo::channel_mix::copyPairOverClear(actual.getWritePointer(0), actual.getWritePointer(1),
                                                source.getReadPointer(0), source.getReadPointer(1), samples);
        EXPECT_TRUE(sameBits(expected, actual)) << samples << " samples";
    }
}
