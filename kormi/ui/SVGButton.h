#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kormi::ui
{
/*  A button drawn with an icon of the shared icon set: the icon tinted with the given
    colour, white while the mouse is over it, fitted centred into the button and one
    pixel smaller on every side while pressed. An icon number without an icon gives a
    button that paints nothing but still clicks and shows its tooltip. A subclass may
    point m_pNormal / m_pOver at drawables of its own. Message thread only.
*/
class SVGButton : public juce::Button
{
public:
    SVGButton(juce::String const& name, juce::String const& tooltip, int icon, juce::Colour colour);
    ~SVGButton() override;

    void paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    std::unique_ptr<juce::Drawable> m_normal;
    std::unique_ptr<juce::Drawable> m_over;
    juce::Drawable* m_pNormal = nullptr;
    juce::Drawable* m_pOver = nullptr;

    /** The icon's target inside bounds: all of it, or 1 px less on every side pressed. */
    static juce::Rectangle<int> iconArea(juce::Rectangle<int> bounds, bool isButtonDown);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SVGButton)
};

/** The plus-in-a-square button, named "Add", in the outline colour. */
class AddButton : public SVGButton
{
public:
    static constexpr int ICON = 43;
    explicit AddButton(juce::String const& tooltip);
};

/** The waste-bin button, named "Remove", in the outline colour. */
class RemoveButton : public SVGButton
{
public:
    static constexpr int ICON = 44;
    explicit RemoveButton(juce::String const& tooltip);
};
} // namespace kormi::ui
