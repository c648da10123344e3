#include "ombrix/Ahead_v2.h"

#include "ombrix/IdleWait.h"

#include "ombrix/Sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace ombrix::Ahead_v2
{
namespace
{
// Frames in hand below which a voice asks for a fill (a fill brings up to 8192), plus
// up to kRefillSpread more depending on the voice: voices that started together then
// ask in different blocks rather than all in one, so the thread's fills come a few at
// a time instead of in one long batch that would hold the core.
constexpr std::int64_t kRefillBelow = 12288;
constexpr std::int64_t kRefillSpread = 4096;

/** Asks for the cache lines of the frames a call is about to read, all at once. A voice's
    frames in the ring were written long before (by the read-ahead, a fill or more ago), so
    they are no longer in the cache, and the resampler, reading them one after the other,
    met one miss after another at the start of every voice's stream; asked for together,
    the misses overlap. */
void prefetch(const float* left, const float* right, int frames) noexcept
{
    constexpr int kFramesPerLine = 64 / sizeof(float);
    for (int i = 0; i < frames; i += kFramesPerLine)
    {
        __builtin_prefetch(left + i, 0, 3);
        __builtin_prefetch(right + i, 0, 3);
    }
}

std::int64_t refillBelow(const void* subscriber) noexcept
{
    auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(subscriber));
    h ^= h >> 17;
    h *= 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    return kRefillBelow + static_cast<std::int64_t>(h % static_cast<std::uint64_t>(kRefillSpread));
}
} // namespace

// ---------------------------------------------------------------------------------
// Buffer

Buffer::Buffer(Thread* thread, juce::AudioFormatReader* reader) : m_thread(thread), m_reader(reader)
{
    findPcm();
}

Buffer::~Buffer() = default;

void Buffer::readFromFile(float* left, float* right, std::int64_t frame, int n)
{
    if (m_reader == nullptr || n <= 0)
        return;
    const std::lock_guard<std::mutex> lock(m_readerLock);
    if (m_pcmStart >= 0)
    {
        readPcm(left, right, frame, n);
        return;
    }
    float* dest[2] = { left, right };
    // The reader's result is ignored: frames it does not deliver keep what they held.
    m_reader->read(dest, std::min(numChannels(), 2), frame, n);
}

void Buffer::findPcm()
{
    // The streams' most common case, 16- or 24-bit integer WAV, is converted here: the
    // reader converts each sample twice (to 32-bit, then to float) in a generic loop, which
    // made most of the read-ahead thread's time.
    auto* r = m_reader;
    if (r == nullptr || r->input == nullptr || r->getFormatName() != "WAV file" || r->usesFloatingPointData
        || (r->bitsPerSample != 16 && r->bitsPerSample != 24) || (r->numChannels != 1 && r->numChannels != 2)
        || r->lengthInSamples <= 0)
        return;
    const int channels = static_cast<int>(r->numChannels);
    const int bytes = static_cast<int>(r->bitsPerSample) / 8;

    // The reader leaves its stream just past the frames it read: one frame read at 0 tells
    // where the frames start. Then the file's first frames (those the ready frames of a region
    // from the start hold, so loading touches no other part of the file), read both ways,
    // must be the same floats.
    const std::lock_guard<std::mutex> lock(m_readerLock);
    const auto n = static_cast<int>(std::min<std::int64_t>(kReadyFrames, r->lengthInSamples));
    std::vector<float> expected(static_cast<size_t>(n) * 2, 0.0f), got(expected.size(), 0.0f);
    float* into[2] = { expected.data(), expected.data() + n };
    if (!r->read(into, channels, 0, 1))
        return;
    const auto start = r->input->getPosition() - static_cast<std::int64_t>(channels * bytes);
    if (start < 0 || !r->read(into, channels, 0, n))
        return;
    m_pcmStart = start;
    m_pcmBytes = bytes;
    readPcm(got.data(), got.data() + n, 0, n);
    if (expected != got)
        m_pcmStart = -1;
}

