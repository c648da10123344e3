/*
 * Builds binary test data by appending to one string. Methods that append return the object
 * itself, so calls chain in the order the bytes should appear. Nested chunks come from filling one
 * `Bytes` and passing it as payload to `chunk` on another. The `bytesOf` helpers turn JUCE output
 * into the same string form, ready for comparison.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

namespace ombrix_testing
{
/*  Hand-written chunk data for the file tests, encoded here independently of the
    writers: ids first character first, big-endian sizes, little-endian fields. */
class Bytes
{
public:
    Bytes& i32(std::int32_t v)
    {
        // Lowest byte first: 258 becomes 02 01 00 00. The unsigned cast keeps the shifts free of
        // sign bits.
        for (int i = 0; i < 4; ++i)
            m_data.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& i64(std::int64_t v)
    {
        for (int i = 0; i < 8; ++i)
            m_data.push_back(static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& f32(float v)
    {
        std::uint32_t bits;
        // Copies the bit pattern, not the value: 1.0f is 0x3F800000 and is stored as 00 00 80 3F.
        std::memcpy(&bits, &v, 4);
        return i32(static_cast<std::int32_t>(bits));
    }
    Bytes& str(std::string const& text)
    {
        m_data.append(text);
        // The terminator is part of the data, so an empty text still adds one byte; `raw` adds
        // none.
        m_data.push_back('\0');
        return *this;
    }
    Bytes& raw(std::string const& bytes)
    {
        m_data.append(bytes);
        return *this;
    }
    /** An entity payload: flags, then (value, controller) pairs. */
    Bytes& entity(std::uint32_t flags, std::initializer_list<std::pair<int, int>> ints,
                  std::initializer_list<std::pair<float, int>> floats)
    {
        // Each list is preceded by its count, so an empty one still takes four bytes.
        i32(static_cast<std::int32_t>(flags)).i32(static_cast<std::int32_t>(ints.size()));
        for (auto [v, c] : ints)
            i32(v).i32(c);
        i32(static_cast<std::int32_t>(floats.size()));
        for (auto [v, c] : floats)
            f32(v).i32(c);
        return *this;
    }
    /** A chunk around the given payload; size overrides the payload's length. */
    Bytes& chunk(char const* id, Bytes const& payload, std::int64_t size = -1)
    {
        // Exactly four characters are read, so `id` must have at least that many.
        m_data.append(id, 4);
        // Only the size field follows the override; the payload is appended whole. Ten bytes with
        // size 99 give a chunk that claims more than it holds.
        auto const n = static_cast<std::uint32_t>(size < 0 ? payload.m_data.size() : static_cast<std::uint64_t>(size));
        for (int shift = 24; shift >= 0; shift -= 8)
            m_data.push_back(static_cast<char>((n >> shift) & 0xFF));
        m_data.append(payload.m_data);
        return *this;
    }

    std::string const& data() const noexcept { return m_data; }
    int size() const noexcept { return static_cast<int>(m_data.size()); }
    char const* ptr() const noexcept { return m_data.data(); }

private:
    std::string m_data;
};

inline std::string bytesOf(juce::MemoryOutputStream const& out)
{
    return std::string(static_cast<char const*>(out.getData()), out.getDataSize());
}

inline std::string bytesOf(juce::MemoryBlock const& block)
{
    return std::string(static_cast<char const*>(block.getData()), block.getSize());
}
} // namespace ombrix_testing
