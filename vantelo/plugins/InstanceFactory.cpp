/*
 * Turns stored plug-in JSON objects into live plug-ins and reads live ones back into objects.
 * Instruments and effects share one template path, create(): it first tries to keep the plug-in
 * already in the slot, then the instruments made directly, then loadInstance(), and falls back to
 * a StandIn so that the caller still gets an object. applyObject() then puts the stored settings
 * on whichever plug-in came out, and toObject() reads them from a plug-in again. Callers reach the
 * factory through get(), which follows one atomic pointer set by install().
 */
#include "vantelo/plugins/InstanceFactory.h"

#include "kormi/Deleter.h"
#include "kormi/audio/PluginInstanceDefaults.h"
#include "vantelo/arranger/MidiTemplateProcessor.h"
#include "vantelo/midi/MidiInstrument.h"
#include "vantelo/plugins/NativePluginFormat.h"
#include "vantelo/plugins/SFInstrument.h"

#include <type_traits>

namespace vantelo
{
namespace
{
std::atomic<InstanceFactory*> installed { nullptr };

/*  Placeholder for a plug-in that cannot be loaded: no sound, no MIDI, no editor; it
    keeps the stored format, identity, name and state and reports them back.
*/
template <class T>
class StandIn : public kormi::audio::PluginInstanceDefaults<T>
{
public:
    StandIn(juce::String format, int uid, int uniqueId, juce::String name)
        : kormi::audio::PluginInstanceDefaults<T>(nullptr), m_format(std::move(format)), m_uid(uid),
          m_uniqueId(uniqueId), m_name(std::move(name))
    {
    }

