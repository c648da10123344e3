#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/*  A plug-in's state in the form JUCE's VST3 host passes it on: an XML element whose
    "IComponent" child holds the component's bytes in base 64, as binary XML. */
namespace testing_support
{
/** The host's state form of a component's bytes. */
inline juce::MemoryBlock vst3HostState(juce::MemoryBlock const& component)
{
    juce::XmlElement state("VST3PluginState");
    state.createNewChildElement("IComponent")->addTextElement(component.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(state, block);
    return block;
}
} // namespace testing_support
