#pragma once

#include "kormi/Highlander.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vantelo
{
class Track;

/*  What a track offers every message it plays: the MIDI recorder, which sits above the
    styles, implements it and is registered as the one live instance for its lifetime
    (Highlander). write() is called on the thread of the send (the audio thread for
    style playback, the MIDI input thread for played keys) and must neither block nor
    allocate.
*/
class ITrackRecorder : public Highlander<ITrackRecorder>
{
public:
    /** A message a track plays now, at sampleOffset in the current block. */
    virtual void write(Track const* track, juce::MidiMessage const& message, int sampleOffset) = 0;
};
} // namespace vantelo
