#pragma once

#include "vantelo/audio/AudioPlugin.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace vantelo
{
/*  The stored state of the plug-in a document named, when the factory made another
    plug-in in its place (the sampler for the legacy sampler, a plug-in found by its
    name): it belongs to that other plug-in, so it is kept aside for a conversion that
    knows both, never applied to the plug-in made, and not written back. Kept as long as
    that plug-in lives. Message thread.
*/
struct KeptState
{
    juce::String format;
    int32_t uid = 0;
    int32_t uniqueId = 0;
    juce::String name;
    juce::MemoryBlock state;
};

/** Keeps the state aside for the plug-in (replacing what was kept for it before). */
void keepStateAside(std::shared_ptr<AudioPlugin> const& plugin, KeptState kept);

/** What was kept aside for the plug-in, or null. */
KeptState const* keptStateOf(AudioPlugin const* plugin);
} // namespace vantelo
