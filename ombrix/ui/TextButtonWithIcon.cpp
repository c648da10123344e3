/*
 * Paints a button in layers, from the box through the hover or toggle fill to the icon and the
 * text. The icon is parsed and recoloured once, at construction, so painting only scales it; a
 * later change of colour needs a new icon.
 */
#include "ombrix/ui/TextButtonWithIcon.h"

#include "ombrix/ui/EditorFactory.h"

#include "kormi/ui/svg.h"

namespace ombrix::ui
{
namespace
{
// Returns null for an unknown index or a document that can't be parsed, and paintButton then
// leaves the icon out. Only exact black is replaced, so other colours in the drawing stay.
std::unique_ptr<juce::Drawable> iconFor(int index, juce::Colour colour)
{
    auto const* document = kormi::ui::SVG::get(index);
    if (document == nullptr)
        return nullptr;
    auto icon = juce::Drawable::createFromSVG(*document);
    if (icon != nullptr)
        icon->replaceColour(juce::Colours::black, colour);
    return icon;
}
} // namespace

TextButtonWithIcon::TextButtonWithIcon(juce::String const& caption, int iconIndex, juce::Colour iconColour,
                                       bool separatorAfter)
    : juce::Button(caption), m_icon(iconFor(iconIndex, iconColour)), m_separatorAfter(separatorAfter)
{
    setButtonText(caption);
}

TextButtonWithIcon::TextButtonWithIcon(juce::String const& caption, int iconIndex, juce::Colour iconColour)
    : TextButtonWithIcon(caption, iconIndex, iconColour, false)
{
    // A delegating constructor can't initialise members itself, so the look is switched here,
    // after the other constructor has run.
    m_toolbarLook = false;
}

TextButtonWithIcon::~TextButtonWithIcon() = default;

void TextButtonWithIcon::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    auto const& palette = editorSkin();
    int const w = getWidth();
    int const h = getHeight();
    auto const inner = juce::Rectangle<int>(1, 1, std::max(w - 2, 0), std::max(h - 2, 0));
    auto const background = palette.window_toolbar_background;

    if (!m_toolbarLook)
    {
        g.setColour(palette.generic_text_editor_outline);
        g.fillRoundedRectangle(juce::Rectangle<int>(0, 0, w, h).toFloat(), 2.0f);
        g.setColour(palette.generic_text_editor_background);
        g.fillRoundedRectangle(inner.toFloat(), 2.0f);
    }
    // Hover wins over the toggle state: a switched-on button under the mouse shows the hover fill
    // alone.
    if (highlighted)
    {
        g.setColour(background.brighter(HOVER_BRIGHTER));
        g.fillRect(m_toolbarLook ? juce::Rectangle<int>(0, 0, std::max(w - 2, 0), h) : inner);
    }
    else if (getToggleState())
    {
        g.setColour(background.brighter(TOGGLE_BRIGHTER));
        g.fillRect(0, 0, std::max(w - 2, 0), h);
    }

    // Pressed, the content keeps its place within the button and moves by one pixel
    // right and down (the last pixel row and column are clipped).
    auto const area = juce::Rectangle<int>(0, 0, w, h) + (down ? juce::Point<int>(1, 1) : juce::Point<int>());
    int const m = m_iconMargin;
    if (m_icon != nullptr)
    {
        int const side = std::max(area.getHeight() - 2 * m, 0);
        m_icon->drawWithin(g, juce::Rectangle<int>(area.getX() + m, area.getY() + m, side, side).toFloat(),
                           juce::RectanglePlacement::centred, 1.0f);
    }
    if (getButtonText().isNotEmpty())
    {
        // The icon ends at height - m and the text starts 3 px further right. With a height of 24
        // and a margin of 4, the icon covers x 4 to 20 and the text starts at 23, with or without
        // an icon. The limit to the width keeps the text area from going negative.
        int const d = std::min(area.getWidth(), area.getHeight() - m + 3);
        g.setFont(m_font);
        g.setColour(palette.window_toolbar_font);
        g.drawText(getButtonText(),
                   juce::Rectangle<int>(area.getX() + d, area.getY(), area.getWidth() - d, area.getHeight()),
                   juce::Justification::centredLeft, true);
    }
}
} // namespace ombrix::ui
