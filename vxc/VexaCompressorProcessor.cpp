/*
 * Connects the compressor to the host: it declares the parameters, forwards their changes, saves
 * and restores them, and meters the audio before and after compression. Settings reach the
 * compressor by two routes. parameterChanged passes on a single change, while
 * syncCompressorFromParameters sends the whole set after prepareToPlay and after a state is
 * restored. The reported latency is updated beside both, since it depends on the look-ahead switch
 * and the sample rate.
 */
#include "vxc/VexaCompressorProcessor.h"

#include "kormi/XmlHelpers.h"
#include "kormi/dsp/EffectProcessor.h"

namespace
{
// The constructor and destructor both walk this list, so registering and removing stay matched. A
// parameter left out would reach the compressor only through the full sync.
const char* const listenedIds[] = { "power",     "lookahead", "automakeup", "autoattack", "autorelease",
                                    "inputgain", "makeup",    "threshold",  "ratio",      "knee",
                                    "attack",    "release",   "mix" };

juce::String decibelText(float v, int)
{
    return juce::String(v, 1) + " dB";
}

// Zero has no logarithm, so silence shows as -100 dB.
float peakToDecibels(float peak)
{
    return peak > 0.0f ? juce::Decibels::gainToDecibels(peak) : -100.0f;
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout VexaCompressorProcessor::createParameterLayout()
{
    using Float = juce::AudioParameterFloat;
    using Attributes = juce::AudioParameterFloatAttributes;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Adds one float parameter; the text function only shapes what is displayed, not the value
    // sent to the compressor.
    const auto number = [&](const char* id, const char* name, float min, float max, float step, float skew, float def,
                            juce::String label, std::function<juce::String(float, int)> text) {
        layout.add(std::make_unique<Float>(juce::ParameterID { id, 0 }, name,
                                           juce::NormalisableRange<float>(min, max, step, skew), def,
                                           Attributes().withLabel(label).withStringFromValueFunction(std::move(text))));
    };

    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID { "lookahead", 0 }, "Lookahead", false));
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID { "automakeup", 0 }, "AutoMakeup", false));
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID { "autoattack", 0 }, "AutoAttack", false));
    layout.add(
        std::make_unique<juce::AudioParameterBool>(juce::ParameterID { "autorelease", 0 }, "AutoRelease", false));
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID { "power", 0 }, "Power", true));

    number("inputgain", "Input", -30.0f, 30.0f, 0.1f, 1.0f, 0.0f, {}, decibelText);
    number("threshold", "Tresh", -60.0f, 0.0f, 0.1f, 1.0f, -10.0f, {}, decibelText);
    // The text switches to infinity at the same limit as the gain computer, so display and curve
    // agree: 23.9 is still a finite ratio, 23.95 is not.
    number("ratio", "Ratio", 1.0f, 24.0f, 0.05f, 0.5f, 2.0f, {}, [](float v, int) {
        return v > vxc::GainComputer::infiniteRatioLimit ? juce::String("Infinity") + ":1" : juce::String(v, 1) + ":1";
    });
    number("knee", "Knee", 0.0f, 24.0f, 0.1f, 1.0f, 6.0f, {}, decibelText);
    // The skew of 0.5 gives short times more travel: the middle of the control is 25 ms, not 50.
    number("attack", "Attack", 0.0f, 100.0f, 0.01f, 0.5f, 2.0f, "ms",
           [](float v, int) { return v == 100.0f ? juce::String(100) + " ms" : juce::String(v, 2) + " ms"; });
    // The unit and digits follow the size: 50 reads 50.00 ms, 140 reads 140.0 ms and 1500 reads
    // 1.50 s.
    number("release", "Release", 5.0f, 1500.0f, 0.01f, 0.35f, 140.0f, {}, [](float v, int) {
        if (v <= 100.0f)
            return juce::String(v, 2) + " ms";
        if (v >= 1000.0f)
            return juce::String(v * 0.001f, 2) + " s";
        return juce::String(v, 1) + " ms";
    });
    number("makeup", "Makeup", -40.0f, 40.0f, 0.1f, 1.0f, 0.0f, {},
           [](float v, int) { return juce::String(v, 1) + " dB "; });
    // Stored as 0 to 1 and shown as a percentage, so 0.5 reads 50.0 %.
    number("mix", "Mix", 0.0f, 1.0f, 0.001f, 1.0f, 1.0f, "%",
           [](float v, int) { return juce::String(v * 100.0f, 1) + " %"; });
    return layout;
}

VexaCompressorProcessor::VexaCompressorProcessor(vxc::Build build)
    : ProcessorDefaults(BusesProperties()
                            .withInput("Input", juce::AudioChannelSet::stereo(), true)
                            .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, "PARAMETERS", createParameterLayout()), m_build(build)
{
    for (auto* id : listenedIds)
        parameters.addParameterListener(id, this);
    kormi::dsp::stopTreeFlushTimer(parameters);
}

VexaCompressorProcessor::~VexaCompressorProcessor()
{
    // Done while the parameters and the compressor still exist, so no change is delivered to a
    // processor being destroyed.
    for (auto* id : listenedIds)
        parameters.removeParameterListener(id, this);
}

// The id must be one from the layout: an unknown one yields a null pointer, which is dereferenced
// here.
float VexaCompressorProcessor::value(const char* id) const
{
    return parameters.getRawParameterValue(id)->load();
}

void VexaCompressorProcessor::updateLookaheadLatency()
{
    const double rate = getSampleRate();
    // Truncates as the delay line does, so the host compensates by the true delay: 44100 * 0.005 =
    // 220.5 becomes 220 samples. Without a rate or with look-ahead off it is 0.
    setLatencySamples(rate > 0.0 && value("lookahead") != 0.0f ? (int) (rate * vxc::Compressor::lookaheadTime) : 0);
}

void VexaCompressorProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    const bool plugin = m_build == vxc::Build::plugin;
    // The builds differ only in buffer sizes: the plugin gets 2 delay rows and 10 dry channels,
    // the application 10 rows and 2 dry channels. Either way just two channels are compressed.
    compressor.prepare({ sampleRate, (juce::uint32) juce::jmax(0, samplesPerBlock), plugin ? 2u : 10u },
                       plugin ? 10 : 2);
    // Each follower needs its rate before its decay time, because the decay factor is computed
    // from both.
    inputFollower.prepare(sampleRate);
    inputFollower.setPeakDecay(0.3f);
    outputFollower.prepare(sampleRate);
    outputFollower.setPeakDecay(0.3f);
    syncCompressorFromParameters();
    updateLookaheadLatency();
}

void VexaCompressorProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Decaying filter states approach zero, where denormal numbers would slow the arithmetic down.
    juce::ScopedNoDenormals noDenormals;
    const int channels = juce::jmin(getTotalNumInputChannels(), buffer.getNumChannels());
    const int n = buffer.getNumSamples();

    // The input is measured before the compressor changes the buffer in place, so this meter
    // excludes the input gain. An empty block leaves the held peak as it is.
    if (channels > 0 && n > 0)
        inputFollower.updatePeak(buffer.getArrayOfReadPointers(), channels, n);
    inputLevel.store(peakToDecibels(inputFollower.getPeak()));

    compressor.process(buffer);
    gainReduction.store(compressor.getMaxGainReduction());

    // The same buffer now holds the compressed signal, including make-up and mix.
    if (channels > 0 && n > 0)
        outputFollower.updatePeak(buffer.getArrayOfReadPointers(), channels, n);
    outputLevel.store(peakToDecibels(outputFollower.getPeak()));
}

juce::AudioProcessorEditor* VexaCompressorProcessor::createEditor()
{
    // Without a factory the host is given no editor.
    return m_editorFactory_S ? m_editorFactory_S(*this) : nullptr;
}

void VexaCompressorProcessor::getStateInformation(juce::MemoryBlock& destination)
{
    auto state = parameters.copyState();
    kormi::dsp::writePlayedValues(state, parameters);
    if (auto xml = state.createXml())
        copyXmlToBinary(*xml, destination);
}

void VexaCompressorProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // A negative size counts as 0 bytes. Data that gives no XML or no valid tree leaves the
    // parameters as they were.
    if (auto xml = kormi::parseBinaryXml(data, (size_t) std::max(0, sizeInBytes)))
    {
        if (auto tree = kormi::dsp::readStoredTree(parameters.state.getType(), *xml); tree.isValid())
            parameters.replaceState(tree);
    }
    // Also runs when nothing was restored; it then sends the current values again.
    syncCompressorFromParameters();
    updateLookaheadLatency();
}

bool VexaCompressorProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    // Mono or stereo, with input and output alike, because the audio is processed in place.
    return layouts.getMainInputChannelSet() == out;
}

void VexaCompressorProcessor::parameterChanged(const juce::String& id, float newValue)
{
    // Switches arrive as floats, with anything but 0 meaning on; the continuous parameters use
    // newValue itself.
    const bool on = newValue != 0.0f;
    if (id == "power")
        compressor.setPower(on);
    else if (id == "lookahead")
    {
        compressor.setLookahead(on);
        // Switching look-ahead changes the delay, so the host has to be told the new latency.
        updateLookaheadLatency();
    }
    else if (id == "automakeup")
        compressor.setAutoMakeup(on);
    else if (id == "autoattack")
    {
        compressor.setAutoAttack(on);
        // While automatic attack is on, the detector's time is overwritten block by block. Turning
        // it off would leave the last automatic value in place, so the control's own time is sent
        // again.
        if (!on)
            compressor.setAttack(value("attack"));
    }
    else if (id == "autorelease")
    {
        compressor.setAutoRelease(on);
        // Release needs the same resend, for the same reason.
        if (!on)
            compressor.setRelease(value("release"));
    }
    else if (id == "inputgain")
        compressor.setInput(newValue);
    else if (id == "threshold")
        compressor.setThreshold(newValue);
    else if (id == "ratio")
        compressor.setRatio(newValue);
    else if (id == "knee")
        compressor.setKnee(newValue);
    else if (id == "attack")
        compressor.setAttack(newValue);
    else if (id == "release")
        compressor.setRelease(newValue);
    else if (id == "makeup")
        compressor.setMakeup(newValue);
    else if (id == "mix")
        compressor.setMix(newValue);
}

// Sends every setting whether or not it changed; the compressor takes them at its next block.
void VexaCompressorProcessor::syncCompressorFromParameters()
{
    compressor.setInput(value("inputgain"));
    compressor.setPower(value("power") != 0.0f);
    compressor.setThreshold(value("threshold"));
    compressor.setAutoMakeup(value("automakeup") != 0.0f);
    const bool autoAttack = value("autoattack") != 0.0f;
    compressor.setAutoAttack(autoAttack);
    // A manual time is sent only with the automatic mode off, as the crest factor would replace it
    // in the same block. parameterChanged supplies it when the mode is switched off later.
    if (!autoAttack)
        compressor.setAttack(value("attack"));
    const bool autoRelease = value("autorelease") != 0.0f;
    compressor.setAutoRelease(autoRelease);
    if (!autoRelease)
        compressor.setRelease(value("release"));
    compressor.setRatio(value("ratio"));
    compressor.setKnee(value("knee"));
    compressor.setMakeup(value("makeup"));
    compressor.setLookahead(value("lookahead") != 0.0f);
    compressor.setMix(value("mix"));
}
