#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kormi
{
/*  A ring of frames of one channel, sized once. Writing past the capacity overwrites
    the oldest frames (the count is capped at the capacity); reading or discarding
    more than the ring holds does nothing. No locking: the owner guards it.
*/
template <class T>
class CircularBuffer
{
public:
    explicit CircularBuffer(uint64_t capacity = 0) : m_data((size_t) capacity, T {}), m_capacity(capacity) {}

    uint64_t count() const noexcept { return m_count; }
    uint64_t capacity() const noexcept { return m_capacity; }

    /** Appends n frames (zeros when data is null). */
    void write(T const* data, uint64_t n) noexcept
    {
        if (m_capacity == 0)
            return;
        for (uint64_t done = 0; done < n;)
        {
            auto const run = std::min(n - done, m_capacity - m_write);
            if (data != nullptr)
                std::memcpy(m_data.data() + m_write, data + done, sizeof(T) * (size_t) run);
            else
                std::fill_n(m_data.data() + m_write, (size_t) run, T {});
            m_write += run;
            if (m_write == m_capacity)
                m_write = 0;
            done += run;
        }
        m_count = std::min(m_capacity, m_count + n);
    }

    /** Takes n frames into out; false (nothing moved) when the ring holds fewer. */
    bool read(T* out, uint64_t n) noexcept { return take(out, n); }

    /** Drops n frames; false (nothing dropped) when the ring holds fewer. */
    bool discard(uint64_t n) noexcept { return take(nullptr, n); }

    void empty() noexcept { m_read = m_write = m_count = 0; }

private:
    bool take(T* out, uint64_t n) noexcept
    {
        if (n > m_count || n > m_capacity)
            return false;
        for (uint64_t done = 0; done < n;)
        {
            auto const run = std::min(n - done, m_capacity - m_read);
            if (out != nullptr)
                std::memcpy(out + done, m_data.data() + m_read, sizeof(T) * (size_t) run);
            m_read += run;
            if (m_read == m_capacity)
                m_read = 0;
            done += run;
        }
        m_count -= n;
        return true;
    }

    std::vector<T> m_data;
    uint64_t m_read = 0, m_write = 0, m_count = 0, m_capacity = 0;
};

/** One ring per channel, all of one capacity. */
template <class T>
class CircularBufferArray
{
public:
    CircularBufferArray(int channels, uint64_t capacity) : m_rings((size_t) channels, CircularBuffer<T>(capacity)) {}

    int size() const noexcept { return (int) m_rings.size(); }
    CircularBuffer<T>& operator[](int channel) noexcept { return m_rings[(size_t) channel]; }
    void empty() noexcept
    {
        for (auto& ring : m_rings)
            ring.empty();
    }

private:
    std::vector<CircularBuffer<T>> m_rings;
};
} // namespace kormi
