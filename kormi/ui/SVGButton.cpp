/*
 * Draws a button from two tinted copies of one icon, prepared in the constructor so that painting
 * just picks one and scales it. Painting goes through the raw pointers, while the unique pointers
 * keep the built-in drawables alive.
 */
#include "kormi/ui/SVGButton.h"

#include "kormi/ui/svg.h"
#include "kormi/ui/uidef.h"

namespace kormi::ui
{
SVGButton::SVGButton(juce::String const& name, juce::String const& tooltip, int icon, juce::Colour colour)
    : juce::Button(name)
{
    // For an unknown icon both raw pointers stay null, which paintButton takes as nothing to draw.
    if (SVG::get(icon) != nullptr)
    {
        m_normal = SVG::createTinted(icon, colour);
        m_over = SVG::createTinted(icon, juce::Colours::white);
        m_pNormal = m_normal.get();
        m_pOver = m_over.get();
    }
    setTooltip(tooltip);
}

SVGButton::~SVGButton()
{
    m_over.reset();
    m_normal.reset();
}

juce::Rectangle<int> SVGButton::iconArea(juce::Rectangle<int> bounds, bool isButtonDown)
{
    if (!isButtonDown)
        return bounds;
    // A 24 x 24 button gives a 22 x 22 target at (1, 1) while pressed; a 1 px side becomes 0
    // instead of -1.
    return { bounds.getX() + 1, bounds.getY() + 1, std::max(bounds.getWidth() - 2, 0),
             std::max(bounds.getHeight() - 2, 0) };
}

void SVGButton::paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    auto* drawable = isMouseOver ? m_pOver : m_pNormal;
    if (drawable == nullptr)
        return;
    auto const target = iconArea(getLocalBounds(), isButtonDown).toFloat();
    drawable->draw(g, 1.0f,
                   juce::RectanglePlacement(juce::RectanglePlacement::centred)
                       .getTransformToFit(drawable->getDrawableBounds(), target));
}

AddButton::AddButton(juce::String const& tooltip) : SVGButton("Add", tooltip, ICON, Constants::Color::STD_OUTLINE) {}

RemoveButton::RemoveButton(juce::String const& tooltip)
    : SVGButton("Remove", tooltip, ICON, Constants::Color::STD_OUTLINE)
{
}
} // namespace kormi::ui
