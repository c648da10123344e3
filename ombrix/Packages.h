#pragma once

#include "ombrix/Monolithic.h"

#include "kormi/ArchiveLimits.h"

#include <juce_core/juce_core.h>

#include <set>
#include <vector>

namespace ombrix
{
class IProgress;
struct Region;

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
        refused and logged, and the rest imports. All or nothing otherwise: every entry
        is unpacked into stagingFolderFor(package) first and moved into place only once
        all are complete, so a package past limits (its entry count, an entry's size or
        the total, stated or inflated), a failed write or a full disk leaves nothing of
        it in place; the failure is logged and returned. The staging folder is removed
        at the end, and one left by an import cut short at the next import of the same
        package. progress and reporter may be null. */
    static juce::Result native(juce::File const& package, juce::File const& folder, IProgress* reporter,
                               double* progress, kormi::ArchiveLimits const& limits = {});

    /** Where native() unpacks package before moving it into place: a hidden folder beside
        the library's "Library" folder, never below a folder the library lists. */
    static juce::File stagingFolderFor(juce::File const& package);

    /** Turns an SFZ file into a samples map: samplesMap is first replaced by its unique
        form (in its folder), and the regions' audio files are copied into a new
        container named after the SFZ file in the samples folder. Nothing is written
        when an audio file is missing or unreadable; every such file is logged. True
        when both files were written. Needs a live library; a worker thread. */
    static bool samplesMapFromSFZ(juce::File const& sfz, juce::File& samplesMap, IProgress* progress);

    /** Turns a KORG multisample (".kmp") and the ".ksf" samples it names (beside it or
        in the folder named after it) into a samples map and a new container in the
        samples folder; samplesMap is replaced by the unique name written. A record
        whose sample is missing, unreadable or named outside that folder is dropped
        and logged. False, logged, for a file that is no multisample or gives no
        region. Needs a live library; a worker thread. */
    static bool samplesMapFromKMP(juce::File const& kmp, juce::File& samplesMap, IProgress* progress);

    /** Writes the samples map of regions (moved out of the list, which ends empty) to
        samplesMap, then copies every entry of builder into the container samples.
        False, logged, for no regions or a file that cannot be written; throws
        std::runtime_error when an entry's audio file cannot be read (the map is then
        written and the container is not). groupNames may be null. */
    static bool finalize(juce::File const& samplesMap, juce::File const& samples, juce::OwnedArray<Region>& regions,
                         std::vector<juce::String> const* groupNames, Monolithic::Builder& builder,
                         IProgress* progress);
};
} // namespace ombrix
