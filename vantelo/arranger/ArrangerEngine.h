#pragma once

#include "kormi/MessageThreadWake.h"
#include "kormi/audio/Timer.h"
#include "kormi/midi/EventsState.h"
#include "vantelo/audio/AudioPlayHeadEx.h"
#include "vantelo/arranger/Cursor.h"
#include "vantelo/arranger/IArranger.h"
#include "vantelo/cta/CTAVoid.h"
#include "vantelo/midi/MidiClock.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace vantelo
{
/** The rule of every track that plays audio loops: passes events unchanged. */
extern CTAVoid const gAudioLoopsCTA;

/*  Plays a style for its owner (the arranger or a pad): keeps a private playing
    preset that follows the owner's running preset at the musically right moments,
    advances its cursor once per clock step and sends each frame's events, transposed
    to the playing chord, to the style's tracks.

    Threads: timerCallback runs on the clock thread (the audio device thread with the
    audio clock, under the timer mutex and the block lock; the MIDI clock's thread via
    midiClockInterrupt, which takes the block lock). start() and stop() run on the
    owner's thread. Nothing on the clock thread allocates, except when the held-note
    state is resized for a new style.
*/
class IArranger::Engine : public kormi::audio::Timer,
                          public MidiClock::Timer,
                          public Cursor::Listener,
                          public AudioPlayHeadEx
{
public:
    static constexpr int MAX_HOLDERS = 32;
    static constexpr int KEY_SUSTAIN = 128;
    static constexpr int KEY_SOSTENUTO = 129;
    static constexpr int KEY_SOFT = 130;
    static constexpr int KEYS = 131;

    // One held key of one track.
    struct EventBase
    {
        std::array<kormi::midi::EventHolder*, MAX_HOLDERS> events {};
        uint64_t count = 0;
        bool sounding = false;
        int since = 0;
        bool retrigger = false;
        int holds = 0;
    };

    /*  The held-note state: one channel record per track of the playing style, with a
        crossing flag (a held note ends after the section) and a pedal-sent mark each.
    */
    class EventsStateHost : public kormi::midi::EventsState::Host<EventBase>
    {
    public:
        EventsStateHost() : Host(1), m_crossing(1, 0), m_pedalSent(1, 0), m_bend(1, 0) {}
        /** Allocates: only when a new style is taken. */
        void resize(size_t channels);
        void clear() noexcept;
        std::vector<uint8_t> m_crossing;
        std::vector<uint8_t> m_pedalSent;
        // Semitones the channel's pitch wheel bends its sounding notes by (pitch-shift
        // chord switches): every held note sounds at its key plus this. The wheel goes
        // back to the centre when a note starts with none held, or at a release.
        std::vector<int> m_bend;
    };

    // The pitch-bend sensitivity a bending chord switch sets, in semitones, and the
    // General MIDI default it puts back once nothing is bent.
    static constexpr int BEND_RANGE = 12;
    static constexpr int BEND_RANGE_DEFAULT = 2;

    class TrackEventsIterator;
    class FrameEventsProcessor;
    class DefaultFrame;
    class EndSectionFrame;
    class SwitchSectionFrame;

    /** Bits of the MIDI clock mode. */
    static constexpr uint32_t CLOCK_AUDIO = MidiClock::AUDIO_CLOCK;
    static constexpr uint32_t CLOCK_MASTER = MidiClock::MASTER;
    static constexpr uint32_t CLOCK_SLAVE = MidiClock::SLAVE;
    static constexpr uint32_t CLOCK_SILENT = MidiClock::SILENT;
    static constexpr uint32_t CLOCK_SPP = MidiClock::SPP;

    Engine();
    ~Engine() override;

    /*  Binds the engine to its owner; audioClock is the block size and rate the audio
        cursor reads (null: the audio engine's).
    */
    void initialise(IArranger* owner, kormi::audio::Timer::Interrupt const* audioClock = nullptr);
    void resetCursorType();
    bool canStart() const;
    void start();
    void stop();
    void setCursorPos(unsigned int tick, Style::Section const* section);
    /** While stopped: the cursor to the start of section (mode 0) and the play head from it. */
    void resetCursor(Style const* style, Style::Section const* section);
    /** Ends every held note of the style (null: the running style) at the frame start. */
    void releaseNotes(Style* style);
    /** A style left by a switch is bypassed once a block of its output is below this level (-80 dB)... */
    static constexpr float RETIRED_LEVEL = 1.0e-4f;
    /** ... or this long after the switch at the most, however it still sounds. */
    static constexpr double RETIRE_SECONDS = 3.0;
    static void outputMetronome(bool accent);
    /** Recomputes the play-head position from the cursor, as each clock step does. */
    void refreshPosition();

    // kormi::audio::Timer
    void timerCallback() override;
    // MidiClock::Timer
    void midiClockInterrupt() override;
    // Cursor::Listener
    void onCursorChanged(Cursor const* cursor) override;
    // juce::AudioPlayHead
    juce::Optional<juce::AudioPlayHead::PositionInfo> getPosition() const override;
    bool canControlTransport() override { return true; }
    void transportPlay(bool play) override;
    void transportRecord(bool) override {}
    void transportRewind() override {}

    /** Whether the playing preset exists (between start and stop). */
    bool isStarted() const noexcept { return std::atomic_load(&m_pPlaying) != nullptr; }
    std::shared_ptr<Preset> playing() const { return std::atomic_load(&m_pPlaying); }

    /** The gain of a volume or send controller value (0 is silence). */
    static float volumeGain(int value) noexcept;

    /*  Applies the effect-send changes the clock thread could not make in place
        (creating a send, removing one set to 0) and tells the mixer of gain and pan
        set by instructions (message thread; also run by a timer).
    */
    void applyPendingSends();

    /*  Message thread (the sends timer and the arranger's hand-over timer run it): tells
        the listeners of the bypass changes the clock thread made when it took a style (and
        of the metronome's), and lets go of the styles it kept for that here.
    */
    void announceByPass();

    /** The clock the audio cursor reads (null: the audio engine, unless it has no device). */
    kormi::audio::Timer::Interrupt const* audioClock() const noexcept { return m_pAudioClock; }
    /** Sets it; the cursor takes it at the next resetCursorType(). Message thread, stopped. */
    void setAudioClock(kormi::audio::Timer::Interrupt const* clock) noexcept { m_pAudioClock = clock; }
    /** Effect-send changes waiting for the message thread. */
    int pendingSends() const noexcept { return m_sendFifo.getNumReady(); }
    /** Whether announceByPass has a change of the clock thread to tell. Any thread. */
    bool hasAnnouncement() const noexcept;
    /** Whether the message thread applies them as they come. */
    bool isApplyingSends() const noexcept { return m_sendsTask != nullptr; }

    IArranger* m_pArranger = nullptr;
    Cursor m_cursor;
    MidiClock* m_pMidiClock = nullptr;
    std::unique_ptr<EventsStateHost> m_pEventsState;
    Preset* m_pPreset = nullptr;
    std::shared_ptr<Preset> m_pPlaying;
    struct ChannelCache
    {
        kormi::midi::Instructions const* instructions = nullptr;
        std::vector<kormi::midi::InstructionsIterator::Channel> channels;
    };
    std::unique_ptr<ChannelCache> m_channelCache;
    juce::AudioPlayHead::PositionInfo m_position;
    uint32_t m_flags = 0;
    std::atomic<int> m_countIn { -1 };
    /** False while a count-in instruction is to be ignored (an offline render). */
    std::atomic<bool> m_countInAllowed { true };
    bool m_started = false;

    static inline std::atomic<int> m_startedRefs { 0 };

    // Frame work (the frame-processing file).
    void processFrameEvents(Track* track, FrameEventsProcessor& processor, TrackEventsIterator& iterator);
    void processEndSectionEventsOff(Track* track, Style::Section const* section, bool muted);
    void trySwitchChord();
    CTA const* ruleOf(Track const* track) const;

    // A held note that a chord switch or a section's end puts back, and the key it holds.
    struct Moving
    {
        kormi::midi::EventHolder* holder;
        int key;
    };
    void markPlayed(Track* track, std::vector<Moving> const& held);
    /*  The list of those notes, reused by every switch: reserved by the constructor for the
        most one channel holds (every key, MAX_HOLDERS each), so the clock thread never
        grows it.
    */
    std::vector<Moving> m_moving;
    bool isMuted(Track* track, Chord const* chord);
    /*  Pitch shift: when every note the track holds moves by one interval under the new
        chord, the channel's pitch wheel takes them there and nothing is struck again;
        true when so (or when nothing moves). False leaves the notes to the ordinary
        passes (one wheel cannot bend notes by different intervals).
    */
    bool bendHeld(Track* track, size_t index, CTA const& rule, Chord const* chord, CTA::KeyNote const& keyNote,
                  int transposition);
    /*  Pitch shift on an instrument that moves one note alone (AudioSource::canShiftNotes):
        each held key goes to its key under the new chord without a new attack, whatever
        interval the others move by; true when so. False, nothing sent or changed, when the
        instrument cannot, the wheel is bent, or a key cannot move alone (two keys to one,
        holders of one key going apart, a key held beyond the list): the wheel or the
        ordinary passes take over.
    */
    bool shiftHeld(Track* track, size_t index, CTA const& rule, Chord const* chord, CTA::KeyNote const& keyNote,
                   int transposition);
    // Sends the channel's wheel for a bend in semitones (with the sensitivity around it).
    void sendBend(Track* track, size_t index, int semitones, int sample);

private:
    bool process() noexcept;
    // Steps of process, on the clock thread: the section or style the running preset asks
    // for (now or at the next bar or beat), its tempo, and a running count-in (true
    // while it takes the frame).
    void followRequestedSection(bool part1, uint32_t mode, bool atStartOfPlay, bool barStart) noexcept;
    void leaveSectionFor(Style::Section const* requested) noexcept;
    void followRunningTempo(bool part1, uint32_t mode, bool atStartOfPlay, bool barStart) noexcept;
    bool stepCountIn(bool beatStart) noexcept;
    double ticksToBarEnd() const noexcept;
    void stepFrame(bool& advance);
    void takeSection(Style* style, Style::Section const* section, bool positioned);
    void catchUp(Track* track, size_t index);
    void resetTrackIterators(Track* track, Style::Section const* section, Style::Section const* echo, bool withEcho);
    void sendPedals();
    void playFrame();
    double oneSample() const { return m_cursor.oneSample(); }
    bool atBarStart() const { return m_cursor.m_posInBeat == 0.0 && m_cursor.m_beat == 0; }
    int samplesTo(double ticks) const;

    kormi::audio::Timer::Interrupt const* m_pAudioClock = nullptr;
    Style::Section const* m_pPlayingEcho = nullptr;
    bool m_echoActive = false;

    // Effect sends from the instruction state. The clock thread sets an existing send's
    // level in place; creating and removing a send allocate and free, so they wait in
    // this fixed queue for the message thread.
    void setSendLevel(Style* style, Track* track, int slot, int value);
    static AudioSource::Return* sendTarget(Style* style, Track* track, int slot);
    /*  A gain or pan instruction is stored at once with the track's notifications
        suppressed (copying the listener list allocates); its notification waits in the
        same queue.
    */
    void setMixerValue(Style* style, Track* track, AudioSource::Property property, float value);
    struct SendChange
    {
        Style const* style = nullptr;
        Track* track = nullptr;
        int slot = 0;
        float level = 0.0f;
        /** send: create or remove a send; gain or pan: notify the listeners of the track. */
        AudioSource::Property what = AudioSource::Property::sends;
    };
    bool queue(SendChange const& change);
    static constexpr int SEND_QUEUE_SIZE = 256;
    juce::AbstractFifo m_sendFifo { SEND_QUEUE_SIZE };
    std::array<SendChange, SEND_QUEUE_SIZE> m_sendChanges {};
    std::atomic<int> m_sendsDropped { 0 };
    /** Whether applyPendingSends has anything to do: changes, losses, announcements. */
    bool sendsWaiting() const noexcept;
    /** Runs applyPendingSends on the message thread when the clock thread hands over. */
    std::unique_ptr<kormi::MessageThreadWake::Task> m_sendsTask;
    /*  Styles whose bypass the clock thread changed, kept (never freed there) until
        announceByPass: slots written on the clock thread and emptied on the message
        thread, both under the block lock.
    */
    bool keepForAnnouncement(std::shared_ptr<Style> const& style) noexcept;
    std::array<std::shared_ptr<Style>, 4> m_byPassChanged {};
    std::atomic<bool> m_byPassNotice { false };

    /*  The style a switch has left keeps rendering the release of the notes it ended at
        the bar line (cut at the block's start, its last samples before the bar line and
        the release went missing, and the block rang with nothing at all). It is bypassed
        once a block of its output is below RETIRED_LEVEL, after RETIRE_SECONDS at the
        most (public, below), or at once when the next switch or a stop comes. Clock thread, or any
        thread under the block lock; handed to keepForAnnouncement when bypassed, so it is
        never freed there (while every slot is taken it stays here and is tried again).
    */
    void retireStyle(bool now) noexcept;
    std::shared_ptr<Style> m_pRetiring;
    int64_t m_retireSamplesLeft = 0;
};

/*  Where a track's events are taken from for one frame: main and echo windows in
    ticks, the sections they belong to and the sample offset of a tick.
*/
class IArranger::Engine::TrackEventsIterator
{
public:
    class IFrame
    {
    public:
        virtual ~IFrame() = default;
        virtual double tickS() const = 0;
        virtual double tickSL() const = 0;
        virtual double tickE() const = 0;
        virtual double tickEL() const = 0;
        virtual double sectionStart() const = 0;
        virtual double sectionEnd() const = 0;
        virtual double echoStart() const = 0;
        virtual double echoEnd() const = 0;
        virtual int getSampleNumber(unsigned int tick) const = 0;
        virtual void reset(Track* track, kormi::midi::EventHolder* const*& main, kormi::midi::EventHolder* const*& echo,
                           bool withEcho) = 0;
    };

    static constexpr int MODE_MAIN = 1;
    static constexpr int MODE_ECHO = 2;

    TrackEventsIterator(Engine& engine, IFrame& frame, Track* track, int mode);

    /** The next event of the frame, or null at the end; advances past it. */
    kormi::midi::EventHolder* next();
    bool onPhase() const noexcept { return m_onPhase; }
    IFrame& frame() noexcept { return m_frame; }

private:
    bool candidate(kormi::midi::EventHolder* const*& it, double windowEnd, double sectionStart, double sectionEnd,
                   int& tick);

    Engine& m_engine;
    IFrame& m_frame;
    kormi::midi::EventHolder* const*& m_main;
    kormi::midi::EventHolder* const*& m_echo;
    kormi::midi::EventHolder* const* m_savedMain = nullptr;
    kormi::midi::EventHolder* const* m_savedEcho = nullptr;
    kormi::midi::EventHolder* const* m_end;
    int m_tick = -1;
    int m_mode;
    bool m_onPhase = false;
    bool m_done = false;
};

/*  Collects the key changes of one sample offset of one track and turns them into
    MIDI: a key sounds while at least one style note holds it.
*/
class IArranger::Engine::FrameEventsProcessor
{
public:
    struct Record
    {
        kormi::midi::EventHolder* first = nullptr;
        int count = 0;
        bool strike = false;
        bool checked = false;
        bool wasHeld = false;
    };

    FrameEventsProcessor(Engine& engine, size_t channel, bool muted = false);

    void processEventOn(Preset* preset, Track* track, kormi::midi::EventHolder* holder, Chord const& styleChord,
                        CTA::KeyNote const& keyNote, Chord const* chord, int transposition);
    void processEventOff(Preset* preset, Track* track, kormi::midi::EventHolder* holder, Chord const& styleChord,
                         CTA::KeyNote const& keyNote, Chord const* chord, int transposition);
    void finalise(Track* track);

    int m_sample = -1;
    bool m_noRetrigger = false;
    bool m_muted = false;

private:
    friend class Engine;
    int keyOf(Preset* preset, Track* track, kormi::midi::EventHolder const* holder, Chord const& styleChord,
              CTA::KeyNote const& keyNote, Chord const* chord, int transposition, bool on) const;
    bool allowed(Preset* preset, Track* track, int key) const;
    Record& touch(int key);

    Engine& m_engine;
    size_t m_channel;
    std::array<Record, KEYS> m_records {};
    int m_lowest = 128;
    int m_highest = 0;
};
} // namespace vantelo
