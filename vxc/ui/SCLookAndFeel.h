#pragma once

#include "kormi/ui/Knob.h"
#include "vxc/Build.h"

namespace vxc
{
/*  The Vexa compressor editor's look-and-feel: flat outlined buttons whose face shows
    their state, flat combo boxes, plain menus and invisible bubbles; knobs are drawn
    by the toolkit's knob look-and-feel it derives from. It also holds the meter's
    colours, whose defaults are the plug-in's. The editor owns one and changes some
    colours (application) or the knob flags (plug-in) after construction; every
    component drawn with it keeps a reference, so it outlives them. Message thread only.
*/
class SCLookAndFeel : public kormi::ui::Knob::LookAndFeel
{
public:
    SCLookAndFeel();

    void drawButtonBackground(juce::Graphics& g, juce::Button& button, juce::Colour const& background, bool highlighted,
                              bool down) override;
    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
    juce::Font getAlertWindowMessageFont() override;
    void drawBubble(juce::Graphics& g, juce::BubbleComponent& bubble, juce::Point<float> const& tip,
                    juce::Rectangle<float> const& body) override;
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox(juce::Graphics& g, int width, int height, bool down, int buttonX, int buttonY, int buttonW,
                      int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont(juce::ComboBox& box) override;
    void positionComboBoxText(juce::ComboBox& box, juce::Label& label) override;
    juce::Font getLabelFont(juce::Label& label) override;
    juce::Font getSliderPopupFont(juce::Slider& slider) override;

    juce::Colour m_comboFace { 0xFF212121 };
    juce::Colour m_popupBackground { 0xFF616161 };
    juce::Colour m_meterFace { 0xFF44454D };
    juce::Colour m_meterScale { 0xFFC8C8C8 };
    juce::Colour m_needle { 0xFF8B0000 };
    juce::Colour m_buttonOutline { 0xFFFFFFFF };
    juce::Colour m_buttonOff { 0xFF191A1C }; ///< face of a button that is off, text of one that is on
    juce::Colour m_buttonOn { 0xFFFFFFFF }; ///< face of a button that is on, text of one that is off
    juce::Colour m_bubble { 0x00000000 };
    /** The plug-in's labels are zoomed and one point larger. */
    Build m_build = Build::application;
};
} // namespace vxc
