#pragma once

#include "kormi/Highlander.h"
#include "kormi/PropertySetEx.h"
#include "vantelo/settings/Options.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace vantelo::Settings
{
class Json;

/** The options of the settings file "vantelo.settings": where it lies and how it is
    stored (JUCE's properties-file XML form, never saved automatically, no process lock). */
juce::PropertiesFile::Options getOptions();

/** The keys and values of a file in JUCE's properties-file XML form (a PROPERTIES root,
    one VALUE per key holding its text in "val" or as an element, read as its one-line
    text), read through the bounded parser: JUCE's own reader can hang, read past the
    text or crash on a damaged file. Empty when the file reads, otherwise why it does not
    (and `values` is left as it was). A later VALUE of a key replaces an earlier one. */
juce::String readPropertiesFile(juce::File const& file, juce::StringPairArray& values);

/*  The settings manager: the single live instance (Highlander) that loads, changes,
    announces and saves the options table (Options.h) and the free keys.

    Threads:
    - Reads never need the manager: use Settings::getInt/getBool/getDouble/getString.
    - setValue may be called on any thread except the audio thread (it allocates). The
      value is stored at once; listeners are called on the message thread: directly
      when the caller is the message thread, else through a posted call.
    - create, finalise, save, listener registration and destruction: message thread.

    Free keys (DynamicProperties) are the settings file's keys that name no option
    (FreeKeys.h lists the known ones). The option keys are readable there too and
    answer the table's value; an option key written there goes to the table at once,
    marks the settings modified and is announced through a posted call.
*/
class Manager : public Highlander<Manager>
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** An option changed; called on the message thread with the stored value. */
        virtual void onPropertyChanged(unsigned int id, juce::var const& value) = 0;
    };

    /** The free keys, saved with the options. Storing a free key does not mark the
        settings modified; save() writes them. */
    class DynamicProperties : public kormi::PropertySetEx
    {
    public:
        explicit DynamicProperties(Manager& owner);
        /** Saves the whole settings file through the manager. */
        bool save() override;

    protected:
        /** Moves an option key written here into the table (called under the set's lock). */
        void propertyChanged() override;

    private:
        Manager& m_owner;
    };

    /** Makes the manager the live instance, puts every option to its start default,
        loads the settings file, makes the Json side file, and fills and creates the
        default working folders under getAppUserDirectory(). */
    static std::unique_ptr<Manager> create();

    /** Deleting a manager does not save it. */
    ~Manager() override;

    /** One-time fixes after loading: writes the default master-protection element into
        "lib::audio_engine_limiter" when it holds no readable XML. */
    void finalise();

    /** Writes every option, then the free keys, to the settings file (replaced only once
        the new content is complete) and clears the modified flag. False on failure (logged).
        While an unreadable file is kept (isKeepingUnreadableFile) it writes nothing and
        returns true: the defaults never overwrite it. */
    bool save();

    /*  A settings file that could not be read is copied aside as ".unreadable" and also
        left in place until the user changes a setting: the application's own writes at
        start-up and at quit do not count. From beginUserChanges() on, a change outside
        held notifications (the quit holds them) ends the keeping, and the next save
        replaces the file. Any thread.
    */
    bool isKeepingUnreadableFile() const noexcept { return m_keepUnreadable.load(); }
    void beginUserChanges() noexcept { m_userChanges.store(true); }

    /** Store a new value in option id (coerced to the option's kind), mark the settings
        modified and, unless notifications are held, tell the listeners. The value is
        not compared with the old one. An id out of range is ignored (asserts). */
    void setValue(unsigned int id, int value);
    void setValue(unsigned int id, bool value);
    void setValue(unsigned int id, double value);
    void setValue(unsigned int id, char const* text); // null stores ""
    void setValue(unsigned int id, juce::String const& text);
    void setValue(unsigned int id, juce::var const& value);
    /** Stores the element as one line of XML without a declaration; null stores "". */
    void setValue(unsigned int id, juce::XmlElement const* xml);
    template <typename Integral>
    requires(
        std::is_integral_v<
            Integral> && !std::is_same_v<Integral, bool> && !std::is_same_v<Integral, int>) void setValue(unsigned int
                                                                                                              id,
                                                                                                          Integral
                                                                                                              value)
    {
        setValue(id, juce::var(static_cast<juce::int64>(value)));
    }

    /** The option's XML like Settings::getXml; when it is empty or unreadable, the
        plug-in folder options (25 VST, 26 VST3, 27 Audio Units) give their default folder
        list: an element named after the key with one child "directory" per folder
        (attribute "val"); option 28 and others give an element without children. */
    std::unique_ptr<juce::XmlElement> getXmlValueWithDefault(unsigned int id) const;

    /** Listeners are called in registration order; adding one twice does nothing.
        A listener may remove itself (or another) from inside its callback. */
    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    /** While held, changes call no listener (they still set the modified flag). */
    void holdNotifications(bool hold) noexcept { m_notificationsHeld.store(hold); }
    bool areNotificationsHeld() const noexcept { return m_notificationsHeld.load(); }

    bool isModified() const noexcept { return m_modified.load(); }
    void setModified(bool modified) noexcept { m_modified.store(modified); }

    DynamicProperties& getProperties() noexcept { return m_properties; }
    DynamicProperties const& getProperties() const noexcept { return m_properties; }

    /** Free-key shortcuts: the stored text read as JUCE's property set reads it, without its overflows. */
    bool getBoolValue(juce::StringRef key, bool defaultValue) const
    {
        return kormi::boolProperty(m_properties, key, defaultValue);
    }
    int getIntValue(juce::StringRef key, int defaultValue) const
    {
        return kormi::intProperty(m_properties, key, defaultValue);
    }

    /** The ".jconfig" side file; exists from create() to destruction. */
    Json* getJson() const noexcept { return m_pJson.get(); }

    /** The settings file ("vantelo.settings"). */
    static juce::File getFile();

private:
    friend class AutoReinstate;

    Manager();
    void load();
    /** A change through setValue or the free keys: may end the keeping of an unreadable file. */
    void noteChange();
    void createWorkingFolders();
    /** Stores in place and refreshes the key mirror; no flag, no notification. */
    juce::var storeInPlace(unsigned int id, juce::var const& value);
    void change(unsigned int id, juce::var const& value);
    /** Calls the listeners now when on the message thread, else (or when deferred) posts it. */
    void notify(unsigned int id, juce::var const& value, bool deferred = false);

    DynamicProperties m_properties;
    /** The option keys with the table's values, the fallback of m_properties. */
    juce::PropertySet m_optionKeys;
    std::unique_ptr<Json> m_pJson;

    std::mutex m_listenersLock;
    std::vector<Listener*> m_listeners;
    std::atomic<bool> m_notificationsHeld { false };
    std::atomic<bool> m_modified { false };
    std::atomic<bool> m_keepUnreadable { false };
    std::atomic<bool> m_userChanges { false };
};
} // namespace vantelo::Settings
