/*
 * Takes the auxiliary window through one session over a main component made for the test: first
 * opening, painted tabs and log, fronting by view, hiding with the application, closing and
 * reopening. The fixture makes the views before the first show, so the window has something to
 * build its tabs from. The window is reached through its single instance, which goes away on close
 * and must be looked up again. The steps build on each other: the size and tab set before the
 * close are what the reopened window is checked against.
 */
#include "vantelo/ui/main/AuxiliaryWindow.h"

#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/OutputComponent.h"
#include "kormi/ui/PropertiesTree.h"
#include "kormi/ui/uidef.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"
#include "vantelo/ui/main/MainAtHome.h"

#include <gtest/gtest.h>

namespace
{
namespace auxiliary_window_test
{
using vantelo::ui::AuxiliaryWindow;

/*  The views the window finds in the application: the log console (the application's
    own), the main component's properties tree, performance view and events watcher.
*/
struct Views
{
    // Makes the main component in its constructor, so it exists before the members declared after
    // m_home are initialised.
    struct Home : testing_support::MainAtHome
    {
        Home() { makeMain(); }
    };
    // Turns the panel pointer into a reference the members can bind to; the main component has to
    // exist by then.
    static juce::Component& panel(vantelo::ui::MainViews::Panel which)
    {
        auto* view = vantelo::ui::MainComponent::panel(which);
        EXPECT_NE(view, nullptr);
        return *view;
    }
    Home m_home; // made first: the references below are its main component's
    // Owned here, unlike the three borrowed references below. Members go in reverse order, so the
    // console is destroyed before the main component.
    kormi::ui::OutputComponent console;
    juce::Component& performance = panel(vantelo::ui::MainViews::Panel::performanceView);
    juce::Component& properties = *Highlander<kormi::ui::PropertiesTree>::instance();
    juce::Component& watcher = panel(vantelo::ui::MainViews::Panel::eventsWatcher);
};

// Needs an open window with a selected tab.
juce::String front()
{
    return AuxiliaryWindow::instance()->m_tabs.getSelected()->getButtonText();
}

// First window 640 x 480 on LOG; show(view) fronts that view's tab; size and tab survive a close.
TEST(AuxiliaryWindowTest, RemembersSizeAndTabAndShowsTheAskedView)
{
    testing_support::withDesktopWindows([] {
        Views views;
        // A null view asks for no tab in particular: the first opening falls to LOG, the later one
        // to the tab remembered.
        AuxiliaryWindow::show(nullptr);
        auto* window = AuxiliaryWindow::instance();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getName(), "Auxiliary");
        EXPECT_EQ(window->getWidth(), 640);
        EXPECT_EQ(window->getHeight(), 480);
        EXPECT_EQ(front(), "LOG");
        EXPECT_TRUE(window->isAlwaysOnTop());
        juce::StringArray captions;
        for (auto* tab : window->m_tabs.getTabs())
            captions.add(tab->getButtonText());
        EXPECT_EQ(captions, juce::StringArray({ "LOG", "PERFORMANCE", "PROPERTIES", "M.EVENTS" }));

        // The window as the performer sees it: the log in front, its lines inked.
        views.console.getLogger().setText("[21:04:11:120] Loaded style Bossa Nova.sty\n"
                                          "[21:04:12:410] Audio device opened: 48000 Hz, 256 samples\n");
        auto const image = testing_support::snapshotOf(window->m_tabs, "vantelo/ui/auxiliary_window.png");
        EXPECT_EQ(image.getWidth(), 640);
        // The four tabs are 100 pixels wide and end at x = 400, so x = 620 is bare strip.
        EXPECT_EQ(image.getPixelAt(620, 5), kormi::ui::Constants::Color::TAB_HEADER) << "the strip";
        auto const orange = [](juce::Colour c) { return c == kormi::ui::Constants::Color::TAB_INDICATOR; };
        EXPECT_EQ(testing_support::boundsWhere(image, { 0, 0, 640, 36 }, orange), juce::Rectangle<int>(0, 33, 100, 3))
            << "the indicator under LOG";
        for (int cell = 0; cell < 4; ++cell)
        {
            // The inset keeps the cell's edges and the indicator's rows out of the count: cell 2
            // covers x 202 to 297 and y 2 to 29.
            juce::Rectangle<int> const caption(cell * 100 + 2, 2, 96, 28);
            EXPECT_GT(
                testing_support::countWhere(
                    image, caption,
                    [](juce::Colour c) { return testing_support::isInk(c, kormi::ui::Constants::Color::TAB_HEADER); }),
                15)
                << "caption " << cell;
        }
        auto const lines = juce::Rectangle<int>(0, 36, 640, 60);
        // Sampled far below the two log lines, so ink is judged against the background actually
        // painted.
        auto const paper = image.getPixelAt(630, 300);
        EXPECT_GT(testing_support::countWhere(image, lines,
                                              [paper](juce::Colour c) { return testing_support::isInk(c, paper); }),
                  200)
            << "the log's lines";

        AuxiliaryWindow::show(&views.watcher);
        EXPECT_EQ(AuxiliaryWindow::instance(), window);
        EXPECT_EQ(front(), "M.EVENTS");
        // A component that is none of the window's views leaves the front tab as it was.
        juce::Component foreign;
        AuxiliaryWindow::show(&foreign);
        EXPECT_EQ(front(), "M.EVENTS");

        // While the application is inactive the window is hidden; it comes back with it.
        kormi::ui::onApplicationActivityChanged(false);
        EXPECT_FALSE(window->isVisible());
        kormi::ui::onApplicationActivityChanged(true);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->isAlwaysOnTop());

        // Tab and size both move away from LOG and 640 x 480, so the values found after reopening
        // cannot be the defaults.
        AuxiliaryWindow::show(&views.properties);
        window->setSize(800, 600);
        // Closing ends this window's life; the pointer is not used again until it is fetched anew
        // after the next show.
        window->closeButtonPressed();
        EXPECT_EQ(AuxiliaryWindow::instance(), nullptr);
        EXPECT_EQ(views.properties.getParentComponent(), nullptr) << "borrowed views come back free";

        AuxiliaryWindow::show(nullptr);
        window = AuxiliaryWindow::instance();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getWidth(), 800);
        EXPECT_EQ(window->getHeight(), 600);
        EXPECT_EQ(front(), "PROPERTIES");
        // Deleted while the views it borrows are still alive, as they go at the end of this
        // lambda.
        delete window;
    });
}
} // namespace auxiliary_window_test
} // namespace
