/*
 * Tests quantizing in three layers: the grid step worked out from the options, the move of one
 * event together with its matched partner, and the command and dialog around them. The options
 * live in the static Quantize::Window::m_quantize, so most tests write them there before calling
 * apply, run or onOK. A MidiEditorRig supplies style, track, selection and undo list; notes go in
 * through its builder before open() and are looked up afterwards by key and tick. The expected
 * ticks rest on a 4/4 bar of 3072 ticks, a quarter being 768.
 */
#include "vantelo/ui/midieditor/Quantize.h"

#include "support/LogCapture.h"
#include "support/Snapshot.h"
#include "support/ui/MidiEditorRig.h"

#include <gtest/gtest.h>

namespace
{
namespace quantize_test
{
using vantelo::ui::Quantize;
using testing_support::MidiEditorRig;

// Puts the shared options back after each test.
class QuantizeTest : public ::testing::Test
{
protected:
    // The fixture is destroyed even when an ASSERT ended the test body early, so the next test
    // still starts from default options.
    ~QuantizeTest() override
    {
        Quantize::Window::m_quantize = {};
        // The dialog test stores a lambda here that refers to its own local vector; it must not
        // outlive that vector.
        Quantize::Window::m_tell = nullptr;
    }
};

TEST_F(QuantizeTest, GridStepsFollowTheDenominatorTripletsAndTimeSignature)
{
    struct Case
    {
        int numerator;
        int grid;
        bool triplet;
        unsigned expected;
    };
    // In 4/4 the step is 3072 / grid: 3072 / 16 = 192 and 3072 / 128 = 24. A triplet takes two
    // thirds, so 384 becomes 256. In 3/4 the grids 1 and 2 divide the bar itself: 3 * 768 = 2304
    // and half of that, 1152, where a half note would be 1536.
    for (auto const& c : std::vector<Case> { { 4, 16, false, 192 },
                                             { 4, 8, true, 256 },
                                             { 3, 1, false, 2304 },
                                             { 3, 2, false, 1152 },
                                             { 4, 1, false, 3072 },
                                             { 4, 128, false, 24 } })
    {
        MidiEditorRig rig(c.numerator, 4);
        rig.open();
        Quantize::Options options;
        options.grid = c.grid;
        options.triplet = c.triplet;
        EXPECT_EQ(Quantize::gridStep(rig.style.get(), options, 0), c.expected) << c.numerator << " " << c.grid;
    }
}

TEST_F(QuantizeTest, NoteOnsMoveTowardTheNearestLineByStrength)
{
    struct Case
    {
        double tick;
        float strength;
        double expected;
    };
    // The lines lie 192 apart, so the midpoint is 96: 90 goes down to 0, 100 up to 192, and 96
    // itself goes up. Strength scales the distance covered: 90 + 0.5 * (0 - 90) = 45 and 100 + 0.5
    // * (192 - 100) = 146.
    for (auto const& c : std::vector<Case> { { 90, 1.0f, 0 },
                                             { 100, 1.0f, 192 },
                                             { 196, 1.0f, 192 },
                                             { 96, 1.0f, 192 },
                                             { 90, 0.5f, 45 },
                                             { 100, 0.5f, 146 },
                                             { 100, 0.0f, 100 } })
    {
        MidiEditorRig rig;
        rig.builder.note(*rig.track, c.tick, 1000, 40);
        rig.open();
        Quantize::Window::m_quantize.strength = c.strength;
        auto* note = rig.noteAt(40, c.tick);
        Quantize().apply(rig.style.get(), rig.track->m_events, note);
        EXPECT_DOUBLE_EQ(note->tick(), c.expected) << c.tick << " at " << c.strength;
        // Preserve length: the note-off keeps the distance.
        EXPECT_DOUBLE_EQ(note->m_pMatched->tick(), c.expected + 1000);
    }
}

TEST_F(QuantizeTest, RefusalsLeaveThePairWhereItWas)
{
    struct Case
    {
        char const* name;
        bool eventsOff;
        double on;
        double length;
        double blockerOn; // another note of the same key, -1 none
        int blockerKey;
        char const* error;
    };
    // The off at 10 has 0 as its nearest line, where its own on sits. In the second case the on
    // goes from 100 to 192 and the kept length would make the note cover 192 to 292, across the
    // blocker's start at 200. The timestamp in each message is the target tick, not the present
    // one.
    std::vector<Case> const cases {
        { "off onto its on", true, 0, 10, -1, 40,
          "Failed to apply quantize to note off event with timestamp 0 as it would match the corresponding note on event" },
        { "onto a note of the same key", false, 100, 100, 200, 40,
          "Failed to apply quantize to event on with timestamp 192 as it would overlap an existing event" },
        { "another key does not block", false, 100, 100, 200, 41, "" },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        MidiEditorRig rig;
        rig.builder.note(*rig.track, c.on, c.length, 40);
        if (c.blockerOn >= 0)
            rig.builder.note(*rig.track, c.blockerOn, 180, c.blockerKey);
        rig.open();
        auto& q = Quantize::Window::m_quantize;
        q.eventsOn = !c.eventsOff;
        q.eventsOff = c.eventsOff;
        // A kept length would tie the off to its on, so it is switched off where the off event
        // itself is to move.
        q.preserveLength = !c.eventsOff;
        auto* note = rig.noteAt(40, c.on);
        testing_support::LogCapture log;
        Quantize().apply(rig.style.get(), rig.track->m_events, c.eventsOff ? note->m_pMatched : note);
        bool const refused = *c.error != 0;
        // Both ends are compared, since a refusal must not leave a half-moved pair.
        EXPECT_DOUBLE_EQ(note->tick(), refused ? c.on : 192.0);
        EXPECT_DOUBLE_EQ(note->m_pMatched->tick(), refused ? c.on + c.length : 192.0 + c.length);
        testing_support::expectNoLineOrOnly(log, c.error, spdlog::level::err);
    }
}

TEST_F(QuantizeTest, TheCommandKeepsEveryListSortedPairedAndInRange)
{
    MidiEditorRig rig;
    rig.builder.note(*rig.track, 90, 50, 40);
    rig.builder.note(*rig.track, 100, 50, 41);
    // The on event would pass its off: pulled back one plain step, clamped at the style's start.
    rig.builder.note(*rig.track, 700, 5, 42);
    rig.builder.note(*rig.track, 2000, 100, 43);
    rig.open();
    for (auto const& [key, tick] : std::vector<std::pair<int, double>> { { 40, 90 }, { 41, 100 }, { 42, 700 } })
        rig.selection().addToSelection(rig.noteAt(key, tick));
    // Grid 4 makes the step 768. At half strength 90 goes to 45 and its off follows to 95. Key 42
    // heads for 768 and reaches 734, past its off at 705; 734 - 768 = -34 is clamped to 0, and the
    // length of 5 puts the off at 5.
    auto& q = Quantize::Window::m_quantize;
    q.grid = 4;
    q.strength = 0.5f;
    Quantize::run(*rig.editor);

    EXPECT_EQ(rig.notes(42), (std::vector<std::pair<double, double>> { { 0, 5 } }));
    EXPECT_EQ(rig.notes(40), (std::vector<std::pair<double, double>> { { 45, 95 } }));
    // Key 43 is not selected; if it were moved too, it would land on 2152, halfway to the line at
    // 2304.
    EXPECT_EQ(rig.notes(43), (std::vector<std::pair<double, double>> { { 2000, 2100 } }));
    auto const& events = rig.track->m_events;
    for (size_t i = 0; i < events.size(); ++i)
    {
        if (i > 0)
        {
            EXPECT_LE(events[i - 1]->tick(), events[i]->tick());
        }
        EXPECT_GE(events[i]->tick(), 0.0);
        EXPECT_LE(events[i]->tick(), (double) rig.style->endTick());
        ASSERT_NE(events[i]->m_pMatched, nullptr);
        EXPECT_EQ(events[i]->m_pMatched->m_pMatched, events[i]);
    }
    // Three moved notes make a single undo entry.
    EXPECT_EQ(rig.undo.size(), 1u);
}

TEST_F(QuantizeTest, TheDialogStoresItsOptionsAndRefusesWhatCannotWork)
{
    MidiEditorRig rig;
    rig.open();
    std::vector<juce::String> told;
    Quantize::Window::m_tell = [&told](juce::String const&, juce::String const& text) { told.push_back(text); };
    Quantize::Window::m_quantize.scope = 5; // the style has two sections
    Quantize::Window window(rig.style.get());
    // A stored scope the style cannot offer falls back to the selected events.
    EXPECT_EQ(window.m_scope.getSelectedId(), Quantize::SCOPE_SELECTED);
    EXPECT_EQ(window.m_scope.getItemText(2), "Section \"Main A\" events");
    EXPECT_EQ(window.m_grid.getItemText(0), "1/128");
    EXPECT_EQ(window.m_grid.getItemText(window.m_grid.getNumItems() - 1), "1");

    // With neither kind of event chosen onOK refuses, yet the grid of 8 is stored all the same.
    window.m_eventsOn.setToggleState(false, juce::dontSendNotification);
    window.m_grid.setSelectedId(8, juce::dontSendNotification);
    EXPECT_FALSE(window.onOK());
    EXPECT_EQ(Quantize::Window::m_quantize.grid, 8);
    window.m_eventsOn.setToggleState(true, juce::dontSendNotification);
    window.m_eventsOff.setToggleState(true, juce::dontSendNotification);
    EXPECT_FALSE(window.onOK());
    window.m_preserve.setToggleState(false, juce::dontSendNotification);
    // JUCE keeps id 0 for "nothing selected"; here id 2 is stored as scope 1.
    window.m_scope.setSelectedId(2, juce::dontSendNotification);
    EXPECT_TRUE(window.onOK());
    EXPECT_EQ(Quantize::Window::m_quantize.scope, 1);
    window.setSize(Quantize::Window::WIDTH, Quantize::Window::HEIGHT);
    auto const image = testing_support::snapshotOn(window, juce::Colour(0xFF1F3044), "midieditor/quantize.png");
    EXPECT_EQ(window.m_preserve.getBottom() <= window.m_ok.getY(), true);
    EXPECT_EQ(told, (std::vector<juce::String> {
                        "Quantize cannot be applied as both events on and events off are not selected",
                        "Cannot preserve length while quantizing both notes on/off" }));
}
} // namespace quantize_test
} // namespace
