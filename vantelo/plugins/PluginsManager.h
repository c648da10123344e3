#pragma once

#include "kormi/Highlander.h"
#include "vantelo/plugins/DefaultInstanceFactory.h"
#include "vantelo/audio/PluginId.h"
#include "vantelo/plugins/PluginScanner.h"
#include "vantelo/plugins/SoundfontList.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <set>
#include <vector>

namespace vantelo
{
class OmbrixInstrument;

/*  The registry of everything that can become an instrument or an effect, and the one
    factory that makes them.

    Registry: the hosted formats ("VST3" and the built-in "RUVI"; Linux has no Audio
    Unit), the known plug-ins of "vantelo.plugins" (through the scanner), the descriptions
    list every menu and the factory work from (the legacy sampler when its bundle exists,
    the known plug-ins sorted by manufacturer then name ignoring case, the eight built-in
    kinds) and the per-format DPI sets of "dpi_awareness.json".

    Factory: createInstance makes a plug-in from a description, a stored identity or a
    plug-in JSON object, for T = AudioPlugin (effects) or VInstrument (instruments), and
    never returns null: what cannot be had becomes a placeholder (Absent) that keeps the
    stored data. Loaded instances are destroyed on the message thread (mtd::Deleter).
    The manager installs itself as the InstanceFactory of the audio graph for its lifetime.

    Single instance (Highlander). Message thread only, except AbsentScope's counter.
*/
class PluginsManager : public DefaultInstanceFactory, public SoundfontList, public Highlander<PluginsManager>
{
public:
    // The SoundFont list is a single instance too: the registry's own come first.
    using Highlander<PluginsManager>::instance;
    using Highlander<PluginsManager>::m_pInstance;

    /** Per-format sets of plug-in ids read from "dpi_awareness.json"; the settings pages read them. */
    struct DpiAwareness
    {
        std::set<int> vst; // "VST"
        std::set<int> vst3; // "VST3"
        std::set<int> audioUnit; // "AudioUnit"
    };

    /*  While one is alive (on any thread), every createInstance yields a placeholder that
        keeps the stored format, identity, name and state without loading anything: for
        readers that need a document's data but not its sound.
    */
    class AbsentScope
    {
    public:
        AbsentScope() noexcept { ++m_references; }
        ~AbsentScope() { --m_references; }
        AbsentScope(AbsentScope const&) = delete;
        AbsentScope& operator=(AbsentScope const&) = delete;

        static bool isActive() noexcept { return m_references.load() > 0; }

        static inline std::atomic<int> m_references { 0 };
    };

    // Identities that get a class of their own.
    static constexpr int32_t soundfontUid = (int32_t) 0xACFCCB95; // -1392718955
    static constexpr int32_t soundfontUniqueId = 0x039CD5EB; // 60610027
    static constexpr int32_t samplerUniqueId = (int32_t) 0xF2A2DC24; // -224207836
    static constexpr int32_t legacySamplerUniqueId = 0x4205C35D; // 1107673949

    /** Registers the single instance, installs it as the instance factory and reads "dpi_awareness.json". */
    PluginsManager();
    ~PluginsManager() override;

    /*  Loads the known plug-ins from "vantelo.plugins", registers the formats (once: a
        second call adds none), rebuilds the descriptions list, stores the default
        SoundFont folder in option 28 when it holds no XML and reads the SoundFont list.
        The flag has no effect.
    */
    void initialise(bool = false);

    /** Rebuilds m_descriptions from the known list (see the class comment). */
    void populatePluginsDescriptions();

    /*  Scans under a progress window per step (the user may cancel), on the calling
        (message) thread. kind "ALL" or "ALL_NO_SF": the VST3 plug-ins (the only hosted
        format with files here), then the descriptions are rebuilt, then for "ALL" the
        SoundFonts; "SF": the SoundFonts only; any other text names a format whose
        plug-ins are scanned before the descriptions are rebuilt. rescan starts a
        plug-in format afresh; the SoundFont scan ignores it.
    */
    void scan(juce::String const& kind, bool rescan);

    /*  From a description, first rule that applies: an AbsentScope or an empty
        fileOrIdentifier gives a placeholder; the SoundFont identity its instrument (a
        placeholder until that instrument exists); a
        registered format loads it (at the prepared engine's rate and block size, else 0)
        and the instance is wrapped as a T, or a placeholder when it will not load; the
        pseudo formats "VTVT", "VTMI", "VEMP" their classes; anything else a placeholder.
        usePool lets the exclusive pool lend one of its loaded instruments first.
    */
    template <class T>
    std::shared_ptr<T> createInstance(juce::PluginDescription const& description, bool usePool);

