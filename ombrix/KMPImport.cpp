// KORG multisample import: the key regions of a ".kmp" file become a samples map,
// the ".ksf" samples they name a new samples container.

#include "ombrix/Packages.h"

#include "ombrix/FileUtils.h"
#include "ombrix/IProgress.h"
#include "ombrix/Log.h"
#include "ombrix/Ombrix.h"
#include "ombrix/Sound.h"

#include <algorithm>
#include <memory>

namespace ombrix
{
namespace
{
namespace kmp_import
{
// 18 is the payload size assumed for the opening chunk; the size stored in the file is skipped,
// not compared with it.
constexpr int kMsp1Payload = 18;
constexpr int kRecordSize = 18;
constexpr int kNameOffset = 6;
constexpr int kNameSize = 12;
constexpr int kTopKey = 127;

std::string pathOf(juce::File const& file)
{
    return file.getFullPathName().toStdString();
}

/** Reads a 4-byte id; false when fewer than 4 bytes are left. */
bool readId(juce::InputStream& in, char (&id)[4])
{
    return in.read(id, 4) == 4;
}

// Compares exactly four bytes, so id needs no terminating zero and expected must hold at least
// four characters.
bool isId(char const (&id)[4], char const* expected)
{
    return std::equal(id, id + 4, expected);
}

/** A record's sample name: its bytes up to the first zero, each byte one character. */
juce::String nameOf(unsigned char const* bytes)
{
    juce::String name;
    // The length test comes first because a name that fills all 12 bytes has no zero to stop at.
    for (int i = 0; i < kNameSize && bytes[i] != 0; ++i)
        name += juce::String::charToString((juce::juce_wchar) bytes[i]);
    return name;
}

bool namesNoSample(juce::String const& name)
{
    return name.isEmpty() || name == "SKIPPEDSAMPL" || name == "INTERNALnnnn";
}

/** Whether the name stays inside the folder it is looked up in. */
bool staysInFolder(juce::String const& name)
{
    return !name.containsAnyOf("/\\") && name != "." && name != "..";
}

// A missing key and a stored 0 both give 0, so callers cannot tell them apart.
std::int64_t metadataNumber(juce::AudioFormatReader const& reader, char const* key)
{
    return reader.metadataValues.getValue(key, "0").getLargeIntValue();
}
} // namespace kmp_import
} // namespace

// A file that cannot be opened, or lacks either chunk, ends the import with false. A bad record is
// only logged and dropped, and the import goes on with the others. samplesMap supplies the wanted
// name and comes back as the file handed to finalize.
bool Importer::samplesMapFromKMP(juce::File const& kmp, juce::File& samplesMap, IProgress* progress)
{
    using namespace kmp_import;
    if (progress != nullptr)
    {
        progress->message("Reading KORG Multisample Parameter...");
        progress->value(0.0);
    }
    juce::FileInputStream in(kmp);
    if (in.failedToOpen())
    {
        log().critical("Failed to open {0} for reading: {1}", pathOf(kmp),
                       in.getStatus().getErrorMessage().toStdString());
        return false;
    }
    char id[4];
    if (!readId(in, id) || !isId(id, "MSP1"))
    {
        log().critical("Failed to read {0}: No 'MSP1' chunk", pathOf(kmp));
        return false;
    }
    // Passes over the 4-byte size and the payload, 22 bytes in all, to stand on the next chunk's
    // id.
    in.skipNextBytes(4 + kMsp1Payload);

    bool found = false;
    // Walks from chunk to chunk until the region list turns up. Chunks with other ids are passed
    // over by their stored size.
    while (in.getPosition() < in.getTotalLength())
    {
        bool const whole = readId(in, id);
        if (whole && isId(id, "RLP1"))
        {
            in.skipNextBytes(4);
            found = true;
            break;
        }
        char size[4];
        // A short read means the stream has ended, so the loop condition stops the walk.
        if (in.read(size, 4) != 4)
            continue;
        // The size is big-endian: bytes 00 00 01 02 give 258. Sizes from 0x80000000 up turn
        // negative in the signed type.
        auto const skip = (juce::int32) juce::ByteOrder::bigEndianInt(size);
        if (skip < 0)
        {
            // Skipping back would read the same chunks again for ever.
            log().critical("Failed to read {0}: negative chunk size", pathOf(kmp));
            return false;
        }
        if (skip != 0)
            in.setPosition(in.getPosition() + skip);
    }
    if (!found)
    {
        log().critical("Failed to read {0}: No 'RLP1' chunk", pathOf(kmp));
        return false;
    }

    auto* library = lib::instance();
    juce::OwnedArray<Region> regions;
    Monolithic::Builder builder;
    // A record stores only its top key; the low key follows from the record before. Tops of 59 and
    // 71 give the ranges 0 to 59 and 60 to 71, before the last region is widened.
    int low = 0;
    auto const subfolder = kmp.getSiblingFile(kmp.getFileNameWithoutExtension());
    while (in.getPosition() < in.getTotalLength())
    {
        unsigned char record[kRecordSize];
        if (in.read(record, kRecordSize) != kRecordSize)
        {
            // The regions read so far are kept and still written.
            log().critical("Failed to read {0}: the last region record is incomplete", pathOf(kmp));
            break;
        }
        int const root = record[0];
        int const top = record[1];
        auto const name = nameOf(record + kNameOffset);
        if (namesNoSample(name))
        {
            // A record without a sample still uses up its keys: with a top of 59 the next region
            // starts at 60. The records dropped further down leave low alone, so the next region
            // also covers their keys.
            low = top + 1;
            continue;
        }
        // The name comes from the file, so it is checked before a path is built from it.
        if (!staysInFolder(name))
        {
            log().critical("Failed to read {0}: the sample name {1} leaves its folder", pathOf(kmp),
                           name.toStdString());
            continue;
        }
        // The sample is looked for beside the ".kmp" first, then in a folder named like it.
        auto sample = kmp.getSiblingFile(name);
        if (!sample.existsAsFile())
            sample = subfolder.getChildFile(name);
        if (!sample.existsAsFile())
        {
            log().critical("File {0} described in {1} does not exist", pathOf(sample), pathOf(kmp));
            continue;
        }
        // Without a library there is no reader, so the record is dropped like an unreadable
        // sample.
        std::unique_ptr<juce::AudioFormatReader> reader(library != nullptr ? library->createReaderFor(sample)
                                                                           : nullptr);
        if (reader == nullptr)
        {
            log().critical("Failed to read {0} described in {1}", pathOf(sample), pathOf(kmp));
            continue;
        }
        auto region = std::make_unique<Region>();
        region->file = sample;
        // Taken before the push below, so the index counts only the chunks already there.
        region->sampleIndex = builder.getChunksSize();
        region->rootKey = std::min(root, kTopKey);
        // A running low key past the keyboard (records above 127) stays on its last key.
        region->lowKey = std::min(low, kTopKey);
        // Keeps the range from turning inside out: low 61 with top 59 gives the single key 61, and
        // low 100 with top 200 gives 100 to 127.
        region->highKey = std::max(region->lowKey, std::min(std::max(region->lowKey, top), kTopKey));
        region->lowVelocity = 0;
        region->highVelocity = kTopKey;
        auto const length = reader->lengthInSamples;
        region->start = std::max<std::int64_t>(0, metadataNumber(*reader, "Sample0Start"));
        region->end = std::max<std::int64_t>(region->start, length);
        auto const loopStart = metadataNumber(*reader, "Loop0Start");
        auto const loopEnd = metadataNumber(*reader, "Loop0End");
        region->loop.start = std::max<std::int64_t>(0, loopStart);
        // The loop end is held to the sample's length: start 200, end 5000 and length 4000 give
        // 200 to 4000. An end before the start is raised to the start.
        region->loop.end =
            std::max<std::int64_t>(region->loop.start, std::min<std::int64_t>(std::max(loopStart, loopEnd), length));
        // Only the exact text "no_loop" turns looping off; a sample without this entry loops.
        region->loop.mode = reader->metadataValues.getValue("Loop0Mode", {}) == "no_loop" ? Region::Loop::none
                                                                                          : Region::Loop::continuous;
        regions.add(region.release());
        builder.push(name, sample);
        low = top + 1;
    }
    if (!regions.isEmpty())
    {
        // The last region loaded is stretched to the top of the keyboard: 60 to 71 becomes 60 to
        // 127.
        auto* last = regions.getLast();
        last->lowKey = std::max(0, last->lowKey);
        last->highKey = std::max(last->lowKey, kTopKey);
    }

    auto const samplesFolder = library != nullptr ? library->getSamplesDirectory() : kmp.getParentDirectory();
    // Named after the map as requested, so this has to come before samplesMap is replaced below.
    auto const samples =
        FileUtils::makeUnique(samplesFolder.getChildFile(samplesMap.getFileNameWithoutExtension() + ".ospl"));
    samplesMap = FileUtils::makeUnique(samplesMap);
    return finalize(samplesMap, samples, regions, nullptr, builder, progress);
}
} // namespace ombrix