void Buffer::readPcm(float* left, float* right, std::int64_t frame, int n)
{
    // As the reader: frames outside the file, and what the stream does not deliver, are silence.
    const int channels = static_cast<int>(m_reader->numChannels);
    const int frameBytes = channels * m_pcmBytes;
    const std::int64_t length = m_reader->lengthInSamples;
    auto silence = [&](int from, int count) {
        std::memset(left + from, 0, sizeof(float) * static_cast<size_t>(count));
        if (channels > 1)
            std::memset(right + from, 0, sizeof(float) * static_cast<size_t>(count));
    };
    int done = 0;
    if (frame < 0)
    {
        done = static_cast<int>(std::min<std::int64_t>(-frame, n));
        silence(0, done);
    }
    const auto inFile = static_cast<int>(std::clamp<std::int64_t>(length - (frame + done), 0, n - done));
    const int end = done + inFile;
    if (inFile > 0 && !m_reader->input->setPosition(m_pcmStart + (frame + done) * frameBytes))
    {
        silence(done, inFile);
        done = end;
    }
    constexpr int kChunkFrames = 1024;
    alignas(16) std::int16_t pcm16[kChunkFrames * 2];
    unsigned char pcm24[kChunkFrames * 2 * 3];
    auto* chunk = m_pcmBytes == 2 ? static_cast<void*>(pcm16) : static_cast<void*>(pcm24);
    while (done < end)
    {
        const int k = std::min(kChunkFrames, end - done);
        const int wanted = k * frameBytes;
        const int got = std::max(0, m_reader->input->read(chunk, wanted));
        if (got < wanted)
            std::memset(static_cast<char*>(chunk) + got, 0, static_cast<size_t>(wanted - got));
        // Exactly the reader's floats: it widens a sample to 32 bits and scales by 2^-31.
        float* l = left + done;
        float* r = channels > 1 ? right + done : nullptr;
        if (m_pcmBytes == 2 && channels == 2)
            for (int i = 0; i < k; ++i)
            {
                l[i] = static_cast<float>(juce::ByteOrder::swapIfBigEndian(pcm16[2 * i])) * (1.0f / 32768.0f);
                r[i] = static_cast<float>(juce::ByteOrder::swapIfBigEndian(pcm16[2 * i + 1])) * (1.0f / 32768.0f);
            }
        else if (m_pcmBytes == 2)
            for (int i = 0; i < k; ++i)
                l[i] = static_cast<float>(juce::ByteOrder::swapIfBigEndian(pcm16[i])) * (1.0f / 32768.0f);
        else
        {
            auto s24 = [](const unsigned char* b) {
                return static_cast<float>(static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) << 8
                                                                    | static_cast<std::uint32_t>(b[1]) << 16
                                                                    | static_cast<std::uint32_t>(b[2]) << 24)
                                          >> 8)
                       * (1.0f / 8388608.0f);
            };
            for (int i = 0; i < k; ++i)
            {
                const auto* f = pcm24 + i * frameBytes;
                l[i] = s24(f);
                if (channels > 1)
                    r[i] = s24(f + 3);
            }
        }
        done += k;
    }
    if (done < n)
        silence(done, n - done);
}

void Buffer::populateReadyBuffer(Sound* sound)
{
    const Region& region = *sound->region();
    const bool looping = region.loop.mode == Region::Loop::continuous;
    const std::int64_t end = looping ? region.loop.end : region.end;
    const auto n = static_cast<int>(std::clamp<std::int64_t>(end - region.start, 0, kReadyFrames));

    auto ready = std::make_shared<Ready>();
    const int channels = std::min(numChannels(), 2);
    ready->channels.assign(static_cast<size_t>(std::max(channels, 1)), std::vector<float>(kReadyFrames, 0.0f));
    ready->start = region.start;
    ready->end = region.start + n;
    readFromFile(ready->channels[0].data(), channels > 1 ? ready->channels[1].data() : nullptr, region.start, n);

    const std::int64_t loopLength = region.loop.end - region.loop.start;
    if (looping && loopLength >= kMinLoopHead && loopLength <= kReadyFrames)
    {
        auto head = std::make_unique<Ready::LoopHead>();
        head->start = region.loop.start;
        head->end = region.loop.end;
        for (auto& c : head->channels)
            c.assign(static_cast<size_t>(loopLength), 0.0f);
        readFromFile(head->channels[0].data(), head->channels[1].data(), head->start, static_cast<int>(loopLength));
        ready->loopHead = std::move(head);
    }

    // Published whole; the old data stays here until no voice holds it, so it is
    // never freed on the audio thread.
    auto old = m_ready.exchange(std::move(ready), std::memory_order_acq_rel);
    if (old != nullptr)
        m_retired.push_back(std::move(old));
    std::erase_if(m_retired, [](const auto& r) { return r.use_count() == 1; });
}

