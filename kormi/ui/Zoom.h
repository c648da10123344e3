#pragma once

#include <cstdint>

namespace kormi::ui
{
/*  The zoom of a time-line view: horizontal and vertical factors (1.0 is the view's
    natural scale) and a flags word whose meaning the view gives (bit 0: show only the
    current section, in the MIDI editor).
*/
struct Zoom
{
    static constexpr uint32_t FLAG_SINGLE_SECTION = 1;

    float m_x = 1.0f;
    float m_y = 1.0f;
    uint32_t m_flags = 0;

    bool isSingleSection() const noexcept { return (m_flags & FLAG_SINGLE_SECTION) != 0; }
    bool operator==(Zoom const& other) const noexcept = default;
};
} // namespace kormi::ui
