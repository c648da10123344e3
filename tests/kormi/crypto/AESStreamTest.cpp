/*
 * Writes data through AESOutputStream, reads it back through AESInputStream and compares bytes,
 * positions, error texts and hints. A protected file is a 32-byte header (magic, version, two
 * hints, IV) followed by ciphertext exactly as long as the plain data, so sizes and offsets can be
 * computed. The handler supplies the key texts and also carries results back: the writer leaves
 * its IV there, and the reader replaces the hints with the header's. Tests that need files work in
 * a temporary folder owned by the fixture.
 */
#include "TestKeys.h"

#include "kormi/InputMemoryMappedStream.h"
#include "kormi/crypto/AESFileInputSource.h"
#include "kormi/crypto/AESInputStream.h"
#include "kormi/crypto/AESOutputStream.h"
#include "kormi/crypto/Header.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

using kormi::InputMemoryMappedStream;
using kormi::crypto::AESInputStream;
using kormi::crypto::AESOutputStream;
using kormi::crypto::AESStreamHandler;
using kormi::crypto::Header;
using kormi_testing::randomBytes;
using kormi_testing::TableHandler;

namespace
{
// roundTripName uses these values as indexes into its table of names, so both must keep the same
// order.
enum class WritePattern
{
    singleBytes,
    chunks8K,
    flushMidStream
};

class AESStreamTest : public ::testing::Test
{
protected:
    juce::File file(juce::String const& name) const { return m_folder.getChildFile(name); }

    // Writes data protected with the handler, which the caller keeps.
    static void writeProtected(juce::File const& target, juce::MemoryBlock const& data, AESStreamHandler const& handler,
                               WritePattern pattern = WritePattern::chunks8K)
    {
        // juce::FileOutputStream goes to the end of an existing file. Without the delete, a second
        // write to the same name, as in the loop over lengths in the SetPosition test, would land
        // behind the first.
        target.deleteFile();
        // The file stream belongs to out and is closed on return, so callers may measure the file
        // afterwards. The handler is lent, so they can still ask it for the IV.
        AESOutputStream out(juce::OptionalScopedPointer<juce::OutputStream>(new juce::FileOutputStream(target), true),
                            juce::OptionalScopedPointer<AESStreamHandler const>(&handler, false));
        auto const* bytes = static_cast<char const*>(data.getData());
        auto const size = data.getSize();
        switch (pattern)
        {
            case WritePattern::singleBytes:
                // One byte per call makes the cipher carry its state across calls at each offset
                // inside a 16-byte block.
                for (std::size_t i = 0; i < size; ++i)
                    ASSERT_TRUE(out.write(bytes + i, 1));
                break;
            case WritePattern::chunks8K:
                // The last chunk is what remains: 8193 bytes go out as 8192 and 1. With no data
                // the loop does not run, and the file is the header alone.
                for (std::size_t i = 0; i < size; i += 8192)
                    ASSERT_TRUE(out.write(bytes + i, std::min<std::size_t>(8192, size - i)));
                break;
            case WritePattern::flushMidStream:
                // For most lengths the flush falls inside a cipher block (17 bytes split into 5
                // and 12), and the second write must go on from there. For lengths 0 and 1 this
                // first write has size 0 and must still succeed.
                ASSERT_TRUE(out.write(bytes, size / 3));
                out.flush();
                ASSERT_TRUE(out.write(bytes + size / 3, size - size / 3));
                break;
        }
        // The position counts content bytes; the 32 bytes of header are left out.
        EXPECT_EQ(out.getPosition(), static_cast<juce::int64>(size));
        EXPECT_FALSE(out.failed());
    }

    static juce::MemoryBlock readAll(juce::InputStream& in)
    {
        juce::MemoryBlock result;
        in.readIntoMemoryBlock(result);
        return result;
    }

