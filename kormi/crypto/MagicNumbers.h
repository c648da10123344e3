#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kormi::crypto
{
/*  The legacy sampler's 2048-byte key table belongs to a third-party macOS plug-in that
    does not exist on this platform, so its key material is not here. This placeholder
    keeps the name and size for the code that refers to it; it holds zeros and nothing
    ever sends it to a plug-in.
*/
inline constexpr std::size_t magic_numbers_size = 2048;
inline constexpr std::array<uint8_t, magic_numbers_size> magic_numbers {};
} // namespace kormi::crypto
