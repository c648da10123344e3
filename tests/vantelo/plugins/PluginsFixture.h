/*
 * Gives plug-in tests a plug-ins manager built on demand over the folders of the base fixture, and
 * a way to name the kind of plug-in a factory returned. A test first puts its files on disk, then
 * calls makeManager, which reads them through initialise; addKnown works only after that, as it
 * uses the manager without a check. The preset directories are global state, so they are saved at
 * construction and put back at the end.
 */
#pragma once

#include "../resources/ResourceFixture.h"
#include "support/plugins/CountingFormat.h"
#include "support/plugins/TestVst3.h"

#include "kormi/audio/PluginInstanceDefaults.h"
#include "kormi/dsp/Presets.h"
#include "vantelo/arranger/MidiTemplateProcessor.h"
#include "vantelo/midi/MidiInstrument.h"
#include "vantelo/audio/Absent.h"
#include "vantelo/plugins/NativePluginFormat.h"
#include "vantelo/audio/NativePluginInstance.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/plugins/SFInstrument.h"
#include "vantelo/plugins/VtechoInstrument.h"

#include <string>

namespace vantelo::testing
{
/** What a factory result is: "Absent", "Vtecho", "MidiInstrument", "Template", "Native", "Hosted:<format>", "Plain". */
inline std::string kindOf(AudioPlugin const* plugin)
{
    // Null comes first because the later checks use the pointer.
    if (plugin == nullptr)
        return "null";
    // Asked before the casts, so an absent plug-in is reported as such whatever its class.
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
        // The manager is destroyed while the base fixture's surroundings still exist.
        m_plugins.reset();
        kormi::dsp::Presets::m_workingDirectory_S[0] = m_presets[0];
        kormi::dsp::Presets::m_workingDirectory_S[1] = m_presets[1];
        ResourceFixture::TearDown();
    }

    /** A new, initialised manager, with the counting format registered after the others. */
    PluginsManager& makeManager()
    {
        // Without this, the new manager would be constructed while the old one is still alive, and
        // both would claim the single static instance.
        m_plugins.reset();
        m_plugins = std::make_unique<PluginsManager>();
        m_plugins->initialise(true);
        auto counting = std::make_unique<CountingFormat>();
        // The raw pointer is taken before the move, which empties the unique_ptr.
        m_counting = counting.get();
        m_plugins->m_formats.push_back(std::move(counting));
        return *m_plugins;
    }

    /** Adds types to the manager's known list and rebuilds its descriptions. */
    void addKnown(std::initializer_list<juce::PluginDescription> types)
    {
        for (auto const& type : types)
            m_plugins->m_scanner.getKnownList().addType(type);
        // Types added to the known list reach the manager's descriptions only through this
        // rebuild.
        m_plugins->populatePluginsDescriptions();
    }

    std::unique_ptr<PluginsManager> m_plugins;
    // Not owned: the manager's format list holds the object, so this is valid only while that
    // manager lives.
    CountingFormat* m_counting = nullptr;
    juce::File m_presets[2] = { kormi::dsp::Presets::m_workingDirectory_S[0],
                                kormi::dsp::Presets::m_workingDirectory_S[1] };
};
} // namespace vantelo::testing
