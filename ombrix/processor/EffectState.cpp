/*
 * Stores a hosted effect as a flag word, a byte count and the effect's own block; reading touches
 * the effect last, once the length checks have passed.
 */
#include "ombrix/processor/EffectState.h"

#include "ombrix/Chunks.h"
#include "ombrix/Entity.h"

namespace ombrix::effectstate
{
void write(juce::OutputStream& out, std::uint32_t flags, juce::AudioProcessor& effect)
{
    juce::MemoryBlock state;
    effect.getStateInformation(state);
    payload::writeU32(out, flags);
    payload::writeI32(out, static_cast<std::int32_t>(state.getSize()));
    out.write(state.getData(), state.getSize());
}

std::uint32_t read(juce::InputStream& in, juce::AudioProcessor& effect, juce::String const& chunkId)
{
    auto left = [&in] { return in.getTotalLength() - in.getPosition(); };
    // Eight bytes cover the two four-byte integers read next.
    if (left() < 8)
        chunk::truncated(chunkId);
    auto const flags = payload::readU32(in);
    auto const n = payload::readI32(in);
    // Checked before memory is reserved: with 100 bytes left, a length of 101 is refused.
    if (n < 0 || static_cast<juce::int64>(n) > left())
        chunk::truncated(chunkId);
    juce::MemoryBlock state(static_cast<size_t>(n), false);
    if (n > 0 && in.read(state.getData(), n) != n)
        chunk::truncated(chunkId);
    effect.setStateInformation(state.getData(), n);
    return flags;
}
} // namespace ombrix::effectstate
