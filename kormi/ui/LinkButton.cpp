#include "kormi/ui/LinkButton.h"

namespace kormi::ui
{
namespace
{
constexpr int LINK_TEXT_INSET = 2;
constexpr int LINK_MAX_LINES = 10;
constexpr float LINK_DISABLED_ALPHA = 0.4f;
constexpr float LINK_OVER_DARKER = 0.4f;
constexpr float LINK_DOWN_DARKER = 1.3f;
} // namespace

LinkButton::LinkButton(juce::String name) : juce::Button(name)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void LinkButton::paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    auto colour = findColour(juce::HyperlinkButton::textColourId);
    g.setFont(m_font);
    if (m_background != juce::Colours::transparentWhite)
        g.fillAll(m_background);

    // isEnabled() is false also when a parent is disabled.
    if (!isEnabled())
        colour = colour.withMultipliedAlpha(LINK_DISABLED_ALPHA);
    else if (isMouseOver)
        colour = colour.darker(isButtonDown ? LINK_DOWN_DARKER : LINK_OVER_DARKER);

    g.setColour(colour);
    g.drawFittedText(getButtonText(), getLocalBounds().reduced(LINK_TEXT_INSET), m_justification, LINK_MAX_LINES, 1.0f);
}
} // namespace kormi::ui
