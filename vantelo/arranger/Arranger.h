#pragma once

#include "kormi/Highlander.h"
#include "kormi/TimerCallback.h"
#include "vantelo/arranger/ArrangerEngine.h"
#include "vantelo/audio/AudioPlayHeadEx.h"
#include "vantelo/arranger/ChordSeeker.h"
#include "vantelo/arranger/IArranger.h"
#include "vantelo/midi/MidiClock.h"
#include "vantelo/midi/MidiTime.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace vantelo
{
class ArrangerPad;
class PlaybackAudioSource;
class Pattern;
class Track;
class VInstrument;

/*  The arranger: the single controller of the running preset (style, section, chord,
    key note, tempo, transposition, switches and the live source groups). It owns the
    style playback engine that plays that preset, the MIDI clock and the audio-file
    playback source. Views, controllers, chord recognition, the MIDI clock, songs and
    the engine itself drive it; Arranger::Listener follows it.

    Threads
    - Message thread: views, the syncro-start and tap-tempo timers, the playback
      transport, the MIDI panic work, preset recall.
    - MIDI input thread: controller functions, onChordStateChanged, the clock callbacks.
    - "ChordSeekThread": onChordDetect.
    - The engine's clock thread (audio or MIDI clock), inside the block lock:
      prepareTimerCallback, trySwitchSuccessor, applyInstructions,
      onCursorTempoChanged, updateManualBass, isPlayTimeline, and through them stop,
      setSection, setTempo and the instructions' operations.
    The arranger has no lock of its own: the global audio-block lock guards the
    preset's style, section, tempo, transposition, key note, metronome switch, chord
    and instruction list. Listeners are called on the thread of the change.

    Built in two steps: the constructor (clock, engine object) and initialise() (the
    running preset and its groups, the engine, the playback source, chord seeker
    registration).
*/
class Arranger : public Highlander<Arranger>,
                 public IArranger,
                 public MidiClock::Listener,
                 public IAudioPlayHead,
                 public ChordSeeker::Listener,
                 public juce::ChangeListener
{
public:
    class Listener;
    class SucessorsHandler;
    class TapTempoReset;
    class ManualBass;
    using Melody = ArrangerMelody;
    using Physical = ArrangerPhysical;
    using Pads = ArrangerPads;
    using Pad = ArrangerPad;
    // Songs: timed arranger actions and their lists (defined with the songs).
    class Instruction;
    class Instructions;
    // Scope guards of the editors (defined with the songs).
    class AutoStyleReinstate;
    class AutoSectionReinstate;
    class AutoInstructionsReset;

    /** Bits of m_playFlags. */
    static constexpr uint32_t PLAY_LIVE_MIDI_INPUT = 2;
    static constexpr uint32_t PLAY_NO_SUCCESSORS = 4;
    static constexpr uint32_t PLAY_TIMELINE = 8;
    static constexpr uint32_t PLAY_OWN_CHORD = 16;

    /** Switch flags of setSection. */
    static constexpr unsigned SWITCH_AUTO_FILL = 1;
    static constexpr unsigned SWITCH_HOLD = 2;
    static constexpr unsigned SWITCH_NO_FOLLOW_CHECK = 4;

    /** Bits of the preset's m_syncro. */
    static constexpr int SYNCRO_START = 1;
    static constexpr int SYNCRO_STOP = 2;

    /** First step: the MIDI clock (listening to this arranger) and the engine object. */
    explicit Arranger(MidiTime& time = MidiTime::system());
    /** Second step: percussion callbacks, running preset and groups, engine, playback source. */
    void initialise();
    ~Arranger() override;

    Arranger(Arranger const&) = delete;
    Arranger& operator=(Arranger const&) = delete;

    // Listeners
    /** Appends the listener unless it is there already. Any thread. */
    void addListener(Listener* listener);
    /** Erases every occurrence; waits for notifications in flight on other threads. */
    void removeListener(Listener* listener);

    // IArranger
    Preset* preset() override { return m_spPreset.get(); }
    /*  play and stop are serialised: a play arriving on any thread while the other (or
        another play) is at work is refused and answers false; a stop arriving while a
        play is at work is kept and carried out as soon as that play has started (the
        performer's Stop is never lost), one arriving during a stop is already served.
    */
    bool play() override;
    void stop() override;
    bool setSection(Style::Section const* section, unsigned flags) override;
    /*  Clock thread, at a beat start: when the manual-bass binding no longer matches the
        preset (switched on or off, or a new style), asks the message thread to make it
        (applyClockRequests); allocates, frees and notifies nothing itself.
    */
    void updateManualBass(Preset* preset) override;
    bool prepareTimerCallback() override;
    bool isPlayTimeline() const override { return (m_playFlags.load() & PLAY_TIMELINE) != 0; }
    bool applyInstructions() override;
    void onCursorTempoChanged(int bpm) override;
    bool trySwitchSuccessor() override;

    // Transport, sections and successors
    bool isPlaying(bool withPads = false) const;
    /*  Started, but the clock has not run its first block yet ("WAITING CLOCK...": no audio
        device, or an outside MIDI clock that has not started): nothing sounds yet. */
    bool isWaitingForClock() const;
    /*  A quit may stop an arranger that only waits for its clock with no pad sounding: it has
        played nothing. Stops it then and returns true; false (nothing done) otherwise.
        Message thread. */
    bool stopIfOnlyWaiting();
    /** Melody tracks' sustain emulation: for playback (left hand follows chords locked) or all off.
        Message thread. */
    void setSustainEmulation(bool playing);
    void fadeIn();
    void fadeOut();
    bool setStyle(std::shared_ptr<Style> style, Style::Section const* section = nullptr, bool noFollowCheck = false);
    /*  Clock thread (a song's SetStyle): makes a style readied by setInstructions the
        running one and selects the section, allocating, freeing and notifying nothing;
        the listeners hear of the change on the message thread (applyClockRequests).
        A style not readied, a stopped arranger or a clock that refuses sections goes
        through setStyle.
    */
    bool switchToPreparedStyle(std::shared_ptr<Style> const& style, Style::Section const* section);
    Style::Section const* getDefaultSection(Style* style) const;
    void setCursorPos(unsigned int tick, bool unused = false);
    void addCursorListener(Cursor::Listener* listener);

    // Chord, key note, tempo and switches
    void setChord(Chord const& chord);
    void setKeyNote(CTA::KeyNote const& keyNote);
    bool setTempo(int bpm, bool atBar = false);
    void setTempoLocked(int lock, bool unused = false);
    void tapTempoReset();
    void setTransposition(int const& semitones);
    void setOctave(int octave);
    void setSplitNoteNumber(int note);
    void toggleChordsLocked();
    void togglePercussionOnly();
    void toggleManualBass();
    /** The manual-bass binding, or null. Any thread: it is published atomically. */
    std::shared_ptr<ManualBass> manualBass() const { return std::atomic_load(&m_spManualBass); }
    /*  Message thread: does the work the clock thread handed over: the style and
        section notifications of a song's style change, the section's style preset, the
        manual-bass binding a beat start asked for, the bypass notifications of the styles
        the engine took (Engine::announceByPass). A timer runs it every 20 ms.
    */
    void applyClockRequests();
    void toggleSemiBar();
    void toggleSyncro(unsigned bits);
    void setMetronome(bool on);
    void setPattern(std::shared_ptr<Pattern> pattern);
    /** Makes the file the running preset's lyrics and tells the listeners (onLyricsChanged).
        Message thread; nothing before initialise. */
    void setLyrics(juce::File const& file);
    void midiPanic();
    bool isPercussionCallback(VInstrument* instrument);
    /** Arms the syncro-start timer for a real chord (on the first chord or key event). */
    void syncroStart(bool realChord);

    // Presets, instruction lists, recording, live input
    void setPreset(std::shared_ptr<Preset> preset);
    void setInstructions(std::shared_ptr<Instructions> instructions);
    void toggleRecording();
    void setLiveMidiInput(bool on);

    // MidiClock::Listener
    void midiClockStarted() override;
    void midiClockStopped() override;
    void midiClockContinue() override;
    void midiClockTempo(int bpm) override;
    void midiClockSPP(int position) override;
    int midiClockSPP() override;

    // ChordSeeker::Listener
    void onChordDetect(Chord const& chord, size_t keys) override;
    void onChordStateChanged(size_t const& keys) override;

    // juce::ChangeListener: the playback source's transport.
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    /** Whether the tempo lock applies now (option 60, by playing state). */
    bool isTempoLockApplied() const;

    MidiClock m_midiClock;
    std::unique_ptr<Engine> m_pEngine;
    std::atomic<int32_t> m_state { 1 };
    std::shared_ptr<Preset> m_spPreset;
    std::shared_ptr<Instructions> m_spInstructions;
    /** A list released off the message thread (a stop on the clock thread), freed by the
        next setInstructions or play on the message thread. */
    std::shared_ptr<Instructions> m_spRetiredInstructions;
    std::unique_ptr<TapTempoReset> m_pTapTempoReset;
    std::atomic<uint32_t> m_playFlags { PLAY_NO_SUCCESSORS };
    std::atomic<uint64_t> m_keysHeld { 0 };
    float m_tempoRatio = 1.0f;
    /** Read and written only through std::atomic_load / std::atomic_store (manualBass()). */
    std::shared_ptr<ManualBass> m_spManualBass;
    std::shared_ptr<PlaybackAudioSource> m_spPlayback;
    std::unique_ptr<SucessorsHandler> m_pSuccessors;
    kormi::TimerCallback m_syncroTimer;

    /** The block size and rate the engine's audio cursor reads (null: the audio engine's); before initialise. */
    kormi::audio::Timer::Interrupt const* m_pAudioClock = nullptr;

protected:
    // IAudioPlayHead
    juce::AudioPlayHead* getAudioPlayHead() override;

private:
    using Listeners = std::vector<Listener*>;
    /** Calls call(listener) for each listener in order; a call answering true ends the walk. */
    template <class Call>
    void notify(Call&& call);
    std::shared_ptr<Listeners const> listeners() const;
    /** Publishes an edited copy of the list (edit answers whether it changed anything). */
    void editListeners(std::function<bool(Listeners&)> const& edit);
    /** The section holding tick (not inside an echo), or null. */
    Style::Section const* sectionAt(Style const* style, unsigned int tick) const;
    bool tempoLockApplies(bool playing) const;
    /** setPreset's pads step: the running pads take the read preset's. */
    void applyPadsOf(Preset& preset, Preset& running);
    /*  Message thread: binds the manual bass to the bass track of the preset's style, or
        drops the binding when the preset's manual bass is off. Clears the chord and the
        seeker when a binding is made.
    */
    void bindManualBass(Preset* preset);
    /*  Message thread: readies the styles a list switches to, in its order: each one
        inherits the strip (gain, pan, effects, sends) of the style before it and joins
        the audio graph, bypassed, so the switch on the clock thread only swaps. The
        running style needs nothing; a style is readied once per list.
    */
    void prepareStyles(Instructions const* list);
    void publishManualBass(std::shared_ptr<ManualBass> binding);
    /*  Held by play and stop while they work (up to their final notification): the
        other one, or a second one, on any thread is refused meanwhile, so a stop on the
        clock thread never runs beside a start on the message thread.
    */
    class TransportWork
    {
    public:
        explicit TransportWork(std::atomic<bool>& busy) noexcept : m_busy(busy), m_owns(!busy.exchange(true)) {}
        ~TransportWork() { release(); }
        TransportWork(TransportWork const&) = delete;
        TransportWork& operator=(TransportWork const&) = delete;
        bool owns() const noexcept { return m_owns; }
        void release() noexcept
        {
            if (m_owns)
                m_busy.store(false);
            m_owns = false;
        }

    private:
        std::atomic<bool>& m_busy;
        bool m_owns;
    };
    /** Keeps a list released on a clock thread until a message-thread call lets it go. */
    void retireInstructions();
    /** Whether debug messages are written (bit 0 of lib::debug_log). */
    static bool debugLog();
    /** Blocks in ms for a duration (block size and rate of the engine's clock); 0 when unknown. */
    int32_t blocksFor(int milliseconds) const;

    /** Notifications in progress on this thread (a listener may edit the list from one). */
    static inline thread_local int m_notifying_S = 0;
    std::mutex m_registrationLock;
    juce::SpinLock m_listenersLock;
    std::shared_ptr<Listeners const> m_listeners;
    bool m_initialised = false;
    /** The style the manual-bass binding was last made for (null: manual bass off). */
    std::atomic<Style const*> m_manualBassFor { nullptr };
    /** Set by the clock thread, taken by applyClockRequests. */
    std::atomic<bool> m_manualBassRequest { false };
    /** Whether the clock thread left anything for applyClockRequests. */
    bool clockRequestsWaiting() const noexcept;
    /** Runs applyClockRequests on the message thread when the clock thread hands over. */
    std::unique_ptr<kormi::MessageThreadWake::Task> m_clockRequests;
    std::atomic<bool> m_transportBusy { false };
    std::atomic<bool> m_stopPending { false }; // a stop came while play() was at work
    /*  The styles readied for the clock thread, and the style running when they were:
        holding them here, no style the clock thread lets go of is freed there. Changed
        on the message thread under the block lock.
    */
    std::vector<std::shared_ptr<Style>> m_preparedStyles;
    /** Option section_name_match, read on the message thread for the clock thread's switches. */
    juce::String m_sectionNameMatch;
    // Left by the clock thread for applyClockRequests.
    std::atomic<bool> m_styleNotice { false };
    std::atomic<bool> m_sectionNotice { false };
    std::atomic<int> m_stylePresetRequest { -1 };
};

/*  Follows the arranger. Every callback runs on the thread of the change; every one
    but onPreparePlay does nothing by default. A destroyed listener leaves the live
    arranger's list.
*/
class Arranger::Listener
{
public:
    virtual ~Listener();
    /** Before a start; false cancels it. */
    virtual bool onPreparePlay() { return true; }
    virtual void onPlay() {}
    virtual void onPause() {}
    virtual void onStop() {}
    virtual void onLiveMidiInput(bool) {}
    virtual void onSyncroChanged(unsigned const&) {}
    virtual void onStyleChanged(std::shared_ptr<Style>) {}
    virtual void onSectionChanged(Style::Section const*) {}
    virtual void onTempoChanged(int const&) {}
    virtual void onTempoLocked(int const&) {}
    virtual void onTranspositionChanged(int const&) {}
    virtual void onPercussionOnlyChanged(bool const&) {}
    virtual void onChordsLockedChanged(bool const&) {}
    virtual void onManualBassChanged(bool const&) {}
    virtual void onSemiBarChanged(bool const&) {}
    virtual void onLyricsChanged(juce::File const&) {}
    virtual void onMetronomeChanged(bool const&) {}
    virtual void onChordChanged(Chord const&) {}
    virtual void onKeyNoteChanged(CTA::KeyNote const&) {}
    virtual void onInstructionsChanged(Arranger::Instructions const*) {}
    virtual void onPresetChanged(IArranger::Preset const*) {}
    virtual void onSplitNoteNumberChanged(int const&) {}
    virtual void onOctaveChanged(int const&) {}
    virtual void onPatternChanged(std::shared_ptr<Pattern>) {}
    virtual void onMidiPanic() {}

protected:
    Listener() = default;
    Listener(Listener const&) = default;
    Listener& operator=(Listener const&) = default;
};

/*  Which section follows the playing one: prev is the last main section selected,
    next the section to take when the playing one ends (null: loop it), hold 0 normal,
    1 play the requested section once more, 2 loop it until another request.
*/
class Arranger::SucessorsHandler
{
public:
    /** The section to switch to after s looped, or null to keep looping. */
    Style::Section const* loop(Style::Section const* s);
    /** Starts over for a new style and its first section. */
    void newStyle(Style const* style, Style::Section const* section, juce::String const& prefix);

    Style::Section const* prev = nullptr;
    Style::Section const* next = nullptr;
    uint32_t hold = 0;
    uint32_t count = 0;
};

/*  Tap tempo: the tap times of the current sequence (ms) and the timer that starts
    playback one beat after the fourth tap.
*/
class Arranger::TapTempoReset : public juce::Timer
{
public:
    explicit TapTempoReset(Arranger& arranger) : m_arranger(arranger) {}
    ~TapTempoReset() override { stopTimer(); }
    void timerCallback() override;

    std::vector<double> m_taps;
    /** The high-resolution clock in ms (replaceable for tests). */
    std::function<double()> m_now = [] { return juce::Time::getMillisecondCounterHiRes(); };

private:
    Arranger& m_arranger;
};

/** The style whose bass track plays the manual bass, and that track. */
class Arranger::ManualBass
{
public:
    std::shared_ptr<Style> m_spStyle;
    Track* m_pTrack = nullptr;
};

template <class Call>
void Arranger::notify(Call&& call)
{
    ++m_notifying_S;
    if (auto list = listeners())
    {
        for (auto* listener : *list)
        {
            if constexpr (std::is_same_v<decltype(call(listener)), bool>)
            {
                if (call(listener))
                    break;
            }
            else
            {
                call(listener);
            }
        }
    }
    --m_notifying_S;
}
} // namespace vantelo
