/*
 * Writes and reads binary chunks, each an id and a size of four bytes followed by the data. Ids
 * and sizes in headers are big-endian, while Reader's integers are little-endian. Reader moves one
 * position forward through its data; the fixed-width reads and skip check the length first and end
 * in fail, which logs and throws, when too little is left. readU32Partly and readString accept
 * data that ends early.
 */
#include "ombrix/Chunks.h"
#include "kormi/Strings.h"

#include "ombrix/Log.h"

#include <cstring>

namespace ombrix::chunk
{
std::uint32_t id(juce::String const& text) noexcept
{
    auto const utf8 = text.toRawUTF8();
    std::uint32_t v = 0;
    bool ended = false;
    for (int i = 0; i < 4; ++i)
    {
        // Once the terminator is seen, no further byte is read and zeros fill the rest: "CHIN"
        // gives 0x4348494E, "AB" gives 0x41420000.
        ended = ended || utf8[i] == 0;
        v = (v << 8) | (ended ? 0u : std::uint32_t(std::uint8_t(utf8[i])));
    }
    return v;
}

bool startsWith(char const* data, std::size_t size, std::uint32_t v) noexcept
{
    if (data == nullptr || size < 4)
        return false;
    for (int i = 0; i < 4; ++i)
        if (std::uint8_t(data[i]) != std::uint8_t(v >> (24 - 8 * i)))
            return false;
    return true;
}

juce::String name(std::uint32_t v)
{
    char text[5] = { char(v >> 24), char(v >> 16), char(v >> 8), char(v), 0 };
    juce::String result;
    for (int i = 0; i < 4; ++i)
        result << (text[i] >= 32 && text[i] < 127 ? juce::String::charToString(text[i]) : juce::String("?"));
    return result;
}

void fail(juce::String const& message)
{
    log().critical(message.toStdString());
    throw std::runtime_error(message.toStdString());
}

void truncated(juce::String const& idText)
{
    fail("Truncated chunk " + idText);
}

void truncated(std::uint32_t v)
{
    truncated(name(v));
}

void write(juce::OutputStream& out, std::uint32_t v, void const* data, std::size_t size)
{
    jassert(size <= 0xFFFFFFFFu);
    // The size counts the data without these 8 bytes, highest byte first: 300 is stored as 00 01
    // 2C after a leading 00.
    unsigned char header[8] = { std::uint8_t(v >> 24),   std::uint8_t(v >> 16),    std::uint8_t(v >> 8),
                                std::uint8_t(v),         std::uint8_t(size >> 24), std::uint8_t(size >> 16),
                                std::uint8_t(size >> 8), std::uint8_t(size) };
    out.write(header, 8);
    if (size > 0)
        out.write(data, size);
}

void writeString(juce::OutputStream& out, juce::String const& text)
{
    auto const utf8 = text.toRawUTF8();
    out.write(utf8, std::strlen(utf8) + 1);
}

void Reader::need(std::size_t n) const
{
    // Throws before the caller has moved m_pos, so a failed read leaves the position where it was.
    if (n > remaining())
        truncated(m_owner);
}

juce::String Reader::partialId() const
{
    juce::String text;
    for (std::size_t i = m_pos; i < m_size && i < m_pos + 4; ++i)
        text << (m_data[i] >= 32 && m_data[i] < 127 ? juce::String::charToString(m_data[i]) : juce::String("?"));
    return text;
}

std::uint32_t Reader::readU32()
{
    need(4);
    auto const* p = reinterpret_cast<unsigned char const*>(m_data + m_pos);
    m_pos += 4;
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

std::int32_t Reader::readI32()
{
    return static_cast<std::int32_t>(readU32());
}

std::int64_t Reader::readI64()
{
    need(8);
    auto const* p = reinterpret_cast<unsigned char const*>(m_data + m_pos);
    m_pos += 8;
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return static_cast<std::int64_t>(v);
}

std::uint32_t Reader::readU32Partly()
{
    std::uint32_t v = 0;
    // Missing high bytes count as zero: with only 01 02 left the result is 0x0201, or 513, and
    // with nothing left it is 0.
    std::size_t const n = std::min<std::size_t>(4, remaining());
    for (std::size_t i = 0; i < n; ++i)
        v |= std::uint32_t(std::uint8_t(m_data[m_pos + i])) << (8 * i);
    m_pos += n;
    return v;
}

juce::String Reader::readString()
{
    std::size_t end = m_pos;
    while (end < m_size && m_data[end] != 0)
        ++end;
    auto const* start = m_data + m_pos;
    auto const length = end - m_pos;
    juce::String text;
    if (kormi::isValidUTF8(start, length))
        text = juce::String::fromUTF8(start, static_cast<int>(length));
    else
    {
        // Not UTF-8: keep the ASCII characters, mark the rest.
        std::string ascii(start, length);
        // Each byte from 0x80 up becomes one question mark, so the length in bytes is kept.
        for (auto& c : ascii)
            if (std::uint8_t(c) >= 0x80)
                c = '?';
        text = juce::String(ascii);
    }
    // Steps over the terminator when there is one; a string cut off by the end of the data leaves
    // the position exactly at m_size.
    m_pos = end < m_size ? end + 1 : end;
    return text;
}

void Reader::skip(std::size_t n)
{
    need(n);
    m_pos += n;
}
} // namespace ombrix::chunk
