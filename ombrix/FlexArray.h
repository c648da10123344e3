#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ombrix
{
/*  The value array of one block: either one value that stands for the whole block
    (one element) or one value per sample. Storage is sized ahead by prepare() on the
    message thread; the audio thread then only resizes within that capacity, so it
    never allocates as long as blocks stay within the prepared size.
*/
class FlexArray
{
public:
    /** Reserves room for count values rounded up to a multiple of 4; only grows. */
    void prepare(int count);

    /** The whole block is the single value v (one element, sample count 1). */
    void setSingle(float v) noexcept
    {
        if (m_values.empty())
        {
            setFirst(v);
            return;
        }
        m_values.erase(m_values.begin() + 1, m_values.end()); // only shrinks
        m_values[0] = v;
        sampleCount = 1;
    }

    /** True while the array holds at most one value. */
    bool isSingle() const noexcept { return m_values.size() <= 1; }

    /** Makes the array per-sample for n samples: a single value is repeated over n
        rounded up to 4 elements; an array already per-sample keeps its values. */
    void widen(int n);

    /** Element i, or element 0 when the array holds fewer values (0 when empty). */
    float at(std::size_t i) const noexcept
    {
        if (i < m_values.size())
            return m_values[i];
        return m_values.empty() ? 0.0f : m_values[0];
    }

    float& operator[](std::size_t i) noexcept { return m_values[i]; }
    float operator[](std::size_t i) const noexcept { return m_values[i]; }
    float* data() noexcept { return m_values.data(); }
    const float* data() const noexcept { return m_values.data(); }
    std::size_t size() const noexcept { return m_values.size(); }
    std::size_t capacity() const noexcept { return m_values.capacity(); }

    void clear() noexcept { m_values.clear(); }
    void push(float v) { m_values.push_back(v); }
    void resize(std::size_t n, float v = 0.0f) { m_values.resize(n, v); }
    /** Pads with zeros to a multiple of 4 values. */
    void padToFour() { m_values.resize((m_values.size() + 3) & ~std::size_t(3), 0.0f); }

    std::int64_t sampleCount = 1;

    static int roundUpToFour(int n) noexcept { return (n + 3) & ~3; }
    static std::size_t roundUpToFour(std::size_t n) noexcept { return (n + 3) & ~std::size_t(3); }

private:
    /** setSingle on an empty array. */
    void setFirst(float v) noexcept;

    std::vector<float> m_values;
};
} // namespace ombrix
