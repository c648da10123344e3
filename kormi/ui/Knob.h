#pragma once

#include "kormi/InstancesContainer.h"
#include "kormi/ui/TooltipSlider.h"

#include <functional>
#include <memory>

namespace kormi::ui
{
/*  The toolkit's rotary control: a shaded disc with a pointer, drawn by a look-and-feel
    of its own, with optional value arc, ticks and outline chosen by style flags. It is
    a TooltipSlider, so it shows its value while dragged once given the tooltip window.
    Every live knob is in the registry m_instances. Message thread only.
*/
class Knob : public TooltipSlider, public InstancesContainer<Knob, juce::DummyCriticalSection>
{
public:
    /** Style flags (a bit set; 0x08 means nothing). */
    enum Flags : unsigned int
    {
        ARC = 0x01, // value arc from the start to the current value
        TICKS = 0x02, // nine ticks over the travel
        OUTLINE = 0x04, // thin arc over the whole travel
        FULL_BODY = 0x10 // body of the full radius instead of 0.75 of it
    };

    class LookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        LookAndFeel();
        ~LookAndFeel() override;

        juce::Font getLabelFont(juce::Label& label) override;

        /*  Arc, ticks, outline, body and pointer, in this order, inside the bounds less
            4 px on every side; bounds of 8 px or less draw only the pointer.
        */
        void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                              float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

        unsigned int m_flags = ARC | TICKS | OUTLINE;
        /** When set, the font of the knob's text box. */
        std::unique_ptr<juce::Font> m_labelFont;
        juce::Colour m_bodyColour;
        juce::Colour m_bodyColourDisabled;
        juce::Colour m_lineColour;
        juce::Colour m_lineColourDisabled;
        juce::Colour m_arcColour;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LookAndFeel)
    };

    Knob(juce::Slider::TextEntryBoxPosition textBox, unsigned int const& styleFlags);
    ~Knob() override;

    /** m_textFromValue's text when set, else the slider's own. */
    juce::String getTextFromValue(double value) override;

    std::unique_ptr<LookAndFeel> m_lookAndFeel;
    std::function<juce::String(double)> m_textFromValue;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Knob)
};

/*  A knob for a linear gain factor in [0, 1] (1 is 0 dB), shown in dB ("-6.02 db",
    "-inf"). The first half of the travel runs linearly from silence to -18 dB, the
    second half from -18 dB to 0 dB.
*/
class KnobGain : public Knob
{
public:
    KnobGain(juce::Slider::TextEntryBoxPosition textBox, unsigned int const& styleFlags);
    ~KnobGain() override;

    /** "-inf" is 0; otherwise the leading number in dB, -144.5 and below being 0. */
    double getValueFromText(juce::String const& text) override;
    /** "-inf" for 0, else the gain in dB with two decimals (not below -144.50) and " db". */
    juce::String getTextFromValue(double value) override;
    double proportionOfLengthToValue(double proportion) override;
    double valueToProportionOfLength(double value) override;

    /** The gain at the middle of the travel: 10^-0.9 (-18 dB), single precision. */
    static float taperKnee();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KnobGain)
};
} // namespace kormi::ui
