#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kormi::ui
{
/*  A compact value field laid out as [-][value][+]: the middle is a slider dragged like
    a knob that shows its value as text (with its component name, if any, as a caption
    above it); the buttons step the value by the slider's interval. Owners set range,
    interval, value, texts, name and listeners on m_slider directly. Colours are the
    text editor's outline, background and text colour ids. Message thread only.
*/
class SpinSlider : public juce::Component
{
public:
    /** Draws the value field, and combo boxes in the same style (no arrow, the name as
        a caption over the selected text). */
    class LaF : public juce::LookAndFeel_V4
    {
    public:
        ~LaF() override = default;
        void drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                          juce::ComboBox& box) override;
        void positionComboBoxText(juce::ComboBox&, juce::Label&) override {}
        void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                              juce::Slider& slider) override;

        /** The caption and value texts in r of a field height high (the name empty: the
            value alone), in the colour c. */
        static void drawField(juce::Graphics& g, juce::Rectangle<int> r, int height, juce::String const& name,
                              juce::String const& text, juce::Colour c);
    };

    /** A plus or minus sign, lighter under the mouse. */
    class Button : public juce::Button
    {
    public:
        explicit Button(bool minus) : juce::Button({}), m_minus(minus) {}
        void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

        bool const m_minus;
    };

    SpinSlider();
    ~SpinSlider() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** The width of each button for a field w wide: (w - 2) / 5, 0 below 2. */
    static int buttonWidth(int width) { return std::max(width - 2, 0) / 5; }

private:
    void step(double direction);

public:
    std::unique_ptr<LaF> m_lookAndFeel;
    juce::Slider m_slider;
    Button m_increment { false };
    Button m_decrement { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SpinSlider)
};
} // namespace kormi::ui
