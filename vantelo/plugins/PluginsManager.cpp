/*
 * Builds the list of plug-ins that can be offered and turns a description, a stored identity or a
 * stored object into an instance. initialise opens the scanner, fills m_descriptions from its
 * known list and creates the formats; the creation methods search both, so it has to run before
 * them. A stored object goes through the widest path: reuse of the current instance, a pool, the
 * legacy sampler's replacement, then a lookup by identity, which ends in the overload taking a
 * description. The createInstance overloads answer failure with a placeholder instead of null, and
 * stored settings are applied to whatever came out.
 */
#include "vantelo/plugins/PluginsManager.h"
#include "kormi/Strings.h"
#include "vantelo/plugins/KeptState.h"

#include "kormi/Deleter.h"
#include "kormi/JSON.h"
#include "kormi/XmlHelpers.h"
#include "kormi/platform/QuitRequest.h"
#include "vantelo/resources/Folders.h"
#include "kormi/IShowProgressAsync.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/midi/MidiInstrument.h"
#include "vantelo/audio/Absent.h"
#include "vantelo/plugins/MemoryPoolExclusive.h"
#include "vantelo/plugins/NativePluginFormat.h"
#include "vantelo/plugins/OmbrixInstrument.h"
#include "vantelo/plugins/SFInstrument.h"
#include "vantelo/plugins/VtechoInstrument.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"

#include <spdlog/spdlog.h>

#include <type_traits>

#include <algorithm>

