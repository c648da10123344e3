#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace aloop
{
/*  The reader through which a loop reads its file. It wraps the reader that an audio
    format made for the file and adds the loop's musical description (tempo, bars, time
    signature, loop points) and a start cache of the first CACHE_FRAMES_S frames of
    every channel, so a loop started from its beginning never waits for the disk.

    The length it reports (lengthInSamples) is the loop's length in whole bars, not the
    file's; the wrapped reader keeps the file's full length and answers every request
    the cache cannot.

    Threads: fillStartCache() runs where the loop is prepared, before any render;
    readSamples() runs wherever the loop renders (under the loop file's lock).
    lengthInSamples, which JUCE's sources read while they render, is only written under
    the loop file's lock (tempo changes on the message thread, applyLoopLength where the
    loop renders); the player's block only asks for a length (requestLoopLength). The
    tempo and lengths other threads read are atomics.
*/
class Reader : public juce::AudioFormatReader
{
public:
    static constexpr int CACHE_FRAMES_S = 4096;

    /** Copies rate, channels, sample format and the shared input stream of the wrapped reader. */
    explicit Reader(std::shared_ptr<juce::AudioFormatReader> wrapped);
    ~Reader() override;

    bool readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     juce::int64 startSampleInFile, int numSamples) override;

    /** Reads the first CACHE_FRAMES_S frames of every channel into the cache (once). */
    void fillStartCache();
    int getCachedFrames() const noexcept { return m_cachedFrames; }

    /** A cached sample as a float (-1..1), 0 for a channel or frame outside the cache. */
    float getCachedSample(int channel, int frame) const noexcept
    {
        if (channel < 0 || channel >= (int) m_cache.size() || frame < 0 || frame >= m_cachedFrames)
            return 0.0f;
        auto const raw = m_cache[(size_t) channel][(size_t) frame];
        if (usesFloatingPointData)
        {
            float value;
            std::memcpy(&value, &raw, sizeof(value));
            return value;
        }
        return (float) raw / 2147483648.0f;
    }

    /** The file's own length in samples. */
    juce::int64 getFileLength() const noexcept { return m_wrapped->lengthInSamples; }
    juce::AudioFormatReader& getWrapped() const noexcept { return *m_wrapped; }

    /*  Sets base tempo (beats per minute) and factor (1.0 = unchanged) and recomputes
        tempo, bars and lengths. A tempo of 0 or less clears bars and lengths.
    */
    void setTempo(double baseTempo, double factor);
    void setTimeSignature(int numerator, int denominator);

    /*  Bar arithmetic, in samples so that a file cut to the nearest sample of a whole
        number of bars keeps all its bars: bars = whole bars within the file's length
        (half a sample of tolerance), whole-bar length = bars x bar length rounded to
        the nearest sample. The reported length becomes the whole-bar length.
    */
    void recomputeBars();

    /** Bar length in samples at the current tempo and time signature; 0 without tempo. */
    double getBarLengthInSamples() const noexcept;

    /*  The whole bars the file would hold at the base tempo times factor (1.0 =
        unchanged), by the arithmetic of recomputeBars; 0 without a base tempo.
    */
    int getBarsAt(double factor) const noexcept;

    /*  Sets the section length the loop plays in, in samples; the reported length
        becomes the smaller of it and the whole-bar length. A length below one sample
        leaves the whole-bar length: the reported length of a playable loop is never 0.
        Under the loop file's lock once the loop is shared.
    */
    void setLoopLength(juce::int64 samples) noexcept;

    /*  The player's block (the audio thread): asks for a section length in samples (0:
        whole bars) without touching what a render reads; applyLoopLength takes it.
    */
    void requestLoopLength(juce::int64 samples) noexcept;
    /** Under the loop file's lock, before the reader is read: applies a requested length. */
    void applyLoopLength() noexcept;
    /** The length the reader reports once every request is applied. Any thread. */
    juce::int64 getPlayedLength() const noexcept;
    /** A one-shot shorter than a bar: the reader reports the file's length (under the file's lock). */
    void playWholeFile() noexcept;

    double m_baseTempo = -1.0;
    double m_tempoFactor = 1.0;
    std::atomic<double> m_tempo { -1.0 };
    std::atomic<int> m_bars { 0 };
    int m_numerator = 4;
    int m_denominator = 4;
    juce::AudioPlayHead::LoopPoints m_loopPoints {}; // the player's block only
    std::atomic<juce::int64> m_loopLength { 0 };
    std::atomic<juce::int64> m_wholeBarLength { 0 };
    std::atomic<bool> m_lengthRequest { false };
    std::atomic<bool> m_wholeFile { false }; // playWholeFile, while no whole bar fits

private:
    std::shared_ptr<juce::AudioFormatReader> m_wrapped;
    std::vector<std::vector<int>> m_cache; // raw values, as the wrapped reader delivers them
    int m_cachedFrames = 0;

    JUCE_DECLARE_NON_COPYABLE(Reader)
};
} // namespace aloop
