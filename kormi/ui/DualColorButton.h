#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kormi::ui
{
/*  A toggle button painted as two rounded halves, top and bottom colour (one pair for
    off, one for on), with an optional dark outline; a subclass paints the content
    inside an area inset by m_contentInset of the height (one pixel smaller on every
    side while pressed). Message thread only.
*/
class DualColorButton : public juce::Button
{
public:
    explicit DualColorButton(juce::String const& name);

    void paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
    /** Paints the content inside area. */
    virtual void paintContent(juce::Graphics& g, juce::Rectangle<int> const& area, bool isMouseOver,
                              bool isButtonDown) = 0;
    /** Whether the halves are inset by 1 px and outlined; true unless overridden. */
    virtual bool hasOutline() const { return true; }

    juce::Colour m_topOff { 0xff5a626f };
    juce::Colour m_bottomOff { 0xff505865 };
    juce::Colour m_topOn { 0xff5a626f };
    juce::Colour m_bottomOn { 0xff505865 };
    /** Inset of the content area, as a proportion of the height. */
    float m_contentInset = 0.25f;

    /** The content area of a button of size w x h. */
    static juce::Rectangle<int> contentArea(int w, int h, float inset, bool isButtonDown);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DualColorButton)
};
} // namespace kormi::ui
