/*
 * Plays a feedback echo on up to two channels, each with its own time and feedback and one shared
 * mix. The processor owns the parameters and passes its pointer array to Engine, which holds the
 * delay lines and reads the values at the start of each block. prepareToPlay sizes and clears the
 * lines; processBlock silences outputs that have no input and hands the buffer to Engine. Channels
 * beyond the second are left alone by Engine.
 */
#include "kormi/dsp/DelayProcessor.h"

#include "kormi/dsp/ValueTexts.h"

#include <algorithm>

namespace kormi::dsp
{
namespace
{
// Indexed by the Parameter enum, so both must keep the same order, and each string must equal an
// ID in the layout.
char const* const delayParameterIds[DelayProcessor::count] = {
    "time_l", "feedback_l", "time_r", "feedback_r", "mix", "link_channels",
};

juce::String delayMilliseconds(float value)
{
    return texts::general(value) + "ms";
}

void addDelaySide(juce::AudioProcessorValueTreeState::ParameterLayout& layout, char const* suffix)
{
    juce::String const s(suffix);
    layout.add(makeFloatParameter("time" + s, "Time", 0.0f, 2000.0f, 1.0f, 300.0f, floatAttributes(delayMilliseconds)));
    layout.add(makeFloatParameter("feedback" + s, "Feedback", -0.99f, 0.99f, 0.001f, 0.5f,
                                  floatAttributes(texts::percent, texts::percentToValue)));
}

juce::AudioProcessorValueTreeState::ParameterLayout createDelayLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    addDelaySide(layout, "_l");
    layout.add(makeFloatParameter("mix", "Mix", 0.0f, 1.0f, 0.001f, 0.0f,
                                  floatAttributes(texts::percent, texts::percentToValue)));
    addDelaySide(layout, "_r");
    layout.add(
        std::make_unique<juce::AudioParameterBool>(juce::ParameterID("link_channels", 1), "Link Channels", false));
    return layout;
}

// Valid for the float parameters only; link_channels is a bool and must not be passed.
float delayValueOf(juce::RangedAudioParameter const* parameter)
{
    return static_cast<juce::AudioParameterFloat const*>(parameter)->get();
}
} // namespace

/*  Two lines of N samples, N = 2 × (whole sample rate + block size): room for the
    longest time plus two blocks. Touched only by prepareToPlay and processBlock.

    A new time never clears a line: each channel fades, over fadeSeconds, from the echo
    read at the time it plays to the echo read at the new one. A time that changes
    again during a fade is taken when that fade ends. So a block costs the same whether
    or not the time moves, whatever the line's length.
*/
class DelayProcessor::Engine
{
public:
    static constexpr double fadeSeconds = 0.02;

    // Keeps a pointer to the owner's array, not a copy, so the array must outlive the engine and
    // be filled before prepare or process runs.
    explicit Engine(juce::RangedAudioParameter* const* parameters) : m_parameters(parameters) {}

    void prepare(double sampleRate, int blockSize)
    {
        m_sampleRate = sampleRate;
        // At 48 kHz with blocks of 512 this is 97024 samples. The longest time, 2000 ms, reads at
        // most 96002 cells ahead of the write position, so it stays inside the line.
        m_length = 2 * ((int) sampleRate + blockSize);
        m_fadeLength = juce::jmax(1, juce::roundToInt(fadeSeconds * sampleRate));
        for (auto& line : m_lines)
        {
            line.samples.assign((size_t) juce::jmax(0, m_length), 0.0f);
            line.write = 0;
        }
        for (int c = 0; c < 2; ++c)
        {
            // Starts both ends of the fade at the current time, so playback begins without one.
            // delayOf uses m_sampleRate, which therefore has to be set above.
            m_from[c] = m_to[c] = delayOf(c);
            m_fadeLeft[c] = 0;
        }
    }

