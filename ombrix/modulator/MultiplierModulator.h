#pragma once

#include "ombrix/Modulator.h"

namespace ombrix
{
/*  The common course of the modulators that give one multiplier per block (velocity,
    aftertouch, controller, attenuation): the multiplier, plus the parallel values of
    the followers (at most 1 when there are followers), folded into the owner with
    class 1 whatever the kind's own class.
*/
class MultiplierModulator : public Modulator
{
public:
    MultiplierModulator(Entity* owner, Parameter<float> const* target, unsigned curveId, unsigned intensityId);

    bool isGhost() const override;
    void prepareToPlay(double sampleRate, int blockSize) override;
    void noteOff(Contexter*) override {}
    bool canModulateParameter(int modulatorClass, int parameterId) const override;
    void nextValues(Contexter*, FlexArray& out, int sampleCount) override;
    float parallelMultiplier(Contexter* c) override { return nextMultiplier(c); }
    void followBlockLength(int n) override { samplesThisBlock = n; }
    Parameter<float>* getIntensityParameter() override { return floatParameter(m_intensityId); }

    /** This modulator's multiplier for the voice and the current block. Audio thread. */
    virtual float nextMultiplier(Contexter*) = 0;
    /** Where the voice keeps the factor the owner made of its multiplier (for a kind whose
        multiplier stays the same over a note), or null. */
    virtual FactorMemo* factorMemo(Contexter*) { return nullptr; }

    /** Samples of the block being rendered, handed down to followers by the leader. */
    int samplesThisBlock = 0;

protected:
    /** Start level a and peak level b of the owner for the target at intensity i, and
        the curve value y(x): a + (b - a) y(x). */
    float shaped(double x, float i) const;

    FlexArray m_values;
    IntensityConstantModulation m_intensity { *this };
    unsigned m_curveId;
    unsigned m_intensityId;
};
} // namespace ombrix
