/*
 * Keeps a map of the bundle folders found on disk and translates between a bundle id plus resource
 * kind and a folder, in both directions. The constructor hooks the registry to the settings
 * manager and to Resource, but the scan happens in reset(), called directly or when the
 * bundles_directory setting changes. reset() first tidies the root folder, then makes a Bundle for
 * a sub-folder with a usable info.json. The two lookups read that map and let Bundle::of pick the
 * kind's folder.
 */
#include "vantelo/bundles/Bundles.h"

#include "kormi/JSON.h"
#include "kormi/SafePath.h"
#include "vantelo/settings/Options.h"

#include <spdlog/spdlog.h>

namespace vantelo
{
namespace
{
char const* const kInfoFile = "info.json";
char const* const kKeyId = "id";
char const* const kKeyName = "name";
char const* const kKeyDistinctiveName = "distinctive_name";

bool hasNoChild(juce::File const& folder)
{
    // Hidden files count too, so a folder holding one is not empty.
    return folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*") == 0;
}

void deleteWhenEmpty(juce::File const& folder)
{
    // The directory test keeps a plain file of that name, which also has no children, from being
    // deleted.
    if (folder.isDirectory() && hasNoChild(folder))
        folder.deleteFile();
}
} // namespace

Bundle::Bundle(juce::File folder, juce::String id, juce::String name, juce::String distinctiveName)
    : m_folder(std::move(folder)), m_id(std::move(id)), m_name(std::move(name)),
      m_distinctiveName(std::move(distinctiveName))
{
}

juce::String Bundle::folderName(int type)
{
    // The position is the numeric kind (9 gives "songs", 16 "bundles"), so the order must follow
    // Resource::Type.
    static char const* const names[] = { "styles",   "presets", "programs", "",      "",       "",
                                         "",         "",        "",         "songs", "audio",  "audio_loops",
                                         "patterns", "banks",   "lyrics",   "pads",  "bundles" };
    return type >= 0 && type < Resource::kCount ? juce::String(names[type]) : juce::String();
}

juce::File Bundle::of(Resource::Type type) const
{
    auto const name = folderName(type);
    return name.isEmpty() ? m_folder : m_folder.getChildFile(name);
}

Bundles::Bundles()
{
    if (auto* manager = Settings::Manager::instance())
        manager->addListener(this); // adding twice does nothing
    Resource::setBundleResolver(this);
}

Bundles::~Bundles()
{
    // A resolver installed later by someone else stays in place.
    if (Resource::getBundleResolver() == this)
        Resource::setBundleResolver(nullptr);
    if (auto* manager = Settings::Manager::instance())
        manager->removeListener(this);
    m_bundles.clear();
}

void Bundles::reset()
{
    // Cleared before the early returns, so an empty or missing directory leaves no stale bundles.
    // Pointers to Bundle objects do not survive this call.
    m_bundles.clear();

    auto const path = Settings::getString(Settings::Id::bundles_directory);
    if (path.isEmpty())
        return;
    // A relative path starts at the working directory; an absolute one is taken as it is.
    auto const root = juce::File::getCurrentWorkingDirectory().getChildFile(path);
    if (!root.exists())
        return;

    auto const imported = root.getChildFile("imported");
    if (imported.isDirectory())
    {
        // Runs before the scan so that moved bundles register in the same pass. A child that
        // cannot be moved keeps "imported" from being deleted.
        for (auto const& child : imported.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
            child.moveFileTo(root.getChildFile(child.getFileName()));
        deleteWhenEmpty(imported);
    }
    deleteWhenEmpty(root.getChildFile("library"));
    deleteWhenEmpty(root.getChildFile("encrypted"));

    for (auto const& folder : root.findChildFiles(juce::File::findDirectories, false, "*"))
    {
        auto const info = folder.getChildFile(kInfoFile);
        if (!info.existsAsFile())
            continue;
        auto const json = kormi::readJSON(info);
        // Null unless the JSON is an object. The pointer is owned by json and lives for this
        // iteration.
        auto* object = json.getDynamicObject();
        if (object == nullptr || !object->hasProperty(kKeyId) || !object->hasProperty(kKeyName))
        {
            spdlog::error("Potential bundle {0} has been ignored as info.json file is invalid",
                          folder.getFileName().toStdString());
            continue;
        }
        // Stored paths carry the id as one step ("@/Bundle/<id>/..."): only a plain name can come back.
        auto const id = object->getProperty(kKeyId).toString();
        if (!kormi::isPlainName(id))
        {
            spdlog::error("Potential bundle {0} has been ignored as its id \"{1}\" is not a plain name",
                          folder.getFileName().toStdString(), id.toStdString());
            continue;
        }
        auto const name = object->getProperty(kKeyName).toString();
        auto bundle = std::make_unique<Bundle>(
            folder, id, name,
            object->hasProperty(kKeyDistinctiveName) ? object->getProperty(kKeyDistinctiveName).toString() : name);
        m_bundles.emplace(id, std::move(bundle)); // an id already present keeps its first bundle
    }
}

void Bundles::onPropertyChanged(unsigned int id, juce::var const&)
{
    if (id == Settings::Id::bundles_directory)
        reset();
}

juce::File Bundles::bundleFolder(juce::String const& id, Resource::Type type) const
{
    auto const found = m_bundles.find(id);
    // An unknown id gives an empty File.
    return found == m_bundles.end() ? juce::File() : found->second->of(type);
}

bool Bundles::findBundle(juce::File const& file, Resource::Type type, juce::String& id, juce::File& folder) const
{
    for (auto const& [bundleId, bundle] : m_bundles)
    {
        // For kinds without a folder name this is the bundle folder, so any file inside the bundle
        // matches.
        auto const kindFolder = bundle->of(type);
        if (file == kindFolder || file.isAChildOf(kindFolder))
        {
            id = bundleId;
            folder = kindFolder;
            return true;
        }
    }
    // id and folder are left untouched.
    return false;
}
} // namespace vantelo
