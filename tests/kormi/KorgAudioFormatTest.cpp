/*
 * Builds small sample files in memory, opens them with the Korg format reader and compares the
 * metadata and samples that come out. KsfFile holds the header values and raw data and turns them
 * into bytes, open() passes these to the format and keeps track of who owns the stream, and
 * readChannel() fetches one channel. Header fields and data are set independently, so a test can
 * make them disagree to imitate a damaged or shortened file.
 */
#include "kormi/KorgAudioFormat.h"

#include "support/TimeLimit.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
/*  A ".ksf" file, byte by byte: "SMP1" with its 32-byte payload, optional chunks in
    between, then "SMD1" with its 12-byte header and the frames. */
struct KsfFile
{
    // Only the low 24 bits reach the file, as three bytes with the highest first.
    int startAddress = 0x123456;
    int loopStart = 10;
    int loopEnd = 90;
    juce::uint8 attributes = 0;
    int sampleRate = 48000;
    juce::uint8 channels = 1;
    juce::uint8 bits = 16;
    // Written to the header as it stands and not derived from data, so it can promise more frames
    // than the file holds.
    int frames = 0;
    std::vector<juce::uint8> data;
    std::vector<juce::uint8> between; // raw chunks between "SMP1" and "SMD1"

    static void be32(juce::MemoryOutputStream& out, int value) { out.writeIntBigEndian(value); }

    // The first payload is 17 + 3 + 4 + 4 + 4 = 32 bytes and the second header 4 + 4 + 4 = 12,
    // matching the sizes written before them. With its 8-byte chunk head, "SMP1" takes the first
    // 40 bytes, and a file without data or extra chunks is 60 bytes long.
    juce::MemoryBlock bytes() const
    {
        juce::MemoryOutputStream out;
        out.write("SMP1", 4);
        be32(out, 32);
        for (int i = 0; i < 17; ++i)
            out.writeByte(0);
        out.writeByte(static_cast<char>((startAddress >> 16) & 0xff));
        out.writeByte(static_cast<char>((startAddress >> 8) & 0xff));
        out.writeByte(static_cast<char>(startAddress & 0xff));
        be32(out, 0);
        be32(out, loopStart);
        be32(out, loopEnd);
        out.write(between.data(), between.size());
        out.write("SMD1", 4);
        be32(out, 12 + static_cast<int>(data.size()));
        be32(out, sampleRate);
        out.writeByte(static_cast<char>(attributes));
        out.writeByte(0);
        out.writeByte(static_cast<char>(channels));
        out.writeByte(static_cast<char>(bits));
        be32(out, frames);
        out.write(data.data(), data.size());
        return out.getMemoryBlock();
    }

    /** Frames of 16-bit samples, value = frame * 100 + channel. */
    void fill16(int frameCount)
    {
        // Uses the current channel count, so channels must be set before the call; bits is left
        // alone and has to be 16.
        frames = frameCount;
        data.clear();
        for (int f = 0; f < frameCount; ++f)
            for (int c = 0; c < channels; ++c)
            {
                // Wraps beyond 65535: frame 3990 gives 399000, which is stored as 5784.
                auto const v = static_cast<juce::uint16>(f * 100 + c);
                data.push_back(static_cast<juce::uint8>(v >> 8));
                data.push_back(static_cast<juce::uint8>(v & 0xff));
            }
    }
};

// On success the reader owns the stream and stream is only a view of it. leftWithCaller is filled
// only when opening failed without a request to delete.
struct Opened
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::InputStream* stream = nullptr;
    std::unique_ptr<juce::InputStream> leftWithCaller;
};

Opened open(juce::MemoryBlock const& bytes, bool deleteOnFailure = false)
{
    kormi::KorgAudioFormat format;
    Opened result;
    // The second argument makes the stream keep its own copy, so the block passed in may be a
    // temporary.
    auto* stream = new juce::MemoryInputStream(bytes, true);
    result.stream = stream;
    result.reader.reset(format.createReaderFor(stream, deleteOnFailure));
    // Without a reader and without deletion the stream still belongs to the caller, and taking it
    // here keeps it from leaking.
    if (result.reader == nullptr && !deleteOnFailure)
        result.leftWithCaller.reset(stream);
    return result;
}

std::vector<int> readChannel(juce::AudioFormatReader& reader, int channel, int destChannels, juce::int64 start,
                             int count)
{
    // The filler is neither silence nor a sample value used here, so any place the reader fails to
    // write shows up in the comparison.
    std::vector<std::vector<int>> buffers(static_cast<size_t>(destChannels),
                                          std::vector<int>(static_cast<size_t>(count), 0x5a5a5a5a));
    // Collected once all the buffers exist, as their storage no longer moves. There may be more of
    // them than the file has channels.
    std::vector<int*> pointers;
    for (auto& b : buffers)
        pointers.push_back(b.data());
    EXPECT_TRUE(reader.readSamples(pointers.data(), destChannels, 0, start, count));
    return buffers[static_cast<size_t>(channel)];
}

