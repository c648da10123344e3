#pragma once

// The plain voice of PlainVoicesPeer.h streaming its sample from disk the simplest way a
// sampler streams: each sample's first frames are held in memory (the head, as many as
// the engine's ready frames), and each voice owns a stereo ring (the engine's ring size)
// that one read-ahead thread fills, a fill (the engine's fill size) at a time, by pread()
// of the 16-bit stereo PCM from the file and a conversion to floats. Frame f of the sample
// is head[f] below the head's end and ring[f % ring size] from there on. A block is
// resampled straight from the head or the ring when its frames lie in one piece there, and
// from a copy of them in one piece across the head's end and the ring's; the arithmetic is
// the plain voice's own loop, so the samples are those of the plain voice in memory. The
// voice asks for a fill whenever its ring has room for one, and the thread serves the
// requests in the order they came. A block that would read a frame not yet filled plays
// silence and counts as an underrun, the voice waiting where it was.
//
// The thread is scheduled as the engine's read-ahead is: started at JUCE's high priority,
// a batch thread on Linux, woken once per block when voices asked (a POSIX semaphore, whose
// post from the render thread neither locks nor allocates).

#include "PlainVoicesPeer.h"

#include "kormi/AtomicCircularBuffer.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <unistd.h>
#include <vector>

namespace plain_peer
{
/** A 16-bit stereo PCM sample in a file: where its frames start, and the head in memory. */
struct StreamedSample
{
    int fd = -1;
    std::int64_t dataOffset = 0; // of frame 0 in the file
    std::int64_t frames = 0;
    Sample head;
};

/** Reads n frames from frame `from` of s into the two channels (16-bit stereo, little
    endian, converted as the engine's WAV reader converts: s / 32768); false when the file
    gave fewer. */
inline bool readFrames(StreamedSample const& s, std::int64_t from, int n, float* left, float* right,
                       std::int16_t* scratch)
{
    const auto bytes = static_cast<size_t>(n) * 4;
    const auto got = ::pread(s.fd, scratch, bytes, static_cast<off_t>(s.dataOffset + from * 4));
    if (got != static_cast<ssize_t>(bytes))
        return false;
    for (int i = 0; i < n; ++i)
    {
        left[i] = static_cast<float>(juce::ByteOrder::swapIfBigEndian(scratch[2 * i])) * (1.0f / 32768.0f);
        right[i] = static_cast<float>(juce::ByteOrder::swapIfBigEndian(scratch[2 * i + 1])) * (1.0f / 32768.0f);
    }
    return true;
}

class StreamThread;

/** One voice: the plain voice's arithmetic, its frames from the head and its ring. */
struct StreamedVoice
{
    static constexpr std::int64_t kRingFrames = 32768; // the engine's ring
    static constexpr int kFillFrames = 8192; // the engine's largest fill

    StreamedVoice();

    void start(StreamedSample const& s, StreamThread& thread, double rate, double speed, int velocity, float pan);

    /** Adds n frames into outL/outR (envelope: scratch of n floats), then asks for a fill
        when the ring has room for one. False when the block needed frames not filled yet:
        nothing is added and the voice stays where it was. */
    template <bool Cubic>
    bool render(float* outL, float* outR, float* envelopeScratch, int n) noexcept;

    Voice plain; // position, speed, gains, envelope (its sample is the head)
    StreamedSample const* sample = nullptr;
    StreamThread* thread = nullptr;
    std::unique_ptr<float[]> ring[2];
    /** A block's frames across the head's end or the ring's, in one piece (a block of 128
        frames at up to 7 times the speed). */
    static constexpr int kSeamFrames = 1024;
    std::vector<float> seam[2] { std::vector<float>(kSeamFrames), std::vector<float>(kSeamFrames) };
    /** Frames [0, filled) of the sample are in the head or the ring. */
    std::atomic<std::int64_t> filled { 0 };
    /** The first frame the voice may still read: the thread fills at most kRingFrames past it. */
    std::atomic<std::int64_t> needed { 0 };
    std::atomic<bool> queued { false };

private:
    float frame(int channel, std::int64_t f) const noexcept
    {
        return f < static_cast<std::int64_t>(sample->head.left.size())
                   ? (channel == 0 ? sample->head.left : sample->head.right)[static_cast<size_t>(f)]
                   : ring[channel][static_cast<size_t>(f & (kRingFrames - 1))];
    }
    void askForFill() noexcept;
};

/** The read-ahead thread of the streamed plain voices. */
class StreamThread : public juce::Thread
{
public:
    StreamThread();
    ~StreamThread() override;

    /** Render thread: queues v (false when the queue is full; the voice asks again). */
    bool enqueue(StreamedVoice* v) noexcept;
    /** Render thread, after a block: wakes the thread when voices asked during it. */
    void wakeIfRequested() noexcept;
    /** Waits until every queued request is served (not on the render thread). */
    void waitUntilIdle();

    void run() override;

private:
    void fill(StreamedVoice& v);

