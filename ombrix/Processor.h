#pragma once

#include "ombrix/Context.h"
#include "ombrix/Entity.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace ombrix
{
class Chain;

/*  An entity that transforms a voice's or a bus's audio. Kinds are numbered by
    getClass(): Pitch 0, Scale 1, Portamento 2, Filter::StateVariable 3, EQ 5,
    Compressor 6, AMP 7, Delay 8, Sends 9.

    process, noteOn, noteOff and processPitchRatios run on the audio thread with the
    voice's Contexter; prepareToPlay and releaseResources run while audio is stopped.
*/
class Processor : public Entity
{
public:
    class AMP;
    class Delay;
    class Sends;
    class Pitch;
    class Portamento;
    class Scale;
    class EQ;
    class Compressor;
    struct Filter
    {
        class StateVariable;
    };

    enum Class
    {
        PitchClass = 0,
        ScaleClass = 1,
        PortamentoClass = 2,
        FilterClass = 3,
        EQClass = 5,
        CompressorClass = 6,
        AMPClass = 7,
        DelayClass = 8,
        SendsClass = 9
    };

    /** Stores rate and size and prepares every modulator. */
    void prepareToPlay(double sampleRate, int blockSize) override;
    /** Releases every modulator, then forgets rate and size. */
    void releaseResources() override;

    virtual void process(Contexter*, juce::AudioBuffer<float>&, int sampleCount) = 0;
    /** Two voices' blocks of the same length through this processor: what process(a)
        and then process(b) give. By default exactly that; a processor that can serve
        both in one pass (their work interleaved) overrides it. */
    virtual void processPair(Contexter* a, juce::AudioBuffer<float>& bufferA, Contexter* b,
                             juce::AudioBuffer<float>& bufferB, int sampleCount)
    {
        process(a, bufferA, sampleCount);
        process(b, bufferB, sampleCount);
    }
    /** Four voices' blocks of the same length: what processPair of the first two and
        then of the last two give (which is what process of each in turn gives). */
    virtual void processQuad(Contexter* const (&voices)[4], juce::AudioBuffer<float>* const (&buffers)[4],
                             int sampleCount)
    {
        processPair(voices[0], *buffers[0], voices[1], *buffers[1], sampleCount);
        processPair(voices[2], *buffers[2], voices[3], *buffers[3], sampleCount);
    }
    virtual int getClass() const = 0;
    virtual void noteOn(Contexter*, juce::MidiMessage const&) {}
    virtual void noteOff(Contexter*) {}
    /** Multiplies the voice's playback-rate factors (one value or one per sample). */
    virtual void processPitchRatios(Contexter*, FlexArray& /*ratios*/, int /*sampleCount*/) {}
    /** The same for a voice that plays the whole block at the rate of its first sample:
        ratios[0] comes out as processPitchRatios leaves it and the modulators advance
        alike; the other factors mean nothing. By default processPitchRatios. */
    virtual void processFirstPitchRatio(Contexter* c, FlexArray& ratios, int sampleCount)
    {
        processPitchRatios(c, ratios, sampleCount);
    }
    virtual juce::AudioProcessor* inner() { return nullptr; }
    virtual bool isPseudo() const { return false; }
    virtual Processor* pseudoPush(Processor*) { return nullptr; }
    virtual Modulator* pseudoPush(Modulator*) { return nullptr; }
    virtual void pseudoRemove(Processor*) {}
    virtual void pseudoClear() {}

    /** The chain the processor belongs to, or null. */
    Chain* chain() const noexcept;

    /** Processors of the same class before this one when the chain added it. */
    int classOrdinal = 0;
};
} // namespace ombrix
