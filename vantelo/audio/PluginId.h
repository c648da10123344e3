#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

/*  The stored identity of a plug-in, as plug-in JSON objects keep it: the description's
    deprecatedUid ("uid") and uniqueId ("uniqueId"). A zero field matches nothing.
*/
struct PluginId
{
    int32_t uid = 0;
    int32_t uniqueId = 0;

    PluginId() = default;
    PluginId(int32_t uidIn, int32_t uniqueIdIn) : uid(uidIn), uniqueId(uniqueIdIn) {}
    /** Reads "uid" and "uniqueId" (0 when absent) as integers (kormi::jsonInt: doubles cut and clamped). */
    explicit PluginId(juce::DynamicObject const& object);

    /** The identity of a description. */
    static PluginId of(juce::PluginDescription const& description)
    {
        return { description.deprecatedUid, description.uniqueId };
    }

    /** A non-zero uid equal to the description's deprecatedUid, or a non-zero uniqueId equal to its uniqueId. */
    bool matches(juce::PluginDescription const& description) const noexcept
    {
        return (uid != 0 && uid == description.deprecatedUid) || (uniqueId != 0 && uniqueId == description.uniqueId);
    }

    bool operator==(PluginId const&) const = default;
};