    // juce::MemoryBlock's own comparison hands memcmp a null pointer for empty blocks.
    static bool sameBytes(juce::MemoryBlock const& a, juce::MemoryBlock const& b)
    {
        return a.getSize() == b.getSize() && (a.isEmpty() || std::memcmp(a.getData(), b.getData(), a.getSize()) == 0);
    }

    static Header headerOf(juce::File const& f)
    {
        juce::MemoryBlock bytes;
        f.loadFileAsData(bytes);
        // These are EXPECTs because gtest's ASSERT macros return without a value, which a function
        // returning a Header cannot do.
        EXPECT_GE(bytes.getSize(), Header::size);
        EXPECT_TRUE(Header::startsWithMagic(bytes.getData(), bytes.getSize()));
        return Header::parse(static_cast<uint8_t const*>(bytes.getData()));
    }

    // Must stay declared before m_folder, whose initialiser reads it: members are initialised in
    // order of declaration. It supplies a unique path, which m_folder turns into a directory.
    juce::TemporaryFile m_temp;
    juce::File m_folder = [this] {
        auto f = m_temp.getFile();
        f.createDirectory();
        return f;
    }();
    // The body runs before the members are destroyed, so the folder and its contents are gone when
    // m_temp cleans up its own path.
    ~AESStreamTest() override { m_folder.deleteRecursively(); }
};

struct RoundTripCase
{
    std::size_t length;
    WritePattern pattern;
};

std::string roundTripName(::testing::TestParamInfo<RoundTripCase> const& info)
{
    // Gives names such as n8193_chunks8K. gtest wants test names that are unique and made of
    // letters, digits and underscores.
    char const* const patterns[] = { "singleBytes", "chunks8K", "flushMidStream" };
    // Appended to, not "n" + ...: GCC 12 at -O3 takes the literal's insert for an overflow.
    std::string name("n");
    name += std::to_string(info.param.length);
    name += '_';
    name += patterns[static_cast<int>(info.param.pattern)];
    return name;
}

class AESRoundTrip : public AESStreamTest, public ::testing::WithParamInterface<RoundTripCase>
{};
} // namespace

TEST_P(AESRoundTrip, DecipheredContentEqualsWhatWasWritten)
{
    auto const [length, pattern] = GetParam();
    auto const data = randomBytes(length, static_cast<int>(length) + 7);
    TableHandler writer(TableHandler::makeText(5), 7, -1);

    auto const first = file("first.bin");
    auto const second = file("second.bin");
    writeProtected(first, data, writer, pattern);
    // Taken before the second write, which uses the same handler and replaces the IV held there.
    auto const firstIV = writer.iv();
    writeProtected(second, data, writer, pattern);

    // The cipher mode adds no padding: 17 bytes of content make a file of 49, and empty content
    // one of 32.
    EXPECT_EQ(first.getSize(), static_cast<juce::int64>(32 + length));
    auto const header = headerOf(first);
    EXPECT_EQ(header.version, 1u);
    EXPECT_EQ(header.hint1, 7);
    EXPECT_EQ(header.hint2, -1);
    EXPECT_EQ(header.iv, firstIV);

    // A fresh IV every time, so equal contents never give equal files.
    EXPECT_NE(headerOf(second).iv, header.iv);
    // A short ciphertext can match by chance (one byte does so once in 256 runs),
    // so the byte comparisons only look at contents long enough to be conclusive.
    if (length >= 16)
    {
        juce::MemoryBlock a, b;
        first.loadFileAsData(a);
        second.loadFileAsData(b);
        // Both comparisons skip the 32-byte header. The first shows that the new IV changes the
        // ciphertext under the same key, the second that the data was not stored as it came.
        EXPECT_NE(std::memcmp(a.begin() + 32, b.begin() + 32, length), 0);
        EXPECT_NE(std::memcmp(a.begin() + 32, data.begin(), length), 0);
    }

    // The reader starts with other hints and must take the header's.
    TableHandler reader(TableHandler::makeText(5));
    // The handler is lent, so the hints the stream put into it can be checked below.
    AESInputStream in(juce::OptionalScopedPointer<juce::InputStream>(new juce::FileInputStream(first), true),
                      juce::OptionalScopedPointer<AESStreamHandler>(&reader, false));
    EXPECT_TRUE(in.isEncrypted());
    EXPECT_EQ(in.getTotalLength(), static_cast<juce::int64>(length));
    EXPECT_TRUE(sameBytes(readAll(in), data));
    EXPECT_EQ(reader.hintKey1(), 7);
    EXPECT_EQ(reader.hintKey2(), -1);
    EXPECT_TRUE(in.isExhausted());
}

