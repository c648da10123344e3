#pragma once

#include "kormi/Highlander.h"
#include "kormi/ui/FrameAlignment.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kormi::ui
{
/*  The application's tooltip window: hover tips of juce::TooltipClient components, as
    juce::TooltipWindow shows them, plus tips a view shows itself with displayTip and
    keeps for a time or until hideTip. Laid out and drawn by the look-and-feel's
    getTooltipBounds and drawTooltip.

    m_holdMs says how long a shown tip stays; callers set it (and m_ignoreClicks)
    right before displayTip:
      0   hover logic as usual (a tip shown by hand goes on the next click, or when no
          component is under the mouse);
      -1  the tip stays until hideTip;
      n>0 the tip goes by itself after n ms (a whole number of timer periods);
      other negative values: the tip goes on the next tick.
    m_holdMs returns to 0 on the first tick after the window has been hidden.
    While m_ignoreClicks is set, clicks do not dismiss the tip.

    One instance, owned by the main view, reachable through Highlander. With a parent
    component the window is a child of it, otherwise a desktop window of its own. The
    owner may keep its timer in step with a window's refreshes (alignWith, with
    TIMER_PERIOD_MS). Message thread only.
*/
class TooltipWindow : public juce::Component, private AlignedTimer, public Highlander<TooltipWindow>
{
public:
    /** Period of the window's timer in ms: eight refreshes at 60 Hz, so that its ticks
        can share the refreshes' wake-ups. */
    static constexpr int TIMER_PERIOD_MS = 128;

    using AlignedTimer::alignWith;

    explicit TooltipWindow(juce::Component* parent = nullptr, int millisecondsBeforeTipAppears = 700);
    ~TooltipWindow() override;

    int m_holdMs = 0;
    bool m_ignoreClicks = false;

    /** Shows tip (not empty) at screenPos, placed by the look-and-feel. */
    void displayTip(juce::Point<int> screenPos, juce::String const& tip);

    /** Hides the tip, if one is shown. */
    void hideTip();

    /** The text shown now; empty while hidden. */
    juce::String const& getTipText() const noexcept { return m_tipShowing; }

    void setMillisecondsBeforeTipAppears(int milliseconds) noexcept { m_delayMs = milliseconds; }

    void paint(juce::Graphics& g) override;
    void mouseEnter(juce::MouseEvent const& e) override;
    void mouseDown(juce::MouseEvent const& e) override;
    void mouseWheelMove(juce::MouseEvent const& e, juce::MouseWheelDetails const& wheel) override;

private:
    void timerCallback() override;

    /** The hover logic (what juce::TooltipWindow does on each tick). */
    void followMouse();
    void showTip(juce::Point<int> screenPos, juce::String const& tip, bool manually);
    juce::String getTipFor(juce::Component& c) const;

    int m_delayMs;
    juce::String m_tipShowing, m_manualTip, m_lastTipUnderMouse;
    juce::Component::SafePointer<juce::Component> m_lastComponentUnderMouse;
    juce::Point<float> m_lastMousePos;
    juce::uint32 m_lastCompChangeTime = 0, m_lastHideTime = 0;
    bool m_dismissalMouseEventOccurred = false;
    bool m_reentrant = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TooltipWindow)
};
} // namespace kormi::ui
