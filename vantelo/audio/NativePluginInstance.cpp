/*
 * Wraps a processor as a plug-in instance and keeps the instance's reported latency equal to the
 * processor's: it is copied at construction, again after each preparation, and whenever the
 * processor announces a change through the listener.
 */
#include "vantelo/audio/NativePluginInstance.h"

#include "vantelo/audio/AudioPlayHeadEx.h"

namespace vantelo
{
NativePluginInstance::NativePluginInstance(juce::AudioProcessor* processor, const juce::PluginDescription& description)
    : m_processor(processor), m_description(description)
{
    jassert(processor != nullptr);
    setLatencySamples(m_processor->getLatencySamples());
    m_processor->addListener(this);
}

NativePluginInstance::~NativePluginInstance()
{
    m_processor->removeListener(this);
}

void NativePluginInstance::prepareToPlay(double sampleRate, int newBlockSize)
{
    // The play head, rate and block size are set first, so the processor can already query them
    // inside its own prepareToPlay().
    if (auto* provider = IAudioPlayHead::instance())
        m_processor->setPlayHead(provider->getPlayHead());
    m_processor->setRateAndBufferSizeDetails(sampleRate, newBlockSize);
    m_processor->prepareToPlay(sampleRate, newBlockSize);
    // Read again because preparing may change a latency that depends on the sample rate.
    setLatencySamples(m_processor->getLatencySamples());
}

bool NativePluginInstance::isBusesLayoutSupported(const BusesLayout& layout) const
{
    // A layout without output buses counts as disabled and is refused; input buses are not
    // examined.
    const auto out =
        layout.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layout.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

void NativePluginInstance::audioProcessorChanged(juce::AudioProcessor*,
                                                 const juce::AudioProcessorListener::ChangeDetails& details)
{
    // A built-in effect's latency (the compressor's look-ahead) must reach the graph.
    if (details.latencyChanged)
        setLatencySamples(m_processor->getLatencySamples());
}
} // namespace vantelo
