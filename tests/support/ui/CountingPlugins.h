#pragma once

#include "support/plugins/CountingFormat.h"

#include "vantelo/plugins/PluginsManager.h"

#include <memory>

namespace testing_support
{
/*  A plug-ins manager (installed as the instance factory while it lives) whose format
    "COUNT" makes counting processors and counts every load: the factory through which
    restores and copies create their instances, so a test sees how many were made.
    know() registers a plug-in as scanned; make() loads one as the application would.
    Needs a TempHome (the manager reads its files from the application folders).
*/
class CountingPlugins
{
public:
    CountingPlugins()
    {
        auto format = std::make_unique<vantelo::testing::CountingFormat>();
        m_pFormat = format.get();
        m_manager.m_formats.push_back(std::move(format));
    }

    /** Registers a plug-in of format "COUNT" and returns its description. */
    juce::PluginDescription know(juce::String const& name, int uid, int uniqueId)
    {
        auto description =
            vantelo::testing::describe(vantelo::testing::CountingFormat::formatName, name, uid, uniqueId);
        m_manager.m_descriptions.add(description);
        return description;
    }

    /** A loaded instance of a known plug-in, with a state when given. */
    template <class T>
    std::shared_ptr<T> make(juce::PluginDescription const& description, juce::String const& state = {})
    {
        auto plugin = m_manager.createInstance<T>(description, false);
        if (state.isNotEmpty())
            plugin->setStateInformation(state.toRawUTF8(), (int) state.getNumBytesAsUTF8());
        return plugin;
    }

    /** How many instances the format has loaded so far. */
    int loads() const noexcept { return m_pFormat->m_loads; }

    /** The counting processor a loaded plug-in wraps, or null (a placeholder). */
    static vantelo::testing::CountingProcessor* processor(vantelo::AudioPlugin const* plugin)
    {
        return plugin != nullptr ? dynamic_cast<vantelo::testing::CountingProcessor*>(plugin->getInstance()) : nullptr;
    }

    /** A plug-in's state as text. */
    static juce::String stateOf(vantelo::AudioPlugin& plugin)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation(state);
        return state.toString();
    }

    vantelo::PluginsManager m_manager;

private:
    vantelo::testing::CountingFormat* m_pFormat = nullptr;
};
} // namespace testing_support
