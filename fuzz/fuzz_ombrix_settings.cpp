// The sampler's settings file ("ombrix.settings") as every plug-in instance loads it
// when the library starts; what a load makes of it, save writes and the next load
// reads back the same.
#include "FuzzSupport.h"

#include "ombrix/Settings.h"

namespace
{
using namespace ombrix::Settings;

juce::File settingsFile()
{
    return getOptions().getDefaultFile();
}

// Flattens the settings into one list of strings, the fixed ids first in id order and then the
// free properties as "key=value". StringArray compares element by element, so a changed order
// counts as a difference too.
juce::StringArray snapshot(Manager& manager)
{
    juce::StringArray values;
    for (int id = 0; id < total_elements; ++id)
        values.add(getValue(id).toString());
    auto const& free = manager.getDynamicProperties().getAllProperties();
    for (int i = 0; i < free.size(); ++i)
        values.add(free.getAllKeys()[i] + "=" + free.getAllValues()[i]);
    return values;
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    // Without a file left by an earlier run, the first manager has nothing to load, and the
    // "defaults" seed holds no leftovers.
    settingsFile().deleteFile();
    settingsFile().getParentDirectory().createDirectory();
    {
        Manager manager;
        manager.save();
    }
    seeds.add("defaults", settingsFile().loadFileAsString());
    {
        Manager manager;
        Manager::setValue(ui_zsf, 125);
        Manager::setValue(ui_slider_sensitivity, 0.75);
        Manager::setValue(lib_samples_directory, "/samples/here");
        // A free property outside the fixed ids, with quotes and angle brackets in its value, so
        // the seed also covers text that a writer may have to escape.
        manager.getDynamicProperties().setValue("window", "<bounds x=\"1\"/>");
        manager.save();
    }
    seeds.add("changed", settingsFile().loadFileAsString());
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    auto const file = settingsFile();
    file.getParentDirectory().createDirectory();
    if (!file.replaceWithData(data, size))
        fail("cannot write the settings file");
    juce::StringArray first;
    {
        // The snapshot is taken before the save, so it holds what the load made of the input. The
        // block ends this manager before the next one loads the file it saved.
        Manager manager;
        first = snapshot(manager);
        check(manager.save(), "loaded settings cannot be saved");
    }
    Manager manager;
    check(snapshot(manager) == first, "saved settings read back different");
}
