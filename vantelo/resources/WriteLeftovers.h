#pragma once

#include <juce_core/juce_core.h>

namespace vantelo
{
/*  The temporary files that writes cut short left behind (kormi::isWriterTemporaryName):
    a save of ours writes its copy beside the target and moves it into place, so a
    process killed in between leaves the copy, never half a target. At start, before
    anything reads the folders (the banks pick their first bank there), no write of
    ours is under way, and the copies go. Any thread; touches the disk.
*/
class WriteLeftovers
{
public:
    WriteLeftovers() = delete;

    /*  Deletes the writers' temporary files in deep and all their sub-folders (links not
        followed) and in the direct entries of shallow, logging each. Folders that do not
        exist are skipped; a file that cannot be deleted is logged and left. Returns how
        many were deleted.
    */
    static int remove(juce::Array<juce::File> const& deep, juce::Array<juce::File> const& shallow);

    /** remove() over every kind's working folder (deep) and the application's own folder
        and the settings file's folder (shallow): where our writers write. */
    static int removeAtStart();
};
} // namespace vantelo
