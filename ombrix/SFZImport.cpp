// SFZ import: SFZ regions become a samples map with its own samples container.

#include "ombrix/Packages.h"

#include "ombrix/FileUtils.h"
#include "ombrix/IProgress.h"
#include "ombrix/Instrument.h"
#include "ombrix/Log.h"
#include "ombrix/Ombrix.h"
#include "ombrix/SFZReader.h"
#include "ombrix/Sound.h"

#include "kormi/Strings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

namespace ombrix
{
namespace
{
// Bytes the output stream gathers before it writes to disk.
constexpr int kWriteBuffer = 16384;

/** A value of the reader's metadata, the key compared ignoring case. */
std::optional<std::int64_t> metadataNumber(juce::AudioFormatReader const& reader, char const* key)
{
    // The keys are walked one by one so that the comparison can ignore case. A value without
    // digits reads as 0, so nullopt means just that the key is absent.
    auto const& values = reader.metadataValues;
    for (auto const& k : values.getAllKeys())
        if (k.equalsIgnoreCase(key))
            return values[k].getLargeIntValue();
    return std::nullopt;
}

/** [start, last] with last the loop's final frame, clamped into the sample: the
    engine's end is the frame after the loop. A last frame before start gives an
    empty loop at start. */
Region::Loop clampedLoop(std::int64_t start, std::int64_t last, std::int64_t length, std::int32_t mode)
{
    // With length 1000, start 100 and last 199 give [100, 200), which is 100 frames; last 1500
    // gives [100, 1000). A start past the sample moves to its end and leaves an empty loop there.
    Region::Loop loop;
    loop.start = std::clamp<std::int64_t>(start, 0, std::max<std::int64_t>(length, 0));
    // The largest 64-bit value is kept as it is, since adding one to it would overflow.
    auto const afterLast = last < start ? start : last < std::numeric_limits<std::int64_t>::max() ? last + 1 : last;
    loop.end = std::max(loop.start, std::min(afterLast, length));
    loop.mode = mode;
    return loop;
}

// Maps the reader's loop modes to the engine's. sampleLoop becomes continuous here, and convert
// takes that back when the region has no usable loop points. An unknown number plays without a
// loop.
std::int32_t samplerLoopMode(std::int32_t sfzMode)
{
    switch (sfzMode)
    {
        case sfzero::Region::sampleLoop: return Region::Loop::continuous;
        case sfzero::Region::noLoop: return Region::Loop::none;
        case sfzero::Region::oneShot: return Region::Loop::oneShot;
        case sfzero::Region::loopContinuous: return Region::Loop::continuous;
        case sfzero::Region::loopSustain: return Region::Loop::sustain;
        default: return Region::Loop::none;
    }
}

/** A text of the SFZ file: UTF-8 as written, any malformed byte replaced. */
juce::String utf8(std::string const& text)
{
    return kormi::textFromBytes(text.data(), text.size());
}

/** What the import carries into the map; every other header, opcode and directive
    the file uses is reported as lost. The pan only names the region's group. */
bool carried(std::string const& element)
{
    static char const* const names[] = { "<region>",        "<group>",  "<control>",   "sample",
                                         "default_path",    "lokey",    "hikey",       "key",
                                         "pitch_keycenter", "lovel",    "hivel",       "loop_mode",
                                         "loop_start",      "loop_end", "group_label", "#define" };
    return std::any_of(std::begin(names), std::end(names), [&](char const* n) { return element == n; });
}

/** One import: the state the region callback fills. */
struct SFZImport
{
    // The file being imported: sample paths are resolved beside it, and messages show its name.
    juce::File sfz;
    // A region's group number is an index into this list, so names are appended and never
    // reordered.
    std::vector<juce::String> groupNames;
    // Owns the converted regions until finalize takes them out.
    juce::OwnedArray<Region> regions;
    Monolithic::Builder builder;
    // Length in frames of the sample convert opened last.
    std::int64_t sampleLength = 0;
    // Set when a sample file is missing or unreadable, which fails the whole import. A refused
    // region leaves it false and is merely skipped.
    bool failed = false;

    /** An element the map does not carry: how often and where first. */
    struct Lost
    {
        std::string element;
        int count = 0;
        int firstLine = 0;
    };
    // A vector searched linearly, which keeps the order of first appearance for the report.
    std::vector<Lost> lost;

