#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace kormi::crypto
{
/*  The 32-byte header that opens every protected file, Vantelo's and Ombrix's alike:

        bytes  0-3   "QUAM"
        bytes  4-7   version, u32 little-endian; only 1 is known
        bytes  8-11  key hint 1, i32 little-endian
        bytes 12-15  key hint 2, i32 little-endian
        bytes 16-31  initialisation vector, fresh random bytes for every file written

    The content follows, enciphered with AES-128-CFB128 (no padding), so a protected
    file is exactly 32 bytes longer than its content. The key is the first 16 bytes of
    SHA-256 over the UTF-8 of key text 1 followed by key text 2 (see Cipher).

    A hint is either an index into the content-key table (0..31) or -1, the handler's
    own key text. Headers come from files we do not control: any other hint, or any
    other version, makes the header unusable.
*/
struct Header
{
    static constexpr std::size_t size = 32;
    static constexpr std::size_t magicSize = 4;
    static constexpr std::array<char, magicSize> magic { 'Q', 'U', 'A', 'M' };
    static constexpr uint32_t currentVersion = 1;
    static constexpr int32_t ownKeyHint = -1;
    static constexpr int32_t contentKeyCount = 32;

    uint32_t version = currentVersion;
    int32_t hint1 = ownKeyHint;
    int32_t hint2 = ownKeyHint;
    std::array<uint8_t, 16> iv {};

    /** True when data (of the given length) begins with the magic. */
    static bool startsWithMagic(void const* data, std::size_t length) noexcept;

    /** True for the hints a header may carry: -1 and 0..31. */
    static bool isValidHint(int64_t hint) noexcept;

    /** Fills the header's fields from `size` bytes; does not judge them (see check). */
    static Header parse(uint8_t const* bytes) noexcept;

    /** Writes the header's `size` bytes. */
    void serialise(uint8_t* bytes) const noexcept;

    /** Ok when the version and both hints are usable, else the reason. */
    juce::Result check() const;
};
} // namespace kormi::crypto