TEST(KorgAudioFormat, DescribesItselfAsAReadOnlyFormat)
{
    kormi::KorgAudioFormat format;
    EXPECT_EQ(format.getFormatName(), "Korg Sample File");
    EXPECT_EQ(format.getFileExtensions(), juce::StringArray(".ksf"));
    EXPECT_EQ(format.getPossibleBitDepths(), juce::Array<int>({ 8, 16 }));
    EXPECT_EQ(format.getPossibleSampleRates().getFirst(), 48000);
    EXPECT_EQ(format.getPossibleSampleRates().getLast(), 11025);
    juce::MemoryOutputStream out;
    EXPECT_EQ(format.createWriterFor(&out, 48000.0, 1, 16, {}, 0), nullptr);
}

TEST(KorgAudioFormat, OpensMonoAndStereoAtBothWidths)
{
    struct Case
    {
        juce::uint8 channels;
        juce::uint8 bits;
        juce::uint8 attributes;
        char const* mode;
    };
    // The top bit of the attributes alone decides the loop mode: 0x7f still loops, while 0x80 and
    // 0xff do not.
    for (auto const& c : { Case { 1, 16, 0x00, "continuous" }, Case { 2, 16, 0x80, "no_loop" },
                           Case { 1, 8, 0x7f, "continuous" }, Case { 2, 8, 0xff, "no_loop" } })
    {
        KsfFile file;
        file.channels = c.channels;
        file.bits = c.bits;
        file.attributes = c.attributes;
        file.startAddress = 0xfedcba; // the first byte is signed
        file.frames = 7;
        file.data.assign(static_cast<size_t>(7 * c.channels * c.bits / 8), 0x80);

        auto opened = open(file.bytes());
        ASSERT_NE(opened.reader, nullptr);
        auto& r = *opened.reader;
        EXPECT_EQ(r.numChannels, c.channels);
        EXPECT_EQ(r.bitsPerSample, c.bits);
        EXPECT_EQ(r.sampleRate, 48000.0);
        EXPECT_EQ(r.lengthInSamples, 7);
        EXPECT_FALSE(r.usesFloatingPointData);
        EXPECT_EQ(r.getFormatName(), "Korg");
        EXPECT_EQ(r.metadataValues["Loop0Mode"], c.mode);
        // 0xfe as a signed byte is -2, so the expected address is -2 * 65536 + 0xdcba = -74566.
        EXPECT_EQ(r.metadataValues["Sample0Start"], juce::String(static_cast<juce::int8>(0xfe) * 65536 | 0xdcba));
        EXPECT_EQ(r.metadataValues["loop0start"], "10"); // keys ignore case
        EXPECT_EQ(r.metadataValues["Loop0End"], "90");
    }
}

TEST(KorgAudioFormat, SkipsOtherChunksAndReadsChannelsInPlace)
{
    KsfFile file;
    file.channels = 2;
    // The tag and size take 8 bytes and the payload 4. The reader has to step over the whole chunk
    // to find "SMD1".
    file.between = { 'X', 'T', 'R', 'A', 0, 0, 0, 4, 1, 2, 3, 4 }; // a 12-byte chunk
    file.fill16(50);
    auto opened = open(file.bytes());
    ASSERT_NE(opened.reader, nullptr);

    // Asks for four channels of a stereo file: the two it lacks must be filled with zeros.
    auto const left = readChannel(*opened.reader, 0, 4, 0, 50);
    auto const right = readChannel(*opened.reader, 1, 4, 0, 50);
    auto const third = readChannel(*opened.reader, 2, 4, 0, 50);
    auto const fourth = readChannel(*opened.reader, 3, 4, 0, 50);
    for (size_t f = 0; f < 50; ++f)
    {
        // A 16-bit sample sits in the upper half of the 32-bit result, so frame 3 on the left is
        // 300 << 16.
        ASSERT_EQ(left[f], static_cast<int>(f * 100) << 16) << f;
        ASSERT_EQ(right[f], static_cast<int>(f * 100 + 1) << 16) << f;
        ASSERT_EQ(third[f], 0);
        ASSERT_EQ(fourth[f], 0);
    }
}

