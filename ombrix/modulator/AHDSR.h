#pragma once

#include "ombrix/Modulator.h"

#include <array>

namespace ombrix
{
/*  The envelope: per voice and per sample it runs Delay, Attack, Hold, Decay, Sustain
    and Release and hands its levels to the owner's adaptToMultipliers (class 7). The
    levels come from the owner's ADSRRanges, so they mean what the owner makes of them.
    Curved segments are evaluated exactly every control step (sampleRate / 375 samples)
    and interpolated linearly in between. All parameters are sampled at note-on.
*/
class Modulator::AHDSR : public Modulator
{
public:
    enum FloatParameter : unsigned
    {
        Delay = 0,
        Attack = 1,
        Hold = 2,
        Decay = 3,
        Sustain = 4,
        Release = 5,
        AttackCurve = 6,
        DecayCurve = 7,
        ReleaseCurve = 8,
        Intensity = 9
    };
    enum Stage
    {
        Idle = 0,
        DelayStage = 1,
        AttackStage = 2,
        HoldStage = 3,
        DecayStage = 4,
        SustainStage = 5,
        ReleaseStage = 6
    };

    struct Segment
    {
        float from = 0.0f, to = 0.0f;
        bool linear = false, rising = false;
        float step = 0.0f;
        float k = 0.0f, expKMinusOne = 0.0f;
        int counter = 0;
        float dx = 0.0f;
        float previous = 0.0f, next = 0.0f;
        /** counter % phaseOf, and (next - previous) / phaseOf, kept as the counter goes so
            a sample between exact evaluations takes no division; phaseOf is the control
            step they were worked out for (0 before the first sample). */
        int phase = 0, phaseOf = 0;
        float slope = 0.0f;
    };

    struct Cxt : Context
    {
        float level = 0.0f;
        int stage = Idle;
        float intensity = 0.0f;
        float startLevel = 0.0f, peakLevel = 0.0f;
        Segment attack, decay, release;
        unsigned delaySamples = 0;
        int holdSamples = 0;
        float releaseTime = 0.0f;
        float decayThreshold = 0.0f;
    };

    AHDSR(Entity* owner, Parameter<float> const* target);

    bool requiresContext() const override { return true; }
    Context* createContext() override { return new Cxt(); }
    juce::String chunkId() const override { return "ADSR"; }
    bool isGhost() const override;
    void prepareToPlay(double sampleRate, int blockSize) override;
    juce::String floatParameterToString(int type, int index, float value, bool scaleUnits) const override;
    std::optional<float> floatParameterFromString(int type, int index, juce::String const& text) const override;
    bool canModulateParameter(int modulatorClass, int parameterId) const override;
    void noteOn(Contexter*, juce::MidiMessage const&) override;
    void noteOff(Contexter*) override;
    void nextValues(Contexter*, FlexArray& out, int sampleCount) override;
    int getClass() const override { return AHDSRClass; }
    Parameter<float>* getIntensityParameter() override { return floatParameter(Intensity); }

    /** Samples between exact curve evaluations: max(1, trunc(sampleRate / 375)). */
    int controlStep = 1;

private:
    float nextLevel(Cxt& c) const;
    /** Up to count levels of the release stage into out, as nextLevel gives them one by
        one, the segment held in locals: stops after the sample that ends the release.
        Returns the levels written. */
    int releaseLevels(Cxt& c, float* out, int count) const;
    /** Levels of the decay stage into out, as nextLevel gives them, for as long as each
        stays above the sustain (below, rising) and its threshold: possibly none. */
    int decayLevels(Cxt& c, float* out, int count) const;
    /** The levels of a curved segment from the sample it stands at to (not over) its next
        exact point, at most count, into out; the segment is not moved (passOver does
        that). Between two exact points a level is previous + slope * phase: nothing is
        carried from one sample to the next, so they are one loop that packs. 0 where
        the segment is straight or stands at an exact point (advance steps it there). */
    int levelsOnTheLine(Segment const& s, float* out, int count) const;
    /** Moves a segment over samples that levelsOnTheLine gave. */
    void passOver(Segment& s, int samples) const;
    void advance(Segment& s, float& level) const;

    std::array<FlexArray, 10> m_parameterValues;
    FlexArray m_output;
};
} // namespace ombrix
