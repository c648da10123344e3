#pragma once

#include <atomic>
#include <cstddef>

#include "ombrix/Processor.h"

namespace ombrix
{
/*  A low-, band- or high-pass state-variable filter of 12 or 24 dB per octave (two
    identical sections in series), one state per voice. Cutoff and resonance take
    modulation; coefficients are recomputed only when they change, at most every 64
    samples with modulators and once per block without.

    The sections run the topology-preserving state-variable recurrence in our own code,
    written out as one linear step per sample (both channels at once where the
    processor has vector registers).
*/
class Processor::Filter::StateVariable : public Processor
{
public:
    enum IntParameter : unsigned
    {
        Type = 0,
        Decibels = 1
    };
    enum FloatParameter : unsigned
    {
        Frequency = 0,
        Resonance = 1
    };

    /** The coefficients of a section: g = tan(pi fc / fs), R2 = 1 / Q, h = 1 / (1 + R2 g + g^2). */
    struct Coefficients
    {
        int type = 0;
        float g = 0.0f, R2 = 0.0f, h = 0.0f;
    };

    /** One section: its two states; processes in place with the given coefficients. */
    struct Section
    {
        float s1 = 0.0f, s2 = 0.0f;
        void process(Coefficients const& k, float* samples, int n) noexcept;
    };

    struct Cxt : Context
    {
        struct Channel
        {
            Section stage1, stage2;
        };
        Channel channels[2];
        Coefficients coefficients;
        /** The sections' step (out, s1 and s2 rows) as worked out from stepOf: kept
            while the coefficients stay. */
        float step[9] = {};
        Coefficients stepOf { -1, 0.0f, 0.0f, 0.0f };
        float lastFrequency = 0.0f;
        float lastResonance = 0.0f;
        /** Coefficient computations since the context was made (for tests and meters). */
        int coefficientUpdates = 0;
    };

    /** Samples between coefficient updates while modulated (the inspector's "Filter Block
        Size"; not the entity's blockSize, the prepared block). The inspector's menu sets it
        on the message thread without the edit lock; the block reads it once. */
    static constexpr int kDefaultUpdateInterval = 64;
    std::atomic<int> updateInterval { kDefaultUpdateInterval };

    StateVariable();

    bool requiresContext() const override { return true; }
    Context* createContext() override { return new Cxt(); }
    juce::String chunkId() const override { return "FTSV"; }
    bool isGhost() const override;
    void prepareToPlay(double sampleRate, int blockSize) override;
    juce::String intParameterToString(int type, int index, int value) const override;
    void adaptToMultipliers(int modulatorClass, Parameter<float> const* parameter, float intensity, FlexArray const& in,
                            FlexArray& out) const override;
    void ADSRRanges(Parameter<float> const* parameter, float intensity, float* start, float* peak, float* sustain,
                    float* releaseStart, float* end) const override;
    void process(Contexter*, juce::AudioBuffer<float>&, int sampleCount) override;
    /** Both voices' recurrences step side by side in one loop; each voice's samples and
        state come out as process gives them. */
    void processPair(Contexter* a, juce::AudioBuffer<float>& bufferA, Contexter* b, juce::AudioBuffer<float>& bufferB,
                     int sampleCount) override;
    /** Four voices at once in the same way (with AVX, all four recurrences in two
        256-bit vectors; otherwise as two pairs). */
    void processQuad(Contexter* const (&voices)[4], juce::AudioBuffer<float>* const (&buffers)[4],
                     int sampleCount) override;
    int getClass() const override { return FilterClass; }
    void noteOn(Contexter*, juce::MidiMessage const&) override;

private:
    /** Voice c's modulated cutoff and resonance for the block, into slot's arrays. */
    void modulateVoice(Contexter* c, std::size_t slot, int n);
    /** Filters V voices (1, 2 or 4), each with its context, buffer and the cutoff and
        resonance of its slot, segment by segment. */
    template <std::size_t V>
    void filter(Cxt* const (&contexts)[V], juce::AudioBuffer<float>* const (&buffers)[V], int n);

    FlexArray m_cutoffValues[4], m_resonanceValues[4];
};
} // namespace ombrix
