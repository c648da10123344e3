#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

namespace ombrix::effectstate
{
/*  The payload of a processor that holds a whole built-in effect (the equaliser, the
    compressor), all integers little-endian:

        u32 flags   the entity's flag word
        i32 n       the length of the effect's state
        n bytes     the effect's own getStateInformation block

    The entity keeps no parameters of its own: the effect's state is the rest.
*/

/** Writes the flags, then the effect's state preceded by its length. */
void write(juce::OutputStream& out, std::uint32_t flags, juce::AudioProcessor& effect);

/** Reads the payload, hands the state to the effect's setStateInformation and answers
    the flag word. A payload cut inside its flags or its length, a negative length or
    one past the bytes left throws "Truncated chunk {chunkId}" and leaves the effect as
    it was. */
std::uint32_t read(juce::InputStream& in, juce::AudioProcessor& effect, juce::String const& chunkId);
} // namespace ombrix::effectstate
