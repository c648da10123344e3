/*
 * Checks the cache of leading frames that a sound keeps of its file, and the thread that extends
 * it. The fixture writes random stereo frames to a temporary WAV; a cache then grows as requests
 * are made and the thread serves them, and its contents are compared with the frames in memory.
 * Two tests end the buffer or the thread before the other.
 */
#include "ombrix/Ahead.h"
#include "ombrix/Sound.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using ombrix::Region;
using ombrix::Sound;

constexpr int kFrames = 20000;

class AheadFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::Random r(3);
        for (auto* c : { &left, &right })
        {
            c->resize(kFrames);
            for (auto& x : *c)
                x = r.nextFloat() - 0.5f;
        }
        juce::WavAudioFormat wav;
        // JUCE writes 32-bit WAV as float, so the frames read back compare exactly. The writer
        // takes over the released stream.
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(file.getFile().createOutputStream().release(), 44100.0, 2, 32, {}, 0));
        const float* channels[] = { left.data(), right.data() };
        writer->writeFromFloatArrays(channels, 2, kFrames);
        // Destroying the writer completes the file, which must happen before makeSound opens a
        // reader on it.
        writer.reset();
        thread.startThread();
    }

    std::shared_ptr<Sound> makeSound() { return makeSound(thread); }
    std::shared_ptr<Sound> makeSound(juce::Thread& readAhead)
    {
        auto* region = new Region();
        region->file = file.getFile();
        region->end = kFrames;
        juce::WavAudioFormat wav;
        return std::make_shared<Sound::Sample>(wav.createReaderFor(file.getFile().createInputStream().release(), true),
                                               region, &readAhead);
    }

    void expectCacheMatches(ombrix::Ahead::Buffer& b)
    {
        const std::lock_guard<kormi::PIRecursiveMutex> hold(b.lock()); // reads without asking for more
        const int n = b.filled();
        const float* cachedLeft = nullptr;
        const float* cachedRight = nullptr;
        if (b.numChannels() == 2)
        {
            cachedLeft = b.channel(0);
            cachedRight = b.channel(1);
        }
        ASSERT_NE(cachedLeft, nullptr) << "a stereo cache";
        ASSERT_NE(cachedRight, nullptr);
        EXPECT_EQ(std::vector<float>(left.begin(), left.begin() + n), std::vector<float>(cachedLeft, cachedLeft + n));
        EXPECT_EQ(std::vector<float>(right.begin(), right.begin() + n),
                  std::vector<float>(cachedRight, cachedRight + n));
    }

    juce::TemporaryFile file { ".wav" };
    std::vector<float> left, right;
    ombrix::Ahead::Thread thread;
};

TEST_F(AheadFixture, CacheGrowsByRequestsUntilItHoldsTheFile)
{
    auto sound = makeSound();
    auto* b = sound->getAheadBuffer();
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(nullptr, sound->getAhead_v2Buffer());
    EXPECT_EQ(std::make_pair(8192, 8192), std::make_pair(b->size(), b->filled()));
    expectCacheMatches(*b);

    // Each request adds 4096 frames to the first 8192: 12288, then 16384, then 20000, where the
    // file ends before 20480. The size is that of the whole file from the first request on.
    for (int expected : { 12288, 16384, 20000 })
    {
        {
            ombrix::Ahead::Request request(*b);
        }
        ASSERT_TRUE(thread.waitUntilIdle(1000));
        EXPECT_EQ(std::make_pair(kFrames, expected), std::make_pair(b->size(), b->filled()));
    }
    expectCacheMatches(*b);
}

TEST_F(AheadFixture, ABufferDestroyedWhileQueuedIsDropped)
{
    // With the thread stopped the request stays queued, so the sound is sure to be destroyed
    // before it is served.
    thread.stopThread(1000);
    auto sound = makeSound();
    {
        ombrix::Ahead::Request request(*sound->getAheadBuffer());
    }
    sound.reset();
    thread.startThread();
    thread.notify();
    EXPECT_TRUE(thread.waitUntilIdle(1000));
}

TEST_F(AheadFixture, ASoundOutlivingItsThreadStopsAskingForMore)
{
    std::shared_ptr<Sound> sound;
    {
        ombrix::Ahead::Thread shortLived;
        sound = makeSound(shortLived);
    }
    auto* b = sound->getAheadBuffer();
    // The thread detached itself from the buffer when it was destroyed, so the request below finds
    // none and the cache stays at its first 8192 frames.
    EXPECT_EQ(nullptr, b->thread());
    {
        ombrix::Ahead::Request request(*b);
    }
    EXPECT_EQ(8192, b->filled());
}
} // namespace
