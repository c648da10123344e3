#pragma once

#include "ombrix/Processor.h"

#include "vxc/VexaCompressorProcessor.h"

namespace ombrix
{
/*  The Vexa compressor in a chain (chunk "VXCX", class 6): the built-in
    VexaCompressorProcessor in its plug-in build, held for the entity's life. The effect keeps its settings in
    its own parameter tree ("PARAMETERS"); the entity has no parameters, nothing
    modulates it and it needs no per-voice context. Payload: see
    processor/EffectState.h.

    process runs on the audio thread over the first sampleCount samples of the view,
    with denormals flushed to zero for its length only: the caller's floating-point mode
    is back when it returns, however it returns. It does nothing before prepareToPlay or
    for more samples than were prepared for.
*/
class Processor::Compressor : public Processor
{
public:
    Compressor();
    ~Compressor() override;

    bool requiresContext() const override { return false; }
    Context* createContext() override { return nullptr; }
    juce::String chunkId() const override { return "VXCX"; }
    bool isGhost() const override { return false; }
    void prepareToPlay(double sampleRate, int blockSize) override;
    void write(juce::OutputStream&) const override;
    /** The version is not used. */
    void read(juce::InputStream&, int version) override;
    bool canModulateParameter(int, int) const override { return false; }
    void process(Contexter*, juce::AudioBuffer<float>& view, int sampleCount) override;
    int getClass() const override { return CompressorClass; }
    juce::AudioProcessor* inner() override { return &m_effect; }

    VexaCompressorProcessor& effect() noexcept { return m_effect; }

private:
    // getStateInformation is not const in JUCE; writing leaves the effect unchanged.
    mutable VexaCompressorProcessor m_effect;
    juce::MidiBuffer m_noMidi;
};
} // namespace ombrix
