/*
 * Reads, rewrites and copies a container that stores named audio entries as chunks behind one
 * header. initialise() turns the header and the chunk sizes into a table of byte ranges, and
 * createInputStream() opens a stream over one range; the encryption test, the conversion and the
 * encrypting copy all get their entries through it. Writing has one order: the header first, then
 * one chunk per entry in the header's order, because a chunk carries no name and is matched by
 * position alone. Conversion builds a temporary file and swaps it in at the end, while
 * EnrypterStream holds one entry at a time in memory and serves it through read().
 */
#include "ombrix/Monolithic.h"
#include "kormi/Strings.h"

#include "kormi/crypto/AESInputStream.h"
#include "kormi/crypto/AESOutputStream.h"
#include "kormi/InputMemoryMappedStream.h"
#include "ombrix/AESStreamHandlers.h"
#include "ombrix/FileUtils.h"
#include "ombrix/IProgress.h"
#include "ombrix/Log.h"
#include "ombrix/Ombrix.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace ombrix
{
namespace
{
constexpr int kHder = 0x48444552; // "HDER" read big-endian
constexpr int kChnk = 0x43484e4b; // "CHNK"
constexpr int kCopyBytes = 8192;
constexpr int kCopyFrames = 8192;
// Only the starting size of the copy's buffer: the memory stream enlarges it when an entry needs
// more.
constexpr size_t kEncrypterBuffer = 65536;

juce::String const kNotMonolithic = "Not a valid ombrix monolithic file";
juce::String const kNoHeader = "Could not find 'HDER' chunk in monolithic file";
juce::String const kNoChunk = "Missing 'CHNK' chunk in monolithic file";

// Indexed by the same number as the library's format list, so the order here has to follow that
// list. Used for the progress text only.
char const* formatShortName(int format)
{
    static char const* const names[] = { "WAV", "AIFF", "FLAC", "KSF" };
    return format >= 0 && format < 4 ? names[format] : "?";
}

bool writeChunkBytes(juce::OutputStream& out, void const* data, size_t size)
{
    // A size of 2147483648 would be read back as negative, and initialise() would then take the
    // chunk as empty.
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return false; // read back as a signed 32-bit size
    return out.writeIntBigEndian(kChnk) && out.writeIntBigEndian(static_cast<int>(size)) && out.write(data, size);
}

/** Writes the magic and header of info; a given afmt replaces every entry's format id. */
bool writeHeader(juce::OutputStream& out, MonolithicHeaderInfo const& info, std::optional<int> afmt)
{
    // The payload is collected in memory first because its size is written in front of it. One
    // entry named "kick" takes 4 + 4 + 4 + 5 = 17 bytes; with the magic, "HDER" and the size
    // before it, the first chunk starts at offset 29.
    juce::MemoryOutputStream payload;
    payload.writeInt(Monolithic::kVersion);
    payload.writeInt(info.getChunksSize());
    for (int i = 0; i < info.getChunksSize(); ++i)
    {
        payload.writeInt(afmt ? *afmt : info.getChunkAfmt(i));
        payload.writeString(info.getChunkId(i));
    }
    return out.writeInt(static_cast<int>(Monolithic::kMagic)) && out.writeIntBigEndian(kHder)
           && out.writeIntBigEndian(static_cast<int>(payload.getDataSize()))
           && out.write(payload.getData(), payload.getDataSize());
}
} // namespace

//==============================================================================
Monolithic::Monolithic(juce::File const& file) : m_file(file) {}
Monolithic::~Monolithic() = default;

// The file is mapped only after the table was read without error. A mapping that fails is no error
// either: m_pMapping stays null and createInputStream() reads through the file instead.
juce::Result Monolithic::initialise()
{
    juce::FileInputStream stream(m_file);
    if (stream.failedToOpen())
        return stream.getStatus();
    auto result = initialise(stream);
    if (result.failed())
        return result;

    m_pMapping = std::make_unique<juce::MemoryMappedFile>(m_file, juce::MemoryMappedFile::readOnly);
    if (m_pMapping->getData() == nullptr || m_pMapping->getSize() == 0)
        m_pMapping.reset();
    return juce::Result::ok();
}

// Two passes: the descriptors give the names and format ids, then the walk from chunk to chunk
// gives the ranges. Entries are appended to m_chunks without clearing it, so an object is to be
// initialised once.
juce::Result Monolithic::initialise(juce::InputStream& stream)
{
    if (static_cast<uint32_t>(stream.readInt()) != kMagic)
        return juce::Result::fail(kNotMonolithic);
    if (stream.readIntBigEndian() != kHder)
        return juce::Result::fail(kNoHeader);

    (void) stream.readIntBigEndian(); // payload size: the chunks follow the last descriptor
    auto const version = stream.readInt();
    auto const count = stream.readInt();
    if (count < 0)
        return juce::Result::fail(kNotMonolithic);

    // Every descriptor takes at least one byte, so a count larger than the file ends
    // with the stream instead of looping on nothing.
    for (int i = 0; i < count; ++i)
    {
        if (stream.isExhausted())
            return juce::Result::fail(kNoChunk);
        Chunk chunk;
        // Version 1 descriptors have no format id; reading one there would swallow the first four
        // bytes of the name.
        chunk.afmt = version >= 2 ? stream.readInt() : -1;
        chunk.name = kormi::readZeroTerminated(stream);
        m_chunks.push_back(std::move(chunk));
    }

    auto const total = stream.getTotalLength();
    // Entries behind the first bad chunk keep start and end at 0 and therefore open as empty
    // streams.
    for (auto& chunk : m_chunks)
    {
        if (stream.isExhausted() || stream.readIntBigEndian() != kChnk)
            return juce::Result::fail(kNoChunk);
        auto const size = static_cast<juce::int64>(stream.readIntBigEndian());
        chunk.start = stream.getPosition();
        // A negative size gives an empty chunk. With start 37, size 100 and a total of 90, the end
        // becomes 137 and is then cut to 90. The sum is formed in 64 bits, so a large size cannot
        // wrap. A stream that does not know its length reports a negative total, and the cut is
        // left out.
        chunk.end = juce::jmax(chunk.start, chunk.start + size);
        if (total >= 0)
            chunk.end = juce::jmin(chunk.end, juce::jmax(chunk.start, total));
        // The next "CHNK" is expected right at this chunk's end, so one wrong size makes the
        // following entry fail.
        stream.setPosition(chunk.end);
    }
    return juce::Result::ok();
}

juce::String const& Monolithic::getChunkId(int index) const
{
    jassert(index >= 0 && index < getChunksSize());
    return m_chunks[static_cast<size_t>(index)].name;
}

// Gives -1 for entries of a version 1 container. The index is checked by an assertion only, so
// callers must keep it in range.
int Monolithic::getChunkAfmt(int index) const
{
    jassert(index >= 0 && index < getChunksSize());
    return m_chunks[static_cast<size_t>(index)].afmt;
}

juce::InputStream* Monolithic::createInputStream(int index, int& afmt) const
{
    if (index < 0 || index >= getChunksSize())
        return nullptr;
    auto const& chunk = m_chunks[static_cast<size_t>(index)];
    afmt = chunk.afmt;

    juce::InputStream* raw = nullptr;
    if (m_pMapping != nullptr)
    {
        // Start is limited first and end is then limited to no less than start, so the length
        // below cannot go negative and turn into a huge size_t.
        auto const mapped = static_cast<juce::int64>(m_pMapping->getSize());
        auto const start = juce::jlimit<juce::int64>(0, mapped, chunk.start);
        auto const end = juce::jlimit<juce::int64>(start, mapped, chunk.end);
        // The false means the bytes are not copied: the stream reads straight from the mapping.
        raw = new juce::MemoryInputStream(static_cast<char const*>(m_pMapping->getData()) + start,
                                          static_cast<size_t>(end - start), false);
    }
    else
    {
        auto const start = std::max<juce::int64>(0, chunk.start);
        // The file size is asked again on each call, so a file that has shrunk since the table was
        // read gives a shorter range.
        auto const end = juce::jmax(start, juce::jmin(chunk.end, m_file.getSize()));
        raw = new kormi::InputMemoryMappedStream(m_file, start, end);
    }
    return new kormi::crypto::AESInputStream(raw, new AESGenericStreamHandler());
}

// Judges the container by its first entry alone; one without entries counts as not encrypted. The
// entry stream is declared after the container and so is destroyed before the mapping it may point
// into.
bool Monolithic::isEncrypted(juce::File const& file, bool* nonNegativeHints)
{
    if (nonNegativeHints != nullptr)
        *nonNegativeHints = false;

    Monolithic container(file);
    if (container.initialise().failed())
        return false;
    int afmt = -1;
    std::unique_ptr<juce::InputStream> entry(container.createInputStream(0, afmt));
    if (entry == nullptr)
        return false;

    // The entry's raw bytes again, this time through a handler we keep to read its hints.
    auto* aes = dynamic_cast<kormi::crypto::AESInputStream*>(entry.get());
    if (aes == nullptr || !aes->isEncrypted())
        return false;
    if (nonNegativeHints != nullptr)
    {
        // The probe only borrows this handler (the false below), so the handler has to be declared
        // first to outlive it. Hints of 5 and 0 give true, -1 and 7 give false.
        AESGenericStreamHandler handler;
        auto const& chunk = container.m_chunks.front();
        kormi::crypto::AESInputStream probe(
            juce::OptionalScopedPointer<juce::InputStream>(
                new kormi::InputMemoryMappedStream(file, chunk.start, chunk.end), true),
            juce::OptionalScopedPointer<kormi::crypto::AESStreamHandler>(&handler, false));
        *nonNegativeHints = probe.isEncrypted() && handler.hintKey1() >= 0 && handler.hintKey2() >= 0;
    }
    return true;
}

bool Monolithic::convertToAudioFormat(int format, IProgress* progress)
{
    auto* library = lib::instance();
    if (library == nullptr)
        return false;

    // Created beside the container, so the final replacement stays within one folder. It is
    // declared before the output stream, which is therefore closed first on an early return.
    juce::TemporaryFile temporary(m_file);
    auto fail = [&temporary](juce::String const& message) {
        if (message.isNotEmpty())
            log().error("{0}", message.toStdString());
        temporary.deleteTemporaryFile();
        return false;
    };

    if (format < 0 || format >= library->m_formatManager.getNumKnownFormats())
        return fail("No audio format of index " + juce::String(format) + " to convert to");
    auto* target = library->m_formatManager.getKnownFormat(format);

    auto output = std::make_unique<juce::FileOutputStream>(temporary.getFile(), 16384);
    if (!output->openedOk())
        return fail("Failed to create temporary file for writing");

    if (progress != nullptr)
    {
        progress->title(FileUtils::displayName(m_file.getFileNameWithoutExtension(),
                                               FileUtils::stripUniqueTag | FileUtils::stripNumberPrefix));
        progress->message(juce::String("Converting to ") + formatShortName(format) + "...");
    }

    // The header names the target format for all entries before any of them is converted. It is
    // true only if every entry succeeds, which is why a single failure discards the whole file.
    if (!writeHeader(*output, *this, format))
        return fail("Failed to create temporary file for writing");

    auto const count = getChunksSize();
    for (int i = 0; i < count; ++i)
    {
        int afmt = -1;
        std::unique_ptr<juce::InputStream> entry(createInputStream(i, afmt));
        if (entry == nullptr)
            return fail("Failed to create stream for index = " + juce::String(i + 1));
        // Has to be asked before the stream is released to the reader below.
        if (auto* aes = dynamic_cast<kormi::crypto::AESInputStream*>(entry.get()); aes != nullptr && aes->isEncrypted())
            return fail("The monolithic file " + library->toRelative(m_file, Resource::Samples)
                        + " is encrypted and conversion is not supported");

        std::unique_ptr<juce::AudioFormatReader> reader(library->createReaderFor(entry.release(), afmt));
        if (reader == nullptr)
            return fail("Failed to create audio reader for index = " + juce::String(i + 1));

        // A depth the target cannot store (32-bit float samples in FLAC) becomes the
        // deepest it can, not a failed conversion.
        auto bits = static_cast<int>(reader->bitsPerSample);
        auto const depths = target->getPossibleBitDepths();
        // With possible depths of 16 and 24, a 32-bit source is written at 24, and so is an 8-bit
        // one. An empty list leaves the depth as it is.
        if (!depths.isEmpty() && !depths.contains(bits))
            bits = *std::max_element(depths.begin(), depths.end());
        juce::MemoryBlock converted;
        // The writer owns this stream once it exists. When createWriterFor() returns null,
        // ownership has stayed here, hence the delete below.
        auto* memory = new juce::MemoryOutputStream(converted, false);
        std::unique_ptr<juce::AudioFormatWriter> writer(
            target->createWriterFor(memory, reader->sampleRate, reader->numChannels, bits, reader->metadataValues, 0));
        if (writer == nullptr)
        {
            delete memory;
            return fail("Failed to create audio writer for index = " + juce::String(i + 1));
        }
        for (juce::int64 start = 0; start < reader->lengthInSamples; start += kCopyFrames)
        {
            // For 20000 samples the blocks are 8192, 8192 and 3616. The minimum is taken in 64
            // bits before the cast, so a long entry does not overflow the int.
            auto const frames = static_cast<int>(std::min<juce::int64>(kCopyFrames, reader->lengthInSamples - start));
            if (!writer->writeFromAudioReader(*reader, start, frames))
                return fail("Failed to write audio for index = " + juce::String(i + 1));
        }
        // Deleting the writer also deletes its memory stream, which trims the block to the bytes
        // written. Before that, getSize() could include spare capacity.
        writer.reset(); // completes the file in the memory block

        if (!writeChunkBytes(*output, converted.getData(), converted.getSize()))
            return fail("Failed to write audio for index = " + juce::String(i + 1));

        if (progress != nullptr)
            progress->value(static_cast<double>(static_cast<float>(i + 1) / static_cast<float>(count)));
    }

    // The status is taken after the flush, so that late write errors count, and before the reset,
    // which destroys the stream. The reset closes the file so that it can be moved over the
    // target.
    output->flush();
    auto const written = output->getStatus().wasOk();
    output.reset();
    if (!written)
        return fail("Failed to create temporary file for writing");
    if (!temporary.overwriteTargetFileWithTemporary())
        return fail({});
    return true;
}

//==============================================================================
void Monolithic::Builder::push(juce::String const& name, juce::File const& file)
{
    m_chunks.push_back({ name, file });
}

juce::String const& Monolithic::Builder::getChunkId(int index) const
{
    jassert(index >= 0 && index < getChunksSize());
    return m_chunks[static_cast<size_t>(index)].name;
}

int Monolithic::Builder::getChunkAfmt(int index) const
{
    // Looked up on each call, not stored by push(), so the library must be alive when the header
    // is written; otherwise the entry gets -1.
    auto* library = lib::instance();
    return library != nullptr ? library->formatIndexFor(m_chunks[static_cast<size_t>(index)].file) : -1;
}

bool Monolithic::Builder::writeMaginAndHeader(juce::OutputStream& out, MonolithicHeaderInfo const* info)
{
    jassert(info != nullptr);
    // Without a replacement format each entry keeps its own id, which lets the same call serve a
    // Builder and an opened container that is being copied.
    return writeHeader(out, *info, std::nullopt);
}

bool Monolithic::Builder::writeChunk(juce::OutputStream& out, juce::InputStream* input,
                                     kormi::crypto::AESStreamHandler* handler)
{
    // Only a guess at the space needed: 1000 input bytes reserve 1256, and an unknown or very
    // large length starts at 256. The entry is gathered in memory because its stored size precedes
    // it and is known only once the AES stream is finished.
    auto const expected = input != nullptr ? input->getTotalLength() : 0;
    juce::MemoryOutputStream memory(
        expected >= 0 && expected < std::numeric_limits<int32_t>::max() ? static_cast<size_t>(expected) + 256 : 256);
    kormi::crypto::AESOutputStream aes(
        juce::OptionalScopedPointer<juce::OutputStream>(&memory, false),
        juce::OptionalScopedPointer<kormi::crypto::AESStreamHandler const>(handler, true));

    juce::HeapBlock<char> block(kCopyBytes);
    while (input != nullptr && !input->isExhausted())
    {
        auto const got = input->read(block.get(), kCopyBytes);
        // Ends the loop for an input that delivers nothing yet does not report its end.
        if (got <= 0)
            break;
        if (!aes.write(block.get(), static_cast<size_t>(got)))
            return false;
    }
    aes.flush(); // the last partial block is written
    if (aes.failed())
        return false;
    aes.release();
    return writeChunkBytes(out, memory.getData(), memory.getDataSize());
}

//==============================================================================
Monolithic::EnrypterStream::EnrypterStream(juce::File const& file, juce::String const& keyText)
    : m_pSource(std::make_unique<Monolithic>(file)), m_keyText(keyText)
{
    (void) m_pSource->initialise(); // an unreadable source gives a copy with fewer entries
    m_buffer.setSize(kEncrypterBuffer);
    m_pWriter = std::make_unique<juce::MemoryOutputStream>(m_buffer, false);
    // The header is the first data waiting to be read; m_index stays at -1 until it has been
    // delivered.
    Builder::writeMaginAndHeader(*m_pWriter, m_pSource.get());
}

Monolithic::EnrypterStream::~EnrypterStream() = default;

size_t Monolithic::EnrypterStream::pending() const
{
    auto const size = static_cast<juce::int64>(m_pWriter->getDataSize());
    return static_cast<size_t>(std::max<juce::int64>(0, size - m_readOffset));
}

bool Monolithic::EnrypterStream::isExhausted()
{
    // With three entries this needs index 2 and nothing pending. Without entries, -1 >= -1 holds
    // as soon as the header has been read.
    return m_index >= m_pSource->getChunksSize() - 1 && pending() == 0;
}

// Alternates between handing out pending bytes and building the next entry, so one call may cross
// entries. With 29 bytes pending and 4096 requested, it copies 29, builds the next chunk and goes
// on with up to 4067 more.
int Monolithic::EnrypterStream::read(void* destBuffer, int maxBytesToRead)
{
    auto* dest = static_cast<char*>(destBuffer);
    int delivered = 0;
    while (delivered < maxBytesToRead)
    {
        if (auto const available = pending(); available > 0)
        {
            auto const n =
                static_cast<int>(juce::jmin<size_t>(available, static_cast<size_t>(maxBytesToRead - delivered)));
            std::memcpy(dest + delivered, static_cast<char const*>(m_pWriter->getData()) + m_readOffset,
                        static_cast<size_t>(n));
            delivered += n;
            m_readOffset += n;
            m_position += n;
            continue;
        }

        // After the end m_index rests at the entry count, so further calls return 0 without
        // counting on.
        if (m_index >= m_pSource->getChunksSize())
            break;
        ++m_index;
        if (m_index >= m_pSource->getChunksSize())
            break;

        // Rewound only when another entry is certain. Done before the check above, it would make
        // the last entry's bytes pending again.
        m_readOffset = 0;
        int afmt = -1;
        std::unique_ptr<juce::InputStream> entry(m_pSource->createInputStream(m_index, afmt));
        // The old writer goes first so that two writers never share m_buffer.
        m_pWriter.reset();
        m_pWriter = std::make_unique<juce::MemoryOutputStream>(m_buffer, false);
        // A new handler for each entry, because writeChunk() takes it over and deletes it.
        auto* handler = m_keyText.isNotEmpty() ? new AESGenericStreamHandler(m_keyText) : new AESGenericStreamHandler();
        Builder::writeChunk(*m_pWriter, entry.get(), handler);
    }
    return delivered;
}

bool Monolithic::EnrypterStream::setPosition(juce::int64 newPosition)
{
    return m_position == 0 && newPosition == 0;
}
} // namespace ombrix
