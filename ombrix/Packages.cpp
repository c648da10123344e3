/*
 * Packs instruments with the files they depend on into a ZIP archive, and unpacks such archives
 * into the library's folders. The entry name carries the kind of file: addInstrument() writes the
 * "__MAPS__" and "__SAMPLES__" prefixes, and native() uses them to pick the root, so both sides
 * must change together. native() works in two passes over a staging folder, first unpacking and
 * then moving. Each entry name goes through safeTarget() before it becomes a path. Both directions
 * need a live library for its roots.
 */
#include "ombrix/Packages.h"

#include "ombrix/IProgress.h"
#include "ombrix/Instrument.h"
#include "ombrix/Log.h"
#include "ombrix/Monolithic.h"
#include "ombrix/Ombrix.h"

#include "kormi/ArchiveLimits.h"
#include "kormi/Strings.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

namespace ombrix
{
namespace
{
juce::String relativeOrName(lib const& library, juce::File const& file, Resource resource)
{
    // A file outside its root has no stored form; its bare name keeps entries apart.
    auto const relative = library.toRelative(file, resource);
    // Both forms begin with "/", which the importer requires right after the prefix. A map "a.map"
    // outside the root becomes "__MAPS__/a.map".
    return relative.isNotEmpty() ? relative : "/" + file.getFileName();
}

/** The file under root that a package entry's relative name names, or an empty file
    when the name could leave the root. */
juce::File safeTarget(juce::File const& root, juce::String const& name)
{
    // These characters could make the name absolute, a drive or a home path, or act as a separator
    // that the split on "/" below would miss.
    if (name.isEmpty() || name.startsWithChar('/') || name.containsChar('\\') || name.containsChar(':')
        || name.startsWithChar('~'))
        return {};
    auto const parts = juce::StringArray::fromTokens(name, "/", "");
    // Empty parts are refused too, so "a//b" and "a/" name nothing, just like "a/../b".
    for (auto const& part : parts)
        if (part.isEmpty() || part == "." || part == "..")
            return {};
    // The link test below walks from the target up to root but leaves out root itself, so the
    // user's own library folder may be a link.
    auto const target = root.getChildFile(name);
    if (!target.isAChildOf(root))
        return {};
    // No existing folder on the way may be a link leading elsewhere.
    for (auto f = target; f != root && f.isAChildOf(root); f = f.getParentDirectory())
        if (f.isSymbolicLink())
            return {};
    return target;
}

/** Moves each staged file to its place, replacing what is there; false, with error, at
    the first that fails. */
bool moveIntoPlace(std::vector<std::pair<juce::File, juce::File>> const& moves, juce::String& error)
{
    for (auto const& [from, to] : moves)
    {
        if (!to.getParentDirectory().createDirectory())
        {
            error = "Failed to create " + to.getParentDirectory().getFullPathName();
            return false;
        }
        if (!from.moveFileTo(to))
        {
            error = "Failed to write " + to.getFullPathName();
            return false;
        }
    }
    return true;
}
} // namespace

void Exporter::addInstrument(juce::ZipFile::Builder& builder, std::set<juce::File>& added, juce::File const& base,
                             juce::File const& file, bool leaveBaseName, bool encryptSamples)
{
    auto* library = lib::instance();
    if (library == nullptr)
        throw std::runtime_error("Failed to read instrument");
    // Loaded only to learn which maps and samples it depends on, hence without read-ahead. A file
    // that cannot be read throws before anything reaches the builder.
    Instrument instrument;
    instrument.options |= Instrument::noReadAhead;
    instrument.initialise();
    if (!instrument.read(file))
    {
        log().error("Failed to read instrument {0}", file.getFullPathName().toStdString());
        throw std::runtime_error("Failed to read instrument");
    }

    auto const full = file.getFullPathName();
    auto const basePath = base.getFullPathName();
    juce::String name;
    // With base "/L/Keys" and file "/L/Keys/Soft/a.oinst", rest is "/Soft/a.oinst". The entry
    // becomes "Keys/Soft/a.oinst", or "Soft/a.oinst" when leaveBaseName is true. The leading slash
    // has to go because the importer refuses names that start with one.
    if (basePath.isNotEmpty() && full.startsWith(basePath) && full != basePath)
    {
        auto rest = full.substring(basePath.length()).replaceCharacter('\\', '/');
        name = (leaveBaseName ? juce::String() : base.getFileName()) + rest;
        if (name.startsWithChar('/'))
            name = name.substring(1);
    }
    else
        name = file.getFileName();
    builder.addFile(file, 9, name);

    std::vector<juce::File> maps, samples;
    instrument.findDepenencies(maps, samples, true);
    auto const instrumentPath = library->toRelative(file, Resource::Library).toStdString();
    for (auto const& map : maps)
    {
        // The caller keeps this set across calls, so a map or samples file shared by several
        // instruments is packed once.
        if (added.count(map) != 0)
            continue;
        if (map.getFullPathName().isEmpty() || !map.existsAsFile())
        {
            log().error("Missing resource samples map \"{0}\" on instrument \"{1}\"",
                        library->toRelative(map, Resource::SampleMaps).toStdString(), instrumentPath);
            // The builder already holds the instrument at this point, so after a throw it is only
            // partly filled.
            throw std::runtime_error("Export Failed");
        }
        builder.addFile(map, 9, "__MAPS__" + relativeOrName(*library, map, Resource::SampleMaps));
        added.insert(map);
    }
    for (auto const& sample : samples)
    {
        if (added.count(sample) != 0)
            continue;
        if (sample.getFullPathName().isEmpty() || !sample.existsAsFile())
        {
            log().error("Missing resource samples \"{0}\" on instrument \"{1}\"",
                        library->toRelative(sample, Resource::Samples).toStdString(), instrumentPath);
            throw std::runtime_error("Export Failed");
        }
        auto const entry = "__SAMPLES__" + relativeOrName(*library, sample, Resource::Samples);
        // The builder takes ownership of the stream. A stream has no file date, so it is passed
        // along here; addFile() takes it from the file itself.
        if (encryptSamples)
            builder.addEntry(new Monolithic::EnrypterStream(sample, {}), 9, entry, sample.getLastModificationTime());
        else
            builder.addFile(sample, 9, entry);
        added.insert(sample);
    }
}

juce::File Importer::stagingFolderFor(juce::File const& package)
{
    auto* library = lib::instance();
    if (library == nullptr)
        return {};
    // Lies in the working directory, beside "Library". The name depends only on the package's, so
    // "Keys.zip" gives ".import Keys" each time and a later import finds what an earlier one left.
    return library->getRoot(Resource::Library).getSiblingFile(".import " + package.getFileNameWithoutExtension());
}

juce::Result Importer::native(juce::File const& package, juce::File const& folder, IProgress* reporter,
                              double* progress, kormi::ArchiveLimits const& limits)
{
    // Each failure return goes through here, so what the caller receives is also in the log.
    auto fail = [](juce::String const& text) {
        log().error("{0}", text.toStdString());
        return juce::Result::fail(text);
    };
    auto* library = lib::instance();
    if (library == nullptr)
        return fail("The sampler's library is not available to import " + package.getFullPathName());
    if (!package.existsAsFile())
        return fail("The package " + package.getFullPathName() + " does not exist");
    juce::ZipFile zip(package);
    int const count = zip.getNumEntries();
    // Also catches a file that is no ZIP archive, since juce::ZipFile then lists no entries.
    if (count <= 0)
        return fail("The package " + package.getFullPathName() + " holds nothing that can be read");
    if (auto const checked = limits.check(zip, package.getFileName()); checked.failed())
        return fail("Refusing package " + package.getFullPathName() + ": " + checked.getErrorMessage());

    // Every entry is unpacked aside first, and moved into place only once all of them are
    // complete: a refusal, a limit or a full disk leaves nothing of the package behind,
    // and no temporary file ever lies among the library's files.
    auto const staging = stagingFolderFor(package);
    // The false keeps the deletion from following symbolic links out of the folder.
    if (staging.exists() && !staging.deleteRecursively(false))
        return fail("Failed to remove " + staging.getFullPathName());
    if (!staging.createDirectory())
        return fail("Failed to create " + staging.getFullPathName());
    // Removes the staging folder on every way out below, early returns included. After a
    // successful import the files have already been moved out of it.
    struct Removal
    {
        juce::File folder;
        ~Removal() { folder.deleteRecursively(false); }
    } const removal { staging };

    std::vector<std::pair<juce::File, juce::File>> moves; // staged file, its place
    std::vector<juce::File> written;
    juce::File firstSamples;
    // One allowance for the whole package, handed to each unpackEntry() call in turn.
    juce::int64 totalLeft = limits.totalBytes;
    for (int i = 0; i < count; ++i)
    {
        auto const* entry = zip.getEntry(i);
        auto const name = entry->filename;
        juce::File target;
        juce::String stagedPath;
        bool known = true;
        bool isSamples = false;
        // The reader keeps a name's bytes as they are stored; text that is not UTF-8 (an
        // overlong form or a surrogate included) would be read past its end by the string
        // operations below.
        if (!kormi::isWellFormed(name))
        {
            log().error("Refusing package entry {0}: its name is not UTF-8", kormi::wellFormed(name).toStdString());
            known = false;
        }
        else if (name.endsWith("oinst"))
        {
            target = safeTarget(folder, name);
            // Each kind is staged in a subfolder of its own, so an instrument and a map with the
            // same relative name do not overwrite each other.
            stagedPath = "instruments/" + name;
        }
        else if (name.startsWith("__MAPS__"))
        {
            // The prefix has 8 characters, so "__MAPS__/Keys/a.map" has its "/" at index 8 and
            // "Keys/a.map" from 9. The length test asks for at least one character after the
            // slash. "__SAMPLES__" has 11, hence 11 and 12 below.
            target = name.length() > 9 && name[8] == '/'
                         ? safeTarget(library->getRoot(Resource::SampleMaps), name.substring(9))
                         : juce::File();
            stagedPath = "maps/" + name.substring(9);
        }
        else if (name.startsWith("__SAMPLES__"))
        {
            isSamples = true;
            target = name.length() > 12 && name[11] == '/'
                         ? safeTarget(library->getSamplesDirectory(), name.substring(12))
                         : juce::File();
            stagedPath = "samples/" + name.substring(12);
        }
        else
            known = false;

        juce::File staged;
        if (known && target != juce::File())
            staged = safeTarget(staging, stagedPath);
        // A refusal skips this entry alone and the loop goes on. Names of no known kind are
        // already out by now and are passed over without a log line.
        if (known && (target == juce::File() || staged == juce::File() || entry->isSymbolicLink))
        {
            log().error("Refusing package entry {0}", name.toStdString());
            known = false;
        }
        if (known)
        {
            if (!name.endsWith("oinst") && target.exists())
                log().info("Overwriting {0} as it already exists", name.substring(isSamples ? 12 : 9).toStdString());
            if (!staged.getParentDirectory().createDirectory())
                return fail("Failed to create " + staged.getParentDirectory().getFullPathName());
            if (auto const unpacked = kormi::unpackEntry(zip, i, staged, limits, totalLeft); unpacked.failed())
                return fail("Refusing package " + package.getFullPathName() + ": " + unpacked.getErrorMessage());
            // Gives the file the date recorded in the package rather than that of the import.
            staged.setLastModificationTime(entry->fileTime);
            // A name the package holds twice: its last entry is the one that stays.
            if (std::none_of(moves.begin(), moves.end(), [&staged](auto const& m) { return m.first == staged; }))
            {
                moves.emplace_back(staged, target);
                written.push_back(target);
            }
            // Only the first samples file, in package order, decides below whether the imported
            // files become read-only.
            if (isSamples && firstSamples == juce::File())
                firstSamples = target;
        }
        // Skipped entries count as well: after the second of 4 the value is 0.5. It reaches 1.0
        // once all are unpacked, before the files are moved into place.
        double const fraction = double(i + 1) / double(count);
        if (reporter != nullptr)
            reporter->value(fraction);
        if (progress != nullptr)
            *progress = fraction;
    }

    juce::String error;
    if (!moveIntoPlace(moves, error))
        return fail("The package " + package.getFullPathName() + " was not imported whole: " + error);

    // Tested after the move, as firstSamples names the final place. If that file is encrypted,
    // everything written, instruments and maps included, loses its write permission.
    if (firstSamples != juce::File() && firstSamples.existsAsFile() && Monolithic::isEncrypted(firstSamples, nullptr))
        for (auto const& f : written)
            if (f.existsAsFile())
            {
                struct stat info
                {};
                // The mask clears the write bits and keeps read and execute as they were: 0644
                // becomes 0444. A file whose mode cannot be read is left alone.
                if (::stat(f.getFullPathName().toRawUTF8(), &info) == 0)
                    ::chmod(f.getFullPathName().toRawUTF8(), info.st_mode & 0555);
            }
    return juce::Result::ok();
}
} // namespace ombrix
