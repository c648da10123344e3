#pragma once

#include "kormi/dsp/EffectProcessor.h"

#include <memory>
#include <vector>

namespace kormi::dsp
{
/*  The stereo echo: a circular line per channel read with linear interpolation, the
    feedback written back into the line. An echo arrives (time × rate) + 1 samples late.
    A change of a time fades that channel over 20 ms from the echo at the old time to
    the echo at the new one; nothing is cleared. Channels beyond the two lines pass
    through unchanged; before prepareToPlay nothing is processed.
*/
class DelayProcessor : public EffectProcessor
{
public:
    /** Internal parameter indices (getParameterByInternalEnum). */
    enum Parameter : unsigned
    {
        timeL,
        feedbackL,
        timeR,
        feedbackR,
        mix,
        linkChannels,
        count
    };

    DelayProcessor();
    ~DelayProcessor() override;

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
    class Engine;

    juce::RangedAudioParameter* m_parameters[count] = {};
    std::unique_ptr<Engine> m_engine;
};
} // namespace kormi::dsp
