#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support::wav_bytes
{
/*  Builds WAV files byte by byte, so a test can state sizes the content does not
    have: a chunk's claimed size (default: its body's) and the RIFF size (default: the
    bytes that follow it).
*/
struct Chunk
{
    std::string id;
    juce::MemoryBlock body;
    std::optional<uint32_t> claimedSize = {};
};

inline juce::MemoryBlock format(int channels = 1, uint32_t rate = 44100, int bits = 16)
{
    juce::MemoryOutputStream out;
    out.writeShort(1); // PCM
    out.writeShort((short) channels);
    out.writeInt((int) rate);
    out.writeInt((int) (rate * (uint32_t) (channels * bits / 8)));
    out.writeShort((short) (channels * bits / 8));
    out.writeShort((short) bits);
    return out.getMemoryBlock();
}

/** Frames of 16-bit mono samples rising by one from 1. */
inline juce::MemoryBlock data16(int frames)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < frames; ++i)
        out.writeShort((short) (i + 1));
    return out.getMemoryBlock();
}

inline juce::MemoryBlock ints(std::vector<uint32_t> const& values)
{
    juce::MemoryOutputStream out;
    for (auto value : values)
        out.writeInt((int) value);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock riff(std::vector<Chunk> const& chunks, std::optional<uint32_t> riffSize = {})
{
    juce::MemoryOutputStream content;
    content.write("WAVE", 4);
    for (auto const& chunk : chunks)
    {
        content.write(chunk.id.data(), 4);
        content.writeInt((int) chunk.claimedSize.value_or((uint32_t) chunk.body.getSize()));
        content.write(chunk.body.getData(), chunk.body.getSize());
        if ((chunk.body.getSize() & 1) != 0 && &chunk != &chunks.back())
            content.writeByte(0);
    }
    juce::MemoryOutputStream out;
    out.write("RIFF", 4);
    out.writeInt((int) riffSize.value_or((uint32_t) content.getDataSize()));
    out.write(content.getData(), content.getDataSize());
    return out.getMemoryBlock();
}

/** A plain 16-bit mono file at 44.1 kHz. */
inline juce::MemoryBlock plain(int frames = 100)
{
    return riff({ { "fmt ", format() }, { "data", data16(frames) } });
}

/** A "smpl" chunk of a header without loops (36 bytes) naming the given loop count. */
inline juce::MemoryBlock samplerHeader(uint32_t loops)
{
    return ints({ 0, 0, 22675, 60, 0, 0, 0, loops, 0 });
}

/** A small file whose "smpl" chunk claims 2.7 GB and 117 million loops. */
inline juce::MemoryBlock hugeSamplerChunk()
{
    return riff({ { "fmt ", format() }, { "data", data16(100) }, { "smpl", samplerHeader(0x7000000u), 0xa0000000u } });
}

/** A small file whose label list ("LIST" "adtl") reaches past the end: JUCE's reader
    spins at the end of the stream. */
inline juce::MemoryBlock labelListPastTheEnd()
{
    return riff(
        { { "fmt ", format() }, { "data", data16(100) }, { "LIST", ints({ 0x6c746461u /* adtl */ }), 0x100000u } });
}

inline juce::File write(juce::File const& file, juce::MemoryBlock const& bytes)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData(bytes.getData(), bytes.getSize());
    return file;
}
} // namespace testing_support::wav_bytes
