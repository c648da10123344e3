#include "vantelo/ui/main/ViewServices.h"

#include "support/MessageLoop.h"
#include "support/XServer.h"
#include "support/ui/RecordingServices.h"

#include <gtest/gtest.h>

namespace
{
namespace view_services_test
{
// The desktop's own window (the toolkit's helper, which sizes it): titled, modal; what it
// shows asks the services that showed it; the content's modal result reaches done once it
// has closed.
TEST(ViewServicesWindow, ShowsContentInAWindowOfItsOwn)
{
    testing_support::withDesktopWindows([] {
        testing_support::RecordingServices services;
        auto* content = new juce::Component();
        juce::Component::SafePointer<juce::Component> safe(content);
        int answer = -1;
        services.vantelo::ui::ViewServices::showWindow(content, "Probe Window", 320, 200, false,
                                                       [&answer](int result) { answer = result; });
        ASSERT_NE(safe, nullptr);
        auto* window = content->getTopLevelComponent();
        ASSERT_NE(window, content);
        EXPECT_EQ(window->getName(), "Probe Window");
        EXPECT_TRUE(window->isCurrentlyModal());
        EXPECT_EQ(&vantelo::ui::ViewServices::of(content), static_cast<vantelo::ui::ViewServices*>(&services));

        window->exitModalState(3);
        EXPECT_TRUE(testing_support::pumpUntil([&] { return answer != -1; }, 2000));
        EXPECT_EQ(answer, 3);
        EXPECT_TRUE(testing_support::pumpUntil([&] { return safe == nullptr; }, 2000)) << "the window owns its content";
    });
}
} // namespace view_services_test
} // namespace