// ---------------------------------------------------------------------------------
// Subscriber

Buffer::Subscriber::Subscriber()
{
    // Cleared here, off the audio thread, which writes staging: its pages are resident
    // before the first note.
    for (auto& c : staging)
        c.reset(new float[kStagingFrames]());
}

Buffer::Subscriber::~Subscriber()
{
    stop();
    waitForThread();
}

void Buffer::Subscriber::waitForThread()
{
    // Its owner keeps the thread alive longer than its voices. Until the thread has taken
    // this subscriber's request and ended any fill of it, it still writes here (a fill
    // resets the rings, choosing the next request reads this subscriber): both are waited
    // for. After stop() a queued request is passed over at once when its turn comes, and a
    // fill always ends, however slow the disk.
    auto* t = m_thread.load();
    if (t == nullptr)
        return;
    while (t->isThreadRunning())
    {
        // queued first: the thread marks the fill before it clears queued, so a request
        // taken between the two reads is seen as a fill.
        const bool waiting = queued.load();
        if (!t->isFilling(this))
        {
            if (!waiting)
                return;
            t->wakeIfRequested(); // a request queued in a block whose end woke nobody yet
        }
        juce::Thread::sleep(1);
    }
}

void Buffer::Subscriber::stop() noexcept
{
    // The buffer still holds this snapshot (current or retired): no free here.
    m_ready.reset();
    m_readyLeft = 0;
    m_buffer.store(nullptr, std::memory_order_release);
}

void Buffer::Subscriber::start(std::shared_ptr<Sound> s, std::int64_t startFrame) noexcept
{
    sound = std::move(s);
    auto* buffer = sound != nullptr ? sound->getAhead_v2Buffer() : nullptr;
    m_ready = buffer != nullptr ? buffer->ready() : nullptr;

    const std::int64_t readyStart = m_ready != nullptr ? m_ready->start : startFrame;
    const std::int64_t readyEnd = m_ready != nullptr ? m_ready->end : startFrame;
    const std::int64_t readFrom = std::max(readyEnd, startFrame);
    m_readyLeft = startFrame >= readyStart ? std::max<std::int64_t>(0, readyEnd - startFrame) : 0;
    m_readyNext = startFrame - readyStart;

    staged = 0;
    stagingOffset = 0;
    m_stagedRing = 0;
    endReached.store(false);
    readPosition.store(readFrom);
    // The read mark before the play position: a thread that sees the new play position
    // sees this note's read mark with it (see framesToDry()).
    readMark.store(readFrom);
    playPosition.store(startFrame);

    if (sound != nullptr)
    {
        const Region& r = *sound->region();
        m_end.store(r.end, std::memory_order_relaxed);
        m_loopStart.store(r.loop.start, std::memory_order_relaxed);
        m_loopEnd.store(r.loop.end, std::memory_order_relaxed);
        m_loopMode.store(r.loop.mode, std::memory_order_relaxed);
    }
    m_forceOneShot.store(forceOneShotMode(), std::memory_order_relaxed);

    // A short region lies whole in the ready frames: it ends with them, without
    // waiting for the thread to find its end.
    m_readyCoversEnd = false;
    if (sound != nullptr && m_ready != nullptr)
    {
        const Region& r = *sound->region();
        const bool looping = r.loop.mode == Region::Loop::continuous && r.loop.end - r.loop.start >= kMinLoopHead
                             && !m_forceOneShot.load(std::memory_order_relaxed);
        m_readyCoversEnd = !looping && m_ready->end >= r.end;
    }
    m_startRead.store(readFrom, std::memory_order_relaxed);
    m_buffer.store(buffer, std::memory_order_relaxed);
    if (buffer != nullptr && buffer->thread() != nullptr)
        m_thread.store(buffer->thread(), std::memory_order_relaxed);
    // The thread empties the rings when it sees the new generation.
    m_generation.fetch_add(1, std::memory_order_release);
}

