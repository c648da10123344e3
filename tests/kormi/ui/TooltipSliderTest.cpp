/*
 * Drives the slider's mouse handlers with hand-made events and checks the value tip that the
 * slider shows through the TooltipWindow it points to. The early tests use a panel that is not on
 * the desktop, with the tip window as its child; the later ones open real windows on a private
 * display, because focus, modal components and clicks need a native peer. A press reads the live
 * system pointer for the tip's position, so the pointer has to be warped before the press event is
 * sent. The tip window's m_holdMs decides how long a tip stays: it is -1 during a drag, a positive
 * time runs out, and the timer brings it back to 0. Hiding often happens on a later tick, hence
 * the waits with a time limit.
 */
#include "kormi/ui/Knob.h"
#include "kormi/ui/TooltipSlider.h"
#include "kormi/ui/TooltipWindow.h"

#include "support/MessageLoop.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

namespace
{
namespace tooltip_slider_test
{
using kormi::ui::Knob;
using kormi::ui::TooltipSlider;
using kormi::ui::TooltipWindow;
using testing_support::pumpMessages;
using testing_support::pumpUntil;

// Both positions are relative to c, which is the event's target and its originator. Handlers are
// called with the result directly, so the desktop's mouse source does not learn of the press: its
// live position and buttons stay as they were.
juce::MouseEvent mouseEvent(juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods,
                            juce::Point<float> downPos, bool dragged)
{
    auto const now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &c, &c, now, downPos, now, 1, dragged);
}

juce::ModifierKeys const left { juce::ModifierKeys::leftButtonModifier };
juce::ModifierKeys const right { juce::ModifierKeys::rightButtonModifier };

/** Puts the system pointer at a screen point (the slider reads the live pointer). */
bool warpPointer(juce::Point<int> screen)
{
    juce::Desktop::setMousePosition(screen);
    // The move may reach the mouse source later than the call, so the position is polled. False
    // means the pointer did not arrive within two seconds, and a press would then put its tip in
    // the wrong place.
    return pumpUntil(
        [&] { return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt() == screen; },
        2000);
}

// A panel off the desktop at (0, 0): its local points are screen points. The tip window
// is its child, so nothing needs a desktop window.
struct Panel
{
    juce::Component panel;
    TooltipWindow tip { &panel };
    Knob knob { juce::Slider::NoTextBox, 7 };

    Panel()
    {
        panel.setBounds(0, 0, 400, 300);
        panel.addAndMakeVisible(knob);
        knob.setBounds(100, 100, 48, 48);
        // Steps of 1 keep the value whole, so the tip text can be compared with a plain integer
        // such as "50".
        knob.setRange(0.0, 100.0, 1.0);
        knob.setValue(50.0, juce::dontSendNotification);
        knob.m_pTooltipWindow = &tip;
    }

