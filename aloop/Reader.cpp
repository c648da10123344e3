/*
 * Serves a loop's reads from a start cache or the wrapped reader and works out the length the loop
 * reports. Tempo, factor and time signature feed recomputeBars, which turns them into whole bars
 * of the file. A section length or the whole-file flag can then change the result, and
 * getPlayedLength is where they are weighed against each other before lengthInSamples is written.
 */
#include "aloop/Reader.h"

#include <cmath>
#include <limits>

namespace aloop
{
// The base class is initialised first, so wrapped can still be read for the stream and format name
// before it is moved.
Reader::Reader(std::shared_ptr<juce::AudioFormatReader> wrapped)
    : juce::AudioFormatReader(wrapped->input, wrapped->getFormatName()), m_wrapped(std::move(wrapped))
{
    sampleRate = m_wrapped->sampleRate;
    numChannels = m_wrapped->numChannels;
    bitsPerSample = m_wrapped->bitsPerSample;
    usesFloatingPointData = m_wrapped->usesFloatingPointData;
    lengthInSamples = m_wrapped->lengthInSamples;
    metadataValues = m_wrapped->metadataValues;
}

Reader::~Reader()
{
    // The base destructor deletes input, so a pointer left here would delete the stream twice.
    input = nullptr; // the wrapped reader owns and deletes the stream
    m_cache.clear();
    m_wrapped.reset();
}

bool Reader::readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                         juce::int64 startSampleInFile, int numSamples)
{
    // The request must lie wholly in the cache: 96 frames from 4000 end at 4096 and are copied, 97
    // go to the wrapped reader.
    if (startSampleInFile >= 0 && startSampleInFile + numSamples <= m_cachedFrames)
    {
        for (int c = 0; c < numDestChannels; ++c)
        {
            if (destChannels[c] == nullptr)
                continue;
            auto* dest = destChannels[c] + startOffsetInDestBuffer;
            if (c < (int) m_cache.size())
                std::memcpy(dest, m_cache[(size_t) c].data() + startSampleInFile, sizeof(int) * (size_t) numSamples);
            else
                std::memset(dest, 0, sizeof(int) * (size_t) numSamples);
        }
        return true;
    }
    return m_wrapped->readSamples(destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                  numSamples);
}

void Reader::fillStartCache()
{
    if (m_cachedFrames != 0)
        return;
    m_cache.assign(numChannels, std::vector<int>(CACHE_FRAMES_S, 0));
    std::vector<int*> channels;
    for (auto& channel : m_cache)
        channels.push_back(channel.data());
    // read() clears what lies beyond the file's end, so a short file caches silence there.
    m_wrapped->read(channels.data(), (int) channels.size(), 0, CACHE_FRAMES_S, false);
    m_cachedFrames = CACHE_FRAMES_S;
}

void Reader::setTempo(double baseTempo, double factor)
{
    m_baseTempo = baseTempo;
    m_tempoFactor = factor;
    m_tempo = baseTempo * factor;
    recomputeBars();
}

void Reader::setTimeSignature(int numerator, int denominator)
{
    m_numerator = numerator;
    m_denominator = denominator;
    recomputeBars();
}

namespace
{
double barLength(double sampleRate, double tempo, int numerator, int denominator) noexcept
{
    if (tempo <= 0.0 || denominator <= 0 || sampleRate <= 0.0)
        return 0.0;
    // Tempo counts quarter notes: at 44100 Hz and 120 bpm, 4/4 gives 88200 samples and 6/8 gives
    // 66150.
    return sampleRate * (60.0 / tempo) * numerator * 4.0 / denominator;
}

// Whole bars within the file's length, half a sample of tolerance; a bar below one
// sample (an absurd tempo) counts as no bar rather than billions.
int wholeBars(juce::int64 fileLength, double bar) noexcept
{
    // Written as a negation so that NaN also yields no bar.
    if (!(bar >= 1.0))
        return 0;
    auto const bars = std::floor(((double) fileLength + 0.5) / bar);
    return bars >= (double) std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : (int) bars;
}
} // namespace

double Reader::getBarLengthInSamples() const noexcept
{
    return barLength(sampleRate, m_tempo, m_numerator, m_denominator);
}

int Reader::getBarsAt(double factor) const noexcept
{
    return wholeBars(getFileLength(), barLength(sampleRate, m_baseTempo * factor, m_numerator, m_denominator));
}

void Reader::recomputeBars()
{
    auto const bar = getBarLengthInSamples();
    auto const bars = wholeBars(getFileLength(), bar);
    m_bars = bars;
    // Rounding up can pass the file's end by one sample: one bar of 88200.5 rounds to 88201, and a
    // file of 88200 caps it.
    m_wholeBarLength = bars > 0 ? juce::jmin((juce::int64) std::llround(bar * bars), getFileLength()) : (juce::int64) 0;
    // A new tempo drops the section's cut (its samples were counted at the old tempo);
    // the player asks again when the section changes.
    m_loopLength = 0;
    lengthInSamples = getPlayedLength();
}

void Reader::setLoopLength(juce::int64 samples) noexcept
{
    m_loopLength = samples;
    lengthInSamples = getPlayedLength();
}

void Reader::requestLoopLength(juce::int64 samples) noexcept
{
    // The length goes in before the flag, so a render that sees the flag also finds the length.
    m_loopLength = samples;
    m_lengthRequest = true;
}

void Reader::applyLoopLength() noexcept
{
    if (m_lengthRequest.exchange(false))
        lengthInSamples = getPlayedLength();
}

juce::int64 Reader::getPlayedLength() const noexcept
{
    // The flag counts only while no bar fits; without it, a file below one bar reports 0.
    auto const whole = m_wholeBarLength.load();
    if (whole == 0 && m_wholeFile.load())
        return getFileLength();
    auto const loop = m_loopLength.load();
    return loop > 0 ? juce::jmin(loop, whole) : whole;
}

void Reader::playWholeFile() noexcept
{
    m_wholeFile = true;
    lengthInSamples = getPlayedLength();
}
} // namespace aloop