bool Buffer::Subscriber::requestFill() noexcept
{
    auto* buffer = m_buffer.load(std::memory_order_relaxed);
    if (buffer == nullptr || buffer->thread() == nullptr)
        return false;
    bool expected = false;
    if (!queued.compare_exchange_strong(expected, true))
        return false;
    if (!buffer->thread()->enqueue(this))
    {
        // Ring full: dropped; the voice asks again on its next block.
        queued.store(false);
        m_fillDropped = true;
        return false;
    }
    m_fillDropped = false;
    return true;
}

bool Buffer::Subscriber::ringsServeThisNote() const noexcept
{
    return m_ringGeneration.load(std::memory_order_acquire) == m_generation.load(std::memory_order_relaxed);
}

int Buffer::Subscriber::stage(int wanted) noexcept
{
    wanted = std::min(wanted, kStagingFrames - kReadyFrames);
    // Staged frames go back to the front once the window has moved on, so a voice
    // works in the first few kilobytes of its staging rather than all of it.
    if (stagingOffset > 0 && (stagingOffset + wanted > kStagingFrames || stagingOffset >= kCompactFrames))
    {
        for (auto& c : staging)
            std::memmove(c.get(), c.get() + stagingOffset, sizeof(float) * static_cast<size_t>(staged));
        stagingOffset = 0;
    }

    int need = wanted - staged;
    if (need > 0 && m_readyLeft > 0)
    {
        const int take = static_cast<int>(std::min<std::int64_t>(need, m_readyLeft));
        const auto& ch = m_ready->channels;
        for (size_t c = 0; c < 2; ++c)
            std::memcpy(staging[c].get() + stagingOffset + staged, ch[std::min(c, ch.size() - 1)].data() + m_readyNext,
                        sizeof(float) * static_cast<size_t>(take));
        m_readyNext += take;
        m_readyLeft -= take;
        staged += take;
        need -= take;
        playPosition.fetch_add(take, std::memory_order_relaxed);
    }
    if (need > 0 && ringsServeThisNote())
    {
        // The thread writes the left ring, then the right: only frames both hold are
        // taken, so the right channel is never read before it is written. The rings
        // keep what is staged until it is consumed, so it can be given back.
        const auto held = std::min(rings[0].size(), rings[1].size()) - static_cast<std::uint32_t>(m_stagedRing);
        const int take = static_cast<int>(std::min<std::uint32_t>(static_cast<std::uint32_t>(need), held));
        if (take > 0)
        {
            for (size_t c = 0; c < 2; ++c)
                rings[c].peek(staging[c].get() + stagingOffset + staged, static_cast<std::uint32_t>(m_stagedRing),
                              static_cast<std::uint32_t>(take));
            m_stagedRing += take;
            staged += take;
            playPosition.fetch_add(take, std::memory_order_relaxed);
        }
    }
    return staged;
}

void Buffer::Subscriber::unstage() noexcept
{
    // Staging holds ready frames first, then ring frames (ring frames are staged only
    // once the ready ones are all staged).
    const int fromReady = staged - m_stagedRing;
    m_readyNext -= fromReady;
    m_readyLeft += fromReady;
    playPosition.fetch_sub(staged, std::memory_order_relaxed);
    staged = 0;
    stagingOffset = 0;
    m_stagedRing = 0;
}

int Buffer::Subscriber::inPlace(const float*& left, const float*& right, bool mono) const noexcept
{
    if (m_readyLeft > 0)
    {
        const auto& ch = m_ready->channels;
        left = ch[0].data() + m_readyNext;
        right = mono ? left : ch[std::min<size_t>(1, ch.size() - 1)].data() + m_readyNext;
        return static_cast<int>(std::min<std::int64_t>(m_readyLeft, kReadyFrames));
    }
    if (!ringsServeThisNote())
        return 0;
    left = rings[0].readPointer();
    right = mono ? left : rings[1].readPointer();
    return static_cast<int>(std::min(rings[0].contiguous(), rings[1].contiguous()));
}

