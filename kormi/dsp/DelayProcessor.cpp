#include "kormi/dsp/DelayProcessor.h"

#include "kormi/dsp/ValueTexts.h"

#include <algorithm>

namespace kormi::dsp
{
namespace
{
char const* const parameterIds[DelayProcessor::count] = {
    "time_l", "feedback_l", "time_r", "feedback_r", "mix", "link_channels",
};

juce::String milliseconds(float value)
{
    return texts::general(value) + "ms";
}

void addSide(juce::AudioProcessorValueTreeState::ParameterLayout& layout, char const* suffix)
{
    juce::String const s(suffix);
    layout.add(makeFloatParameter("time" + s, "Time", 0.0f, 2000.0f, 1.0f, 300.0f, floatAttributes(milliseconds)));
    layout.add(makeFloatParameter("feedback" + s, "Feedback", -0.99f, 0.99f, 0.001f, 0.5f,
                                  floatAttributes(texts::percent, texts::percentToValue)));
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    addSide(layout, "_l");
    layout.add(makeFloatParameter("mix", "Mix", 0.0f, 1.0f, 0.001f, 0.0f,
                                  floatAttributes(texts::percent, texts::percentToValue)));
    addSide(layout, "_r");
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID("link_channels", 1), "Link Channels", false));
    return layout;
}

float valueOf(juce::RangedAudioParameter const* parameter)
{
    return static_cast<juce::AudioParameterFloat const*>(parameter)->get();
}
} // namespace

/*  Two lines of N samples, N = 2 × (whole sample rate + block size): room for the
    longest time plus two blocks. Touched only by prepareToPlay and processBlock.
*/
class DelayProcessor::Engine
{
public:
    explicit Engine(juce::RangedAudioParameter* const* parameters) : m_parameters(parameters) {}

    void prepare(double sampleRate, int blockSize)
    {
        m_sampleRate = sampleRate;
        m_length = 2 * ((int) sampleRate + blockSize);
        for (auto& line : m_lines)
        {
            line.samples.assign((size_t) juce::jmax(0, m_length), 0.0f);
            line.write = 0;
        }
        m_lastTime[0] = valueOf(m_parameters[timeL]);
        m_lastTime[1] = valueOf(m_parameters[timeR]);
        auto const wet = valueOf(m_parameters[mix]);
        for (int c = 0; c < 2; ++c)
        {
            m_feedback[c] = valueOf(m_parameters[c == 0 ? feedbackL : feedbackR]);
            m_wet[c] = wet;
            m_dry[c] = 1.0f - wet;
        }
    }

    void process(juce::AudioBuffer<float>& buffer)
    {
        if (m_length <= 0)
            return;

        float const time[2] = {valueOf(m_parameters[timeL]), valueOf(m_parameters[timeR])};
        float const feedback[2] = {valueOf(m_parameters[feedbackL]), valueOf(m_parameters[feedbackR])};
        auto const wet = valueOf(m_parameters[mix]);

        // Exact comparison: any new time, on either side, restarts both lines.
        if (time[0] != m_lastTime[0] || time[1] != m_lastTime[1])
        {
            for (auto& line : m_lines)
                std::fill(line.samples.begin(), line.samples.end(), 0.0f);
            m_wet[0] = m_wet[1] = 0.0f;
            m_dry[0] = m_dry[1] = 1.0f;
        }
        else
        {
            m_wet[0] = m_wet[1] = wet;
            m_dry[0] = m_dry[1] = 1.0f - wet;
        }
        for (int c = 0; c < 2; ++c)
        {
            m_feedback[c] = feedback[c];
            m_lastTime[c] = time[c];
        }

        auto const n = (size_t) m_length;
        auto const channels = juce::jmin(2, buffer.getNumChannels());
        for (int c = 0; c < channels; ++c)
        {
            auto const d = time[c] / 1000.0f * (float) m_sampleRate;
            auto const k = (size_t) d;
            auto const f = d - (float) k;
            auto& line = m_lines[c];
            auto* samples = line.samples.data();
            auto w = line.write;
            auto* data = buffer.getWritePointer(c);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                auto const x = data[i];
                auto const a = samples[(w + k + 1) % n];
                auto const b = samples[(w + k + 2) % n];
                auto const delayed = a * (1.0f - f) + b * f;
                samples[w] = x + m_feedback[c] * delayed;
                w = w == 0 ? n - 1 : w - 1;
                data[i] = x * m_dry[c] + delayed * m_wet[c];
            }
            line.write = w;
        }
    }

private:
    struct Line
    {
        std::vector<float> samples;
        size_t write = 0;
    };

    juce::RangedAudioParameter* const* m_parameters;
    Line m_lines[2];
    float m_dry[2] = {};
    float m_wet[2] = {};
    float m_feedback[2] = {};
    float m_lastTime[2] = {};
    double m_sampleRate = 44100.0;
    int m_length = 0;
};

DelayProcessor::DelayProcessor() : EffectProcessor("Delay", "kormi_delay_params", createLayout())
{
    for (unsigned i = 0; i < count; ++i)
        m_parameters[i] = m_tree.getParameter(parameterIds[i]);
    m_engine = std::make_unique<Engine>(m_parameters);
    loadPresets();
}

DelayProcessor::~DelayProcessor() = default;

void DelayProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    m_engine->prepare(sampleRate, maximumExpectedSamplesPerBlock);
}

void DelayProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    auto const outputs = juce::jmin(getTotalNumOutputChannels(), buffer.getNumChannels());
    for (int c = getTotalNumInputChannels(); c < outputs; ++c)
        buffer.clear(c, 0, buffer.getNumSamples());
    m_engine->process(buffer);
}

juce::String DelayProcessor::getParameterGroup(juce::AudioProcessorParameter const* parameter) const
{
    if (parameter == m_parameters[mix])
        return "OUTPUT";
    if (parameter == m_parameters[timeL] || parameter == m_parameters[feedbackL])
        return "ATTRIBUTES (L)";
    return "ATTRIBUTES (R)";
}

int DelayProcessor::getParameterComponent(juce::AudioProcessorParameter const* parameter) const
{
    return parameter == m_parameters[linkChannels] ? GenericEditor::kindLink : GenericEditor::kindKnob;
}

juce::AudioProcessorParameter* DelayProcessor::getParameterByInternalEnum(unsigned index)
{
    return m_parameters[index];
}

void DelayProcessor::getLinkedParameters(std::vector<std::pair<unsigned, unsigned>>& pairs,
                                         juce::AudioParameterBool** link) const
{
    pairs.emplace_back(timeL, timeR);
    pairs.emplace_back(feedbackL, feedbackR);
    *link = static_cast<juce::AudioParameterBool*>(m_parameters[linkChannels]);
}

void DelayProcessor::getEditorSize(int& width, int& height) const
{
    width = 310;
    height = 380;
}
} // namespace kormi::dsp