TEST(KorgAudioFormat, ReadsPastTheEndAsSilence)
{
    KsfFile file;
    file.fill16(4000); // more than one 5760-byte block
    auto opened = open(file.bytes());
    ASSERT_NE(opened.reader, nullptr);
    // Only frames 3990 to 3999 exist, so 10 of the 100 requested carry data.
    auto const tail = readChannel(*opened.reader, 0, 1, 3990, 100);
    // The expected value wraps at 16 bits as in fill16, and the shift is done unsigned because the
    // sample may reach the sign bit.
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(tail[i],
                  static_cast<int>(static_cast<juce::uint32>(static_cast<juce::uint16>((3990 + i) * 100)) << 16));
    for (size_t i = 10; i < 100; ++i)
        ASSERT_EQ(tail[i], 0) << i;

    // A file shorter than its frame count: the missing frames read as zeros.
    file.frames = 5000;
    auto shortFile = open(file.bytes());
    ASSERT_NE(shortFile.reader, nullptr);
    // Frame 3999 is the last with data. The next two lie within the promised 5000, so the end of
    // the data has to be noticed, not the end of the count.
    auto const beyond = readChannel(*shortFile.reader, 0, 1, 3999, 3);
    EXPECT_NE(beyond[0], 0);
    EXPECT_EQ(beyond[1], 0);
    EXPECT_EQ(beyond[2], 0);
}

TEST(KorgAudioFormat, EightBitSamplesAreCentredOn128)
{
    KsfFile file;
    file.bits = 8;
    file.frames = 3;
    file.data = { 128, 255, 0 };
    auto opened = open(file.bytes());
    ASSERT_NE(opened.reader, nullptr);
    // Each byte has 128 taken off and moves to the top 8 bits. The lowest value is written as a
    // product because shifting a negative number left is undefined before C++20.
    EXPECT_EQ(readChannel(*opened.reader, 0, 1, 0, 3), (std::vector<int> { 0, 127 << 24, -128 * (1 << 24) }));
}

TEST(KorgAudioFormat, RefusesFilesItCannotRead)
{
    // Starts from a valid file of four frames and applies one change, so a refusal can only come
    // from that change.
    auto mutate = [](auto change) {
        KsfFile file;
        file.fill16(4);
        change(file);
        return file;
    };
    struct Case
    {
        char const* name;
        juce::MemoryBlock bytes;
    };
    auto notSmp1 = mutate([](KsfFile&) {}).bytes();
    notSmp1[3] = '2';
    // The cuts follow from the layout: 30 bytes end within the first payload and 40 end right
    // after it. The size 0xfffffff8 is -8 when signed, and skipping by it after an 8-byte chunk
    // head would lead back to the same head for ever.
    Case const cases[] = {
        { "not SMP1", notSmp1 },
        { "cut inside SMP1", juce::MemoryBlock(KsfFile().bytes().getData(), 30) },
        { "no SMD1", juce::MemoryBlock(KsfFile().bytes().getData(), 40) },
        { "zero rate", mutate([](KsfFile& f) { f.sampleRate = 0; }).bytes() },
        { "no channels", mutate([](KsfFile& f) { f.channels = 0; }).bytes() },
        { "24 bits", mutate([](KsfFile& f) { f.bits = 24; }).bytes() },
        { "4 bits", mutate([](KsfFile& f) { f.bits = 4; }).bytes() }, // zero bytes per frame
        { "negative chunk size",
          mutate([](KsfFile& f) { f.between = { 'X', 'T', 'R', 'A', 0xff, 0xff, 0xff, 0xf8 }; }).bytes() },
        { "chunk past the end",
          mutate([](KsfFile& f) { f.between = { 'X', 'T', 'R', 'A', 0x7f, 0xff, 0xff, 0xff }; }).bytes() },
    };
    for (auto const& c : cases)
    {
        Opened opened;
        // The time limit turns an endless walk through the chunks into a failed check instead of a
        // hung test run.
        EXPECT_TRUE(testing_support::finishesWithin(2000, [&] { opened = open(c.bytes); })) << c.name;
        EXPECT_EQ(opened.reader, nullptr) << c.name;
        // The stream is deleted when opened goes out of scope, which would be a second deletion
        // had the format already done it.
        EXPECT_NE(opened.leftWithCaller, nullptr) << c.name; // still the caller's, deletable
    }
}

TEST(KorgAudioFormat, DeletesTheStreamOnFailureWhenAsked)
{
    auto bytes = KsfFile().bytes();
    // Spoils the very first tag byte, so the file is refused at its start.
    bytes[0] = 'X';
    auto opened = open(bytes, true); // leaks under ASan if the stream is not deleted
    EXPECT_EQ(opened.reader, nullptr);
}
} // namespace
