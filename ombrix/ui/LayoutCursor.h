#pragma once

#include <algorithm>

namespace ombrix::ui
{
/*  A position moving along one axis of an area: each step moves it by at most the room
    that is left, so widgets past the area's end pile up at its edge at full size
    instead of going beyond it. */
struct LayoutCursor
{
    int position = 0;
    int remaining = 0;

    /** Moves by min(remaining, by) and returns that step. */
    int advance(int by)
    {
        int const step = std::min(remaining, by);
        position += step;
        remaining -= step;
        return step;
    }
};
} // namespace ombrix::ui
