#pragma once

#include "kormi/Highlander.h"
#include "kormi/midi/InstructionsIterator.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/Cursor.h"
#include "vantelo/arranger/IArranger.h"
#include "vantelo/style/ITrackRecorder.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/Track.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vantelo
{
/*  Records what the arranger plays, the style tracks and the live melody tracks, and
    writes it as a Standard MIDI File (format 1, the style's PPQ, a conductor track
    "Meta Events" and one track per recorded channel) when playback stops. The
    timeline is the cursor's running tick count, so section loops and switches become
    one linear timeline.

    States: idle, armed (a style is kept, no file yet), recording (the file is open).
    Calling order: enable(true), set the output file, start, then write and
    onCursorChanged repeatedly, then stop. enable and start follow the arranger; arm
    and start(Cursor&) do the same work for a given preset and cursor. While recording
    the recorder listens to the arranger (style changes) and to its cursor.

    Threads
    - write(): the audio thread (style playback, with the message's sample offset)
      and MIDI input threads (live playing, offset 0); onCursorChanged(): the audio
      thread after every cursor step. Both filter against the last-written state and
      append a fixed-size entry to a preallocated queue under a short spin lock;
      neither allocates, logs nor waits.
    - Everything else runs on the message thread, which moves the queue into the
      event sequences (a 50 ms timer while recording, and at the end) and writes the
      file. A stop() on any other thread only ends the recording there; the message
      thread then finishes it and writes the file.
    - collect() may also be called by a loop that keeps the message thread busy while
      the arranger plays (an offline render), so the queue never fills.
    A message longer than an entry (system exclusive) is not recorded; the end of the
    recording says how many were left out. Entries lost to a full queue are an error
    (lostMessages() counts them), said at the end of the recording.
*/
class MidiRecorder : public Highlander<MidiRecorder>,
                     public ITrackRecorder,
                     public Arranger::Listener,
                     public Cursor::Listener,
                     private juce::Timer
{
public:
    /** A recording channel's instrument: bank MSB, bank LSB and program. */
    struct ChannelInstrument
    {
        int32_t bankMsb = 0;
        int32_t bankLsb = 0;
        int32_t program = 0;
    };

    static constexpr int CHANNELS = 17; // 0 the conductor track, 1 to 16 the MIDI channels
    static constexpr int MELODY_PARTS = 4;

    /** Entries of the queue between the writing threads and the message thread. */
    static constexpr int QUEUE_ENTRIES = 1 << 15;

    explicit MidiRecorder(int queueEntries = QUEUE_ENTRIES);
    ~MidiRecorder() override;

    // The recorder is reached as itself; the tracks reach it as their ITrackRecorder.
    using Highlander<MidiRecorder>::m_pInstance;
    using Highlander<MidiRecorder>::instance;

    /*  Arms for a style: keeps the running preset (whose style is recorded and whose
        tempo is followed), maps the style's tracks through its CASM table and the
        melody tracks (part numbers 1 to 4 by channel) to free channels, and takes each
        channel's instrument. Refuses, logging why and changing nothing, without a
        style or while the arranger plays (stopped false).
    */
    bool arm(IArranger::Preset const& preset, std::vector<Track*> const& melody, bool stopped);
    /** Drops the recorded style (armed to idle). No effect while recording. */
    void disarm();

    /*  true arms for the arranger's running preset and its melody tracks (false without
        an arranger or when refused); false disarms and returns true. Message thread.
    */
    bool enable(bool on);

    /*  Opens the recording (track names, conductor track), takes the cursor's state
        at tick 0 and follows the cursor. Armed only; message thread.
    */
    void start(Cursor& cursor);
    /** start with the arranger's engine cursor, listening to the arranger too (its play). */
    void start();

    /** Records a message on its way to a track's sound. Any thread; see the class note. */
    void write(Track const* track, juce::MidiMessage const& message, int sampleOffset) override;

    /** Records tempo, time signature and the mixer's volume and pan (audio thread). */
    void onCursorChanged(Cursor const* cursor) override;

    /** Ends the recording when another style starts playing. */
    void onStyleChanged(std::shared_ptr<Style> style) override;

    /*  Ends the recording: closes held notes at the stop tick, writes the output file
        (replacing it only once complete) and returns to idle. On the message thread at
        once; elsewhere the message thread finishes it.
    */
    void stop();

    bool isArmed() const noexcept { return m_armed.load(); }
    bool isRecording() const noexcept { return m_recording.load(); }

    void setOutputFile(juce::File const& file) { m_outputFile = file; }
    juce::File const& getOutputFile() const noexcept { return m_outputFile; }

    /** The recorded style (null unless armed). */
    std::shared_ptr<Style> const& getStyle() const noexcept { return m_spStyle; }
    /** The recording channel of a track, 0 when it is not recorded. */
    int channelOf(Track const* track) const noexcept;

    /*  Moves the queued entries into the event sequences. The message thread, or the
        one thread that drives the arranger's clock while the message thread cannot
        (an offline render); callers are serialised.
    */
    void collect();

    /*  Messages the running recording, or the last one once it has ended, lost to a
        full queue (0: nothing was lost). Reset when a recording starts. Any thread.
    */
    int lostMessages() const noexcept { return m_dropped.load(); }

    /** Channel instruments by recording channel; the recording dialog edits them. */
    std::array<ChannelInstrument, CHANNELS> m_instruments {};

private:
    /** One queued event: a sequence, a time in ticks and up to 14 bytes of message. */
    struct Entry
    {
        double time = 0.0;
        uint8_t channel = 0;
        uint8_t size = 0;
        uint8_t bytes[14] {};
    };

    void timerCallback() override;
    /** Puts an event into the queue (spin lock held). */
    void push(int channel, double time, uint8_t const* bytes, int size) noexcept;
    void pushMessage(int channel, double time, juce::MidiMessage const& message) noexcept;
    /** The CC 7, CC 10 and tick-0 instrument of one recorded track (spin lock held). */
    void writeMixer(Track const& track, int channel, bool initial);
    /** The file writing of the end of a recording (message thread). */
    void finish();
    /** The tracks that may record, style tracks first. */
    std::vector<Track const*> recordedTracks() const;

    juce::File m_outputFile;
    std::unique_ptr<juce::MidiFile> m_pFile;
    std::shared_ptr<Style> m_spStyle;
    IArranger::Preset const* m_pPreset = nullptr;
    Cursor* m_pCursor = nullptr;
    Arranger* m_pArranger = nullptr; // listened to while recording
    // The engine whose played tempo is recorded (the arranger's, from start()); without
    // one the preset's tempo stands for it.
    IArranger::Engine const* m_pEngine = nullptr;
    std::array<juce::MidiMessageSequence, CHANNELS> m_sequences;

    std::array<int32_t, CHANNELS> m_styleChannels {}; // by a style track's channel
    std::array<int32_t, MELODY_PARTS + 1> m_melodyChannels {}; // by a melody part number
    std::array<Track*, MELODY_PARTS + 1> m_melodyTracks {}; // the armed melody tracks

    // Last-written state (spin lock): the iterator's record with pans beside it.
    std::unique_ptr<kormi::midi::InstructionsIterator> m_pState;
    std::array<float, CHANNELS> m_pans {};
    uint32_t m_blockTick = 0;
    double m_ticksPerSample = 0.0;
    bool m_initialWritten = false; // the recording's first state is written whole
    kormi::midi::TimeSignature m_startSignature; // the recorded style's at its tick 0
    uint32_t m_stopTick = 0;
    // The tick where the frame the cursor walks next starts: a tempo the engine played
    // the frame at is written there. Negative until the recording's first step.
    double m_frameTick = -1.0;

    juce::SpinLock m_writeLock;
    std::mutex m_collectLock; // the queue's reading side and the sequences
    juce::AbstractFifo m_fifo;
    std::vector<Entry> m_entries;
    std::atomic<int> m_dropped { 0 };
    std::atomic<int> m_tooLong { 0 };

    std::atomic<bool> m_armed { false };
    std::atomic<bool> m_recording { false };
    std::atomic<bool> m_finishPending { false };
};
} // namespace vantelo
