/*
 * Sizes the value vector and switches it from one value per block to one per sample.
 */
#include "ombrix/FlexArray.h"

namespace ombrix
{
void FlexArray::prepare(int count)
{
    auto const wanted = static_cast<std::size_t>(roundUpToFour(count > 0 ? count : 1));
    if (wanted > m_values.capacity())
        m_values.reserve(wanted);
}

void FlexArray::setFirst(float v) noexcept
{
    m_values.push_back(v); // capacity is prepared ahead
    sampleCount = 1;
}

void FlexArray::widen(int n)
{
    if (isSingle())
    {
        float const v = m_values.empty() ? 0.0f : m_values[0];
        // v was copied out because assign overwrites the elements. For n = 6 this fills 8
        // elements, while sampleCount becomes 6.
        m_values.assign(static_cast<std::size_t>(roundUpToFour(n)), v);
    }
    else if (m_values.size() < static_cast<std::size_t>(roundUpToFour(n)))
    {
        m_values.resize(static_cast<std::size_t>(roundUpToFour(n)), m_values[0]);
    }
    sampleCount = n;
}
} // namespace ombrix
