/*
 * Drives the auxiliary window through opening, switching tabs, closing and opening again. The
 * window shows components it does not own, which it gets from a static source function, so they
 * have to outlive it. Size and selected tab must carry over from one window object to the next.
 */
#include "vantelo/ui/AuxiliaryWindow.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

namespace
{
namespace auxiliary_window_test
{
using vantelo::ui::AuxiliaryWindow;

struct Views
{
    Views()
    {
        // The function captures this, so the destructor has to clear it before the components are
        // gone.
        AuxiliaryWindow::m_viewsSource_S = [this] { return AuxiliaryWindow::Views { &log, &performance, &properties, &watcher }; };
    }
    ~Views() { AuxiliaryWindow::m_viewsSource_S = nullptr; }
    juce::Component log { "log" }, performance { "performance" }, properties { "properties" }, watcher { "watcher" };
};

// Needs an open window with a selected tab, as neither pointer is checked.
juce::String front() { return AuxiliaryWindow::instance()->m_tabs.getSelected()->getButtonText(); }

// First window 640 x 480 on LOG; show(view) fronts that view's tab; size and tab survive a close.
TEST(AuxiliaryWindowTest, RemembersSizeAndTabAndShowsTheAskedView)
{
    testing_support::withDesktopWindows(
        []
        {
            Views views;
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

            AuxiliaryWindow::show(&views.watcher);
            EXPECT_EQ(AuxiliaryWindow::instance(), window);
            EXPECT_EQ(front(), "M.EVENTS");
            // A component that is not one of the four views leaves the selected tab as it is.
            juce::Component foreign;
            AuxiliaryWindow::show(&foreign);
            EXPECT_EQ(front(), "M.EVENTS");

            auto const image = testing_support::snapshotOf(*window, "vantelo/ui/auxiliary_window.png");
            EXPECT_EQ(image.getWidth(), 640);

            // Picks a tab and a size that differ from the first-time ones, so that remembered
            // values can be told from defaults.
            AuxiliaryWindow::show(&views.properties);
            window->setSize(800, 600);
            window->closeButtonPressed();
            EXPECT_EQ(AuxiliaryWindow::instance(), nullptr);
            EXPECT_EQ(views.properties.getParentComponent(), nullptr) << "borrowed views come back free";

            AuxiliaryWindow::show(nullptr);
            // Closing destroyed the old window, so the pointer is fetched again.
            window = AuxiliaryWindow::instance();
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->getWidth(), 800);
            EXPECT_EQ(window->getHeight(), 600);
            EXPECT_EQ(front(), "PROPERTIES");
            // The window goes before views does, while the components it shows still exist.
            delete window;
        });
}
} // namespace auxiliary_window_test
} // namespace
