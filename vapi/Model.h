#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vapi
{
class server;

/** The arranger as the arranger document shows it. */
struct ArrangerState
{
    bool playing = false;          // pads not counted
    int32_t splitNoteNumber = 0;   // the split note in effect
    int32_t tempo = 120;
    int32_t tempoLockOption = 0;   // the whole option; bit 0 = locked
    int32_t transposition = 0;
    int32_t octave = 0;
    uint32_t syncro = 0;           // bit 0 start, bit 1 stop
    bool percussionOnly = false;
    bool chordsLocked = false;
    bool manualBassFlag = false;   // the running preset's flag
    bool hasManualBass = false;    // whether the arranger holds a manual-bass binding now
    int32_t fadeState = 0;         // 0 none, 1 fading in, 2 fading out
    int32_t numerator = 4;         // time signature at the playback cursor
    int32_t denominator = 4;
};

/** The playback cursor as the cursor document shows it. */
struct CursorValues
{
    double timestamp = 0.0; // ticks
    int32_t beat = 1;       // from 1
    int32_t measure = 1;    // from 1
    int32_t rmeasure = 1;   // negative towards the end of a section that moves on
    int32_t loops = 0;
};

/*  What the remote-control server reads of the application and what it asks of it.
    The application's side works over the arranger, the banks, the audio engine and the
    settings; tests give a fake.

    Threads: the settings reads on the thread that calls server::adapt; state(),
    cursor() and every operation on the message thread (the server posts its commands
    there, in arrival order); attach() and detach() on the message thread.
*/
class Model
{
public:
    virtual ~Model() = default;

    // Settings, read afresh on every call.
    /** Option 81: the server is on when bit 0 is set. */
    virtual int enabledOption() = 0;
    /** Option 82: the IPv4 address to listen on, as stored. */
    virtual std::string addressOption() = 0;
    /** The Origin header values a handshake may carry (free key "vapi::allowed_origins"). */
    virtual std::vector<std::string> allowedOrigins() = 0;

    virtual ArrangerState state() = 0;
    virtual CursorValues cursor() = 0;

    /*  Makes the server hear the arranger, its cursor and the banks through its on...
        callbacks (the cursor's from the audio thread). Called once per server; detach()
        undoes it and returns only when no callback is running any more.
    */
    virtual void attach(server& s) = 0;
    virtual void detach(server& s) = 0;

    // The arranger's operations.
    virtual bool play() = 0;
    virtual void stop() = 0;
    virtual void setSplitNoteNumber(int note) = 0;
    virtual void setTempo(int bpm) = 0;
    virtual void setTempoLocked(int locked) = 0;
    virtual void tapTempoReset() = 0;
    virtual void setTransposition(int semitones) = 0;
    virtual void setOctave(int octave) = 0;
    virtual void toggleSyncro(unsigned bits) = 0;
    virtual void toggleManualBass() = 0;
    virtual void togglePercussionOnly() = 0;
    virtual void toggleChordsLocked() = 0;
    virtual void fadeIn() = 0;
    virtual void fadeOut() = 0;
    virtual void midiPanic() = 0;
};
} // namespace vapi
