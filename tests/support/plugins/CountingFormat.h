#pragma once

#include "vantelo/plugins/NativePluginFormat.h"

#include "kormi/audio/PluginInstanceDefaults.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace vantelo::testing
{
/** What a test asks of the counting plug-ins its format makes. */
struct CountingHooks
{
    /** Whether an instance may add output buses. */
    bool addsBuses = false;
    /** Called from every instance's prepareToPlay. */
    std::function<void()> onPrepare;
};

/*  An in-process plug-in that counts the calls the factory must not make twice: state
    writes and program changes. Four programs "P0" to "P3"; its state is kept as set.
*/
class CountingProcessor : public kormi::audio::PluginInstanceDefaults<>
{
public:
    explicit CountingProcessor(juce::PluginDescription description, CountingHooks const* hooks = nullptr)
        : m_description(std::move(description)), m_hooks(hooks)
    {
    }

    bool canAddBus(bool isInput) const override { return !isInput && m_hooks != nullptr && m_hooks->addsBuses; }
    void prepareToPlay(double, int) override
    {
        if (m_hooks != nullptr && m_hooks->onPrepare)
            m_hooks->onPrepare();
    }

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
    CountingHooks const* m_hooks;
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
        callback(std::make_unique<CountingProcessor>(description, &m_hooks), {});
    }

    CountingHooks m_hooks;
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
} // namespace vantelo::testing
