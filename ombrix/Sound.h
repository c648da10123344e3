#pragma once

#include "ombrix/Layer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace ombrix
{
class Chain;

namespace Ahead
{
class Buffer;
} // namespace Ahead
namespace Ahead_v2
{
class Buffer;
} // namespace Ahead_v2

/*  One mapped sample, owned by its sound. */
struct Region
{
    struct Loop
    {
        enum Mode : std::int32_t
        {
            none = 0,
            oneShot = 1,
            continuous = 2,
            sustain = 3,
        };

        std::int64_t start = 0;
        std::int64_t end = 0;
        std::int32_t mode = none;
    };

    juce::File file;
    std::int32_t sampleIndex = 0;
    std::int32_t rootKey = 60;
    std::int32_t lowKey = 0;
    std::int32_t highKey = 127;
    std::int32_t lowVelocity = 0;
    std::int32_t highVelocity = 127;
    std::int64_t start = 0;
    std::int64_t end = 0;
    Loop loop;
    float pan = 0.0f;
    std::int32_t group = 0;
};

/*  Something a layer can play: one mapped region of one audio file. The only kind is
    Sound::Sample. A sound owns its chain (may be null). Shared: voices keep the sound
    they play alive while its map is replaced.
*/
class Sound : public ISound
{
public:
    class Sample;

    ~Sound() override;

    virtual bool appliesToNote(int note, int velocity) = 0;
    virtual bool isVoid() const = 0;
    virtual float pitchRatio(int note, double sampleRate) const = 0;
    virtual void setPitchRatio(float) {}
    /** Prepares the sound's chain (and rebuilds its subscribers); nothing without one. */
    virtual void prepareToPlay(double sampleRate, int blockSize);
    virtual void releaseResources();
    virtual void init(const juce::MidiMessage&) {}
    virtual bool isSynth() { return false; }
    virtual const Region::Loop* loop() const = 0;
    virtual bool read(float* const*, int, long long, int) { return false; }
    virtual float nextSample(int) { return 0.0f; }
    virtual std::int64_t length() const = 0;
    virtual double sampleRateOfSource() const = 0;
    virtual bool isMonophonic() const = 0;
    virtual Ahead::Buffer* getAheadBuffer() { return nullptr; }
    virtual Ahead_v2::Buffer* getAhead_v2Buffer() { return nullptr; }
    virtual const Region* region() const = 0;
    virtual Region* region() = 0;
    virtual int groupIndex() const = 0;
    virtual void createKeysMap() = 0;

    std::unique_ptr<Chain> chain;

protected:
    Sound() = default;
};

/*  A sample: a region of a file read through an audio reader and, while an instrument
    plays, streamed by a read-ahead buffer. The key and velocity sets are published
    word by word with atomic stores, so find() on the audio thread sees old or new
    ranges during an edit, never a half-cleared set.
*/
class Sound::Sample : public Sound
{
public:
    /** Takes ownership of reader (may be null) and region. readAhead is the running
        read-ahead thread; without it the sound exists for display and editing but
        answers no note. */
    Sample(juce::AudioFormatReader* reader, Region* region, juce::Thread* readAhead);
    ~Sample() override;

    bool appliesToNote(int note, int velocity) override;
    bool isVoid() const override { return m_reader == nullptr; }
    float pitchRatio(int note, double sampleRate) const override;
    const Region::Loop* loop() const override { return &m_region->loop; }
    std::int64_t length() const override;
    double sampleRateOfSource() const override;
    bool isMonophonic() const override;
    Ahead::Buffer* getAheadBuffer() override { return aheadBuffer.get(); }
    Ahead_v2::Buffer* getAhead_v2Buffer() override { return ahead_v2Buffer.get(); }
    const Region* region() const override { return m_region.get(); }
    Region* region() override { return m_region.get(); }
    int groupIndex() const override { return m_region->group; }
    void createKeysMap() override;

    // ISound
    bool isSample() const override { return true; }
    int lowKey() const override { return m_region->lowKey; }
    int highKey() const override { return m_region->highKey; }

    juce::AudioFormatReader* reader() const noexcept { return m_reader.get(); }

    std::uint32_t playCount = 0;
    std::shared_ptr<Ahead::Buffer> aheadBuffer;
    std::shared_ptr<Ahead_v2::Buffer> ahead_v2Buffer;

private:
    static bool test(const std::atomic<std::uint64_t>* set, int bit) noexcept
    {
        if (bit < 0 || bit > 127)
            return false;
        return (set[bit >> 6].load(std::memory_order_relaxed) >> (bit & 63)) & 1u;
    }

    std::unique_ptr<Region> m_region;
    std::unique_ptr<juce::AudioFormatReader> m_reader;
    std::atomic<std::uint64_t> m_keys[2] {};
    std::atomic<std::uint64_t> m_velocities[2] {};
};
} // namespace ombrix
