#pragma once

#include "vantelo/music/Scale.h"

#include <bitset>

namespace vantelo
{
/*  A set of chords: pitch classes (bit i = pitch class i counted from A) and chord
    types (bit = Scale id). m_root and m_scale name the single member of each set,
    -1 when the set is empty or holds several; with both set the multi-chord stands
    for that one chord.
*/
class MultiChord
{
public:
    using Notes = std::bitset<12>;

    MultiChord() = default;
    MultiChord(Notes const& notes, Scale::Ids const& scales) noexcept
        : m_notes(notes), m_scales(scales), m_root(singleOf(notes)), m_scale(singleOf(scales))
    {
    }

    bool operator==(MultiChord const& other) const noexcept
    {
        return m_notes == other.m_notes && m_scales == other.m_scales;
    }

    Notes m_notes;
    Scale::Ids m_scales;
    int m_root = -1;
    int m_scale = -1;

private:
    template <size_t N>
    static int singleOf(std::bitset<N> const& bits) noexcept
    {
        if (bits.count() != 1)
            return -1;
        for (size_t i = 0; i < N; ++i)
            if (bits.test(i))
                return (int) i;
        return -1;
    }
};
} // namespace vantelo
