#include "kormi/ui/uiUtils.h"
#include "kormi/ui/uidef.h"

#include "support/MessageLoop.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
namespace ui_utils_test
{
using testing_support::pumpMessages;
using testing_support::pumpUntil;

enum class Target
{
    null,
    live,
    deletedBeforeDelivery
};

struct HelperCase
{
    char const* what;
    bool fromOtherThread;
    Target target;
    int expectedRuns;
    bool runsBeforeReturn;
};

// Posts a marker behind the call from the same thread: once the marker has run, the
// call's own message (if any) has been delivered too.
TEST(SafeCallback, RunsOnTheMessageThreadOnlyForALiveComponent)
{
    HelperCase const table[] = {
        { "message thread, null", false, Target::null, 1, true },
        { "message thread, live", false, Target::live, 1, true },
        { "other thread, null", true, Target::null, 0, false },
        { "other thread, live", true, Target::live, 1, false },
        { "other thread, deleted before delivery", true, Target::deletedBeforeDelivery, 0, false },
    };
    for (auto const& c : table)
    {
        auto component = std::make_unique<juce::Component>();
        juce::Component* target = c.target == Target::null ? nullptr : component.get();
        std::atomic<int> runs { 0 }, runsOffMessageThread { 0 };
        std::atomic<bool> returned { false }, ranBeforeReturn { false }, marker { false };
        auto fn = [&] {
            ++runs;
            if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
                ++runsOffMessageThread;
            if (!returned)
                ranBeforeReturn = true;
        };

        if (c.fromOtherThread)
        {
            std::thread caller([&] {
                kormi::ui::safeCallbackOnMessageThread(target, fn);
                returned = true;
                juce::MessageManager::callAsync([&] { marker = true; });
            });
            caller.join();
            if (c.target == Target::deletedBeforeDelivery)
                component.reset();
            ASSERT_TRUE(pumpUntil([&] { return marker.load(); }, 5000)) << c.what;
        }
        else
        {
            kormi::ui::safeCallbackOnMessageThread(target, fn);
            returned = true;
        }
        EXPECT_EQ(runs.load(), c.expectedRuns) << c.what;
        EXPECT_EQ(ranBeforeReturn.load(), c.runsBeforeReturn) << c.what;
        EXPECT_EQ(runsOffMessageThread.load(), 0) << c.what;
    }
}

TEST(SafeCallback, RepaintFromAnotherThreadNeverTouchesADeletedComponent)
{
    struct Painted : juce::Component
    {
        void paint(juce::Graphics&) override {}
    };
    Painted live;
    live.setBounds(0, 0, 20, 20);
    std::atomic<bool> marker { false };
    std::thread caller([&] {
        kormi::ui::safeRepaint(&live);
        juce::MessageManager::callAsync([&] { marker = true; });
    });
    caller.join();
    EXPECT_TRUE(pumpUntil([&] { return marker.load(); }, 5000));

    auto doomed = std::make_unique<Painted>();
    std::thread second([&] { kormi::ui::safeRepaint(doomed.get()); });
    second.join();
    doomed.reset();
    marker = false;
    juce::MessageManager::callAsync([&] { marker = true; });
    // AddressSanitizer stops the process if the repaint reaches the deleted component.
    EXPECT_TRUE(pumpUntil([&] { return marker.load(); }, 5000));
}

// A window with two focusable children. Each test runs in its own process on an X server
// of its own: the keyboard focus is taken from each other by tests sharing one server.
struct FocusWindow : juce::Component
{
    std::unique_ptr<juce::Component> a = std::make_unique<juce::Component>();
    juce::Component b;

