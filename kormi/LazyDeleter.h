#pragma once

#include <array>
#include <cstddef>

namespace kormi
{
/*  Deferred deletion of items that may still be referenced for a while (by a reader
    that is re-seated later, a selection, an undo step): a ring of N item pointers.
    push() keeps an item; when N - 1 are held, the oldest M are deleted first, so items
    are freed in batches and never one by one during an edit. Destruction deletes every
    item still held, M at a time, oldest first.

    Not synchronised: one thread pushes (the message thread in the editors). Pushing
    allocates nothing.
*/
template <class T, size_t N, size_t M>
class LazyDeleter
{
    static_assert(N > 1 && M > 0 && M < N, "a batch must be smaller than the ring");

public:
    LazyDeleter() = default;
    LazyDeleter(LazyDeleter const&) = delete;
    LazyDeleter& operator=(LazyDeleter const&) = delete;

    ~LazyDeleter()
    {
        while (m_count > 0)
            deleteOldest(M);
    }

    /** Keeps item (owned from now on) for later deletion; null is ignored. */
    void push(T* item)
    {
        if (item == nullptr)
            return;
        if (m_count >= N - 1)
            deleteOldest(M);
        m_items[m_tail] = item;
        m_tail = (m_tail + 1) % N;
        ++m_count;
    }

    size_t size() const noexcept { return m_count; }
    static constexpr size_t capacity() noexcept { return N; }
    static constexpr size_t batch() noexcept { return M; }

private:
    void deleteOldest(size_t count)
    {
        for (size_t i = 0; i < count && m_count > 0; ++i)
        {
            delete m_items[m_head];
            m_items[m_head] = nullptr;
            m_head = (m_head + 1) % N;
            --m_count;
        }
    }

    std::array<T*, N> m_items {};
    size_t m_head = 0;
    size_t m_tail = 0;
    size_t m_count = 0;
};
} // namespace kormi
