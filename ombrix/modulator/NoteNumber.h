#pragma once

#include "ombrix/Modulator.h"

namespace ombrix
{
/*  Key tracking: the target value itself, equal to the value at the centre note and
    moving linearly towards the bound at note 0 on one side and note 128 on the other;
    the sign of the intensity chooses which side rises. "CurveL" and "CurveR" are kept
    with the entity and take no part.
*/
class Modulator::NoteNumber : public Modulator
{
public:
    enum FloatParameter : unsigned
    {
        Note = 0,
        CurveL = 1,
        CurveR = 2,
        Intensity = 3
    };

    struct Cxt : Context
    {
        float note = 0.0f;
    };

    NoteNumber(Entity* owner, Parameter<float> const* target);

    bool requiresContext() const override { return true; }
    Context* createContext() override { return new Cxt(); }
    juce::String chunkId() const override { return "NTNB"; }
    bool isGhost() const override;
    void prepareToPlay(double sampleRate, int blockSize) override;
    bool canModulateParameter(int modulatorClass, int parameterId) const override;
    void noteOn(Contexter*, juce::MidiMessage const&) override;
    void noteOff(Contexter*) override {}
    void nextValues(Contexter*, FlexArray& out, int sampleCount) override;
    int getClass() const override { return NoteNumberClass; }
    Parameter<float>* getIntensityParameter() override { return floatParameter(Intensity); }

private:
    FlexArray m_values;
    IntensityConstantModulation m_intensity { *this };
};
} // namespace ombrix
