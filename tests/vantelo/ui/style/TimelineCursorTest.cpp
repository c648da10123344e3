#include "vantelo/ui/style/TimelineCursor.h"

#include "support/MessageLoop.h"
#include "support/TempHome.h"
#include "support/XServer.h"
#include "support/arranger/ArrangerRig.h"
#include "support/arranger/StyleBuilder.h"
#include "support/audio/AllocationHook.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
namespace timeline_cursor_test
{
using vantelo::ui::TimelineCursor;

/** A bare timeline owning a play line: no scroll view, counts the line's updates. */
class PlayLine : public juce::Component, public TimelineCursor
{
public:
    PlayLine() : TimelineCursor(this) { setSize(400, 40); }
    juce::Rectangle<int> timelineRect() override { return getLocalBounds(); }
    kormi::ui::ScrollableComponent* timelineScrollableComponent() override { return nullptr; }
    float const* timelineZoom() const override { return &m_zoom; }
    unsigned int ticksOffset() const override { return 0; }
    void timerCallback() override
    {
        ++m_updates;
        TimelineCursor::timerCallback();
    }

    float m_zoom = 1.0f;
    int m_updates = 0; // message thread
};

// A start, a stop or an idle cursor move reported on another thread (a stop comes on
// the clock thread, which can be the audio thread) allocates, frees and posts nothing
// there; the relay's tick starts or stops the line's timer and updates the line.
TEST(TimelineCursorTest, OtherThreadsReachTheLineOnTheRelaysTick)
{
    // On the desktop, in a process started once the bare server has its window-manager
    // atoms: without another client holding them the window's first property ends it.
    testing_support::withDesktopWindows([] {
        testing_support::TempHome home;
        testing_support::OneMainStyle one;
        testing_support::ArrangerRig rig { one.builder };
        vantelo::Cursor moved;
        moved.m_frameStart = 768.0;
        struct Case
        {
            char const* name;
            bool playingBefore;
            std::function<void(PlayLine&)> report;
            std::function<bool(PlayLine&)> shown;
        };
        Case const cases[] = {
            { "play", false, [](PlayLine& l) { l.onPlay(); }, [](PlayLine& l) { return l.isTimerRunning(); } },
            { "stop", true, [](PlayLine& l) { l.onStop(); },
              [](PlayLine& l) { return !l.isTimerRunning() && l.m_updates > 0; } },
            { "idle move", false, [&](PlayLine& l) { l.onCursorChanged(&moved); },
              [](PlayLine& l) { return l.m_updates > 0 && l.position() == 768.0; } },
        };
        for (auto const& c : cases)
        {
            PlayLine line;
            line.addToDesktop(0);
            line.setVisible(true);
            if (c.playingBefore)
                line.onPlay(); // at once on the message thread
            ASSERT_EQ(line.isTimerRunning(), c.playingBefore) << c.name;
            line.m_updates = 0;
            auto const seen = testing_support::allocationsOnAnotherThread([&] { c.report(line); });
            EXPECT_EQ(seen.allocations, 0u) << c.name;
            EXPECT_EQ(seen.frees, 0u) << c.name;
            EXPECT_TRUE(testing_support::pumpUntil([&] { return c.shown(line); }, 1000)) << c.name;
        }
        {
            auto line = std::make_unique<PlayLine>();
            std::thread([&] { line->onStop(); }).join();
            line.reset(); // gone before the tick: nothing reaches it (ASan watches)
            testing_support::pumpMessages(40);
        }
    });
}

// While playing, the line's timer runs only while its view shows: an editor kept hidden
// behind another page costs no wake-ups, and shows the line where play has got to as it
// comes back.
TEST(TimelineCursorTest, TheLinesTimerRunsOnlyWhileItsViewShows)
{
    // On the desktop, in a process started once the bare server has its window-manager
    // atoms: without another client holding them the window's first property ends it.
    testing_support::withDesktopWindows([] {
        testing_support::TempHome home;
        testing_support::OneMainStyle one;
        testing_support::ArrangerRig rig { one.builder };
        juce::Component page;
        page.setSize(400, 40);
        PlayLine line;
        page.addAndMakeVisible(line);

        line.onPlay();
        EXPECT_FALSE(line.isTimerRunning()) << "a page not on the screen";

        page.addToDesktop(0);
        page.setVisible(true);
        EXPECT_TRUE(line.isTimerRunning());
        EXPECT_GT(line.m_updates, 0) << "updated as it shows";

        page.setVisible(false);
        EXPECT_FALSE(line.isTimerRunning()) << "its page hidden";
        page.setVisible(true);
        EXPECT_TRUE(line.isTimerRunning());

        line.onStop();
        line.m_updates = 0;
        page.setVisible(false);
        page.setVisible(true);
        EXPECT_FALSE(line.isTimerRunning()) << "stopped";
        EXPECT_EQ(line.m_updates, 0);
    });
}
} // namespace timeline_cursor_test
} // namespace
