#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace vantelo
{
/*  A VST3 editor registers its plug-in's file descriptors with the host's run loop,
    shared by every VST3 instance and editor. An editor closed while one of its
    descriptors was ready in the same turn of the message loop leaves that descriptor
    listed in the run loop, though no longer watched; the run loop, destroyed with the
    last instance, then unregisters it once more, which the message loop reports as a
    fault. The editors' deletions and the instances' go through here, so that such
    descriptors are watched again for the length of an instance's deletion and the run
    loop's unregistering finds them. Message thread only.
*/
struct PluginRunLoop
{
    /** Runs the deletion of an editor (its window's content) and remembers the
        descriptors the deletion stopped watching. */
    static void deleteEditor(std::function<void()> const& deletion);

    /** Deletes a plug-in instance; what the run loop leaves of the remembered
        descriptors is unregistered afterwards. */
    static void destroyInstance(std::unique_ptr<juce::AudioPluginInstance>& instance);
};
} // namespace vantelo
