/*
 * Hosts a complete audio effect as one link of a chain and passes preparation, saved state and
 * audio on to it. Preparation has to come first, because process turns away blocks longer than the
 * prepared size.
 */
#include "ombrix/processor/Compressor.h"

#include "ombrix/processor/EffectState.h"

namespace ombrix
{
Processor::Compressor::Compressor() : m_effect(vxc::Build::plugin)
{
    m_name = "Compressor";
}

Processor::Compressor::~Compressor() = default;

void Processor::Compressor::prepareToPlay(double rate, int size)
{
    Processor::prepareToPlay(rate, size);
    m_effect.prepareToPlay(rate, size);
}

void Processor::Compressor::write(juce::OutputStream& out) const
{
    effectstate::write(out, flags, m_effect);
}

void Processor::Compressor::read(juce::InputStream& in, int)
{
    flags = effectstate::read(in, m_effect, chunkId());
}

void Processor::Compressor::process(Contexter*, juce::AudioBuffer<float>& view, int n)
{
    if (n <= 0 || n > blockSize || n > view.getNumSamples() || view.getNumChannels() < 1)
        return;
    juce::ScopedNoDenormals const flushDenormals; // restores the caller's mode on every way out
    // This buffer refers to the view's own channel memory, so the effect works in place; from a
    // wider view just the first two channels are processed.
    juce::AudioBuffer<float> part(view.getArrayOfWritePointers(), std::min(2, view.getNumChannels()), n);
    m_effect.processBlock(part, m_noMidi);
}
} // namespace ombrix
