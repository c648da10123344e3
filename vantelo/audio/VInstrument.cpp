#include "vantelo/audio/VInstrument.h"

#include "vantelo/audio/AudioPlayHeadEx.h"
#include "vantelo/audio/NativePluginInstance.h"

namespace vantelo
{
VInstrument::VInstrument(std::unique_ptr<juce::AudioPluginInstance> instance) : AudioPlugin(std::move(instance)) {}

VInstrument::~VInstrument()
{
    m_renderBuffer.reset();
}

void VInstrument::prepareToPlay(double newSampleRate, int newBlockSize)
{
    if (m_instance == nullptr)
        return;

    m_preparedSampleRate = newSampleRate;
    m_preparedBlockSize = newBlockSize;
    reserveMidi();

    auto& instance = *m_instance;
    // Hosted instruments follow the arranger's play head (or a pad's while its style is prepared).
    if (auto* provider = IAudioPlayHead::instance())
        instance.setPlayHead(provider->getPlayHead());
    int n = juce::jmax(2, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    while (n < 2 * m_outputPairs)
    {
        if (!instance.canAddBus(false))
            break;
        instance.addBus(false);
        n += 2;
    }

    instance.enableAllBuses();
    instance.setRateAndBufferSizeDetails(newSampleRate, newBlockSize);
    instance.prepareToPlay(newSampleRate, newBlockSize);
    const int c1 = juce::jmax(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());

    // Each output bus is offered stereo through JUCE's negotiation (the nearest layout the
    // plug-in supports); the result is kept only when that bus then is exactly stereo.
    for (int bus = 0; bus < instance.getBusCount(false); ++bus)
        if (instance.getChannelLayoutOfBus(false, bus) != juce::AudioChannelSet::stereo())
            instance.setChannelLayoutOfBus(false, bus, juce::AudioChannelSet::stereo());

    const int c = juce::jmax(2, c1, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    m_renderBuffer = std::make_unique<juce::AudioBuffer<float>>(c, juce::jmax(1, newBlockSize));
    m_renderBuffer->clear();
    m_renderChannels = m_renderBuffer->getNumChannels();
    m_renderSamples = m_renderBuffer->getNumSamples();

    // A first silent block, so the first real one is not the plug-in's first; the
    // built-in processors need none.
    if (dynamic_cast<NativePluginInstance*>(&instance) == nullptr)
    {
        juce::MidiBuffer none;
        instance.processBlock(*m_renderBuffer, none);
        m_renderBuffer->clear();
    }
}

void VInstrument::releaseResources()
{
    if (m_instance != nullptr)
        m_instance->releaseResources();
    m_renderBuffer.reset();
    m_renderChannels = m_renderSamples = 0;
    m_preparedSampleRate = 0.0;
    m_preparedBlockSize = 0;
}

void VInstrument::processBlock(juce::AudioBuffer<float>& out)
{
    if (!acceptsMidi())
        return;

    auto& midi = takePendingMidi();
    auto* render = m_renderBuffer.get();
    if (render == nullptr || m_instance == nullptr)
    {
        midi.clear();
        return;
    }

    const int inputChannel = getAudioInputChannel();
    if (!m_keepsRenderBuffer && inputChannel == 0 && out.hasBeenCleared() && out.getNumChannels() == m_renderChannels
        && out.getNumSamples() == m_renderSamples)
    {
        // Adding to a clear block of the same shape is a copy: the plug-in renders straight
        // into it, and neither the render buffer nor the copy is touched.
        m_instance->processBlock(out, midi);
        midi.clear();
        if (m_instance->getTotalNumOutputChannels() == 1 && out.getNumChannels() > 1)
            out.copyFrom(1, 0, out, 0, 0, out.getNumSamples());
        return;
    }

    if (!render->hasBeenCleared())
        render->clear();
    m_instance->processBlock(*render, midi);
    midi.clear();

    if (m_instance->getTotalNumOutputChannels() == 1 && inputChannel == 0 && render->getNumChannels() > 1)
        render->copyFrom(1, 0, *render, 0, 0, render->getNumSamples());

    const int samples = juce::jmin(render->getNumSamples(), out.getNumSamples());
    for (int i = 0; i < out.getNumChannels(); ++i)
    {
        const int source = i + inputChannel;
        if (source >= 0 && source < render->getNumChannels())
        {
            // addFrom copies into a clear destination and marks it not clear.
            out.addFrom(i, 0, *render, source, 0, samples);
        }
        else if (!out.hasBeenCleared())
        {
            out.clear(i, 0, out.getNumSamples());
        }
    }
}

void VInstrument::setMidiOutputChannel(int channel)
{
    const int current = getMidiOutputChannel();
    if (channel == current)
        return;
    releaseEvents(current);
    AudioPlugin::setMidiOutputChannel(channel);
}

void VInstrument::setProgramChange(int program)
{
    AudioPlugin::setProgramChange(program);
    if (program == 128)
    {
        setMidiOutputChannel(10);
    }
    else if (program >= 0 && program < 128)
    {
        if (getMidiOutputChannel() == 10)
            setMidiOutputChannel(1);
        send(juce::MidiMessage::programChange(1, program), 0, 0, nullptr);
    }
}
} // namespace vantelo
