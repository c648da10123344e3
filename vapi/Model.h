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
    bool playing = false; // pads not counted
    int32_t splitNoteNumber = 0; // the split note in effect
    int32_t tempo = 120;
    int32_t tempoLockOption = 0; // the whole option; bit 0 = locked
    int32_t transposition = 0;
    int32_t octave = 0;
    uint32_t syncro = 0; // bit 0 start, bit 1 stop
    bool percussionOnly = false;
    bool chordsLocked = false;
    bool manualBassFlag = false; // the running preset's flag
    bool hasManualBass = false; // whether the arranger holds a manual-bass binding now
    int32_t fadeState = 0; // 0 none, 1 fading in, 2 fading out
    int32_t numerator = 4; // time signature at the playback cursor
    int32_t denominator = 4;
};

/** The playback cursor as the cursor document shows it. */
struct CursorValues
{
    double timestamp = 0.0; // ticks
    int32_t beat = 1; // from 1
    int32_t measure = 1; // from 1
    int32_t rmeasure = 1; // negative towards the end of a section that moves on
    int32_t loops = 0;
};

/** One pad as the pads document shows it. */
struct PadState
{
    std::string file; // stored path for the kind "pad"; empty when none
    bool assigned = false; // holds a style or an audio file
    int32_t status = 0; // the pad player's flags; bit 0 while it plays
};

/** Resource kinds by value, as the application numbers them. */
namespace kind
{
inline constexpr int style = 0, preset = 1, program = 2, song = 9, audio = 10, pattern = 12, bank = 13, lyrics = 14,
                     pad = 15;
} // namespace kind

/** The current style as the resources document shows it; texts are stored paths. */
struct StyleState
{
    bool present = false;
    std::string file;
    struct Section
    {
        std::string name;
        int32_t type = 0;
    };
    std::vector<Section> sections;
    /** The running preset's current section, -1 when none or not in the list. */
    int32_t sectionActive = -1;
    struct Memory
    {
        bool assigned = false;
        std::string name;
        std::string type; // kind name of a file memory, "preset" for an embedded one
        bool embedded = false;
    };
    std::vector<Memory> memories; // the four slots in order
};

/** The active bank; texts are stored paths. */
struct BankState
{
    bool present = false;
    std::string file;
    struct Memory
    {
        bool assigned = false;
        std::string file; // normalised for its kind
        std::string type; // kind name
    };
    std::vector<Memory> memories; // the sixteen slots in order
    /** The slot of the banks module's active memory when it is in this bank, else -1. */
    int32_t memoryActive = -1;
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
    /** Pad 0 to 3 of the running preset. */
    virtual PadState pad(int index) = 0;
    virtual StyleState style() = 0;
    virtual BankState bank() = 0;
    /** The running preset's stored path, "" when it has no file. */
    virtual std::string presetFile() = 0;
    /** The current lyrics' stored path, "" when none. */
    virtual std::string lyricsFile() = 0;

    // Paths, on any thread (the server's network thread).
    /** The absolute path a stored path names for the kind (not checked, not canonical). */
    virtual std::string resolve(int kind, std::string const& stored) = 0;
    /** The folders a resolved path of the kind may lie in: the kind's working
        directory, for programs the factory library, and the kind's folder of the
        installed bundle that holds the path, if one does. */
    virtual std::vector<std::string> roots(int kind, std::string const& absolute) = 0;
    /** The kind's extensions with their dot, lower case; ".*" accepts every file. */
    virtual std::vector<std::string> extensions(int kind) = 0;
    /** The stored path of an absolute one for the kind ("" outside its folders). */
    virtual std::string toStored(int kind, std::string const& absolute) = 0;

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
    /** Opens a checked file of the kind (style, preset, bank or lyrics) as the current one. */
    virtual void open(int kind, std::string const& absolute) = 0;
    /** Switches to section index of the current style; out of range does nothing. */
    virtual void setSection(int index) = 0;
    /** Recalls style memory slot 0 to 3 through the arranger page; nothing without one. */
    virtual void selectStylePreset(int slot) = 0;
};
} // namespace vapi
