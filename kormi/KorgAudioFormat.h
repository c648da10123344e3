#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace kormi
{
/*  Reads KORG sample files (".ksf"): an "SMP1" chunk at the start (start address and
    loop points), any chunks after it, then an "SMD1" chunk with the rate, attributes,
    channel count, bit depth, frame count and the interleaved frames (16-bit signed
    big-endian or 8-bit unsigned around 128).

    Only reads; createWriterFor always gives null. A reader carries the metadata
    "Sample0Start", "Loop0Start", "Loop0End" (decimal texts) and "Loop0Mode"
    ("no_loop" when attribute bit 7 is set, otherwise "continuous").

    Files it refuses (no reader): not starting with "SMP1"; no "SMD1" before the end;
    a chunk with a negative size; a rate of 0 or less; no channels; a sample width
    other than 8 or 16 bits. The stream stays with the caller unless it asked for its
    deletion.
*/
class KorgAudioFormat : public juce::AudioFormat
{
public:
    KorgAudioFormat();
    ~KorgAudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isChannelLayoutSupported(juce::AudioChannelSet const&) override { return true; }

    juce::AudioFormatReader* createReaderFor(juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    using juce::AudioFormat::createWriterFor;
    juce::AudioFormatWriter* createWriterFor(juce::OutputStream*, double, unsigned int, int,
                                             juce::StringPairArray const&, int) override
    {
        return nullptr;
    }
};

/*  The reader of one ".ksf" stream, made by KorgAudioFormat. Reads beyond the data
    (past the frame count or past the end of a short file) deliver silence.
*/
class KorgReader : public juce::AudioFormatReader
{
public:
    explicit KorgReader(juce::InputStream* stream);
    ~KorgReader() override;

    bool readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     juce::int64 startSampleInFile, int numSamples) override;

private:
    friend class KorgAudioFormat;

    /** Reads the chunks up to the sample data; false when the stream is no usable file. */
    bool readHeader();

    juce::int64 m_dataStart = 0;
    int m_bytesPerFrame = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KorgReader)
};
} // namespace kormi
