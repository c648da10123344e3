#pragma once

#include "kormi/dsp/EffectProcessor.h"

#include <juce_dsp/juce_dsp.h>

namespace kormi::dsp
{
/*  The stereo chorus: channel 0 through the left chorus, channel 1 through the right,
    each a JUCE chorus on a single channel with its own rate, depth, centre delay and
    feedback; one mix serves both. "link_channels" is for the editor alone. A mono buffer
    runs through the left chorus only; further channels pass through unchanged.
*/
class ChorusProcessor : public EffectProcessor
{
public:
    /** Internal parameter indices (getParameterByInternalEnum). */
    enum Parameter : unsigned
    {
        rateL,
        depthL,
        centreDelayL,
        feedbackL,
        rateR,
        depthR,
        centreDelayR,
        feedbackR,
        mix,
        linkChannels,
        count
    };

    ChorusProcessor();

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    juce::String getParameterGroup(juce::AudioProcessorParameter const* parameter) const override;
    int getParameterComponent(juce::AudioProcessorParameter const* parameter) const override;
    juce::AudioProcessorParameter* getParameterByInternalEnum(unsigned index) override;
    void getLinkedParameters(std::vector<std::pair<unsigned, unsigned>>& pairs,
                             juce::AudioParameterBool** link) const override;
    void getEditorSize(int& width, int& height) const override;

private:
    void setChorus(juce::dsp::Chorus<float>& chorus, unsigned firstParameter);

    juce::RangedAudioParameter* m_parameters[count] = {};
    juce::dsp::Chorus<float> m_left, m_right;
    /** The block size the choruses are prepared for; 0 before prepareToPlay. */
    size_t m_blockSize = 0;
};
} // namespace kormi::dsp
