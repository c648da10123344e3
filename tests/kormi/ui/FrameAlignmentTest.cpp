#include "kormi/ui/FrameAlignment.h"

#include "support/MessageLoop.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
namespace frame_alignment_test
{
struct CountingTimer : juce::Timer
{
    void timerCallback() override { ++m_ticks; }
    int m_ticks = 0;
};

/** A component that paints again on every refresh of its window, as an animation does. */
struct Animated : juce::Component
{
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }
    juce::VBlankAttachment m_animation { this, [this] { repaint(); } };
};

/** An animated component on the desktop: it has a window with something to paint at
    every refresh, so the window's refreshes keep coming. */
struct Shown
{
    Shown()
    {
        m_component.setBounds(0, 0, 200, 100);
        m_component.addToDesktop(0);
        m_component.setVisible(true);
    }
    ~Shown() { m_component.removeFromDesktop(); }
    Animated m_component;
};

// A window with nothing to paint lets its refresh rest (no wake-ups while the page is
// still) and a repaint brings it back: at 60 Hz a running refresh comes 15 times in the
// 250 ms stretches looked at.
TEST(FrameAlignment, AStillWindowsRefreshRestsUntilItIsAskedToPaint)
{
    testing_support::withDesktopWindows([] {
        kormi::ui::assumeUsualRefreshRate();
        juce::Component still;
        still.setBounds(0, 0, 200, 100);
        still.addToDesktop(0);
        still.setVisible(true);
        int refreshes = 0;
        juce::VBlankAttachment counting(&still, [&] { ++refreshes; });
        still.repaint();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return refreshes >= 1; }, 2000));

        // Once the first paints are done (shared-memory paints end when the server
        // answers), a stretch comes with at most one refresh in it.
        auto rested = false;
        for (int i = 0; i < 12 && !rested; ++i)
        {
            auto const before = refreshes;
            testing_support::pumpMessages(250);
            rested = refreshes - before <= 1;
        }
        ASSERT_TRUE(rested) << refreshes << " refreshes";

        auto const restedAt = refreshes;
        still.repaint(10, 10, 20, 20);
        EXPECT_TRUE(testing_support::pumpUntil([&] { return refreshes > restedAt; }, 2000));
        still.removeFromDesktop();
    });
}

// A followed timer that does not tell its ticks is restarted once and then forgotten:
// its owner may destroy it at once (the sanitizer sees any later use). A stopped timer
// is never started, and the page's own kind, which tells its ticks, keeps ticking.
TEST(FrameAlignment, RestartsRunningTimersOnceAndForgetsThoseThatDoNotTick)
{
    // The refreshes come from a desktop window.
    testing_support::withDesktopWindows([] {
        Shown shown;
        kormi::ui::FrameAlignment frames(shown.m_component);
        CountingTimer stopped;
        struct TellingTimer : juce::Timer
        {
            explicit TellingTimer(kormi::ui::FrameAlignment& f) : m_frames(f) {}
            void timerCallback() override
            {
                m_frames.ticked(*this);
                ++m_ticks;
            }
            kormi::ui::FrameAlignment& m_frames;
            int m_ticks = 0;
        } telling(frames);
        auto dropped = std::make_unique<CountingTimer>();

        int refreshes = 0;
        juce::VBlankAttachment counting(&shown.m_component, [&] { ++refreshes; });

        telling.startTimer(16);
        frames.follow(telling, 16);
        dropped->startTimer(48);
        frames.follow(*dropped, 48);
        frames.follow(stopped, 48);
        // Two refreshes: the alignment has had its first, which restarts the running timers
        // with a whole number of refreshes and forgets those that do not tell their ticks.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return refreshes >= 2; }, 2000));
        dropped.reset();
        EXPECT_TRUE(testing_support::pumpUntil([&] { return refreshes >= 40 && telling.m_ticks > 10; }, 3000));
        EXPECT_FALSE(stopped.isTimerRunning());
        EXPECT_TRUE(telling.isTimerRunning());
        EXPECT_GT(telling.getTimerInterval(), 0);
    });
}

