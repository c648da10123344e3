#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kormi::ui
{
/*  A borderless window: a framed panel whose top-left corner carries the logo, with the
    product name and a tagline beside it and, optionally, a strip for buttons along the
    bottom. A derived window adds its content; Escape or Return end its modal state
    with 0. Message thread only.
*/
class LogoWindow : public juce::TopLevelWindow
{
public:
    LogoWindow(int logoSize, bool showTitle, bool buttonStrip);
    ~LogoWindow() override;

    void paint(juce::Graphics& g) override;
    bool keyPressed(juce::KeyPress const& key) override;

    /** The window's frame for its size. */
    juce::Rectangle<int> frame() const;
    /** The button strip for its size (empty without one). */
    juce::Rectangle<int> strip() const;

    static juce::String const& tagline();

    int const m_logoSize;
    bool const m_showTitle;
    bool const m_buttonStrip;
    std::unique_ptr<juce::Drawable> m_logo;
    /*  The desktop shows the window's transparent pixels (a compositor runs), taken at
        construction. False: the band around the frame is painted in the window colour and
        the window is opaque, since X11 without a compositor shows those pixels black.
    */
    bool m_seeThrough;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LogoWindow)
};
} // namespace kormi::ui
