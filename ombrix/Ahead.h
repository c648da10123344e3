#pragma once

#include "kormi/PIRecursiveMutex.h"
#include "ombrix/SoundReleaseQueue.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace ombrix
{
class Sound;

/*  Disk streaming, first implementation: each sound caches its whole file, growing
    while it plays. A voice reads the cache under the buffer's lock (Request) and, when
    the cache is still incomplete, queues the buffer for the "Read Ahead" thread, which
    adds 4096 frames per request.
*/
namespace Ahead
{
class Thread;

class Buffer : public std::enable_shared_from_this<Buffer>
{
public:
    static constexpr int kFirstBlock = 8192;
    static constexpr int kBlock = 4096;

    Buffer(Thread* thread, juce::AudioFormatReader* reader);
    ~Buffer();

    /** Reads the next 4096 frames; at 8192 frames, first grows to the whole file. */
    void readNextBlock();

    /** Grows (or shrinks) the cache to frames per channel. The frames read so far are
        copied into the new arrays before the lock is taken; only the swap holds it. */
    void resize(int frames);

    int filled() const noexcept { return m_filled.load(std::memory_order_acquire); }
    int size() const noexcept { return m_size; }
    std::int64_t length() const noexcept { return m_length.load(); }
    int numChannels() const noexcept { return m_numChannels; }

    /** Channel c of the cache (the last one for c past it); read only while a Request
        holds the buffer. The cache has one or two channels. */
    const float* channel(int c) const noexcept { return m_channels[c > 0 && m_numChannels > 1 ? 1 : 0].get(); }

    /** Called by the sound before it deletes its reader: waits for a read under way. */
    void detachReader();

    kormi::PIRecursiveMutex& lock() noexcept { return m_lock; }
    Thread* thread() const noexcept { return m_thread.load(); }

private:
    friend class Thread;

    std::atomic<Thread*> m_thread;
    kormi::PIRecursiveMutex m_lock;
    std::unique_ptr<float[]> m_channels[2];
    int m_numChannels;
    std::mutex m_readerLock; // between the read-ahead thread and the sound's destruction
    juce::AudioFormatReader* m_reader;
    std::atomic<std::int64_t> m_length;
    std::atomic<int> m_filled { 0 };
    int m_size = 0;
};

/*  Held by a voice while it reads a buffer: locks it; on release queues the buffer
    for more frames while it is incomplete. */
class Request
{
public:
    explicit Request(Buffer& buffer);
    ~Request();

private:
    Buffer& m_buffer;
    JUCE_DECLARE_NON_COPYABLE(Request)
};

class Thread : public juce::Thread
{
public:
    Thread();
    ~Thread() override;

    void registerBuffer(Buffer* b);
    void unregisterBuffer(Buffer* b);
    void enqueue(std::weak_ptr<Buffer> b);

    /** Starts the thread above normal priority (not real time): it feeds voices that
        play in real time, but must never take the audio thread's place. */
    void start() { startThread(juce::Thread::Priority::high); }

    /** Waits until the queue is empty and no block is being read; false on time-out. */
    bool waitUntilIdle(int timeoutMs);

    /** Producer of releases (see SoundReleaseQueue): moves s into the release queue and
        wakes the thread; false (s untouched) when the queue is full. */
    bool release(std::shared_ptr<Sound>& s) noexcept;

    SoundReleaseQueue releases;

    void run() override;

private:
    kormi::PIRecursiveMutex m_lock;
    std::deque<std::weak_ptr<Buffer>> m_queue;
    std::vector<Buffer*> m_buffers;
    std::atomic<bool> m_busy { false };
    juce::WaitableEvent m_idle { true };
};
} // namespace Ahead
} // namespace ombrix
