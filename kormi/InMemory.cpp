#include "kormi/InMemory.h"

#include <sys/stat.h>

namespace kormi
{
InMemory::Identity InMemory::identityOf(juce::File const& file)
{
    Identity id;
    auto const path = file.getFullPathName();
    struct stat info
    {};
    if (path.isEmpty() || ::stat(path.toRawUTF8(), &info) != 0)
        return id;
    id.device = static_cast<uint64_t>(info.st_dev);
    id.inode = static_cast<uint64_t>(info.st_ino);
    id.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + static_cast<int64_t>(info.st_mtim.tv_nsec);
    id.size = static_cast<int64_t>(info.st_size);
    return id;
}
} // namespace kormi
