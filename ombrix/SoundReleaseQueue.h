#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace ombrix
{
class Sound;

/*  Sounds that voices let go of, on their way to being released off the audio thread.

    A voice may hold the last reference to a sound whose map was replaced; dropping it
    on the audio thread would free the reader, the cached frames and the file handle
    there, and free a read-ahead buffer under the thread that is filling from it. The
    voice moves the reference in here instead, and the read-ahead thread that serves
    the sound drops it between fills.

    One producer at a time: the audio thread, or another thread while the instrument's
    edit lock keeps the audio thread out. One consumer: the read-ahead thread.
*/
class SoundReleaseQueue
{
public:
    static constexpr std::uint32_t kSlots = 256;

    ~SoundReleaseQueue() { drop(size()); }

    /** Producer: moves s in and returns true; false (s untouched) when the queue is full. */
    bool push(std::shared_ptr<Sound>& s) noexcept
    {
        const auto w = m_write.load(std::memory_order_relaxed);
        const auto next = (w + 1) % kSlots;
        if (next == m_read.load(std::memory_order_acquire))
            return false;
        m_slots[w] = std::move(s); // the slot is empty: nothing is freed here
        m_write.store(next, std::memory_order_release);
        return true;
    }

    /** References waiting. */
    std::uint32_t size() const noexcept
    {
        const auto w = m_write.load(std::memory_order_acquire);
        const auto r = m_read.load(std::memory_order_acquire);
        return (w + kSlots - r) % kSlots;
    }

    /** Consumer: drops the n oldest references (at most those waiting). */
    void drop(std::uint32_t n) noexcept
    {
        auto r = m_read.load(std::memory_order_relaxed);
        for (n = std::min(n, size()); n > 0; --n)
        {
            m_slots[r].reset();
            r = (r + 1) % kSlots;
            m_read.store(r, std::memory_order_release);
        }
    }

private:
    std::array<std::shared_ptr<Sound>, kSlots> m_slots;
    alignas(64) std::atomic<std::uint32_t> m_write { 0 };
    alignas(64) std::atomic<std::uint32_t> m_read { 0 };
};
} // namespace ombrix
