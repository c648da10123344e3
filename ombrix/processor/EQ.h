#pragma once

#include "ombrix/Processor.h"

#include "kormi/dsp/EqProcessor.h"

namespace ombrix
{
/*  The six-band equaliser in a chain (chunk "EQXX", class 5): the built-in
    kormi::dsp::EqProcessor, held for the entity's life. The effect keeps its settings in
    its own parameter tree; the entity has no parameters, nothing modulates it and it
    needs no per-voice context. Payload: see processor/EffectState.h.

    process runs on the audio thread over the first sampleCount samples of the view and
    does nothing before prepareToPlay or for more samples than were prepared for.
*/
class Processor::EQ : public Processor
{
public:
    EQ();
    ~EQ() override;

    bool requiresContext() const override { return false; }
    Context* createContext() override { return nullptr; }
    juce::String chunkId() const override { return "EQXX"; }
    bool isGhost() const override { return false; }
    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override;
    void write(juce::OutputStream&) const override;
    /** The version is not used. */
    void read(juce::InputStream&, int version) override;
    bool canModulateParameter(int, int) const override { return false; }
    void process(Contexter*, juce::AudioBuffer<float>& view, int sampleCount) override;
    int getClass() const override { return EQClass; }
    juce::AudioProcessor* inner() override { return &m_effect; }

    kormi::dsp::EqProcessor& effect() noexcept { return m_effect; }

    /** The filter states every band keeps: up to ten channels are filtered. */
    static constexpr int kFilterStates = 10;

private:
    // getStateInformation is not const in JUCE; writing leaves the effect unchanged.
    mutable kormi::dsp::EqProcessor m_effect;
    juce::MidiBuffer m_noMidi;
};
} // namespace ombrix
