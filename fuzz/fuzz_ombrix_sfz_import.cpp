// An SFZ file imported as the library browser imports it: a samples map and a sample
// container from the regions, over the two WAV files the seed SFZ names beside it. A
// map the import writes reads back.
#include "SamplerSupport.h"

#include "ombrix/Packages.h"

void fuzz::writeSeeds(Seeds& seeds)
{
    seeds.add("imported", sampler::made().sfz.loadFileAsString());
    seeds.add("one-region", juce::String("<region> sample=tone1.wav lokey=10 hikey=20 pitch_keycenter=15\n"));
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    auto const& m = sampler::made();
    auto const sfz = m.sfz.getSiblingFile("Input.sfz");
    if (!sfz.replaceWithData(data, size))
        fail("cannot write the SFZ");
    auto map = sampler::library().getRoot(ombrix::Resource::SampleMaps).getChildFile("Input.osamp");
    if (ombrix::Importer::samplesMapFromSFZ(sfz, map, nullptr))
        sampler::readImportedMap(map);
    sampler::tidyFolders();
}
