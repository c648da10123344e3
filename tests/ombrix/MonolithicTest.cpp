#include "ombrix/Monolithic.h"

#include "LibraryFixture.h"
#include "kormi/crypto/AESInputStream.h"
#include "ombrix/AESStreamHandlers.h"
#include "ombrix/IProgress.h"
#include "support/TimeLimit.h"
#include "support/audio/WavBytes.h"
#include "support/ombrix/SamplerLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using ombrix::Monolithic;

juce::MemoryBlock blockOf(std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (auto v : values)
        block.append(&v, 1); // little-endian host: the low byte
    return block;
}

juce::MemoryBlock readAll(juce::InputStream& stream)
{
    juce::MemoryOutputStream out;
    out.writeFromInputStream(stream, -1);
    return out.getMemoryBlock();
}

/** A 16-bit WAV whose samples are a function of frame, channel and seed. */
juce::MemoryBlock makeWav(int frames, int channels, int seed)
{
    juce::MemoryBlock block;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
            new juce::MemoryOutputStream(block, false), 44100.0, static_cast<unsigned>(channels), 16, {}, 0));
        juce::AudioBuffer<float> buffer(channels, frames);
        for (int c = 0; c < channels; ++c)
            for (int f = 0; f < frames; ++f)
                buffer.setSample(c, f, static_cast<float>(((f * 37 + c * 11 + seed * 101) % 2000) - 1000) / 32768.0f);
        writer->writeFromAudioSampleBuffer(buffer, 0, frames);
    }
    return block;
}

std::vector<std::vector<int>> samplesOf(juce::AudioFormatReader& reader)
{
    std::vector<std::vector<int>> channels(reader.numChannels,
                                           std::vector<int>(static_cast<size_t>(reader.lengthInSamples)));
    std::vector<int*> pointers;
    for (auto& c : channels)
        pointers.push_back(c.data());
    reader.read(pointers.data(), static_cast<int>(reader.numChannels), 0, static_cast<int>(reader.lengthInSamples),
                false);
    return channels;
}

struct RecordingProgress : ombrix::IProgress
{
    void title(juce::String const& text) override { titles.add(text); }
    void message(juce::String const& text) override { messages.add(text); }
    void value(double const& fraction) override { values.push_back(fraction); }
    double& value() override { return stored; }
    juce::StringArray titles, messages;
    std::vector<double> values;
    double stored = 0;
};

class MonolithicTest : public ombrix_testing::LibraryFixture
{
protected:
    MonolithicTest()
    {
        startLibrary();
        m_folder = m_home.folder().getChildFile("work");
        m_folder.createDirectory();
    }

    juce::File file(juce::String const& name, juce::MemoryBlock const& bytes)
    {
        auto f = m_folder.getChildFile(name);
        f.replaceWithData(bytes.getData(), bytes.getSize());
        return f;
    }

    /** A container of the given entries, each a WAV, written through Builder; a
        handler maker per entry (null: plain). */
    juce::File makeContainer(juce::String const& name, std::vector<juce::MemoryBlock> const& entries,
                             std::function<kormi::crypto::AESStreamHandler*(int)> handlerFor = nullptr)
    {
        Monolithic::Builder builder;
        for (size_t i = 0; i < entries.size(); ++i)
        {
            auto const source = file("entry" + juce::String(static_cast<int>(i)) + ".wav", entries[i]);
            builder.push("Entry " + juce::String(static_cast<int>(i)), source);
        }
        juce::MemoryOutputStream out;
        EXPECT_TRUE(Monolithic::Builder::writeMaginAndHeader(out, &builder));
        for (size_t i = 0; i < entries.size(); ++i)
        {
            juce::MemoryInputStream in(entries[i], false);
            EXPECT_TRUE(
                Monolithic::Builder::writeChunk(out, &in, handlerFor ? handlerFor(static_cast<int>(i)) : nullptr));
        }
        return file(name, out.getMemoryBlock());
    }

