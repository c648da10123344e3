#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ombrix::ui
{
/*  A button showing an icon of the shared icon set, recoloured (black becomes the
    given colour), in a square at its left end inset by m_iconMargin, and its text to
    the right of that square in the skin's toolbar font colour.

    Two looks: the toolbar look (no box; hover and toggle fills leave 2 px free at the
    right edge) and the framed look (an outlined box; the hover fill stays inside the
    outline). While pressed the icon and text move 1 px right and down. Message thread.
*/
class TextButtonWithIcon : public juce::Button
{
public:
    /** The toolbar look; separatorAfter is read by the toolbar only. */
    TextButtonWithIcon(juce::String const& caption, int iconIndex, juce::Colour iconColour, bool separatorAfter);
    /** The framed look, without separator. */
    TextButtonWithIcon(juce::String const& caption, int iconIndex, juce::Colour iconColour);
    ~TextButtonWithIcon() override;

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    static constexpr float FONT_HEIGHT = 13.0f;
    static constexpr float HOVER_BRIGHTER = 0.15f;
    static constexpr float TOGGLE_BRIGHTER = 0.1f;

    juce::Font m_font { FONT_HEIGHT, juce::Font::plain };
    /** Null when the icon set has no document at the index. */
    std::unique_ptr<juce::Drawable> m_icon;
    int m_iconMargin = 0;
    bool m_separatorAfter = false;
    bool m_toolbarLook = true;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TextButtonWithIcon)
};
} // namespace ombrix::ui
