#include "vantelo/audio/Returns.h"

#include "vantelo/audio/ChannelMix.h"
#include "vantelo/audio/IAudioGraph.h"
#include "vantelo/audio/InstanceFactory.h"

#include <algorithm>
#include <mutex>

namespace vantelo
{
AudioSource::Return::~Return()
{
    withdrawSendsTo(this);
}

void AudioSource::Return::prepareToPlay(int blockSize, double sampleRate)
{
    AudioSource::prepareToPlay(blockSize, sampleRate);

    int threads = 1;
    if (auto* graph = IAudioGraph::instance())
        threads = juce::jmax(1, graph->numAudioThreads());

    std::vector<std::unique_ptr<juce::AudioBuffer<float>>> inputs;
    for (int i = 0; i < threads; ++i)
    {
        auto input = std::make_unique<juce::AudioBuffer<float>>(2, juce::jmax(0, blockSize));
        input->clear();
        inputs.push_back(std::move(input));
    }
    AudioBlock::Lock lock(true);
    m_inputs.swap(inputs);
    m_received.store(false);
    m_ringing.store(false, std::memory_order_relaxed);
    m_quietSamples = 0;
}

void AudioSource::Return::releaseResources()
{
    AudioSource::releaseResources();
    std::vector<std::unique_ptr<juce::AudioBuffer<float>>> inputs;
    AudioBlock::Lock lock(true);
    m_inputs.swap(inputs);
}

void AudioSource::Return::clearInputs() noexcept
{
    for (auto& input : m_inputs)
        if (!input->hasBeenCleared())
            input->clear();
}

void AudioSource::Return::createNextAudioBlock(const InputBuffer*) noexcept
{
    {
        kormi::audio::LoadMeasurement measurement(m_load);

        if (!m_received.load(std::memory_order_relaxed) && !m_ringing.load(std::memory_order_relaxed))
        {
            if (!m_outputBuffer.hasBeenCleared())
                m_outputBuffer.clear();
        }
        else if (!isAlive(false))
        {
            // A return silenced by a soloed sibling still empties its inputs, so that
            // releasing the solo does not play everything that piled up meanwhile. A tail
            // is silenced with it: the effects wait for the next send.
            if (!m_outputBuffer.hasBeenCleared())
                m_outputBuffer.clear();
            clearInputs();
            m_ringing.store(false, std::memory_order_relaxed);
        }
        else
        {
            const int samples = m_outputBuffer.getNumSamples();
            // Whether the block's sum has begun: the first input that covers the whole block
            // is written over the output, the very floats that clearing it and adding give.
            bool begun = false;
            for (auto& input : m_inputs)
            {
                if (input->hasBeenCleared() || m_blockSize < 1)
                    continue;
                const int n = juce::jmin(samples, input->getNumSamples());
                if (!begun && n == samples && n > 0 && m_outputBuffer.getNumChannels() == 2)
                {
                    float* const* const d = m_outputBuffer.getArrayOfWritePointers();
                    float const* const* const s = input->getArrayOfReadPointers();
                    channel_mix::copyPairOverClear(d[0], d[1], s[0], s[1], n);
                }
                else
                {
                    if (!begun && !m_outputBuffer.hasBeenCleared())
                        m_outputBuffer.clear();
                    channel_mix::addChannels(m_outputBuffer, 0, *input, 0, 2, n, 1.0f);
                }
                begun = true;
                input->clear();
            }
            if (!begun && !m_outputBuffer.hasBeenCleared())
                m_outputBuffer.clear();
            const bool finite = applyMixer();
            if (m_postChain.empty())
            {
                // No effects to keep clean (the chain changes only under the block lock,
                // never during a block): a block holding an infinity or a NaN is dropped.
                if (!finite)
                    m_outputBuffer.clear();
            }
            else
            {
                std::lock_guard<kormi::PIRecursiveMutex> lock(m_effectsLock);
                if (!finite)
                {
                    // Something sent an infinity or a NaN: it must never reach the effects,
                    // whose state (a reverb's combs) would keep it for good. Drop the block
                    // and reset them, so the return plays on from the next block.
                    m_outputBuffer.clear();
                    resetEffects();
                }
                else
                {
                    for (auto const& plugin : m_postChain)
                        plugin->processBlock(m_outputBuffer);
                    // An effect of the return went non-finite on its own: the meter below
                    // mutes the return as for an overload; reset the effects so that it
                    // plays again once unmuted.
                    if (!kormi::audio::LevelMeter::allFinite(m_outputBuffer))
                        resetEffects();
                }
            }
            if (begun)
            {
                m_quietSamples = 0;
                m_ringing.store(!m_postChain.empty(), std::memory_order_relaxed);
            }
            else if (m_ringing.load(std::memory_order_relaxed))
            {
                followTail();
            }
        }

        meterAndProtect();
        m_received.store(false, std::memory_order_relaxed);
    }
}

void AudioSource::Return::followTail() noexcept
{
    const int samples = m_outputBuffer.getNumSamples();
    if (!m_outputBuffer.hasBeenCleared() && !(m_outputBuffer.getMagnitude(0, samples) < kTailFloor))
    {
        m_quietSamples = 0;
        return;
    }
    m_quietSamples += samples;
    double hold = kTailHoldSeconds;
    for (auto const& plugin : m_postChain)
        hold = std::max(hold, plugin->getTailLengthSeconds());
    if (static_cast<double>(m_quietSamples) >= hold * getSampleRate())
        m_ringing.store(false, std::memory_order_relaxed);
}

void AudioSource::Return::resetEffects() noexcept
{
    for (auto const& plugin : m_postChain)
        plugin->reset();
}

bool AudioSource::Return::rapidCreateNextAudioBlock()
{
    if (m_received.load(std::memory_order_relaxed) || m_ringing.load(std::memory_order_relaxed))
        return false;
    if (!m_outputBuffer.hasBeenCleared())
        m_outputBuffer.clear();
    if (m_levelMeter.m_reset.load() && !m_levelMeter.m_disabled.load())
        m_levelMeter.compute(nullptr);
    m_load.last.store(1, std::memory_order_relaxed);
    return true;
}

AudioSource::Returns::~Returns()
{
    deleteSources();
}

std::unique_ptr<AudioSource::Returns> AudioSource::Returns::createDefault(juce::String const& name)
{
    auto container = std::make_unique<Returns>();
    container->setName(name);
    static const struct
    {
        const char* name;
        int nativeId;
    } defaults[] = { { "Reverb 1", 1 }, { "Reverb 2", 1 }, { "Chorus", 2 }, { "Delay", 3 } };
    for (auto const& entry : defaults)
    {
        auto* ret = new Return();
        ret->setName(entry.name);
        ret->insertEffect(chainPost, -1, InstanceFactory::get().createNativeEffect(entry.nativeId));
        ret->setAudioParent(container.get(), -1);
    }
    return container;
}

AudioSource::Return* AudioSource::Returns::findReturn(juce::String const& name) const
{
    for (auto* child : m_children)
        if (child->getName() == name)
            if (auto* ret = dynamic_cast<Return*>(child))
                return ret;
    return nullptr;
}
} // namespace vantelo
