/*
 * Puts two constant-valued sources into a MultiPositionableAudioSource and tells from the sample
 * value which one played. One sequence runs through preparing, playing, switching, removing and
 * playing an empty list, so each step depends on the state left by the one before.
 */
#include "kormi/audio/MultiPositionableAudioSource.h"

#include <gtest/gtest.h>

namespace
{
// A memory source that remembers whether it was prepared.
class SpySource : public juce::MemoryAudioSource
{
public:
    // The false argument makes the source refer to the buffer without copying it, so the buffer
    // must outlive the source.
    SpySource(juce::AudioBuffer<float>& audio) : juce::MemoryAudioSource(audio, false) {}
    void prepareToPlay(int block, double rate) override
    {
        prepared = true;
        juce::MemoryAudioSource::prepareToPlay(block, rate);
    }
    bool prepared = false;
};

juce::AudioBuffer<float> constant(float value, int length)
{
    juce::AudioBuffer<float> buffer(1, length);
    juce::FloatVectorOperations::fill(buffer.getWritePointer(0), value, length);
    return buffer;
}

TEST(MultiPositionableAudioSourceTest, PreparesAllAndPlaysTheCurrentOne)
{
    // Declared before multi, so both buffers are destroyed after the sources that refer to them.
    auto first = constant(0.25f, 100);
    auto second = constant(0.5f, 300);
    kormi::MultiPositionableAudioSource multi;
    auto* a = static_cast<SpySource*>(multi.add(std::make_unique<SpySource>(first)));
    auto* b = static_cast<SpySource*>(multi.add(std::make_unique<SpySource>(second)));
    EXPECT_EQ(multi.getCurrent(), a);

    multi.prepareToPlay(64, 44100.0);
    EXPECT_TRUE(a->prepared);
    EXPECT_TRUE(b->prepared);

    juce::AudioBuffer<float> out(1, 10);
    multi.getNextAudioBlock(juce::AudioSourceChannelInfo(out));
    EXPECT_EQ(out.getSample(0, 0), 0.25f);
    EXPECT_EQ(multi.getNextReadPosition(), 10);
    EXPECT_EQ(multi.getTotalLength(), 100);

    multi.setLooping(true);
    multi.setCurrent(b); // carries position and looping over
    // The 10 frames were played by the first source; the second takes over at that position.
    EXPECT_EQ(b->getNextReadPosition(), 10);
    EXPECT_TRUE(b->isLooping());
    EXPECT_EQ(multi.getTotalLength(), 300);
    multi.getNextAudioBlock(juce::AudioSourceChannelInfo(out));
    EXPECT_EQ(out.getSample(0, 0), 0.5f);
    EXPECT_EQ(a->getNextReadPosition(), 10) << "only the current source reads";

    multi.remove(b);
    EXPECT_EQ(multi.getCurrent(), a);
    multi.remove(a);
    EXPECT_EQ(multi.getTotalLength(), 0);
    // A non-zero value first, so that the zero below must have been written by the call.
    out.setSample(0, 0, 1.0f);
    multi.getNextAudioBlock(juce::AudioSourceChannelInfo(out));
    EXPECT_EQ(out.getSample(0, 0), 0.0f) << "an empty list reads silence";
}
} // namespace