void Buffer::Subscriber::consumeInPlace(int n) noexcept
{
    playPosition.fetch_add(n, std::memory_order_relaxed);
    if (m_readyLeft > 0)
    {
        m_readyNext += n;
        m_readyLeft -= n;
        return;
    }
    for (auto& r : rings)
        r.discard(static_cast<std::uint32_t>(n));
    consumed.store(rings[0].readIndex(), std::memory_order_release);
}

void Buffer::Subscriber::consume(int n) noexcept
{
    n = std::clamp(n, 0, staged);
    const int fromRing = n - std::min(n, staged - m_stagedRing);
    if (fromRing > 0)
    {
        for (auto& r : rings)
            r.discard(static_cast<std::uint32_t>(fromRing));
        m_stagedRing -= fromRing;
        consumed.store(rings[0].readIndex(), std::memory_order_release);
    }
    staged -= n;
    stagingOffset += n;
    if (staged == 0)
        stagingOffset = 0;
}

int Buffer::Subscriber::renderStream(Interpolator& left, Interpolator& right, double speed, float* outL, float* outR,
                                     int sampleCount, bool mono, bool& underrun) noexcept
{
    std::int64_t used = 0;
    return renderStream(left, right, speed, outL, outR, sampleCount, mono, underrun, used);
}

int Buffer::Subscriber::renderStream(Interpolator& left, Interpolator& right, double speed, float* outL, float* outR,
                                     int sampleCount, bool mono, bool& underrun, std::int64_t& usedFrames) noexcept
{
    underrun = false;
    if (m_fillDropped)
        requestFill();
    int remaining = sampleCount;
    while (remaining > 0)
    {
        const int tail = left.getForwardTail();
        const double reads = std::ceil(static_cast<double>(remaining) * speed) + tail + 1;
        // Read in place where the frames the rest of the block reads lie in one piece
        // in the ready frames or the ring; staged only across the ring's end and the
        // hand-over from the ready frames to the ring. What staging still holds from
        // the last call goes back first, so the stream leaves staging after a seam.
        if (staged > 0)
            unstage();
        const float* inL = nullptr;
        const float* inR = nullptr;
        int available = inPlace(inL, inR, mono);
        const bool direct = std::floor((available - tail) / speed) >= remaining;
        if (!direct)
        {
            // Staged as the block goes: what the rest of the block reads and a little
            // more. Every block copies about the frames it plays, where staging
            // thousands of frames at once every few dozen blocks made a burst of copies
            // in one block, and in the same block for voices that started together.
            const int wanted = static_cast<int>(std::min<double>(reads + kStageAhead, kStagingFrames - kReadyFrames));
            available = stage(wanted);
            inL = stagedData(0);
            inR = stagedData(mono ? 0 : 1);
        }
        // Rings still holding the previous note's frames ask: only a fill empties them
        // for this note. Otherwise a voice asks once the frames in hand (ready, staged
        // and in the ring) fall below a fill and a half, so a fill lasts it a while and
        // voices that started together do not all ask again in the next block.
        if (!queued.load(std::memory_order_relaxed))
        {
            const bool ours = ringsServeThisNote();
            const auto inHand =
                (ours ? static_cast<std::int64_t>(rings[0].size()) - m_stagedRing : 0) + staged + m_readyLeft;
            if (!ours || inHand < refillBelow(this))
            {
                m_speed.store(static_cast<float>(speed), std::memory_order_relaxed);
                requestFill();
            }
        }
        const auto m = static_cast<int>(std::floor((available - tail) / speed));
        if (m > 0)
            prefetch(inL, inR, static_cast<int>(std::min<double>(reads, available)));
        if (m <= 0)
        {
            if (drained())
                break; // the sound has ended
            const auto bytes = sizeof(float) * static_cast<size_t>(sampleCount);
            std::memset(outL, 0, bytes);
            std::memset(outR, 0, bytes);
            underrun = true;
            return sampleCount;
        }
        const int n = std::min(remaining, m);
        const int offset = sampleCount - remaining;
        const int used =
            Interpolator::processStereo(left, right, speed, inL, inR, outL + offset, outR + offset, n, available, 0);
        if (direct)
            consumeInPlace(used);
        else
            consume(used);
        usedFrames += used;
        remaining -= n;
    }
    return sampleCount - remaining;
}

