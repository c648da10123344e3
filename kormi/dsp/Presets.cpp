/*
 * Keeps an effect's presets in one list in memory, filled from a factory and a user JSON file, and
 * writes only the user presets back. chooseFolders sets the shared folders; initialise then builds
 * both paths and loads them, and must run before save, which needs the stored processor. save and
 * remove change only the list and note user changes in m_changed; the disk is touched when
 * writeUserFile or writeUserFileIfChanged is called. m_userFileRead decides whether writing is
 * permitted.
 */
#include "kormi/dsp/Presets.h"
#include "kormi/Strings.h"

#include "kormi/JSON.h"

#include <algorithm>

namespace kormi::dsp
{
namespace
{
constexpr char const* nameKey = "name";
constexpr char const* stateKey = "state";
constexpr char const* fileSuffix = "_presets.json";
} // namespace

juce::File Presets::m_workingDirectory_S[2];

void Presets::chooseFolders(juce::File const& resources, juce::File const& appSupport, juce::File const& devRoot)
{
    auto factoryFolder = resources.getChildFile("dsp").getChildFile("presets");
    // The development folder is taken without a test; if it is missing too, load finds no file and
    // the list simply has no factory presets.
    if (resources.getFullPathName().isEmpty() || !factoryFolder.exists())
        factoryFolder = devRoot.getChildFile("Setup").getChildFile("dsp").getChildFile("presets");
    auto const userFolder = appSupport.getChildFile("dsp").getChildFile("presets");
    userFolder.createDirectory();
    m_workingDirectory_S[factory] = factoryFolder;
    m_workingDirectory_S[user] = userFolder;
}

juce::String Presets::fileNameFor(juce::String const& processorName)
{
    return processorName.toLowerCase().replace(" ", "_") + fileSuffix;
}

Presets& Presets::initialise(juce::AudioProcessor* processor)
{
    m_processor = processor;
    auto const fileName = fileNameFor(processor->getName());
    // An unset folder must give an empty File here, because load and writeUserFile test for an
    // empty path.
    for (auto author : { factory, user })
        m_files[author] = m_workingDirectory_S[author].getFullPathName().isEmpty()
                              ? juce::File()
                              : m_workingDirectory_S[author].getChildFile(fileName);

    // Each file is read on its own: a broken factory file, or no factory folder, must
    // not hide the user's presets (nor let a later write replace them).
    m_presets.clear();
    m_changed = false;
    load(m_files[factory], factory);
    m_userFileRead = !m_files[user].getFullPathName().isEmpty() && load(m_files[user], user);
    return *this;
}

// Adds the file's presets, all or none; false when the file is there but is not an array.
// The literal null is what the writer leaves when there are no user presets.
bool Presets::load(juce::File const& file, Author author)
{
    // A missing file counts as read: for the user folder this leaves m_userFileRead true, so the
    // first write can create the file.
    if (file.getFullPathName().isEmpty() || !file.exists())
        return true;

    auto const text = kormi::loadText(file);
    // Tested before parsing, since null is no array and would otherwise make initialise block
    // later writes to the user file.
    if (text.trim() == "null")
        return true;
    juce::var parsed;
    if (kormi::parseJSON(text, parsed).failed() || !parsed.isArray())
        return false;

    for (auto const& element : *parsed.getArray())
    {
        auto preset = std::make_unique<Preset>();
        preset->author = author;
        preset->name = element.hasProperty(nameKey) ? element[nameKey].toString() : juce::String("?");
        if (element.hasProperty(stateKey))
            preset->state.loadFromHexString(element[stateKey].toString());
        m_presets.push_back(std::move(preset));
    }
    return true;
}

// The name must come without the prefix: "Hall" finds the user preset stored as "U: Hall", while
// "U: Hall" does not, as it is compared with the stripped "Hall".
Presets::Preset* Presets::find(juce::String const& name, Author author)
{
    for (auto& preset : m_presets)
    {
        auto stored = preset->name;
        if (stored.startsWith(userPrefix))
            stored = stored.replace(userPrefix, "");
        if (stored == name && preset->author == author)
            return preset.get();
    }
    return nullptr;
}

Presets::Preset* Presets::save(juce::String const& name, Author author)
{
    m_changed = true;
    if (auto* existing = find(name, author))
    {
        existing->state.reset();
        m_processor->getStateInformation(existing->state);
        return existing;
    }

    auto preset = std::make_unique<Preset>();
    preset->name = author == user ? userPrefix + name : name;
    preset->author = user;
    m_processor->getStateInformation(preset->state);
    // The address is taken before the move empties preset; it stays valid through growth and
    // sorting, which move the owning pointers and not the Preset objects.
    auto* added = preset.get();
    m_presets.push_back(std::move(preset));

    std::stable_sort(m_presets.begin(), m_presets.end(), [](auto const& a, auto const& b) {
        if (a->author != b->author)
            return a->author < b->author;
        return a->name.compare(b->name) < 0;
    });
    return added;
}

void Presets::remove(int index)
{
    if (index >= 0 && index < size())
    {
        // The author is read before erase destroys the preset. Removing a factory preset raises no
        // change, so it comes back at the next initialise.
        m_changed = m_changed || m_presets[(size_t) index]->author == user;
        m_presets.erase(m_presets.begin() + index);
    }
}

Presets::Preset* Presets::at(int index) const
{
    return index >= 0 && index < size() ? m_presets[(size_t) index].get() : nullptr;
}

bool Presets::writeUserFile() const
{
    auto const& target = m_files[user];
    if (target.getFullPathName().isEmpty() || !m_userFileRead)
        return false;

    // An empty array, not null, when no user preset is left: the file stays a list.
    juce::var collection = juce::Array<juce::var>();
    for (auto const& preset : m_presets)
    {
        if (preset->author != user)
            continue;
        auto* object = new juce::DynamicObject();
        object->setProperty(nameKey, preset->name);
        object->setProperty(stateKey,
                            juce::String::toHexString(preset->state.getData(), (int) preset->state.getSize(), 0));
        collection.append(juce::var(object));
    }
    target.getParentDirectory().createDirectory();
    return writeJSON(target, collection);
}

bool Presets::writeUserFileIfChanged()
{
    if (!m_changed)
        return false;
    // A failed write keeps m_changed set, so the next call tries again.
    if (!writeUserFile())
        return false;
    m_changed = false;
    return true;
}
} // namespace kormi::dsp
