#include "kormi/ui/TooltipWindow.h"

#include "support/MessageLoop.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

namespace
{
namespace tooltip_window_test
{
// A tip shown by hand goes with the next click anywhere in the application (the window
// listens to every click while the tip shows) and stays while the mouse does nothing.
TEST(TooltipWindow, AShownTipGoesWithAClickElsewhere)
{
    testing_support::withDesktopWindows(
        []
        {
            juce::Component window;
            juce::Component elsewhere;
            window.setBounds(0, 0, 400, 300);
            elsewhere.setBounds(300, 200, 100, 100);
            window.addAndMakeVisible(elsewhere);
            window.addToDesktop(0);
            window.setVisible(true);
            kormi::ui::TooltipWindow tips(&window, 700);

            auto* peer = window.getPeer();
            ASSERT_NE(peer, nullptr);
            auto const now = juce::Time::currentTimeMillis();
            using Source = juce::MouseInputSource;
            // The mouse over the window (a manual tip goes once the mouse is over nothing).
            peer->handleMouseEvent(Source::InputSourceType::mouse, { 50.0f, 50.0f }, {}, Source::defaultPressure,
                Source::defaultOrientation, now - 100);

            tips.displayTip(window.localPointToGlobal(juce::Point<int>(50, 50)), "A tip");
            ASSERT_TRUE(tips.isVisible());
            testing_support::pumpMessages(2 * kormi::ui::TooltipWindow::TIMER_PERIOD_MS + 50);
            EXPECT_TRUE(tips.isVisible()) << "no click: the tip stays";

            auto const at = juce::Point<float>(350.0f, 250.0f);
            peer->handleMouseEvent(Source::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                Source::defaultPressure, Source::defaultOrientation, now);
            peer->handleMouseEvent(Source::InputSourceType::mouse, at, {}, Source::defaultPressure,
                Source::defaultOrientation, now + 30);
            EXPECT_TRUE(testing_support::pumpUntil([&] { return !tips.isVisible(); }, 2000));
            window.removeFromDesktop();
        });
}
} // namespace tooltip_window_test
} // namespace