bool Buffer::Subscriber::drained() const noexcept
{
    if (m_readyLeft == 0 && m_readyCoversEnd)
        return true;
    return m_readyLeft == 0 && ringsServeThisNote() && endReached.load(std::memory_order_acquire)
           && rings[0].size() == static_cast<std::uint32_t>(m_stagedRing);
}

double Buffer::Subscriber::framesToDry() const noexcept
{
    // A stopped voice's request fills nothing and is passed over at once: first, so
    // that waitForThread() never waits behind the other voices' fills.
    if (m_buffer.load(std::memory_order_relaxed) == nullptr)
        return -std::numeric_limits<double>::infinity();
    // The play position first: start() stores it after the read mark, so a new note's
    // play position comes with its read mark. A play position of the last note with the
    // new read mark gives a low figure, and the new note is served early, which is safe.
    const auto played = playPosition.load();
    const auto read = readMark.load();
    const double speed = std::max(1.0e-3, static_cast<double>(m_speed.load(std::memory_order_relaxed)));
    return static_cast<double>(read - played) / speed;
}

// ---------------------------------------------------------------------------------
// Thread

Thread::Thread() : juce::Thread("Read Ahead")
{
    addListener(this);
}

Thread::~Thread()
{
    stopThread(500);
    removeListener(this);
}

void Thread::wake() noexcept
{
    // An atomic counter and a futex wake: the audio thread never takes the mutex of
    // juce::Thread::notify(), which the read-ahead thread holds while it goes to sleep.
    m_wakeups.fetch_add(1, std::memory_order_release);
    m_wakeups.notify_one();
}

void Thread::exitSignalSent()
{
    wake();
}

bool Thread::enqueue(Buffer::Subscriber* s) noexcept
{
    if (m_requests.freeSpace() == 0)
    {
        m_dropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    m_requests.push(s);
    m_requested.store(true, std::memory_order_release);
    return true;
}

void Thread::wakeIfRequested() noexcept
{
    if (m_requested.load(std::memory_order_relaxed) && m_requested.exchange(false, std::memory_order_acq_rel))
        wake();
}

bool Thread::release(std::shared_ptr<Sound>& s) noexcept
{
    if (!releases.push(s))
        return false;
    wake();
    return true;
}

bool Thread::waitUntilIdle(int timeoutMs)
{
    return waitUntilIdleFor(m_idle, timeoutMs, [this] {
        wakeIfRequested();
        return m_requests.empty() && releases.size() == 0 && !m_busy.load();
    });
}

void Thread::run()
{
#if defined(__linux__)
    // On Linux a thread that is not real time keeps the normal policy whatever priority
    // it was started with, and a woken normal thread may take the core at once from the
    // thread running there: from a render thread that is not real time either (a host
    // without real-time rights), in the middle of its block, for as long as the fills
    // last. A batch thread is not switched in on waking (the scheduler may still give
    // it the core at a tick), and keeps the same share of the processor.
    const sched_param none {};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &none);
#endif
    while (!threadShouldExit())
    {
        // Requests queued while the thread was stopped are served without a new wake-up;
        // one queued after the count was read changes it, so the wait returns at once.
        const auto seen = m_wakeups.load(std::memory_order_acquire);
        if (m_requests.empty() && releases.size() == 0 && !threadShouldExit())
            m_wakeups.wait(seen, std::memory_order_acquire);
        if (threadShouldExit())
            return;
        m_busy.store(true);
        for (;;)
        {
            // Releases queued before this point come after every request queued
            // before them: a buffer is never freed while a request for it waits.
            const auto released = releases.size();
            for (takeRequests(); m_pendingCount > 0; takeRequests())
            {
                auto* s = takeMostUrgent();
                m_filling.store(s);
                s->queued.store(false);
                fill(*s);
                m_filling.store(nullptr);
            }
            releases.drop(released);
            if (m_requests.empty() && releases.size() == 0)
                break;
            if (threadShouldExit())
                return;
        }
        m_busy.store(false);
        m_idle.signal();
    }
}

void Thread::takeRequests() noexcept
{
    while (m_pendingCount < m_pending.size() && !m_requests.empty())
        m_pending[m_pendingCount++] = m_requests.pop();
}

