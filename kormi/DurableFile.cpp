#include "kormi/DurableFile.h"

#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace kormi
{
namespace
{
std::mutex gObserverLock;
std::function<void(juce::File const&)> gObserver;
} // namespace

void setSyncObserver(std::function<void(juce::File const&)> observer)
{
    std::lock_guard<std::mutex> lock(gObserverLock);
    gObserver = std::move(observer);
}

bool syncToDisk(juce::File const& file)
{
    {
        std::lock_guard<std::mutex> lock(gObserverLock);
        if (gObserver)
            gObserver(file);
    }
    int const fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool const synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool replaceTargetDurably(juce::TemporaryFile& temp)
{
    if (!syncToDisk(temp.getFile()) || !temp.overwriteTargetFileWithTemporary())
        return false;
    // The new name is in place; flushing the folder makes it survive a power cut too.
    // A folder that cannot be flushed leaves a complete file all the same.
    syncToDisk(temp.getTargetFile().getParentDirectory());
    return true;
}
} // namespace kormi
