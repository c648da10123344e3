#pragma once

#include "ombrix/Modulator.h"

#include <array>
#include <cstdint>
#include <limits>

namespace ombrix
{
/*  The low-frequency oscillator: one of five waves per voice and per sample, scaled by
    the magnitude of its intensity; the sign reaches the owner through the intensity
    argument of adaptToMultipliers (class 5). The wave, frequency, offset, direction and
    width are taken at note-on; "Range" and "Intensity" act at once.
*/
class Modulator::Oscillator : public Modulator
{
public:
    enum IntParameter : unsigned
    {
        Type = 0,
        Range = 1
    };
    enum FloatParameter : unsigned
    {
        Frequency = 0,
        Offset = 1,
        Direction = 2,
        Width = 3,
        Intensity = 4
    };
    enum Wave
    {
        Sine = 0,
        Triangle = 1,
        Square = 2,
        Saw = 3,
        Pulse = 4
    };

    /** Where the sine's last block of phase steps ended inside one run (see
        sinePhaseAfter) and what that run needs to go on: the next block that starts at
        that phase with that step goes on from it without working the run out again. */
    struct SineRun
    {
        float phase = std::numeric_limits<float>::quiet_NaN(); // matches no phase while unset
        float step = 0.0f;
        double unit = 0.0;
        std::int64_t units = 0, kUnits = 0, room = 0;
    };

    struct Cxt : Context
    {
        float value = 0.0f;
        float phase = 0.0f;
        float increment = 0.0f;
        float direction = 1.0f;
        float width = 0.5f;
        /** Writes the next n values (the current one first), advancing the phase by a sample after each. */
        void (*wave)(Cxt&, float* out, int n) = nullptr;
        /** The same phase steps for n samples, the value taken after the last one only. */
        void (*skip)(Cxt&, int n) = nullptr;
        SineRun sineRun;
    };

    Oscillator(Entity* owner, Parameter<float> const* target);

    bool requiresContext() const override { return true; }
    Context* createContext() override { return new Cxt(); }
    juce::String chunkId() const override { return "OCLR"; }
    bool isGhost() const override;
    void prepareToPlay(double sampleRate, int blockSize) override;
    juce::String intParameterToString(int type, int index, int value) const override;
    bool canModulateParameter(int modulatorClass, int parameterId) const override;
    void noteOn(Contexter*, juce::MidiMessage const&) override;
    void noteOff(Contexter*) override {}
    void nextValues(Contexter*, FlexArray& out, int sampleCount) override;
    /** Steps the phase over the block and takes the wave's value at its end only. */
    void nextFirstValue(Contexter*, FlexArray& out, int sampleCount) override;
    int getClass() const override { return OscillatorClass; }
    Parameter<float>* getIntensityParameter() override { return floatParameter(Intensity); }

    /** The sine's phase after n steps of step radians from phase, each step adding step
        and wrapping into [0, 2 pi): the same float as taking the steps one by one, with
        runs of steps that stay in one power of two and below the wrap taken at once. */
    static float sinePhaseAfter(float phase, float step, int n) noexcept;
    /** The same, going on from run where it fits and leaving there where this one ends. */
    static float sinePhaseAfter(float phase, float step, int n, SineRun& run) noexcept;

private:
    std::array<FlexArray, 5> m_parameterValues;
    FlexArray m_output;
};
} // namespace ombrix
