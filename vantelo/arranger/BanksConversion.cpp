/*
 * Splits the old banks file into one file per bank, at most once for each support folder. The
 * marker is tested first and created last, so an early return on a parse error or an unset banks
 * folder, or a stop halfway, leaves the work to be done again at the next start.
 */
#include "vantelo/arranger/BanksConversion.h"
#include "kormi/Strings.h"

#include "kormi/JSON.h"
#include "vantelo/resources/Folders.h"
#include "kormi/IProgress.h"
#include "vantelo/arranger/Bank.h"
#include "vantelo/settings/Options.h"

#include <spdlog/spdlog.h>

namespace vantelo
{
namespace
{
constexpr char const* kOldFile = "memory_banks.json";
constexpr char const* kMarker = "memory_banks_v4_converted";
// Highest index accepted: 255 gives "Bank 256.json", while 256 is skipped.
constexpr int kMaxBankIndex = 255;
} // namespace

void convertMemoryBanks(IProgress* progress)
{
    auto const support = getAppSupportDirectory();
    auto const marker = support.getChildFile(kMarker);
    if (marker.existsAsFile())
        return;

    if (progress != nullptr)
        progress->message("Converting bank memories to the new format...");

    auto const old = support.getChildFile(kOldFile);
    if (!old.existsAsFile())
    {
        // With nothing to convert the marker is still made, so later starts end at the first test.
        marker.create();
        return;
    }

    juce::var root;
    auto const parsed = kormi::parseJSON(kormi::loadText(old), root, old.getFullPathName());
    if (parsed.failed())
    {
        spdlog::critical("Failed to read memory banks {0}: {1}", old.getFullPathName().toStdString(),
                         parsed.getErrorMessage().toStdString());
        return;
    }

    auto const folderPath = Settings::getString(Settings::Id::banks_directory);
    // A root without a "banks" array counts as converted: the loop is passed over and the marker
    // is made.
    if (auto const* banks = root.getProperty("banks", {}).getArray(); banks != nullptr)
    {
        if (!juce::File::isAbsolutePath(folderPath))
        {
            // Without a banks folder nothing can be written: keep the old file for the next start.
            spdlog::critical("Failed to convert memory banks {0}: the banks folder is not set",
                             old.getFullPathName().toStdString());
            return;
        }
        juce::File const folder(folderPath);
        for (auto const& element : *banks)
        {
            // A negative index would name a file such as "Bank -4.json": skipped like a missing one.
            auto const index = kormi::jsonInt(element.getProperty("index", {}), -1);
            if (index < 0 || index > kMaxBankIndex)
                continue;
            auto const memories = element.getProperty("memories", {});
            if (!memories.isArray())
                continue;
            // Indices count from 0 and file names from 1, so index 0 goes to "Bank 1.json". If two
            // elements share an index, the second works on the file the first has written.
            Bank bank(folder.getChildFile("Bank " + juce::String(index + 1) + ".json"));
            bank.readMemories(memories);
            bank.write();
        }
    }
    marker.create();
}
} // namespace vantelo
