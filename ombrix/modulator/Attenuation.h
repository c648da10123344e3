#pragma once

#include "ombrix/modulator/MultiplierModulator.h"

namespace ombrix
{
/*  A multiplier from the time between a note-on and the voice's first evaluation:
    evaluated at once it gives the owner's peak level, after "Time" seconds or more its
    start level. Time is counted on the engine's running sample clock (the layer's
    samplePosition), so offline and real-time renders agree; without a layer the time
    counts as 0.
*/
class Modulator::Attenuation : public MultiplierModulator
{
public:
    enum FloatParameter : unsigned
    {
        Time = 0,
        Curve = 1,
        Intensity = 2
    };

    struct Cxt : Context
    {
        float cached = 0.0f;
        bool hasCached = false;
        float position = -1.0f;
        /** The sample clock at note-on; -1 once consumed. */
        std::int64_t noteOnSample = -1;
    };

    Attenuation(Entity* owner, Parameter<float> const* target);

    bool requiresContext() const override { return true; }
    Context* createContext() override { return new Cxt(); }
    juce::String chunkId() const override { return "ATNN"; }
    void noteOn(Contexter*, juce::MidiMessage const&) override;
    int getClass() const override { return AttenuationClass; }
    float nextMultiplier(Contexter*) override;

private:
    std::int64_t now() const;
};
} // namespace ombrix