Buffer::Subscriber* Thread::takeMostUrgent() noexcept
{
    // A linear search: at most kRequestSlots requests, each far cheaper than a fill.
    std::uint32_t best = 0;
    double bestFrames = m_pending[0]->framesToDry();
    for (std::uint32_t i = 1; i < m_pendingCount; ++i)
    {
        const double frames = m_pending[i]->framesToDry();
        if (frames < bestFrames)
            best = i, bestFrames = frames;
    }
    auto* s = m_pending[best];
    m_pending[best] = m_pending[--m_pendingCount];
    return s;
}

void Thread::fill(Buffer::Subscriber& s)
{
    const auto generation = s.m_generation.load(std::memory_order_acquire);
    if (generation != s.m_ringGeneration.load(std::memory_order_relaxed))
    {
        // A new note: the voice does not read the rings until they serve it.
        for (auto& r : s.rings)
            r.reset();
        s.written.store(0);
        s.consumed.store(0);
        const auto from = s.m_startRead.load(std::memory_order_relaxed);
        s.readPosition.store(from);
        s.readMark.store(from);
        s.endReached.store(false);
        s.m_ringGeneration.store(generation, std::memory_order_release);
    }
    auto* buffer = s.m_buffer.load(std::memory_order_acquire);
    if (buffer == nullptr || s.endReached.load())
        return;

    const std::int64_t loopStart = s.m_loopStart.load(std::memory_order_relaxed);
    const std::int64_t loopEnd = s.m_loopEnd.load(std::memory_order_relaxed);
    const std::int64_t loopLength = loopEnd - loopStart;
    const bool looping = loopLength >= Buffer::kMinLoopHead && !s.m_forceOneShot.load(std::memory_order_relaxed)
                         && s.m_loopMode.load(std::memory_order_relaxed) == Region::Loop::continuous;
    const std::int64_t end = looping ? loopEnd : s.m_end.load(std::memory_order_relaxed);

    // The voice frees the left ring's frames first: the right one bounds the fill.
    const auto free = std::min(s.rings[0].freeSpace(), s.rings[1].freeSpace());
    if (free < 64)
        return;
    auto ready = buffer->ready();
    const auto* head = ready != nullptr ? ready->loopHead.get() : nullptr;

    std::int64_t toRead = std::min<std::int64_t>(free, Buffer::kReadyFrames);
    std::int64_t pos = s.readPosition.load();
    std::int64_t n = std::clamp<std::int64_t>(end - pos, 0, toRead);
    for (;;)
    {
        if (n > 0)
        {
            // Straight into the rings' free space, in one or two pieces (the ring's end);
            // published only once the fill is known to be for this note.
            const bool fromHead = looping && head != nullptr && pos >= head->start && pos + n <= head->end;
            for (std::uint32_t done = 0; done < n;)
            {
                const auto piece = static_cast<std::uint32_t>(std::min<std::int64_t>(
                    n - done, std::min(s.rings[0].slotsToEnd(done), s.rings[1].slotsToEnd(done))));
                float* into[2] = { s.rings[0].writePointer(done), s.rings[1].writePointer(done) };
                if (fromHead)
                    for (size_t c = 0; c < 2; ++c)
                        std::memcpy(into[c], head->channels[c].data() + (pos + done - head->start),
                                    sizeof(float) * piece);
                else
                    buffer->readFromFile(into[0], into[1], pos + done, static_cast<int>(piece));
                done += piece;
            }
            pos += n;
            s.readPosition.store(pos);
            if (s.m_generation.load(std::memory_order_acquire) != generation)
                return; // the voice moved on: this fill is dropped
            s.readMark.fetch_add(n);
            for (auto& r : s.rings)
                r.commit(static_cast<std::uint32_t>(n));
            s.written.store(s.rings[0].writeIndex(), std::memory_order_release);
            toRead -= n;
        }
        if (pos >= end)
        {
            if (!looping)
            {
                s.endReached.store(true, std::memory_order_release);
                return;
            }
            pos = loopStart;
            s.readPosition.store(pos);
            n = std::min(toRead, loopLength);
        }
        else
        {
            n = std::clamp<std::int64_t>(end - pos, 0, toRead);
        }
        if (toRead <= 0)
            return;
    }
}
} // namespace ombrix::Ahead_v2