    juce::File m_folder;
};

TEST_F(MonolithicTest, HeaderOfTwoEntriesIsByteExact)
{
    Monolithic::Builder builder;
    builder.push("Kick", m_folder.getChildFile("kick.wav"));
    builder.push("Sn", m_folder.getChildFile("snare.ksf"));
    juce::MemoryOutputStream out;
    ASSERT_TRUE(Monolithic::Builder::writeMaginAndHeader(out, &builder));
    auto const expected =
        blockOf({ 0xA5, 0x34, 0x01, 0x00, 'H', 'D', 'E', 'R', 0,   0,   0, 24, 2, 0, 0, 0,   2,   0,
                  0,    0,    0,    0,    0,   0,   'K', 'i', 'c', 'k', 0, 3,  0, 0, 0, 'S', 'n', 0 });
    EXPECT_EQ(out.getMemoryBlock(), expected);
}

TEST_F(MonolithicTest, InitialiseReadsOrRefusesTheHeader)
{
    auto header = [](juce::MemoryOutputStream& out, int version, int count, std::initializer_list<int> descriptors) {
        out.writeInt(static_cast<int>(Monolithic::kMagic));
        out.write("HDER", 4);
        out.writeIntBigEndian(0);
        out.writeInt(version);
        out.writeInt(count);
        for (auto b : descriptors)
            out.writeByte(static_cast<char>(b));
    };
    auto chunk = [](juce::MemoryOutputStream& out, int size, std::initializer_list<int> data) {
        out.write("CHNK", 4);
        out.writeIntBigEndian(size);
        for (auto b : data)
            out.writeByte(static_cast<char>(b));
    };

    struct Case
    {
        char const* name;
        juce::MemoryBlock bytes;
        juce::String error; // empty: success
        std::vector<juce::int64> sizes;
        std::vector<int> afmts;
    };
    std::vector<Case> cases;
    {
        juce::MemoryOutputStream out;
        header(out, 2, 1, { 0, 0, 0, 0, 'a', 0 });
        chunk(out, 2, { 1, 2 });
        auto block = out.getMemoryBlock();
        block[0] = 0x00;
        cases.push_back({ "wrong magic", block, "Not a valid ombrix monolithic file", {}, {} });
        block = out.getMemoryBlock();
        block[4] = 'X';
        cases.push_back({ "no HDER", block, "Could not find 'HDER' chunk in monolithic file", {}, {} });
        block = out.getMemoryBlock();
        block[20 + 6] = 'X'; // the chunk id after the 20-byte header and one descriptor
        cases.push_back({ "no CHNK", block, "Missing 'CHNK' chunk in monolithic file", {}, {} });
    }
    {
        juce::MemoryOutputStream out;
        header(out, 2, 2, { 1, 0, 0, 0, 'a', 0, 2, 0, 0, 0, 'b', 0 });
        chunk(out, -1, {});
        chunk(out, 3, { 1, 2, 3 });
        cases.push_back({ "negative chunk size", out.getMemoryBlock(), {}, { 0, 3 }, { 1, 2 } });
    }
    {
        juce::MemoryOutputStream out;
        header(out, 2, 1, { 0, 0, 0, 0, 'a', 0 });
        chunk(out, 100, { 1, 2, 3 });
        cases.push_back({ "size past the end", out.getMemoryBlock(), {}, { 3 }, { 0 } });
    }
    {
        juce::MemoryOutputStream out;
        header(out, 1, 2, { 'a', 0, 'b', 0 });
        chunk(out, 1, { 9 });
        chunk(out, 2, { 8, 7 });
        cases.push_back({ "version 1", out.getMemoryBlock(), {}, { 1, 2 }, { -1, -1 } });
    }
    auto headerOnly = [&](int count, std::initializer_list<int> descriptors) {
        juce::MemoryOutputStream out;
        header(out, 2, count, descriptors);
        return out.getMemoryBlock();
    };
    cases.push_back({ "zero entries", headerOnly(0, {}), {}, {}, {} });
    cases.push_back({ "negative count", headerOnly(-1, {}), "Not a valid ombrix monolithic file", {}, {} });
    cases.push_back({ "count past the end",
                      headerOnly(0x7fffffff, { 0, 0, 0, 0, 'a', 0 }),
                      "Missing 'CHNK' chunk in monolithic file",
                      {},
                      {} });

    for (auto const& c : cases)
    {
        Monolithic container(file("case.ospl", c.bytes));
        auto const result = container.initialise();
        EXPECT_EQ(result.getErrorMessage(), c.error) << c.name;
        if (result.failed())
            continue;
        ASSERT_EQ(container.getChunksSize(), static_cast<int>(c.sizes.size())) << c.name;
        for (int i = 0; i < container.getChunksSize(); ++i)
        {
            int afmt = -5;
            std::unique_ptr<juce::InputStream> stream(container.createInputStream(i, afmt));
            ASSERT_NE(stream, nullptr) << c.name;
            EXPECT_EQ(afmt, c.afmts[static_cast<size_t>(i)]) << c.name;
            EXPECT_EQ(static_cast<juce::int64>(readAll(*stream).getSize()), c.sizes[static_cast<size_t>(i)]) << c.name;
        }
    }

    Monolithic missing(m_folder.getChildFile("missing.ospl"));
    EXPECT_TRUE(missing.initialise().failed());
}

