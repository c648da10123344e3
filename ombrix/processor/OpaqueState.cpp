/*
 * Carries an effect's state through load and save as uninterpreted bytes behind a flag word and a
 * length.
 */
#include "ombrix/processor/OpaqueState.h"

#include "ombrix/Chunks.h"

namespace ombrix
{
void OpaqueStateProcessor::write(juce::OutputStream& s) const
{
    payload::writeU32(s, flags);
    payload::writeU32(s, static_cast<std::uint32_t>(m_state.getSize()));
    s.write(m_state.getData(), m_state.getSize());
}

void OpaqueStateProcessor::read(juce::InputStream& s, int)
{
    flags = payload::readU32(s);
    auto const n = payload::readU32(s);
    auto const left = s.getTotalLength() - s.getPosition();
    // The negative case is tested first, because cast to unsigned it would become huge and let any
    // length pass.
    if (left < 0 || static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(left))
        chunk::truncated(chunkId());
    juce::MemoryBlock block(n, false);
    if (n > 0)
        s.read(block.getData(), static_cast<int>(n));
    m_state = std::move(block);
}
} // namespace ombrix
