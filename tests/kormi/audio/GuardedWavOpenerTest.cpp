/*
 * Builds WAV files in memory, some claiming more than they hold, and checks what GuardedWavOpener
 * makes of them. A refused file must give no reader and a message saying what was wrong, and
 * check() alone must refuse it too. Files with true sizes must open with the right length and
 * samples. Bytes that are not a WAV pass check() and are left to the registered formats.
 */
#include "kormi/audio/GuardedWavOpener.h"

#include "support/TimeLimit.h"
#include "support/audio/WavBytes.h"

#include <gtest/gtest.h>

namespace
{
namespace guarded_wav_test
{
using namespace testing_support::wav_bytes;
using kormi::GuardedWavOpener;

// The stream keeps its own copy of the bytes (the true argument), so the returned reader does not
// depend on the caller's block. On refusal the result is null and the reason is in error.
std::unique_ptr<juce::AudioFormatReader> openBytes(juce::MemoryBlock const& bytes, juce::String& error)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return GuardedWavOpener::open(formats, std::make_unique<juce::MemoryInputStream>(bytes, true), error);
}

struct Refused
{
    char const* name;
    juce::MemoryBlock bytes;
    // A fragment that the error message must contain, not the whole message.
    char const* saying;
};

TEST(GuardedWavOpenerTest, RefusesSizesTheFileDoesNotHoldWithAMessage)
{
    auto const fmt = format();
    auto const data = data16(100);
    // Most cases break one claim in an otherwise complete file. The cue chunk, for example, holds
    // seven 4-byte integers: the count 5, then 24 bytes, which is room for one cue point. The
    // label entry past its list claims 400 bytes where four follow.
    Refused const cases[] = {
        { "smpl chunk of 2.7 GB", hugeSamplerChunk(), "\"smpl\" claims 2684354560 bytes" },
        { "label list past the end", labelListPastTheEnd(), "\"LIST\" claims 1048576 bytes" },
        { "more loops than the smpl chunk holds",
          riff({ { "fmt ", fmt }, { "data", data }, { "smpl", samplerHeader(1000) } }), "claims 1000 loops" },
        { "more cue points than the chunk holds",
          riff({ { "fmt ", fmt }, { "cue ", ints({ 5, 0, 0, 0, 0, 0, 0 }) }, { "data", data } }), "5 cue points" },
        { "data past the end", riff({ { "fmt ", fmt }, { "data", data, 0x40000000u } }), "\"data\" claims" },
        { "RIFF size past the end", riff({ { "fmt ", fmt }, { "data", data } }, 1000000u), "claims 1000000 bytes" },
        { "label without its identifier",
          riff({ { "fmt ", fmt }, { "data", data }, { "LIST", ints({ 0x6c746461u, 0x6c62616cu, 2, 0 }) } }),
          "too short for its identifier" },
        { "label text without its fields",
          riff({ { "fmt ", fmt }, { "data", data }, { "LIST", ints({ 0x6c746461u, 0x7478746cu, 4, 0 }) } }),
          "too short for its fields" },
        { "label entry past its list",
          riff({ { "fmt ", fmt }, { "data", data }, { "LIST", ints({ 0x6c746461u, 0x6c62616cu, 400, 0 }) } }),
          "more than its list holds" },
        { "65535 channels", riff({ { "fmt ", format(65535) }, { "data", data } }), "65535 channels" },
        { "no sample rate", riff({ { "fmt ", format(1, 0) }, { "data", data } }), "sample rate of 0 Hz" },
        { "12 bits", riff({ { "fmt ", format(1, 44100, 12) }, { "data", data } }), "12 bits" },
        { "short format chunk", riff({ { "fmt ", ints({ 0x10001, 44100 }) }, { "data", data } }), "fewer than 16" },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::String error;
        std::unique_ptr<juce::AudioFormatReader> reader;
        // The time limit makes an open that grinds through a huge claimed size fail here. The
        // assertion leaves the whole test, so the cases after it do not run.
        ASSERT_TRUE(testing_support::finishesWithin(5000, [&] { reader = openBytes(c.bytes, error); }));
        EXPECT_TRUE(reader == nullptr);
        EXPECT_TRUE(error.contains(c.saying)) << error;

        juce::MemoryInputStream stream(c.bytes, false);
        // From byte 3 the data no longer begins with a RIFF tag, so the same bytes count as some
        // other format and pass.
        stream.setPosition(3);
        EXPECT_TRUE(GuardedWavOpener::check(stream).wasOk()) << "checked from where the stream stands";
        stream.setPosition(0);
        EXPECT_TRUE(GuardedWavOpener::check(stream).failed());
        EXPECT_EQ(stream.getPosition(), 0) << "the position is restored";
    }
}

TEST(GuardedWavOpenerTest, OpensSoundFilesAndLeavesOtherFormatsToThemselves)
{
    auto const fmt = format();
    struct Opened
    {
        char const* name;
        juce::MemoryBlock bytes;
        juce::int64 frames;
    };
    Opened const cases[] = {
        { "plain", plain(100), 100 },
        { "with loops, cues and labels",
          riff({ { "fmt ", fmt },
                 { "smpl",
                   [] {
                       // The header claims one loop, and the six integers appended here are its
                       // 24-byte record, which makes the claim true.
                       auto block = samplerHeader(1);
                       block.append(ints({ 0, 0, 10, 90, 0, 0 }).getData(), 24);
                       return block;
                   }() },
                 { "cue ", ints({ 1, 1, 0, 0x61746164u, 0, 0, 5 }) },
                 { "LIST", ints({ 0x6c746461u, 0x6c62616cu, 8, 1, 0x00786f62u }) },
                 { "data", data16(100) } }),
          100 },
        { "an odd last chunk without its pad byte",
          riff({ { "fmt ", fmt }, { "data", data16(100) }, { "note", juce::MemoryBlock(3, true) } }), 100 },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::String error;
        auto const reader = openBytes(c.bytes, error);
        ASSERT_TRUE(reader != nullptr) << error;
        EXPECT_EQ(reader->lengthInSamples, c.frames);
        int sample = 0;
        int* channels[] = { &sample };
        // Reads one frame, at index 9, whose 16-bit value is 10. Integer reads place 16-bit
        // samples in the top half of 32 bits, hence 10 << 16 = 655360.
        reader->read(channels, 1, 9, 1, false);
        EXPECT_EQ(sample, 10 << 16) << "the reader reads the stream it was given";
    }

    // A FLAC tag with four bytes after it is too little for any reader, so open() fails with its
    // general message and not with one about WAV chunks.
    juce::MemoryOutputStream flacLike;
    flacLike.write("fLaC", 4);
    flacLike.writeInt(0x7fffffff);
    juce::String error;
    EXPECT_TRUE(openBytes(flacLike.getMemoryBlock(), error) == nullptr);
    EXPECT_EQ(error, "no audio format reads the file");

    // The copy is needed here, since the block passed in may be a temporary that ends with this
    // statement.
    juce::MemoryInputStream notWave(flacLike.getMemoryBlock(), true);
    EXPECT_TRUE(GuardedWavOpener::check(notWave).wasOk());
}

TEST(GuardedWavOpenerTest, AFileThatCannotBeReadIsNamed)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The test relies on no file of this name being in the temporary directory.
    auto const missing = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("guarded-wav-none.wav");
    juce::String error;
    EXPECT_TRUE(GuardedWavOpener::open(formats, missing, error) == nullptr);
    EXPECT_TRUE(error.startsWith(missing.getFullPathName())) << error;
    EXPECT_TRUE(error.contains("cannot be read")) << error;
}
} // namespace guarded_wav_test
} // namespace
