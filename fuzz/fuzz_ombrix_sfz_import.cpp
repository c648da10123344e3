// An SFZ file imported as the library browser imports it: a samples map and a sample
// container from the regions, over the two WAV files the seed SFZ names beside it. A
// map the import writes reads back.
#include "SamplerSupport.h"

#include "ombrix/Instrument.h"
#include "ombrix/Packages.h"
#include "ombrix/Sounds.h"

#include <climits>
#include <cstdio>
#include <stdexcept>

void fuzz::writeSeeds(Seeds& seeds)
{
    seeds.add("imported", sampler::made().sfz.loadFileAsString());
    seeds.add("one-region", juce::String("<region> sample=tone1.wav lokey=10 hikey=20 pitch_keycenter=15\n"));
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    auto const& m = sampler::made();
    auto const sfz = m.sfz.getSiblingFile("Input.sfz");
    if (! sfz.replaceWithData(data, size))
        fail("cannot write the SFZ");
    auto map = sampler::library().getRoot(ombrix::Resource::SampleMaps).getChildFile("Input.osamp");
    if (ombrix::Importer::samplesMapFromSFZ(sfz, map, nullptr))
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
    }
    sampler::tidyFolders();
}
