#pragma once

#include "../resources/ResourceFixture.h"
#include "support/plugins/TestVst3.h"

#include "kormi/audio/PluginInstanceDefaults.h"
#include "kormi/dsp/Presets.h"
#include "vantelo/arranger/MidiTemplateProcessor.h"
#include "vantelo/midi/MidiInstrument.h"
#include "vantelo/plugins/Absent.h"
#include "vantelo/plugins/NativePluginFormat.h"
#include "vantelo/plugins/NativePluginInstance.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/plugins/SFInstrument.h"
#include "vantelo/plugins/VtechoInstrument.h"

#include <string>

namespace vantelo::testing
{
/*  An in-process plug-in that counts the calls the factory must not make twice: state
    writes and program changes. Four programs "P0" to "P3"; its state is kept as set.
*/
class CountingProcessor : public kormi::audio::PluginInstanceDefaults<>
{
public:
    explicit CountingProcessor(juce::PluginDescription description) : m_description(std::move(description)) {}

    const juce::String getName() const override { return m_description.name; }
    bool acceptsMidi() const override { return true; }
    int getNumPrograms() override { return 4; }
    int getCurrentProgram() override { return m_program; }
    void setCurrentProgram(int index) override
    {
        ++m_programWrites;
        m_program = index;
    }
    const juce::String getProgramName(int index) override { return "P" + juce::String(index); }
    void getStateInformation(juce::MemoryBlock& destination) override
    {
        if (m_state.isEmpty())
            destination.reset();
        else
            destination = m_state;
    }
    void setStateInformation(const void* data, int size) override
    {
        ++m_stateWrites;
        m_state.replaceAll(data, (size_t) juce::jmax(0, size));
    }
    void fillInPluginDescription(juce::PluginDescription& description) const override { description = m_description; }

    int m_stateWrites = 0;
    int m_programWrites = 0;
    int m_program = 0;
    juce::MemoryBlock m_state;

private:
    juce::PluginDescription m_description;
};

/** A plug-in format "COUNT" (scanning nothing, as the native one) that makes CountingProcessors and counts its loads. */
class CountingFormat : public NativePluginFormat
{
public:
    static constexpr const char* formatName = "COUNT";

    juce::String getName() const override { return formatName; }
    void createPluginInstance(const juce::PluginDescription& description, double sampleRate, int blockSize,
                              PluginCreationCallback callback) override
    {
        ++m_loads;
        m_sampleRate = sampleRate;
        m_blockSize = blockSize;
        callback(std::make_unique<CountingProcessor>(description), {});
    }

    int m_loads = 0;
    double m_sampleRate = -1.0;
    int m_blockSize = -1;
};

inline juce::PluginDescription describe(juce::String const& format, juce::String const& name, int uid, int uniqueId,
                                        juce::String const& file = "file", juce::String const& maker = "maker")
{
    juce::PluginDescription d;
    d.pluginFormatName = format;
    d.name = name;
    d.descriptiveName = name;
    d.deprecatedUid = uid;
    d.uniqueId = uniqueId;
    d.fileOrIdentifier = file;
    d.manufacturerName = maker;
    return d;
}

/** What a factory result is: "Absent", "Vtecho", "MidiInstrument", "Template", "Native", "Hosted:<format>", "Plain". */
inline std::string kindOf(AudioPlugin const* plugin)
{
    if (plugin == nullptr)
        return "null";
    if (isAbsent(plugin))
        return "Absent";
    if (dynamic_cast<VtechoInstrument const*>(plugin) != nullptr)
        return "Vtecho";
    if (dynamic_cast<MidiInstrument const*>(plugin) != nullptr)
        return "MidiInstrument";
    if (dynamic_cast<SFInstrument const*>(plugin) != nullptr)
        return "SoundFont";
    if (auto* instance = plugin->getInstance())
    {
        if (dynamic_cast<MidiTemplateProcessor*>(instance) != nullptr)
            return "Template";
        if (dynamic_cast<NativePluginInstance*>(instance) != nullptr)
            return "Native";
        return ("Hosted:" + instance->getPluginDescription().pluginFormatName).toStdString();
    }
    return "Plain";
}

/** Settings, resources and a temporary home; a plug-ins manager made on demand. */
class PluginsFixture : public ResourceFixture
{
protected:
    void TearDown() override
    {
        m_plugins.reset();
        kormi::dsp::Presets::m_workingDirectory_S[0] = m_presets[0];
        kormi::dsp::Presets::m_workingDirectory_S[1] = m_presets[1];
        ResourceFixture::TearDown();
    }

    /** A new, initialised manager, with the counting format registered after the others. */
    PluginsManager& makeManager()
    {
        m_plugins.reset();
        m_plugins = std::make_unique<PluginsManager>();
        m_plugins->initialise(true);
        auto counting = std::make_unique<CountingFormat>();
        m_counting = counting.get();
        m_plugins->m_formats.push_back(std::move(counting));
        return *m_plugins;
    }

    /** Adds types to the manager's known list and rebuilds its descriptions. */
    void addKnown(std::initializer_list<juce::PluginDescription> types)
    {
        for (auto const& type : types)
            m_plugins->m_scanner.getKnownList().addType(type);
        m_plugins->populatePluginsDescriptions();
    }

    std::unique_ptr<PluginsManager> m_plugins;
    CountingFormat* m_counting = nullptr;
    juce::File m_presets[2] = { kormi::dsp::Presets::m_workingDirectory_S[0], kormi::dsp::Presets::m_workingDirectory_S[1] };
};
} // namespace vantelo::testing
