#pragma once

#include "kormi/audio/ProcessorDefaults.h"
#include "vxc/Build.h"
#include "vxc/Compressor.h"
#include "vxc/LevelFollower.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

/*  The built-in Vexa compressor as an audio processor: its parameters live in the tree
    "PARAMETERS" and every change is forwarded to the DSP; it reports the look-ahead as
    latency, stores its state as the tree's XML, and publishes three meter values (dB)
    for its editor.

    Threads: processBlock on the audio thread; parameter changes on whatever thread
    changes a parameter (they reach the DSP through its atomics); prepareToPlay and the
    state calls from the host outside processing. The meters are read with atomic loads
    from any thread. Mono→mono and stereo→stereo only.

    The build decides the channel capacities set by prepareToPlay (application: a
    look-ahead delay of 10 rows and a dry buffer of 2 channels; plug-in: 2 rows and 10
    channels) and the look of the editor it creates.
*/
class VexaCompressorProcessor : public kormi::audio::ProcessorDefaults<juce::AudioProcessor>,
                                public juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit VexaCompressorProcessor(vxc::Build build = vxc::Build::application);
    ~VexaCompressorProcessor() override;

    const juce::String getName() const override { return "Vexa Compressor"; }
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    bool acceptsMidi() const override { return false; }
    /*  Makes the compressor's editor: set by the views when they start
        (VexaCompressorEditor::install); until then createEditor gives none.
        Message thread. */
    static inline std::function<juce::AudioProcessorEditor*(VexaCompressorProcessor&)> m_editorFactory_S;

    /** The views' editor (message thread); null without a factory. */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    void getStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    void parameterChanged(const juce::String& parameterID, float newValue) override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    /** Applies every parameter's current value to the DSP; leaves the latency alone. */
    void syncCompressorFromParameters();
    /** Latency = trunc(sample rate × 0.005) with look-ahead on and a known rate, else 0. */
    void updateLookaheadLatency();

    std::atomic<float> gainReduction { 0.0f }; ///< dB, ≤ 0: the last processed block's deepest reduction
    std::atomic<float> inputLevel { 0.0f }; ///< dB, floor −100: input peak before the input gain
    std::atomic<float> outputLevel { 0.0f }; ///< dB, floor −100: output peak

    juce::AudioProcessorValueTreeState parameters;

    vxc::Build build() const noexcept { return m_build; }

    /** The DSP, for tests and the editor's curve; settings go through the parameters. */
    const vxc::Compressor& getCompressor() const { return compressor; }

private:
    float value(const char* id) const;

    const vxc::Build m_build;
    vxc::Compressor compressor;
    vxc::LevelFollower inputFollower;
    vxc::LevelFollower outputFollower;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VexaCompressorProcessor)
};