    void process(juce::AudioBuffer<float>& buffer)
    {
        // The length is 0 until prepare has run, and the reads below take a remainder by it.
        if (m_length <= 0)
            return;

        float const feedback[2] = { delayValueOf(m_parameters[feedbackL]), delayValueOf(m_parameters[feedbackR]) };
        auto const wet = delayValueOf(m_parameters[mix]);
        auto const dry = 1.0f - wet;

        auto const n = (size_t) m_length;
        auto const channels = juce::jmin(2, buffer.getNumChannels());
        // Covers both channels even for a mono buffer, so the second one follows its time
        // parameter too. A running fade keeps its target; the new time is compared again in the
        // first block after the fade has ended.
        for (int c = 0; c < 2; ++c)
        {
            auto const target = delayOf(c);
            if (m_fadeLeft[c] == 0 && target != m_from[c])
            {
                m_to[c] = target;
                m_fadeLeft[c] = m_fadeLength;
            }
        }
        for (int c = 0; c < channels; ++c)
        {
            auto& line = m_lines[c];
            auto* samples = line.samples.data();
            auto w = line.write;
            auto* data = buffer.getWritePointer(c);
            // The write position moves downwards, so higher indices hold older samples and w + 1
            // is the previous one. A delay of 10.25 mixes 0.75 of w + 11 with 0.25 of w + 12. w is
            // captured by reference so that the reads follow it through the loop.
            auto const read = [samples, n, &w](Delay const& d) {
                return samples[(w + d.whole + 1) % n] * (1.0f - d.fraction)
                       + samples[(w + d.whole + 2) % n] * d.fraction;
            };
            auto const fb = feedback[c];
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                auto const x = data[i];
                float delayed;
                if (m_fadeLeft[c] > 0)
                {
                    // The weight of the old echo falls linearly from 1: with a fade of 960 samples
                    // and 240 left, it is 0.25 against 0.75 for the new one. When the count
                    // reaches 0, the new delay becomes the one played.
                    auto const old = (float) m_fadeLeft[c] / (float) m_fadeLength;
                    delayed = read(m_from[c]) * old + read(m_to[c]) * (1.0f - old);
                    if (--m_fadeLeft[c] == 0)
                        m_from[c] = m_to[c];
                }
                else
                {
                    delayed = read(m_from[c]);
                }
                // Stored after the reads, so the echo comes from earlier samples only. The line
                // takes the input plus the scaled echo; feedback stays within 0.99 either way, so
                // repeats die out.
                samples[w] = x + fb * delayed;
                w = w == 0 ? n - 1 : w - 1;
                data[i] = x * dry + delayed * wet;
            }
            line.write = w;
        }
        // A channel the buffer does not have still ends its fade, as if it had played.
        for (int c = channels; c < 2; ++c)
        {
            if (m_fadeLeft[c] > 0)
            {
                // Clamped at 0 because the buffer can be longer than what is left of the fade.
                m_fadeLeft[c] = juce::jmax(0, m_fadeLeft[c] - buffer.getNumSamples());
                if (m_fadeLeft[c] == 0)
                    m_from[c] = m_to[c];
            }
        }
    }

private:
    /** A delay in samples, d = whole + fraction: the echo arrives d + 1 samples late. */
    struct Delay
    {
        size_t whole = 0;
        float fraction = 0.0f;
        bool operator!=(Delay const& other) const { return whole != other.whole || fraction != other.fraction; }
    };

    Delay delayOf(int channel) const
    {
        auto const ms = delayValueOf(m_parameters[channel == 0 ? timeL : timeR]);
        // At 44.1 kHz, 1 ms is about 44.1 samples: whole 44 and a fraction near 0.1. The cast
        // truncates, which keeps the fraction in 0 to 1 as times are not negative.
        auto const d = ms / 1000.0f * (float) m_sampleRate;
        Delay delay;
        delay.whole = (size_t) d;
        delay.fraction = d - (float) delay.whole;
        return delay;
    }

    struct Line
    {
        std::vector<float> samples;
        size_t write = 0;
    };

    juce::RangedAudioParameter* const* m_parameters;
    Line m_lines[2];
    Delay m_from[2]; ///< the delay each channel plays (the one it fades from)
    Delay m_to[2]; ///< the delay a fade goes to
    int m_fadeLeft[2] = {}; ///< samples left in a channel's fade, 0 when none runs
    int m_fadeLength = 1;
    double m_sampleRate = 44100.0;
    int m_length = 0;
};

DelayProcessor::DelayProcessor() : EffectProcessor("Delay", "kormi_delay_params", createDelayLayout())
{
    for (unsigned i = 0; i < count; ++i)
        m_parameters[i] = m_tree.getParameter(delayParameterIds[i]);
    // The engine gets the array once it is filled.
    m_engine = std::make_unique<Engine>(m_parameters);
    loadPresets();
}

// Defined here, where Engine is a complete type, as destroying the object behind m_engine
// requires.
DelayProcessor::~DelayProcessor() = default;

void DelayProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    m_engine->prepare(sampleRate, maximumExpectedSamplesPerBlock);
}

void DelayProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    auto const outputs = juce::jmin(getTotalNumOutputChannels(), buffer.getNumChannels());
    // Outputs without a matching input may hold leftover data, which would otherwise enter the
    // delay line and be repeated.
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
    // Also the answer for link_channels, which has no group of its own.
    return "ATTRIBUTES (R)";
}

int DelayProcessor::getParameterComponent(juce::AudioProcessorParameter const* parameter) const
{
    return parameter == m_parameters[linkChannels] ? EditorDescription::kindLink : EditorDescription::kindKnob;
}

juce::AudioProcessorParameter* DelayProcessor::getParameterByInternalEnum(unsigned index)
{
    // No range check: the index must be below count.
    return m_parameters[index];
}

void DelayProcessor::getLinkedParameters(std::vector<std::pair<unsigned, unsigned>>& pairs,
                                         juce::AudioParameterBool** link) const
{
    // Each pair names a left parameter and its right counterpart by enum index; mix is shared and
    // so has no partner.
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