    // Asks the look-and-feel for the bounds rather than using fixed numbers, since the size
    // depends on the font. It reads the current tip text, so it is meaningful just while a tip is
    // showing.
    juce::Rectangle<int> expectedTipBounds(juce::Point<int> at) const
    {
        return tip.getLookAndFeel().getTooltipBounds(tip.getTipText(), at, panel.getLocalBounds());
    }
};

TEST(TooltipSlider, ValueTipFollowsALeftDragOnly)
{
    Panel p;
    // The knob sits at (100, 100), so screen point (124, 124) is the same spot as the local press
    // point (24, 24).
    ASSERT_TRUE(warpPointer({ 124, 124 }));
    juce::Point<float> const press { 24.0f, 24.0f };

    // Hover state for look-and-feels.
    p.knob.mouseEnter(mouseEvent(p.knob, press, {}, press, false));
    EXPECT_TRUE(p.knob.m_mouseOver);
    p.knob.mouseExit(mouseEvent(p.knob, press, {}, press, false));
    EXPECT_FALSE(p.knob.m_mouseOver);

    // The right button goes through the whole gesture, press, drag and release, since a drag could
    // change the value even if the press did nothing.
    p.knob.mouseDown(mouseEvent(p.knob, press, right, press, false));
    p.knob.mouseDrag(mouseEvent(p.knob, press + juce::Point<float>(30, -30), right, press, true));
    p.knob.mouseUp(mouseEvent(p.knob, press + juce::Point<float>(30, -30), right, press, true));
    EXPECT_FALSE(p.tip.isVisible()) << "right press: no tip";
    EXPECT_EQ(p.knob.getValue(), 50.0) << "right press: no change";
    EXPECT_FALSE(p.knob.m_tipPosition.has_value());

    p.knob.mouseDown(mouseEvent(p.knob, press, left, press, false));
    ASSERT_TRUE(p.tip.isVisible());
    EXPECT_EQ(p.knob.m_tipPosition, juce::Point<int>(124, 140)) << "16 px below the press";
    EXPECT_EQ(p.tip.getTipText(), "50");
    EXPECT_EQ(p.tip.getBounds(), p.expectedTipBounds({ 124, 140 }));
    // -1 holds the tip for as long as the drag lasts; with 0 the tip window's usual hover rules
    // would apply to it.
    EXPECT_EQ(p.tip.m_holdMs, -1);

    p.knob.mouseDrag(mouseEvent(p.knob, press + juce::Point<float>(25, -25), left, press, true));
    EXPECT_GT(p.knob.getValue(), 50.0);
    EXPECT_EQ(p.tip.getTipText(), juce::String((int) p.knob.getValue()));
    // The text may have changed width, so the bounds are worked out again, but around the same
    // anchor as before the drag.
    EXPECT_EQ(p.tip.getBounds(), p.expectedTipBounds({ 124, 140 })) << "the tip stays where the press put it";

    // Released: hidden, and hover tips work again from the next tick.
    p.knob.mouseUp(mouseEvent(p.knob, press + juce::Point<float>(25, -25), left, press, true));
    EXPECT_FALSE(p.tip.isVisible());
    EXPECT_FALSE(p.knob.m_tipPosition.has_value());
    // The release hides the tip at once, while the hold is cleared by the timer, so this has to
    // wait for a tick.
    EXPECT_TRUE(pumpUntil([&] { return p.tip.m_holdMs == 0; }, 2000));

    // Disabled during the drag: the release still takes the tip away.
    p.knob.mouseDown(mouseEvent(p.knob, press, left, press, false));
    ASSERT_TRUE(p.tip.isVisible());
    // Disabling the panel disables the knob too, because a component counts as enabled only if its
    // parents are.
    p.panel.setEnabled(false);
    p.knob.mouseUp(mouseEvent(p.knob, press, left, press, false));
    EXPECT_FALSE(p.tip.isVisible());
    p.panel.setEnabled(true);

    // A right drag after a left one still changes nothing (the slider must not reuse
    // the finished left drag).
    auto const value = p.knob.getValue();
    p.knob.mouseDown(mouseEvent(p.knob, press, right, press, false));
    p.knob.mouseDrag(mouseEvent(p.knob, press + juce::Point<float>(40, -40), right, press, true));
    p.knob.mouseUp(mouseEvent(p.knob, press + juce::Point<float>(40, -40), right, press, true));
    EXPECT_EQ(p.knob.getValue(), value);
    EXPECT_FALSE(p.tip.isVisible());
}

// One row of the offset table: a slider style and the distance from the pointer to the tip's
// anchor.
struct OffsetCase
{
    juce::Slider::SliderStyle style;
    juce::Point<int> offset;
};

TEST(TooltipSlider, TipOffsetByStyleAndRangeText)
{
    // Horizontal styles put the tip 7 px below the pointer and vertical ones 7 px to its right,
    // beside the track in both cases. Rotary styles use 16 px below, and the button style has no
    // offset.
    OffsetCase const table[] = {
        { juce::Slider::LinearHorizontal, { 0, 7 } },
        { juce::Slider::LinearBar, { 0, 7 } },
        { juce::Slider::TwoValueHorizontal, { 0, 7 } },
        { juce::Slider::ThreeValueHorizontal, { 0, 7 } },
        { juce::Slider::LinearVertical, { 7, 0 } },
        { juce::Slider::LinearBarVertical, { 7, 0 } },
        { juce::Slider::TwoValueVertical, { 7, 0 } },
        { juce::Slider::ThreeValueVertical, { 7, 0 } },
        { juce::Slider::Rotary, { 0, 16 } },
        { juce::Slider::RotaryHorizontalDrag, { 0, 16 } },
        { juce::Slider::RotaryVerticalDrag, { 0, 16 } },
        { juce::Slider::RotaryHorizontalVerticalDrag, { 0, 16 } },
        { juce::Slider::IncDecButtons, { 0, 0 } },
    };
    for (auto const& c : table)
        EXPECT_EQ(TooltipSlider::tipOffset(c.style), c.offset) << (int) c.style;

    juce::Component panel;
    panel.setBounds(0, 0, 400, 300);
    TooltipWindow tip(&panel);
    // Three thumbs: minimum 20, main value 50 and maximum 80. With a range formatter set, the tip
    // is built from the outer two.
    TooltipSlider range(juce::Slider::ThreeValueHorizontal, juce::Slider::NoTextBox);
    panel.addAndMakeVisible(range);
    range.setBounds(50, 50, 200, 20);
    range.setRange(0, 100, 1);
    range.setMinAndMaxValues(20, 80, juce::dontSendNotification);
    range.setValue(50, juce::dontSendNotification);
    range.m_rangeFormatter = [](double lo, double hi) { return juce::String(lo) + " to " + juce::String(hi); };
    range.m_pTooltipWindow = &tip;
    // Local (40, 10) in a slider placed at (50, 50) is screen (90, 60). The horizontal offset of 7
    // then gives the anchor (90, 67).
    ASSERT_TRUE(warpPointer({ 90, 60 }));

    range.mouseDown(mouseEvent(range, { 40, 10 }, left, { 40, 10 }, false));
    EXPECT_EQ(range.m_tipPosition, juce::Point<int>(90, 67));
    // The press may have moved the nearer thumb (reported asynchronously); the tip
    // then shows the thumbs as they are.
    pumpMessages(50);
    auto const thumbs = tip.getTipText();
    EXPECT_EQ(thumbs, range.m_rangeFormatter(range.getMinValue(), range.getMaxValue()));
    // The synchronous notification updates the tip before the call returns, so the text can be
    // checked without running the message loop. An unchanged text shows that the main thumb plays
    // no part in it.
    range.setValue(33, juce::sendNotificationSync);
    EXPECT_EQ(tip.getTipText(), thumbs) << "the main value is not the range";
    range.setMinValue(25, juce::sendNotificationSync);
    EXPECT_EQ(tip.getTipText(), "25 to 80");
    range.setMaxValue(70, juce::sendNotificationSync);
    EXPECT_EQ(tip.getTipText(), "25 to 70");
    range.mouseUp(mouseEvent(range, { 40, 10 }, left, { 40, 10 }, false));
    EXPECT_FALSE(tip.isVisible());

    // Without a window, or disabled, a plain slider.
    range.m_pTooltipWindow = nullptr;
    // With no tip window the press must leave m_tipPosition empty, since that is what marks a tip
    // as being shown by this slider.
    range.mouseDown(mouseEvent(range, { 40, 10 }, left, { 40, 10 }, false));
    EXPECT_FALSE(range.m_tipPosition.has_value());
    range.mouseUp(mouseEvent(range, { 40, 10 }, left, { 40, 10 }, false));
    range.m_pTooltipWindow = &tip;
    // The window pointer is set again first, so that the disabled state is the sole reason for no
    // tip.
    panel.setEnabled(false);
    range.mouseDown(mouseEvent(range, { 40, 10 }, left, { 40, 10 }, false));
    EXPECT_FALSE(tip.isVisible());
}

// A whole number of timer periods: gone between 2.95 and about 3.1 s.
TEST(TooltipWindow, HeldTipHidesItselfAfterItsTime)
{
    juce::Component panel;
    panel.setBounds(0, 0, 400, 300);
    TooltipWindow tip(&panel);
    // The hold is set before the tip is shown, so the countdown covers the whole time on screen.
    tip.m_holdMs = 3000;
    auto const start = juce::Time::getMillisecondCounter();
    tip.displayTip({ 100, 100 }, "Three seconds");
    ASSERT_TRUE(tip.isVisible());
    pumpMessages(2800);
    EXPECT_TRUE(tip.isVisible());
    EXPECT_TRUE(pumpUntil([&] { return !tip.isVisible(); }, 2000));
    // The counter is unsigned, so the difference stays right even if it wraps during the wait. The
    // bound sits 50 ms under the hold to leave room for timer jitter.
    EXPECT_GE(juce::Time::getMillisecondCounter() - start, 2950u);
    EXPECT_EQ(tip.m_holdMs, 0);
    EXPECT_TRUE(tip.getTipText().isEmpty());
}

// A negative value other than -1 lets the next tick take the tip away; -1 keeps it.
TEST(TooltipWindow, NegativeHoldsKeepOrDropTheTip)
{
    juce::Component panel;
    panel.setBounds(0, 0, 400, 300);
    TooltipWindow tip(&panel);
    tip.m_holdMs = -1;
    tip.displayTip({ 100, 100 }, "Held");
    // Three periods give the timer several chances to drop the tip, so one that is still visible
    // was really held.
    pumpMessages(3 * TooltipWindow::TIMER_PERIOD_MS);
    EXPECT_TRUE(tip.isVisible());
    // Changed while the tip is up: the timer looks at the hold on its ticks, so there is no need
    // to show the tip again. Two periods plus 100 ms is time enough for the next tick.
    tip.m_holdMs = -7;
    EXPECT_TRUE(pumpUntil([&] { return !tip.isVisible(); }, 2 * TooltipWindow::TIMER_PERIOD_MS + 100));
    EXPECT_EQ(tip.m_holdMs, 0);
}

// Desktop windows from here: a window with the knob, a text field and the tip window
// as a desktop window of its own.
struct Window : juce::Component
{
    // Built without a parent, so the tip opens as its own desktop window in screen coordinates. It
    // comes before the knob, which points to it and must be destroyed first.
    TooltipWindow tip;
    Knob knob { juce::Slider::NoTextBox, 7 };
    juce::TextEditor field;

