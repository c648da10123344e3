/*
 * Paints from back to front: the top colour over the whole rounded rectangle, the bottom colour
 * over its lower half, the subclass's content, and last the outline, which so lies over the
 * content.
 */
#include "kormi/ui/DualColorButton.h"

namespace kormi::ui
{
namespace
{
constexpr float DUAL_CORNER = 5.0f;
constexpr juce::uint32 DUAL_OUTLINE = 0xff0a0a0a;
} // namespace

DualColorButton::DualColorButton(juce::String const& name) : juce::Button(name) {}

juce::Rectangle<int> DualColorButton::contentArea(int w, int h, float inset, bool isButtonDown)
{
    int const i = (int) (inset * (float) h);
    // Taking the maximum with 2 before subtracting 2 keeps the size from going negative. For w
    // 100, h 40 and inset 0.25, i is 10: the area is 10, 10, 80, 20 at rest and 11, 11, 78, 18
    // while pressed.
    if (isButtonDown)
        return { i + 1, i + 1, std::max(w - 2 * i, 2) - 2, std::max(h - 2 * i, 2) - 2 };
    return { i, i, std::max(0, w - 2 * i), std::max(0, h - 2 * i) };
}

void DualColorButton::paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    int const w = getWidth(), h = getHeight();
    int const t = hasOutline() ? 1 : 0;
    bool const on = getToggleState();

    g.setColour(on ? m_topOn : m_topOff);
    g.fillRoundedRectangle(juce::Rectangle<int>(t, t, w - 2 * t, h - 2 * t).toFloat(), DUAL_CORNER);
    g.setColour(on ? m_bottomOn : m_bottomOff);
    g.fillRoundedRectangle(juce::Rectangle<int>(t, t + h / 2, w - 2 * t, h - 2 * t - h / 2).toFloat(), DUAL_CORNER);

    paintContent(g, contentArea(w, h, m_contentInset, isButtonDown), isMouseOver, isButtonDown);

    if (hasOutline())
    {
        g.setColour(juce::Colour(DUAL_OUTLINE));
        g.drawRoundedRectangle(getLocalBounds().toFloat(), DUAL_CORNER, 1.0f);
    }
}
} // namespace kormi::ui
