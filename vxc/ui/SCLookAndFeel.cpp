/*
 * Draws the editor's buttons, combo boxes, menus and bubbles from the colour fields and chooses
 * their fonts. JUCE calls these overrides when it paints or lays out a component, so a field
 * changed after construction shows at the next repaint. Button face and button text use the same
 * two colours the opposite way round, so changing one of them affects both states.
 */
#include "vxc/ui/SCLookAndFeel.h"

#include "kormi/ui/zsf.h"

#include <algorithm>

namespace vxc
{
using kormi::ui::zsf;

SCLookAndFeel::SCLookAndFeel() = default;

void SCLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, juce::Colour const&, bool, bool)
{
    float const corner = zsf::scaled(6.0f);
    int const w = button.getWidth(), h = button.getHeight();
    g.setColour(m_buttonOutline);
    // The outline is a filled shape of full size; the face drawn over it leaves a rim 1 wide.
    g.fillRoundedRectangle(0.0f, 0.0f, (float) w, (float) h, corner);
    g.setColour(button.getToggleState() ? m_buttonOn : m_buttonOff);
    g.fillRoundedRectangle(1.0f, 1.0f, (float) std::max(w - 2, 0), (float) std::max(h - 2, 0), corner);
}

juce::Font SCLookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    return juce::Font((float) (int) zsf::scaled(12.0f));
}

void SCLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    juce::Font const font(12.0f);
    g.setFont(font);
    g.setColour(button.getToggleState() ? m_buttonOff : m_buttonOn);
    int const w = button.getWidth(), h = button.getHeight();
    // For an 80 by 20 button with no connected sides, yIndent is min(4, 6) = 4, cornerSize is 10
    // and both side indents are 2 + 10 / 2 = 7, leaving 66 for the text. A connected side would
    // get 2 + 10 / 4 = 4, so its text may come closer to the neighbour.
    int const yIndent = std::min(4, juce::roundToInt((float) h * 0.3f));
    int const cornerSize = std::min(w, h) / 2;
    int const fontHeight = juce::roundToInt(font.getHeight() * 0.6f);
    int const leftIndent = std::min(fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    int const rightIndent = std::min(fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    int const textWidth = w - leftIndent - rightIndent;
    // A button narrower than its two indents gets no text.
    if (textWidth > 0)
        g.drawFittedText(button.getButtonText(), leftIndent, yIndent, textWidth, h - 2 * yIndent,
                         juce::Justification::centred, 2);
}

juce::Font SCLookAndFeel::getAlertWindowMessageFont()
{
    return juce::Font(14.0f);
}

void SCLookAndFeel::drawBubble(juce::Graphics& g, juce::BubbleComponent&, juce::Point<float> const&,
                               juce::Rectangle<float> const& body)
{
    g.setColour(m_bubble);
    g.fillRoundedRectangle(body, 2.0f);
}

void SCLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int, int)
{
    g.fillAll(m_popupBackground);
}

juce::Font SCLookAndFeel::getPopupMenuFont()
{
    return {};
}

void SCLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                 juce::ComboBox& box)
{
    // A box inside a choice property row gets square corners, any other a radius of 1.
    bool const inProperty = box.findParentComponentOfClass<juce::ChoicePropertyComponent>() != nullptr;
    g.setColour(m_comboFace);
    g.fillRoundedRectangle(0.0f, 0.0f, (float) width, (float) height, inProperty ? 0.0f : 1.0f);
    juce::Path arrow;
    int const mid = height / 2;
    // An open chevron 14 wide and 5 high, ending 13 from the right edge; in a box 24 high it runs
    // through y = 10, 15 and 10. It is placed by width and height alone, not by the button
    // rectangle passed in.
    arrow.startNewSubPath((float) (width - 27), (float) (mid - 2));
    arrow.lineTo((float) (width - 20), (float) (mid + 3));
    arrow.lineTo((float) (width - 13), (float) (mid - 2));
    g.setColour(box.findColour(juce::ComboBox::arrowColourId).withAlpha((juce::uint8)(box.isEnabled() ? 0xE6 : 0x33)));
    g.strokePath(arrow, juce::PathStrokeType(2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Font SCLookAndFeel::getComboBoxFont(juce::ComboBox&)
{
    return {};
}

void SCLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    label.setBounds(1, 1, box.getWidth(), box.getHeight() - 2);
    label.setFont(getComboBoxFont(box));
}

juce::Font SCLookAndFeel::getLabelFont(juce::Label&)
{
    // m_build is read on each call, so the editor can set it after construction.
    return juce::Font(m_build == Build::plugin ? zsf::scaled(14.0f) : 13.0f);
}

juce::Font SCLookAndFeel::getSliderPopupFont(juce::Slider&)
{
    return {};
}
} // namespace vxc
