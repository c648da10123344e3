/*
 * Turns stored plug-in JSON objects into live instruments and effects. The create template carries
 * both kinds: it first tries to keep the current object, then builds a device or SoundFont
 * instrument directly, then asks the virtual loadInstance, and falls back to a placeholder. Reused
 * or new, the result passes through applyObject before it is returned. Makers added with addKind
 * sit in one process-wide map behind a mutex, so a format must be registered before an object
 * naming it is loaded, or that object becomes a placeholder.
 */
#include "vantelo/plugins/DefaultInstanceFactory.h"

#include "kormi/Deleter.h"
#include "kormi/JSON.h"
#include "kormi/audio/PluginInstanceDefaults.h"
#include "vantelo/midi/MidiInstrument.h"
#include "vantelo/audio/Absent.h"
#include "vantelo/plugins/NativePluginFormat.h"
#include "vantelo/plugins/SFInstrument.h"
#include "vantelo/settings/Options.h"

#include <map>
#include <mutex>
#include <type_traits>

namespace vantelo
{
namespace
{
struct Kinds
{
    std::mutex lock;
    std::map<juce::String, DefaultInstanceFactory::KindMaker> makers;
};

// Built on first call, which C++ makes thread-safe, so addKind works however early it runs.
Kinds& kinds()
{
    static Kinds registered;
    return registered;
}

bool isRegisteredKind(juce::String const& format)
{
    auto& registered = kinds();
    std::lock_guard<std::mutex> guard(registered.lock);
    return registered.makers.count(format) != 0;
}

/** The built-in kinds that have one kind per format and store no identity. */
bool isSingleKindFormat(juce::String const& format)
{
    // The device format is compared first, so it takes no lock.
    return format == MidiInstrument::FORMAT_NAME || isRegisteredKind(format);
}
} // namespace

InstanceFactory& InstanceFactory::defaultFactory()
{
    static DefaultInstanceFactory factory;
    return factory;
}

void DefaultInstanceFactory::addKind(juce::String const& format, KindMaker maker)
{
    auto& registered = kinds();
    std::lock_guard<std::mutex> guard(registered.lock);
    registered.makers[format] = std::move(maker);
}

std::unique_ptr<juce::AudioPluginInstance> DefaultInstanceFactory::makeKind(juce::String const& format)
{
    KindMaker maker;
    {
        auto& registered = kinds();
        std::lock_guard<std::mutex> guard(registered.lock);
        auto const found = registered.makers.find(format);
        if (found == registered.makers.end())
            return nullptr;
        // The maker is copied so that it can run after the lock is released: the mutex is not
        // recursive, and a maker that itself reached addKind or makeKind would deadlock under it.
        maker = found->second;
    }
    return maker();
}

std::unique_ptr<juce::AudioPluginInstance> DefaultInstanceFactory::createNative(int nativeId)
{
    NativePluginFormat format;
    juce::String error;
    // The rate and block size are zero because nothing is prepared yet. The error text is dropped:
    // callers see only a null instance.
    return format.createInstanceFromDescription(NativePluginFormat::getPluginDescription(nativeId), 0.0, 0, error);
}

std::unique_ptr<juce::AudioPluginInstance> DefaultInstanceFactory::loadInstance(juce::String const& format, int,
                                                                                int uniqueId, juce::String const&)
{
    // The built-in kinds are always at hand; hosted plug-ins need the plug-in manager.
    if (format == nativeFormatName)
        return createNative(uniqueId);
    return makeKind(format);
}

// Returning current itself keeps the object other holders point to; a new object is made only when
// the format or the identity differs.
template <class T>
std::shared_ptr<T> DefaultInstanceFactory::create(juce::DynamicObject const& object, std::shared_ptr<T> const& current)
{
    const juce::String format = object.getProperty("format").toString();
    const PluginId id(object);
    const juce::String name = object.getProperty("name").toString();

    if (current != nullptr)
    {
        const auto description = current->getPluginDescription();
        // For a single-kind format the format alone decides, since its objects carry no identity
        // that could match.
        if (description.pluginFormatName == format && (id.matches(description) || isSingleKindFormat(format)))
        {
            // Handing over the running program avoids selecting it again: with program 5 current
            // and 5 stored, the call is skipped.
            applyObject(*current, object, true, current->getCurrentProgram());
            return current;
        }
    }

    std::shared_ptr<T> result;
    // An external device is an instrument of its own, without a hosted instance.
    if constexpr (std::is_same_v<T, VInstrument>)
        if (format == MidiInstrument::FORMAT_NAME)
            result = std::make_shared<MidiInstrument>();
    // So is a SoundFont instrument; its stored state names the file and program.
    if constexpr (std::is_same_v<T, VInstrument>)
        if (format == nativeFormatName
            && (id.uniqueId == SFInstrument::kUniqueId || id.uid == SFInstrument::kDeprecatedUid))
            result = mtd::make_shared<SFInstrument>();
    // For effects both blocks above compile away, so this path is always taken.
    if (result == nullptr)
    {
        if (auto instance = loadInstance(format, id.uid, id.uniqueId, name))
            result = std::make_shared<T>(std::move(instance));
        else
            result = std::make_shared<Absent<T>>(format, id, name);
    }
    // With -1 as the previous program, a stored program 0 is still selected.
    applyObject(*result, object, false, -1);
    return result;
}

std::shared_ptr<VInstrument> DefaultInstanceFactory::createInstrument(juce::DynamicObject const& object,
                                                                      std::shared_ptr<VInstrument> const& current)
{
    return create<VInstrument>(object, current);
}

std::shared_ptr<AudioPlugin> DefaultInstanceFactory::createEffect(juce::DynamicObject const& object,
                                                                  std::shared_ptr<AudioPlugin> const& current)
{
    return create<AudioPlugin>(object, current);
}

std::shared_ptr<AudioPlugin> DefaultInstanceFactory::createNativeEffect(int nativeId)
{
    if (auto instance = createNative(nativeId))
        return std::make_shared<AudioPlugin>(std::move(instance));
    // A kind that cannot be made (the amp model, an unknown id) stays a silent placeholder.
    return std::make_shared<Absent<AudioPlugin>>(nativeFormatName, PluginId(nativeId, nativeId),
                                                 NativePluginFormat::getPluginDescription(nativeId).name);
}

// The order matters: the state calls act on the current program, so the program is chosen before
// the state is compared or written. A key absent from the object leaves that setting as it is.
void DefaultInstanceFactory::applyObject(AudioPlugin& plugin, juce::DynamicObject const& object, bool reused,
                                         int previousProgram)
{
    juce::String stateText = object.getProperty("state").toString();

    if (object.hasProperty("bypass"))
        plugin.setBypassed((bool) object.getProperty("bypass"));
    if (object.hasProperty("midi_output_channel"))
        plugin.setMidiOutputChannel(kormi::jsonInt(object.getProperty("midi_output_channel"), 0));
    if (object.hasProperty("audio_input_channel"))
        plugin.setAudioInputChannel(kormi::jsonInt(object.getProperty("audio_input_channel"), 0));
    if (object.hasProperty("program"))
    {
        const int program = kormi::jsonInt(object.getProperty("program"), 0);
        if (program != previousProgram)
            plugin.setCurrentProgram(program);
    }

    // A program found by its stored name replaces the stored state, unless a program
    // file is being read (its own settings decide then).
    const juce::String programName = object.getProperty("program_name").toString();
    // Only bit 1 counts: a setting of 3 passes (3 & 2 is 2), a setting of 1 does not.
    if (!m_readingProgram_S.load() && programName.isNotEmpty()
        && (Settings::getInt(Settings::Id::plugins_serialization) & 2) != 0)
    {
        const int count = plugin.getNumPrograms();
        for (int index = 0; index < count; ++index)
        {
            if (plugin.getProgramName(index) == programName)
            {
                plugin.setCurrentProgram(index);
                // An empty text skips the state block below. When no name matches, the text
                // survives and the stored state is applied as usual. With duplicate names the
                // lowest index wins.
                stateText.clear();
                break;
            }
        }
    }

    if (stateText.isNotEmpty())
    {
        juce::MemoryBlock state;
        state.loadFromHexString(stateText);
        bool apply = true;
        if (reused)
        {
            juce::MemoryBlock currentState;
            plugin.getCurrentProgramStateInformation(currentState);
            // Compared after any program change above, so the bytes are those of the program now
            // selected.
            apply = currentState != state;
        }
        if (apply)
            plugin.setCurrentProgramStateInformation(state.getData(), (int) state.getSize());
    }
    if (object.hasProperty("program_change"))
    {
        const int programChange = kormi::jsonInt(object.getProperty("program_change"), -1);
        if (programChange != -1)
            plugin.setProgramChange(programChange);
    }
}

} // namespace vantelo
