/*
 * A press on the target starts a timed watch, during which desktop-wide listeners report focus
 * changes and clicks elsewhere. Focus found outside the target is then grabbed back, until the
 * time runs out or another component is pressed.
 */
#include "kormi/ui/FocusOnClick.h"

namespace kormi::ui
{
FocusOnClick::FocusOnClick(juce::Component& target) : m_target(target)
{
    // The flag includes presses on the target's child components.
    m_target.addMouseListener(this, true);
}

FocusOnClick::~FocusOnClick()
{
    endWatch();
    m_target.removeMouseListener(this);
}

bool FocusOnClick::isTargetOrInside(juce::Component const* c) const
{
    return c != nullptr && (c == &m_target || m_target.isParentOf(c));
}

void FocusOnClick::mouseDown(juce::MouseEvent const& event)
{
    if (isTargetOrInside(event.originalComponent))
        startWatch();
    else
        endWatch();
}

void FocusOnClick::mouseUp(juce::MouseEvent const& event)
{
    if (m_watching && isTargetOrInside(event.originalComponent))
        claim(juce::Component::getCurrentlyFocusedComponent());
}

void FocusOnClick::globalFocusChanged(juce::Component* focused)
{
    if (m_watching)
        claim(focused);
}

void FocusOnClick::timerCallback()
{
    endWatch();
}

void FocusOnClick::claim(juce::Component* focused)
{
    // Grabbing the focus can bring globalFocusChanged() back here; the focus is then inside the
    // target, which ends the round. A target that is not showing cannot take the focus.
    if (!isTargetOrInside(focused) && m_target.isShowing())
        m_target.grabKeyboardFocus();
}

void FocusOnClick::startWatch()
{
    if (!m_watching)
    {
        auto& desktop = juce::Desktop::getInstance();
        desktop.addFocusChangeListener(this);
        desktop.addGlobalMouseListener(this);
    }
    m_watching = true;
    // Each new press restarts the full time, while the listeners are added only once.
    startTimer(WATCH_MS);
}

void FocusOnClick::endWatch()
{
    stopTimer();
    if (m_watching)
    {
        auto& desktop = juce::Desktop::getInstance();
        desktop.removeFocusChangeListener(this);
        desktop.removeGlobalMouseListener(this);
    }
    m_watching = false;
}
} // namespace kormi::ui
