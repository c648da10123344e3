/*
 * Runs effects through processBlock while a ScopedAllocationCheck counts allocations and frees,
 * and expects zero of both. The first test takes each kind from allEffects(), changes settings
 * once and then counts four blocks; the second moves settings before each of a thousand blocks of
 * the EQ and the delay. In both, prepareToPlay, the noise and the parameter changes stay outside
 * the counted scope, so a figure above zero points at processBlock.
 */
#include "EffectTestKit.h"

#include "support/audio/AllocationHook.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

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
        // This block runs uncounted, so that any work done only on the first call after
        // prepareToPlay stays out of the figures.
        effect->processBlock(buffer, midi);

        // One list serves all kinds: an id that the effect doesn't have gives null and is skipped.
        // The changes follow the block above, so the first counted block is the one that meets
        // them.
        for (auto const& change : { std::pair<char const*, float> { "time_l", 500.0f },
                                    { "mid_low_filter", 9.0f },
                                    { "mid_low_decibels", 6.0f },
                                    { "rate_r", 5.0f },
                                    { "ratio", 8.0f },
                                    { "room_size", 0.9f } })
            if (auto* p = parameter(*effect, change.first))
                setValue(p, change.second);

        // Declared outside the scope so that the figures outlive the check. The expectations run
        // after it has ended, and nothing they allocate is counted.
        size_t count = 0, firstSize = 0, frees = 0;
        {
            testing_support::ScopedAllocationCheck check;
            // Four blocks of 256 samples are 1024 samples, about 21 ms at 48 kHz, so work that
            // follows a change a little later is counted too.
            for (int block = 0; block < 4; ++block)
                effect->processBlock(buffer, midi);
            count = check.count();
            firstSize = check.firstSize();
            frees = check.frees();
        }
        EXPECT_EQ(count, 0u) << kind.name << ", first of " << firstSize << " bytes";
        EXPECT_EQ(frees, 0u) << kind.name;
    }
}

// A thousand blocks while an equaliser band keeps changing its filter order and the
// delay's times sweep: no block allocates or frees. The parameter changes are made
// outside the counted scope, as the message thread would make them.
TEST(EffectRealTimeTest, SettingsThatMoveEveryBlockNeitherAllocateNorFree)
{
    ScopedPresetFolders folders;
    struct Case
    {
        char const* effect;
        std::function<void(kormi::dsp::EffectProcessor&, int)> change;
    };
    auto const cases = {
        Case { "EQ",
               [](kormi::dsp::EffectProcessor& eq, int block) {
                   // Every band on, each alternating between a first- and a second-order kind.
                   for (auto const* prefix : { "lowest_", "low_", "mid_low_", "mid_high_", "high_", "highest_" })
                   {
                       juce::String const p(prefix);
                       setValue(parameter(eq, p + "on"), 1.0f);
                       setValue(parameter(eq, p + "filter"),
                                (float) ((block % 2 == 0) ? kormi::dsp::EqProcessor::firstOrderLowPass
                                                          : kormi::dsp::EqProcessor::peak));
                       // Climbs from 100 Hz at block 0 to 1090 Hz at block 99, then starts again
                       // at 100 Hz.
                       setValue(parameter(eq, p + "frequency"), 100.0f + 10.0f * (float) (block % 100));
                   }
               } },
        Case { "Delay",
               [](kormi::dsp::EffectProcessor& delay, int block) {
                   setValue(parameter(delay, "mix"), 0.5f);
                   // The two times cross the range in opposite directions: over blocks 0 to 999
                   // the left goes from 0 to 999 and the right from 1999 down to 1000.
                   setValue(parameter(delay, "time_l"), (float) (block % 2000));
                   setValue(parameter(delay, "time_r"), (float) (1999 - block % 2000));
               } },
    };
    for (auto const& c : cases)
    {
        std::unique_ptr<kormi::dsp::EffectProcessor> effect;
        for (auto const& kind : allEffects())
            if (kind.name == c.effect)
                effect = kind.make();
        // A case name that matches no kind leaves the pointer null, and the test must stop before
        // using it.
        ASSERT_NE(effect, nullptr);
        // At 192 kHz a delay of 1999 ms spans 383,808 samples, four times as many as at 48 kHz.
        effect->prepareToPlay(192000.0, 256);
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        size_t count = 0, frees = 0;
        for (int block = 0; block < 1000; ++block)
        {
            c.change(*effect, block);
            fillNoise(buffer, block);
            testing_support::ScopedAllocationCheck check;
            effect->processBlock(buffer, midi);
            count += check.count();
            frees += check.frees();
        }
        EXPECT_EQ(count, 0u) << c.effect;
        EXPECT_EQ(frees, 0u) << c.effect;
    }
}
