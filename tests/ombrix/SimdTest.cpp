#include "ombrix/Simd.h"

#include "support/ombrix/SimdForms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(Simd, AddFromGivesWhatTheBuffersAddFromGives)
{
    // A voice adds its block into the layer's buffer through Simd::addFrom (eight sums a
    // vector with AVX); every sample, and whether the buffer counts as clear, must be
    // what AudioBuffer::addFrom gives: for counts around the vector's width, a start
    // inside the buffer, either buffer marked clear, signed zeros and both forms.
    struct Case
    {
        int count, start;
        bool outputClear, sourceClear;
    };
    Case const cases[] = {
        { 0, 0, false, false }, { 1, 0, false, false },  { 7, 0, false, false },   { 8, 0, false, false },
        { 9, 3, false, false }, { 37, 5, false, false }, { 128, 0, false, false }, { 64, 7, true, false },
        { 64, 0, false, true }, { 20, 2, true, true },
    };
    for (bool avx : { true, false })
    {
        if (avx && !ombrix::Simd::avx())
            continue; // this processor has no AVX: only the SSE2 form runs
        testing_support::AvxForms const forms(avx);
        for (auto const& c : cases)
        {
            juce::AudioBuffer<float> source(2, 128), ours(2, 140), theirs(2, 140);
            juce::Random random(static_cast<juce::int64>(c.count * 131 + c.start));
            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < 128; ++i)
                    source.setSample(ch, i, i % 11 == 0 ? -0.0f : random.nextFloat() - 0.5f);
                for (int i = 0; i < 140; ++i)
                {
                    float const x = i % 13 == 0 ? -0.0f : random.nextFloat() - 0.5f;
                    ours.setSample(ch, i, x);
                    theirs.setSample(ch, i, x);
                }
            }
            for (auto* b : { &ours, &theirs })
                if (c.outputClear)
                    b->clear();
            if (c.sourceClear)
                source.clear();
            for (int ch = 0; ch < 2; ++ch)
            {
                ombrix::Simd::addFrom(ours, ch, c.start, source, c.count);
                theirs.addFrom(ch, c.start, source, ch, 0, c.count);
            }
            EXPECT_EQ(theirs.hasBeenCleared(), ours.hasBeenCleared()) << c.count << " from " << c.start;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 140; ++i)
                {
                    float const expected = theirs.getReadPointer(ch)[i], got = ours.getReadPointer(ch)[i];
                    ASSERT_TRUE(expected == got && std::signbit(expected) == std::signbit(got))
                        << (avx ? "AVX" : "SSE2") << ", " << c.count << " from " << c.start << ", channel " << ch
                        << ", sample " << i << ": " << got << " for " << expected;
                }
        }
    }
}
