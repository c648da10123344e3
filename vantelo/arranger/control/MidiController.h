#pragma once

#include "kormi/PIRecursiveMutex.h"
#include "vantelo/arranger/RtTransposition.h"
#include "vantelo/midi/MidiEngine.h"
#include "vantelo/midi/MidiPorts.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace vantelo
{
class Track;

/*  The effective keyboard split: the running preset's split note, or 0 while
    percussion-only is on (unless option 91 keeps the split for a melody track that
    plays the chord zone). A plain function so that RtTransposition can point at it.
    Any thread; 0 without a live arranger.
*/
int arranger_split_note_number();

/*  One controller per open MIDI input: looks every incoming message up in its
    function map and runs the mapped function, feeds notes through its keyboard state
    to chord recognition, the melody tracks, the manual bass and the recorder, and
    passes every other message to the melody tracks.

    Threads
    - onInputMidiMessage: the input's delivering thread.
    - The keyboard state: the input thread and, for controller 0, the message thread
      (the on-screen keyboard). handleNoteOn and handleNoteOff run inside the keyboard
      state's lock; inside them the controller's own short lock guards its
      transposition records, and the seeker's lock comes after both.
    - Construction, setMidiInput, bindOutput and the map's loading: the message thread,
      while the input delivers nothing (MidiControllers::reset).
    The feedback output may be dropped on the thread that closes its MIDI device while
    the input thread still uses it: holders take their own reference (output()).
*/
class MidiController : public juce::MidiKeyboardState::Listener, private MidiEngine::Listener
{
public:
    class Functional;
    class Output;

    /** Channel slots of the controller's own transposition: 0 system, 1..16 the channels. */
    static constexpr int CHANNEL_SLOTS = 17;

    /*  While set, all live input of the main keyboard goes to this one track (the
        program definition dialog sets it while it is open). Message thread writes.
    */
    static inline std::atomic<Track*> m_pAbsoluteTrack { nullptr };

    /** input may be null (controller 0 before a main input is bound). */
    explicit MidiController(MidiInputPort* input);
    ~MidiController() override;

    MidiController(MidiController const&) = delete;
    MidiController& operator=(MidiController const&) = delete;

    /** Binds the input; with the pair-output flag on, a paired output found replaces the feedback output. */
    void setMidiInput(MidiInputPort* input);
    MidiInputPort* getMidiInput() const noexcept { return m_pInput.load(); }

    /*  The input devices' delivery. True lets the message go on to later listeners;
        false when a mapped function consumed it (consume flag on).
    */
    bool onInputMidiMessage(MidiInputPort* input, juce::MidiMessage const& message);

    // juce::MidiKeyboardState::Listener (inside the keyboard state's lock)
    void handleNoteOn(juce::MidiKeyboardState* state, int channel, int note, float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState* state, int channel, int note, float velocity) override;

    /*  Releases every note the controller holds through the normal note-off road, as
        if the input had sent the note-offs; mapped functions are not triggered.
    */
    void allNotesOff();

    juce::MidiKeyboardState& keyboardState() noexcept { return m_keyboardState; }
    Functional& functional() noexcept { return *m_pFunctional; }
    Functional const& functional() const noexcept { return *m_pFunctional; }
    /** Replaces the function map (the computer-keyboard map, tests); message thread, no input delivering. */
    void setFunctional(std::unique_ptr<Functional> functional);

    /** The feedback output, or null. Any thread: the caller holds its own reference. */
    std::shared_ptr<Output> output() const { return m_spOutput.load(); }
    /** Binds the feedback output to a device of the MIDI engine; null removes it. */
    void bindOutput(MidiEngine::Device* device);

    /** Notes held through the controller's transposition records (all channels). */
    int activeNotes() const;

    /** "breakCC": a message that triggered a mapped function does not play as music. */
    std::atomic<bool> m_consume { true };
    /** The feedback output follows the input's paired output device (off once a map names one). */
    std::atomic<bool> m_pairOutput { true };

private:
    friend class Functional;

    /** The note as it arrived from the input, seen only by the thread that delivers it. */
    struct NoteContext
    {
        MidiController const* controller = nullptr;
        MidiInputPort* input = nullptr;
        juce::MidiMessage const* message = nullptr;
    };
    class ScopedContext;

    // MidiEngine::Listener: a bound device that closes is dropped.
    void onMidiOutputDeviceClosed(juce::MidiDeviceInfo const& info) override;

    /** What a keyboard note needs of the running preset and of the message being played. */
    struct LiveNote
    {
        int transposition = 0;
        int octave = 0;
        struct Played
        {
            bool toOutput = false;
            bool main = false;
            NoteContext const* context = nullptr;
            int key = 0; // the key as the input played it (before any transposition)
            int channel = 0; // its channel slot
        } played;
    };
    LiveNote liveNote(int channel, int key) const;
    /** The preset's transposition applied to an output message; false when it falls out of range. */
    bool transposeLive(juce::MidiMessage& message, LiveNote const& live);

    /** The note context of this controller on the calling thread, or null. */
    NoteContext const* context() const noexcept;
    bool isMain() const;
    /** flags: the modifier's attribute flags, from the set the message was looked up in. */
    void handleModifier(int id, int value, uint32_t flags);
    /** The music road of a message that no mapped function consumed. */
    void routeMusic(MidiInputPort* input, juce::MidiMessage const& message);
    void routeNote(MidiInputPort* input, juce::MidiMessage const& message);
    void routeOther(MidiInputPort* input, juce::MidiMessage const& message);
    void recordTransposition(int channel, int key);
    void releaseTransposition(int channel, int key);
    /** Empties the keyboard state's log of notes (inside its lock). */
    void forgetKeyboardEvents();
    /** The volatile flash of a stateless function after its trigger (feedback output). */
    void volatileFlash(int id);

    static thread_local NoteContext m_context_S;

    std::atomic<MidiInputPort*> m_pInput { nullptr };
    juce::MidiKeyboardState m_keyboardState;
    RtTransposition m_transposition;
    std::unique_ptr<Functional> m_pFunctional;
    std::atomic<std::shared_ptr<Output>> m_spOutput;
    /** Guards m_transposition; taken inside the keyboard state's lock or alone. */
    mutable kormi::PIRecursiveMutex m_lock;
    bool m_listeningToEngine = false;
};

/** Live delivery to a track: its auto-sustain, the recorder, then the sounding track. */
void deliverToTrack(Track* track, juce::MidiMessage const& message);
} // namespace vantelo