    // Called by the reader for headers, opcodes and directives as it meets them. It can also get a
    // whole "loop_mode=value" text for a mode the reader does not take; that text differs from the
    // carried name "loop_mode", so it counts as a loss.
    void met(std::string const& element, int line)
    {
        if (carried(element))
            return;
        auto found = std::find_if(lost.begin(), lost.end(), [&](Lost const& l) { return l.element == element; });
        if (found == lost.end())
            lost.push_back({ element, 1, line });
        else
            ++found->count;
    }

    /** One message per element the map does not carry, in the order first met. */
    void reportLosses() const
    {
        for (auto const& l : lost)
            log().warn("{0}: {1} is not imported ({2} {3}, first on line {4})", sfz.getFileName().toStdString(),
                       utf8(l.element).toStdString(), l.count, l.count == 1 ? "time" : "times", l.firstLine);
    }

    // Finds or adds the group a region belongs to. Regions with equal names share one index, so
    // the same label with another pan makes another group.
    int groupIndex(sfzero::Region const& r)
    {
        // The reader counts ordinals from 0, so an unlabelled first group is "Group 0".
        auto name = r.groupLabel.empty() ? "Group " + juce::String(r.groupOrdinal) : utf8(r.groupLabel);
        // The pan is cut to its whole part: label "Strings" with pan -30.7 gives "Strings -
        // Pan(-30)", the same group as pan -30.2.
        if (std::abs(r.pan) > 0.01f)
            name << " - Pan(" << static_cast<int>(r.pan) << ")";
        auto const found = std::find(groupNames.begin(), groupNames.end(), name);
        if (found != groupNames.end())
            return static_cast<int>(found - groupNames.begin());
        groupNames.push_back(name);
        return static_cast<int>(groupNames.size()) - 1;
    }

