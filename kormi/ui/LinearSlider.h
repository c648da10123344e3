#pragma once

#include "kormi/ui/TooltipSlider.h"

namespace kormi::ui
{
/*  A horizontal or vertical fader: a flat rounded track filled up to a rounded thumb
    (lighter rim, grip line) that shows a halo while the mouse is over it. Sizes follow
    the toolkit zoom; colours are the slider's background, track and thumb colour ids.
    While dragged its value shows in the tooltip window, as for any TooltipSlider.
    Message thread only.
*/
class LinearSlider : public TooltipSlider
{
public:
    class LookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        ~LookAndFeel() override = default;
        void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float, float,
                              juce::Slider::SliderStyle style, juce::Slider& slider) override;
        int getSliderThumbRadius(juce::Slider&) override;
    };

    /** The text-box position has no effect: the slider never has a text box. */
    LinearSlider(juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition);
    ~LinearSlider() override;

private:
    LookAndFeel m_lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LinearSlider)
};
} // namespace kormi::ui