    /*  From a stored identity: the description of m_descriptions that matches id and
        format; failing that, with option 33 set, the last one named `name` (then the pool
        is always asked); failing that, a placeholder.
    */
    template <class T>
    std::shared_ptr<T> createInstance(juce::String const& format, PluginId const& id, juce::String const& name,
                                      bool usePool);

    /*  From a plug-in JSON object. current is what the slot holds now (may be null): when
        the object describes the same plug-in, current is kept and updated with the keys
        present (an equal state and an equal "program" are not applied again).
    */
    template <class T>
    std::shared_ptr<T> createInstance(juce::DynamicObject const& object, std::shared_ptr<T> const& current);

    /** The plug-in JSON object of a plug-in (see InstanceFactory::writeObject). */
    static juce::DynamicObject::Ptr toObject(AudioPlugin* plugin);

    /** The first registered format named exactly `name`, or null; owned by the manager. */
    juce::AudioPluginFormat* audioPluginFormat(juce::String const& name) const;

    /** Whether a program file lies, at any depth, in the "GM Maps" or "Generic Maps" folder of the programs folder (any case). */
    static bool isMappedProgram(juce::File const& file);

    /** The fixed description of the legacy sampler plug-in ("PLXSampler.vst3" of the factory library). */
    static juce::PluginDescription legacySamplerDescription();
    /*  The sampler plug-in's fixed description (OmbrixInstrument::getPseudoDescr), whose
        bundle is the one installed in the application's resources; when that bundle is
        missing, the bundle of the sampler a scan registered (same format and unique id)
        in the manager's descriptions, if any.
    */
    static juce::PluginDescription samplerDescription();
    /*  A new sampler instrument without a node, for reaching the plug-in's client (bundle
        import and creation, the sampler library's download): loaded from
        samplerDescription() through the registered "VST3" format at 48000 Hz and
        512 samples. Null when that format is not registered or the plug-in will not load.
        Owned by the caller; message thread.
    */
    OmbrixInstrument* createOmbrixForIPC();
    /*  createOmbrixForIPC of the application's manager, or, when none exists yet (the
        download manager and the content installer may run before the engines are built),
        of a manager made for this call and gone when it returns; the sampler outlives it.
        Null as createOmbrixForIPC. Message thread.
    */
    static std::unique_ptr<OmbrixInstrument> createOmbrixForIPCAnyTime();

    // InstanceFactory: what the audio graph calls.
    std::shared_ptr<VInstrument> createInstrument(juce::DynamicObject const& object,
                                                  std::shared_ptr<VInstrument> const& current) override;
    std::shared_ptr<AudioPlugin> createEffect(juce::DynamicObject const& object,
                                              std::shared_ptr<AudioPlugin> const& current) override;
    std::shared_ptr<AudioPlugin> createNativeEffect(int nativeId) override;
    juce::DynamicObject::Ptr toObject(AudioPlugin& plugin) override { return writeObject(plugin); }

    static constexpr const char* dpiAwarenessFileName = "dpi_awareness.json";

    std::vector<std::unique_ptr<juce::AudioPluginFormat>> m_formats;
    juce::Array<juce::PluginDescription> m_descriptions;
    std::unique_ptr<DpiAwareness> m_dpiAwareness;
    juce::PluginDescription m_dlsDescription;
    PluginScanner m_scanner;
    /** Raised while a program file is read (the audio graph's InstanceFactory::ReadingProgram). */
    std::atomic<bool>& m_readingProgram = InstanceFactory::m_readingProgram_S;

private:
    void readDpiAwareness();

    template <class T>
    std::shared_ptr<T> placeholder(juce::String const& format, PluginId const& id, juce::String const& name);
    template <class T>
    std::shared_ptr<T> createPseudo(juce::String const& format);
    /** The identity overload; foundByName (may be null) tells whether a plug-in of another identity was found by its name. */
    template <class T>
    std::shared_ptr<T> createByIdentity(juce::String const& format, PluginId const& id, juce::String const& name,
                                        bool usePool, bool* foundByName);
    /** The SoundFont identity: a SoundFont instrument (its state names file and program); a placeholder as an effect. */
    template <class T>
    std::shared_ptr<T> createSoundfontInstance(juce::String const& format, PluginId const& id,
                                               juce::String const& name);

protected:
    /** The external MIDI device instrument through the factory ("VTMI", pooled). */
    std::shared_ptr<VInstrument> createMidiDeviceInstrument() override;
    template <class T>
    std::shared_ptr<T> wrap(std::unique_ptr<juce::AudioPluginInstance> instance,
                            juce::PluginDescription const& description);
};
} // namespace vantelo