    const juce::String getName() const override { return m_name; }
    int getNumPrograms() override { return 0; }
    void getStateInformation(juce::MemoryBlock& destination) override
    {
        // Copying the block onto itself has nothing to do, and returning early keeps the stored
        // bytes out of reach of the reset below.
        if (&destination == &m_state)
            return;
        if (m_state.getSize() > 0)
            destination = m_state;
        else
            destination.reset();
    }
    void setStateInformation(const void* data, int size) override
    {
        // A negative size must not reach the cast below, where it would turn into a huge size_t;
        // zero or less therefore means no state.
        if (size <= 0)
            m_state.reset();
        else
            m_state.replaceAll(data, (size_t) size);
    }
    void fillInPluginDescription(juce::PluginDescription& d) const override
    {
        // These fields let create() recognise the placeholder as the stored plug-in later and let
        // toObject() write the same identity again.
        d.pluginFormatName = m_format;
        d.deprecatedUid = m_uid;
        d.uniqueId = m_uniqueId;
        d.name = m_name;
        d.descriptiveName = m_name;
    }

private:
    juce::String m_format;
    int m_uid, m_uniqueId;
    juce::String m_name;
    juce::MemoryBlock m_state;
};

// Either id is enough for a match, but 0 means "not set" and never matches: uid 0 against 0 is no
// match, while uid 0 with uniqueId 7 on both sides is one.
bool identityMatches(int uid, int uniqueId, juce::PluginDescription const& d)
{
    return (uid != 0 && uid == d.deprecatedUid) || (uniqueId != 0 && uniqueId == d.uniqueId);
}

/** The built-in kinds that have one kind per format and store no identity. */
bool isSingleKindFormat(juce::String const& format)
{
    // For these formats the format name alone decides that a plug-in can be kept, because
    // identityMatches() would reject their zero ids.
    return format == MidiInstrument::FORMAT_NAME || format == MidiTemplateProcessor::FORMAT_NAME;
}
} // namespace

InstanceFactory& InstanceFactory::get()
{
    // Built on the first call, and used whenever the installed pointer is null.
    static InstanceFactory defaultFactory;
    auto* factory = installed.load();
    return factory != nullptr ? *factory : defaultFactory;
}

void InstanceFactory::install(InstanceFactory* factory)
{
    installed.store(factory);
}

std::unique_ptr<juce::AudioPluginInstance> InstanceFactory::createNative(int nativeId)
{
    NativePluginFormat format;
    juce::String error;
    // Sample rate and block size are passed as 0 here. The error text is dropped, so a failure
    // shows to the caller just as a null instance.
    return format.createInstanceFromDescription(NativePluginFormat::getPluginDescription(nativeId), 0.0, 0, error);
}

std::unique_ptr<juce::AudioPluginInstance> InstanceFactory::loadInstance(juce::String const& format, int, int uniqueId,
                                                                         juce::String const&)
{
    // The built-in kinds are always at hand; hosted plug-ins need the plug-in manager.
    if (format == nativeFormatName)
        return createNative(uniqueId);
    // This format has a single kind, so the ids are not looked at.
    if (format == MidiTemplateProcessor::FORMAT_NAME)
        return std::make_unique<MidiTemplateProcessor>();
    // Null is a normal answer here: create() turns it into a StandIn that carries the stored
    // identity.
    return nullptr;
}

template <class T>
std::shared_ptr<T> InstanceFactory::create(juce::DynamicObject const& object, std::shared_ptr<T> const& current)
{
    const juce::String format = object.getProperty("format").toString();
    // A missing id becomes 0, which identityMatches() treats as unset.
    const int uid = object.hasProperty("uid") ? (int) object.getProperty("uid") : 0;
    const int uniqueId = object.hasProperty("uniqueId") ? (int) object.getProperty("uniqueId") : 0;
    const juce::String name = object.getProperty("name").toString();

    if (current != nullptr)
    {
        // A StandIn in the slot reports the stored identity too, so it is also kept when the same
        // object is applied again.
        const auto description = current->getPluginDescription();
        if (description.pluginFormatName == format && (identityMatches(uid, uniqueId, description) || isSingleKindFormat(format)))
        {
            // The plug-in's present program is passed along so that an equal stored program is not
            // selected a second time.
            applyObject(*current, object, true, current->getCurrentProgram());
            return current;
        }
    }

    // From here on a new plug-in is made; the first branch that yields one wins, and the later
    // ones run only while result is null.
    std::shared_ptr<T> result;
    // An external device is an instrument of its own, without a hosted instance.
    if constexpr (std::is_same_v<T, VInstrument>)
        if (format == MidiInstrument::FORMAT_NAME)
            result = std::make_shared<MidiInstrument>();
    // So is a SoundFont instrument; its stored state names the file and program.
    if constexpr (std::is_same_v<T, VInstrument>)
        if (format == nativeFormatName && (uniqueId == SFInstrument::kUniqueId || uid == SFInstrument::kDeprecatedUid))
            result = mtd::make_shared<SFInstrument>();
    if (result == nullptr)
    {
        if (auto instance = loadInstance(format, uid, uniqueId, name))
            result = std::make_shared<T>(std::move(instance));
        else
            result = std::make_shared<StandIn<T>>(format, uid, uniqueId, name);
    }
    // No program counts as already selected for a new plug-in, hence -1: a stored program 0 is
    // set, a stored -1 is skipped.
    applyObject(*result, object, false, -1);
    return result;
}

std::shared_ptr<VInstrument> InstanceFactory::createInstrument(juce::DynamicObject const& object,
                                                               std::shared_ptr<VInstrument> const& current)
{
    return create<VInstrument>(object, current);
}

std::shared_ptr<AudioPlugin> InstanceFactory::createEffect(juce::DynamicObject const& object,
                                                           std::shared_ptr<AudioPlugin> const& current)
{
    return create<AudioPlugin>(object, current);
}

std::shared_ptr<AudioPlugin> InstanceFactory::createNativeEffect(int nativeId)
{
    // Goes straight to createNative(), not through the virtual loadInstance(), so a derived
    // factory's loader has no part in it.
    if (auto instance = createNative(nativeId))
        return std::make_shared<AudioPlugin>(std::move(instance));
    // A kind that cannot be made (the amp model, an unknown id) stays a silent placeholder.
    return std::make_shared<StandIn<AudioPlugin>>(nativeFormatName, nativeId, nativeId,
                                                  NativePluginFormat::getPluginDescription(nativeId).name);
}

// Properties missing from the object leave the plug-in's own values alone. The order matters: the
// program is selected before the state, because the state is written into the current program.
void InstanceFactory::applyObject(AudioPlugin& plugin, juce::DynamicObject const& object, bool reused, int previousProgram)
{
    if (object.hasProperty("bypass"))
        plugin.setBypassed((bool) object.getProperty("bypass"));
    if (object.hasProperty("midi_output_channel"))
        plugin.setMidiOutputChannel((int) object.getProperty("midi_output_channel"));
    if (object.hasProperty("audio_input_channel"))
        plugin.setAudioInputChannel((int) object.getProperty("audio_input_channel"));
    if (object.hasProperty("program"))
    {
        const int program = (int) object.getProperty("program");
        if (program != previousProgram)
            plugin.setCurrentProgram(program);
    }
    const juce::String stateText = object.getProperty("state").toString();
    if (stateText.isNotEmpty())
    {
        juce::MemoryBlock state;
        state.loadFromHexString(stateText);
        bool apply = true;
        // A reused plug-in is asked for its state first, and equal bytes are not loaded again. A
        // new one gets the stored state without that comparison.
        if (reused)
        {
            juce::MemoryBlock currentState;
            plugin.getCurrentProgramStateInformation(currentState);
            apply = currentState != state;
        }
        if (apply)
            plugin.setCurrentProgramStateInformation(state.getData(), (int) state.getSize());
    }
    if (object.hasProperty("program_change"))
    {
        const int programChange = (int) object.getProperty("program_change");
        if (programChange != -1)
            plugin.setProgramChange(programChange);
    }
}

juce::DynamicObject::Ptr InstanceFactory::toObject(AudioPlugin& plugin)
{
    const auto description = plugin.getPluginDescription();
    juce::DynamicObject::Ptr object = new juce::DynamicObject();
    object->setProperty("format", description.pluginFormatName);
    object->setProperty("uid", description.deprecatedUid);
    object->setProperty("uniqueId", description.uniqueId);
    object->setProperty("name", description.name);
    object->setProperty("midi_output_channel", plugin.getMidiOutputChannel());
    object->setProperty("audio_input_channel", plugin.getAudioInputChannel());
    object->setProperty("bypass", plugin.isBypassed());
    const int program = plugin.getCurrentProgram();
    object->setProperty("program", program);
    // A negative program number has no name to ask for.
    if (program >= 0)
    {
        const auto programName = plugin.getProgramName(program);
        if (programName.isNotEmpty())
            object->setProperty("program_name", programName);
    }
    if (plugin.getProgramChange() != -1)
        object->setProperty("program_change", plugin.getProgramChange());
    juce::MemoryBlock state;
    plugin.getCurrentProgramStateInformation(state);
    // Group size 0 gives hex digits without spaces, for example bytes 0x0A 0xFF become "0aff",
    // which loadFromHexString() in applyObject() reads back. An empty state writes no property.
    if (state.getSize() > 0)
        object->setProperty("state", juce::String::toHexString(state.getData(), (int) state.getSize(), 0).toLowerCase());
    return object;
}
} // namespace vantelo
