#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support
{
/*  A ZIP archive written byte by byte, for readers that must meet entry names which
    juce::ZipFile::Builder would never write (bytes that are not UTF-8, a name cut
    inside a sequence). Every entry is stored uncompressed with its CRC, the UTF-8 flag
    set, as an archiving tool writes one. Header-only: the fuzz harnesses use it too.
*/
struct ZipEntryBytes
{
    std::string name; // stored as these bytes, unchanged
    std::string content; // empty for a folder entry ("name/")
};

inline uint32_t zipCrc32(std::string const& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (auto const b : bytes)
    {
        crc ^= (uint8_t) b;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline juce::MemoryBlock zipBytes(std::vector<ZipEntryBytes> const& entries)
{
    juce::MemoryOutputStream out;
    juce::MemoryOutputStream directory;
    constexpr uint16_t utf8Flag = 1 << 11;
    for (auto const& e : entries)
    {
        auto const offset = (uint32_t) out.getPosition();
        auto const crc = zipCrc32(e.content);
        auto const size = (uint32_t) e.content.size();
        auto const nameSize = (uint16_t) e.name.size();

        out.writeInt(0x04034b50);
        out.writeShort(20); // version needed
        out.writeShort((short) utf8Flag);
        out.writeShort(0); // stored
        out.writeShort(0); // time
        out.writeShort(0x21); // date: 1980-01-01
        out.writeInt((int) crc);
        out.writeInt((int) size);
        out.writeInt((int) size);
        out.writeShort((short) nameSize);
        out.writeShort(0); // extra
        out.write(e.name.data(), e.name.size());
        out.write(e.content.data(), e.content.size());

        directory.writeInt(0x02014b50);
        directory.writeShort(20); // made by
        directory.writeShort(20); // version needed
        directory.writeShort((short) utf8Flag);
        directory.writeShort(0);
        directory.writeShort(0);
        directory.writeShort(0x21);
        directory.writeInt((int) crc);
        directory.writeInt((int) size);
        directory.writeInt((int) size);
        directory.writeShort((short) nameSize);
        directory.writeShort(0); // extra
        directory.writeShort(0); // comment
        directory.writeShort(0); // disk
        directory.writeShort(0); // internal attributes
        directory.writeInt(0); // external attributes
        directory.writeInt((int) offset);
        directory.write(e.name.data(), e.name.size());
    }
    auto const directoryOffset = (uint32_t) out.getPosition();
    auto const directorySize = (uint32_t) directory.getDataSize();
    out.write(directory.getData(), directory.getDataSize());
    out.writeInt(0x06054b50);
    out.writeShort(0);
    out.writeShort(0);
    out.writeShort((short) entries.size());
    out.writeShort((short) entries.size());
    out.writeInt((int) directorySize);
    out.writeInt((int) directoryOffset);
    out.writeShort(0); // comment
    return out.getMemoryBlock();
}

/*  Entry names that are not well-formed UTF-8, each beside a well-formed one: a lone
    continuation byte, a lead byte at the end, an overlong form, a byte that can start
    nothing, a truncated three-byte sequence inside a path, an encoded surrogate.
*/
inline std::vector<std::string> const& malformedNameBytes()
{
    static std::vector<std::string> const names {
        "\xAF", // lone continuation byte
        "Pop/x\xE5", // lead byte at the end
        "Pop/\xC0\xAF..", // overlong "/"
        "Pop/\xC0\x80x.sty", // overlong NUL
        "Pop/\xFFx.sty", // never a UTF-8 byte
        "Bun\xE5"
        "dle/live/sub/x.sty",
        "Pop/\xED\xA0\x80.sty", // a surrogate
        "\x8D\xEA",
    };
    return names;
}
} // namespace testing_support
