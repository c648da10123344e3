/*
 * Describes and creates the application's built-in processors, with one small number per kind as
 * the only key. That number indexes the name table, selects the processor and fills both id fields
 * of the description, so the three have to stay in step. Creation looks at the uniqueId alone and
 * writes a fresh description for the new instance.
 */
#include "vantelo/plugins/NativePluginFormat.h"

#include "aloop/Processor.h"
#include "kormi/dsp/ChorusProcessor.h"
#include "kormi/dsp/CompressorProcessor.h"
#include "kormi/dsp/DelayProcessor.h"
#include "kormi/dsp/EqProcessor.h"
#include "kormi/dsp/Presets.h"
#include "kormi/dsp/ReverbProcessor.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/audio/NativePluginInstance.h"
#include "vxc/VexaCompressorProcessor.h"

namespace vantelo
{
namespace
{
// Indexed directly by kind id: the blank entry 0 makes id 1 give "Reverb" and id 8 the last name.
// A new kind needs its name here, its case in makeProcessor() and a higher lastId.
const char* const kindNames[] = { "",           "Reverb",     "Chorus",      "Delay",         "EQ",
                                  "Compressor", "Guitar AMP", "Audio Loops", "VCA Compressor" };
constexpr int audioLoopsId = 7;

std::unique_ptr<juce::AudioProcessor> makeProcessor(int id)
{
    switch (id)
    {
        case 1: return std::make_unique<kormi::dsp::ReverbProcessor>();
        case 2: return std::make_unique<kormi::dsp::ChorusProcessor>();
        case 3: return std::make_unique<kormi::dsp::DelayProcessor>();
        case 4: return std::make_unique<kormi::dsp::EqProcessor>();
        case 5: return std::make_unique<kormi::dsp::CompressorProcessor>();
        case 7: return std::make_unique<aloop::Processor>();
        case 8: return std::make_unique<VexaCompressorProcessor>();
        default: return nullptr; // the amp model (NativePluginFormat::isBuilt) is not built; others are unknown
    }
}
} // namespace

juce::PluginDescription NativePluginFormat::getPluginDescription(int id)
{
    juce::PluginDescription d;
    // The range test comes before the table is read, so id 0 or 9 gives empty names, not a read
    // outside the table.
    const bool known = id >= firstId && id <= lastId;
    d.name = known ? kindNames[id] : "";
    d.descriptiveName = d.name;
    d.pluginFormatName = formatName;
    d.category = id == audioLoopsId ? "Instrument" : "Fx";
    d.manufacturerName = "kormion";
    d.version = "1.0.0";
    d.fileOrIdentifier = "none";
    d.lastFileModTime = juce::Time();
    d.lastInfoUpdateTime = juce::Time();
    d.deprecatedUid = id;
    d.uniqueId = id;
    d.isInstrument = id == audioLoopsId;
    d.numInputChannels = 0;
    d.numOutputChannels = 2;
    d.hasSharedContainer = false;
    d.hasARAExtension = false;
    return d;
}

void NativePluginFormat::createPluginInstance(const juce::PluginDescription& description, double, int,
                                              PluginCreationCallback callback)
{
    // Done before the processor is built, so the preset folders are already set when its
    // constructor runs.
    kormi::dsp::Presets::chooseFolders(getResourcesDirectory(), getAppSupportDirectory(), getDevRoot());

    std::unique_ptr<juce::AudioPluginInstance> instance;
    const int id = description.uniqueId;
    if (auto processor = makeProcessor(id))
        instance = std::make_unique<NativePluginInstance>(processor.release(), getPluginDescription(id));
    // Called before this method returns. An id without a processor, such as 6, passes a null
    // instance with an empty error text, so the pointer is what tells the outcome.
    callback(std::move(instance), juce::String());
}
} // namespace vantelo
