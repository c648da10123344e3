#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace kormi
{
/*  Sends a message to a plug-in that Vantelo talks to by name, through its state
    setter: a block of the 32-bit message id (little-endian) followed by what `fill`
    appends is wrapped as a VST3 component state (<VST3PluginState><IComponent>, the
    block in base64), packed with juce::AudioProcessor::copyXmlToBinary and passed to
    setStateInformation, synchronously on the caller's thread. The plug-in recognises
    the id in the first four bytes.

    plugin must not be null. An empty fill throws std::bad_function_call before anything
    is sent. No failure is reported: the plug-in either understands or ignores it.
*/
void sendMessageToInternalPlugIn(juce::AudioPluginInstance* plugin, int messageId,
                                 std::function<void(juce::MemoryBlock&)> fill);

namespace PluginMessages
{
/** Tags of the component state a message travels in. */
constexpr char const* stateTag = "VST3PluginState";
constexpr char const* componentTag = "IComponent";
} // namespace PluginMessages
} // namespace kormi
