// A bundle's "info.json" as the bundle registry reads it when it fills itself: every
// bundle it registers has an id that is a plain name (stored paths carry it as one step)
// and the folder the file was found in.
#include "FuzzSupport.h"

#include "kormi/SafePath.h"
#include "vantelo/bundles/Bundles.h"
#include "vantelo/settings/Manager.h"

namespace
{
juce::File bundlesFolder()
{
    return fuzz::scratchFile("bundles");
}

vantelo::Settings::Manager& settings()
{
    static auto manager = [] {
        auto made = vantelo::Settings::Manager::create();
        bundlesFolder().getChildFile("B").createDirectory();
        made->setValue(vantelo::Settings::Id::bundles_directory, bundlesFolder().getFullPathName());
        return made;
    }();
    return *manager;
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    seeds.add("plain", juce::String(R"j({"id":"com.maker.pop","name":"Pop","distinctive_name":"Pop (2)"})j"));
    seeds.add("numeric", juce::String(R"j({"id":42,"name":null})j"));
    seeds.add("slash", juce::String(R"j({"id":"a/b","name":"x"})j"));
    seeds.add("tilde", juce::String(R"j({"id":"~x","name":"x","resources":{"styles":["a.sty"]}})j"));
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    settings();
    auto const folder = bundlesFolder().getChildFile("B");
    folder.getChildFile("info.json").replaceWithData(data, size);

    vantelo::Bundles bundles;
    bundles.reset();
    check(bundles.m_bundles.size() <= 1, "more bundles than folders");
    for (auto const& [id, bundle] : bundles.m_bundles)
    {
        check(kormi::isPlainName(id), "a bundle id that is not a plain name was registered");
        check(bundle->m_id == id && bundle->m_folder == folder, "a bundle registered under another id or folder");
        check(bundles.bundleFolder(id, vantelo::Resource::Style) == folder.getChildFile("styles"),
              "the id does not lead back to its bundle");
    }
}