INSTANTIATE_TEST_SUITE_P(
    LengthsAndWritePatterns, AESRoundTrip, ::testing::ValuesIn([] {
        std::vector<RoundTripCase> cases;
        // 15 to 17 lie around the 16-byte AES block and 8191 to 8193 around the 8192-byte write
        // chunk; 0 covers a header with no content. Nine lengths with three patterns give 27
        // cases.
        for (std::size_t n : { 0u, 1u, 15u, 16u, 17u, 8191u, 8192u, 8193u, 100000u })
            for (auto p : { WritePattern::singleBytes, WritePattern::chunks8K, WritePattern::flushMidStream })
                cases.push_back({ n, p });
        return cases;
    }()),
    roundTripName);

TEST_F(AESStreamTest, SetPositionReadsTheRightSliceThroughFileAndMappedRange)
{
    // No length here may be below 17: that is one of the offsets read below, and the unsigned n -
    // offset would wrap if the offset were larger than n.
    for (std::size_t n : { 17u, 8193u, 100000u })
    {
        SCOPED_TRACE(n);
        auto const data = randomBytes(n, 3);
        TableHandler handler;
        auto const protectedFile = file("protected.bin");
        writeProtected(protectedFile, data, handler);

        // The same protected file embedded in a container, between foreign bytes.
        juce::MemoryBlock container = randomBytes(5000, 4);
        juce::MemoryBlock protectedBytes;
        protectedFile.loadFileAsData(protectedBytes);
        container.append(protectedBytes.getData(), protectedBytes.getSize());
        auto const tail = randomBytes(777, 5);
        container.append(tail.getData(), tail.getSize());
        auto const containerFile = file("container.bin");
        ASSERT_TRUE(containerFile.replaceWithData(container.getData(), container.getSize()));

        std::vector<std::pair<char const*, std::function<juce::InputStream*()>>> sources {
            { "file", [&] { return new juce::FileInputStream(protectedFile); } },
            { "mapped range",
              [&] {
                  // The end is exclusive. For n = 17 the protected file has 49 bytes, so the range
                  // is 5000 to 5049 and the 777 bytes behind it must stay out of the stream's
                  // length.
                  return new InputMemoryMappedStream(containerFile, 5000,
                                                     5000 + static_cast<juce::int64>(protectedBytes.getSize()));
              } },
        };
        for (auto const& [name, make] : sources)
        {
            SCOPED_TRACE(name);
            // Each factory call makes a new source because the stream takes it over, along with
            // the handler.
            AESInputStream in(make(), new TableHandler());
            ASSERT_EQ(in.getErrorText(), "");
            // Offsets in a jumbled order, so the stream moves backwards as well as forwards.
            for (auto offset :
                 { n - 1, std::size_t(0), std::size_t(17), n, std::size_t(1), std::size_t(16), std::size_t(15) })
            {
                SCOPED_TRACE(offset);
                // In CFB the key stream for a block comes from the ciphertext block before it, or
                // from the IV for the first block. A move to offset 17 therefore needs ciphertext
                // bytes 0 to 15, and the step back from 16 to 15 needs the IV again.
                ASSERT_TRUE(in.setPosition(static_cast<juce::int64>(offset)));
                EXPECT_EQ(in.getPosition(), static_cast<juce::int64>(offset));
                char buffer[40] {};
                // Reads are cut at the end of the content. With n = 17, offset 1 gives 16 bytes,
                // offset 16 gives 1 and offset 17 gives 0; with n = 100000, offset 0 fills the
                // whole buffer.
                auto const expected = static_cast<int>(std::min<std::size_t>(sizeof(buffer), n - offset));
                ASSERT_EQ(in.read(buffer, sizeof(buffer)), expected);
                EXPECT_EQ(std::memcmp(buffer, data.begin() + offset, static_cast<std::size_t>(expected)), 0);
            }
            // Offset n was accepted in the loop as the end position; one past it is refused.
            EXPECT_FALSE(in.setPosition(static_cast<juce::int64>(n) + 1));
            EXPECT_FALSE(in.setPosition(-1));
            // A refused position leaves the stream usable.
            ASSERT_TRUE(in.setPosition(1));
            char byte = 0;
            ASSERT_EQ(in.read(&byte, 1), 1);
            EXPECT_EQ(byte, data[1]);
        }
    }
}

