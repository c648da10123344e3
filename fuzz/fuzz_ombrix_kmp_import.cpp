// A KORG multisample (".kmp") imported as the library browser imports it: a samples map
// and a sample container from its records, over the ".ksf" sample the seeds name
// beside it. A map the import writes reads back.
#include "SamplerSupport.h"

#include "ombrix/Packages.h"
#include "support/ombrix/KorgFiles.h"

namespace
{
juce::MemoryBlock multisample(std::vector<testing_support::korg::Record> const& records)
{
    testing_support::korg::Multisample m;
    m.records = records;
    m.between = testing_support::korg::chunk("NAME", 2, 2);
    return m.bytes();
}

juce::File folder()
{
    static juce::File const made = [] {
        auto const f = fuzz::scratchFile("korg");
        f.createDirectory();
        auto const sample = testing_support::korg::sample(300);
        f.getChildFile("A.KSF").replaceWithData(sample.getData(), sample.getSize());
        return f;
    }();
    return made;
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    seeds.add("two-regions", multisample({ { 60, 47, "A.KSF" }, { 60, 127, "A.KSF" } }));
    seeds.add("skipped", multisample({ { 60, 35, "SKIPPEDSAMPL" }, { 60, 100, "A.KSF" }, { 60, 120, "MISSING.KSF" } }));
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    sampler::library();
    auto const kmp = folder().getChildFile("Input.kmp");
    if (!kmp.replaceWithData(data, size))
        fail("cannot write the multisample");
    auto map = sampler::library().getRoot(ombrix::Resource::SampleMaps).getChildFile("Input.osamp");
    if (ombrix::Importer::samplesMapFromKMP(kmp, map, nullptr))
    {
        auto const read = sampler::readImportedMap(map);
        for (auto const& sound : read->sounds)
        {
            auto const* region = sound->region();
            check(region->lowKey >= 0 && region->highKey <= 127 && region->lowKey <= region->highKey,
                  "an imported region leaves the keyboard");
        }
    }
    sampler::tidyFolders();
}
