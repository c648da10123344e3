#pragma once

#include "vantelo/audio/VInstrument.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace vantelo
{
/*  How the audio graph makes plug-ins from their stored JSON objects and writes them
    back, and how it makes the built-in effects of the default returns: the interface
    the graph calls. The plug-in manager installs itself here; until then the default
    factory of the plug-ins answers (DefaultInstanceFactory, vantelo/plugins).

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
    virtual std::shared_ptr<VInstrument> createInstrument(juce::DynamicObject const& object,
                                                          std::shared_ptr<VInstrument> const& current) = 0;
    /** As createInstrument, for an insert effect. */
    virtual std::shared_ptr<AudioPlugin> createEffect(juce::DynamicObject const& object,
                                                      std::shared_ptr<AudioPlugin> const& current) = 0;
    /** A built-in effect by its native id (1 reverb, 2 chorus, 3 delay ...), made through the
        native format, as an exclusive instance; a placeholder when the kind cannot be made. */
    virtual std::shared_ptr<AudioPlugin> createNativeEffect(int nativeId) = 0;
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

private:
    /*  The factory get() answers with while none is installed: the plug-ins' default one,
        defined beside it (vantelo/plugins/DefaultInstanceFactory.cpp), so that every
        program linking the engine has it without a set-up step.
    */
    static InstanceFactory& defaultFactory();
};
} // namespace vantelo
