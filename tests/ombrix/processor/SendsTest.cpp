/*
 * Checks that each channel pair after the first receives the first pair scaled by its own level,
 * for buffers with none, two or four such pairs.
 */
#include "ombrix/processor/Sends.h"

#include <gtest/gtest.h>

using namespace ombrix;

TEST(Sends, EachPairTakesItsLevelAsFarAsTheBufferReaches)
{
    for (int channels : { 2, 6, 10 })
    {
        Processor::Sends sends;
        float const levels[] = { 0.5f, 0.25f, 0.125f, 1.0f };
        for (unsigned i = 0; i < 4; ++i)
            sends.setValueOf(i, levels[i], juce::dontSendNotification);
        juce::AudioBuffer<float> buffer(channels, 8);
        // The 9s must be overwritten, not added to; opposite signs on channels 0 and 1 would
        // reveal swapped sides.
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), ch < 2 ? (ch == 0 ? 1.0f : -1.0f) : 9.0f, 8);
        sends.process(nullptr, buffer, 8);
        EXPECT_EQ(buffer.getSample(0, 7), 1.0f);
        EXPECT_EQ(buffer.getSample(1, 7), -1.0f);
        for (int pair = 0; 2 + 2 * pair + 1 < channels; ++pair)
        {
            EXPECT_EQ(buffer.getSample(2 + 2 * pair, 7), levels[pair]) << channels;
            EXPECT_EQ(buffer.getSample(3 + 2 * pair, 7), -levels[pair]) << channels;
        }
    }
}