/** Tells its ticks and notes how many refreshes the test had counted at each. */
struct RefreshTicked : kormi::ui::AlignedTimer
{
    explicit RefreshTicked(int const& refreshes) : m_refreshes(refreshes) {}
    ~RefreshTicked() override { stopTimer(); }
    void timerCallback() override
    {
        tellTick();
        m_at.push_back(m_refreshes);
    }
    int const& m_refreshes;
    std::vector<int> m_at;
};

// A 48 ms AlignedTimer ticks in every third refresh's pass at 60 Hz (the application's
// rate on a display that tells none), however it was started, and not at all while it is
// stopped; its own countdown never fires beside the refreshes (that would show as a step
// other than three refreshes between two ticks).
TEST(FrameAlignment, AlignedTimerTicksInEveryThirdRefreshWhileItRuns)
{
    testing_support::withDesktopWindows([] {
        kormi::ui::assumeUsualRefreshRate();
        Shown shown;
        kormi::ui::FrameAlignment frames(shown.m_component);
        int refreshes = 0;
        juce::VBlankAttachment counting(&shown.m_component, [&] { ++refreshes; });
        RefreshTicked timer(refreshes);
        timer.alignWith(&frames, 48);
        timer.startTimer(48);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return timer.m_at.size() >= 12; }, 3000));
        for (size_t i = 1; i < timer.m_at.size(); ++i)
            EXPECT_EQ(timer.m_at[i] - timer.m_at[i - 1], 3) << "tick " << i;

        timer.stopTimer();
        auto const ticks = timer.m_at.size();
        auto const stoppedAt = refreshes;
        ASSERT_TRUE(testing_support::pumpUntil([&] { return refreshes >= stoppedAt + 12; }, 2000));
        EXPECT_EQ(timer.m_at.size(), ticks);

        // Started again at some moment between two refreshes (as a page does).
        juce::Thread::sleep(5);
        timer.startTimer(48);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return timer.m_at.size() >= ticks + 6; }, 2000));
        for (auto i = ticks + 1; i < timer.m_at.size(); ++i)
            EXPECT_EQ(timer.m_at[i] - timer.m_at[i - 1], 3) << "tick " << i;
    });
}

// Either side may go first: a timer whose alignment has gone ticks on by itself, and an
// alignment whose timer has gone refreshes on without it (the sanitizer sees any use).
// Without a window there are no refreshes and the timer runs on its own countdown.
TEST(FrameAlignment, AlignedTimerAndItsAlignmentOutliveEachOther)
{
    testing_support::withDesktopWindows([] {
        Shown shown;
        int refreshes = 0;
        juce::VBlankAttachment counting(&shown.m_component, [&] { ++refreshes; });

        RefreshTicked outliving(refreshes);
        {
            kormi::ui::FrameAlignment frames(shown.m_component);
            outliving.alignWith(&frames, 48);
            outliving.startTimer(48);
            ASSERT_TRUE(testing_support::pumpUntil([&] { return outliving.m_at.size() >= 2; }, 2000));
        }
        auto const before = outliving.m_at.size();
        EXPECT_TRUE(testing_support::pumpUntil([&] { return outliving.m_at.size() >= before + 3; }, 2000));

        kormi::ui::FrameAlignment outlived(shown.m_component);
        {
            RefreshTicked gone(refreshes);
            gone.alignWith(&outlived, 48);
            gone.startTimer(48);
            ASSERT_TRUE(testing_support::pumpUntil([&] { return gone.m_at.size() >= 2; }, 2000));
        }
        auto const goneAt = refreshes;
        EXPECT_TRUE(testing_support::pumpUntil([&] { return refreshes >= goneAt + 10; }, 2000));

        juce::Component unshown;
        kormi::ui::FrameAlignment windowless(unshown);
        RefreshTicked alone(refreshes);
        alone.alignWith(&windowless, 48);
        alone.startTimer(48);
        EXPECT_TRUE(testing_support::pumpUntil([&] { return alone.m_at.size() >= 3; }, 2000));
    });
}
} // namespace frame_alignment_test
} // namespace