namespace
{
// Builds a 32-byte header and 100 bytes of body. The body is arbitrary, as the table below uses
// these blocks where the header is refused or the bytes pass through undeciphered.
juce::MemoryBlock headerBytes(uint32_t version, int32_t hint1, int32_t hint2)
{
    Header header;
    header.version = version;
    header.hint1 = hint1;
    header.hint2 = hint2;
    juce::MemoryBlock block(Header::size);
    header.serialise(static_cast<uint8_t*>(block.getData()));
    auto const body = randomBytes(100, 11);
    block.append(body.getData(), body.getSize());
    return block;
}

juce::MemoryBlock textBytes(char const* text)
{
    return juce::MemoryBlock(text, std::strlen(text));
}
} // namespace

TEST_F(AESStreamTest, HeaderTable)
{
    struct Case
    {
        char const* name;
        juce::MemoryBlock bytes;
        bool withHandler;
        bool passesThrough; // else an error and no bytes
    };
    auto const quam = headerBytes(1, -1, -1);
    // The magic decides between plain and protected: "QUA" is too short to match and passes
    // through, while "QUAM" alone matches, lacks the rest of the header and is an error. Hints of
    // -2 and 32 are refused, though -1 is accepted. Some rows pair a bad hint2 with a good hint1,
    // so checking just the first hint would not be enough.
    std::vector<Case> cases {
        { "plain file", textBytes("{\"plain\": true, \"padding\": \"0123456789abcdef0123456789\"}"), true, true },
        { "three bytes", textBytes("QUA"), true, true },
        { "empty", juce::MemoryBlock(), true, true },
        { "QUAM without a handler", quam, false, true },
        { "version 2", headerBytes(2, -1, -1), true, false },
        { "version 0", headerBytes(0, -1, -1), true, false },
        { "truncated header", juce::MemoryBlock(quam.getData(), 20), true, false },
        { "magic alone", textBytes("QUAM"), true, false },
        { "hint1 -2", headerBytes(1, -2, -1), true, false },
        { "hint1 32", headerBytes(1, 32, -1), true, false },
        { "hint2 INT_MAX", headerBytes(1, -1, INT_MAX), true, false },
        { "hint2 INT_MIN", headerBytes(1, 0, INT_MIN), true, false },
        { "hint1 INT_MIN", headerBytes(1, INT_MIN, 31), true, false },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto const f = file("case.bin");
        // The cases share one file name and appendData adds to what is there, so the old file must
        // go first. The create() makes the empty case an existing file of no bytes, not a failure
        // to open.
        f.deleteFile();
        ASSERT_TRUE(f.create());
        ASSERT_TRUE(f.appendData(c.bytes.getData(), c.bytes.getSize()));
        // 3 and 4 occur in no header of the table, so a hint copied from one would show in the
        // last two checks.
        TableHandler handler({}, 3, 4);
        AESInputStream in(juce::OptionalScopedPointer<juce::InputStream>(new juce::FileInputStream(f), true),
                          juce::OptionalScopedPointer<AESStreamHandler>(c.withHandler ? &handler : nullptr, false));
        EXPECT_FALSE(in.isEncrypted());
        if (c.passesThrough)
        {
            EXPECT_EQ(in.getErrorText(), "");
            EXPECT_EQ(in.getTotalLength(), static_cast<juce::int64>(c.bytes.getSize()));
            EXPECT_TRUE(sameBytes(readAll(in), c.bytes));
        }
        else
        {
            EXPECT_NE(in.getErrorText(), "");
            EXPECT_EQ(in.getTotalLength(), 0);
            EXPECT_TRUE(in.isExhausted());
            char buffer[64];
            EXPECT_EQ(in.read(buffer, sizeof(buffer)), 0);
            // After a header error even position 0, the current one, is refused.
            EXPECT_FALSE(in.setPosition(0));
        }
        // An unusable header never reaches the handler.
        EXPECT_EQ(handler.hintKey1(), 3);
        EXPECT_EQ(handler.hintKey2(), 4);
    }
}

