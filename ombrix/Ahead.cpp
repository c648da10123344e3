/*
 * Fills the sounds' caches on one background thread, a block per request. The end of a Request
 * queues its buffer while frames are lacking, and enqueue() wakes run(), which serves the queue in
 * order until it is empty. The queue holds weak pointers, so a waiting request keeps no buffer
 * alive. The thread's lock guards the queue and the list of buffers; each buffer has its own lock
 * for its arrays.
 */
#include "ombrix/Ahead.h"

#include "ombrix/IdleWait.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace ombrix::Ahead
{
Buffer::Buffer(Thread* thread, juce::AudioFormatReader* reader)
    : m_thread(thread), m_numChannels(reader != nullptr ? std::clamp(static_cast<int>(reader->numChannels), 1, 2) : 1),
      m_reader(reader), m_length(reader != nullptr ? reader->lengthInSamples : 0)
{
    if (thread != nullptr)
        thread->registerBuffer(this);
}

Buffer::~Buffer()
{
    if (auto* t = m_thread.load())
        t->unregisterBuffer(this);
}

void Buffer::detachReader()
{
    const std::lock_guard<std::mutex> hold(m_readerLock);
    m_reader = nullptr;
}

void Buffer::readNextBlock()
{
    const std::lock_guard<std::mutex> reading(m_readerLock);
    if (m_reader == nullptr)
        return;
    // For a 20000-frame file whose cache starts at 8192, two calls fill it; the third grows it to
    // 20000 and reads up to 12288, and the fifth reads the last 3616.
    if (filled() == kFirstBlock)
        resize(static_cast<int>(length()));
    const int from = filled();
    const int n = static_cast<int>(std::min<std::int64_t>(length() - from, std::min(kBlock, m_size - from)));
    if (n <= 0)
        return;
    // Frames beyond filled are written without the lock; readers never look there.
    float* dest[2] = { m_channels[0].get() + from, m_numChannels > 1 ? m_channels[1].get() + from : nullptr };
    m_reader->read(dest, m_numChannels, from, n);
    // Stored after the read, with release order, so whoever sees the new count through filled()
    // also sees the samples.
    m_filled.store(from + n, std::memory_order_release);
}

void Buffer::resize(int frames)
{
    if (m_size == frames)
        return;
    std::unique_ptr<float[]> fresh[2];
    const int keep = std::min(filled(), frames);
    for (int c = 0; c < m_numChannels && frames > 0; ++c)
    {
        fresh[c].reset(new float[static_cast<size_t>(frames)]());
        if (m_channels[c] != nullptr && keep > 0)
            std::memcpy(fresh[c].get(), m_channels[c].get(), sizeof(float) * static_cast<size_t>(keep));
    }
    {
        const std::lock_guard<kormi::PIRecursiveMutex> hold(m_lock);
        for (int c = 0; c < 2; ++c)
            std::swap(m_channels[c], fresh[c]);
        m_size = frames;
        m_filled.store(keep, std::memory_order_release);
    }
    // The old arrays are freed here, outside the lock.
}

Request::Request(Buffer& buffer) : m_buffer(buffer)
{
    m_buffer.lock().lock();
}

Request::~Request()
{
    // Unlocked before queueing, so the buffer's lock is not held while enqueue() waits for the
    // thread's. The buffer must outlive the Request.
    m_buffer.lock().unlock();
    if (m_buffer.filled() < m_buffer.length())
        if (auto* t = m_buffer.thread())
            t->enqueue(m_buffer.weak_from_this());
}

Thread::Thread() : juce::Thread("Read Ahead") {}

Thread::~Thread()
{
    stopThread(500);
    const std::lock_guard<kormi::PIRecursiveMutex> hold(m_lock);
    // Buffers may outlive the thread; a null pointer keeps their destructors from calling it.
    for (auto* b : m_buffers)
        b->m_thread.store(nullptr);
}

void Thread::registerBuffer(Buffer* b)
{
    const std::lock_guard<kormi::PIRecursiveMutex> hold(m_lock);
    m_buffers.push_back(b);
}

void Thread::unregisterBuffer(Buffer* b)
{
    const std::lock_guard<kormi::PIRecursiveMutex> hold(m_lock);
    std::erase(m_buffers, b);
}

void Thread::enqueue(std::weak_ptr<Buffer> b)
{
    {
        const std::lock_guard<kormi::PIRecursiveMutex> hold(m_lock);
        m_queue.push_back(std::move(b));
    }
    notify();
}

bool Thread::release(std::shared_ptr<Sound>& s) noexcept
{
    if (!releases.push(s))
        return false;
    notify();
    return true;
}

bool Thread::waitUntilIdle(int timeoutMs)
{
    return waitUntilIdleFor(m_idle, timeoutMs, [this] {
        const std::lock_guard<kormi::PIRecursiveMutex> hold(m_lock);
        return m_queue.empty() && releases.size() == 0 && !m_busy.load();
    });
}

void Thread::run()
{
    while (!threadShouldExit())
    {
        wait(-1);
        if (threadShouldExit())
            return;
        // Several notifications can merge into one wake-up, so everything waiting is served before
        // the next wait.
        for (;;)
        {
            releases.drop(releases.size());
            std::shared_ptr<Buffer> next;
            {
                const std::lock_guard<kormi::PIRecursiveMutex> hold(m_lock);
                while (next == nullptr && !m_queue.empty())
                {
                    // A buffer destroyed while queued is dropped here.
                    next = m_queue.front().lock();
                    m_queue.pop_front();
                }
                // Set under the lock that covers the pop, so waitUntilIdle() cannot find the queue
                // empty and miss the block about to be read.
                m_busy.store(next != nullptr);
            }
            if (next == nullptr)
                break;
            next->readNextBlock();
            // If the owner let go during the read, the buffer is destroyed here, outside the lock.
            next.reset();
            if (threadShouldExit())
                return;
        }
        m_idle.signal();
    }
}
} // namespace ombrix::Ahead
