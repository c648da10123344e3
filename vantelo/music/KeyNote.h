#pragma once

#include "vantelo/music/Note.h"

namespace vantelo
{
/*  The key note of the arranger (CTA::KeyNote): a note and the direction in which
    chord-transposition rules move towards it. Copied by value.
    Two key notes are equal when their pitch classes and directions are equal; the
    octave and the spelling do not count.
*/
class CTAKeyNote : public Note
{
public:
    enum Direction : int
    {
        Up = 0,
        Near = 1,
        Down = 2
    };

    CTAKeyNote() = default;
    CTAKeyNote(Note note, int direction) noexcept : Note(note), m_direction(direction) {}
    CTAKeyNote(CTAKeyNote const&) = default;
    CTAKeyNote& operator=(CTAKeyNote const&) = default;
    virtual ~CTAKeyNote() = default;

    virtual bool equals(CTAKeyNote const& other) const noexcept
    {
        return pitchClass() == other.pitchClass() && m_direction == other.m_direction;
    }
    bool operator==(CTAKeyNote const& other) const noexcept { return equals(other); }

    /** "Up" for 0, "Down" for 2, "Near" for any other value. */
    static char const* directionName(int direction) noexcept
    {
        return direction == Up ? "Up" : direction == Down ? "Down" : "Near";
    }

    int m_direction = Near;
};
} // namespace vantelo
