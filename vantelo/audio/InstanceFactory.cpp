/*
 * Holds the one process-wide pointer to the factory in use and writes a plug-in out as its stored
 * JSON object. get() reads the pointer on each call, so a change shows at the next call, while a
 * reference fetched earlier still names the previous factory. As the pointer owns nothing, a
 * factory must be uninstalled before it is destroyed.
 */
#include "vantelo/audio/InstanceFactory.h"

namespace vantelo
{
namespace
{
std::atomic<InstanceFactory*> installedFactory { nullptr };
} // namespace

InstanceFactory& InstanceFactory::get()
{
    auto* factory = installedFactory.load();
    return factory != nullptr ? *factory : defaultFactory();
}

void InstanceFactory::install(InstanceFactory* factory)
{
    installedFactory.store(factory);
}

void InstanceFactory::uninstall(InstanceFactory* factory)
{
    // Swaps in null only if this factory is still the installed one: after install(A) and
    // install(B), uninstall(A) leaves B in place.
    installedFactory.compare_exchange_strong(factory, nullptr);
}

juce::DynamicObject::Ptr InstanceFactory::toObject(AudioPlugin& plugin)
{
    return writeObject(plugin);
}

juce::DynamicObject::Ptr InstanceFactory::writeObject(AudioPlugin& plugin)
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
    // A negative program is still stored above, but has no name to ask for.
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
    // Group size 0 puts no spaces between bytes: 0A FF becomes "0aff".
    if (state.getSize() > 0)
        object->setProperty("state",
                            juce::String::toHexString(state.getData(), (int) state.getSize(), 0).toLowerCase());
    return object;
}
} // namespace vantelo
