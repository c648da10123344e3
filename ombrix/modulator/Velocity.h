/*
 * Declares the velocity modulator and its per-voice context, which holds the velocity, the
 * multiplier shaped from it and the owner's factor for that multiplier.
 */
#pragma once

#include "ombrix/modulator/MultiplierModulator.h"

namespace ombrix
{
/** The note-on velocity as a multiplier, fixed per note unless its intensity is modulated. */
class Modulator::Velocity : public MultiplierModulator
{
public:
    enum FloatParameter : unsigned
    {
        Curve = 0,
        Intensity = 1
    };

    struct Cxt : Context
    {
        float velocity = 0.0f;
        float cached = 0.0f;
        bool hasCached = false;
        // noteOn leaves this as it is: AMP::foldFactorOf compares the multiplier's bits before it
        // reuses the factor, so a new velocity replaces it there.
        FactorMemo factor;
    };

    Velocity(Entity* owner, Parameter<float> const* target);

    bool requiresContext() const override { return true; }
    Context* createContext() override { return new Cxt(); }
    juce::String chunkId() const override { return "VLTY"; }
    void noteOn(Contexter*, juce::MidiMessage const&) override;
    int getClass() const override { return VelocityClass; }
    float nextMultiplier(Contexter*) override;
    FactorMemo* factorMemo(Contexter* c) override
    {
        auto* x = contextOf<Cxt>(c, index);
        return x != nullptr ? &x->factor : nullptr;
    }
};
} // namespace ombrix
