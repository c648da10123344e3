#pragma once

#include <cstddef>

namespace vantelo
{
class Style;

/*  The editors' note clean-up (Nev) over a whole style. */
struct StyleNev
{
    /** Nev::purify() over the events of every track of the style; null does nothing.
        Message thread, outside playback (the tracks' sequences are edited in place). */
    static size_t purify(Style* style);
};
} // namespace vantelo
