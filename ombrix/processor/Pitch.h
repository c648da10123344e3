/*
 * Declares a voice processor that acts on pitch ratios and leaves the audio buffer alone. A caller
 * prepares it and then asks for either a whole block of ratios or just the first one.
 */
#pragma once

#include "ombrix/Processor.h"

namespace ombrix
{
/*  Transposes a voice by "Semitones" plus the fine offset "Cents" (in semitones);
    modulation of "Semitones" is additive, up to the parameter's bounds.
*/
class Processor::Pitch : public Processor
{
public:
    enum FloatParameter : unsigned
    {
        Semitones = 0,
        Cents = 1
    };

    Pitch();

    bool requiresContext() const override { return false; }
    Context* createContext() override { return nullptr; }
    juce::String chunkId() const override { return "PICH"; }
    bool isGhost() const override;
    void prepareToPlay(double sampleRate, int blockSize) override;
    void modulatedRange(Parameter<float> const* parameter, float& low, float& high) const override;
    // The fine offset takes no modulation of its own; it is added to the sum before modulation.
    bool canModulateParameter(int, int parameterId) const override { return parameterId == Semitones; }
    void adaptToMultipliers(int modulatorClass, Parameter<float> const* parameter, float intensity, FlexArray const& in,
                            FlexArray& out) const override;
    void ADSRRanges(Parameter<float> const* parameter, float intensity, float* start, float* peak, float* sustain,
                    float* releaseStart, float* end) const override;
    // Empty because the transposition has already gone into the ratios.
    void process(Contexter*, juce::AudioBuffer<float>&, int) override {}
    int getClass() const override { return PitchClass; }
    void processPitchRatios(Contexter*, FlexArray& ratios, int sampleCount) override;
    void processFirstPitchRatio(Contexter*, FlexArray& ratios, int sampleCount) override;

private:
    // Scratch for the semitone sum. Both ratio methods refill it at their start, so nothing
    // carries over between voices, but two such calls must not overlap.
    FlexArray m_semitoneValues;
};
} // namespace ombrix
