#pragma once

#include "kormi/dsp/EffectProcessor.h"

#include <juce_dsp/juce_dsp.h>

namespace kormi::dsp
{
/*  The simple compressor: JUCE's compressor over the block, then a fixed make-up gain.
    The compressor keeps envelope state for the output channels counted at
    prepareToPlay; channels beyond that count pass through unchanged.
*/
class CompressorProcessor : public EffectProcessor
{
public:
    /** Internal parameter indices (getParameterByInternalEnum). */
    enum Parameter : unsigned
    {
        threshold,
        ratio,
        attack,
        release,
        makeup,
        count
    };

    CompressorProcessor();

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    juce::String getParameterGroup(juce::AudioProcessorParameter const* parameter) const override;
    int getParameterComponent(juce::AudioProcessorParameter const*) const override
    {
        return EditorDescription::kindKnob;
    }
    juce::AudioProcessorParameter* getParameterByInternalEnum(unsigned index) override;
    void getEditorSize(int& width, int& height) const override;

private:
    juce::AudioParameterFloat* m_parameters[count] = {};
    juce::dsp::Compressor<float> m_compressor;
    /** Channels the compressor holds envelope state for; 0 before prepareToPlay. */
    int m_preparedChannels = 0;
};
} // namespace kormi::dsp
