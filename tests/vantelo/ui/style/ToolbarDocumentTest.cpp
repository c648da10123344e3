#include "vantelo/ui/style/ToolbarDocument.h"

#include "vantelo/ui/style/UndoStyle.h"

#include "kormi/ui/uidef.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/audio/AllocationHook.h"
#include "support/arranger/ArrangerRig.h"
#include "support/arranger/StyleBuilder.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
namespace toolbar_document_test
{
using vantelo::Style;
using vantelo::ui::UndoStyle;
using Group = vantelo::ui::ToolbarDocument<UndoStyle, Style>;

/** The style's history, the arranger playing it and a toolbar with the group. */
class ToolbarDocumentTest : public ::testing::Test
{
protected:
    ToolbarDocumentTest()
    {
        m_toolbar = std::make_unique<kormi::ui::Toolbar>();
        m_toolbar->setSize(300, 40);
        m_group = new Group();
        m_toolbar->add(m_group);
        m_toolbar->resized();
        m_undo.m_save = [this](Style& style) {
            ++m_saves;
            style.m_modified = false;
            return true;
        };
    }

    ~ToolbarDocumentTest() override
    {
        m_toolbar.reset();
        m_undo.resetObject(nullptr);
    }

    juce::Button* button(juce::String const& name) const
    {
        for (auto* child : m_toolbar->getChildren())
            if (child->getName() == name)
                return dynamic_cast<juce::Button*>(child);
        return nullptr;
    }

    // "S U R": 1 for an enabled button, 0 for a disabled one.
    std::string states() const
    {
        std::string s;
        for (auto const* name : { "Save", "Undo", "Redo" })
            s += button(name) != nullptr && button(name)->isEnabled() ? '1' : '0';
        return s;
    }

    testing_support::TempHome m_home;
    testing_support::OneMainStyle m_one;
    testing_support::ArrangerRig m_rig { m_one.builder };
    UndoStyle m_undo;
    std::unique_ptr<kormi::ui::Toolbar> m_toolbar;
    Group* m_group = nullptr;
    int m_saves = 0;
};

TEST_F(ToolbarDocumentTest, ButtonsFollowTheHistory)
{
    ASSERT_NE(button("Save"), nullptr);
    ASSERT_NE(button("Undo"), nullptr);
    ASSERT_NE(button("Redo"), nullptr);
    EXPECT_EQ(button("Undo")->getTooltip(), "Undo");

    auto& style = *m_rig.m_style;
    struct Step
    {
        char const* what;
        std::function<void()> action;
        char const* states;
        size_t index;
    };
    Step const steps[] = {
        { "no document", [] {}, "000", 0 },
        { "a document", [&] { m_undo.resetObject(&style); }, "100", 0 },
        { "an edit", [&] { m_undo.snapshot(); }, "110", 1 },
        { "undo from the end", [&] { button("Undo")->triggerClick(); }, "101", 0 },
        { "redo to the last copy", [&] { button("Redo")->triggerClick(); }, "110", 1 },
        { "undo", [&] { button("Undo")->triggerClick(); }, "101", 0 },
        { "an edit drops the redo steps", [&] { m_undo.snapshot(); }, "110", 1 },
        { "save", [&] { button("Save")->triggerClick(); }, "110", 1 },
    };
    for (auto const& step : steps)
    {
        step.action();
        testing_support::pumpMessages(0); // triggerClick posts the click
        EXPECT_EQ(states(), step.states) << step.what;
        EXPECT_EQ(m_undo.getIndex(), step.index) << step.what;
    }
    EXPECT_EQ(m_saves, 1);
    EXPECT_EQ(m_undo.size(), 1u) << "saving leaves the history alone";

    // An item of the same name added by another group follows the same rules.
    auto* other = m_toolbar->addSVGButton(nullptr, "Redo", "Redo", 25);
    ASSERT_NE(other, nullptr);
    m_group->updateToolbarComponents();
    EXPECT_FALSE(other->isEnabled());

    // Redo is disabled here: its icon is drawn faded, Undo's in full white.
    auto const image = testing_support::snapshotOn(*m_toolbar, kormi::ui::Constants::Color::BACKGROUND_WINDOW,
                                                   "style-editor/toolbar-document.png");
    auto const white = [](juce::Colour c) { return c.getBrightness() > 0.9f; };
    EXPECT_GT(testing_support::countWhere(image, button("Undo")->getBounds(), white), 10);
    EXPECT_EQ(testing_support::countWhere(image, button("Redo")->getBounds(), white), 0);
}

TEST_F(ToolbarDocumentTest, PlayAndStopFromAnotherThreadReachTheButtons)
{
    m_undo.resetObject(m_rig.m_style.get());
    m_undo.snapshot();
    ASSERT_EQ(states(), "110");

    bool played = false;
    std::thread([&] { played = m_rig.arranger().play(); }).join();
    ASSERT_TRUE(played);
    EXPECT_TRUE(testing_support::pumpUntil([&] { return states() == "100"; }, 2000)) << states();

    std::thread([&] { m_rig.arranger().stop(); }).join();
    m_rig.renderUntilStopped(50);
    EXPECT_TRUE(testing_support::pumpUntil([&] { return states() == "110"; }, 2000)) << states();
}

// A start or a stop reported on another thread (the clock thread stops, and it can be
// the audio thread) allocates, frees and posts nothing there: the relay's tick refreshes
// the buttons from the history and the arranger.
TEST_F(ToolbarDocumentTest, ClockThreadReportsRefreshOnTheRelaysTick)
{
    m_undo.resetObject(m_rig.m_style.get());
    m_undo.snapshot();
    ASSERT_EQ(states(), "110");
    struct Case
    {
        char const* name;
        void (Group::*report)();
    };
    for (auto const c : { Case { "play", &Group::onPlay }, Case { "stop", &Group::onStop } })
    {
        for (auto const* name : { "Save", "Undo", "Redo" })
            button(name)->setEnabled(false); // stale against the history
        auto const seen = testing_support::allocationsOnAnotherThread([&] { (m_group->*c.report)(); });
        EXPECT_EQ(seen.allocations, 0u) << c.name;
        EXPECT_EQ(seen.frees, 0u) << c.name;
        EXPECT_EQ(states(), "000") << c.name << ": not touched off the message thread";
        EXPECT_TRUE(testing_support::pumpUntil([&] { return states() == "110"; }, 1000)) << c.name << ": " << states();
    }
}

TEST_F(ToolbarDocumentTest, ARefreshMarkedForADestroyedGroupIsDropped)
{
    std::thread([&] { m_group->onPlay(); }).join(); // marks the refresh
    m_toolbar.reset(); // the group and its relay go with the toolbar
    testing_support::pumpMessages(40); // no tick finds the group (ASan watches)
    SUCCEED();
}
} // namespace toolbar_document_test
} // namespace
