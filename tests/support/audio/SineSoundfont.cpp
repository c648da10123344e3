/*
 * Builds a complete SoundFont 2 file in memory from nested RIFF chunks and offers helpers to
 * measure what a synthesiser makes of it. Chunk collects the bytes of one chunk, list() wraps
 * finished chunks into a LIST, and makeSineSoundfont() joins the info, sample and preset lists
 * under one RIFF header. The preset tables refer to each other by record index, so their counts
 * and terminal records must change together. The estimators at the end work on plain sample arrays
 * and know nothing of the file.
 */
#include "support/audio/SineSoundfont.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace testing_support
{
namespace
{
// One cycle of 100 samples at 44000 Hz is 440 Hz, the pitch of MIDI key 69. Cycle length, rate and
// root key must therefore change together, or the notes are out of tune.
constexpr int kCycle = 100;
constexpr int kCycles = 20;
constexpr int kSampleRate = 44000;
constexpr int kRootKey = 69;
constexpr int kPadding = 46; // zero samples every SoundFont sample must be followed by

/** Builds a RIFF chunk: tag, little-endian size, data, pad byte to an even size. */
class Chunk
{
public:
    explicit Chunk(char const* tag) : m_tag(tag) {}

    Chunk& u8(int v)
    {
        m_data.writeByte((char) v);
        return *this;
    }
    // Keeps the low 16 bits, so negative sample values go through as two's complement.
    Chunk& u16(int v)
    {
        m_data.writeShort((short) v);
        return *this;
    }
    Chunk& u32(uint32_t v)
    {
        m_data.writeInt((int) v);
        return *this;
    }
    // Writes exactly fixed bytes, padded with zeros: "Sine" in a field of 20 is 4 letters and 16
    // zeros. At most fixed - 1 bytes are copied, so a longer name is cut and still ends in a zero.
    // fixed must be from 1 to 64, the size of the local buffer.
    Chunk& text(juce::String const& s, int fixed)
    {
        char buffer[64] = {};
        std::strncpy(buffer, s.toRawUTF8(), (size_t) fixed - 1);
        m_data.write(buffer, (size_t) fixed);
        return *this;
    }
    Chunk& zstring(juce::String const& s)
    {
        // The length includes the closing zero, and an odd length gets one more zero: "EMU8000"
        // takes 8 bytes as it is, while "Sine" would take 5 and become 6. This padding is part of
        // the data and counts in the chunk size.
        auto const length = std::strlen(s.toRawUTF8()) + 1;
        m_data.write(s.toRawUTF8(), length);
        if ((length & 1) != 0)
            m_data.writeByte(0);
        return *this;
    }
    Chunk& bytes(juce::MemoryBlock const& block)
    {
        m_data.write(block.getData(), block.getSize());
        return *this;
    }

    juce::MemoryBlock build() const
    {
        juce::MemoryOutputStream out;
        out.write(m_tag, 4);
        // The size covers the data alone; the pad byte below is left out of it, as RIFF requires.
        out.writeInt((int) m_data.getDataSize());
        out.write(m_data.getData(), m_data.getDataSize());
        if ((m_data.getDataSize() & 1) != 0)
            out.writeByte(0);
        return out.getMemoryBlock();
    }

private:
    // Only the pointer is kept, so the tag must outlive the chunk; string literals do.
    char const* m_tag;
    juce::MemoryOutputStream m_data;
};

/** A LIST chunk of a kind holding sub-chunks. */
juce::MemoryBlock list(char const* kind, std::vector<juce::MemoryBlock> const& chunks)
{
    Chunk chunk("LIST");
    juce::MemoryBlock body;
    // The kind is part of the list's data and so counts in its size.
    body.append(kind, 4);
    for (auto const& c : chunks)
        body.append(c.getData(), c.getSize());
    return chunk.bytes(body).build();
}
} // namespace

// In the preset and instrument tables a record stores only where its entries start in the next
// table; the following record's start marks the end. That is why each table closes with an extra
// terminal record.
juce::MemoryBlock makeSineSoundfont(std::vector<SoundfontPreset> const& presets)
{
    auto const info = list("INFO", {
                                       Chunk("ifil").u16(2).u16(1).build(),
                                       Chunk("isng").zstring("EMU8000").build(),
                                       Chunk("INAM").zstring("Sine Test").build(),
                                   });

    Chunk smpl("smpl");
    // 20 cycles of 100 samples make 2000 sample values, followed by the 46 zeros of padding.
    const int length = kCycle * kCycles;
    for (int i = 0; i < length; ++i)
        smpl.u16((int) std::lround(16000.0 * std::sin(2.0 * juce::MathConstants<double>::pi * i / kCycle)));
    for (int i = 0; i < kPadding; ++i)
        smpl.u16(0);
    auto const sdta = list("sdta", { smpl.build() });

    const int n = (int) presets.size();
    Chunk phdr("phdr"), pbag("pbag"), pmod("pmod"), pgen("pgen");
    for (int i = 0; i < n; ++i)
    {
        phdr.text(presets[(size_t) i].name, 20)
            .u16(presets[(size_t) i].program)
            .u16(presets[(size_t) i].bank)
            .u16(i)
            .u32(0)
            .u32(0)
            .u32(0);
        // Preset i owns zone i, and zone i owns generator i. With two presets the zones start at 0
        // and 1, and the terminal records hold 2.
        pbag.u16(i).u16(0);
        pgen.u16(41).u16(0); // instrument 0, the zone's last generator
    }
    phdr.text("EOP", 20).u16(0).u16(0).u16(n).u32(0).u32(0).u32(0);
    pbag.u16(n).u16(0);
    pmod.u16(0).u16(0).u16(0).u16(0).u16(0);
    pgen.u16(0).u16(0);

    Chunk inst("inst"), ibag("ibag"), imod("imod"), igen("igen"), shdr("shdr");
    inst.text("Sine", 20).u16(0);
    inst.text("EOI", 20).u16(1);
    ibag.u16(0).u16(0);
    // The terminal zone starts at generator 2, which gives the only real zone generators 0 and 1.
    // Adding a generator to that zone means raising this number.
    ibag.u16(2).u16(0);
    imod.u16(0).u16(0).u16(0).u16(0).u16(0);
    igen.u16(54).u16(1); // sampleModes: loop continuously
    igen.u16(53).u16(0); // sampleID 0, the zone's last generator
    igen.u16(0).u16(0);
    // The loop runs from sample 100 to 1900, which is 18 whole cycles, so it joins at the same
    // phase without a click.
    shdr.text("Sine", 20)
        .u32(0)
        .u32((uint32_t) length)
        .u32(kCycle)
        .u32((uint32_t) (length - kCycle))
        .u32(kSampleRate)
        .u8(kRootKey)
        .u8(0)
        .u16(0)
        .u16(1);
    shdr.text("EOS", 20).u32(0).u32(0).u32(0).u32(0).u32(0).u8(0).u8(0).u16(0).u16(0);

    auto const pdta = list("pdta", { phdr.build(), pbag.build(), pmod.build(), pgen.build(), inst.build(), ibag.build(),
                                     imod.build(), igen.build(), shdr.build() });

    juce::MemoryBlock body;
    body.append("sfbk", 4);
    for (auto const* part : { &info, &sdta, &pdta })
        body.append(part->getData(), part->getSize());
    return Chunk("RIFF").bytes(body).build();
}

bool writeSineSoundfont(juce::File const& file, std::vector<SoundfontPreset> const& presets)
{
    // The result is not checked here: if the folder cannot be made, writing the file fails and
    // that gives the false.
    file.getParentDirectory().createDirectory();
    auto const data = makeSineSoundfont(presets);
    return file.replaceWithData(data.getData(), data.getSize());
}

std::vector<SoundfontPreset> generalMidiPresets()
{
    std::vector<SoundfontPreset> presets;
    for (int p = 0; p < 128; ++p)
        presets.push_back({ 0, p, "GM " + juce::String(p) });
    presets.push_back({ 128, 0, "Kit" });
    return presets;
}

// Only names the path. Whether the file exists is for the caller to check, here and in the next
// function.
juce::File timGM6mbFile()
{
    return juce::File("/usr/share/sounds/sf2/TimGM6mb.sf2");
}

juce::File fluidR3GMFile()
{
    return juce::File("/usr/share/sounds/sf2/FluidR3_GM.sf2");
}

// Divides the whole cycles between the first and last crossing by the time they span. Eleven
// crossings from position 10.5 to 1010.5 at 44000 Hz are 10 cycles in 1000 samples, so 440 Hz.
double estimateFrequency(float const* samples, int count, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = 1; i < count; ++i)
    {
        // Strictly below zero, then zero or above: a sample of exactly 0 is counted once, and the
        // division below never has a zero divisor.
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            // Position between the two samples on a straight line: from -0.25 to 0.75 the crossing
            // lies a quarter of a sample after the first.
            const double at = (i - 1) + (double) -samples[i - 1] / (double) (samples[i] - samples[i - 1]);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2 || last <= first)
        return 0.0;
    return (crossings - 1) * sampleRate / (last - first);
}

int firstSampleAbove(float const* samples, int count, float threshold)
{
    for (int i = 0; i < count; ++i)
        if (std::abs(samples[i]) >= threshold)
            return i;
    return -1;
}
} // namespace testing_support
