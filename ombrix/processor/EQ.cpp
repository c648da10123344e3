/*
 * Hosts a complete equaliser as one link of a chain, forwarding preparation, state and audio; the
 * number of filter states is fixed at construction, before the effect is first prepared.
 */
#include "ombrix/processor/EQ.h"

#include "ombrix/processor/EffectState.h"

namespace ombrix
{
Processor::EQ::EQ()
{
    // The sampler's build keeps ten filter states per band, whatever its bus.
    m_effect.m_fixedFilterStates = kFilterStates;
    m_name = "EQ";
}

Processor::EQ::~EQ() = default;

void Processor::EQ::prepareToPlay(double rate, int size)
{
    Processor::prepareToPlay(rate, size);
    // Stores rate and block size in the JUCE base class, so the effect's getSampleRate and
    // getBlockSize answer the new values while it prepares.
    m_effect.setRateAndBufferSizeDetails(rate, size);
    m_effect.prepareToPlay(rate, size);
}

void Processor::EQ::releaseResources()
{
    Processor::releaseResources();
}

void Processor::EQ::write(juce::OutputStream& out) const
{
    effectstate::write(out, flags, m_effect);
}

void Processor::EQ::read(juce::InputStream& in, int)
{
    flags = effectstate::read(in, m_effect, chunkId());
}

void Processor::EQ::process(Contexter*, juce::AudioBuffer<float>& view, int n)
{
    if (n <= 0 || n > blockSize || n > view.getNumSamples() || view.getNumChannels() < 1)
        return;
    // Refers to the view's memory without copying, limited to two channels and n samples.
    juce::AudioBuffer<float> part(view.getArrayOfWritePointers(), std::min(2, view.getNumChannels()), n);
    m_effect.processBlock(part, m_noMidi);
}
} // namespace ombrix
