#pragma once

#include <cstdint>

namespace ombrix
{
/*  What a chain needs to know of the layer that owns it; the layer (Synth) implements
    it. Read on the message thread while subscribers are built, and by processors on the
    audio thread (transposition).
*/
class ILayer
{
public:
    virtual ~ILayer() = default;
    /** The number of voices the layer keeps. */
    virtual int numVoices() const = 0;
    /** The number of per-note chains of the layer. */
    virtual int numPerNoteChains() const = 0;
    /** The layer's "Transposition" in semitones. */
    virtual int transposition() const = 0;
    /** The engine's running sample clock: samples rendered since playback started, up
        to the event being handled. Audio thread. */
    virtual std::int64_t samplePosition() const = 0;
};

/*  What a chain needs to know of the sound it is attached to; sounds implement it. */
class ISound
{
public:
    virtual ~ISound() = default;
    /** True for a sample sound, which has a key region. */
    virtual bool isSample() const = 0;
    /** The region's low and high keys (note numbers, inclusive) of a sample sound. */
    virtual int lowKey() const = 0;
    virtual int highKey() const = 0;
};

/** The host application's current transposition in semitones; 0 without a host link. */
int hostTransposition();
} // namespace ombrix
