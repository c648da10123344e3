#pragma once

#include "kormi/AtomicCircularBuffer.h"
#include "ombrix/Interpolator.h"
#include "ombrix/SoundReleaseQueue.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ombrix
{
class Sound;

/*  Disk streaming, second implementation. Each sound keeps its region's first 8192
    frames (and a short loop) in memory; each playing voice owns a stereo ring that
    the "Read Ahead" thread refills from the file. The audio thread takes no lock and
    allocates nothing: a voice asks for a refill by queueing itself once (queued) in
    the thread's request ring.
*/
namespace Ahead_v2
{
class Thread;

class Buffer
{
public:
    class Subscriber;

    static constexpr int kReadyFrames = 8192;
    static constexpr std::int64_t kMinLoopHead = 16;

    /*  What populateReadyBuffer() builds: published whole, read by voices and the
        thread through a snapshot, and freed off the audio thread. */
    struct Ready
    {
        struct LoopHead
        {
            std::int64_t start = 0;
            std::int64_t end = 0;
            std::vector<float> channels[2];
        };

        std::vector<std::vector<float>> channels;
        std::int64_t start = 0;
        std::int64_t end = 0;
        std::unique_ptr<LoopHead> loopHead;
    };

    Buffer(Thread* thread, juce::AudioFormatReader* reader);
    ~Buffer();

    /** (Re)builds the ready frames and the loop head from the sound's region, aside,
        then publishes them. Message or loading thread. */
    void populateReadyBuffer(Sound* sound);

    /** The current ready data; keep the pointer only while the snapshot is held. */
    std::shared_ptr<const Ready> ready() const { return m_ready.load(std::memory_order_acquire); }

    Thread* thread() const noexcept { return m_thread; }

    /** Reads n frames at frame into left/right (right may stay untouched for mono). */
    void readFromFile(float* left, float* right, std::int64_t frame, int n);

    /** True when readFromFile() converts the file's integer PCM itself (16- or 24-bit WAV,
        checked against the reader when the buffer was made) instead of going through the
        reader: the same floats at a fraction of the reader's cost. */
    bool readsPcmDirectly() const noexcept { return m_pcmStart >= 0; }

    int numChannels() const noexcept { return m_reader != nullptr ? static_cast<int>(m_reader->numChannels) : 0; }

private:
    /** Finds where the reader's PCM frames start in its stream and checks that converting
        them here gives what the reader gives; leaves m_pcmStart at -1 otherwise. */
    void findPcm();
    /** readFromFile()'s conversion of the stream's PCM; the reader lock is held. */
    void readPcm(float* left, float* right, std::int64_t frame, int n);

    Thread* m_thread;
    juce::AudioFormatReader* m_reader;
    std::int64_t m_pcmStart = -1; // the stream position of frame 0's first byte
    int m_pcmBytes = 0; // bytes per sample (2 or 3)
    std::mutex m_readerLock; // the reader is shared by the loading and the read-ahead thread
    std::atomic<std::shared_ptr<const Ready>> m_ready;
    std::vector<std::shared_ptr<const Ready>> m_retired; // freed once no voice holds them
};

/*  The streaming state of one voice. start() resets it for a new note; the thread
    notices the new generation at its next fill and empties the rings itself, so a
    fill of the previous note never reaches the new one.
*/
class Buffer::Subscriber
{
public:
    static constexpr std::uint32_t kRingFrames = 32768;
    static constexpr int kStagingFrames = 16384;
    /** Frames staged beyond what a block reads. */
    static constexpr int kStageAhead = 256;
    /** Offset from which staged frames move back to the front of staging. */
    static constexpr int kCompactFrames = 2048;

    Subscriber();
    virtual ~Subscriber();

    /** True while the voice plays a looping region to its end instead. Asked on the
        audio thread when a note starts; the thread uses that answer for the note. */
    virtual bool forceOneShotMode() = 0;

    /** Audio thread: a new note of sound from file frame startFrame. */
    void start(std::shared_ptr<Sound> s, std::int64_t startFrame) noexcept;

    /** Audio thread: the note is over; forgets the ready snapshot and the buffer, so a
        request still queued fills nothing. The caller then lets go of sound, after
        this, through the thread's release queue. */
    void stop() noexcept;

    /** Not on the audio thread: after stop(), waits until the thread neither fills this
        subscriber nor holds a request of it, so the sound (and the subscriber) may be
        freed here. Both are waited for however slow the disk: a fill always ends, and a
        request still queued is passed over at once when its turn comes. */
    void waitForThread();

    /** Audio thread: queues the voice for a refill unless it already waits. False
        when it could not be queued (already queued, or the request ring was full). */
    bool requestFill() noexcept;

    /** Audio thread: tops staging up to wanted frames (at most kStagingFrames − 8192)
        from the ready frames, then the ring; returns the frames staged. The rings hold
        the frames staged from them until consume() drops them. */
    int stage(int wanted) noexcept;

    /** Audio thread: drops n staged frames that the interpolators consumed. */
    void consume(int n) noexcept;

    /** Audio thread: gives the staged frames back to where they came from (the ready
        frames, the rings), as if they had never been staged. */
    void unstage() noexcept;

    const float* stagedData(int channel) const noexcept { return staging[channel].get() + stagingOffset; }

    /** Audio thread: resamples up to sampleCount frames of the stream into outL/outR
        (the left input for both when mono). Returns the frames written: sampleCount, or
        fewer when the sound ended. When the disk has fallen behind, both outputs are
        cleared, underrun is set and sampleCount is returned. */
    int renderStream(Interpolator& left, Interpolator& right, double speed, float* outL, float* outR, int sampleCount,
                     bool mono, bool& underrun) noexcept;
    /** The same, adding the input frames the interpolators consumed to used. */
    int renderStream(Interpolator& left, Interpolator& right, double speed, float* outL, float* outR, int sampleCount,
                     bool mono, bool& underrun, std::int64_t& used) noexcept;

    /** True once nothing more can come: the thread read the region's end and every
        frame has been staged. */
    bool drained() const noexcept;

    /** Read-ahead thread: how soon the stream runs dry, in frames played at the speed of
        its last request: the frames read for this note that the voice has not staged
        yet (ready frames and ring), over that speed; minus infinity once stopped. The
        thread serves the lowest first. */
    double framesToDry() const noexcept;

    std::atomic<std::uint32_t> written { 0 };
    std::atomic<std::uint32_t> consumed { 0 };
    // Uncleared: the read-ahead thread is their producer, and a voice's rings (128 KB each)
    // take resident memory only once a note has streamed through them.
    using Ring = kormi::AtomicCircularBuffer<float>;
    Ring rings[2] { Ring(kRingFrames, Ring::Uncleared {}), Ring(kRingFrames, Ring::Uncleared {}) };
    std::unique_ptr<float[]> staging[2];
    std::int32_t staged = 0;
    std::int32_t stagingOffset = 0;
    std::shared_ptr<Sound> sound;
    std::atomic<std::int64_t> readPosition { 0 };
    std::atomic<std::int64_t> readMark { 0 };
    std::atomic<std::int64_t> playPosition { 0 };
    std::atomic<bool> endReached { false };
    std::atomic<bool> queued { false };

private:
    friend class Thread;

    bool ringsServeThisNote() const noexcept;
    /** The frames ahead that lie in one piece in the ready frames or the rings (nothing
        staged), for the resamplers to read in place; 0 when there are none. */
    int inPlace(const float*& left, const float*& right, bool mono) const noexcept;
    /** Drops n frames read in place. */
    void consumeInPlace(int n) noexcept;

    std::shared_ptr<const Ready> m_ready; // audio thread's snapshot for this note
    std::int64_t m_readyLeft = 0; // ready frames not yet staged
    std::int32_t m_stagedRing = 0; // the last staged frames, still held by the rings
    std::int64_t m_readyNext = 0; // index in ready of the next one
    bool m_readyCoversEnd = false; // the ready frames reach a non-looping end
    bool m_fillDropped = false; // the last request found the ring full
    std::atomic<float> m_speed { 1.0f }; // the speed played at the last request
    std::atomic<std::uint32_t> m_generation { 0 }; // raised by start()
    std::atomic<std::uint32_t> m_ringGeneration { 0 }; // the note the rings now serve
    std::atomic<std::int64_t> m_startRead { 0 };
    // The note's region as the thread needs it, written before the generation.
    std::atomic<Buffer*> m_buffer { nullptr };
    std::atomic<Thread*> m_thread { nullptr }; // the last note's thread, for the destructor
    std::atomic<std::int64_t> m_end { 0 };
    std::atomic<std::int64_t> m_loopStart { 0 };
    std::atomic<std::int64_t> m_loopEnd { 0 };
    std::atomic<std::int32_t> m_loopMode { 0 };
    std::atomic<bool> m_forceOneShot { false }; // forceOneShotMode() at the note's start
};

/*  The "Read Ahead" thread of an instrument. waitUntilIdle() lets tests and offline
    renders wait until every queued request has been served.
*/
class Thread : public juce::Thread, private juce::Thread::Listener
{
public:
    static constexpr std::uint32_t kRequestSlots = 128;

    Thread();
    ~Thread() override;

    /** Audio thread: false when the ring is full (the request is dropped). The thread
        is not woken here: wakeIfRequested() does it once the block's voices have all
        asked, so it never takes the core from the middle of a block. */
    bool enqueue(Buffer::Subscriber* s) noexcept;

    /** Audio thread, after rendering a block (or any thread before waiting for the
        thread): wakes the thread when requests came since the last wake. Takes no lock. */
    void wakeIfRequested() noexcept;

    /** Starts the thread above normal priority (not real time): it feeds voices that
        play in real time, but must never take the audio thread's place (on Linux it runs
        as a batch thread, which never preempts on waking). */
    void start() { startThread(juce::Thread::Priority::high); }

    /** Waits until no request is queued or being served; false on time-out. */
    bool waitUntilIdle(int timeoutMs);

    /** Serves the queued requests, the stream nearest to running dry first (see
        Buffer::Subscriber::framesToDry()): when the thread is late, the voice that would
        drop out first is filled first. */
    void run() override;

    /** Requests dropped because the ring was full. */
    std::uint32_t droppedRequests() const noexcept { return m_dropped.load(); }

    /** Producer of releases (see SoundReleaseQueue): moves s into the release queue and
        wakes the thread; false (s untouched) when the queue is full. */
    bool release(std::shared_ptr<Sound>& s) noexcept;

    /** True while the thread is filling s's rings. */
    bool isFilling(const Buffer::Subscriber* s) const noexcept { return m_filling.load() == s; }

    SoundReleaseQueue releases;

private:
    void fill(Buffer::Subscriber& s);
    /** Moves what the request ring holds into m_pending, as far as it has room. */
    void takeRequests() noexcept;
    /** Removes and returns the pending request whose stream runs dry first. */
    Buffer::Subscriber* takeMostUrgent() noexcept;
    /** Wakes the thread without a lock; any thread, the audio thread included. */
    void wake() noexcept;
    void exitSignalSent() override;

    std::atomic<std::uint32_t> m_wakeups { 0 };
    std::atomic<bool> m_requested { false };

    kormi::AtomicCircularBuffer<Buffer::Subscriber*> m_requests { kRequestSlots };
    // Requests taken from the ring and not served yet; their subscribers stay queued.
    std::array<Buffer::Subscriber*, kRequestSlots> m_pending {};
    std::uint32_t m_pendingCount = 0;
    std::atomic<bool> m_busy { false };
    std::atomic<const Buffer::Subscriber*> m_filling { nullptr };
    std::atomic<std::uint32_t> m_dropped { 0 };
    juce::WaitableEvent m_idle { true };
};
} // namespace Ahead_v2
} // namespace ombrix
