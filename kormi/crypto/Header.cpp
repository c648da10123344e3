/*
 * Header fields are converted to and from their fixed byte layout and judged for use. A reader
 * calls startsWithMagic() first, then parse(), which does not look at the magic, then check().
 * serialise() writes the magic itself but does not test the hints, so a writer does that
 * beforehand.
 */
#include "kormi/crypto/Header.h"

#include <cstring>

namespace kormi::crypto
{
namespace
{
uint32_t readU32(uint8_t const* p) noexcept
{
    // Shifts make the result independent of the machine's byte order: 01 00 00 00 gives 1, and FF
    // FF FF FF becomes hint -1 after the cast in parse().
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void writeU32(uint8_t* p, uint32_t v) noexcept
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
} // namespace

bool Header::startsWithMagic(void const* data, std::size_t length) noexcept
{
    // The length test comes first so that memcmp does not read past short data.
    return length >= magicSize && std::memcmp(data, magic.data(), magicSize) == 0;
}

bool Header::isValidHint(int64_t hint) noexcept
{
    return hint == ownKeyHint || (hint >= 0 && hint < contentKeyCount);
}

Header Header::parse(uint8_t const* bytes) noexcept
{
    Header header;
    header.version = readU32(bytes + 4);
    header.hint1 = static_cast<int32_t>(readU32(bytes + 8));
    header.hint2 = static_cast<int32_t>(readU32(bytes + 12));
    std::memcpy(header.iv.data(), bytes + 16, header.iv.size());
    return header;
}

void Header::serialise(uint8_t* bytes) const noexcept
{
    std::memcpy(bytes, magic.data(), magicSize);
    writeU32(bytes + 4, version);
    writeU32(bytes + 8, static_cast<uint32_t>(hint1));
    writeU32(bytes + 12, static_cast<uint32_t>(hint2));
    std::memcpy(bytes + 16, iv.data(), iv.size());
}

juce::Result Header::check() const
{
    if (version != currentVersion)
        return juce::Result::fail("Unsupported protected file version " + juce::String(version));
    if (!isValidHint(hint1) || !isValidHint(hint2))
        return juce::Result::fail("Invalid key hint in protected file header");
    return juce::Result::ok();
}
} // namespace kormi::crypto
