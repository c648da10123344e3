#pragma once

#include <juce_core/juce_core.h>

#include <compare>

namespace kormi
{
/*  A content or application version: major, minor, patch and build. All four 0 means
    no version. Versions order component by component, each compared as an unsigned
    number, so a stray negative part sorts above every positive one.
*/
struct version
{
    int m_major = 0;
    int m_minor = 0;
    int m_patch = 0;
    int m_build = 0;

    /** For a ".txt" file (any case): clears the parts, then reads the file's text split at
        each "." into the parts from the first on, at most four, each the part's leading
        decimal number (0 when none); a missing file reads as empty text. Returns true.
        For any other extension returns false and changes nothing. */
    bool ofTxtFile(juce::File const& file);

    /** The text split at each "." into the parts from the first on, at most four, each
        the part's leading decimal number (0 when none); missing parts are 0. */
    static version fromText(juce::String const& text);

    /** "None" for no version, "a.b.c" when the build is 0, else "a.b.c.d". */
    juce::String toString() const;

    bool isNone() const noexcept { return m_major == 0 && m_minor == 0 && m_patch == 0 && m_build == 0; }

    std::strong_ordering operator<=>(version const& other) const noexcept;
    bool operator==(version const& other) const noexcept = default;
};
} // namespace kormi
