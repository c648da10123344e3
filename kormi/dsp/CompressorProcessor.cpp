/*
 * Runs the buffer through JUCE's compressor in place and then scales it by the make-up gain. The
 * constructor caches the float parameters by enum index, and processBlock reads them afresh for
 * each block, so a change takes effect at the next block. prepareToPlay must come first: it fixes
 * the channel count that limits what processBlock touches.
 */
#include "kormi/dsp/CompressorProcessor.h"

#include "kormi/dsp/ValueTexts.h"

namespace kormi::dsp
{
namespace
{
// Same order as the Parameter enum, because the constructor fills m_parameters by index.
char const* const compressorParameterIds[CompressorProcessor::count] = { "threshold", "ratio", "attack", "release",
                                                                         "makeup" };

// Gains at or below this level count as silence.
constexpr float compressorFloorDb = -144.5f;

juce::String decibels(float value)
{
    return texts::fixed(value, 2) + "dB";
}

juce::AudioProcessorValueTreeState::ParameterLayout createCompressorLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(makeFloatParameter("threshold", "Threshold", -60.0f, 0.0f, 0.01f, -12.0f, floatAttributes(decibels)));
    layout.add(makeFloatParameter("ratio", "Ratio", 1.0f, 24.0f, 0.05f, 2.0f,
                                  floatAttributes([](float v) { return texts::fixed(v, 1) + ":1"; })));
    layout.add(makeFloatParameter("attack", "Attack", 0.0f, 100.0f, 0.1f, 2.0f,
                                  floatAttributes([](float v) { return texts::fixed(v, 1) + "ms"; })));
    layout.add(
        makeFloatParameter("release", "Release", 5.0f, 1500.0f, 0.1f, 100.0f, floatAttributes(texts::releaseTime)));
    layout.add(makeFloatParameter("makeup", "Make Up", -12.0f, 48.0f, 0.01f, 0.0f, floatAttributes(decibels)));
    return layout;
}
} // namespace

CompressorProcessor::CompressorProcessor()
    : EffectProcessor("Compressor", "kormi_compressor_params", createCompressorLayout())
{
    for (unsigned i = 0; i < count; ++i)
        m_parameters[i] = floatParameter(compressorParameterIds[i]);
    loadPresets();
}

void CompressorProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Kept because the host may later pass a buffer with a different number of channels than the
    // compressor was prepared for.
    m_preparedChannels = getTotalNumOutputChannels();
    m_compressor.prepare({ sampleRate, (juce::uint32) juce::jmax(1, maximumExpectedSamplesPerBlock),
                           (juce::uint32) m_preparedChannels });
}

void CompressorProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    m_compressor.setThreshold(m_parameters[threshold]->get());
    m_compressor.setRatio(m_parameters[ratio]->get());
    m_compressor.setAttack(m_parameters[attack]->get());
    m_compressor.setRelease(m_parameters[release]->get());

    // With 2 prepared channels and a buffer of 4, channels 2 and 3 get neither compression nor
    // make-up. Before prepareToPlay the count is 0, and the block is left as it came.
    auto const channels = juce::jmin(buffer.getNumChannels(), m_preparedChannels);
    if (channels == 0 || buffer.getNumSamples() == 0)
        return;

    juce::dsp::AudioBlock<float> block(buffer.getArrayOfWritePointers(), (size_t) channels,
                                       (size_t) buffer.getNumSamples());
    m_compressor.process(juce::dsp::ProcessContextReplacing<float>(block));

    // 0 dB gives a gain of 1 and 6 dB about 2. The parameter stops at -12 dB, far above the floor,
    // so make-up never mutes the signal. The gain is constant over the block, without a ramp.
    auto const gain = juce::Decibels::decibelsToGain(m_parameters[makeup]->get(), compressorFloorDb);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::multiply(buffer.getWritePointer(c), gain, buffer.getNumSamples());
}

juce::String CompressorProcessor::getParameterGroup(juce::AudioProcessorParameter const* parameter) const
{
    return parameter == m_parameters[makeup] ? "OUTPUT" : "ATTRIBUTES";
}

juce::AudioProcessorParameter* CompressorProcessor::getParameterByInternalEnum(unsigned index)
{
    // Unchecked: the index must be below count.
    return m_parameters[index];
}

void CompressorProcessor::getEditorSize(int& width, int& height) const
{
    width = 483;
    height = 193;
}
} // namespace kormi::dsp
