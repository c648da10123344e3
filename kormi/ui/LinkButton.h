#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kormi::ui
{
/*  A text button drawn like a hyperlink: its name is its text, in the look-and-feel's
    hyperlink colour (paler while disabled, darker under the mouse), fitted into the
    bounds less 2 px on every side over up to 10 lines, never squeezed. A background
    other than transparentWhite is filled first. Message thread only.
*/
class LinkButton : public juce::Button
{
public:
    explicit LinkButton(juce::String name);

    void paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    juce::Justification m_justification { juce::Justification::centred };
    juce::Font m_font { 13.0f, juce::Font::underlined };
    juce::Colour m_background { juce::Colours::transparentWhite };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LinkButton)
};
} // namespace kormi::ui