TEST_F(AESStreamTest, AWrongKeyGivesOtherBytes)
{
    auto const data = randomBytes(1000, 21);
    auto const f = file("protected.bin");
    // The temporary handler lives until the end of this statement, which is longer than the output
    // stream that borrows it inside the call.
    writeProtected(f, data, TableHandler(TableHandler::makeText(1)));

    AESInputStream in(new juce::FileInputStream(f), new TableHandler(TableHandler::makeText(2)));
    // A wrong key is not reported as an error. The header has no field that depends on the key, so
    // the read gives the full length with different bytes.
    EXPECT_EQ(in.getErrorText(), "");
    auto const got = readAll(in);
    EXPECT_EQ(got.getSize(), data.getSize());
    EXPECT_NE(got, data);
}

TEST_F(AESStreamTest, SourceOpenFailuresAreKeptAndReadNothing)
{
    auto const missing = file("missing.bin");
    {
        AESInputStream in(new juce::FileInputStream(missing), new TableHandler());
        EXPECT_EQ(in.getErrorText(), juce::FileInputStream(missing).getStatus().getErrorMessage());
        // Needed beside the check above, which would also hold if both texts were empty.
        EXPECT_NE(in.getErrorText(), "");
        char byte;
        EXPECT_EQ(in.read(&byte, 1), 0);
    }
    {
        // The source's error is kept even when there is no handler to decipher with.
        AESInputStream in(new InputMemoryMappedStream(missing), nullptr);
        EXPECT_EQ(in.getErrorText(), "Failed to map the file");
        EXPECT_TRUE(in.isExhausted());
    }
}

TEST_F(AESStreamTest, FileInputSourceMakesAStreamWithItsOwnHandlerPerRequest)
{
    auto const data = randomBytes(5000, 8);
    auto const f = file("loop.wav");
    writeProtected(f, data, TableHandler(TableHandler::makeText(42), 12, 30));

    int made = 0;
    // The source calls this for each stream it creates, which made counts. The handlers start
    // without the file's hints, 12 and 30, and the streams take those from the header.
    kormi::crypto::AESFileInputSource source(f, [&] {
        ++made;
        return std::make_unique<TableHandler>(TableHandler::makeText(42));
    });
    // Both streams are open at once. With a shared handler or file position, reading one could
    // disturb the other.
    std::unique_ptr<juce::InputStream> a(source.createInputStream());
    std::unique_ptr<juce::InputStream> b(source.createInputStream());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(readAll(*a), data);
    EXPECT_EQ(readAll(*b), data);
    EXPECT_EQ(source.hashCode(), f.hashCode64());
    // A related file that does not exist gives a null pointer, not a stream holding an error.
    EXPECT_EQ(std::unique_ptr<juce::InputStream>(source.createInputStreamFor("missing.wav")), nullptr);
}