namespace vantelo
{
namespace
{
// Must equal the name JUCE's VST3 format reports, because audioPluginFormat finds the format by
// comparing names.
const char* const vst3FormatName = "VST3";

bool isSoundfontIdentity(juce::String const& format, PluginId const& id)
{
    // Either number is enough, but the format must fit too: the same uid under a third format name
    // is not taken for a SoundFont.
    return (format == NativePluginFormat::formatName || format == vst3FormatName)
           && (id.uid == PluginsManager::soundfontUid || id.uniqueId == PluginsManager::soundfontUniqueId);
}

/** Rate and block size a new instance starts with: the prepared engine's, else 0 and 0. */
std::pair<double, int> creationDetails()
{
    // An engine that exists but is not prepared counts as no engine, so its rate and block size
    // are not read too early.
    if (auto* engine = Highlander<AudioEngine>::m_pInstance.load(); engine != nullptr && engine->isEnginePrepared())
        return { engine->AudioSource::getSampleRate(), engine->AudioSource::getBlockSize() };
    return { 0.0, 0 };
}

// Adds to the set without clearing it. Numbers may be stored as text: ["12", 34, 12] adds 12 and
// 34, as the set drops the repeat.
void readIntegers(juce::var const& root, char const* key, std::set<int>& into)
{
    auto const* array = root.getProperty(key, {}).getArray();
    // A missing key, a value that is not an array and a root that is not an object all end here,
    // with the set left as it was.
    if (array == nullptr)
        return;
    for (auto const& element : *array)
        into.insert(element.isString() ? element.toString().getIntValue() : kormi::jsonInt(element, 0));
}
} // namespace

PluginsManager::PluginsManager() : m_dpiAwareness(std::make_unique<DpiAwareness>())
{
    // Paired with uninstall in the destructor, so the short-lived manager in
    // createOmbrixForIPCAnyTime is installed just as long as it exists.
    install(this);
    readDpiAwareness();
}

PluginsManager::~PluginsManager()
{
    uninstall(this);
}

// The file is optional: without it the three sets stay empty. Text that does not parse is logged
// and also leaves them empty, and construction goes on.
void PluginsManager::readDpiAwareness()
{
    auto const file = getAppSupportDirectory().getChildFile(dpiAwarenessFileName);
    if (!file.existsAsFile())
        return;

    juce::var root;
    if (auto const result = kormi::parseJSON(kormi::loadText(file), root, file.getFullPathName()); result.failed())
    {
        spdlog::critical("Failed to read plug-ins dpi awareness");
        return;
    }
    readIntegers(root, "VST", m_dpiAwareness->vst);
    readIntegers(root, "VST3", m_dpiAwareness->vst3);
    readIntegers(root, "AudioUnit", m_dpiAwareness->audioUnit);
}

void PluginsManager::initialise(bool)
{
    // The known list is read by populatePluginsDescriptions, so the scanner is opened first.
    m_scanner.open();
    m_scanner.installCustomScanner();
    populatePluginsDescriptions();

    // Keeps a second call from adding the formats twice.
    if (m_formats.empty())
    {
        m_formats.push_back(std::make_unique<juce::VST3PluginFormat>());
        m_formats.push_back(std::make_unique<NativePluginFormat>());
    }

    // The default folder is written just when the setting holds no XML yet, so folders chosen
    // earlier survive. It comes before readSoundfontsFile, and without a settings manager it is
    // skipped.
    if (auto* settings = Settings::Manager::m_pInstance.load();
        settings != nullptr && Settings::getXml(Settings::Id::soundfont_directories) == nullptr)
    {
        auto const folder = getAppUserDirectory().getChildFile("soundfonts");
        auto xml = kormi::toXmlElement(Settings::gSettingsOptions[Settings::Id::soundfont_directories].key, "directory",
                                       { folder.getFullPathName() });
        settings->setValue(Settings::Id::soundfont_directories, xml.get());
    }

    readSoundfontsFile();
}

// Rebuilds m_descriptions from nothing: the scanned plug-ins in sorted order, then the built
// native kinds, with the legacy sampler put in front of both. Pointers or references to the old
// elements must not be kept across a call.
void PluginsManager::populatePluginsDescriptions()
{
    std::vector<juce::PluginDescription> known;
    for (auto const& type : m_scanner.getKnownList().getTypes())
        known.push_back(type);
    // Sorts by maker, then by name, both ignoring case. With "acme"/"Zed" and "Acme"/"Alpha" the
    // makers compare as 0, so the names decide and Alpha comes first. Equal entries must give
    // false both ways, as std::sort requires, hence the strict "< 0".
    std::sort(known.begin(), known.end(), [](auto const& a, auto const& b) {
        if (const int byMaker = a.manufacturerName.compareIgnoreCase(b.manufacturerName); byMaker != 0)
            return byMaker < 0;
        return a.name.compareIgnoreCase(b.name) < 0;
    });

    m_descriptions.clearQuick();
    for (auto const& description : known)
        m_descriptions.add(description);

    // Keeps a copy of the first match, so it stays valid when the list is rebuilt. When no entry
    // has this name, the previous copy remains.
    for (auto const& description : m_descriptions)
    {
        if (description.name == "DLSMusicDevice")
        {
            m_dlsDescription = description;
            break;
        }
    }

    // Only the kinds this build makes: a kind without a processor would be offered and fail.
    for (int id = NativePluginFormat::firstId; id <= NativePluginFormat::lastId; ++id)
        if (NativePluginFormat::isBuilt(id))
            m_descriptions.add(NativePluginFormat::getPluginDescription(id));

    // Offered without a scan, as long as the bundle is on disk. At index 0 it is also the first
    // entry that createByIdentity tests.
    auto const legacy = legacySamplerDescription();
    if (juce::File(legacy.fileOrIdentifier).exists())
        m_descriptions.insert(0, legacy);
}

// "ALL" runs the VST3 pass and then the SoundFonts; a longer word starting with ALL, such as
// "ALLX", runs the VST3 pass alone. "SF" looks for SoundFonts alone, and other text is taken as
// the name of the format to scan.
void PluginsManager::scan(juce::String const& kind, bool rescan)
{
    auto const pluginStep = [this, rescan](juce::String const& format) {
        // The inner lambda copies format, as the parameter is a reference that ends with this
        // call.
        IShowProgressAsync::run("Scanning for " + format + " plug-ins...", true,
                                [this, rescan, format](IProgress* progress) {
                                    if (progress != nullptr)
                                        progress->message("Preparing...");
                                    m_scanner.scan(format, rescan, progress);
                                });
    };
    auto const soundfontStep = [this](juce::String const& title) {
        IShowProgressAsync::run("Scanning for " + title, true,
                                [this](IProgress* progress) { scanSoundfonts(progress); });
    };

    if (kind.startsWith("ALL"))
    {
        pluginStep(vst3FormatName);
        populatePluginsDescriptions();
        // A quit signal during the plug-in pass skips the SoundFonts.
        if (kind == "ALL" && !kormi::platform::quitRequested())
            soundfontStep("ALL plug-ins...");
    }
    else if (kind == "SF")
    {
        soundfontStep("soundfonts...");
    }
    else
    {
        pluginStep(kind);
        populatePluginsDescriptions();
    }
}

// Written by hand so that the legacy sampler is known without a scan. The path is filled in
// whether or not the bundle exists; populatePluginsDescriptions checks that before listing it.
juce::PluginDescription PluginsManager::legacySamplerDescription()
{
    juce::PluginDescription d;
    d.name = "PLXSampler";
    d.descriptiveName = "PLXSampler";
    d.pluginFormatName = vst3FormatName;
    d.category = "Instrument";
    d.manufacturerName = "Polvane Audio";
    d.uniqueId = legacySamplerUniqueId;
    d.fileOrIdentifier = getPolvaneDirectory().getChildFile("VST3").getChildFile("PLXSampler.vst3").getFullPathName();
    d.isInstrument = true;
    d.numInputChannels = 0;
    d.numOutputChannels = 2;
    return d;
}

// The result may still name a file that does not exist, when neither place has the bundle.
// Creating from it then fails in the format, and the callers handle that.
juce::PluginDescription PluginsManager::samplerDescription()
{
    auto description = OmbrixInstrument::getPseudoDescr();
    if (juce::File(description.fileOrIdentifier).exists())
        return description;
    // Not installed beside the application: the bundle a scan found, when there is one.
    if (auto* manager = m_pInstance.load())
        for (auto const& scanned : manager->m_descriptions)
            if (scanned.pluginFormatName == vst3FormatName && scanned.uniqueId == samplerUniqueId
                && juce::File(scanned.fileOrIdentifier).exists())
            {
                // Just the path comes from the scan; the name and the other fields stay those of
                // the pseudo description.
                description.fileOrIdentifier = scanned.fileOrIdentifier;
                break;
            }
    return description;
}

// Returns a plain pointer that the caller must own, or null when the format is not there (as
// before initialise) or the load fails. Unlike createInstance it gives no placeholder, and it uses
// a fixed rate and block size instead of the engine's.
OmbrixInstrument* PluginsManager::createOmbrixForIPC()
{
    auto const description = samplerDescription();
    auto* format = audioPluginFormat(description.pluginFormatName);
    if (format == nullptr)
        return nullptr;
    juce::String error;
    auto instance = format->createInstanceFromDescription(description, 48000.0, 512, error);
    if (instance == nullptr)
    {
        spdlog::error("Cannot load the sampler: {0}", error.toStdString());
        return nullptr;
    }
    return new OmbrixInstrument(std::move(instance));
}

std::unique_ptr<OmbrixInstrument> PluginsManager::createOmbrixForIPCAnyTime()
{
    if (auto* manager = instance())
        return std::unique_ptr<OmbrixInstrument>(manager->createOmbrixForIPC());
    // The formats and scanned paths come from initialise, so a bare manager would not do. The
    // instance is created before the temporary manager is destroyed, and then outlives it and its
    // formats.
    PluginsManager temporary;
    temporary.initialise();
    return std::unique_ptr<OmbrixInstrument>(temporary.createOmbrixForIPC());
}

// The match is exact, case included. The pointer belongs to m_formats, so the caller must not
// delete it. Null sends createInstance on to the pseudo formats.
juce::AudioPluginFormat* PluginsManager::audioPluginFormat(juce::String const& name) const
{
    for (auto const& format : m_formats)
        if (format->getName() == name)
            return format.get();
    return nullptr;
}

// True when the file lies at some depth below one of the two program map folders. Whole folder
// paths are compared, so a neighbour such as "/data/gm2" does not pass for "/data/gm".
bool PluginsManager::isMappedProgram(juce::File const& file)
{
    for (auto const type : { Resource::ProgramGM, Resource::ProgramGeneric })
    {
        auto const mapFolder = Resource::workingDirectory(type).getFullPathName();
        // With an empty path the length test below would never end the walk before the root.
        if (mapFolder.isEmpty())
            continue;
        // Climbs until the path is shorter than the map folder's. For "/data/gm" (8 characters),
        // "/data/gm/a/b.x" tries "/data/gm/a" (10) and then "/data/gm" (8), which matches;
        // "/data/other/b.x" tries "/data/other" (11) and stops at "/data" (5).
        for (auto folder = file.getParentDirectory(); folder.getFullPathName().length() >= mapFolder.length();)
        {
            if (folder.getFullPathName().equalsIgnoreCase(mapFolder))
                return true;
            // The root is its own parent, so without this test the loop could stay there for good.
            auto const parent = folder.getParentDirectory();
            if (parent == folder)
                break;
            folder = parent;
        }
    }
    return false;
}

juce::DynamicObject::Ptr PluginsManager::toObject(AudioPlugin* plugin)
{
    // The plug-in must not be null: the assertion acts in debug builds, and the next line
    // dereferences the pointer.
    jassert(plugin != nullptr);
    return writeObject(*plugin);
}

// ---- Making instances -----------------------------------------------------------------

template <class T>
std::shared_ptr<T> PluginsManager::placeholder(juce::String const& format, PluginId const& id, juce::String const& name)
{
    // Carries the wanted format, id and name, so callers get a usable pointer where the real
    // plug-in cannot be had. isAbsent tells the two apart.
    return std::make_shared<Absent<T>>(format, id, name);
}

// Null means that the format is none of these, and the caller goes on searching. Registered kinds
// are asked last, so they cannot take over the two names tested before them.
template <class T>
std::shared_ptr<T> PluginsManager::createPseudo(juce::String const& format)
{
    if (format == VtechoInstrument::formatName)
        return mtd::make_shared<VtechoInstrument>();
    if (format == MidiInstrument::FORMAT_NAME)
        return mtd::make_shared<MidiInstrument>();
    // The kinds a layer above registered (the arranger's template processor).
    if (auto instance = makeKind(format))
        return mtd::make_shared<T>(std::move(instance));
    return nullptr;
}

template <class T>
std::shared_ptr<T> PluginsManager::createSoundfontInstance(juce::String const& format, PluginId const& id,
                                                           juce::String const& name)
{
    // A SoundFont plays as an instrument only: requested as a plain AudioPlugin, the same identity
    // gives a placeholder.
    if constexpr (std::is_same_v<T, VInstrument>)
        return mtd::make_shared<SFInstrument>();
    else
        return placeholder<T>(format, id, name);
}

std::shared_ptr<VInstrument> PluginsManager::createMidiDeviceInstrument()
{
    juce::PluginDescription description;
    description.name = "midi";
    description.pluginFormatName = MidiInstrument::FORMAT_NAME;
    // The text must not be empty, since createInstance answers an empty fileOrIdentifier with a
    // placeholder before it looks at the format.
    description.fileOrIdentifier = "None";
    description.isInstrument = true;
    return createInstance<VInstrument>(description, true);
}

template <class T>
std::shared_ptr<T> PluginsManager::wrap(std::unique_ptr<juce::AudioPluginInstance> instance,
                                        juce::PluginDescription const& description)
{
    // The sampler gets its own class just when an instrument is wanted. Requested as an
    // AudioPlugin, the same bundle is wrapped like other plug-ins.
    if constexpr (std::is_same_v<T, VInstrument>)
        if (description.uniqueId == samplerUniqueId && description.pluginFormatName == vst3FormatName)
            return mtd::make_shared<OmbrixInstrument>(std::move(instance));
    // The legacy sampler wraps as a plain plug-in until its own class exists.
    return mtd::make_shared<T>(std::move(instance));
}

// Tries the sources in a fixed order: placeholder mode, SoundFont, exclusive pool, real format,
// pseudo format. The SoundFont test must precede the format lookup, because its identity can carry
// the name of a real format.
template <class T>
std::shared_ptr<T> PluginsManager::createInstance(juce::PluginDescription const& description, bool usePool)
{
    auto const& format = description.pluginFormatName;
    auto const id = PluginId::of(description);
    if (AbsentScope::isActive() || description.fileOrIdentifier.isEmpty())
        return placeholder<T>(format, id, description.name);
    if (isSoundfontIdentity(format, id))
        return createSoundfontInstance<T>(format, id, description.name);
    // The exclusive pool lends one of its loaded instruments first.
    if constexpr (std::is_same_v<T, VInstrument>)
        if (auto* pool = MemoryPool::Exclusive::m_pInstance.load(); usePool && pool != nullptr)
            if (auto lent = pool->createInstrument(description))
                return lent;

    if (auto* pluginFormat = audioPluginFormat(format))
    {
        auto const [sampleRate, blockSize] = creationDetails();
        juce::String error;
        if (auto instance = pluginFormat->createInstanceFromDescription(description, sampleRate, blockSize, error))
            return wrap<T>(std::move(instance), description);
        // A format that is present but cannot load the plug-in ends here; the pseudo formats are
        // tried just for names that m_formats does not have.
        return placeholder<T>(format, id, description.name);
    }

    if (auto pseudo = createPseudo<T>(format))
        return pseudo;
    return placeholder<T>(format, id, description.name);
}

template <class T>
std::shared_ptr<T> PluginsManager::createInstance(juce::String const& format, PluginId const& id,
                                                  juce::String const& name, bool usePool)
{
    // The null pointer means that this caller is not told when a plug-in was matched by name.
    return createByIdentity<T>(format, id, name, usePool, nullptr);
}

// Finds a plug-in by its stored identity. foundByName may be null; otherwise it becomes true when
// a plug-in of another identity was chosen for its name, which tells the stored-object overload
// not to feed it the stored state.
template <class T>
std::shared_ptr<T> PluginsManager::createByIdentity(juce::String const& format, PluginId const& id,
                                                    juce::String const& name, bool usePool, bool* foundByName)
{
    // Cleared first, because several returns below leave it untouched.
    if (foundByName != nullptr)
        *foundByName = false;
    if (AbsentScope::isActive())
        return placeholder<T>(format, id, name);
    if (isSoundfontIdentity(format, id))
        return createSoundfontInstance<T>(format, id, name);
    // The sampler does not depend on being in m_descriptions: samplerDescription looks for its
    // bundle on disk first.
    if (id.uniqueId == samplerUniqueId && format == vst3FormatName)
        return createInstance<T>(samplerDescription(), usePool);
    if (auto pseudo = createPseudo<T>(format))
        return pseudo;

    const bool byName = Settings::getInt(Settings::Id::plugins_name_reinstate) != 0;
    juce::PluginDescription const* named = nullptr;
    // A match by identity wins at once, wherever it stands. A match by name is just remembered,
    // whatever its format, and a later one replaces it: with the name at indexes 3 and 9 and no
    // identity match, 9 is used.
    for (auto const& description : m_descriptions)
    {
        if (description.pluginFormatName == format && id.matches(description))
            return createInstance<T>(description, usePool);
        if (byName && description.name == name)
            named = &description;
    }
    if (named != nullptr)
    {
        if (foundByName != nullptr)
            *foundByName = named->pluginFormatName != format || !id.matches(*named);
        // Passes a copy, as named points into m_descriptions and would dangle if the list were
        // refilled during the load.
        return createInstance<T>(juce::PluginDescription(*named), true);
    }
    return placeholder<T>(format, id, name);
}

// Restores a plug-in from its stored object. current may be null; when it already is the stored
// plug-in it is updated and returned, otherwise a new instance is made and current is left alone.
template <class T>
std::shared_ptr<T> PluginsManager::createInstance(juce::DynamicObject const& object, std::shared_ptr<T> const& current)
{
    static const juce::Identifier formatKey("format"), nameKey("name");
    auto const format = object.getProperty(formatKey).toString();
    auto const name = object.getProperty(nameKey).toString();
    const PluginId id(object);

    // Reuse spares a reload and keeps the current program. For "MPVT" the identity does not settle
    // it: with equal ids but a stored name "A" and a current name "B", a new instance is made.
    if (current != nullptr && !AbsentScope::isActive())
    {
        auto const description = current->getPluginDescription();
        if (description.pluginFormatName == format && id.matches(description)
            && (format != "MPVT" || name == description.name))
        {
            applyObject(*current, object, true, current->getCurrentProgram());
            return current;
        }
    }

    std::shared_ptr<T> result;
    if constexpr (std::is_same_v<T, VInstrument>)
        if (auto* pool = MemoryPool::Base::getByFormat(format, nullptr); pool != nullptr && !AbsentScope::isActive())
            result = pool->createInstrument(name);
    // Another plug-in than the one stored may take its place; the stored state is then
    // another plug-in's and is kept aside rather than fed to it.
    bool replaced = false;
    // Tests a single bit of the setting: 2 and 3 turn the replacement on, 0 and 1 do not. An
    // instance already lent by a pool is not replaced.
    if (result == nullptr && id.uniqueId == legacySamplerUniqueId && format == vst3FormatName
        && (Settings::getInt(Settings::Id::plx_to_ombrix) & 2) != 0)
    {
        // Replacing the legacy sampler by the sampler; while the sampler cannot be had
        // the legacy sampler stays in place.
        auto sampler = createInstance<T>(samplerDescription(), true);
        // If the sampler came back as a placeholder, result stays null and the lookup below
        // searches for the stored legacy sampler.
        if (!isAbsent(sampler.get()))
        {
            result = std::move(sampler);
            replaced = true;
        }
    }
    if (result == nullptr)
        result = createByIdentity<T>(format, id, name, true, &replaced);
    // A placeholder does not count as another plug-in, so it receives the whole object, state
    // included, at the end.
    replaced = replaced && !isAbsent(result.get());

    // Without a stored state there is nothing to keep aside, and the object can be applied whole.
    if (replaced && object.getProperty("state").toString().isNotEmpty())
    {
        // Filed under the identity of the stored plug-in, not that of the one now playing, because
        // the state belongs to the former.
        KeptState kept;
        kept.format = format;
        kept.uid = id.uid;
        kept.uniqueId = id.uniqueId;
        kept.name = name;
        kept.state.loadFromHexString(object.getProperty("state").toString());
        spdlog::warn("The stored state of {0} ({1}) is kept aside: {2} plays in its place and is not given another "
                     "plug-in's state",
                     name.toStdString(), format.toStdString(), result->getPluginDescription().name.toStdString());
        keepStateAside(result, std::move(kept));

        // The other settings apply as they would to the stored plug-in.
        juce::DynamicObject settings;
        // getProperties() has no const form; it is only read here.
        for (auto const& property : const_cast<juce::DynamicObject&>(object).getProperties())
            if (property.name.toString() != "state")
                settings.setProperty(property.name, property.value);
        // Here and below a new instance has no current program to preserve, hence false and -1
        // where the reuse case passes true and the program.
        applyObject(*result, settings, false, -1);
        return result;
    }
    applyObject(*result, object, false, -1);
    return result;
}

// The templates are defined in this source, so other sources can link just the types instantiated
// here. A further T needs its own three lines.
template std::shared_ptr<AudioPlugin> PluginsManager::createInstance<AudioPlugin>(juce::PluginDescription const&, bool);
template std::shared_ptr<VInstrument> PluginsManager::createInstance<VInstrument>(juce::PluginDescription const&, bool);
template std::shared_ptr<AudioPlugin> PluginsManager::createInstance<AudioPlugin>(juce::String const&, PluginId const&,
                                                                                  juce::String const&, bool);
template std::shared_ptr<VInstrument> PluginsManager::createInstance<VInstrument>(juce::String const&, PluginId const&,
                                                                                  juce::String const&, bool);
template std::shared_ptr<AudioPlugin> PluginsManager::createInstance<AudioPlugin>(juce::DynamicObject const&,
                                                                                  std::shared_ptr<AudioPlugin> const&);
template std::shared_ptr<VInstrument> PluginsManager::createInstance<VInstrument>(juce::DynamicObject const&,
                                                                                  std::shared_ptr<VInstrument> const&);

std::shared_ptr<VInstrument> PluginsManager::createInstrument(juce::DynamicObject const& object,
                                                              std::shared_ptr<VInstrument> const& current)
{
    // Choosing VInstrument is what opens the pools, the SoundFont player and the sampler's own
    // class to the stored object.
    return createInstance<VInstrument>(object, current);
}

std::shared_ptr<AudioPlugin> PluginsManager::createEffect(juce::DynamicObject const& object,
                                                          std::shared_ptr<AudioPlugin> const& current)
{
    // With AudioPlugin the branches meant for instruments are compiled out, so neither pool is
    // asked.
    return createInstance<AudioPlugin>(object, current);
}

std::shared_ptr<AudioPlugin> PluginsManager::createNativeEffect(int nativeId)
{
    // A native effect that cannot be created comes back as a placeholder, so callers should test
    // with isAbsent, not for null.
    return createInstance<AudioPlugin>(NativePluginFormat::getPluginDescription(nativeId), false);
}
} // namespace vantelo
