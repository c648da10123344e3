#include "LibraryFixture.h"

#include "ombrix/Instrument.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <filesystem>

#ifdef OMBRIX_VST3_PATH

namespace
{
class OmbrixVst3 : public ombrix_testing::LibraryFixture
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load(juce::PluginDescription* description = nullptr)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        auto const bundle = std::filesystem::weakly_canonical(OMBRIX_VST3_PATH).string();
        format.findAllTypesForFile(found, bundle);
        if (found.size() != 1)
        {
            ADD_FAILURE() << "found " << found.size() << " plug-ins in " << OMBRIX_VST3_PATH;
            return nullptr;
        }
        if (description != nullptr)
            *description = *found[0];
        juce::String error;
        auto instance = format.createInstanceFromDescription(*found[0], 48000.0, 512, error);
        if (instance == nullptr)
            ADD_FAILURE() << error;
        return instance;
    }

    juce::VST3PluginFormat format;
};

juce::MemoryBlock hostState(juce::MemoryBlock const& component)
{
    juce::XmlElement state("VST3PluginState");
    state.createNewChildElement("IComponent")->addTextElement(component.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(state, block);
    return block;
}

juce::MemoryBlock componentOf(juce::MemoryBlock const& host)
{
    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary(host.getData(), static_cast<int>(host.getSize())))
        if (auto* child = xml->getChildByName("IComponent"))
            component.fromBase64Encoding(child->getAllSubText());
    return component;
}
} // namespace

TEST_F(OmbrixVst3, AHostLoadsThePluginAndItsStatePassesUnchanged)
{
    juce::PluginDescription description;
    auto instance = load(&description);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(description.uniqueId, -224207836);
    EXPECT_EQ(description.name, "ombrix");
    EXPECT_EQ(description.manufacturerName, "Kormion");
    EXPECT_TRUE(description.isInstrument);

    ombrix::Instrument source;
    source.options = ombrix::Instrument::noReadAhead;
    source.initialise();
    source.addLayer(ombrix::Instrument::createDefaultSynth(0, false));
    juce::MemoryBlock bytes;
    source.write(bytes);

    instance->setStateInformation(hostState(bytes).getData(), static_cast<int>(hostState(bytes).getSize()));
    juce::MemoryBlock saved;
    instance->getStateInformation(saved);
    // JUCE's wrapper appends its own private block (bypass) after the plug-in's bytes.
    auto const component = componentOf(saved);
    ASSERT_GE(component.getSize(), bytes.getSize());
    EXPECT_EQ(juce::MemoryBlock(component.getData(), bytes.getSize()), bytes);

    // A second instance in the same process starts from nothing.
    auto second = load();
    ASSERT_NE(second, nullptr);
    juce::MemoryBlock empty;
    second->getStateInformation(empty);
    EXPECT_EQ(componentOf(empty).getSize(), component.getSize() - bytes.getSize()) << "only JUCE's own block";

    instance->prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(instance->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, juce::uint8(100)), 0);
    instance->processBlock(buffer, midi);
    instance->releaseResources();
}
#endif