TEST_F(MonolithicTest, EntryStreamsHonourTheIndexRange)
{
    auto const container = makeContainer("two.ospl", { makeWav(10, 1, 1), makeWav(20, 2, 2) });
    Monolithic m(container);
    ASSERT_TRUE(m.initialise().wasOk());
    EXPECT_EQ(m.getChunkId(1), "Entry 1");
    for (int index : { -1, 2, 1000 })
    {
        int afmt = 42;
        EXPECT_EQ(m.createInputStream(index, afmt), nullptr);
        EXPECT_EQ(afmt, 42);
    }
    int afmt = -5;
    std::unique_ptr<juce::InputStream> entry(m.createInputStream(1, afmt));
    EXPECT_EQ(afmt, 0);
    EXPECT_EQ(readAll(*entry), makeWav(20, 2, 2));
}

TEST_F(MonolithicTest, DamagedContainersNeverReadOutsideTheFile)
{
    auto const container = makeContainer("good.ospl", { makeWav(8, 1, 1), makeWav(8, 2, 2) });
    juce::MemoryBlock good;
    container.loadFileAsData(good);

    std::vector<juce::MemoryBlock> damaged;
    for (size_t length = 0; length < good.getSize(); ++length)
        damaged.emplace_back(good.getData(), length);
    // 0, 0x7FFFFFFF and 0xFFFFFFFF as the payload size, the entry count and the first chunk size.
    juce::MemoryInputStream header(good, false);
    header.setPosition(8);
    auto const firstChunkSize = static_cast<size_t>(12 + header.readIntBigEndian() + 4);
    for (juce::uint32 size : { 0u, 0x7fffffffu, 0xffffffffu })
        for (size_t offset : { size_t(8), size_t(16), firstChunkSize })
        {
            auto copy = good;
            auto const stored =
                offset == 16 ? juce::ByteOrder::swapIfBigEndian(size) : juce::ByteOrder::swapIfLittleEndian(size);
            std::memcpy(static_cast<char*>(copy.getData()) + offset, &stored, 4);
            damaged.push_back(copy);
        }

    auto const target = m_folder.getChildFile("damaged.ospl");
    EXPECT_TRUE(testing_support::finishesWithin(5000, [&] {
        for (auto const& bytes : damaged)
        {
            target.replaceWithData(bytes.getData(), bytes.getSize());
            Monolithic m(target);
            (void) m.initialise();
            for (int i = 0; i < m.getChunksSize(); ++i)
            {
                int afmt = 0;
                std::unique_ptr<juce::InputStream> entry(m.createInputStream(i, afmt));
                ASSERT_NE(entry, nullptr);
                EXPECT_LE(readAll(*entry).getSize(), bytes.getSize());
            }
        }
    }));
}

