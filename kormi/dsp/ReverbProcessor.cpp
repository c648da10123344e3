/*
 * Runs a mono or stereo buffer through the reverb in place, with settings taken from six
 * parameters. One table describes them; the constructor looks each up by id and stores it at its
 * row's index, and processBlock copies them by that index into the reverb's settings before it
 * filters the block. prepareToPlay only passes the sample rate on.
 */
#include "kormi/dsp/ReverbProcessor.h"

#include "kormi/dsp/ValueTexts.h"

namespace kormi::dsp
{
namespace
{
// Row order is binding: row 2 must stay the wet level, since processBlock and getParameterGroup
// address it as m_parameters[2]. The upper limit is not in the table, because createReverbLayout
// passes 1 for every row.
struct ParameterInfo
{
    char const* id;
    char const* name;
    float min;
    float defaultValue;
};

// Defaults are JUCE's own reverb settings.
constexpr ParameterInfo parameterInfos[] = {
    { "room_size", "Room Size", 0.0f, 0.5f }, { "damping", "Damping", 0.0f, 0.5f },
    { "wet_lvl", "Wet Level", 0.0f, 0.33f },  { "dry_lvl", "Dry Level", 0.0f, 0.4f },
    { "width", "Width", 0.0f, 1.0f },         { "freeze", "Freeze", -1.0f, 0.0f },
};

juce::AudioProcessorValueTreeState::ParameterLayout createReverbLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (auto const& info : parameterInfos)
        layout.add(makeFloatParameter(info.id, info.name, info.min, 1.0f, 0.001f, info.defaultValue,
                                      floatAttributes(texts::percent, texts::percentToValue)));
    return layout;
}
} // namespace

ReverbProcessor::ReverbProcessor() : EffectProcessor("Reverb", "kormi_reverb_params", createReverbLayout())
{
    for (size_t i = 0; i < std::size(parameterInfos); ++i)
        m_parameters[i] = floatParameter(parameterInfos[i].id);
    loadPresets();
}

void ReverbProcessor::prepareToPlay(double sampleRate, int)
{
    m_reverb.setSampleRate(sampleRate);
}

void ReverbProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // A decaying reverb tail reaches denormal numbers, which many processors compute slowly; they
    // are flushed to zero until the scope ends.
    juce::ScopedNoDenormals noDenormals;

    juce::Reverb::Parameters parameters;
    parameters.roomSize = m_parameters[0]->get();
    parameters.damping = m_parameters[1]->get();
    parameters.wetLevel = m_parameters[2]->get();
    parameters.dryLevel = m_parameters[3]->get();
    parameters.width = m_parameters[4]->get();
    parameters.freezeMode = m_parameters[5]->get();
    m_reverb.setParameters(parameters);

    auto const samples = buffer.getNumSamples();
    if (buffer.getNumChannels() == 2)
        m_reverb.processStereo(buffer.getWritePointer(0), buffer.getWritePointer(1), samples);
    else if (buffer.getNumChannels() == 1)
        m_reverb.processMono(buffer.getWritePointer(0), samples);
}

juce::String ReverbProcessor::getParameterGroup(juce::AudioProcessorParameter const* parameter) const
{
    return parameter == m_parameters[2] || parameter == m_parameters[3] ? "OUTPUT" : "ATTRIBUTES";
}

void ReverbProcessor::getEditorSize(int& width, int& height) const
{
    width = 570;
    height = 192;
}
} // namespace kormi::dsp
