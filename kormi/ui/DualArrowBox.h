#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace kormi::ui
{
/*  A number between a left (decrement) and a right (increment) arrow. Each arrow click
    adds -m_step or +m_step to m_value, tells the listeners (unless m_muted) and
    repaints. The box has no limits: a listener that wants a range corrects m_value and
    repaints the box. Owners read and write the members directly. Message thread only.
*/
class DualArrowBox : public juce::Component, public juce::Button::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void dualArrowBoxValueChanged(DualArrowBox* box, float const& value) = 0;
    };

    DualArrowBox();
    ~DualArrowBox() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* b) override;

    float m_value = 0.0f;
    float m_fontHeight = 14.0f;
    float m_step = 1.0f;
    juce::ArrowButton m_decrement { "Decrement", 0.5f, juce::Colours::white };
    juce::ArrowButton m_increment { "Increment", 0.0f, juce::Colours::white };
    juce::Colour m_background;
    /** When set, makes the shown text from the value. */
    std::function<juce::String(float)> m_formatter;
    /** Not owned; notified in this order. */
    std::vector<Listener*> m_listeners;
    /** Suppresses the listener calls. */
    bool m_muted = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DualArrowBox)
};
} // namespace kormi::ui