//==============================================================================
juce::MemoryBlock chunkData(juce::MemoryBlock const& written)
{
    juce::MemoryInputStream in(written, false);
    EXPECT_EQ(in.readIntBigEndian(), 0x43484e4b);
    auto const size = in.readIntBigEndian();
    EXPECT_EQ(size, static_cast<int>(written.getSize()) - 8);
    juce::MemoryBlock data;
    in.readIntoMemoryBlock(data, size);
    return data;
}

struct Decrypted
{
    bool encrypted = false;
    int hint1 = 0, hint2 = 0;
    juce::MemoryBlock content;
};

Decrypted decrypt(juce::MemoryBlock const& data, ombrix::AESGenericStreamHandler& handler)
{
    kormi::crypto::AESInputStream in(
        juce::OptionalScopedPointer<juce::InputStream>(new juce::MemoryInputStream(data, false), true),
        juce::OptionalScopedPointer<kormi::crypto::AESStreamHandler>(&handler, false));
    Decrypted result;
    result.encrypted = in.isEncrypted();
    result.hint1 = handler.hintKey1();
    result.hint2 = handler.hintKey2();
    result.content = readAll(in);
    return result;
}

TEST_F(MonolithicTest, WriteChunkEncryptsUnderHintsOrAKeyText)
{
    auto const source = makeWav(500, 2, 7);
    for (int round = 0; round < 8; ++round)
    {
        juce::MemoryInputStream in(source, false);
        juce::MemoryOutputStream out;
        ASSERT_TRUE(Monolithic::Builder::writeChunk(out, &in, new ombrix::AESGenericStreamHandler()));
        auto const data = chunkData(out.getMemoryBlock());
        EXPECT_EQ(juce::String(static_cast<char const*>(data.getData()), 4), "QUAM");

        ombrix::AESGenericStreamHandler reader;
        auto const plain = decrypt(data, reader);
        EXPECT_TRUE(plain.encrypted);
        EXPECT_GE(plain.hint1, 0);
        EXPECT_LT(plain.hint1, 32);
        EXPECT_GE(plain.hint2, 0);
        EXPECT_LT(plain.hint2, 32);
        EXPECT_EQ(plain.content, source);
    }

    juce::MemoryInputStream in(source, false);
    juce::MemoryOutputStream out;
    ASSERT_TRUE(Monolithic::Builder::writeChunk(out, &in, new ombrix::AESGenericStreamHandler("a key text")));
    auto const data = chunkData(out.getMemoryBlock());
    ombrix::AESGenericStreamHandler keyed("a key text");
    auto const withText = decrypt(data, keyed);
    EXPECT_EQ(withText.hint1, -1);
    EXPECT_EQ(withText.content, source);
    ombrix::AESGenericStreamHandler keyless;
    EXPECT_NE(decrypt(data, keyless).content, source);

    // Without a handler the chunk is the source itself.
    juce::MemoryInputStream again(source, false);
    juce::MemoryOutputStream plainOut;
    ASSERT_TRUE(Monolithic::Builder::writeChunk(plainOut, &again, nullptr));
    EXPECT_EQ(chunkData(plainOut.getMemoryBlock()), source);
}

