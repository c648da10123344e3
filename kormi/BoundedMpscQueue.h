#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace kormi
{
/*  A bounded queue of trivially copyable elements that any number of threads push to and
    one thread pops from, without a lock: neither side ever waits for the other, allocates
    or frees. Each slot carries a sequence number that tells whose turn it is: a pusher
    claims the next slot by a compare-and-swap on the push index and publishes it by
    storing the slot's sequence with release ordering; the popper reads the slot once its
    sequence says it is published, then hands it back to the pushers one lap on.

    tryPush() on a full queue refuses (returns false) rather than waiting; tryPop() on an
    empty queue, or on a slot claimed but not yet published, returns false. The capacity is
    rounded up to a power of two. Made and destroyed while no thread uses it.
*/
template <typename T>
class BoundedMpscQueue
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    explicit BoundedMpscQueue(std::size_t capacity) : m_mask(roundUp(capacity) - 1), m_cells(new Cell[m_mask + 1])
    {
        for (std::size_t i = 0; i <= m_mask; ++i)
            m_cells[i].sequence.store(i, std::memory_order_relaxed);
    }

    std::size_t capacity() const noexcept { return m_mask + 1; }

    /** Any thread: adds value, or returns false when the queue is full. */
    bool tryPush(T const& value) noexcept
    {
        auto position = m_push.load(std::memory_order_relaxed);
        for (;;)
        {
            auto& cell = m_cells[position & m_mask];
            auto const sequence = cell.sequence.load(std::memory_order_acquire);
            auto const lead = static_cast<std::intptr_t>(sequence) - static_cast<std::intptr_t>(position);
            if (lead == 0)
            {
                if (m_push.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                {
                    cell.value = value;
                    cell.sequence.store(position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (lead < 0)
                return false; // the popper has not freed this slot of the last lap
            else
                position = m_push.load(std::memory_order_relaxed);
        }
    }

    /** The one popping thread: takes the oldest published element into value. */
    bool tryPop(T& value) noexcept
    {
        auto& cell = m_cells[m_pop & m_mask];
        if (cell.sequence.load(std::memory_order_acquire) != m_pop + 1)
            return false;
        value = cell.value;
        cell.sequence.store(m_pop + m_mask + 1, std::memory_order_release);
        ++m_pop;
        return true;
    }

private:
    struct Cell
    {
        std::atomic<std::size_t> sequence { 0 };
        T value {};
    };

    static std::size_t roundUp(std::size_t n)
    {
        std::size_t p = 1;
        while (p < n)
            p <<= 1;
        return p;
    }

    std::size_t const m_mask;
    std::unique_ptr<Cell[]> m_cells;
    alignas(64) std::atomic<std::size_t> m_push { 0 };
    alignas(64) std::size_t m_pop = 0; // the popping thread's alone
};
} // namespace kormi