TEST_F(AESStreamTest, OutputStreamWithoutHandlerWritesPlainAndCanReleaseItsTarget)
{
    juce::MemoryOutputStream target;
    {
        // The target is lent and outlives the block, so its content can be read once out is gone.
        // With no handler no header is written either, and the position and content are the 10
        // characters alone.
        AESOutputStream out(juce::OptionalScopedPointer<juce::OutputStream>(&target, false),
                            juce::OptionalScopedPointer<AESStreamHandler const>());
        out << "plain text";
        EXPECT_EQ(out.getPosition(), 10);
    }
    EXPECT_EQ(target.toString(), "plain text");

    auto* owned = new juce::MemoryOutputStream();
    std::unique_ptr<juce::OutputStream> released;
    {
        AESOutputStream out(owned, new TableHandler());
        out << "abc";
        // From here released owns the target, and out must refuse writes, as it has nothing left
        // to write to.
        released.reset(out.release());
        EXPECT_FALSE(out.write("x", 1));
    }
    ASSERT_EQ(released.get(), owned);
    // The raw pointer is still valid because released holds the same object. The size is the
    // header plus "abc"; the refused "x" added nothing.
    EXPECT_EQ(owned->getDataSize(), 32u + 3u);

    // Hints no reader would accept, or no key text at all (no key file installed):
    // nothing is written.
    struct Refused
    {
        const char* what;
        TableHandler handler;
        const char* error;
    };
    // The refusal shows in failed() right after construction, before any write. The error text
    // cannot stand in for that check: the hint case expects it to be empty.
    Refused const cases[] = {
        { "hint out of range", TableHandler(TableHandler::makeText(1), 32, -1), "" },
        { "no key texts", TableHandler({}, -1, -1), "no content key is installed" },
    };
    for (auto const& c : cases)
    {
        juce::MemoryOutputStream refused;
        {
            AESOutputStream out(juce::OptionalScopedPointer<juce::OutputStream>(&refused, false),
                                juce::OptionalScopedPointer<AESStreamHandler const>(&c.handler, false));
            EXPECT_TRUE(out.failed()) << c.what;
            EXPECT_FALSE(out.write("abc", 3)) << c.what;
            EXPECT_EQ(out.getErrorText(), c.error) << c.what;
        }
        // Checked after out is destroyed, so a header written late by its destructor would be
        // caught too.
        EXPECT_EQ(refused.getDataSize(), 0u) << c.what;
    }
}

TEST_F(AESStreamTest, MappedStreamCoversItsRangeOnly)
{
    auto const data = randomBytes(10000, 9);
    auto const f = file("data.bin");
    ASSERT_TRUE(f.replaceWithData(data.getData(), data.getSize()));

    InputMemoryMappedStream whole(f);
    EXPECT_EQ(whole.getTotalLength(), 10000);
    EXPECT_EQ(readAll(whole), data);
    EXPECT_TRUE(whole.isExhausted());

    // A range starting off a page boundary.
    InputMemoryMappedStream range(f, 4097, 4200);
    EXPECT_EQ(range.getErrorText(), "");
    EXPECT_EQ(range.getTotalLength(), 103);
    EXPECT_EQ(readAll(range), juce::MemoryBlock(data.begin() + 4097, 103));
    // Positions count from the start of the range. It has 4200 - 4097 = 103 bytes, so 103 is the
    // end and allowed, 104 is refused, and position 2 is byte 4097 + 2 = 4099 of the file.
    EXPECT_TRUE(range.setPosition(103));
    EXPECT_FALSE(range.setPosition(104));
    EXPECT_TRUE(range.setPosition(2));
    char byte = 0;
    EXPECT_EQ(range.read(&byte, 1), 1);
    EXPECT_EQ(byte, data[4099]);

    auto const empty = file("empty.bin");
    ASSERT_TRUE(empty.create());
    // An empty file has nothing to map and must give the same error as a missing one.
    for (auto* stream : { new InputMemoryMappedStream(empty), new InputMemoryMappedStream(file("none")) })
    {
        std::unique_ptr<InputMemoryMappedStream> owned(stream);
        EXPECT_EQ(owned->getErrorText(), "Failed to map the file");
        EXPECT_TRUE(owned->isExhausted());
        EXPECT_EQ(owned->read(&byte, 1), 0);
    }
}