/** The data of every chunk of a container, found by its header's payload size. */
std::vector<juce::MemoryBlock> chunkPayloads(juce::MemoryBlock const& container)
{
    juce::MemoryInputStream in(container, false);
    in.setPosition(8);
    in.setPosition(12 + in.readIntBigEndian());
    std::vector<juce::MemoryBlock> payloads;
    while (!in.isExhausted())
    {
        EXPECT_EQ(in.readIntBigEndian(), 0x43484e4b);
        juce::MemoryBlock data;
        in.readIntoMemoryBlock(data, in.readIntBigEndian());
        payloads.push_back(data);
    }
    return payloads;
}

juce::MemoryBlock readEncrypter(Monolithic::EnrypterStream& stream, int readSize)
{
    juce::MemoryOutputStream copy;
    std::vector<char> buffer(static_cast<size_t>(readSize));
    for (int reads = 0; !stream.isExhausted() && reads < 100000; ++reads)
        copy.write(buffer.data(), static_cast<size_t>(stream.read(buffer.data(), readSize)));
    EXPECT_EQ(stream.read(buffer.data(), readSize), 0);
    EXPECT_TRUE(stream.isExhausted());
    EXPECT_EQ(stream.getPosition(), static_cast<juce::int64>(copy.getDataSize()));
    return copy.getMemoryBlock();
}

TEST_F(MonolithicTest, EnrypterStreamMakesAnEncryptedCopy)
{
    std::vector<juce::MemoryBlock> const entries { makeWav(3000, 2, 1), makeWav(10, 1, 2), makeWav(40000, 1, 3) };
    auto const source = makeContainer("mixed.ospl", entries,
                                      [](int i) { return i == 1 ? new ombrix::AESGenericStreamHandler() : nullptr; });

    for (juce::String const& keyText : { juce::String(), juce::String("per-user text") })
    {
        Monolithic::EnrypterStream stream(source, keyText);
        EXPECT_EQ(stream.getTotalLength(), 0);
        EXPECT_FALSE(stream.setPosition(10));
        EXPECT_TRUE(stream.setPosition(0));
        EXPECT_FALSE(stream.isExhausted());
        auto const copy = readEncrypter(stream, 4096);
        EXPECT_FALSE(stream.setPosition(0));

        auto const copyFile = file("copy.ospl", copy);
        Monolithic parsed(copyFile);
        ASSERT_TRUE(parsed.initialise().wasOk());
        ASSERT_EQ(parsed.getChunksSize(), 3);
        auto const payloads = chunkPayloads(copy);
        ASSERT_EQ(payloads.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(parsed.getChunkId(static_cast<int>(i)), "Entry " + juce::String(static_cast<int>(i)));
            EXPECT_EQ(parsed.getChunkAfmt(static_cast<int>(i)), 0);
            auto handler =
                keyText.isEmpty() ? ombrix::AESGenericStreamHandler() : ombrix::AESGenericStreamHandler(keyText);
            auto const entry = decrypt(payloads[i], handler);
            EXPECT_TRUE(entry.encrypted);
            EXPECT_EQ(entry.hint1 == -1, keyText.isNotEmpty());
            EXPECT_EQ(entry.content, entries[i]) << i;
            if (keyText.isEmpty())
            {
                int afmt = -1;
                std::unique_ptr<juce::InputStream> read(parsed.createInputStream(static_cast<int>(i), afmt));
                EXPECT_EQ(readAll(*read), entries[i]);
            }
        }
        bool nonNegative = keyText.isNotEmpty();
        EXPECT_TRUE(Monolithic::isEncrypted(copyFile, &nonNegative));
        EXPECT_EQ(nonNegative, keyText.isEmpty());
    }
}

TEST_F(MonolithicTest, EnrypterStreamOfAnEmptyContainerIsItsHeader)
{
    auto const empty = makeContainer("empty.ospl", {});
    Monolithic::EnrypterStream stream(empty, {});
    EXPECT_FALSE(stream.isExhausted()); // the header is still to come
    juce::MemoryBlock original;
    empty.loadFileAsData(original);
    EXPECT_EQ(readEncrypter(stream, 7), original);

    Monolithic::EnrypterStream missing(m_folder.getChildFile("none.ospl"), {});
    auto const header = readEncrypter(missing, 100);
    EXPECT_EQ(header, original);
}

