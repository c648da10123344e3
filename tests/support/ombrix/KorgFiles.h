#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <string>
#include <vector>

namespace testing_support::korg
{
/*  KORG files byte by byte, for the multisample import's tests and fuzz seeds: a mono
    16-bit sample (".ksf": "SMP1" with the start and loop points, then "SMD1" with the
    frames) and a multisample (".kmp": "MSP1", chunks of one's own, "RLP1" with its
    18-byte records). */
inline juce::MemoryBlock sample(int frames, int start = 0, int loopStart = 10, int loopEnd = 90, bool noLoop = false)
{
    juce::MemoryOutputStream out;
    out.write("SMP1", 4);
    out.writeIntBigEndian(32);
    for (int i = 0; i < 17; ++i)
        out.writeByte(0);
    out.writeByte((char) ((start >> 16) & 0xff));
    out.writeByte((char) ((start >> 8) & 0xff));
    out.writeByte((char) (start & 0xff));
    out.writeIntBigEndian(0);
    out.writeIntBigEndian(loopStart);
    out.writeIntBigEndian(loopEnd);
    out.write("SMD1", 4);
    out.writeIntBigEndian(12 + frames * 2);
    out.writeIntBigEndian(48000);
    out.writeByte((char) (noLoop ? 0x80 : 0));
    out.writeByte(0);
    out.writeByte(1);
    out.writeByte(16);
    out.writeIntBigEndian(frames);
    for (int f = 0; f < frames; ++f)
        out.writeShortBigEndian((short) (f * 10));
    return out.getMemoryBlock();
}

/** A chunk of id with the given size field and payload zero bytes. */
inline juce::MemoryBlock chunk(char const* id, int size, int payload)
{
    juce::MemoryOutputStream out;
    out.write(id, 4);
    out.writeIntBigEndian(size);
    for (int i = 0; i < payload; ++i)
        out.writeByte(0);
    return out.getMemoryBlock();
}

struct Record
{
    int root, top;
    std::string name;
};

struct Multisample
{
    std::vector<Record> records;
    juce::MemoryBlock between; // raw chunks between "MSP1" and "RLP1"
    bool msp1 = true, rlp1 = true;
    juce::MemoryBlock tail; // raw bytes after the records

    juce::MemoryBlock bytes() const
    {
        juce::MemoryOutputStream out;
        out.write(msp1 ? "MSP1" : "MSPX", 4);
        out.writeIntBigEndian(18);
        for (int i = 0; i < 18; ++i)
            out.writeByte('n');
        out.write(between.getData(), between.getSize());
        if (!rlp1)
            return out.getMemoryBlock();
        out.write("RLP1", 4);
        out.writeIntBigEndian((int) records.size() * 18);
        for (auto const& r : records)
        {
            out.writeByte((char) r.root);
            out.writeByte((char) r.top);
            out.writeInt(0);
            char name[12] = {};
            std::copy_n(r.name.begin(), std::min<size_t>(12, r.name.size()), name);
            out.write(name, 12);
        }
        out.write(tail.getData(), tail.getSize());
        return out.getMemoryBlock();
    }
};
} // namespace testing_support::korg