    kormi::AtomicCircularBuffer<StreamedVoice*> m_requests { 1024 };
    std::atomic<bool> m_requested { false };
    std::atomic<bool> m_busy { false };
    sem_t m_wake {};
    std::vector<std::int16_t> m_scratch;
};

template <bool Cubic>
bool StreamedVoice::render(float* outL, float* outR, float* envelopeScratch, int n) noexcept
{
    auto& v = plain;
    if (!v.active)
        return true;
    // Frames [index - 1, index + 2] of each output are read (the cubic's window).
    const auto lo = static_cast<std::int64_t>(v.position) - 1;
    const auto hi =
        std::min(static_cast<std::int64_t>(v.position + static_cast<double>(n - 1) * v.speed) + 2, sample->frames - 1);
    const auto have = filled.load(std::memory_order_acquire);
    if (hi >= have)
    {
        askForFill();
        return false;
    }
    v.envelope.fill(envelopeScratch, n);
    // Straight from the head or the ring when the block's frames lie in one piece there;
    // across the head's end or the ring's, they are copied into one piece first.
    const auto headFrames = static_cast<std::int64_t>(sample->head.left.size());
    const auto slot = lo & (kRingFrames - 1);
    if (hi < headFrames)
        v.renderFrom<Cubic>(sample->head.left.data(), sample->head.right.data(), 0, sample->frames, outL, outR,
                            envelopeScratch, n);
    else if (lo >= headFrames && slot + (hi - lo) < kRingFrames)
        v.renderFrom<Cubic>(ring[0].get() + slot, ring[1].get() + slot, lo, sample->frames, outL, outR, envelopeScratch,
                            n);
    else
    {
        const auto span = static_cast<int>(hi - lo + 1);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < span && k < kSeamFrames; ++k)
                seam[c][static_cast<size_t>(k)] = frame(c, lo + k);
        v.renderFrom<Cubic>(seam[0].data(), seam[1].data(), lo, std::min(sample->frames, lo + kSeamFrames), outL, outR,
                            envelopeScratch, n);
    }
    needed.store(static_cast<std::int64_t>(v.position) - 1, std::memory_order_release);
    askForFill();
    return true;
}

inline StreamedVoice::StreamedVoice()
{
    for (auto& r : ring)
        r.reset(new float[kRingFrames]());
}

inline void StreamedVoice::start(StreamedSample const& s, StreamThread& t, double rate, double speed, int velocity,
                                 float pan)
{
    sample = &s;
    thread = &t;
    plain.start(s.head, rate, speed, velocity, pan);
    filled.store(std::min<std::int64_t>(static_cast<std::int64_t>(s.head.left.size()), s.frames));
    needed.store(0);
    askForFill();
}

inline void StreamedVoice::askForFill() noexcept
{
    const auto at = filled.load(std::memory_order_acquire);
    if (at >= sample->frames || at + kFillFrames > needed.load(std::memory_order_relaxed) + kRingFrames)
        return; // the end is in, or no room for a fill
    bool expected = false;
    if (queued.compare_exchange_strong(expected, true) && !thread->enqueue(this))
        queued.store(false);
}

inline StreamThread::StreamThread()
    : juce::Thread("Plain Read Ahead"), m_scratch(static_cast<size_t>(StreamedVoice::kFillFrames) * 2)
{
    ::sem_init(&m_wake, 0, 0);
}

inline StreamThread::~StreamThread()
{
    signalThreadShouldExit();
    ::sem_post(&m_wake);
    stopThread(1000);
    ::sem_destroy(&m_wake);
}

inline bool StreamThread::enqueue(StreamedVoice* v) noexcept
{
    if (m_requests.freeSpace() == 0)
        return false;
    m_requests.push(v);
    m_requested.store(true, std::memory_order_release);
    return true;
}

inline void StreamThread::wakeIfRequested() noexcept
{
    if (m_requested.load(std::memory_order_relaxed) && m_requested.exchange(false, std::memory_order_acq_rel))
        ::sem_post(&m_wake);
}

inline void StreamThread::waitUntilIdle()
{
    wakeIfRequested();
    while (!m_requests.empty() || m_busy.load())
        juce::Thread::sleep(1);
}

inline void StreamThread::run()
{
#if defined(__linux__)
    const sched_param none {};
    ::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &none); // as the engine's read-ahead
#endif
    while (!threadShouldExit())
    {
        ::sem_wait(&m_wake);
        m_busy.store(true);
        while (!m_requests.empty() && !threadShouldExit())
        {
            auto* v = m_requests.pop();
            fill(*v);
            v->queued.store(false);
        }
        m_busy.store(false);
    }
}

inline void StreamThread::fill(StreamedVoice& v)
{
    const auto& s = *v.sample;
    const auto from = v.filled.load(std::memory_order_relaxed);
    const auto upTo = std::min({ from + StreamedVoice::kFillFrames,
                                 v.needed.load(std::memory_order_acquire) + StreamedVoice::kRingFrames, s.frames });
    // Into the ring in at most two pieces: up to its end, then from its start.
    for (auto f = from; f < upTo;)
    {
        const auto slot = f & (StreamedVoice::kRingFrames - 1);
        const auto n = static_cast<int>(std::min(upTo - f, StreamedVoice::kRingFrames - slot));
        if (!readFrames(s, f, n, v.ring[0].get() + slot, v.ring[1].get() + slot, m_scratch.data()))
            return; // a short read: the voice underruns rather than playing garbage
        f += n;
        v.filled.store(f, std::memory_order_release);
    }
}
} // namespace plain_peer