    FocusWindow()
    {
        for (auto* child : { a.get(), &b })
        {
            child->setWantsKeyboardFocus(true);
            addAndMakeVisible(child);
        }
        a->setBounds(0, 0, 50, 50);
        b.setBounds(50, 0, 50, 50);
        setBounds(10, 10, 100, 50);
        addToDesktop(0);
        setVisible(true);
    }
    ~FocusWindow() override { removeFromDesktop(); }
};

TEST(GrabKeyboardFocus, ComesLaterToALiveShowingComponent)
{
    testing_support::withPrivateDisplay([] {
        FocusWindow window;
        kormi::ui::grabKeyboardFocus(window.b, 5000);
        EXPECT_FALSE(window.b.hasKeyboardFocus(false)) << "not before the timer";
        EXPECT_TRUE(pumpUntil([&] { return window.b.hasKeyboardFocus(false); }, 3000));
    });
}

// Deleted 50 ms after the request: the timer must not touch it (AddressSanitizer would
// stop the process) nor focus anything in its place. A later request shows the timers
// have fired.
TEST(GrabKeyboardFocus, ComponentDeletedMeanwhileIsNotFocused)
{
    testing_support::withPrivateDisplay([] {
        FocusWindow window;
        kormi::ui::grabKeyboardFocus(*window.a, 0);
        pumpMessages(50);
        window.a.reset();
        kormi::ui::grabKeyboardFocus(window.b, 0);
        EXPECT_TRUE(pumpUntil([&] { return window.b.hasKeyboardFocus(false); }, 3000));
        pumpMessages(150);
        EXPECT_EQ(juce::Component::getCurrentlyFocusedComponent(), &window.b);
    });
}

// Requests still waiting when the program ends leave nothing behind (LeakSanitizer reports
// what is), however busy the machine and without a pump.
TEST(GrabKeyboardFocus, WaitingRequestsLeaveNothingBehind)
{
    auto component = std::make_unique<juce::Component>();
    kormi::ui::grabKeyboardFocus(*component);
    kormi::ui::grabKeyboardFocus(*component);
    component.reset();
}

TEST(ReinstateViewPort, KeepsTheViewPositionAcrossAContentResize)
{
    juce::Viewport viewport;
    juce::Component content;
    viewport.setBounds(0, 0, 100, 100);
    content.setSize(400, 400);
    viewport.setViewedComponent(&content, false);
    viewport.setViewPosition(120, 80);
    {
        kormi::ui::ReinstateViewPort keep(viewport);
        content.setSize(300, 500);
        content.setTopLeftPosition(0, 0); // a re-layout that moved the content
        ASSERT_EQ(viewport.getViewPosition(), juce::Point<int>(0, 0));
    }
    EXPECT_EQ(viewport.getViewPosition(), juce::Point<int>(120, 80));
    EXPECT_EQ(content.getBounds().getWidth(), 300) << "the size is left alone";

    viewport.setViewedComponent(nullptr, false);
    {
        kormi::ui::ReinstateViewPort keep(viewport);
    }
    EXPECT_EQ(viewport.getViewPosition(), juce::Point<int>(0, 0)) << "nothing to move without content";
}

// The content ends its dialog's modal state with 7: the callback gets 7 and the dialog
// deletes the content.
TEST(ShowModalWindowAsync, ResultReachesTheCallbackAndTheDialogOwnsTheContent)
{
    testing_support::withDesktopWindows([] {
        struct Content : juce::Component
        {
            bool* deleted;
            explicit Content(bool* d) : deleted(d) {}
            ~Content() override { *deleted = true; }
        };
        bool deleted = false;
        int result = -1;
        auto* content = new Content(&deleted);
        kormi::ui::showModalWindowAsync(content, "Edit", 300, 200, true, [&](int r) { result = r; });

        auto* dialog = content->findParentComponentOfClass<juce::DialogWindow>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->getName(), "Edit");
        // Without a window manager the native frame is empty and the content fills
        // the dialog: at least the size it was given.
        EXPECT_GE(content->getWidth(), 300);
        EXPECT_GE(content->getHeight(), 200);
        EXPECT_TRUE(dialog->isCurrentlyModal());
        EXPECT_TRUE(dialog->isResizable());
        EXPECT_EQ(dialog->getBackgroundColour(), kormi::ui::Constants::Color::BACKGROUND_WINDOW);
        auto* limits = dialog->getConstrainer();
        ASSERT_NE(limits, nullptr);
        EXPECT_EQ(limits->getMinimumWidth(), dialog->getWidth());
        EXPECT_EQ(limits->getMinimumHeight(), dialog->getHeight());
        EXPECT_EQ(limits->getMaximumWidth(), 1073741823);

        dialog->exitModalState(7);
        EXPECT_TRUE(pumpUntil([&] { return deleted; }, 3000));
        EXPECT_EQ(result, 7);
    });
}

TEST(ShowModalWindowAsync, FixedSizeWithoutCallbackClosesOnEscape)
{
    testing_support::withDesktopWindows([] {
        auto* content = new juce::Component();
        juce::Component::SafePointer<juce::Component> watch(content);
        kormi::ui::showModalWindowAsync(content, "Fixed", 200, 100, false, {});
        auto* dialog = content->findParentComponentOfClass<juce::DialogWindow>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->isResizable());
        EXPECT_TRUE(dialog->escapeKeyPressed());
        EXPECT_TRUE(pumpUntil([&] { return watch == nullptr; }, 3000));
    });
}
} // namespace ui_utils_test
} // namespace