TEST_F(MonolithicTest, EnrypterStreamGoesOnAfterAHeaderOfExactlyOneRead)
{
    // 20 bytes of header, then one descriptor of 4 + 4071 + 1 bytes: 4096 in all.
    Monolithic::Builder builder;
    auto const entry = file("a.wav", makeWav(10, 1, 1));
    builder.push(juce::String::repeatedString("a", 4071), entry);
    juce::MemoryOutputStream out;
    Monolithic::Builder::writeMaginAndHeader(out, &builder);
    ASSERT_EQ(out.getDataSize(), 4096u);
    juce::MemoryInputStream in(makeWav(10, 1, 1), true);
    Monolithic::Builder::writeChunk(out, &in, nullptr);
    auto const container = file("big-header.ospl", out.getMemoryBlock());

    Monolithic::EnrypterStream stream(container, {});
    std::vector<char> buffer(4096);
    EXPECT_EQ(stream.read(buffer.data(), 4096), 4096);
    EXPECT_FALSE(stream.isExhausted());
    EXPECT_GT(stream.read(buffer.data(), 4096), 8);
    EXPECT_EQ(juce::String(buffer.data(), 4), "CHNK");
    EXPECT_EQ(juce::String(buffer.data() + 8, 4), "QUAM");
}

TEST_F(MonolithicTest, IsEncryptedLooksAtTheFirstEntry)
{
    auto const wav = makeWav(100, 1, 5);
    struct Case
    {
        char const* name;
        juce::File file;
        bool encrypted;
        bool nonNegative;
    };
    Case const cases[] = {
        { "plain", makeContainer("plain.ospl", { wav, wav }), false, false },
        { "hints", makeContainer("hints.ospl", { wav }, [](int) { return new ombrix::AESGenericStreamHandler(); }),
          true, true },
        { "key text", makeContainer("text.ospl", { wav }, [](int) { return new ombrix::AESGenericStreamHandler("t"); }),
          true, false },
        { "second only",
          makeContainer("second.ospl", { wav, wav },
                        [](int i) { return i == 1 ? new ombrix::AESGenericStreamHandler() : nullptr; }),
          false, false },
        { "empty", makeContainer("empty.ospl", {}), false, false },
        { "not a container", file("wav.ospl", wav), false, false },
        { "missing", m_folder.getChildFile("missing.ospl"), false, false },
    };
    for (auto const& c : cases)
    {
        bool nonNegative = !c.nonNegative;
        EXPECT_EQ(Monolithic::isEncrypted(c.file, &nonNegative), c.encrypted) << c.name;
        EXPECT_EQ(nonNegative, c.nonNegative) << c.name;
        EXPECT_EQ(Monolithic::isEncrypted(c.file, nullptr), c.encrypted) << c.name;
    }
}

