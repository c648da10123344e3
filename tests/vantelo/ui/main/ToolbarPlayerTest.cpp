#include "vantelo/ui/main/ToolbarPlayer.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/audio/AllocationHook.h"
#include "support/arranger/ArrangerRig.h"
#include "vantelo/settings/Manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
namespace toolbar_player_test
{
using vantelo::ui::ToolbarPlayer;

/*  The real arranger offline (a style with a bass line) and a toolbar holding one
    transport group.
*/
struct TransportRig
{
    explicit TransportRig(int buttons)
    {
        m_builder.section("Main A", 100, 2);
        m_builder.note(m_builder.track("Bass"), 0, 100, 40);
        m_rig = std::make_unique<testing_support::ArrangerRig>(m_builder);
        m_toolbar = std::make_unique<kormi::ui::Toolbar>();
        m_group = new ToolbarPlayer(buttons);
        m_toolbar->add(m_group);
        m_toolbar->setSize(300, 32);
    }
    ~TransportRig()
    {
        if (m_rig->arranger().isPlaying())
            m_rig->arranger().stop();
        m_toolbar.reset();
        m_rig.reset();
        m_manager.reset();
        vantelo::Settings::resetToDefaults();
    }

    vantelo::Arranger& arranger() { return m_rig->arranger(); }
    bool live() { return (arranger().m_playFlags.load() & vantelo::Arranger::PLAY_LIVE_MIDI_INPUT) != 0; }

    std::vector<juce::String> names()
    {
        std::vector<juce::String> list;
        for (auto* child : m_toolbar->getChildren())
            if (dynamic_cast<juce::Button*>(child) != nullptr)
                list.push_back(child->getName());
        return list;
    }
    juce::Button* button(juce::String const& name)
    {
        for (auto* child : m_toolbar->getChildren())
            if (child->getName() == name)
                return dynamic_cast<juce::Button*>(child);
        return nullptr;
    }
    /** "on/enabled" of a button: "1/0" toggled and disabled. */
    std::string state(juce::String const& name)
    {
        auto* b = button(name);
        if (b == nullptr)
            return "missing";
        return std::to_string((int) b->getToggleState()) + "/" + std::to_string((int) b->isEnabled());
    }

    testing_support::TempHome m_home;
    std::unique_ptr<vantelo::Settings::Manager> m_manager = vantelo::Settings::Manager::create();
    testing_support::StyleBuilder m_builder;
    std::unique_ptr<testing_support::ArrangerRig> m_rig;
    std::unique_ptr<kormi::ui::Toolbar> m_toolbar;
    ToolbarPlayer* m_group = nullptr; // owned by the toolbar
};
} // namespace toolbar_player_test
} // namespace

TEST(ToolbarPlayerTest, ButtonsByBits)
{
    using namespace toolbar_player_test;
    struct Case
    {
        int bits;
        std::vector<juce::String> names;
    };
    Case const cases[] = {
        { 0, { "Play", "Stop" } },
        { 9, { "Play", "Stop" } },
        { 11, { "Record", "Play", "Stop" } },
        { 2, { "Record" } },
    };
    for (auto const& c : cases)
    {
        TransportRig rig(c.bits);
        EXPECT_EQ(rig.names(), c.names) << c.bits;
        EXPECT_EQ(rig.m_group->m_buttons, c.bits == 0 ? 9 : c.bits);
    }
    TransportRig rig(11);
    testing_support::snapshotOn(*rig.m_toolbar, juce::Colour(0xFF26374E), "ToolbarPlayer.png");
}

TEST(ToolbarPlayerTest, FollowsTheArrangerAndDrivesIt)
{
    using namespace toolbar_player_test;
    TransportRig rig(11);
    EXPECT_EQ(rig.state("Stop"), "1/0");
    EXPECT_EQ(rig.state("Play"), "0/1");
    EXPECT_EQ(rig.state("Record"), "0/1");

    // Record flips the live-input flag while stopped, and the button follows.
    rig.button("Record")->triggerClick();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return rig.live(); }, 1000));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return rig.state("Record") == "1/1"; }, 1000));
    rig.button("Record")->triggerClick();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !rig.live() && rig.state("Record") == "0/1"; }, 1000));

    rig.button("Play")->triggerClick();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return rig.arranger().isPlaying(); }, 1000));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return rig.state("Play") == "1/0"; }, 1000));
    EXPECT_EQ(rig.state("Stop"), "0/1");
    EXPECT_EQ(rig.state("Record"), "0/0");

    rig.button("Stop")->triggerClick();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !rig.arranger().isPlaying(); }, 1000));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return rig.state("Stop") == "1/0"; }, 1000));
    EXPECT_EQ(rig.state("Play"), "0/1");
    EXPECT_EQ(rig.state("Record"), "0/1");
}

// A start, a stop or a recording switch reported on another thread (the clock thread,
// which can be the audio thread) allocates, frees and posts nothing there; the relay's
// tick brings the buttons to the arranger's state. A group gone before its tick is
// never reached.
TEST(ToolbarPlayerTest, OtherThreadsRefreshOnTheRelaysTick)
{
    using namespace toolbar_player_test;
    struct Case
    {
        char const* name;
        char const* button;
        bool staleToggle; // shown before the report, against the arranger's state
        bool live; // the arranger's recording switch at the report
        std::function<void(ToolbarPlayer&)> report;
        char const* shown; // state(button) after the tick
    };
    Case const cases[] = {
        { "play", "Play", true, false, [](ToolbarPlayer& g) { g.onPlay(); }, "0/1" },
        { "stop", "Stop", false, false, [](ToolbarPlayer& g) { g.onStop(); }, "1/0" },
        { "live input", "Record", false, true, [](ToolbarPlayer& g) { g.onLiveMidiInput(true); }, "1/1" },
    };
    for (auto const& c : cases)
    {
        TransportRig rig(11);
        rig.button(c.button)->setToggleState(c.staleToggle, juce::dontSendNotification);
        if (c.live)
            rig.arranger().m_playFlags.fetch_or(vantelo::Arranger::PLAY_LIVE_MIDI_INPUT);
        auto const seen = testing_support::allocationsOnAnotherThread([&] { c.report(*rig.m_group); });
        EXPECT_EQ(seen.allocations, 0u) << c.name;
        EXPECT_EQ(seen.frees, 0u) << c.name;
        EXPECT_EQ(rig.button(c.button)->getToggleState(), c.staleToggle)
            << c.name << ": not touched off the message thread";
        EXPECT_TRUE(testing_support::pumpUntil([&] { return rig.state(c.button) == c.shown; }, 1000))
            << c.name << ": " << rig.state(c.button);
        if (c.live)
            rig.arranger().m_playFlags.fetch_and(~vantelo::Arranger::PLAY_LIVE_MIDI_INPUT);
    }
    {
        TransportRig rig(0);
        std::thread([&] { rig.m_group->onStop(); }).join();
        rig.m_toolbar.reset(); // the group and its relay go with the toolbar before the tick
        testing_support::pumpMessages(40);
    }
}
