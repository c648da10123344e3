#include "vantelo/resources/WriteLeftovers.h"

#include "kormi/WriterTemporary.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/settings/Manager.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace vantelo
{
namespace
{
namespace write_leftovers
{
int removeIn(juce::File const& folder, bool recursive)
{
    if (!folder.isDirectory())
        return 0;
    // Hidden entries are listed too: juce::File::replaceWithText's copies are hidden.
    int removed = 0;
    for (auto const& entry :
         juce::RangedDirectoryIterator(folder, recursive, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
    {
        auto const file = entry.getFile();
        if (!kormi::isWriterTemporaryName(file.getFileName()))
            continue;
        if (file.deleteFile())
        {
            spdlog::info("Removed {0}, left by a write that did not finish", file.getFullPathName().toStdString());
            ++removed;
        }
        else
            spdlog::warn("Cannot remove {0}, left by a write that did not finish",
                         file.getFullPathName().toStdString());
    }
    return removed;
}
} // namespace write_leftovers
} // namespace

int WriteLeftovers::remove(juce::Array<juce::File> const& deep, juce::Array<juce::File> const& shallow)
{
    int removed = 0;
    for (auto const& folder : deep)
        removed += write_leftovers::removeIn(folder, true);
    for (auto const& folder : shallow)
        removed += write_leftovers::removeIn(folder, false);
    return removed;
}

int WriteLeftovers::removeAtStart()
{
    juce::Array<juce::File> deep;
    for (auto const type : Resource::Types)
    {
        auto const folder = Resource::workingDirectory(type);
        if (folder.getFullPathName().isEmpty())
            continue;
        // A working folder inside another is walked with it.
        bool const covered = std::any_of(deep.begin(), deep.end(), [&folder](juce::File const& other) {
            return folder == other || folder.isAChildOf(other);
        });
        if (!covered)
            deep.add(folder);
    }
    juce::Array<juce::File> shallow { getAppSupportDirectory() };
    shallow.addIfNotAlreadyThere(Settings::getOptions().getDefaultFile().getParentDirectory());
    return remove(deep, shallow);
}
} // namespace vantelo
