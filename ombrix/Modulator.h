#pragma once

#include "ombrix/Context.h"
#include "ombrix/Entity.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace ombrix
{
class ILayer;
class Modulator;

/*  Lets a modulator's intensity itself be modulated: next() sets the block's intensity
    to the parameter value and lets the first enabled own sub-modulator that targets an
    intensity parameter fold into it.
*/
class IntensityConstantModulation
{
public:
    explicit IntensityConstantModulation(Modulator& owner) : m_owner(owner) {}

    void prepare(int blockSize) { values.prepare(blockSize); }
    /** Returns whether a sub-modulator changed the value. Audio thread. */
    bool next(Contexter* c, float const& value);
    float value() const noexcept { return values.at(0); }

    FlexArray values;

private:
    Modulator& m_owner;
};

/*  An entity that produces control values, per voice and per block or per sample, which
    move one float parameter (target) of the entity it belongs to (owner). Kinds are
    numbered by getClass(): NoteNumber 0, Velocity 1, Aftertouch 2, CC 3,
    Attenuation 4, Oscillator 5, AHDSR 7.

    nextValues ends by calling owner->adaptToMultipliers, which folds the values into the
    parameter's value array by the owner's rule. Modulators of one owner may be linked
    in parallel: the leader's value is its own plus its followers' parallelMultiplier,
    at most 1; a follower's own nextValues does nothing.

    Linking runs on the message thread under the edit lock; the per-voice operations on
    the audio thread.
*/
class Modulator : public Entity
{
public:
    class AHDSR;
    class NoteNumber;
    class Velocity;
    class Aftertouch;
    class CC;
    class Attenuation;
    class Oscillator;

    enum Class
    {
        NoteNumberClass = 0,
        VelocityClass = 1,
        AftertouchClass = 2,
        CCClass = 3,
        AttenuationClass = 4,
        OscillatorClass = 5,
        AHDSRClass = 7
    };

    Modulator(Entity* owner, Parameter<float> const* target);
    /** Clears its followers' leader and leaves its own leader's followers. */
    ~Modulator() override;

    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override;

    /** The entity payload, then target, follower count and follower offsets. */
    void write(juce::OutputStream&) const override;
    void read(juce::InputStream&, int version) override;

    virtual void noteOn(Contexter*, juce::MidiMessage const&) = 0;
    virtual void noteOff(Contexter*) = 0;
    virtual void midiMessage(Contexter*, juce::MidiMessage const&) {}
    /** Folds this modulator's values for the block into out, the target's value array. */
    virtual void nextValues(Contexter*, FlexArray& out, int sampleCount) = 0;
    /** The same for a consumer that reads only the block's first value (the voice's
        playback rate): out[0] comes out as nextValues leaves it, the voice's state
        advances over sampleCount samples alike, and the other values of out mean
        nothing. By default nextValues, then out keeps its first value only. */
    virtual void nextFirstValue(Contexter*, FlexArray& out, int sampleCount);
    virtual int getClass() const = 0;
    /** This modulator's value as a follower in a parallel sum. */
    virtual float parallelMultiplier(Contexter*) { return 0.0f; }
    /** As a follower: the length of the block its leader is rendering, before
        parallelMultiplier is asked (the kinds that advance per block keep it). */
    virtual void followBlockLength(int /*sampleCount*/) {}
    virtual Parameter<float>* getIntensityParameter() = 0;

    /** Called on the would-be leader: links other as follower (on) or unlinks the two
        from either side (off). */
    void processInParallel(Modulator* other, bool on);
    /** Adds the parallel values of m's followers to sum, depth first. */
    static void parallelProcess(Contexter*, Modulator* m, float& sum);

    /** Turns the stored follower references into links (owner's contexts must be
        numbered); empties the stored list. */
    void resolveStoredFollowers();

    /** The layer of the chain this modulator's processor belongs to, or null. */
    ILayer* layer() const;

    /** Start and peak levels of the owner for the target at intensity i. */
    void startAndPeak(float i, float& a, float& b) const;

    Entity* owner = nullptr;
    Parameter<float> const* target = nullptr;
    Modulator* leader = nullptr;
    std::vector<Modulator*> followers;
    std::vector<std::int32_t> storedFollowers;
    bool relativeFollowers = true;
};

/** The curve law of the sampler: (e^(k x) - 1) / (e^k - 1), or x for |k| < 0.01. */
double curve(double x, double k) noexcept;
} // namespace ombrix
