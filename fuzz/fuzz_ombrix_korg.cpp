// KORG sample files (".ksf") as the library's format list reads them: the reader's
// header and metadata, and frames from the start, the loop and the end.
#include "SamplerSupport.h"

#include "kormi/KorgAudioFormat.h"

namespace
{
// Builds a file of two big-endian chunks. The values in frames are single samples, interleaved
// when there are several channels, so six values make six mono frames or three stereo ones.
juce::MemoryBlock ksf(int rate, int channels, int bits, std::vector<int> const& frames, bool loopOff)
{
    juce::MemoryOutputStream out;
    out.write("SMP1", 4);
    // The chunk size counts what follows it: three 4-byte integers and 20 zero bytes, 32 in all.
    out.writeIntBigEndian(32);
    out.writeIntBigEndian(0); // start
    out.writeIntBigEndian(1); // loop start
    out.writeIntBigEndian((int) frames.size() - 1); // loop end
    for (int i = 0; i < 20; ++i)
        out.writeByte(0);
    out.write("SMD1", 4);
    // 12 covers the rate, the four single bytes and the frame count; the sample data follows. Six
    // 16-bit values give 12 + 6 * 2 = 24, six 8-bit values 18.
    out.writeIntBigEndian(12 + (int) frames.size() * (bits / 8));
    out.writeIntBigEndian(rate);
    for (int b : { loopOff ? 0x80 : 0, 0, channels, bits })
        out.writeByte((char) b);
    out.writeIntBigEndian((int) frames.size() / channels);
    for (int f : frames)
        bits == 16 ? (void) out.writeShortBigEndian((short) f) : (void) out.writeByte((char) f);
    return out.getMemoryBlock();
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    seeds.add("mono16", ksf(32000, 1, 16, { 0, 1000, -1000, 32767, -32768, 5 }, false));
    seeds.add("stereo8", ksf(44100, 2, 8, { 128, 0, 255, 128, 10, 200 }, true));
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    kormi::KorgAudioFormat format;
    // The stream reads the input in place, without a copy, and the reader owns the stream. Passing
    // true has the stream deleted as well when no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader(
        format.createReaderFor(new juce::MemoryInputStream(data, size, false), true));
    if (reader == nullptr)
        return;
    (void) reader->metadataValues.getValue("Loop0Start", {}).getLargeIntValue();
    // The channel count comes from the input, so it is held to 1 to 8 before it sizes the buffer.
    juce::AudioBuffer<float> buffer((int) juce::jlimit(1u, 8u, reader->numChannels), 2048);
    auto const length = reader->lengthInSamples;
    reader->read(&buffer, 0, 2048, 0, true, buffer.getNumChannels() > 1);
    // Starts in the middle, near the end and past the end. A short sample also gives a negative
    // start: with 6 frames they are 3, -94 and 16.
    for (auto start : { length / 2, length - 100, length + 10 })
        reader->read(&buffer, 0, 128, start, true, buffer.getNumChannels() > 1);
}
