/*
 * Reads ".ksf" sample files as a JUCE audio format, giving integer samples at the top of 32-bit
 * ints. createReaderFor builds a KorgReader and hands it out once readHeader has accepted the
 * stream. readHeader walks the chunks from "SMP1" to "SMD1", fills in the reader's format fields
 * and loop metadata, and leaves behind the data offset and frame size. readSamples depends on
 * those two values, so the header must have been read first. Both methods move the position of the
 * same input stream.
 */
#include "kormi/KorgAudioFormat.h"

#include <cstring>
#include <memory>

namespace kormi
{
namespace
{
constexpr char const* kFormatName = "Korg Sample File";
// Bytes fetched from the stream per pass, for example 1440 frames of 16-bit stereo.
constexpr int kBlockBytes = 5760;
// Stream position just after the loop end: 4 (id) + 21 (skipped) + 3 (start address) + 4 (skipped)
// + 4 + 4 (loop points). It is compared with an absolute position, so the file must begin at
// position 0 of the stream.
constexpr int kSmp1PayloadEnd = 40;

// Moves the stream on by four bytes whether or not they match. After a short read the rest of the
// buffer stays zero, so a cut-off id doesn't match.
bool readId(juce::InputStream& stream, char const* id)
{
    char bytes[4] = {};
    stream.read(bytes, 4);
    return std::memcmp(bytes, id, 4) == 0;
}

juce::uint8 readByte(juce::InputStream& stream)
{
    juce::uint8 byte = 0;
    stream.read(&byte, 1);
    return byte;
}
} // namespace

//==============================================================================
KorgAudioFormat::KorgAudioFormat() : juce::AudioFormat(kFormatName, ".ksf") {}
KorgAudioFormat::~KorgAudioFormat() = default;

juce::Array<int> KorgAudioFormat::getPossibleSampleRates()
{
    return { 48000, 47619, 44100, 32000, 31250, 24000, 23810, 22254, 22050, 15625, 11127, 11025 };
}

juce::Array<int> KorgAudioFormat::getPossibleBitDepths()
{
    return { 8, 16 };
}

juce::AudioFormatReader* KorgAudioFormat::createReaderFor(juce::InputStream* sourceStream,
                                                          bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;
    // From here the reader owns the stream, and its base class deletes it on destruction.
    auto reader = std::make_unique<KorgReader>(sourceStream);
    if (reader->readHeader())
        return reader.release();
    if (!deleteStreamIfOpeningFails)
        reader->input = nullptr; // the stream stays with the caller
    return nullptr;
}

//==============================================================================
KorgReader::KorgReader(juce::InputStream* stream) : juce::AudioFormatReader(stream, "Korg") {}
KorgReader::~KorgReader() = default;

bool KorgReader::readHeader()
{
    auto& in = *input;
    if (!readId(in, "SMP1"))
        return false;

    in.skipNextBytes(4 + 17);
    auto const high = static_cast<juce::int8>(readByte(in));
    auto const middle = readByte(in);
    auto const low = readByte(in);
    // The start address is a signed 24-bit big-endian number. The signed high byte carries the
    // sign: FF FF FE gives -65536 | 0xFF00 | 0xFE = -2.
    auto const startAddress = (static_cast<int>(high) * 65536) | (middle << 8) | low;
    in.skipNextBytes(4);
    auto const loopStart = in.readIntBigEndian();
    auto const loopEnd = in.readIntBigEndian();
    if (in.getPosition() < kSmp1PayloadEnd)
        return false; // cut short

    // Chunks up to "SMD1" are skipped by their size. A negative size would move the
    // search backwards and could loop for ever, so it ends the search.
    for (;;)
    {
        if (in.isExhausted())
            return false;
        if (readId(in, "SMD1"))
            break;
        auto const size = in.readIntBigEndian();
        if (size < 0)
            return false;
        // The size counts from after the size field: with an id at 40 and a size of 20, the next
        // id is at 48 + 20 = 68.
        auto const next = in.getPosition() + size;
        if (!in.setPosition(next) || in.getPosition() != next || in.isExhausted())
            return false;
    }

    // The size of "SMD1" is passed over; the sample count read below sets the length.
    in.skipNextBytes(4);
    sampleRate = static_cast<double>(in.readIntBigEndian());
    auto const attributes = readByte(in);
    in.skipNextBytes(1);
    numChannels = readByte(in);
    bitsPerSample = readByte(in);
    lengthInSamples = juce::jmax<juce::int64>(0, in.readIntBigEndian());
    usesFloatingPointData = false;
    m_dataStart = in.getPosition();
    m_bytesPerFrame = static_cast<int>(bitsPerSample * numChannels / 8);

    metadataValues.set("Sample0Start", juce::String(startAddress));
    metadataValues.set("Loop0Start", juce::String(loopStart));
    metadataValues.set("Loop0End", juce::String(loopEnd));
    metadataValues.set("Loop0Mode", (attributes & 0x80) != 0 ? "no_loop" : "continuous");

    // Only 8 and 16 bits are converted; any other width would leave the caller's
    // buffers untouched, and a zero-byte frame would never advance.
    return sampleRate > 0 && numChannels != 0 && (bitsPerSample == 8 || bitsPerSample == 16) && m_bytesPerFrame > 0;
}

bool KorgReader::readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                             juce::int64 startSampleInFile, int numSamples)
{
    // Zeroes output past the end of the file and lowers numSamples to what is left. With 1000
    // frames in the file, asking for 256 from 900 leaves 100, and starting at 1200 leaves a
    // negative count, hence the test below.
    clearSamplesBeyondAvailableLength(destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                      numSamples, lengthInSamples);
    if (numSamples <= 0)
        return true;
    if (m_bytesPerFrame <= 0)
        return false;

    input->setPosition(m_dataStart + startSampleInFile * m_bytesPerFrame);
    // At least 1, so the loop advances: the widest accepted frame, 255 channels of 16 bits, takes
    // 510 bytes.
    auto const framesPerBlock = kBlockBytes / m_bytesPerFrame;
    juce::HeapBlock<char> block(kBlockBytes, false);
    auto const fileChannels = static_cast<int>(numChannels);

    while (numSamples > 0)
    {
        auto const frames = juce::jmin(numSamples, framesPerBlock);
        auto const bytes = frames * m_bytesPerFrame;
        auto const got = juce::jmax(0, input->read(block.get(), bytes));
        if (got < bytes)
            std::memset(block.get() + got, 0, static_cast<size_t>(bytes - got));

        for (int channel = 0; channel < numDestChannels; ++channel)
        {
            auto* dest = destChannels[channel];
            if (dest == nullptr)
                continue;
            dest += startOffsetInDestBuffer;
            if (channel >= fileChannels)
            {
                std::memset(dest, 0, sizeof(int) * static_cast<size_t>(frames));
                continue;
            }
            if (bitsPerSample == 16)
            {
                using Source = juce::AudioData::Pointer<juce::AudioData::Int16, juce::AudioData::BigEndian,
                                                        juce::AudioData::Interleaved, juce::AudioData::Const>;
                using Dest = juce::AudioData::Pointer<juce::AudioData::Int32, juce::AudioData::NativeEndian,
                                                      juce::AudioData::NonInterleaved, juce::AudioData::NonConst>;
                // Channel 1 of a stereo file starts at byte 2 and steps 4 bytes per frame. The 16
                // bits land in the upper half of the int: 0x4000 becomes 0x40000000.
                Dest(dest).convertSamples(Source(block.get() + channel * 2, fileChannels), frames);
            }
            else
            {
                // Bytes are unsigned around 0x80; flipping the top bit makes them signed before
                // the shift: 0x80 gives 0, 0xFF gives 0x7F000000.
                auto const* bytesIn = reinterpret_cast<juce::uint8 const*>(block.get());
                for (int i = 0; i < frames; ++i)
                    dest[i] =
                        static_cast<int>(static_cast<juce::uint32>(bytesIn[i * fileChannels + channel] ^ 0x80u) << 24);
            }
        }
        startOffsetInDestBuffer += frames;
        numSamples -= frames;
    }
    return true;
}
} // namespace kormi
