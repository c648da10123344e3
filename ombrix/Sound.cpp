#include "ombrix/Sound.h"

#include "ombrix/Ahead.h"
#include "ombrix/Ahead_v2.h"
#include "ombrix/Chain.h"
#include "ombrix/Log.h"

#include <algorithm>
#include <cmath>

namespace ombrix
{
Sound::~Sound() = default;

void Sound::prepareToPlay(double sampleRate, int blockSize)
{
    if (chain == nullptr)
        return;
    chain->prepareToPlay(sampleRate, blockSize);
    chain->createSubscribers();
}

void Sound::releaseResources()
{
    if (chain != nullptr)
        chain->releaseResources();
}

Sound::Sample::Sample(juce::AudioFormatReader* reader, Region* region, juce::Thread* readAhead)
    : m_region(region), m_reader(reader)
{
    if (readAhead == nullptr)
        return;
    if (m_reader == nullptr)
    {
        log().critical("Failed to create audio reader for {0}", m_region->file.getFileName().toStdString());
        return;
    }
    if (m_reader->numChannels > 2)
    {
        log().critical("{0} more than 2 channels not supported", m_region->file.getFileName().toStdString());
        return;
    }
    createKeysMap();

    // The instrument made its read-ahead thread of the kind its setting chose.
    if (auto* v2 = dynamic_cast<Ahead_v2::Thread*>(readAhead))
    {
        ahead_v2Buffer = std::make_shared<Ahead_v2::Buffer>(v2, m_reader.get());
        ahead_v2Buffer->populateReadyBuffer(this);
    }
    else if (auto* v1 = dynamic_cast<Ahead::Thread*>(readAhead))
    {
        // The first 8192 frames are in memory before the sound can play.
        aheadBuffer = std::make_shared<Ahead::Buffer>(v1, m_reader.get());
        aheadBuffer->resize(Ahead::Buffer::kFirstBlock);
        aheadBuffer->readNextBlock();
        aheadBuffer->readNextBlock();
    }
}

Sound::Sample::~Sample()
{
    if (aheadBuffer != nullptr)
        aheadBuffer->detachReader(); // the thread may still hold the buffer
    aheadBuffer.reset();
    ahead_v2Buffer.reset();
    m_reader.reset();
    m_region.reset();
    chain.reset();
}

bool Sound::Sample::appliesToNote(int note, int velocity)
{
    return test(m_keys, note) && test(m_velocities, velocity);
}

float Sound::Sample::pitchRatio(int note, double sampleRate) const
{
    // In 64 bits: a root key read from a file may lie anywhere in the int range.
    const float semitones = static_cast<float>(static_cast<std::int64_t>(note) - m_region->rootKey) / 12.0f;
    const double ratio = std::pow(2.0, static_cast<double>(semitones)) * sampleRateOfSource() / sampleRate;
    return static_cast<float>(ratio);
}

std::int64_t Sound::Sample::length() const
{
    return m_reader != nullptr ? m_reader->lengthInSamples : 0;
}

double Sound::Sample::sampleRateOfSource() const
{
    return m_reader != nullptr ? m_reader->sampleRate : 48000.0;
}

bool Sound::Sample::isMonophonic() const
{
    return m_reader != nullptr && m_reader->numChannels == 1;
}

void Sound::Sample::createKeysMap()
{
    // Built aside, then published word by word: a concurrent find() sees each word
    // either old or new. Only the part of a range inside 0..127 is walked, and a range
    // reaching outside is reported once, however wide it is.
    auto build = [this](int low, int high, const char* message, std::atomic<std::uint64_t>* target) {
        std::uint64_t bits[2] = { 0, 0 };
        if (low <= high && (low < 0 || high > 127))
            log().critical(fmt::runtime(message), m_region->file.getFileName().toStdString());
        for (int k = std::max(low, 0), last = std::min(high, 127); k <= last; ++k)
            bits[k >> 6] |= std::uint64_t(1) << (k & 63);
        target[0].store(bits[0], std::memory_order_relaxed);
        target[1].store(bits[1], std::memory_order_relaxed);
    };
    build(m_region->lowKey, m_region->highKey, "Region {0} keys out of range", m_keys);
    build(m_region->lowVelocity, m_region->highVelocity, "Region {0} velocities out of range", m_velocities);
}
} // namespace ombrix
