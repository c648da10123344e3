#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace kormi
{
/*  What the time-stretching source plays: material with its own tempo that can be
    placed at a musical position and rendered at its own speed. Held by shared
    pointers; handing over another object counts as a change of source.
*/
class BungeeInputSource : public juce::AudioSource
{
public:
    /** The material's own tempo in beats per minute; never 0 for a playable source. */
    virtual int getTempo() const = 0;
    virtual juce::int64 getLengthInSamples() const = 0;
    /** 1 for a mono source, else 2. */
    virtual int getNumChannels() const = 0;
    /** File rate / device rate when the source resamples, else 1.0. */
    virtual double getSampleRateRatio() const = 0;
    virtual juce::int64 getNextReadPosition() const = 0;
    virtual void setNextReadPosition(juce::int64 position) = 0;
    /** Places the read position at a musical position, in beats from the material's start. */
    virtual void setNextReadPPQPosition(double beats) = 0;
    virtual void setLooping(bool looping) = 0;
    virtual juce::AudioPlayHead::LoopPoints getLoopPoints() const = 0;
    virtual juce::int64 getLoopLengthInSamples() const = 0;
    /** Whether a new trigger restarts the material from its beginning. */
    virtual bool triggerResetsPosition() const = 0;

    /*  Renders frames at the device rate and the material's own speed from a musical
        position into dest (channels 0 and 1 from frame 0), from memory only: never
        reading the disk, allocating or moving the read position that the stretch
        worker uses. Returns the frames rendered; 0 when the position cannot be served
        from memory. Called on the audio thread for the restart bridge.
    */
    virtual int readBridge(double beats, juce::AudioBuffer<float>& dest, int frames)
    {
        juce::ignoreUnused(beats, dest, frames);
        return 0;
    }
};
} // namespace kormi
