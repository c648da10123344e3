// The settings file ("vantelo.settings") as Settings::Manager::create loads it; what
// a load makes of it, save writes and the next load reads back the same.
#include "FuzzSupport.h"

#include "vantelo/settings/Json.h"
#include "vantelo/settings/Manager.h"

#include <cstdio>
#include <cstring>

namespace
{
using namespace vantelo::Settings;

// The folder options that create() makes folders for: a stored absolute path there
// would have the harness create folders anywhere on the machine.
constexpr unsigned kFolderOptions[] = { Id::styles_directory,   Id::pads_directory,        Id::songs_directory,
                                        Id::banks_directory,    Id::presets_directory,     Id::programs_directory,
                                        Id::audio_directory,    Id::audio_loops_directory, Id::lyrics_directory,
                                        Id::patterns_directory, Id::bundles_directory };

bool createsFoldersOutsideScratch(juce::File const& file)
{
    // Read as the manager reads it; a file it cannot read leaves the default folders.
    juce::StringPairArray stored(false);
    if (readPropertiesFile(file, stored).isNotEmpty())
        return false;
    auto const scratch = fuzz::scratchFile({}).getFullPathName();
    for (auto id : kFolderOptions)
    {
        auto const text = stored[gSettingsOptions[id].key];
        if (text.isNotEmpty() && juce::File::isAbsolutePath(text)
            && (text.contains("..") || !juce::File(text).isAChildOf(juce::File(scratch))))
            return true;
    }
    return false;
}

juce::StringPairArray snapshot(Manager& manager)
{
    juce::StringPairArray values;
    for (unsigned id = 0; id < kOptionsCount; ++id)
        if (!gSettingsOptions[id].isReserved())
            values.set(gSettingsOptions[id].key, getString(id));
    auto const& free = manager.getProperties().getAllProperties();
    for (int i = 0; i < free.size(); ++i)
        values.set("free:" + free.getAllKeys()[i], free.getAllValues()[i]);
    return values;
}

void resetFiles()
{
    Manager::getFile().deleteFile();
    Manager::getFile().withFileExtension("jconfig").deleteFile();
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    resetFiles();
    auto manager = Manager::create();
    manager->finalise();
    for (auto id : kFolderOptions)
        manager->setValue(id, juce::String());
    auto add = [&](juce::String const& name) {
        manager->save();
        juce::MemoryBlock bytes;
        Manager::getFile().loadFileAsData(bytes);
        seeds.add(name, bytes);
    };
    add("defaults");
    manager->setValue(Id::style_events_filter, juce::String("<EventsFilter Notes=\"1\" Volume=\"1\"/>"));
    manager->setValue(Id::debug_log, 1);
    manager->getProperties().setValue("ui::window_bounds", "10 20 800 600");
    manager->getProperties().setValue("text_with_markup", "a < b & c > d");
    add("changed");
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    resetFiles();
    auto const file = Manager::getFile();
    file.getParentDirectory().createDirectory();
    if (!file.replaceWithData(data, size))
        fail("cannot write the settings file");
    if (createsFoldersOutsideScratch(file))
        return;

    juce::StringPairArray first;
    bool keptAside = false;
    {
        auto manager = Manager::create();
        manager->finalise();
        for (unsigned id :
             { Id::vst_directories, Id::vst3_directories, Id::audio_unit_directories, Id::style_events_filter })
            (void) manager->getXmlValueWithDefault(id);
        first = snapshot(*manager);
        keptAside = manager->isKeepingUnreadableFile();
        check(manager->save(), "loaded settings cannot be saved");
    }
    auto manager = Manager::create();
    if (keptAside)
    {
        // An unreadable file stays as it is until the user changes a setting: the save
        // writes nothing, and the next start finds it unreadable again.
        juce::MemoryBlock bytes;
        file.loadFileAsData(bytes);
        check(bytes.getSize() == size && (size == 0 || std::memcmp(bytes.getData(), data, size) == 0),
              "an unreadable settings file was overwritten");
        check(manager->isKeepingUnreadableFile(), "an unreadable settings file reads on the second start");
        return;
    }
    auto const second = snapshot(*manager);
    if (second != first)
    {
        for (auto const& key : first.getAllKeys())
            if (second[key] != first[key])
                std::fprintf(stderr, "%s: [%s] -> [%s]\n", key.toRawUTF8(), first[key].toRawUTF8(),
                             second[key].toRawUTF8());
        fail("saved settings read back different");
    }
}
