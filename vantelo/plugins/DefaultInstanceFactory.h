#pragma once

#include "vantelo/audio/InstanceFactory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace vantelo
{
/*  The factory the audio graph uses until the plug-in manager installs itself: it loads
    only the built-in kinds of the native format ("RUVI"), the external MIDI device
    instrument ("VTMI") and the kinds registered with addKind (the arranger's MIDI
    template processor, "VEMP", registered where the engine is set up); every other
    stored plug-in becomes a placeholder that keeps its format, identity, name, settings
    and state (and writes them back unchanged). Built-in effects come from the native
    format. The plug-in manager derives from it for the settings it applies.

    Every operation runs on the message thread and never returns null.
*/
class DefaultInstanceFactory : public InstanceFactory
{
public:
    std::shared_ptr<VInstrument> createInstrument(juce::DynamicObject const& object,
                                                  std::shared_ptr<VInstrument> const& current) override;
    std::shared_ptr<AudioPlugin> createEffect(juce::DynamicObject const& object,
                                              std::shared_ptr<AudioPlugin> const& current) override;
    std::shared_ptr<AudioPlugin> createNativeEffect(int nativeId) override;

    using KindMaker = std::function<std::unique_ptr<juce::AudioPluginInstance>()>;

    /*  Registers a kind that has one kind per format and stores no identity, made by a
        layer above the plug-ins (the arranger's template processor). Registering a
        format again replaces its maker. Any thread; done once as the engine is set up.
    */
    static void addKind(juce::String const& format, KindMaker maker);
    /** A new instance of a registered kind, or null when the format is not registered. */
    static std::unique_ptr<juce::AudioPluginInstance> makeKind(juce::String const& format);

protected:
    /*  Loads the instance a stored identity names, or null when it cannot be had
        (then a placeholder is made). The default loads the native format's kinds and
        the registered kinds.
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
