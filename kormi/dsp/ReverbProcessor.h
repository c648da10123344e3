#pragma once

#include "kormi/dsp/CombReverb.h"
#include "kormi/dsp/EffectProcessor.h"

namespace kormi::dsp
{
/*  The reverb: JUCE's reverb, as CombReverb computes it, behind six parameters, in
    place on a mono or stereo buffer. "freeze" runs from −1 to 1 and goes to the
    reverb's freeze mode unchanged, so the reverb is frozen from 0.5 up. Buffers of
    other channel counts pass through.
*/
class ReverbProcessor : public EffectProcessor
{
public:
    ReverbProcessor();

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    juce::String getParameterGroup(juce::AudioProcessorParameter const* parameter) const override;
    int getParameterComponent(juce::AudioProcessorParameter const*) const override
    {
        return EditorDescription::kindKnob;
    }
    void getEditorSize(int& width, int& height) const override;

private:
    /** room size, damping, wet level, dry level, width, freeze: the fields of
        juce::Reverb::Parameters in their order. */
    juce::AudioParameterFloat* m_parameters[6] = {};
    CombReverb m_reverb;
};
} // namespace kormi::dsp
