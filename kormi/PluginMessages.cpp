#include "kormi/PluginMessages.h"

namespace kormi
{
void sendMessageToInternalPlugIn(juce::AudioPluginInstance* plugin, int messageId,
                                 std::function<void(juce::MemoryBlock&)> fill)
{
    if (plugin == nullptr)
    {
        jassertfalse;
        return;
    }
    juce::MemoryBlock message;
    auto const id = juce::ByteOrder::swapIfBigEndian(static_cast<juce::uint32>(messageId));
    message.append(&id, sizeof(id));
    fill(message);

    juce::XmlElement state(PluginMessages::stateTag);
    state.createNewChildElement(PluginMessages::componentTag)->addTextElement(message.toBase64Encoding());

    juce::MemoryBlock packed;
    juce::AudioProcessor::copyXmlToBinary(state, packed);
    plugin->setStateInformation(packed.getData(), static_cast<int>(packed.getSize()));
}
} // namespace kormi
