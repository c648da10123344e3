/*
 * Builds the parameter set of a two-channel chorus and runs the audio through two single-channel
 * JUCE choruses. The constructor resolves the parameter IDs once into m_parameters, and everything
 * else reaches the parameters through that array by enum index. prepareToPlay fixes the block
 * size; each processBlock first copies the current values into both choruses, then feeds them the
 * buffer in pieces no longer than that size. The remaining methods tell an editor how to group,
 * draw and link the parameters.
 */
#include "kormi/dsp/ChorusProcessor.h"

#include "kormi/dsp/ValueTexts.h"

namespace kormi::dsp
{
namespace
{
// Entry i belongs to enum value i, since the constructor pairs the two by index. The strings must
// also match the IDs built in the layout letter for letter, "cetre_delay" included.
char const* const chorusParameterIds[ChorusProcessor::count] = {
    "rate_l",  "depth_l",       "cetre_delay_l", "feedback_l", "rate_r",
    "depth_r", "cetre_delay_r", "feedback_r",    "mix",        "link_channels",
};

// JUCE's chorus asserts a centre delay below 100 ms.
constexpr float minCentreDelayMs = 1.0f;
// The Delay parameter reaches 100 ms, so its top setting is played as 99.99 ms to stay under the
// limit.
constexpr float maxCentreDelayMs = 99.99f;

juce::String hertz(float value)
{
    return texts::fixed(value, 1) + "Hz";
}

juce::String chorusMilliseconds(float value)
{
    return texts::general(value) + "ms";
}

// Both sides get the same display names; only the suffix in the ID tells them apart.
void addChorusSide(juce::AudioProcessorValueTreeState::ParameterLayout& layout, char const* suffix)
{
    juce::String const s(suffix);
    auto const percent = floatAttributes(texts::percent, texts::percentToValue);
    layout.add(makeFloatParameter("rate" + s, "Rate", 0.0f, 99.0f, 0.1f, 0.0f, floatAttributes(hertz)));
    layout.add(makeFloatParameter("depth" + s, "Depth", 0.0f, 1.0f, 0.001f, 0.0f, percent));
    layout.add(
        makeFloatParameter("cetre_delay" + s, "Delay", 1.0f, 100.0f, 1.0f, 1.0f, floatAttributes(chorusMilliseconds)));
    layout.add(makeFloatParameter("feedback" + s, "Feedback", -1.0f, 1.0f, 0.001f, 0.0f, percent));
}

juce::AudioProcessorValueTreeState::ParameterLayout createChorusLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    addChorusSide(layout, "_l");
    // Mix stands between the sides here but after them in the enum. That is harmless because
    // parameters are found by ID, not by their place in the layout.
    layout.add(makeFloatParameter("mix", "Mix", 0.0f, 1.0f, 0.001f, 0.0f,
                                  floatAttributes(texts::percent, texts::percentToValue)));
    addChorusSide(layout, "_r");
    layout.add(
        std::make_unique<juce::AudioParameterBool>(juce::ParameterID("link_channels", 1), "Link Channels", false));
    return layout;
}

// The cast is unchecked, so this must not be given linkChannels, which is a bool parameter.
float chorusValueOf(juce::RangedAudioParameter const* parameter)
{
    return static_cast<juce::AudioParameterFloat const*>(parameter)->get();
}
} // namespace

ChorusProcessor::ChorusProcessor() : EffectProcessor("Chorus", "kormi_chorus_params", createChorusLayout())
{
    for (unsigned i = 0; i < count; ++i)
        m_parameters[i] = m_tree.getParameter(chorusParameterIds[i]);
    loadPresets();
}

void ChorusProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // At least 1, so that the loop in processBlock, which steps by this size, moves forward.
    m_blockSize = (size_t) juce::jmax(1, maximumExpectedSamplesPerBlock);
    juce::dsp::ProcessSpec const spec { sampleRate, (juce::uint32) m_blockSize, 1 };
    m_left.prepare(spec);
    m_right.prepare(spec);
}

// Reads four neighbouring entries from first on, so the enum must keep rate, depth, centre delay
// and feedback in this order on both sides. The mix is shared and has its own index.
void ChorusProcessor::setChorus(juce::dsp::Chorus<float>& chorus, unsigned first)
{
    chorus.setRate(chorusValueOf(m_parameters[first]));
    chorus.setDepth(chorusValueOf(m_parameters[first + 1]));
    chorus.setCentreDelay(juce::jlimit(minCentreDelayMs, maxCentreDelayMs, chorusValueOf(m_parameters[first + 2])));
    chorus.setFeedback(chorusValueOf(m_parameters[first + 3]));
    chorus.setMix(chorusValueOf(m_parameters[mix]));
}

void ChorusProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    setChorus(m_left, rateL);
    setChorus(m_right, rateR);

    if (m_blockSize == 0)
        return;

    // A chorus handles at most the block size it was prepared for at a time.
    juce::dsp::AudioBlock<float> const block(buffer);
    // With a prepared size of 512, a buffer of 1200 samples is handled as 512, 512 and 176.
    for (size_t start = 0; start < block.getNumSamples(); start += m_blockSize)
    {
        auto const part = block.getSubBlock(start, juce::jmin(m_blockSize, block.getNumSamples() - start));
        if (part.getNumChannels() > 0)
        {
            auto channel = part.getSingleChannelBlock(0);
            m_left.process(juce::dsp::ProcessContextReplacing<float>(channel));
        }
        if (part.getNumChannels() > 1)
        {
            auto channel = part.getSingleChannelBlock(1);
            m_right.process(juce::dsp::ProcessContextReplacing<float>(channel));
        }
    }
}

juce::String ChorusProcessor::getParameterGroup(juce::AudioProcessorParameter const* parameter) const
{
    if (parameter == m_parameters[mix])
        return "OUTPUT";
    // Relies on the left side's enum values being contiguous. What is neither mix nor left falls
    // through to the right group, link_channels too.
    for (unsigned i = rateL; i <= feedbackL; ++i)
        if (parameter == m_parameters[i])
            return "ATTRIBUTES (L)";
    return "ATTRIBUTES (R)";
}

int ChorusProcessor::getParameterComponent(juce::AudioProcessorParameter const* parameter) const
{
    return parameter == m_parameters[linkChannels] ? EditorDescription::kindLink : EditorDescription::kindKnob;
}

// The index is not checked and must be below count.
juce::AudioProcessorParameter* ChorusProcessor::getParameterByInternalEnum(unsigned index)
{
    return m_parameters[index];
}

void ChorusProcessor::getLinkedParameters(std::vector<std::pair<unsigned, unsigned>>& pairs,
                                          juce::AudioParameterBool** link) const
{
    pairs.emplace_back(rateL, rateR);
    pairs.emplace_back(depthL, depthR);
    pairs.emplace_back(centreDelayL, centreDelayR);
    pairs.emplace_back(feedbackL, feedbackR);
    *link = static_cast<juce::AudioParameterBool*>(m_parameters[linkChannels]);
}

void ChorusProcessor::getEditorSize(int& width, int& height) const
{
    width = 483;
    height = 380;
}
} // namespace kormi::dsp
