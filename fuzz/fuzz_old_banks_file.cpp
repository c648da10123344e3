// The older single banks file "memory_banks.json" as the one-time conversion reads it
// into one file per bank. Whatever the bytes, the conversion ends without a fault and
// writes only bank files into the banks folder; each file it wrote reads as a bank.
#include "FuzzSupport.h"

#include "kormi/JSON.h"

#include "vantelo/resources/Folders.h"
#include "vantelo/arranger/Bank.h"
#include "vantelo/arranger/BanksConversion.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

namespace
{
juce::File banksFolder()
{
    return fuzz::scratchFile("banks");
}

// Puts the folders back to a known state before each input: what an earlier run left under these
// names goes, and the banks folder is made again empty. Files found there later can then only come
// from the current conversion.
void clear()
{
    auto const support = vantelo::getAppSupportDirectory();
    support.createDirectory();
    support.getChildFile("memory_banks_v4_converted").deleteRecursively();
    banksFolder().deleteRecursively();
    banksFolder().createDirectory();
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    vantelo::Bank::Slots slots;
    slots[1] = std::make_shared<vantelo::Bank::Memory>(vantelo::Resource::Style, "/Pop/Ballad.mid");
    slots[9] = std::make_shared<vantelo::Bank::Memory>(vantelo::Resource::Preset, "/Live set.json");
    // Bank::toJSON writes one bank on its own, so its "memories" are taken out and wrapped again
    // with an index, the shape the older file keeps in its "banks" array. bank(7) gives {"index":
    // 7, "memories": ...} with the same two memories as bank(0).
    auto const bank = [&](int index) {
        juce::var parsed;
        kormi::parseJSON(vantelo::Bank::toJSON(slots), parsed);
        return "{\"index\": " + juce::String(index)
               + ", \"memories\": " + juce::JSON::toString(parsed["memories"], true) + "}";
    };
    seeds.add("two-banks", "{\"banks\": [" + bank(0) + ", " + bank(7) + "]}");
    seeds.add("empty", juce::String("{\"banks\": []}"));
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    // Both settings objects are named locals, so they live until the function returns and span the
    // conversion and the checks after it. As unnamed temporaries they would end at once.
    vantelo::Settings::AutoReinstate const banks { vantelo::Settings::Id::banks_directory,
                                                   banksFolder().getFullPathName() };
    vantelo::Settings::AutoReinstate const styles { vantelo::Settings::Id::styles_directory,
                                                    fuzz::scratchFile("styles").getFullPathName() };
    clear();
    // Written only after clear(), which creates the support folder this file goes into.
    auto const old = vantelo::getAppSupportDirectory().getChildFile("memory_banks.json");
    if (!old.replaceWithData(data, size))
        fail("cannot write the old banks file");
    vantelo::convertMemoryBanks(nullptr);
    // The search is recursive and takes folders too, so a stray subfolder is caught by its name
    // and a file nested deeper by its parent.
    for (auto const& file : banksFolder().findChildFiles(juce::File::findFilesAndDirectories, true))
    {
        check(file.getParentDirectory() == banksFolder() && file.getFileName().startsWith("Bank ")
                  && file.hasFileExtension("json"),
              "the conversion wrote something other than a bank file into the banks folder");
        juce::var converted;
        // Parsing alone is not enough: a text such as [] parses but is an array, and fails here.
        check(kormi::parseJSON(file.loadFileAsString(), converted).wasOk() && converted.isObject(),
              "a converted bank file is not a JSON object");
    }
}
