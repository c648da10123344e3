#pragma once

#include <juce_core/juce_core.h>

namespace kormi::crypto
{
/*  The MD5 digest of everything a stream gives, as 32 lower-case hexadecimal digits.
    The stream is read in pieces of kDigestChunk bytes through one buffer on the stack,
    so memory stays the same whatever the stream's length. Empty when a read fails or
    the digest cannot be computed. Any thread.
*/
juce::String md5Hex(juce::InputStream& input);

/** md5Hex of a file's content; empty when it cannot be opened. */
juce::String md5Hex(juce::File const& file);

inline constexpr int kDigestChunk = 4096;
} // namespace kormi::crypto
