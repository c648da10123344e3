#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace kormi::crypto
{
class AESStreamHandler;
} // namespace kormi::crypto

namespace ombrix
{
class IProgress;

/** What the container header is written from: the entries' names and format ids. */
class MonolithicHeaderInfo
{
public:
    virtual int getChunksSize() const = 0;
    virtual juce::String const& getChunkId(int index) const = 0;
    virtual int getChunkAfmt(int index) const = 0;
    virtual ~MonolithicHeaderInfo() = default;
};

/*  The monolithic sample container (".ospl"): the samples of a samples map in one
    file. Layout: the magic A5 34 01 00; "HDER", the payload size (big-endian), the
    version (2), the entry count, and per entry its format id (version 2 and later)
    and its 0-terminated UTF-8 name, integers little-endian; then one "CHNK" per
    entry with its size (big-endian) and its bytes: an audio file, possibly stored
    as an AES stream.

    initialise() reads the table and maps the file; every size read is bounded by the
    bytes that are left, so a damaged or hostile file fails or yields short entries,
    never a read outside the file. After a failure the entries located so far stay.

    Entry streams point into the mapping: the container must outlive them. The table
    does not change after initialise(), so streams may be read on other threads.
*/
class Monolithic : public MonolithicHeaderInfo
{
public:
    static constexpr uint32_t kMagic = 0x000134A5;
    static constexpr int kVersion = 2;

    struct Chunk
    {
        juce::String name;
        int32_t afmt = -1;
        juce::int64 start = 0; // offset of the data in the file
        juce::int64 end = 0; // offset just past it
    };

    class Builder;
    class EnrypterStream;

    explicit Monolithic(juce::File const& file);
    ~Monolithic() override;

    /** Reads the header and locates the chunks, then maps the file. */
    juce::Result initialise();

    /** The reading itself, on an open stream positioned at the start. */
    juce::Result initialise(juce::InputStream& stream);

    int getChunksSize() const override { return static_cast<int>(m_chunks.size()); }
    juce::String const& getChunkId(int index) const override;
    int getChunkAfmt(int index) const override;

    /** The container file. */
    juce::File const& getFile() const noexcept { return m_file; }

    /** A new stream over entry index (the caller owns it), decrypting an entry stored
        as an AES stream; afmt receives the entry's format id. Null, afmt untouched,
        for an index out of range. */
    juce::InputStream* createInputStream(int index, int& afmt) const;

    /** Whether the first entry of the container is stored encrypted; when given,
        nonNegativeHints receives whether both of its stored hints are 0 or more
        (false whenever the result is false). */
    static bool isEncrypted(juce::File const& file, bool* nonNegativeHints);

    /** Rewrites every entry in the format of the library's format list at that index
        and replaces the container file once the new one is complete. False, with the
        container untouched, when an entry is encrypted, cannot be read or cannot be
        written in that format. Needs a successful initialise() and a live library. */
    bool convertToAudioFormat(int format, IProgress* progress);

private:
    std::vector<Chunk> m_chunks;
    juce::File m_file;
    std::unique_ptr<juce::MemoryMappedFile> m_pMapping;

    JUCE_DECLARE_NON_COPYABLE(Monolithic)
};

/*  The entries of a new container. Calling order: push() every entry, then
    writeMaginAndHeader() with the builder, then writeChunk() once per entry in push
    order. */
class Monolithic::Builder : public MonolithicHeaderInfo
{
public:
    struct Chunk
    {
        juce::String name;
        juce::File file;
    };

    /** Appends an entry; the file is neither opened nor examined. */
    void push(juce::String const& name, juce::File const& file);

    int getChunksSize() const override { return static_cast<int>(m_chunks.size()); }
    juce::String const& getChunkId(int index) const override;
    /** The first format of the library that handles the entry's file name, or -1. */
    int getChunkAfmt(int index) const override;
    /** The audio file of entry index. */
    juce::File const& getChunkFile(int index) const { return m_chunks[static_cast<size_t>(index)].file; }

    /** Writes the magic and the "HDER" chunk for the entries of info. */
    static bool writeMaginAndHeader(juce::OutputStream& out, MonolithicHeaderInfo const* info);

    /** Writes one "CHNK" with everything the input yields, as an AES stream when a
        handler is given. Takes the handler, not the input. False when the target
        fails or the entry reaches 2 GiB, whose size could not be read back. */
    static bool writeChunk(juce::OutputStream& out, juce::InputStream* input, kormi::crypto::AESStreamHandler* handler);

private:
    std::vector<Chunk> m_chunks;
};

/*  Reads as an encrypted copy of a container, made on the fly one entry at a time:
    every entry a fresh AES stream, under random hints or under the key text. It
    cannot seek; it is read once from the start. A source that is no readable
    container gives a copy with fewer or empty entries.
*/
class Monolithic::EnrypterStream : public juce::InputStream
{
public:
    /** An empty key text means encryption without one. */
    EnrypterStream(juce::File const& file, juce::String const& keyText);
    ~EnrypterStream() override;

    juce::int64 getTotalLength() override { return 0; }
    bool isExhausted() override;
    int read(void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return m_position; }
    /** Moves nothing: true only when both the current and the requested position are 0. */
    bool setPosition(juce::int64 newPosition) override;

private:
    size_t pending() const;

    std::unique_ptr<Monolithic> m_pSource;
    juce::MemoryBlock m_buffer;
    std::unique_ptr<juce::MemoryOutputStream> m_pWriter;
    int m_index = -1;
    juce::int64 m_position = 0;
    juce::int64 m_readOffset = 0;
    juce::String m_keyText;

    JUCE_DECLARE_NON_COPYABLE(EnrypterStream)
};
} // namespace ombrix
