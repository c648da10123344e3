#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kormi::ui
{
/*  A slider listener that applies a value once: a value change applies it unless a drag
    is in progress (the slider's property "_drg" is true), and the end of a drag clears
    that mark and applies the value again, also when it did not change. What marks a
    drag is up to the owner; the listener keeps no state of its own. Message thread.
*/
class SliderListenerEx : public juce::Slider::Listener
{
public:
    static constexpr char const* DRAGGING = "_drg";

    void sliderValueChanged(juce::Slider* slider) override
    {
        if (slider != nullptr && !(bool) slider->getProperties()[DRAGGING])
            sliderValueFinalChanged(slider);
    }
    void sliderDragStarted(juce::Slider* slider) override { juce::ignoreUnused(slider); }
    void sliderDragEnded(juce::Slider* slider) override
    {
        if (slider == nullptr)
            return;
        slider->getProperties().set(DRAGGING, false);
        sliderValueFinalChanged(slider);
    }
    /** The value to apply. */
    virtual void sliderValueFinalChanged(juce::Slider* slider) = 0;
};
} // namespace kormi::ui
