// A native package (a ZIP of "*.oinst", "__MAPS__/..." and "__SAMPLES__/..." entries)
// imported as the library browser imports it: nothing may land outside the library's
// folders and the destination folder.
#include "SamplerSupport.h"

#include "ombrix/Packages.h"

#include <cstdio>
#include <stdexcept>

namespace
{
/** Every file below the scratch folder, by path. */
juce::StringArray scratchFiles()
{
    juce::StringArray paths;
    for (auto const& f : fuzz::scratchFile({}).findChildFiles(juce::File::findFiles, true))
        paths.add(f.getFullPathName());
    paths.sort(false);
    return paths;
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    juce::MemoryBlock bytes;
    sampler::made().package.loadFileAsData(bytes);
    seeds.add("exported", bytes);
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    auto& lib = sampler::library();
    (void) sampler::made();
    auto const package = writeScratch("input.zip", data, size);
    auto const destination = lib.getRoot(ombrix::Resource::Library).getChildFile("Imported");
    destination.createDirectory();
    auto const before = scratchFiles();
    double progress = 0.0;
    try
    {
        ombrix::Importer::native(package, destination, nullptr, &progress);
    }
    catch (std::runtime_error const&)
    {
    }
    juce::File const roots[] = { lib.getRoot(ombrix::Resource::Library), lib.getRoot(ombrix::Resource::SampleMaps),
                                 lib.getSamplesDirectory(), lib.getRoot(ombrix::Resource::Logs) };
    for (auto const& path : scratchFiles())
    {
        if (before.contains(path))
            continue;
        juce::File const f(path);
        bool inside = false;
        for (auto const& root : roots)
            inside = inside || f.isAChildOf(root);
        if (!inside)
        {
            std::fprintf(stderr, "written outside the library: %s\n", path.toRawUTF8());
            fail("a package entry landed outside the library's folders");
        }
    }
    sampler::tidyFolders();
}
