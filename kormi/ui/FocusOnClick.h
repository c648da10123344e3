#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kormi::ui
{
/*  Makes a click on a component leave it the keyboard focus, also when the click comes
    while its window is not the display's focused window (the first click after a dialog
    has gone). JUCE focuses the target on the click, but when the display's focus then
    reaches the window, the window hands the keys back to the component that had them
    before the dialog (a tab button, the page), whose keys are the page's shortcuts. For a
    short while after each click on the target, a focus that moves away from it is moved
    back; a click anywhere else ends the watch.

    Watches the component it is given, which must outlive it. Message thread only.
*/
class FocusOnClick : private juce::MouseListener, private juce::FocusChangeListener, private juce::Timer
{
public:
    /** How long after a click a focus that went elsewhere without a click is moved back. */
    static constexpr int WATCH_MS = 2000;

    explicit FocusOnClick(juce::Component& target);
    ~FocusOnClick() override;

private:
    // On the target, and on the whole desktop while watching.
    void mouseDown(juce::MouseEvent const& event) override;
    void mouseUp(juce::MouseEvent const& event) override;
    void globalFocusChanged(juce::Component* focused) override;
    void timerCallback() override;

    bool isTargetOrInside(juce::Component const* c) const;
    /** Moves the focus back to the target when it is elsewhere. */
    void claim(juce::Component* focused);
    void startWatch();
    void endWatch();

    juce::Component& m_target;
    bool m_watching = false;
};
} // namespace kormi::ui
