#pragma once

#include "vantelo/audio/VInstrument.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace vantelo
{
/*  How the audio graph makes plug-ins from their stored JSON objects and writes them
    back, and how it makes the built-in effects of the default returns. The plug-in
    manager installs itself here; until then the default factory answers: it loads
    only the built-in kinds of the native format ("RUVI"), the external MIDI device
    instrument ("VTMI") and the MIDI template processor ("VEMP"); every other stored plug-in
    becomes a placeholder that keeps its format, identity, name, settings and state
    (and writes them back unchanged). Built-in effects come from the native format.

    Every operation runs on the message thread and never returns null.
*/
class InstanceFactory
{
public:
    virtual ~InstanceFactory() = default;

    /*  Makes the instrument a plug-in JSON object describes. current is what the slot
        holds now: when the object describes the same plug-in it is kept and updated
        instead of a new one being made.
    */
    virtual std::shared_ptr<VInstrument> createInstrument(juce::DynamicObject const& object, std::shared_ptr<VInstrument> const& current);
    /** As createInstrument, for an insert effect. */
    virtual std::shared_ptr<AudioPlugin> createEffect(juce::DynamicObject const& object, std::shared_ptr<AudioPlugin> const& current);
    /** A built-in effect by its native id (1 reverb, 2 chorus, 3 delay ...), made through the
        native format, as an exclusive instance; a placeholder when the kind cannot be made. */
    virtual std::shared_ptr<AudioPlugin> createNativeEffect(int nativeId);
    /** The plug-in JSON object of a plug-in. */
    virtual juce::DynamicObject::Ptr toObject(AudioPlugin& plugin);

    /*  Writes a plug-in's JSON object: "format", "uid", "uniqueId", "name" from its
        description, its channels, "bypass" and "program"; "program_name" when the
        program is 0 or more and named; "program_change" unless -1; "state" as
        lower-case hexadecimal when the state has a byte or more.
    */
    static juce::DynamicObject::Ptr writeObject(AudioPlugin& plugin);

    /** The installed factory, or the default one. */
    static InstanceFactory& get();
    /** Installs a factory (not owned; null restores the default). Message thread. */
    static void install(InstanceFactory* factory);
    /** Restores the default factory when `factory` is the installed one. Message thread. */
    static void uninstall(InstanceFactory* factory);

    /*  Raised while a program file is applied: the factory then does not restore
        stored program names. Scope object restoring the previous value.
    */
    class ReadingProgram
    {
    public:
        ReadingProgram() : m_previous(m_readingProgram_S.exchange(true)) {}
        ~ReadingProgram() { m_readingProgram_S.store(m_previous); }

    private:
        bool m_previous;
    };
    static inline std::atomic<bool> m_readingProgram_S { false };

    static constexpr const char* nativeFormatName = "RUVI";

protected:
    /*  Loads the instance a stored identity names, or null when it cannot be had
        (then a placeholder is made). The default loads the native format's kinds and "VEMP".
    */
    virtual std::unique_ptr<juce::AudioPluginInstance> loadInstance(juce::String const& format, int uid, int uniqueId,
                                                                    juce::String const& name);

    /** A new instance of a built-in kind through the native format, or null. */
    static std::unique_ptr<juce::AudioPluginInstance> createNative(int nativeId);

    /*  Applies the settings of a plug-in JSON object present in it ("bypass", the
        channels, "program" when it differs from previousProgram, the program named by
        "program_name" when option 76 has bit 1 and no program file is read, then
        "state" unless that program was found, and "program_change" unless -1) to a
        plug-in. A reused plug-in whose state has the same bytes is left untouched.
    */
    static void applyObject(AudioPlugin& plugin, juce::DynamicObject const& object, bool reused, int previousProgram);

private:
    template <class T>
    std::shared_ptr<T> create(juce::DynamicObject const& object, std::shared_ptr<T> const& current);
};
} // namespace vantelo
