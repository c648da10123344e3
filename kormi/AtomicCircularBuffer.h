#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

namespace kormi
{
/*  A single-producer, single-consumer ring of trivially copyable elements. The write
    index is stored by the producer with release ordering and the read index by the
    consumer, each on its own cache line. The ring does not check space: writers ask
    freeSpace() first and never write more. One slot stays unused, so a full ring
    is never mistaken for an empty one.
*/
template <typename T>
class AtomicCircularBuffer
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    /** Tag of the constructor that leaves the slots uncleared. */
    struct Uncleared
    {};

    /*  The slots are cleared here, so every page of the ring is resident before a
        real-time producer first writes it (a first write would otherwise take the page
        from the system on that thread). */
    explicit AtomicCircularBuffer(std::uint32_t capacity) : m_capacity(capacity), m_elements(new T[capacity]()) {}

    /*  The slots are left as the allocator gives them: a slot is read only after a
        writer filled it, so a large ring holds resident memory only for the part that
        has been written. For a ring whose producer is not a real-time thread (its first
        write to each page takes that page from the system). */
    AtomicCircularBuffer(std::uint32_t capacity, Uncleared) : m_capacity(capacity), m_elements(new T[capacity]) {}

    std::uint32_t capacity() const noexcept { return m_capacity; }

    /** Elements held: write − read, plus the capacity when that is negative. */
    std::uint32_t size() const noexcept
    {
        return held(m_write.load(std::memory_order_acquire), m_read.load(std::memory_order_acquire));
    }
    bool empty() const noexcept { return size() == 0; }
    /** Elements a writer may add now. */
    std::uint32_t freeSpace() const noexcept { return m_capacity - 1 - size(); }

    std::uint32_t writeIndex() const noexcept { return m_write.load(std::memory_order_acquire); }
    std::uint32_t readIndex() const noexcept { return m_read.load(std::memory_order_acquire); }

    /** Producer: copies n elements in (n ≤ freeSpace()). */
    void write(const T* data, std::uint32_t n) noexcept
    {
        const auto w = m_write.load(std::memory_order_relaxed);
        const auto first = std::min(n, m_capacity - w);
        std::memcpy(m_elements.get() + w, data, sizeof(T) * first);
        std::memcpy(m_elements.get(), data + first, sizeof(T) * (n - first));
        auto next = w + n;
        if (next >= m_capacity)
            next -= m_capacity;
        m_write.store(next, std::memory_order_release);
    }

    void push(const T& value) noexcept { write(&value, 1); }

    /** Producer: the free slot offset elements past the write index, written in place and
        published with commit(); slotsToEnd(offset) slots from there lie in one piece. */
    T* writePointer(std::uint32_t offset) noexcept
    {
        return m_elements.get() + slot(m_write.load(std::memory_order_relaxed), offset);
    }
    std::uint32_t slotsToEnd(std::uint32_t offset) const noexcept
    {
        return m_capacity - slot(m_write.load(std::memory_order_relaxed), offset);
    }

    /** Producer: publishes n elements written in place (n ≤ freeSpace()). */
    void commit(std::uint32_t n) noexcept
    {
        m_write.store(slot(m_write.load(std::memory_order_relaxed), n), std::memory_order_release);
    }

    /** Consumer: copies n elements out (n ≤ size()). */
    void read(T* data, std::uint32_t n) noexcept
    {
        const auto r = m_read.load(std::memory_order_relaxed);
        const auto first = std::min(n, m_capacity - r);
        std::memcpy(data, m_elements.get() + r, sizeof(T) * first);
        std::memcpy(data + first, m_elements.get(), sizeof(T) * (n - first));
        auto next = r + n;
        if (next >= m_capacity)
            next -= m_capacity;
        m_read.store(next, std::memory_order_release);
    }

    /** Consumer: copies n elements from offset past the read index, leaving them held
        (offset + n ≤ size()). */
    void peek(T* data, std::uint32_t offset, std::uint32_t n) const noexcept
    {
        auto r = m_read.load(std::memory_order_relaxed) + offset;
        if (r >= m_capacity)
            r -= m_capacity;
        const auto first = std::min(n, m_capacity - r);
        std::memcpy(data, m_elements.get() + r, sizeof(T) * first);
        std::memcpy(data + first, m_elements.get(), sizeof(T) * (n - first));
    }

    /** Consumer: drops n held elements (n ≤ size()). */
    void discard(std::uint32_t n) noexcept
    {
        auto next = m_read.load(std::memory_order_relaxed) + n;
        if (next >= m_capacity)
            next -= m_capacity;
        m_read.store(next, std::memory_order_release);
    }

    /** Consumer: the held elements that lie in one piece from the read index (up to the
        end of the storage), read in place before discard(). */
    const T* readPointer() const noexcept { return m_elements.get() + m_read.load(std::memory_order_relaxed); }
    std::uint32_t contiguous() const noexcept
    {
        return std::min(size(), m_capacity - m_read.load(std::memory_order_relaxed));
    }

    T pop() noexcept
    {
        T value {};
        read(&value, 1);
        return value;
    }

    /** Empties the ring; only while neither side is using it. */
    void reset() noexcept
    {
        m_write.store(0, std::memory_order_release);
        m_read.store(0, std::memory_order_release);
    }

private:
    std::uint32_t slot(std::uint32_t index, std::uint32_t offset) const noexcept
    {
        const auto at = index + offset;
        return at >= m_capacity ? at - m_capacity : at;
    }

    std::uint32_t held(std::uint32_t w, std::uint32_t r) const noexcept { return w >= r ? w - r : w + m_capacity - r; }

    alignas(64) std::atomic<std::uint32_t> m_write { 0 };
    alignas(64) std::atomic<std::uint32_t> m_read { 0 };
    alignas(64) std::uint32_t m_capacity;
    std::unique_ptr<T[]> m_elements;
};
} // namespace kormi