namespace
{
// Key texts that exist only in this test; the key is SHA-256("alphabeta")[0..16).
class FixedTextsHandler : public AESStreamHandler
{
public:
    juce::String AESKey1() const override { return "alpha"; }
    juce::String AESKey2() const override { return "beta"; }
};
} // namespace

TEST_F(AESStreamTest, ReadsAFileMadeByAnotherAES128CFBImplementation)
{
    // Made with: openssl enc -aes-128-cfb -K a4c4aeb92c20500f364b12b3771ef3a1 -iv 000102...0f
    uint8_t const cipherText[] = { 0xea, 0xf5, 0x33, 0xfa, 0x06, 0xbf, 0x2e, 0x9d, 0x9b, 0xad, 0x7a,
                                   0x39, 0xd7, 0x52, 0x88, 0xc9, 0x6a, 0x09, 0x71, 0xdc, 0x7f, 0xdb,
                                   0x5d, 0x46, 0xdb, 0x22, 0xaf, 0x16, 0x81, 0x99, 0x10, 0xff, 0x99,
                                   0xbe, 0x3f, 0x47, 0x14, 0xd7, 0x5d, 0x8e, 0x73, 0x95, 0x0e };
    // The version is stored with its low byte first, each hint of -1 is four 0xff bytes, and the
    // IV is 0 to 15 as given to the command above.
    uint8_t const header[] = { 'Q', 'U', 'A', 'M', 1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                               0,   1,   2,   3,   4, 5, 6, 7, 8,    9,    10,   11,   12,   13,   14,   15 };
    juce::MemoryBlock bytes(header, sizeof(header));
    bytes.append(cipherText, sizeof(cipherText));

    // With false the memory stream refers to bytes without copying, so bytes must outlive it. The
    // text has 43 characters, two full blocks and 11 bytes, so a partial last block is covered as
    // well.
    AESInputStream in(new juce::MemoryInputStream(bytes, false), new FixedTextsHandler());
    EXPECT_TRUE(in.isEncrypted());
    EXPECT_EQ(in.readEntireStreamAsString(), "The quick brown fox jumps over the lazy dog");

    // The writer records its IV in the handler and what it writes reads back.
    juce::MemoryOutputStream out;
    {
        FixedTextsHandler handler;
        AESOutputStream stream(juce::OptionalScopedPointer<juce::OutputStream>(&out, false),
                               juce::OptionalScopedPointer<AESStreamHandler const>(&handler, false));
        stream << "The quick brown fox jumps over the lazy dog";
        // The target is read while the stream is still open, so what was written must be pushed
        // through first. The copy below then holds 32 + 43 = 75 bytes.
        stream.flush();
        juce::MemoryBlock written(out.getData(), out.getDataSize());
        ASSERT_EQ(written.getSize(), 32u + sizeof(cipherText));
        auto const iv = Header::parse(static_cast<uint8_t const*>(written.getData())).iv;
        EXPECT_EQ(iv, handler.iv());
        AESInputStream back(new juce::MemoryInputStream(written, true), new FixedTextsHandler());
        EXPECT_EQ(back.readEntireStreamAsString(), "The quick brown fox jumps over the lazy dog");
    }
}
