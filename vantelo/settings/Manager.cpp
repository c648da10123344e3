/*
 * Loads the settings file into the global option table, passes changes on to listeners and writes
 * the table back. The setValue() overloads convert their argument and meet in change(); an option
 * key written through the free-key set takes a parallel path through propertyChanged(). Both end
 * in storeInPlace(), which keeps the table and the key mirror m_optionKeys equal, and both may
 * reach notify(). create() fixes the start order: defaults, file, side file, folders. After a
 * failed read, m_keepUnreadable makes save() a no-op until noteChange() clears it.
 */
#include "vantelo/settings/Manager.h"

#include "kormi/DurableFile.h"
#include "kormi/Strings.h"

#include <cstring>
#include "kormi/XmlHelpers.h"
#include "kormi/platform/Folders.h"
#include "vantelo/settings/UserFolder.h"
#include "vantelo/settings/Json.h"

#include <juce_events/juce_events.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <optional>

namespace vantelo::Settings
{
namespace
{
constexpr char const* kFileTag = "PROPERTIES";
constexpr char const* kValueTag = "VALUE";
constexpr char const* kNameAttribute = "name";
constexpr char const* kValueAttribute = "val";
constexpr char const* kEndRowKey = "total_elements";

/** The default working folders: option and folder name under the user folder. */
struct WorkingFolder
{
    unsigned id;
    char const* name;
};
// The name counts only when the option holds no absolute path; see createWorkingFolders().
constexpr WorkingFolder kWorkingFolders[] = {
    { Id::styles_directory, "styles" },   { Id::pads_directory, "pads" },
    { Id::songs_directory, "songs" },     { Id::banks_directory, "banks" },
    { Id::presets_directory, "presets" }, { Id::programs_directory, "programs" },
    { Id::audio_directory, "audio" },     { Id::audio_loops_directory, "audio_loops" },
    { Id::lyrics_directory, "lyrics" },   { Id::patterns_directory, "patterns" },
    { Id::bundles_directory, "bundles" },
};

// True for keys that must not stay among the free keys: the options themselves, and the end-row
// key, which load() skips and propertyChanged() drops.
bool isOptionKey(juce::String const& key)
{
    return key == kEndRowKey || findId(key) >= 0;
}
} // namespace

// The manager takes only the file's path from these options; the XML itself is read by
// readPropertiesFile() and written by Manager::save().
juce::PropertiesFile::Options getOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "vantelo";
    options.filenameSuffix = ".settings";
#if JUCE_MAC
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "vantelo";
#else
    // An absolute folder name puts the file in the application-support folder itself.
    options.folderName = kormi::platform::applicationSupportFolder("vantelo").getFullPathName();
#endif
    options.commonToAllUsers = false;
    // Keys that differ only in case are different keys, as in the property sets and string arrays
    // created with false below.
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = -1;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::String readPropertiesFile(juce::File const& file, juce::StringPairArray& values)
{
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
        return "it cannot be read";
    // Decoded as all outside text is: bytes that are not UTF-8 read as U+FFFD.
    auto const text = kormi::textFromBytes(bytes.getData(), bytes.getSize());
    if (!kormi::isXmlSafeToParse(text))
        return "it holds XML that is refused (a processing instruction or a DTD)";
    auto const document = parseXmlDocument(text);
    if (document == nullptr || !document->hasTagName(kFileTag))
        return "it holds no PROPERTIES document";
    // Values are gathered in a separate array with the caller's case rule, so a failure at a later
    // VALUE leaves the caller's array untouched.
    juce::StringPairArray read(values.getIgnoresCase());
    for (auto* value : document->getChildWithTagNameIterator(kValueTag))
    {
        auto const name = value->getStringAttribute(kNameAttribute);
        if (name.isEmpty())
            continue;
        auto const* element = value->getFirstChildElement();
        // A child element wins over the "val" attribute. Only the element branch can come back
        // without a value, and that rejects the whole file.
        auto const content = element != nullptr ? kormi::oneLineText(*element)
                                                : std::optional(value->getStringAttribute(kValueAttribute));
        if (!content)
            return "the value \"" + name + "\" mixes text with elements";
        read.set(name, *content);
    }
    // Merges rather than replaces: keys already in values that the file does not name are kept.
    values.addArray(read);
    return {};
}

//==============================================================================
Manager::DynamicProperties::DynamicProperties(Manager& owner) : PropertySetEx(false), m_owner(owner) {}

bool Manager::DynamicProperties::save()
{
    return m_owner.save();
}

void Manager::DynamicProperties::propertyChanged()
{
    m_owner.noteChange();
    auto& all = getAllProperties();
    // Runs backwards because remove(i) shifts the later entries down: with option keys at 1 and 2,
    // removing 2 and then 1 skips nothing.
    for (int i = all.size(); --i >= 0;)
    {
        auto const key = all.getAllKeys()[i];
        if (!isOptionKey(key))
            continue;
        auto const text = all.getAllValues()[i];
        // Once the key is gone from this set, reads of it fall through to the m_optionKeys mirror,
        // which storeInPlace() refreshes below. key and text are copies, so they survive the
        // removal.
        all.remove(i);
        int const id = findId(key);
        if (id < 0)
            continue; // "total_elements" is never stored
        auto const stored = m_owner.storeInPlace(static_cast<unsigned>(id), text);
        m_owner.m_modified.store(true);
        if (!m_owner.m_notificationsHeld.load())
            m_owner.notify(static_cast<unsigned>(id), stored, true); // never call out under this lock
    }
}

//==============================================================================
Manager::Manager() : m_properties(*this), m_optionKeys(false)
{
    // Linked here and not in the initialiser list because m_optionKeys is declared after
    // m_properties and is constructed later.
    m_properties.setFallbackPropertySet(&m_optionKeys);
}

Manager::~Manager()
{
    // Unregister before the members die, not after (the base class would do it last).
    Manager* self = this;
    // Clears the instance pointer only if it still names this manager, so a different live one
    // stays registered. Posted notifications that arrive afterwards find null and do nothing.
    m_pInstance.compare_exchange_strong(self, nullptr);
    std::lock_guard<std::mutex> lock(m_listenersLock);
    m_listeners.clear();
}

juce::File Manager::getFile()
{
    return getOptions().getDefaultFile();
}

std::unique_ptr<Manager> Manager::create()
{
    std::unique_ptr<Manager> manager(new Manager());

    resetToDefaults();
    // Set before load(), so a value in the settings file replaces this 7.
    gSettingsOptions[Id::audio_engine_layers].store(7);
    // Storing each option's own value back changes nothing in the table but fills the key mirror,
    // so options the file does not name can be read by key too.
    for (unsigned id = 0; id < kOptionsCount; ++id)
        if (!gSettingsOptions[id].isReserved())
            manager->storeInPlace(id, gSettingsOptions[id].getValue());

    manager->load();
    manager->m_pJson = std::make_unique<Json>(getFile().withFileExtension("jconfig"));
    // Must follow load(), so that folder paths from the file are used instead of the default ones.
    manager->createWorkingFolders();
    return manager;
}

void Manager::load()
{
    auto const file = getFile();
    if (!file.exists())
        return;

    juce::StringPairArray all(false);
    if (auto const reason = readPropertiesFile(file, all); reason.isNotEmpty())
    {
        // A copy goes beside it, and the file itself stays until the user changes a setting.
        auto const keep = file.getSiblingFile(file.getFileName() + ".unreadable");
        bool const copied = file.copyFileTo(keep);
        spdlog::error("Failed to read settings {0}: {1}; defaults are used, the file is left as it is until a "
                      "setting is changed{2}",
                      file.getFullPathName().toStdString(), reason.toStdString(),
                      copied ? " and a copy is kept as " + keep.getFullPathName().toStdString()
                             : std::string(" (no copy could be made)"));
        // From here save() writes nothing, although the options now hold their defaults.
        m_keepUnreadable.store(true);
        return;
    }

    auto const& keys = all.getAllKeys();
    auto const& values = all.getAllValues();
    // Options are stored in place, since loading is not a change: no modified flag and no
    // listener. Keys that name no option become free keys, so the next save writes them back.
    for (int i = 0; i < keys.size(); ++i)
    {
        if (keys[i] == kEndRowKey)
            continue;
        int const id = findId(keys[i]);
        if (id >= 0)
            storeInPlace(static_cast<unsigned>(id), values[i]);
        else
            m_properties.setValue(keys[i], values[i]);
    }
}

void Manager::createWorkingFolders()
{
    auto const userFolder = getAppUserDirectory();
    for (auto const& folder : kWorkingFolders)
    {
        auto const text = getString(folder.id);
        // Empty or relative text is dropped in favour of the default: "songs" for songs_directory
        // becomes the songs folder under the user folder, while an absolute path is kept.
        juce::File directory = text.isNotEmpty() && juce::File::isAbsolutePath(text)
                                   ? juce::File(text)
                                   : userFolder.getChildFile(folder.name);
        if (!directory.isDirectory())
        {
            auto const result = directory.createDirectory();
            if (result.failed())
                spdlog::warn("Failed to create folder {0}: {1}", directory.getFullPathName().toStdString(),
                             result.getErrorMessage().toStdString());
        }
        // The path is stored even when the folder could not be created. Because this bypasses
        // change(), it does not end the keeping of an unreadable file, yet the settings count as
        // modified after create().
        storeInPlace(folder.id, directory.getFullPathName());
        m_modified.store(true);
    }
}

void Manager::finalise()
{
    // An existing limiter element is left alone, whatever its attributes. The default goes through
    // setValue(), so it sets the modified flag and reaches listeners unless they are held.
    if (getXml(Id::audio_engine_limiter) == nullptr)
    {
        juce::XmlElement limiter(gSettingsOptions[Id::audio_engine_limiter].key);
        limiter.setAttribute("enabled", 1);
        limiter.setAttribute("threshold", -0.1);
        limiter.setAttribute("ratio", 24);
        limiter.setAttribute("attack", 0.1);
        limiter.setAttribute("release", 300);
        limiter.setAttribute("make_up", -0.1);
        setValue(Id::audio_engine_limiter, &limiter);
    }
}

bool Manager::save()
{
    // Reports success so that callers do not treat the deliberate skip as a write error. The
    // modified flag keeps its state.
    if (m_keepUnreadable.load())
        return true;
    juce::XmlElement doc(kFileTag);
    // XML-kind options are stored as an element; so is a free value that holds XML,
    // but only when the element reads back as the very same text. Any other text is an
    // attribute, kept as it is.
    auto addValue = [&doc](juce::String const& key, juce::String const& text, bool xmlKind) {
        auto* value = doc.createNewChildElement(kValueTag);
        value->setAttribute(kNameAttribute, key);
        // An element holding text before an element has no one-line text: it would make
        // the file unreadable, so it stays text.
        auto child = parseXmlDocument(text);
        // For an XML-kind option any element with a one-line text will do, even if its spelling
        // differs from the stored text. A free value must match exactly, or it would come back
        // altered after a reload.
        if (child != nullptr)
            if (auto const oneLine = kormi::oneLineText(*child); !oneLine || (!xmlKind && *oneLine != text))
                child.reset();
        // The new VALUE element takes ownership of the child, hence the release().
        if (child != nullptr)
            value->addChildElement(child.release());
        else
            value->setAttribute(kValueAttribute, text);
    };

    for (unsigned id = 0; id < kOptionsCount; ++id)
        if (!gSettingsOptions[id].isReserved())
            addValue(gSettingsOptions[id].key, gSettingsOptions[id].getString(), gSettingsOptions[id].kind == XmlText);

    {
        // Free keys may be written on another thread, so the set is locked for the whole walk over
        // its arrays.
        juce::ScopedLock lock(m_properties.getLock());
        auto const& all = m_properties.getAllProperties();
        // Options were written from the table above. A second VALUE with the same key would win at
        // the next load, because later ones replace earlier ones.
        for (int i = 0; i < all.size(); ++i)
            if (!isOptionKey(all.getAllKeys()[i]))
                addValue(all.getAllKeys()[i], all.getAllValues()[i], false);
    }

    auto const file = getFile();
    auto const folder = file.getParentDirectory().createDirectory();
    juce::TemporaryFile temp(file);
    // The order matters: the folder must exist before the temporary file is written, and the
    // target is replaced only after a complete write. On failure the modified flag is left as it
    // was.
    if (folder.failed() || !doc.writeTo(temp.getFile(), {}) || !kormi::replaceTargetDurably(temp))
    {
        spdlog::error("Failed to write settings {0}", file.getFullPathName().toStdString());
        return false;
    }
    m_modified.store(false);
    return true;
}

//==============================================================================
void Manager::setValue(unsigned int id, int value)
{
    change(id, value);
}
void Manager::setValue(unsigned int id, bool value)
{
    change(id, value ? 1 : 0);
}
void Manager::setValue(unsigned int id, double value)
{
    change(id, value);
}
void Manager::setValue(unsigned int id, char const* text)
{
    change(id, text != nullptr ? kormi::textFromBytes(text, std::strlen(text)) : juce::String());
}
void Manager::setValue(unsigned int id, juce::String const& text)
{
    change(id, text);
}
void Manager::setValue(unsigned int id, juce::var const& value)
{
    change(id, value);
}

void Manager::setValue(unsigned int id, juce::XmlElement const* xml)
{
    // An element that has no one-line text, because it mixes text with elements, is stored in
    // JUCE's normal text form instead.
    if (xml == nullptr)
        change(id, juce::String());
    else
        change(id, kormi::oneLineText(*xml).value_or(xml->toString(juce::XmlElement::TextFormat().withoutHeader())));
}

// Returns the value as the option stored it, so the mirror and the listeners see the coerced value
// and not the raw argument. The id is not checked here; callers must pass one in range.
juce::var Manager::storeInPlace(unsigned int id, juce::var const& value)
{
    auto& option = gSettingsOptions[id];
    auto stored = option.store(value);
    m_optionKeys.setValue(option.key, stored);
    return stored;
}

void Manager::change(unsigned int id, juce::var const& value)
{
    // The range test comes first because the second test indexes the table.
    if (id >= kOptionsCount || gSettingsOptions[id].isReserved())
    {
        jassertfalse;
        return;
    }
    // Storing before notifying means that a listener which reads the option already finds the new
    // value.
    auto const stored = storeInPlace(id, value);
    m_modified.store(true);
    noteChange();
    if (!m_notificationsHeld.load())
        notify(id, stored);
}

void Manager::noteChange()
{
    // Start-up writes fail the second test and changes made during a hold fail the third, so
    // neither gives up the unreadable file.
    if (!m_keepUnreadable.load() || !m_userChanges.load() || m_notificationsHeld.load())
        return;
    // The exchange lets only one of several threads changing settings at once log the message.
    if (m_keepUnreadable.exchange(false))
        spdlog::info("A setting has changed: the unreadable settings {0} are replaced at the next save",
                     getFile().getFullPathName().toStdString());
}

void Manager::notify(unsigned int id, juce::var const& value, bool deferred)
{
    // Captures nothing and takes the manager as an argument, so the posted call can run it on
    // whichever manager is live by then.
    auto callListeners = [](Manager& manager, unsigned int optionId, juce::var const& optionValue) {
        std::vector<Listener*> snapshot;
        {
            std::lock_guard<std::mutex> lock(manager.m_listenersLock);
            snapshot = manager.m_listeners;
        }
        // Callbacks run on a snapshot with the lock released: the mutex is not recursive, so a
        // listener calling removeListener() from its callback would otherwise deadlock.
        for (auto* listener : snapshot)
        {
            {
                // Skip a listener that an earlier one removed (or deleted) meanwhile.
                std::lock_guard<std::mutex> lock(manager.m_listenersLock);
                if (std::find(manager.m_listeners.begin(), manager.m_listeners.end(), listener)
                    == manager.m_listeners.end())
                    continue;
            }
            listener->onPropertyChanged(optionId, optionValue);
        }
    };

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    // Without a message manager nothing can be posted, so listeners run on the calling thread.
    // deferred forces a post even on the message thread, for propertyChanged(), which runs under
    // the set's lock.
    if (messageManager == nullptr || (!deferred && messageManager->isThisTheMessageThread()))
    {
        callListeners(*this, id, value);
        return;
    }
    // The manager may be gone when the call arrives: reach the live one then. Listeners
    // get the value current at delivery, so a later change made on the message thread
    // meanwhile is never overtaken by this older one.
    juce::MessageManager::callAsync([id, callListeners] {
        // The hold is tested again at delivery, so a change posted before a hold and delivered
        // during it is not announced. If 5 and then 6 are stored before delivery, both calls pass
        // 6.
        if (auto* manager = Manager::m_pInstance.load(); manager != nullptr && !manager->areNotificationsHeld())
            callListeners(*manager, id, getValue(id));
    });
}

//==============================================================================
std::unique_ptr<juce::XmlElement> Manager::getXmlValueWithDefault(unsigned int id) const
{
    if (id >= kOptionsCount || gSettingsOptions[id].isReserved())
        return nullptr;
    if (auto xml = getXml(id))
        return xml;

    std::vector<juce::String> folders;
    if (id == Id::vst_directories)
        folders = kormi::platform::defaultVSTFolders();
    else if (id == Id::vst3_directories)
    {
        folders = kormi::platform::defaultVST3Folders();
        // The bundled sampler is found where the build installs it.
        folders.push_back(getResourcesDirectory().getChildFile("VST3").getFullPathName());
    }
    else if (id == Id::audio_unit_directories)
        folders = kormi::platform::defaultAudioUnitFolders();
    // The default list is built anew for each call and not stored, so the option itself stays as
    // it was until someone sets it.
    return kormi::toXmlElement(gSettingsOptions[id].key, "directory", folders);
}

void Manager::addListener(Listener* listener)
{
    std::lock_guard<std::mutex> lock(m_listenersLock);
    // The pointer is not owned: a listener must be removed before it is destroyed, or notify()
    // would call a dead object.
    if (listener != nullptr && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void Manager::removeListener(Listener* listener)
{
    std::lock_guard<std::mutex> lock(m_listenersLock);
    // Removing a listener that was never added does nothing. One removed during a notification is
    // skipped by notify(), which looks it up again before each call.
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}
} // namespace vantelo::Settings
