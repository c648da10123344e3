/*
 * Shows one tip at a time, either found by polling the component under the mouse on a timer or
 * handed in through displayTip. Both ways meet in showTip, which places the window and registers a
 * global mouse listener; hideTip undoes both. Clicks and wheel moves just set a flag, which
 * followMouse acts on at a later tick. On each tick m_holdMs picks between the hover logic,
 * waiting and counting down.
 */
#include "kormi/ui/TooltipWindow.h"

namespace kormi::ui
{
namespace
{
// A mouse that moved further than this between ticks restarts the hover delay.
constexpr float QUICK_MOVE_DISTANCE = 12.0f;
// After a tip was hidden, another one under the mouse shows at once for this long.
constexpr juce::uint32 RESHOW_WINDOW_MS = 500;
} // namespace

TooltipWindow::TooltipWindow(juce::Component* parent, int millisecondsBeforeTipAppears)
    : juce::Component("tooltip"), m_delayMs(millisecondsBeforeTipAppears)
{
    setAlwaysOnTop(true);
    setOpaque(true);
    setAccessible(false);
    if (parent != nullptr)
        parent->addChildComponent(this);

    // The clicks that dismiss a tip are listened for only while one shows: a global
    // mouse listener keeps the desktop's 100 ms mouse poll running.
    if (juce::Desktop::getInstance().getMainMouseSource().canHover())
        startTimer(TIMER_PERIOD_MS);
}

TooltipWindow::~TooltipWindow()
{
    // hideTip returns early when the window is not visible, so the listener is removed once more
    // here whatever the state.
    hideTip();
    juce::Desktop::getInstance().removeGlobalMouseListener(this);
}

void TooltipWindow::paint(juce::Graphics& g)
{
    getLookAndFeel().drawTooltip(g, m_tipShowing, getWidth(), getHeight());
}

void TooltipWindow::mouseEnter(juce::MouseEvent const& e)
{
    // As a global listener the window also hears the mouse enter other components. Only entering
    // the tip itself hides it, even a tip held by m_holdMs.
    if (e.eventComponent == this)
        hideTip();
}

// A global listener while the tip shows: this sees every click in the application, not
// only clicks on the tip itself (the window ignores clicks as a desktop window).
void TooltipWindow::mouseDown(juce::MouseEvent const&)
{
    if (m_ignoreClicks)
        return;
    if (isVisible())
        m_dismissalMouseEventOccurred = true;
}

void TooltipWindow::mouseWheelMove(juce::MouseEvent const&, juce::MouseWheelDetails const&)
{
    if (isVisible() && !m_ignoreClicks)
        m_dismissalMouseEventOccurred = true;
}

void TooltipWindow::displayTip(juce::Point<int> screenPos, juce::String const& tip)
{
    jassert(tip.isNotEmpty());
    showTip(screenPos, tip, true);
}

void TooltipWindow::showTip(juce::Point<int> screenPos, juce::String const& tip, bool manually)
{
    // Moving and showing the window can call back into this class; while the flag is set, nested
    // showTip and hideTip calls do nothing.
    if (m_reentrant)
        return;
    juce::ScopedValueSetter<bool> const guard(m_reentrant, true, false);

    if (m_tipShowing != tip)
    {
        m_tipShowing = tip;
        repaint();
    }

    if (auto* parent = getParentComponent())
    {
        setBounds(getLookAndFeel().getTooltipBounds(tip, parent->getLocalPoint(nullptr, screenPos),
                                                    parent->getLocalBounds()));
        setVisible(true);
    }
    else
    {
        auto const* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(screenPos);
        auto const area = display != nullptr ? display->userArea : juce::Rectangle<int>(0, 0, 1 << 14, 1 << 14);
        setBounds(getLookAndFeel().getTooltipBounds(tip, screenPos, area));
        setVisible(true);
        addToDesktop(juce::ComponentPeer::windowHasDropShadow | juce::ComponentPeer::windowIsTemporary
                     | juce::ComponentPeer::windowIgnoresKeyPresses | juce::ComponentPeer::windowIgnoresMouseClicks);
    }

    toFront(false);
    // Adding the same listener twice has no effect, so a tip replaced while visible needs no
    // removal first.
    juce::Desktop::getInstance().addGlobalMouseListener(this);
    // An empty m_manualTip marks a hover tip, which followMouse may replace.
    m_manualTip = manually ? tip : juce::String();
    m_dismissalMouseEventOccurred = false;
}

void TooltipWindow::hideTip()
{
    if (!isVisible() || m_reentrant)
        return;
    m_tipShowing = {};
    m_manualTip = {};
    m_dismissalMouseEventOccurred = false;
    juce::Desktop::getInstance().removeGlobalMouseListener(this);
    removeFromDesktop();
    setVisible(false);
    m_lastHideTime = juce::Time::getApproximateMillisecondCounter();
}

void TooltipWindow::timerCallback()
{
    tellTick();
    if (!isVisible())
    {
        m_holdMs = 0;
        followMouse();
    }
    else if (m_holdMs == -1)
    {
    }
    else if (m_holdMs == 0)
    {
        followMouse();
    }
    else
    {
        // With an interval of 128 ms a hold of 300 goes to 172, 44 and -84, so the tip hides on
        // the third tick.
        m_holdMs -= getTimerInterval();
        if (m_holdMs <= 0)
        {
            m_holdMs = 0;
            hideTip();
        }
    }
}

juce::String TooltipWindow::getTipFor(juce::Component& c) const
{
    // There is no text while another application is in front, a mouse button is down or a modal
    // component blocks c; followMouse treats that like a component without a tip.
    if (juce::Process::isForegroundProcess() && !juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        if (auto* client = dynamic_cast<juce::TooltipClient*>(&c))
            if (!c.isCurrentlyBlockedByAnotherModalComponent())
                return client->getTooltip();
    return {};
}

void TooltipWindow::followMouse()
{
    auto const mouseSource = juce::Desktop::getInstance().getMainMouseSource();
    auto* newComp = mouseSource.isTouch() ? nullptr : mouseSource.getComponentUnderMouse();

    if (m_manualTip.isNotEmpty())
    {
        if (m_dismissalMouseEventOccurred || newComp == nullptr)
            hideTip();
        return;
    }

    // As a child of a parent, the window ignores components in other native windows and leaves its
    // state untouched.
    if (!(newComp == nullptr || getParentComponent() == nullptr || newComp->getPeer() == getPeer()))
        return;

    auto const newTip = newComp != nullptr ? getTipFor(*newComp) : juce::String();
    auto const mousePos = mouseSource.getScreenPosition();
    bool const movedQuickly = mousePos.getDistanceFrom(m_lastMousePos) > QUICK_MOVE_DISTANCE;
    m_lastMousePos = mousePos;

    bool const tipChanged = newTip != m_lastTipUnderMouse || newComp != m_lastComponentUnderMouse.getComponent();
    auto const now = juce::Time::getApproximateMillisecondCounter();
    m_lastComponentUnderMouse = newComp;
    m_lastTipUnderMouse = newTip;

    // With a delay of 700 ms, a change at 1000 lets a tip appear on the first tick after 1700.
    if (tipChanged || m_dismissalMouseEventOccurred || movedQuickly)
        m_lastCompChangeTime = now;

    auto const show = [&] {
        // m_lastMousePos already holds the current position here: a pointer still resting where it
        // was last pressed gets no tip.
        if (mouseSource.getLastMouseDownPosition() != m_lastMousePos)
            showTip(mousePos.roundToInt(), newTip, false);
    };

    // After a hide at 2000 ms, a changed tip skips the delay until 2500.
    if (isVisible() || now < m_lastHideTime + RESHOW_WINDOW_MS)
    {
        if (newComp == nullptr || m_dismissalMouseEventOccurred || newTip.isEmpty())
            hideTip();
        else if (tipChanged)
            show();
    }
    else if (newTip.isNotEmpty() && newTip != m_tipShowing && now > m_lastCompChangeTime + (juce::uint32) m_delayMs)
    {
        show();
    }
}
} // namespace kormi::ui
