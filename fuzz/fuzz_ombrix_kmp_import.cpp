// A KORG multisample (".kmp") imported as the library browser imports it: a samples map
// and a sample container from its records, over the ".ksf" sample the seeds name
// beside it. A map the import writes reads back.
#include "SamplerSupport.h"

#include "ombrix/Instrument.h"
#include "ombrix/Packages.h"
#include "ombrix/Sounds.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace
{
/** A mono 16-bit ".ksf" of frames frames with a loop. */
juce::MemoryBlock korgSample(int frames)
{
    juce::MemoryOutputStream out;
    out.write("SMP1", 4);
    out.writeIntBigEndian(32);
    for (int i = 0; i < 20; ++i)
        out.writeByte(0);
    out.writeIntBigEndian(0);
    out.writeIntBigEndian(2);
    out.writeIntBigEndian(frames - 1);
    out.write("SMD1", 4);
    out.writeIntBigEndian(12 + frames * 2);
    out.writeIntBigEndian(48000);
    for (int b : { 0, 0, 1, 16 })
        out.writeByte((char) b);
    out.writeIntBigEndian(frames);
    for (int f = 0; f < frames; ++f)
        out.writeShortBigEndian((short) (f * 37));
    return out.getMemoryBlock();
}

juce::MemoryBlock multisample(std::initializer_list<std::pair<int, char const*>> records)
{
    juce::MemoryOutputStream out;
    out.write("MSP1", 4);
    out.writeIntBigEndian(18);
    for (int i = 0; i < 18; ++i)
        out.writeByte('m');
    out.write("NAME", 4);
    out.writeIntBigEndian(2);
    out.write("ab", 2);
    out.write("RLP1", 4);
    out.writeIntBigEndian((int) records.size() * 18);
    for (auto const& [top, name] : records)
    {
        out.writeByte(60);
        out.writeByte((char) top);
        out.writeInt(0);
        char text[12] = {};
        std::strncpy(text, name, sizeof text);
        out.write(text, sizeof text);
    }
    return out.getMemoryBlock();
}

juce::File folder()
{
    static juce::File const made = [] {
        auto const f = fuzz::scratchFile("korg");
        f.createDirectory();
        auto const sample = korgSample(300);
        f.getChildFile("A.KSF").replaceWithData(sample.getData(), sample.getSize());
        return f;
    }();
    return made;
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    seeds.add("two-regions", multisample({ { 47, "A.KSF" }, { 127, "A.KSF" } }));
    seeds.add("skipped", multisample({ { 35, "SKIPPEDSAMPL" }, { 100, "A.KSF" }, { 120, "MISSING.KSF" } }));
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    sampler::library();
    auto const kmp = folder().getChildFile("Input.kmp");
    if (! kmp.replaceWithData(data, size))
        fail("cannot write the multisample");
    auto map = sampler::library().getRoot(ombrix::Resource::SampleMaps).getChildFile("Input.osamp");
    if (ombrix::Importer::samplesMapFromKMP(kmp, map, nullptr))
    {
        juce::MemoryBlock bytes;
        check(map.loadFileAsData(bytes) && bytes.getSize() <= (size_t) INT_MAX, "the imported map cannot be read");
        ombrix::Sounds::Map read;
        try
        {
            ombrix::Instrument::read(nullptr, read, nullptr, static_cast<char const*>(bytes.getData()), (int) bytes.getSize());
        }
        catch (std::runtime_error const& e)
        {
            std::fprintf(stderr, "%s\n", e.what());
            fail("an imported samples map does not read");
        }
        for (auto const& sound : read.sounds)
        {
            auto const* region = sound->region();
            check(region->lowKey >= 0 && region->highKey <= 127 && region->lowKey <= region->highKey,
                  "an imported region leaves the keyboard");
        }
    }
    sampler::tidyFolders();
}
