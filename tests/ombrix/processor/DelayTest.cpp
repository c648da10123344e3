/*
 * Sends one impulse through a bus chain and checks the sample at which it leaves the delay.
 * Preparing the chain puts the delay length in force at once, while a later time change builds new
 * lines that the audio side takes up when it next processes a block. The tests therefore read
 * delaySamples() and the arrival position at chosen points between those steps.
 */
#include "ombrix/Chain.h"
#include "ombrix/processor/Delay.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace ombrix;

namespace
{
/** Feeds an impulse at sample 0 through a bus chain and returns where it comes out. */
int impulseArrival(Chain& chain, int block, int maxSamples)
{
    juce::AudioBuffer<float> buffer(2, block);
    // Whole blocks are run, so a limit of 1000 with blocks of 64 really searches 1024 samples.
    for (int start = 0; start < maxSamples; start += block)
    {
        buffer.clear();
        if (start == 0)
        {
            buffer.setSample(0, 0, 1.0f);
            // The opposite sign on the right shows a swapped or mixed channel at the arrival.
            buffer.setSample(1, 0, -1.0f);
        }
        chain.process(nullptr, buffer, block);
        for (int i = 0; i < block; ++i)
            if (buffer.getSample(0, i) != 0.0f)
            {
                EXPECT_EQ(buffer.getSample(1, i), -1.0f);
                return start + i;
            }
    }
    return -1;
}
} // namespace

TEST(Delay, HalfASecondAt48kHz)
{
    Chain bus(nullptr, false, false);
    bus.delay()->setValueOf(Processor::Delay::Time, 0.5f, juce::dontSendNotification);
    bus.prepareToPlay(48000.0, 512);
    EXPECT_EQ(bus.delay()->delaySamples(), 24000);
    // The line holds the delay plus one full block: 24000 + 512.
    EXPECT_EQ(bus.delay()->lineCapacity(), 24512);
    EXPECT_EQ(impulseArrival(bus, 512, 30000), 24000);
}

TEST(Delay, BelowATenthOfAMillisecondThereIsNone)
{
    Chain bus(nullptr, false, false);
    // 0.05 ms would be 2.4 samples at 48 kHz, yet the delay drops out entirely.
    bus.delay()->setValueOf(Processor::Delay::Time, 0.00005f, juce::dontSendNotification);
    bus.prepareToPlay(48000.0, 64);
    EXPECT_EQ(bus.delay()->delaySamples(), 0);
    EXPECT_EQ(impulseArrival(bus, 64, 64), 0);
}

TEST(Delay, ATimeChangeRebuildsAndTakesEffectAtTheNextBlock)
{
    Chain bus(nullptr, false, false);
    bus.prepareToPlay(48000.0, 64);
    EXPECT_EQ(impulseArrival(bus, 64, 64), 0);

    // On the message thread: new lines are built aside and handed over.
    bus.delay()->setValueOf(Processor::Delay::Time, 0.01f, juce::sendNotificationSync);
    EXPECT_EQ(bus.delay()->delaySamples(), 0); // not yet taken by the audio side
    // 0.01 s is 480 samples, which lands in the eighth block at offset 32.
    EXPECT_EQ(impulseArrival(bus, 64, 1000), 480);

    bus.delay()->setValueOf(Processor::Delay::Time, 0.0f, juce::sendNotificationSync);
    EXPECT_EQ(impulseArrival(bus, 64, 64), 0);
}

TEST(Delay, AChangeFromTheAudioSideIsRebuiltOnTheMessageThread)
{
    Chain bus(nullptr, false, false);
    bus.prepareToPlay(48000.0, 64);
    // The audio thread only stores the value and posts the change.
    bus.delay()->setValueOf(Processor::Delay::Time, 0.01f, juce::sendNotificationAsync);
    // No messages have been pumped yet, so the old setting still applies to this block.
    EXPECT_EQ(impulseArrival(bus, 64, 64), 0);
    testing_support::pumpUntil([&] { return bus.delay()->preparedTime == 0.01f; }, 2000);
    EXPECT_FLOAT_EQ(bus.delay()->preparedTime, 0.01f);
    EXPECT_EQ(impulseArrival(bus, 64, 1000), 480);
}
