#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace kormi::ui
{
class TooltipWindow;

/*  A slider that shows its value in the application's tooltip window while the
    performer drags it with the left button: the tip appears at the press (7 px below a
    horizontal slider, 7 px right of a vertical one, 16 px below a rotary one), keeps
    that place while its text follows the value, and goes with the release.

    Only left presses reach the slider: right and middle presses do nothing. The tip
    also goes when the drag is cut short: another component takes the keyboard focus,
    a modal component opens, or the button comes up outside the slider.

    Without a tooltip window (m_pTooltipWindow null), or while disabled, it is a plain
    slider. Message thread only.
*/
class TooltipSlider : public juce::Slider, public juce::Slider::Listener
{
public:
    TooltipSlider(juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition textBox);
    ~TooltipSlider() override;

    void mouseEnter(juce::MouseEvent const& e) override;
    void mouseExit(juce::MouseEvent const& e) override;
    void mouseDown(juce::MouseEvent const& e) override;
    void mouseUp(juce::MouseEvent const& e) override;
    void sliderValueChanged(juce::Slider* slider) override;

    /** The application's tooltip window, not owned; null shows no value tip. */
    TooltipWindow* m_pTooltipWindow = nullptr;
    /** Screen point of the current drag's tip; set from a left press to its release. */
    std::optional<juce::Point<int>> m_tipPosition;
    /** True while the mouse is over the slider (look-and-feels draw a hover state). */
    bool m_mouseOver = false;
    /** When set, makes the tip text from the minimum and maximum thumb values. */
    std::function<juce::String(double, double)> m_rangeFormatter;

    /** The tip's offset from the press point for a slider style. */
    static juce::Point<int> tipOffset(juce::Slider::SliderStyle style);

private:
    juce::String tipText();
    void showTip();
    /** Hides the drag's tip and forgets its place. */
    void endTip();

    class DragWatch;
    std::unique_ptr<DragWatch> m_dragWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TooltipSlider)
};
} // namespace kormi::ui