    Window()
    {
        addAndMakeVisible(knob);
        addAndMakeVisible(field);
        knob.setBounds(10, 10, 48, 48);
        knob.setRange(0.0, 100.0, 1.0);
        knob.setValue(50.0, juce::dontSendNotification);
        knob.m_pTooltipWindow = &tip;
        field.setBounds(80, 10, 100, 24);
        setBounds(100, 100, 300, 100);
        // Creates the native peer that the tests send mouse events through. With no style flags
        // there is no title bar, so peer positions equal the window's local ones.
        addToDesktop(0);
        setVisible(true);
    }
    // Takes the native window down while the knob, the field and the tip window still exist;
    // members are destroyed after this body.
    ~Window() override { removeFromDesktop(); }

    // Starts a left drag at the knob's centre: local (24, 24) plus the knob's offset of 10 is (34,
    // 34) in the window. A failed ASSERT leaves just this function, and the calling test goes on.
    void press()
    {
        ASSERT_TRUE(warpPointer(localPointToGlobal(juce::Point<int>(34, 34))));
        knob.mouseDown(mouseEvent(knob, { 24, 24 }, left, { 24, 24 }, false));
        ASSERT_TRUE(tip.isVisible());
    }
};

// Each part starts a drag with press and then ends it without calling the knob's mouseUp, so the
// tip has to go for another reason. The parts share one window, so each must leave it ready for
// the next press.
TEST(TooltipSlider, InterruptedDragLeavesNoTip)
{
    testing_support::withPrivateDisplay([] {
        Window w;
        // Another component takes the keyboard focus mid-drag.
        w.press();
        w.field.grabKeyboardFocus();
        EXPECT_TRUE(pumpUntil([&] { return !w.tip.isVisible(); }, 2000)) << "focus moved";
        EXPECT_FALSE(w.knob.m_tipPosition.has_value());

        // A modal component opens over it. Until then the drag keeps its tip, even
        // with the pointer off the application.
        w.press();
        // The window covers x 100 to 400 and y 100 to 200, so this point is well outside it.
        ASSERT_TRUE(warpPointer({ 1200, 1000 }));
        pumpMessages(3 * TooltipWindow::TIMER_PERIOD_MS);
        EXPECT_TRUE(w.tip.isVisible()) << "a drag left alone keeps its tip";
        juce::Component modal;
        modal.setBounds(500, 500, 50, 50);
        modal.addToDesktop(0);
        modal.setVisible(true);
        // Passing false leaves the keyboard focus alone, so the modal state itself is what ends
        // the drag here, not the focus change tested above.
        modal.enterModalState(false);
        EXPECT_TRUE(pumpUntil([&] { return !w.tip.isVisible(); }, 2000)) << "modal opened";
        modal.exitModalState(0);
        modal.removeFromDesktop();
        // Lets the messages from closing the modal component arrive, so that they cannot disturb
        // the next press.
        pumpMessages(50);

        // The button comes up over another component.
        w.press();
        w.field.mouseUp(mouseEvent(w.field, { 5, 5 }, left, { 5, 5 }, false));
        auto& peer = *w.getPeer();
        // A press and a release through the peer at (120, 20), inside the field at x 80 to 180.
        // They put the real mouse source through button down and button up while the knob hears of
        // neither.
        peer.handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, { 120.0f, 20.0f }, left,
                              juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                              juce::Time::currentTimeMillis());
        peer.handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, { 120.0f, 20.0f }, juce::ModifierKeys(),
                              juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                              juce::Time::currentTimeMillis());
        EXPECT_TRUE(pumpUntil([&] { return !w.tip.isVisible(); }, 2000)) << "released elsewhere";
    });
}

