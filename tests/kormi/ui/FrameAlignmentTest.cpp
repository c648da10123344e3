#include "kormi/ui/FrameAlignment.h"

#include "support/MessageLoop.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
namespace frame_alignment_test
{
struct CountingTimer : juce::Timer
{
    void timerCallback() override { ++m_ticks; }
    int m_ticks = 0;
};

/** A component on the desktop: it has a window, so the window's refreshes come. */
struct Shown
{
    Shown()
    {
        m_component.setBounds(0, 0, 200, 100);
        m_component.addToDesktop(0);
        m_component.setVisible(true);
    }
    ~Shown() { m_component.removeFromDesktop(); }
    juce::Component m_component;
};

// A followed timer that does not tell its ticks is restarted once and then forgotten:
// its owner may destroy it at once (the sanitizer sees any later use). A stopped timer
// is never started, and the page's own kind, which tells its ticks, keeps ticking.
TEST(FrameAlignment, RestartsRunningTimersOnceAndForgetsThoseThatDoNotTick)
{
    // The refreshes come from a desktop window.
    testing_support::withDesktopWindows(
        []
        {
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
} // namespace frame_alignment_test
} // namespace
