/*
 * Joins a fixed name to the platform's documents folder, so the path may not exist yet.
 */
#include "vantelo/settings/UserFolder.h"

#include "kormi/platform/Folders.h"

namespace vantelo
{
juce::File getAppUserDirectory()
{
    return kormi::platform::documentsFolder().getChildFile("vantelo");
}
} // namespace vantelo