// Moves the mouse in both places that matter: the warp sets the system pointer, and the event
// through the peer tells JUCE which component is now under it. The window must be on the desktop,
// or there is no peer.
void moveMouse(juce::Component& window, juce::Point<int> local)
{
    ASSERT_TRUE(warpPointer(window.localPointToGlobal(local)));
    window.getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, local.toFloat(),
                                       juce::ModifierKeys(), juce::MouseInputSource::defaultPressure,
                                       juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
}

// Hover tips still work as JUCE's tooltip window shows them.
TEST(TooltipWindow, HoverTipAfterTheDelayGoneOffTheComponent)
{
    testing_support::withPrivateDisplay([] {
        Window w;
        // Declared after the window, so it is destroyed first and takes itself out of the window's
        // children.
        juce::TextButton button("Save");
        button.setTooltip("Save the style");
        w.addAndMakeVisible(button);
        button.setBounds(200, 10, 80, 30);
        w.tip.setMillisecondsBeforeTipAppears(100);
        // Hover tips are for the foreground application only: take the X focus, and take
        // it back while waiting (the tests of a parallel run share one X server).
        auto const holdFocus = [&] {
            // Asks for the focus only when it is missing, then reports the state as it is now. The
            // request may take effect later, so callers poll this function instead of trusting a
            // single call.
            if (!juce::Process::isForegroundProcess())
                w.toFront(true);
            return juce::Process::isForegroundProcess();
        };
        ASSERT_TRUE(pumpUntil(holdFocus, 10000));

        // Inside the button, which spans x 200 to 280 and y 10 to 40. The later move to y 80 is
        // still in the window but over no component with a tooltip.
        moveMouse(w, { 240, 25 });
        ASSERT_TRUE(pumpUntil([&] { return holdFocus() && w.tip.isVisible(); }, 10000));
        EXPECT_EQ(w.tip.getTipText(), "Save the style");
        moveMouse(w, { 240, 80 });
        EXPECT_TRUE(pumpUntil([&] { return !w.tip.isVisible(); }, 3000));
    });
}

