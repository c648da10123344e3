#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vantelo
{
/*  The application's own processors as a plug-in format, "RUVI": a built-in kind is
    named by the uniqueId of its description (1 Reverb, 2 Chorus, 3 Delay, 4 EQ,
    5 Compressor, 6 Guitar AMP, 7 Audio Loops, 8 VCA Compressor). It scans nothing;
    descriptions come from getPluginDescription. Every creation first points the effect
    presets at their factory and user folders. Message thread.
*/
class NativePluginFormat : public juce::AudioPluginFormat
{
public:
    NativePluginFormat() = default;
    ~NativePluginFormat() override = default;

    static constexpr const char* formatName = "RUVI";
    static constexpr int firstId = 1;
    static constexpr int lastId = 8;

    /** The description of built-in kind id; empty names for an unknown id. No side effects. */
    static juce::PluginDescription getPluginDescription(int id);
    /** Whether kind id has a processor in this build (6, the amp model, has none): only
        those are offered; a stored description of another kind still reads. */
    static bool isBuilt(int id) noexcept { return id >= firstId && id <= lastId && id != ampModelId; }
    static constexpr int ampModelId = 6;

    juce::String getName() const override { return formatName; }
    void findAllTypesForFile(juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
    bool fileMightContainThisPluginType(const juce::String&) override { return false; }
    juce::String getNameOfPluginFromIdentifier(const juce::String&) override { return {}; }
    bool pluginNeedsRescanning(const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist(const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins(const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    bool requiresUnblockedMessageThreadDuringCreation(const juce::PluginDescription&) const override { return false; }

    /** Sets the preset folders, then makes the kind description.uniqueId names. */
    void createPluginInstance(const juce::PluginDescription& description, double initialSampleRate,
                              int initialBufferSize, PluginCreationCallback callback) override;
};
} // namespace vantelo
