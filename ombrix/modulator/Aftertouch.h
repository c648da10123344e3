#pragma once

#include "ombrix/modulator/MultiplierModulator.h"

namespace ombrix
{
/*  Channel pressure ("Type" 0) or the voice's key pressure ("Type" 1) as a multiplier,
    smoothed over 32 ms; 0 until the first pressure message of the note. The smoothing
    advances by the samples actually rendered, so the ramp lasts 32 ms also when the
    engine splits blocks at MIDI events.
*/
class Modulator::Aftertouch : public MultiplierModulator
{
public:
    enum IntParameter : unsigned
    {
        Type = 0
    };
    enum FloatParameter : unsigned
    {
        Curve = 0,
        Intensity = 1
    };

    /** The ramp of a linear smoothed value. */
    struct Smoother
    {
        float current = 0.0f, target = 0.0f;
        int samplesLeft = 0;
        float step = 0.0f;
        int rampLength = 0;
    };

    struct Cxt : Context
    {
        int note = 0;
        bool hasSmoother = false;
        Smoother smoother;
    };

    Aftertouch(Entity* owner, Parameter<float> const* target);

    bool requiresContext() const override { return true; }
    Context* createContext() override { return new Cxt(); }
    juce::String chunkId() const override { return "AFTC"; }
    juce::String intParameterToString(int, int, int) const override { return "?"; }
    void noteOn(Contexter*, juce::MidiMessage const&) override;
    void midiMessage(Contexter*, juce::MidiMessage const&) override;
    int getClass() const override { return AftertouchClass; }
    float nextMultiplier(Contexter*) override;
};
} // namespace ombrix
