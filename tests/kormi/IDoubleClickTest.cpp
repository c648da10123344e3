/*
 * Feeds presses to a double-click detector in its two modes. The immediate mode answers 1 or 2
 * from the clock time since the previous press. The deferred mode also starts a timer: a lone
 * press leads to a callback after the time frame, while a second press in time cancels it.
 */
#include "kormi/IDoubleClick.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
// Replaces the clock with a number the test sets, so the immediate tests need no waiting. The
// deferred tests leave it at 0 and depend on the real timer.
struct Detector : kormi::IDoubleClick
{
    explicit Detector(bool deferred, int* callbacks = nullptr) : IDoubleClick(deferred), m_callbacks(callbacks)
    {
        setClock([this] { return now; });
    }

    void doubleClickCallback() override
    {
        if (m_callbacks != nullptr)
            ++*m_callbacks;
        // Asking from inside the callback gives a third answer, 3, which tells a confirmed single
        // press from a fresh one.
        answerInCallback = query();
    }

    double now = 0.0;
    int answerInCallback = 0;
    int* m_callbacks;
};

// The time frame is shared by all detectors, so the old value is put back when the test ends, even
// after a failed assertion.
struct TimeFrame
{
    explicit TimeFrame(int ms) : m_old(kormi::IDoubleClick::TIME_FRAME.load()) { kormi::IDoubleClick::TIME_FRAME = ms; }
    ~TimeFrame() { kormi::IDoubleClick::TIME_FRAME = m_old; }
    int m_old;
};

struct Presses
{
    const char* label;
    std::vector<double> times;
    std::vector<int> answers;
};
} // namespace

TEST(IDoubleClick, ImmediateModeAnswersByTheTimeBetweenPresses)
{
    TimeFrame frame(200);
    // A completed double press uses up its count: at 0, 100, 180 the third press comes only 80 ms
    // after the second but answers 1. A slow press starts a new count: at 0, 500, 600 the second
    // answers 1 and the third 2. The limit itself still counts as double.
    const std::vector<Presses> cases {
        { "double within the frame", { 0, 150 }, { 1, 2 } },
        { "exactly at the frame", { 0, 200 }, { 1, 2 } },
        { "too slow", { 0, 250 }, { 1, 1 } },
        { "three quick presses", { 0, 100, 180 }, { 1, 2, 1 } },
        { "slow then quick", { 0, 500, 600 }, { 1, 1, 2 } },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.label);
        Detector d(false);
        std::vector<int> answers;
        for (double t : c.times)
        {
            d.now = t;
            answers.push_back(d.query());
        }
        EXPECT_EQ(answers, c.answers);
    }
}

TEST(IDoubleClick, DeferredSinglePressCallsBackAfterTheTimeFrame)
{
    TimeFrame frame(30);
    int callbacks = 0;
    Detector d(true, &callbacks);
    EXPECT_EQ(d.query(), 1);
    EXPECT_EQ(callbacks, 0) << "not before the time frame";
    EXPECT_TRUE(testing_support::pumpUntil([&] { return callbacks == 1; }, 5000));
    EXPECT_EQ(d.answerInCallback, 3);
    testing_support::pumpMessages(100);
    EXPECT_EQ(callbacks, 1) << "one shot";

    // The count started over: the next lone press is a single press again.
    EXPECT_EQ(d.query(), 1);
    EXPECT_TRUE(testing_support::pumpUntil([&] { return callbacks == 2; }, 5000));
}

TEST(IDoubleClick, DeferredDoublePressAnswersTwoAndNoCallback)
{
    TimeFrame frame(100);
    int callbacks = 0;
    Detector d(true, &callbacks);
    EXPECT_EQ(d.query(), 1);
    // No messages are pumped between the two presses, so the timer cannot fire before the second
    // one.
    EXPECT_EQ(d.query(), 2);
    testing_support::pumpMessages(400);
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(d.query(), 1) << "the expired timer left the count at 0";
}

TEST(IDoubleClick, DestroyedWhilePendingGetsNoCallback)
{
    TimeFrame frame(20);
    int callbacks = 0;
    {
        Detector d(true, &callbacks);
        EXPECT_EQ(d.query(), 1);
    }
    // Waits 15 time frames, long enough for a timer that outlived its detector to call back.
    testing_support::pumpMessages(300);
    EXPECT_EQ(callbacks, 0);
}

// The base class must not touch its members once the callback returns, as the object is gone by
// then. The done flag lives in the test for the same reason.
TEST(IDoubleClick, DeletedInsideItsOwnCallback)
{
    TimeFrame frame(10);
    struct SelfDeleting : kormi::IDoubleClick
    {
        SelfDeleting(bool& done) : IDoubleClick(true), m_done(done) {}
        void doubleClickCallback() override
        {
            m_done = true;
            delete this;
        }
        bool& m_done;
    };
    bool done = false;
    (new SelfDeleting(done))->query();
    EXPECT_TRUE(testing_support::pumpUntil([&] { return done; }, 5000));
    testing_support::pumpMessages(50);
}
