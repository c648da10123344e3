#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vantelo
{
/*  The "CASM" chunk of a style file: the channel table that foreign styles carry.

    The chunk is a list of "CSEG" records (tag, 32-bit big-endian length, body); a
    CSEG holds an "Sdec" record (the comma-separated names of the sections it applies
    to) and one "Ctab" or "Ctb2" record per channel entry. Of an entry only the source
    channel (byte 0), the name (bytes 1 to 8) and the destination channel (byte 9) are
    read; the chunk itself is kept byte for byte in m_bytes and written back unchanged.
*/
class CASM
{
public:
    struct CTAB
    {
        int source = 0;      // 0 to 15
        juce::String name;
        int destination = 0; // 0 to 15
    };

    struct CSEG
    {
        juce::StringArray sections;
        std::vector<CTAB> ctabs;
    };

    /** Parses the chunk body. On failure the object holds no segments, but keeps the
        bytes, so the chunk still survives a write. */
    juce::Result parse(juce::MemoryBlock const& bytes);

    /** The entry of the segment (of any segment, in order, when null) whose source channel
        plus 1 is channel; null when none matches. */
    CTAB const* ctab(CSEG const* segment, int channel) const;

    juce::MemoryBlock m_bytes;
    std::vector<CSEG> m_segments;
};
} // namespace vantelo
