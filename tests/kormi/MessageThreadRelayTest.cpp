#include "kormi/MessageThreadRelay.h"

#include "support/MessageLoop.h"
#include "support/audio/AllocationHook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace message_thread_relay_test
{
using kormi::MessageThreadRelay;
using Ran = std::vector<std::string>;

/** A relay with two actions, on bits 0 ("a" and the value) and 5 ("b"), and what they ran. */
struct RelayRig
{
    RelayRig()
    {
        m_relay.setAction(0, [this] { m_ran.push_back("a" + std::to_string(m_value.load())); });
        m_relay.setAction(5, [this] { m_ran.push_back("b"); });
    }
    /** Stores the value and reports bit 0, as a caller with a value does. */
    void reportValue(int value)
    {
        m_value = value;
        m_relay.report(0);
    }
    void onAnotherThread(std::function<void()> const& work) { std::thread(work).join(); }

    MessageThreadRelay m_relay;
    std::atomic<int> m_value { 0 };
    Ran m_ran; // message thread
};

// On the message thread a report runs at once; from another thread it waits for the
// delivery, each bit once, lowest first, and a newer report on the message thread
// leaves no older one waiting. Bits outside the set do nothing.
TEST(MessageThreadRelayTest, ReportsReachTheMessageThreadNewestFirst)
{
    struct Case
    {
        char const* name;
        std::function<void(RelayRig&)> reports;
        Ran atOnce; // before the delivery
        Ran delivered; // after it
    };
    std::vector<Case> const cases {
        { "message thread", [](RelayRig& r) { r.reportValue(1); }, { "a1" }, { "a1" } },
        { "another thread, gathered",
          [](RelayRig& r) {
              r.onAnotherThread([&r] {
                  r.m_relay.report(5);
                  r.reportValue(1);
                  r.reportValue(2);
              });
          },
          {},
          { "a2", "b" } },
        { "a newer report on the message thread",
          [](RelayRig& r) {
              r.onAnotherThread([&r] { r.reportValue(1); });
              r.reportValue(2);
          },
          { "a2" },
          { "a2" } },
        { "outside the set",
          [](RelayRig& r) {
              r.m_relay.report(-1);
              r.m_relay.report(MessageThreadRelay::MAX_REPORTS);
              r.onAnotherThread([&r] { r.m_relay.report(MessageThreadRelay::MAX_REPORTS); });
          },
          {},
          {} },
    };
    for (auto const& c : cases)
    {
        RelayRig rig;
        c.reports(rig);
        EXPECT_EQ(rig.m_ran, c.atOnce) << c.name;
        rig.m_relay.deliver();
        EXPECT_EQ(rig.m_ran, c.delivered) << c.name;
        EXPECT_FALSE(rig.m_relay.isPending(0)) << c.name;
    }
}

// A report from another thread allocates and frees nothing there, and the message
// thread's wake-up delivers it; once nothing waits the shared timer stops again.
TEST(MessageThreadRelayTest, TheWakeUpDeliversWhatAnotherThreadReported)
{
    RelayRig rig;
    auto const seen = testing_support::allocationsOnAnotherThread([&] { rig.reportValue(7); });
    EXPECT_EQ(seen.allocations, 0u);
    EXPECT_EQ(seen.frees, 0u);
    EXPECT_TRUE(rig.m_relay.isPending(0));
    EXPECT_TRUE(testing_support::pumpUntil([&] { return rig.m_ran == Ran { "a7" }; }, 1000));
    EXPECT_FALSE(rig.m_relay.isPending(0));
    EXPECT_TRUE(testing_support::pumpUntil([] { return !kormi::MessageThreadWake::isTicking(); }, 1000));
}

// An idle relay keeps no timer running, and every report from another thread is
// delivered, whether it comes while the wake-up sleeps, while it settles or while it
// ticks: each value is waited for before the next is sent, some after the timer has
// stopped, others while it still runs, with a second relay reporting beside it.
TEST(MessageThreadRelayTest, EveryReportIsDeliveredAcrossSleepAndWake)
{
    RelayRig rig, other;
    ASSERT_TRUE(testing_support::pumpUntil([] { return !kormi::MessageThreadWake::isTicking(); }, 1000));
    for (int value = 1; value <= 30; ++value)
    {
        if (value % 3 == 0)
        {
            ASSERT_TRUE(testing_support::pumpUntil([] { return !kormi::MessageThreadWake::isTicking(); }, 1000))
                << value;
        }
        std::thread sender([&] {
            rig.reportValue(value);
            if (value % 2 == 0)
                other.m_relay.report(5);
        });
        sender.join();
        ASSERT_TRUE(testing_support::pumpUntil(
            [&] { return !rig.m_ran.empty() && rig.m_ran.back() == "a" + std::to_string(value); }, 1000))
            << value;
        if (value % 2 == 0)
        {
            ASSERT_TRUE(testing_support::pumpUntil([&] { return other.m_ran.size() == (size_t) value / 2; }, 1000))
                << value;
        }
    }
    EXPECT_TRUE(testing_support::pumpUntil([] { return !kormi::MessageThreadWake::isTicking(); }, 1000));
}
} // namespace message_thread_relay_test
} // namespace
