/*
 * Converts the samples behind an instrument or a samples map to an audio format, or, with
 * validateOnly set, just checks that no live instance uses them. The file's extension picks the
 * path: a samples map leads to one samples file, an instrument to those of its layers' maps, and
 * both paths end in isFree or convertContainer. The caller holds the done set, so samples shared
 * by several files are attempted once as long as the same set is passed along. Failures are
 * reported through a false result, and most are logged where they occur.
 */
#include "ombrix/ui/LibraryComponent.h"

#include "ombrix/IProgress.h"
#include "ombrix/Instrument.h"
#include "ombrix/Log.h"
#include "ombrix/Ombrix.h"
#include "ombrix/Synth.h"

#include <stdexcept>

namespace ombrix::ui
{
namespace
{
namespace library_conversion
{
std::string relative(juce::File const& file, Resource root)
{
    auto* library = lib::instance();
    return (library != nullptr ? library->toRelative(file, root) : file.getFullPathName()).toStdString();
}

/** Whether a live instance plays samples; logs the refusal when one does. */
bool isFree(juce::File const& samples, std::vector<LibraryComponent::InUse> const& inUse)
{
    // Case is ignored, so Kick and kick count as one file even where the file system tells them
    // apart; the check then refuses rather than lets through.
    for (auto const& use : inUse)
        if (use.samples.getFullPathName().equalsIgnoreCase(samples.getFullPathName()))
        {
            log().critical("Failed to convert to audio format as samples file {0} is used by {1}",
                           relative(samples, Resource::Samples), relative(use.instrument, Resource::Library));
            return false;
        }
    return true;
}

/** Converts one samples file unless done holds it; false when it fails. */
bool convertContainer(juce::File const& samples, int format, IProgress* progress, std::set<juce::File>& done)
{
    if (done.count(samples) != 0)
        return true;
    // Entered before the attempt, so a file that fails is not tried again; a later call for it
    // returns true, and the failure shows only in the call that met it.
    done.insert(samples);
    Monolithic container(samples);
    auto const result = container.initialise();
    if (result.failed())
    {
        log().critical("{0}", result.getErrorMessage().toStdString());
        return false;
    }
    return container.convertToAudioFormat(format, progress);
}

/** The samples files of every map of every layer. */
std::vector<juce::File> samplesOf(Instrument const& instrument)
{
    std::vector<juce::File> files;
    for (auto const& layer : instrument.layers)
        for (auto const& map : layer->sounds.maps)
            if (map != nullptr && map->container != nullptr)
                files.push_back(map->container->getFile());
    return files;
}
} // namespace library_conversion
} // namespace

bool LibraryComponent::convertToAudioFormat(juce::File const& file, int format, IProgress* progress, bool validateOnly,
                                            std::set<juce::File>& done, std::vector<InUse> const& inUse)
{
    using namespace library_conversion;
    bool const instrument = file.getFileExtension().equalsIgnoreCase(".oinst");
    bool const samplesMap = file.getFileExtension().equalsIgnoreCase(".osamp");
    if (!instrument && !samplesMap)
        return false;
    if (validateOnly && progress != nullptr)
    {
        progress->title("Validating Request");
        progress->message("Please wait...");
    }

    if (samplesMap)
    {
        juce::MemoryBlock bytes;
        juce::FileInputStream in(file);
        if (!in.openedOk())
        {
            log().critical("Failed to open file {0}", file.getFullPathName().toStdString());
            return false;
        }
        in.readIntoMemoryBlock(bytes);
        Sounds::Map map;
        try
        {
            Instrument::read(nullptr, map, nullptr, static_cast<char const*>(bytes.getData()), (int) bytes.getSize());
        }
        catch (std::runtime_error const&)
        {
            // A map that does not read has no samples file; converting it fails below.
        }
        // Without a container the path is empty, which isFree matches only against a use whose
        // path is empty too.
        auto const samples = map.container != nullptr ? map.container->getFile() : juce::File();
        if (validateOnly)
            return isFree(samples, inUse);
        return convertContainer(samples, format, progress, done);
    }

    // The options are set first so that initialise() and read() both run with them.
    Instrument temporary;
    temporary.options = Instrument::noReadAhead;
    temporary.initialise();
    bool read = false;
    try
    {
        // Failure can come as a false result or as a std::runtime_error; a throw skips the
        // assignment, so both leave read false and share the logged exit.
        read = temporary.read(file);
    }
    catch (std::runtime_error const&)
    {
    }
    if (!read)
    {
        log().critical("Failed to read instrument {0}", file.getFullPathName().toStdString());
        return false;
    }
    auto const files = samplesOf(temporary);
    if (validateOnly)
    {
        for (auto const& samples : files)
            if (!isFree(samples, inUse))
                return false;
        return true;
    }
    bool result = true;
    // The call stands left of &&, so one failure does not stop the rest: outcomes true, false,
    // true still attempt three files and return false.
    for (auto const& samples : files)
        result = convertContainer(samples, format, progress, done) && result;
    return result;
}
} // namespace ombrix::ui