TEST(TooltipWindow, IgnoredClicksKeepAManualTip)
{
    testing_support::withPrivateDisplay([] {
        Window w;
        // The mouse must be over a component before the tip is shown, or the tip would go away by
        // itself and the click would prove nothing.
        ASSERT_TRUE(warpPointer(w.localPointToGlobal(juce::Point<int>(120, 20))));
        w.getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, { 120.0f, 20.0f },
                                      juce::ModifierKeys(), juce::MouseInputSource::defaultPressure,
                                      juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        auto const at = w.localPointToGlobal(juce::Point<int>(120, 40));
        // The dismissing case runs first and ends with the tip hidden, so the second pass starts
        // clean; the ignoring case hides its tip by hand.
        for (bool ignore : { false, true })
        {
            // With a hold of 0 neither a countdown nor a permanent hold is active, so the click is
            // what decides.
            w.tip.m_holdMs = 0;
            w.tip.m_ignoreClicks = ignore;
            w.tip.displayTip(at, "Manual");
            pumpMessages(300);
            ASSERT_TRUE(w.tip.isVisible()) << "a manual tip stays while the mouse is over a component";
            // A click on the field, through the window as the mouse sends it: the tip
            // hears it as a listener to every click while it shows.
            auto const now = juce::Time::currentTimeMillis();
            // The first pass sends the button down and the second, with empty modifiers, sends it
            // up 30 ms later, which together make one click.
            for (auto const mods : { left, juce::ModifierKeys() })
                w.getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, { 120.0f, 20.0f }, mods,
                                              juce::MouseInputSource::defaultPressure,
                                              juce::MouseInputSource::defaultOrientation,
                                              now + (mods.isAnyMouseButtonDown() ? 0 : 30));
            if (ignore)
            {
                // Staying visible can be shown only by waiting the time out; the other branch may
                // stop as soon as the tip is gone.
                pumpMessages(500);
                EXPECT_TRUE(w.tip.isVisible()) << "clicks ignored";
                w.tip.hideTip();
            }
            else
            {
                EXPECT_TRUE(pumpUntil([&] { return !w.tip.isVisible(); }, 2000)) << "a click dismisses it";
            }
        }
    });
}
} // namespace tooltip_slider_test
} // namespace