    // Turns one finished record into an engine region and its sample chunk. It returns early
    // before either is stored, so the two are added together or not at all. It runs inside
    // Reader::parse, on a record the reader will reuse, and therefore copies what it needs.
    void convert(sfzero::Region const& r)
    {
        // The reader marked this record as unusable while parsing. The remaining regions are still
        // imported.
        if (!r.refusal.empty())
        {
            log().critical("{0} line {1}: region refused: {2}", sfz.getFileName().toStdString(), r.refusalLine,
                           utf8(r.refusal).toStdString());
            return;
        }
        auto const group = groupIndex(r);
        // Backslash separators become slashes before the path is resolved. With default_path
        // "Samples" and sample "Kit\snare.wav" the file is Samples/Kit/snare.wav beside the SFZ
        // file.
        auto const samplePath = utf8(r.sample).replaceCharacter('\\', '/');
        auto const defaultPath = utf8(r.defaultPath).replaceCharacter('\\', '/');
        auto const file = defaultPath.isEmpty() ? sfz.getSiblingFile(samplePath)
                                                : sfz.getSiblingFile(defaultPath).getChildFile(samplePath);
        if (!file.exists())
        {
            log().critical("Audio file {0} does not exist", kormi::pathOf(file));
            failed = true;
            return;
        }
        // Without a library instance there is no reader, and the file is reported as unreadable.
        auto* library = lib::instance();
        std::unique_ptr<juce::AudioFormatReader> reader(library != nullptr ? library->createReaderFor(file) : nullptr);
        if (reader == nullptr)
        {
            log().critical("Failed to read audio file {0}", kormi::pathOf(file));
            failed = true;
            return;
        }

        if (reader->numChannels > 2)
        {
            // Nothing plays more than two channels: such a region would import silent.
            log().critical("{0} line {1}: region refused: {2} has {3} channels, at most 2 are supported",
                           sfz.getFileName().toStdString(), r.line, kormi::pathOf(file), reader->numChannels);
            return;
        }

        auto region = std::make_unique<Region>();
        region->file = file;
        sampleLength = reader->lengthInSamples;
        region->start = 0;
        region->end = std::max<std::int64_t>(sampleLength, 0);

        // Loop points stored in the audio file win over the region's loop opcodes, mode included,
        // but both must be present; with one alone the opcodes decide.
        auto const fileStart = metadataNumber(*reader, "Loop0Start");
        auto const fileEnd = metadataNumber(*reader, "Loop0End");
        if (fileStart && fileEnd)
        {
            region->loop = clampedLoop(*fileStart, *fileEnd, sampleLength, Region::Loop::continuous);
        }
        else
        {
            // The one-shot and sustain modes are kept even without loop points; continuous is the
            // one that changes.
            auto mode = samplerLoopMode(r.loopMode);
            // Without loop points there is nothing to repeat: such a region plays once.
            bool const points = r.loopEnd > r.loopStart;
            if (!points && mode == Region::Loop::continuous)
                mode = Region::Loop::none;
            // Without points the last frame is set just before the start, which clampedLoop turns
            // into an empty loop: start 0 gives last -1 and the loop [0, 0).
            region->loop = clampedLoop(r.loopStart, points ? r.loopEnd : r.loopStart - 1, sampleLength, mode);
        }
        // Clamping can empty a loop that looked valid: frames 5000 to 6000 in a sample of 4000
        // frames become [4000, 4000). Such a region plays once.
        if (region->loop.mode == Region::Loop::continuous && region->loop.end <= region->loop.start)
            region->loop.mode = Region::Loop::none;
        // The length and loop points are all that is needed here, so the file is closed; finalize
        // opens it again to copy its contents.
        reader.reset();

        region->rootKey = juce::jlimit(0, 127, r.pitchKeycenter);
        // The range is kept ordered and within 0..127. The reader refuses a low bound above 127,
        // so capping the high bound cannot drop it below the low one. Keys 60 to 200 become
        // 60..127, and 60 to 40 become 60..60.
        region->lowKey = std::max(r.lokey, 0);
        region->highKey = std::max(region->lowKey, std::min(std::max(r.lokey, r.hikey), 127));
        region->lowVelocity = std::max(r.lovel, 0);
        region->highVelocity = std::max(region->lowVelocity, std::min(std::max(r.lovel, r.hivel), 127));
        // SFZ pan runs from -100 to 100 and the engine's from -1 to 1, so -30 becomes -0.3.
        region->pan = juce::jlimit(-1.0f, 1.0f, r.pan / 100.0f);
        region->group = group;

        // The index is taken after the push and so names the builder's last chunk. finalize writes
        // the chunks in that same order.
        builder.push(utf8(r.sample), file);
        region->sampleIndex = builder.getChunksSize() - 1;
        regions.add(region.release());
    }
};

/** Opens target for writing from scratch; logs and gives null when it cannot. */
std::unique_ptr<juce::FileOutputStream> openForWriting(juce::File const& target, juce::File const& shown)
{
    // The stream writes to target, while messages name shown: the callers pass a temporary file as
    // target and the final path as shown.
    auto out = std::make_unique<juce::FileOutputStream>(target, kWriteBuffer);
    if (out->failedToOpen())
    {
        log().critical("Failed to open {0} for writing: {1}", kormi::pathOf(shown),
                       out->getStatus().getErrorMessage().toStdString());
        return nullptr;
    }
    // JUCE opens an existing file positioned at its end, so the stream is rewound and the old
    // contents cut off.
    out->setPosition(0);
    out->truncate();
    return out;
}

/** Flushes out and moves temp over its target; logs and gives false when either fails. */
bool complete(std::unique_ptr<juce::FileOutputStream> out, juce::TemporaryFile& temp, juce::File const& target)
{
    // Flushing first makes the status cover bytes that were still in the buffer.
    out->flush();
    auto const status = out->getStatus();
    // The stream is closed before the move, because Windows does not replace a file with one that
    // is still open.
    out.reset();
    if (status.failed() || !temp.overwriteTargetFileWithTemporary())
    {
        log().critical("Failed to open {0} for writing: {1}", kormi::pathOf(target),
                       status.failed() ? status.getErrorMessage().toStdString() : "cannot replace the file");
        return false;
    }
    return true;
}
} // namespace

// Parses the SFZ file, collecting regions through the callbacks, then writes the map and its
// container through finalize. samplesMap is both input and output: the caller gets back the path
// actually used.
bool Importer::samplesMapFromSFZ(juce::File const& sfz, juce::File& samplesMap, IProgress* progress)
{
    if (progress != nullptr)
    {
        progress->message("Reading regions...");
        progress->value(0.0);
    }
    auto* library = lib::instance();
    auto const samplesFolder = library != nullptr ? library->getSamplesDirectory() : sfz.getParentDirectory();
    // The container takes the SFZ file's base name and goes into the library's samples folder, or
    // beside the SFZ file when there is no library.
    auto const samples = FileUtils::makeUnique(samplesFolder.getChildFile(sfz.getFileNameWithoutExtension() + ".ospl"));
    samplesMap = FileUtils::makeUnique(samplesMap);

    SFZImport import;
    import.sfz = sfz;
    // The callbacks hold references to import, which is declared first and so outlives the reader.
    // They run during parse, on this thread.
    sfzero::Reader reader([&](sfzero::Region* r) { import.convert(*r); },
                          [](juce::String const& error) { log().critical("{0}", error.toStdString()); },
                          [&](std::string const& element, int line) { import.met(element, line); });

    // The whole file is loaded at once, and a short read counts as failure. An empty file counts
    // as read; it yields no regions, which finalize reports.
    juce::MemoryBlock text;
    bool read = false;
    if (sfz.existsAsFile())
    {
        juce::FileInputStream in(sfz);
        read = in.openedOk() && in.readIntoMemoryBlock(text) == static_cast<size_t>(sfz.getSize());
    }
    if (read)
    {
        reader.parse(static_cast<char const*>(text.getData()), text.getSize());
        import.reportLosses();
    }
    else
        log().critical("Couldn't read \"{0}\"", kormi::pathOf(sfz));

    // A single missing sample stops the import here, before anything is written.
    if (import.failed)
        return false;
    return finalize(samplesMap, samples, import.regions, import.groupNames.empty() ? nullptr : &import.groupNames,
                    import.builder, progress);
}

// Writes the samples map and then the container with the audio. It empties regions, whose contents
// move into the map's sounds. Failures are logged and give false, except a sample that cannot be
// opened for copying, which throws.
bool Importer::finalize(juce::File const& samplesMap, juce::File const& samples, juce::OwnedArray<Region>& regions,
                        std::vector<juce::String> const* groupNames, Monolithic::Builder& builder, IProgress* progress)
{
    if (regions.isEmpty())
    {
        log().critical("Failed to import as could not find any regions");
        return false;
    }

    Sounds::Map map;
    map.container = std::make_unique<Monolithic>(samples);
    if (groupNames != nullptr)
        map.groupNames = *groupNames;
    // Taking the first element each time keeps the regions in file order and passes ownership out
    // of the array.
    while (!regions.isEmpty())
        map.sounds.push_back(std::make_shared<Sound::Sample>(nullptr, regions.removeAndReturn(0), nullptr));

    {
        // The temporary file lies in the target's folder and is deleted on destruction, so an
        // early return leaves the existing target as it was. The stream is declared after it and
        // is therefore closed first.
        juce::TemporaryFile temp(samplesMap);
        auto out = openForWriting(temp.getFile(), samplesMap);
        if (out == nullptr)
            return false;
        Instrument::write(map, *out);
        if (!complete(std::move(out), temp, samplesMap))
            return false;
    }

    juce::TemporaryFile temp(samples);
    auto out = openForWriting(temp.getFile(), samples);
    if (out == nullptr)
        return false;
    auto const count = builder.getChunksSize();
    if (count > 0)
    {
        if (progress != nullptr)
            progress->value(0.0);
        // The header comes before the chunks, which follow in index order.
        if (!Monolithic::Builder::writeMaginAndHeader(*out, &builder))
        {
            log().critical("Failed to open {0} for writing: {1}", kormi::pathOf(samples),
                           out->getStatus().getErrorMessage().toStdString());
            return false;
        }
        for (int i = 0; i < count; ++i)
        {
            auto const& entry = builder.getChunkFile(i);
            if (progress != nullptr)
                progress->message("Writing " + entry.getFullPathName());
            // The sample is opened a second time here, and it may have vanished since convert
            // looked at it. The exception unwinds through the stream and the temporary file, so
            // the partial container is removed.
            juce::FileInputStream in(entry);
            if (!in.openedOk())
            {
                auto const error =
                    "Failed to read " + entry.getFullPathName() + ": " + in.getStatus().getErrorMessage();
                log().error("{0}", error.toStdString());
                throw std::runtime_error(error.toStdString());
            }
            if (!Monolithic::Builder::writeChunk(*out, &in, nullptr))
            {
                log().critical("Failed to open {0} for writing: {1}", kormi::pathOf(samples),
                               out->getStatus().getErrorMessage().toStdString());
                return false;
            }
            // Progress moves once per finished chunk: with four chunks it shows 0.25, 0.5, 0.75
            // and 1.
            if (progress != nullptr)
                progress->value(static_cast<float>(i + 1) / static_cast<float>(count));
        }
    }
    return complete(std::move(out), temp, samples);
}
} // namespace ombrix
