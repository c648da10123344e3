#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vantelo
{
/*  A built-in processor offered as a plug-in instance: forwards processing, editor,
    programs and state to the processor it owns and reports the fixed description of its
    kind. Its state is the processor's state, byte for byte. The processor's latency is
    mirrored so the graph compensates for it. Threads: as the wrapped processor.
*/
class NativePluginInstance : public juce::AudioPluginInstance, private juce::AudioProcessorListener
{
public:
    /** Takes ownership of processor (never null) and copies description. */
    NativePluginInstance(juce::AudioProcessor* processor, const juce::PluginDescription& description);
    ~NativePluginInstance() override;

    const juce::String getName() const override { return m_processor->getName(); }
    void prepareToPlay(double sampleRate, int newBlockSize) override;
    void releaseResources() override { m_processor->releaseResources(); }
    void reset() override { m_processor->reset(); }
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        m_processor->processBlock(buffer, midi);
    }
    using juce::AudioPluginInstance::processBlock;
    double getTailLengthSeconds() const override { return m_processor->getTailLengthSeconds(); }
    bool acceptsMidi() const override { return m_processor->acceptsMidi(); }
    bool producesMidi() const override { return m_processor->producesMidi(); }
    bool isMidiEffect() const override { return m_processor->isMidiEffect(); }
    juce::AudioProcessorEditor* createEditor() override { return m_processor->createEditor(); }
    bool hasEditor() const override { return m_processor->hasEditor(); }
    int getNumPrograms() override { return m_processor->getNumPrograms(); }
    int getCurrentProgram() override { return m_processor->getCurrentProgram(); }
    void setCurrentProgram(int index) override { m_processor->setCurrentProgram(index); }
    const juce::String getProgramName(int index) override { return m_processor->getProgramName(index); }
    void changeProgramName(int index, const juce::String& name) override
    {
        m_processor->changeProgramName(index, name);
    }
    void getStateInformation(juce::MemoryBlock& destination) override { m_processor->getStateInformation(destination); }
    void setStateInformation(const void* data, int size) override { m_processor->setStateInformation(data, size); }
    bool isBusesLayoutSupported(const BusesLayout& layout) const override;
    void fillInPluginDescription(juce::PluginDescription& description) const override { description = m_description; }

    /** The wrapped processor; the instance keeps ownership. */
    juce::AudioProcessor* getProcessor() const { return m_processor.get(); }

private:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*,
                               const juce::AudioProcessorListener::ChangeDetails& details) override;

    std::unique_ptr<juce::AudioProcessor> m_processor;
    juce::PluginDescription m_description;
};
} // namespace vantelo
