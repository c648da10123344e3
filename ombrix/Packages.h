#pragma once

#include <juce_core/juce_core.h>

#include <set>

namespace ombrix
{
class IProgress;

/*  Native packages: ZIP archives of instruments ("*.oinst" entries), the samples maps
    they use ("__MAPS__/..." entries, below "SampleMaps") and the maps' samples files
    ("__SAMPLES__/..." entries, below the samples folder). */
struct Exporter
{
    /** Adds instrument (named from its place below base) and those of its maps and
        samples files not in added yet. Throws std::runtime_error on failure. */
    static void addInstrument(juce::ZipFile::Builder& builder, std::set<juce::File>& added, juce::File const& base,
                              juce::File const& instrument, bool leaveBaseName, bool encryptSamples);
};

struct Importer
{
    /** Unpacks package: instruments into folder, maps and samples files into the
        library's folders. Entries whose names would leave their root (absolute,
        "..", backslashes, a prefix not followed by "/") and symbolic-link entries are
        refused and logged. progress and reporter may be null. */
    static void native(juce::File const& package, juce::File const& folder, IProgress* reporter, double* progress);
};
} // namespace ombrix