TEST_F(MonolithicTest, ConversionToFlacKeepsEverySample)
{
    std::vector<juce::MemoryBlock> const entries { makeWav(20000, 2, 1), makeWav(7, 1, 2) };
    auto const container = makeContainer("(2) Strings.0123456789abcdef0123456789abcdef.ospl", entries);
    Monolithic m(container);
    ASSERT_TRUE(m.initialise().wasOk());
    RecordingProgress progress;
    ASSERT_TRUE(m.convertToAudioFormat(2, &progress));
    EXPECT_EQ(progress.titles, juce::StringArray("Strings"));
    EXPECT_EQ(progress.messages, juce::StringArray("Converting to FLAC..."));
    EXPECT_EQ(progress.values, (std::vector<double> { 0.5, 1.0 }));

    Monolithic converted(container);
    ASSERT_TRUE(converted.initialise().wasOk());
    ASSERT_EQ(converted.getChunksSize(), 2);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(converted.getChunkId(i), "Entry " + juce::String(i));
        int afmt = -1;
        std::unique_ptr<juce::AudioFormatReader> flac(
            m_library->createReaderFor(converted.createInputStream(i, afmt), afmt));
        ASSERT_EQ(afmt, 2);
        ASSERT_NE(flac, nullptr);
        EXPECT_EQ(flac->getFormatName(), "FLAC file");
        std::unique_ptr<juce::AudioFormatReader> wav(
            m_library->createReaderFor(new juce::MemoryInputStream(entries[static_cast<size_t>(i)], true), 0));
        ASSERT_NE(wav, nullptr);
        EXPECT_EQ(flac->numChannels, wav->numChannels);
        EXPECT_EQ(flac->sampleRate, wav->sampleRate);
        EXPECT_EQ(samplesOf(*flac), samplesOf(*wav)) << i;
    }
    EXPECT_EQ(m_folder.getNumberOfChildFiles(juce::File::findFiles, "*.ospl"), 1);
}

// JUCE's WAV reader allocates what a "smpl" chunk declares: an entry of a few hundred
// bytes declaring 2.7 GB is refused by the size check before any format reads it.
TEST_F(MonolithicTest, AnEntryDeclaringAHugeSamplerChunkIsRefusedBeforeItIsRead)
{
    auto const container =
        makeContainer("hostile.ospl", { testing_support::wav_bytes::hugeSamplerChunk(), makeWav(10, 1, 1) });
    Monolithic m(container);
    ASSERT_TRUE(m.initialise().wasOk());
    testing_support::SamplerLogCapture log;
    int afmt = -1;
    bool refused = false;
    ASSERT_TRUE(testing_support::finishesWithin(5000, [&] {
        std::unique_ptr<juce::AudioFormatReader> reader(m_library->createReaderFor(m.createInputStream(0, afmt), afmt));
        refused = reader == nullptr;
    }));
    EXPECT_TRUE(refused);
    auto const errors = log.texts(spdlog::level::err);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("\"smpl\" claims 2684354560 bytes"), std::string::npos) << errors[0];

    // The next entry, a sound one, still reads.
    std::unique_ptr<juce::AudioFormatReader> sound(m_library->createReaderFor(m.createInputStream(1, afmt), afmt));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->lengthInSamples, 10);
}

TEST_F(MonolithicTest, FailedConversionLeavesTheContainerAlone)
{
    auto const wav = makeWav(300, 1, 1);
    auto const thirdEncrypted = makeContainer("third.ospl", { wav, wav, wav }, [](int i) {
        return i == 2 ? new ombrix::AESGenericStreamHandler() : nullptr;
    });
    auto const plain = makeContainer("plain.ospl", { wav });
    auto const notAudio = makeContainer("text.ospl", { juce::MemoryBlock("not audio at all", 16) });

    struct Case
    {
        char const* name;
        juce::File file;
        int format;
    };
    for (auto const& c : { Case { "encrypted third entry", thirdEncrypted, 0 }, Case { "KSF cannot write", plain, 3 },
                           Case { "no such format", plain, 9 }, Case { "unreadable entry", notAudio, 2 } })
    {
        juce::MemoryBlock before;
        c.file.loadFileAsData(before);
        auto const filesBefore = m_folder.findChildFiles(juce::File::findFiles, false).size();
        Monolithic m(c.file);
        ASSERT_TRUE(m.initialise().wasOk()) << c.name;
        EXPECT_FALSE(m.convertToAudioFormat(c.format, nullptr)) << c.name;
        juce::MemoryBlock after;
        c.file.loadFileAsData(after);
        EXPECT_EQ(after, before) << c.name;
        EXPECT_EQ(m_folder.findChildFiles(juce::File::findFiles, false).size(), filesBefore) << c.name;
    }
}
} // namespace
