#include "EffectTestKit.h"

#include "support/audio/AllocationHook.h"

#include <gtest/gtest.h>

using namespace dsp_testing;

// processBlock allocates nothing, also in the blocks that take new settings: a new
// delay time, new equaliser coefficients, a change of filter order.
TEST(EffectRealTimeTest, ProcessBlockAllocatesNothing)
{
    ScopedPresetFolders folders;
    for (auto const& kind : allEffects())
    {
        auto effect = kind.make();
        effect->prepareToPlay(48000.0, 256);
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        fillNoise(buffer, 1);
        effect->processBlock(buffer, midi);

        for (auto const& change : {std::pair<char const*, float>{"time_l", 500.0f}, {"mid_low_filter", 9.0f},
                                   {"mid_low_decibels", 6.0f}, {"rate_r", 5.0f}, {"ratio", 8.0f}, {"room_size", 0.9f}})
            if (auto* p = parameter(*effect, change.first))
                setValue(p, change.second);

        size_t count = 0, firstSize = 0;
        {
            testing_support::ScopedAllocationCheck check;
            for (int block = 0; block < 4; ++block)
                effect->processBlock(buffer, midi);
            count = check.count();
            firstSize = check.firstSize();
        }
        EXPECT_EQ(count, 0u) << kind.name << ", first of " << firstSize << " bytes";
    }
}
