#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kormi::ui
{
/*  The shared chord-symbol font: the embedded TrueType font "Chords", which draws the
    sharp and flat signs (U+266F, U+266D) and the chord lettering that chord names are
    written with (U+E020 "maj", U+E024 "sus", U+E025 "add", U+E026 "sus2", U+E027
    "sus4"), besides Latin-1.

    Built on the first call, released at exit. get() changes the one shared font, so it
    is called on the message thread only; copy the font to keep a height.
    getTypeface() may be called from any thread.
*/
class ChordsFont
{
public:
    /** The family name the embedded font carries. */
    static constexpr char const* FAMILY = "Chords";

    /** The shared font, now at height (its height is set only when it differs). The
        reference holds until the next get() with another height. */
    static juce::Font& get(float const& height);

    /** The embedded typeface; null only when the platform could not make one. */
    static juce::Typeface::Ptr getTypeface();

    ~ChordsFont();

private:
    ChordsFont();
    static ChordsFont& instance();

    juce::Typeface::Ptr m_typeface;
    juce::Font m_font;

    JUCE_DECLARE_NON_COPYABLE(ChordsFont)
};
} // namespace kormi::ui
