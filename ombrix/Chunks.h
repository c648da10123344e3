#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace ombrix::chunk
{
/*  The chunk encoding of the sampler's files: a four-character id (compared as one
    big-endian number), a big-endian unsigned payload size that does not count the
    eight header bytes, and the payload, which may itself hold chunks. Numbers inside
    payloads are little-endian (see ombrix::payload).

    Readers work on a bounded span: every size is checked against what remains of the
    span that holds it, and a chunk or a field that runs past its parent ends the read
    with std::runtime_error "Truncated chunk {id}" (logged at critical level). Nothing
    is ever read outside the data given.
*/

/** "AMPX" as the number a reader compares (0x414D5058). */
constexpr std::uint32_t id(char const (&text)[5]) noexcept
{
    return (std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16)
           | (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
}

/** The id of a chunk id text (its first four characters; missing ones count as 0). */
std::uint32_t id(juce::String const& text) noexcept;

/** Whether data of size bytes begins with the four characters of id. */
bool startsWith(char const* data, std::size_t size, std::uint32_t id) noexcept;

/** The four characters of an id, for messages. */
juce::String name(std::uint32_t id);

/** Logs "Truncated chunk {id}" at critical level and throws it. */
[[noreturn]] void truncated(std::uint32_t id);
[[noreturn]] void truncated(juce::String const& idText);

/** Logs the message at critical level and throws it. */
[[noreturn]] void fail(juce::String const& message);

/** Writes id, size and the payload bytes. */
void write(juce::OutputStream& out, std::uint32_t id, void const* payload, std::size_t size);
inline void write(juce::OutputStream& out, std::uint32_t id, juce::MemoryOutputStream const& payload)
{
    write(out, id, payload.getData(), payload.getDataSize());
}

/** A string field: its UTF-8 bytes and one zero byte. */
void writeString(juce::OutputStream& out, juce::String const& text);

/*  A read position inside one chunk's payload (or a whole file). The fixed-size reads
    throw "Truncated chunk {owner}" when the field runs past the end; readString takes
    the bytes up to the first zero byte or the end.
*/
class Reader
{
public:
    Reader(char const* data, std::size_t size, std::uint32_t owner) noexcept
        : m_data(data), m_size(size), m_owner(owner)
    {
    }

    std::size_t remaining() const noexcept { return m_size - m_pos; }
    std::size_t position() const noexcept { return m_pos; }
    char const* current() const noexcept { return m_data + m_pos; }
    bool atEnd() const noexcept { return m_pos >= m_size; }
    std::uint32_t owner() const noexcept { return m_owner; }

    std::int32_t readI32();
    std::uint32_t readU32();
    std::int64_t readI64();
    /** Up to four bytes (little-endian, missing high bytes 0); nothing when none remain. */
    std::uint32_t readU32Partly();
    juce::String readString();
    void skip(std::size_t n);

    /** Calls handler(id, payload, size) for every chunk from the position to the end,
        in order. A chunk header or payload past the end throws "Truncated chunk {id}". */
    template <typename Handler>
    void forEachChunk(Handler&& handler)
    {
        while (m_pos < m_size)
        {
            std::size_t const left = m_size - m_pos;
            if (left < 8)
                truncated(partialId());
            auto const* p = reinterpret_cast<unsigned char const*>(m_data + m_pos);
            std::uint32_t const chunkId = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16)
                                          | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
            std::uint32_t const size = (std::uint32_t(p[4]) << 24) | (std::uint32_t(p[5]) << 16)
                                       | (std::uint32_t(p[6]) << 8) | std::uint32_t(p[7]);
            if (std::size_t(size) > left - 8)
                truncated(chunkId);
            m_pos += 8;
            char const* payload = m_data + m_pos;
            m_pos += size;
            handler(chunkId, payload, std::size_t(size));
        }
    }

private:
    void need(std::size_t n) const;
    juce::String partialId() const;

    char const* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    std::uint32_t m_owner;
};
} // namespace ombrix::chunk
