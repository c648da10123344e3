/*
 * Drives the editor's grid through mouse gestures, key presses and direct calls, then checks what
 * is left in the track, the style, the undo list and the painted picture. Each test, or each case
 * of a table, builds its own MidiEditorRig, puts any notes into the track through the builder and
 * then calls open(), so event and undo counts start afresh. Positions go in as ticks and keys,
 * which rig.at() turns into grid pixels, while rig.notes() and rig.noteAt() read results back in
 * ticks. A quarter note is 768 ticks, so a 4/4 bar is 3072 and a sixteenth, the grid step behind
 * the snapped results, is 192.
 */
#include "vantelo/ui/midieditor/MidiEditorCentral.h"

#include "support/LogCapture.h"
#include "support/Snapshot.h"
#include "support/ui/MidiEditorRig.h"

#include <gtest/gtest.h>

namespace
{
namespace midi_editor_grid_test
{
using Editor = vantelo::ui::MidiEditorComponent;
using Grid = Editor::Central::Grid;
using testing_support::MidiEditorRig;
namespace EventId = kormi::midi::EventId;

juce::ModifierKeys const NONE;
juce::ModifierKeys const ALT(juce::ModifierKeys::altModifier);
// COMMAND has two effects below: with the edit tool it inverts the snapping of both note ends, and
// on a click that selects it toggles one note without clearing the rest.
juce::ModifierKeys const COMMAND(juce::ModifierKeys::commandModifier);

// ---------------------------------------------------------------------------------------------
// Snapping

TEST(MidiEditorGrid, SnapsTicksToTheGridOfTheTimeSignatureInForce)
{
    // The snap mode is input and output at once: snapTicks() takes it by reference and writes back
    // the direction it settled on. Nearest therefore comes back as down or up, while the other
    // modes come back unchanged, even where an excluded tick pushes the result the other way.
    struct Case
    {
        char const* name;
        int numerator;
        int grid;
        bool triplet;
        Grid::Snap snap;
        unsigned tick;
        unsigned excluded;
        unsigned expected;
        Grid::Snap resolved;
    };
    auto const none = Grid::SnapNone, down = Grid::SnapDown, up = Grid::SnapUp, nearest = Grid::SnapNearest;
    // The largest unsigned value excludes nothing, as no case snaps to a tick that high. A real
    // excluded tick is one the result must not land on: 100 snaps down to 0, but with 0 excluded
    // the result is the next line, 192.
    unsigned const all = 0xffffffffu;
    std::vector<Case> const cases {
        { "no snap", 4, 16, false, none, 100, all, 100, none },
        { "down", 4, 16, false, down, 100, all, 0, down },
        { "up", 4, 16, false, up, 100, all, 192, up },
        { "up on a line", 4, 16, false, up, 192, all, 192, up },
        { "nearest below half", 4, 16, false, nearest, 95, all, 0, down },
        { "nearest tie goes up", 4, 16, false, nearest, 96, all, 192, up },
        { "down onto the excluded tick", 4, 16, false, down, 100, 0, 192, down },
        { "whole measure in 3/4", 3, 1, false, down, 3000, all, 2304, down },
        { "half measure in 3/4", 3, 2, false, up, 1200, all, 2304, up },
        { "triplet quarter", 4, 4, false, up, 100, all, 768, up },
        { "triplet quarter is two thirds", 4, 4, true, up, 100, all, 512, up },
        { "triplet whole measure in 4/4", 4, 1, true, down, 2100, all, 2048, down },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        MidiEditorRig rig(c.numerator, 4);
        rig.open();
        // The grid size is the note's denominator, so a larger number is a finer grid, and a step
        // of -1 leads to it. The loop ends only if the wanted size is one that stepping passes
        // through.
        while (rig.editor->getGridSize() != c.grid)
            rig.editor->stepGridSize(c.grid > rig.editor->getGridSize() ? -1 : 1);
        rig.editor->setTriplet(c.triplet);
        // A copy, because the call overwrites its argument and the table is const.
        auto snap = c.snap;
        EXPECT_EQ(rig.grid().snapTicks(snap, c.tick, c.excluded), c.expected);
        EXPECT_EQ(snap, c.resolved);
    }
}

// The style is taken away after open(), so the grid has to cope with losing it while the editor is
// showing. Snapping up from 500 would give 576 with a style; without one there is no time
// signature to measure by, and both the tick and the grid's width fall back to 0.
TEST(MidiEditorGrid, WithoutAStyleEverySnappedTickIsZero)
{
    MidiEditorRig rig;
    rig.open();
    rig.context.m_style = nullptr;
    auto snap = Grid::SnapUp;
    EXPECT_EQ(rig.grid().snapTicks(snap, 500), 0u);
    EXPECT_EQ(Grid::getFixedWidthStatic(*rig.editor, rig.editor->getZoom()), 0);
}

// ---------------------------------------------------------------------------------------------
// Creating events

TEST(MidiEditorGrid, CreateRefusesWhatCannotBeAdded)
{
    // Each row breaks one rule and keeps to the others as far as it can, so that the expected
    // message names the cause. The marker, for example, sits on a bar line at 3072, which rules
    // out its position as the reason.
    struct Case
    {
        char const* name;
        bool eventsBase;
        bool styleLevel;
        int id;
        unsigned start;
        unsigned end;
        char const* error; // empty: refused without a message
        spdlog::level::level_enum level;
    };
    auto const err = spdlog::level::err;
    // An end equal to the start already counts as too early, and 24577 is one tick past the last
    // section's end at 24576. The overlapping note, 200 to 500, runs into the rig's key 40, which
    // lasts from 0 to 384. The last row meets the time signature that the style has at tick 0 from
    // the start.
    std::vector<Case> const cases {
        { "end before start", false, false, 60, 500, 500, "", err },
        { "beyond the last section", false, false, 60, 24000, 24577, "", err },
        { "overlapping note", false, false, 40, 200, 500,
          "Failed to add event [40:200,500] as it overlaps with an existing one", err },
        { "note in the events base", true, false, 60, 100, 200, "Cannot create events on/off at EvBase section",
          spdlog::level::warn },
        { "time signature off a bar", false, true, EventId::TimeSig, 100, 292,
          "Time signature events only allowed at the beginning of a measure", err },
        { "marker", false, true, EventId::Marker, 3072, 3264,
          "Adding mark events is not allowed to avoid conflict with style sections", err },
        { "meta on an existing one", false, true, EventId::TimeSig, 0, 192,
          "Failed to add event [144:0,192] as it overlaps with an existing one", err },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        MidiEditorRig rig(4, 4, c.eventsBase);
        rig.builder.note(*rig.track, 0, 384, 40);
        rig.open();
        // Both lists are counted, because a null result alone doesn't prove that nothing changed:
        // createMidiEvent() also returns null when it writes a new value into an existing
        // controller.
        auto const trackEvents = rig.track->m_events.size();
        auto const styleEvents = rig.style->m_events.size();
        // The capture starts after the rig is open, so that only messages from the refused call
        // are compared.
        testing_support::LogCapture log;
        // A null track addresses the style's own event list, which is where time signatures and
        // markers belong.
        auto* made =
            rig.grid().createMidiEvent(c.styleLevel ? nullptr : rig.track, c.id, nullptr, c.start, c.end, nullptr);
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(rig.track->m_events.size(), trackEvents);
        EXPECT_EQ(rig.style->m_events.size(), styleEvents);
        EXPECT_EQ(rig.undo.size(), 0u);
        testing_support::expectNoLineOrOnly(log, c.error, c.level);
    }
}

// The new event is returned as its note-on; its note-off is reached through m_pMatched. The two
// must point at each other, since moving, resizing and deleting a note rely on finding the other
// half.
TEST(MidiEditorGrid, CreateAddsANoteWithAVelocityZeroOffAndTimeSignaturesOnBars)
{
    MidiEditorRig rig;
    rig.builder.note(*rig.track, 0, 384, 40);
    rig.open();
    auto* on = rig.grid().createMidiEvent(rig.track, 60, nullptr, 192, 384, nullptr);
    ASSERT_NE(on, nullptr);
    ASSERT_NE(on->m_pMatched, nullptr);
    EXPECT_EQ(on->m_pMatched->m_pMatched, on);
    // With true, a note-on of velocity 0 also passes as a note-off, so this accepts either
    // encoding.
    EXPECT_TRUE(on->m_pMatched->m_message.isNoteOff(true));
    EXPECT_EQ(on->m_pMatched->m_message.getVelocity(), 0);
    EXPECT_DOUBLE_EQ(on->m_pMatched->tick(), 384.0);
    // The link alone isn't enough: the note-off must also be in the track's list, or the note
    // would have no end there.
    EXPECT_EQ(rig.track->m_events.indexOf(on->m_pMatched) >= 0, true);
    // Note-on and note-off are two events but one undo step.
    EXPECT_EQ(rig.undo.size(), 1u);

    // Ignoring the note that is about to go lets a replacement take its place.
    kormi::midi::SingleEventHolderExists pending(rig.noteAt(40, 0));
    EXPECT_NE(rig.grid().createMidiEvent(rig.track, 40, nullptr, 96, 300, &pending), nullptr);

    // 3072 is the start of the second 4/4 bar, so the signature is accepted. It goes into the
    // style's list and, having no length to close, gets no partner.
    auto* signature = rig.grid().createMidiEvent(nullptr, EventId::TimeSig, nullptr, 3072, 3264, nullptr);
    ASSERT_NE(signature, nullptr);
    EXPECT_GE(rig.style->m_events.indexOf(signature), 0);
    EXPECT_EQ(signature->m_pMatched, nullptr);
}

// Adding a controller where the same one already stands is neither a refusal nor a second event.
// The existing event takes the template's value and keeps its own channel and tick, and null is
// returned because nothing new was made.
TEST(MidiEditorGrid, ACreatedControllerOverAnExistingOneReplacesItsValue)
{
    MidiEditorRig rig;
    rig.builder.controller(*rig.track, 0, 7, 20);
    rig.open();
    auto const channel = rig.track->m_events[0]->m_message.getChannel();
    // The template is put on a channel that differs from the track's whatever that is, so the
    // channel check below can't pass by chance.
    auto templ = juce::MidiMessage::controllerEvent(channel == 16 ? 15 : 16, 7, 99);
    auto const before = rig.track->m_events.size();
    EXPECT_EQ(rig.grid().createMidiEvent(rig.track, EventId::Volume, &templ, 0, 192, nullptr), nullptr);
    ASSERT_EQ(rig.track->m_events.size(), before);
    auto const& kept = rig.track->m_events[0]->m_message;
    EXPECT_EQ(kept.getControllerValue(), 99);
    EXPECT_EQ(kept.getChannel(), channel);
    EXPECT_DOUBLE_EQ(rig.track->m_events[0]->tick(), 0.0);
}

// ---------------------------------------------------------------------------------------------
// Mouse gestures

TEST(MidiEditorGestures, AClickOrDragInTheEditToolCreatesANoteBySnapMode)
{
    // The two ends snap apart from each other: the start goes down under SNAP_ON and the end goes
    // up under SNAP_OFF, and SNAP_ON_OFF does both.
    struct Case
    {
        char const* name;
        int snapMode;
        double from;
        double to;
        juce::ModifierKeys mods;
        std::vector<std::pair<double, double>> expected;
    };
    // A click at 100 becomes 0 to 192, since its start goes down and its end up. A click at 192 is
    // on a line, so both ends stay there, the length is 0 and no note is made. In the drag to 500
    // the end goes up to 576, three steps of 192, and 300 goes up to 384.
    std::vector<Case> const cases {
        { "click between lines", Editor::SNAP_ON_OFF, 100, 100, NONE, { { 0, 192 } } },
        { "click on a line", Editor::SNAP_ON_OFF, 192, 192, NONE, {} },
        { "drag stretches to the snapped end", Editor::SNAP_ON_OFF, 100, 500, NONE, { { 0, 576 } } },
        { "no snap", Editor::SNAP_NONE, 100, 300, NONE, { { 100, 300 } } },
        { "command inverts both snaps", Editor::SNAP_ON_OFF, 100, 300, COMMAND, { { 100, 300 } } },
        { "snap on only", Editor::SNAP_ON, 100, 300, NONE, { { 0, 300 } } },
        { "snap off only", Editor::SNAP_OFF, 100, 300, NONE, { { 100, 384 } } },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        MidiEditorRig rig;
        rig.open();
        rig.editor->setTool(Editor::TOOL_EDIT);
        rig.editor->setSnapMode(c.snapMode);
        rig.gesture(rig.at(c.from, 60), rig.at(c.to, 60), c.mods);
        auto const made = rig.notes(60);
        EXPECT_EQ(made, c.expected);
        // A gesture that makes no note must leave no empty undo step behind.
        EXPECT_EQ(rig.undo.size(), c.expected.empty() ? 0u : 1u);
        if (!made.empty())
        {
            EXPECT_EQ(rig.noteAt(60, made.front().first)->m_message.getVelocity(), 100);
        }
        // The clicked key sounded for the length of the gesture.
        ASSERT_EQ(rig.auditioned.size(), 2u);
        EXPECT_TRUE(rig.auditioned[0].isNoteOn());
        EXPECT_TRUE(rig.auditioned[1].isNoteOff());
    }
}

// A move is carried out as new events at the target while the old note-on and note-off go to
// m_removedEvents. Pointers to the old note therefore don't lead to the moved one, which has to be
// looked up again by key and tick.
TEST(MidiEditorGestures, DraggingASelectedNoteMovesItWithItsPartnerOrCopiesItWithAlt)
{
    for (bool const copy : { false, true })
    {
        SCOPED_TRACE(copy ? "copy" : "move");
        MidiEditorRig rig;
        rig.builder.note(*rig.track, 768, 384, 40);
        rig.open();
        auto* note = rig.noteAt(40, 768);
        rig.selection().addToSelection(note);
        // From the note's middle one key up and one sixteenth later.
        rig.gesture(rig.at(960, 40), rig.at(1160, 41), copy ? ALT : NONE);

        // The mouse travels 200 ticks, from 960 to 1160, and the note moves by one grid step of
        // 192: 768 becomes 960 and its end 1152 becomes 1344.
        EXPECT_EQ(rig.notes(41), (std::vector<std::pair<double, double>> { { 960, 1344 } }));
        EXPECT_EQ(rig.notes(40).size(), copy ? 1u : 0u);
        EXPECT_EQ(rig.undo.size(), 1u);
        auto* moved = rig.noteAt(41, 960);
        ASSERT_NE(moved, nullptr);
        // A move carries the selection to the new note; a copy stays unselected.
        EXPECT_EQ(rig.selection().isSelected(moved), !copy);
        if (copy)
        {
            EXPECT_TRUE(rig.selection().isSelected(note));
        }
        else
        {
            // Both halves of the old note are kept here after leaving the track.
            EXPECT_EQ(rig.editor->m_removedEvents.size(), 2u);
        }
    }
}

// Each note is judged by itself in a drag: key 127 would become 128, outside the MIDI range, and
// stays, while key 100 moves to 101. The arrow keys differ, as there one note that can't move
// holds back the whole selection.
TEST(MidiEditorGestures, NotesDraggedPastTheKeyRangeStayWhereTheyAre)
{
    MidiEditorRig rig;
    rig.builder.note(*rig.track, 0, 384, 127);
    rig.builder.note(*rig.track, 768, 384, 100);
    rig.open();
    rig.selection().addToSelection(rig.noteAt(127, 0));
    rig.selection().addToSelection(rig.noteAt(100, 768));
    // Start and end share the tick 960, so only the key changes.
    rig.gesture(rig.at(960, 100), rig.at(960, 101));
    EXPECT_EQ(rig.notes(127).size(), 1u);
    EXPECT_EQ(rig.notes(101), (std::vector<std::pair<double, double>> { { 768, 1152 } }));
    EXPECT_TRUE(rig.notes(100).empty());
}

// The mouse is only moved, never pressed; the resize cursor is the sign that a press there would
// take hold of the edge.
TEST(MidiEditorGestures, NoteEdgesAreGrabbedWithinFourPixels)
{
    struct Case
    {
        char const* name;
        double length;
        double mouse; // ticks from the note-off
        bool edge;
    };
    // 4 px are 48 ticks at zoom 1; a note under 25 px (300 ticks) is grabbed from outside only.
    std::vector<Case> const cases {
        { "long note, just inside", 768, -47, true },  { "long note, just outside", 768, 47, true },
        { "long note, too far in", 768, -50, false },  { "short note from outside", 192, 40, true },
        { "short note from inside", 192, -20, false },
    };
    // The note-off lies at 768 plus the length. For the long note that is 1536, so -47 puts the
    // mouse at 1489, inside the 48 ticks, and -50 puts it just beyond them. The 192-tick note is
    // 16 px wide, so its inside is left free for dragging the whole note.
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        MidiEditorRig rig;
        rig.builder.note(*rig.track, 768, c.length, 40);
        rig.open();
        rig.grid().mouseMove(testing_support::mouseAt(rig.grid(), rig.at(768 + c.length + c.mouse, 40), NONE));
        bool const resize = rig.grid().getMouseCursor() == juce::MouseCursor(juce::MouseCursor::LeftRightResizeCursor);
        EXPECT_EQ(resize, c.edge);
    }
}

TEST(MidiEditorGestures, ResizingAnEdgePastTheStartDeletesTheNote)
{
    // The grab point decides which edge moves: 1152 is the note's end and 768 its start.
    struct Case
    {
        char const* name;
        double grab;
        double to;
        std::vector<std::pair<double, double>> expected;
    };
    // The end dragged to 1530 goes up to the line at 1536. Dragged to 600 it lies before the start
    // at 768, and the note is deleted instead of being turned round. A start pulled left of the
    // grid stops at tick 0.
    std::vector<Case> const cases {
        { "end edge longer", 1152, 1530, { { 768, 1536 } } },
        { "end edge past the start", 1152, 600, {} },
        { "start edge before tick 0", 768, -40, { { 0, 1152 } } },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        MidiEditorRig rig;
        rig.builder.note(*rig.track, 768, 384, 40);
        rig.open();
        auto to = rig.at(std::max(0.0, c.to), 40);
        // A negative target only marks the case. The position is made from tick 0 and then shifted
        // to 3 px left of the grid.
        if (c.to < 0)
            to.x = -3.0f;
        rig.gesture(rig.at(c.grab, 40), to);
        EXPECT_EQ(rig.notes(40), c.expected);
        // Deleting through a resize is one undo step as well, like the two resizes that keep the
        // note.
        EXPECT_EQ(rig.undo.size(), 1u);
    }
}

TEST(MidiEditorGestures, ResizingTwoSelectedNotesIntoEachOtherKeepsTheSecond)
{
    MidiEditorRig rig;
    rig.builder.note(*rig.track, 0, 384, 40);
    rig.builder.note(*rig.track, 768, 384, 40);
    rig.open();
    rig.selection().addToSelection(rig.noteAt(40, 0));
    rig.selection().addToSelection(rig.noteAt(40, 768));
    testing_support::LogCapture log;
    // Both grow by 576 ticks: the first would reach into the second's new range.
    rig.gesture(rig.at(384, 40), rig.at(960, 40));
    // The first note's end goes from 384 to 960. The second would have gone from 1152 to 1728, the
    // range named in the message, and stays at 1152.
    EXPECT_EQ(rig.notes(40), (std::vector<std::pair<double, double>> { { 0, 960 }, { 768, 1152 } }));
    EXPECT_TRUE(
        log.contains("Failed to resize [40:768,1728] as the result will cause notes overlapping", spdlog::level::err));
}

// No tool is set here: in the one the rig opens with, a drag over empty space selects, whereas the
// edit tool would create a note.
TEST(MidiEditorGestures, ClicksSelectAndLassoSelectsWhatItTouches)
{
    MidiEditorRig rig;
    rig.builder.note(*rig.track, 0, 384, 40);
    rig.builder.note(*rig.track, 768, 384, 42);
    rig.builder.note(*rig.track, 3072, 384, 60);
    rig.open();
    auto* a = rig.noteAt(40, 0);
    auto* b = rig.noteAt(42, 768);
    auto* c = rig.noteAt(60, 3072);

    rig.click(rig.at(200, 40));
    EXPECT_TRUE(rig.selection().isSelected(a));
    // Command adds to the selection.
    rig.click(rig.at(900, 42), COMMAND);
    EXPECT_TRUE(rig.selection().isSelected(a));
    EXPECT_TRUE(rig.selection().isSelected(b));
    // A plain click on a selected note keeps the selection; Command-click deselects it.
    rig.click(rig.at(900, 42));
    // Keeping the selection on a plain click is what allows several selected notes to be dragged
    // by pressing on one of them.
    EXPECT_EQ(rig.selection().getNumSelected(), 2);
    rig.click(rig.at(900, 42), COMMAND);
    EXPECT_FALSE(rig.selection().isSelected(b));
    EXPECT_TRUE(rig.selection().isSelected(a));

    // The lasso from empty space over the two later notes.
    rig.gesture(rig.at(700, 62), rig.at(3200, 41));
    // The lasso replaces the old selection. It spans 700 to 3200 and keys 41 to 62, and since the
    // last note runs from 3072 to 3456, being partly covered is enough.
    EXPECT_FALSE(rig.selection().isSelected(a));
    EXPECT_TRUE(rig.selection().isSelected(b));
    EXPECT_TRUE(rig.selection().isSelected(c));
    EXPECT_EQ(rig.undo.size(), 0u);
    // Three notes with two events each: selecting and dragging a lasso must change nothing in the
    // track or the undo list.
    EXPECT_EQ(rig.track->m_events.size(), 6u);
}

// Hovering uses the same keyboard state as played keys, so the lit key has to be kept apart from
// auditioning, and the previous key must go out when the mouse reaches another.
TEST(MidiEditorGestures, HoverLightsTheKeyWithoutSounding)
{
    MidiEditorRig rig;
    rig.open();
    auto& state = rig.editor->central().m_keyboardState;
    rig.grid().mouseMove(testing_support::mouseAt(rig.grid(), rig.at(100, 60), NONE));
    EXPECT_TRUE(state.isNoteOn(1, 60));
    rig.grid().mouseMove(testing_support::mouseAt(rig.grid(), rig.at(100, 61), NONE));
    EXPECT_FALSE(state.isNoteOn(1, 60));
    EXPECT_TRUE(state.isNoteOn(1, 61));
    rig.grid().mouseExit(testing_support::mouseAt(rig.grid(), rig.at(100, 61), NONE));
    EXPECT_FALSE(state.isNoteOn(1, 61));
    // The mouse returns to the key it left. It must light again, so leaving the grid also has to
    // forget which key was last hovered.
    rig.grid().mouseMove(testing_support::mouseAt(rig.grid(), rig.at(100, 61), NONE));
    EXPECT_TRUE(state.isNoteOn(1, 61));
    EXPECT_TRUE(rig.auditioned.empty());
    EXPECT_EQ(rig.undo.size(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Keys

TEST(MidiEditorGridKeys, ArrowKeysMoveTheSelectionAllOrNothing)
{
    struct Case
    {
        char const* name;
        int key;
        std::vector<std::pair<int, double>> notes; // key, tick of each selected note
        std::vector<std::pair<int, double>> expected;
        bool error;
    };
    // Left and right move by one sixteenth, 192 ticks. The last row's note ends exactly at 24576,
    // so even one step to the right takes it out of range.
    std::vector<Case> const cases {
        { "right", juce::KeyPress::rightKey, { { 40, 0 }, { 41, 768 } }, { { 40, 192 }, { 41, 960 } }, false },
        { "left", juce::KeyPress::leftKey, { { 40, 192 } }, { { 40, 0 } }, false },
        { "left past 0", juce::KeyPress::leftKey, { { 40, 0 }, { 41, 768 } }, { { 40, 0 }, { 41, 768 } }, true },
        { "up", juce::KeyPress::upKey, { { 40, 0 } }, { { 41, 0 } }, false },
        { "up from 127", juce::KeyPress::upKey, { { 127, 0 }, { 40, 768 } }, { { 127, 0 }, { 40, 768 } }, true },
        { "right past the end", juce::KeyPress::rightKey, { { 40, 24576 - 384 } }, { { 40, 24576 - 384 } }, true },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        MidiEditorRig rig;
        for (auto const& [key, tick] : c.notes)
            rig.builder.note(*rig.track, tick, 384, key);
        // A later note the moved ones must not overtake in the list.
        rig.builder.note(*rig.track, 100, 50, 90);
        rig.open();
        for (auto const& [key, tick] : c.notes)
            rig.selection().addToSelection(rig.noteAt(key, tick));
        testing_support::LogCapture log;
        // The key counts as handled even when the move is refused.
        EXPECT_TRUE(rig.grid().keyPressed(juce::KeyPress(c.key)));
        for (auto const& [key, tick] : c.expected)
        {
            auto* note = rig.noteAt(key, tick);
            ASSERT_NE(note, nullptr) << key << " at " << tick;
            ASSERT_NE(note->m_pMatched, nullptr);
            EXPECT_DOUBLE_EQ(note->m_pMatched->tick(), tick + 384);
        }
        testing_support::expectNoLineOrOnly(
            log, c.error ? "Cannot move event(s) are some will go out of style or section range" : "",
            spdlog::level::err);
        // Key 40 moving from 0 to 192 passes the unselected note at 100, so its events need a new
        // place in the list. Equal ticks are allowed.
        for (size_t i = 1; i < rig.track->m_events.size(); ++i)
            EXPECT_LE(rig.track->m_events[i - 1]->tick(), rig.track->m_events[i]->tick());
        EXPECT_EQ(rig.undo.size(), c.error ? 0u : 1u);
    }
}

// Only the note-on is selected, yet both halves go. The events are handed to m_removedEvents, and
// the selection must end up empty so that it holds no event that has left the track.
TEST(MidiEditorGridKeys, DeleteTakesSelectedNotesWithTheirOffsIntoTheDeleter)
{
    MidiEditorRig rig;
    rig.builder.note(*rig.track, 0, 384, 40);
    rig.builder.note(*rig.track, 768, 384, 41);
    rig.open();
    auto* gone = rig.noteAt(40, 0);
    rig.selection().addToSelection(gone);
    EXPECT_TRUE(rig.grid().keyPressed(juce::KeyPress(juce::KeyPress::deleteKey)));
    EXPECT_TRUE(rig.notes(40).empty());
    EXPECT_EQ(rig.notes(41).size(), 1u);
    EXPECT_EQ(rig.track->m_events.size(), 2u);
    EXPECT_EQ(rig.selection().getNumSelected(), 0);
    EXPECT_EQ(rig.editor->m_removedEvents.size(), 2u);
    EXPECT_EQ(rig.undo.size(), 1u);

    EXPECT_TRUE(rig.grid().keyPressed(juce::KeyPress('a', juce::ModifierKeys::commandModifier, 'a')));
    // One note is left and it counts once: the selection holds note-ons, not their note-offs.
    EXPECT_EQ(rig.selection().getNumSelected(), 1);
    // A plain letter is reported as unhandled, so it stays available to others.
    EXPECT_FALSE(rig.grid().keyPressed(juce::KeyPress('a')));
}

// A deleted time signature re-lays its section from its tick on under the signature in
// force before it: the section keeps its number of measures and what follows moves with
// its end (what a shrinking section no longer holds is dropped).
TEST(MidiEditorGridKeys, DeletingTimeSignaturesReLaysTheirSections)
{
    using Signatures = std::vector<std::pair<unsigned, kormi::midi::TimeSignature>>;
    using Layout = std::vector<std::tuple<juce::String, unsigned, unsigned>>;
    struct Case
    {
        char const* name;
        Signatures set; // applied in order before the editor deletes
        unsigned lateNote; // tick of an unselected key 45 added after set, 0 for none
        std::vector<unsigned> selected; // ticks of the time signatures deleted (after set)
        Layout expected;
        Signatures left;
        std::vector<double> notes; // note-on ticks afterwards
    };
    using TS = kormi::midi::TimeSignature;
    // Sections of four 4/4 bars, the layout that deleting has to bring back in the rows without a
    // signature left over.
    Layout const plain { { "Main A", 0, 12288 }, { "Main B", 12288, 24576 } };
    // With 3/4 from 3072, Main A keeps three bars of 2304 after its first and ends at 9984 instead
    // of 12288. Main B moves with it, which is why the 2/4 set at 12288 is selected at 9984 in the
    // fourth row. Kept, the 2/4 makes Main B four bars of 1536, from 12288 to 18432.
    std::vector<Case> const cases {
        { "3/4 from Main A's second bar", { { 3072, TS(3, 4) } }, 0, { 3072 }, plain, {}, { 3072, 13000 } },
        { "3/4 at Main B's start", { { 12288, TS(3, 4) } }, 0, { 12288 }, plain, {}, { 3072, 13000 } },
        { "3/4 deleted, 2/4 of Main B kept",
          { { 12288, TS(2, 4) }, { 3072, TS(3, 4) } },
          0,
          { 3072 },
          { { "Main A", 0, 12288 }, { "Main B", 12288, 18432 } },
          { { 12288, TS(2, 4) } },
          { 3072, 13000 } },
        // Ascending: Main A's re-lay first carries Main B's 2/4 to 12288, where it goes next.
        { "Main A's 3/4 and Main B's 2/4 together",
          { { 12288, TS(2, 4) }, { 3072, TS(3, 4) } },
          0,
          { 3072, 9984 },
          plain,
          {},
          { 3072, 13000 } },
        // 5/4 from 3072 ends Main A at 14592; 4/4 again ends it at 12288 and drops key 45 at 13500.
        { "5/4 shrinks back and drops its last bar's note",
          { { 3072, TS(5, 4) } },
          13500,
          { 3072 },
          plain,
          {},
          { 3072, 13000 } },
        // 7/4 then 3/4 in its third bar: back in 4/4 the 3/4 lies past Main A's end and goes with it.
        { "a later signature dropped by the first one's re-lay",
          { { 3072, TS(7, 4) }, { 13824, TS(3, 4) } },
          0,
          { 3072, 13824 },
          plain,
          {},
          { 3072, 13000 } },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        MidiEditorRig rig;
        rig.builder.note(*rig.track, 3072, 300, 40);
        rig.builder.note(*rig.track, 13000, 300, 41);
        rig.open();
        // The signatures are selected in the style's selection, not the track's, and the filter is
        // set to meta events to match.
        rig.editor->setEventsFilter(Editor::FilterMeta);
        for (auto const& [tick, signature] : c.set)
            ASSERT_TRUE(rig.style->timeSignatureChange(tick, signature, nullptr));
        // The note has to come after the signatures: 13500 is inside Main A only once 5/4 has
        // stretched it to 14592. Added earlier it would belong to Main B and move along with it.
        if (c.lateNote > 0)
        {
            ASSERT_NE(rig.grid().createMidiEvent(rig.track, 45, nullptr, c.lateNote, c.lateNote + 300, nullptr),
                      nullptr);
        }
        for (auto tick : c.selected)
        {
            kormi::midi::EventHolder* found = nullptr;
            // A tick may hold other style events too, so the message has to be a time signature as
            // well.
            for (auto* e : rig.style->m_events)
                if ((unsigned) e->tick() == tick && kormi::midi::timeSignatureOf(e->m_message))
                    found = e;
            ASSERT_NE(found, nullptr) << tick;
            rig.editor->m_styleSelection.addToSelection(found);
        }
        // Taken after the setup, whose changes may have added steps. However many signatures are
        // deleted, the count must grow by just one.
        auto const steps = rig.undo.size();
        EXPECT_TRUE(rig.grid().keyPressed(juce::KeyPress(juce::KeyPress::deleteKey)));
        EXPECT_EQ(rig.undo.size(), steps + 1);

        Layout layout;
        for (auto const* s : rig.style->m_sections)
            layout.emplace_back(s->m_name, s->m_start, s->m_end);
        EXPECT_EQ(layout, c.expected);
        Signatures left;
        // The signature at tick 0 is left out: it is the one the style falls back to and is not
        // deleted here.
        for (auto* e : rig.style->m_events)
            if (auto const signature = kormi::midi::timeSignatureOf(e->m_message); signature && e->tick() > 0)
                left.emplace_back((unsigned) e->tick(), *signature);
        EXPECT_EQ(left, c.left);
        std::vector<double> notes;
        for (auto* e : rig.track->m_events)
            if (e->m_message.isNoteOn(false))
                notes.push_back(e->tick());
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(rig.editor->m_styleSelection.getNumSelected(), 0);
        // The instruction list holds the signatures that are left, no deleted one.
        Signatures instructed;
        for (auto* e : rig.style->m_instructions)
            if (auto const signature = kormi::midi::timeSignatureOf(e->m_message); signature && e->tick() > 0)
                instructed.emplace_back((unsigned) e->tick(), *signature);
        EXPECT_EQ(instructed, c.left);
    }
}

// ---------------------------------------------------------------------------------------------
// The picture

TEST(MidiEditorView, SnapshotShowsKeyboardGridRulerAndLane)
{
    MidiEditorRig rig;
    for (int i = 0; i < 8; ++i)
        rig.builder.note(*rig.track, 384.0 * i, 300, 36 + (i * 5) % 24, 60 + i * 8);
    // Crosses from Main A into Main B: drawn red.
    rig.builder.note(*rig.track, 4 * 3072 - 384, 768, 48);
    rig.open();
    rig.selection().addToSelection(rig.noteAt(46, 384.0 * 2));
    rig.editor->lower().updateFromSelection();
    auto& viewport = rig.editor->central().scroll().getViewport();
    // Puts key 60 250 px below the top of the view, which brings keys 46 and 48, sampled below,
    // into the picture.
    auto const y = rig.at(0, 60).y - 250.0f;
    viewport.setViewPosition(0, (int) y);

    auto image = testing_support::snapshotOf(*rig.editor, "midieditor/editor.png");
    // Asserted rather than expected, because the coordinates below mean nothing in a picture of
    // another size.
    ASSERT_EQ(image.getWidth(), 1200);
    ASSERT_EQ(image.getHeight(), 700);
    // The ruler starts 120 px from the left edge, the lane is the bottom 100 px.
    EXPECT_EQ(rig.editor->upper().getX(), 120);
    EXPECT_EQ(rig.editor->lower().getBounds(), juce::Rectangle<int>(0, 600, 1200, 100));

    auto const toEditor = [&](double tick, int row) {
        auto p = rig.at(tick, row);
        // The grid scrolls inside the editor, so its points have to be converted before they fit
        // the picture.
        return rig.editor->getLocalPoint(&rig.grid(), p).toInt();
    };
    auto const selected = toEditor(384.0 * 2 + 100, 46);
    EXPECT_EQ(image.getPixelAt(selected.x, selected.y), juce::Colour(0xFFFB9039));
    // The crossing note runs from 11904 to 12672. This point is 200 ticks before the section
    // boundary at 12288, so the part still inside Main A must be red too.
    auto const crossing = toEditor(4 * 3072 - 200, 48);
    ASSERT_LT(crossing.x, 1200);
    EXPECT_EQ(image.getPixelAt(crossing.x, crossing.y), juce::Colours::red);
    // The value editor shows the selected note's velocity (60 + 2 * 8).
    EXPECT_EQ(rig.editor->lower().valueEditor().m_label.getText(), "76");
    // Keys of the keyboard on the left.
    EXPECT_GT(testing_support::countWhere(image, { 0, 60, 100, 500 },
                                          [](juce::Colour c) { return c.getBrightness() > 0.9f; }),
              1000);
}

// Press, drag and release are separate calls here, so that a snapshot can be taken while the
// button is held.
TEST(MidiEditorView, GesturesInProgressArePaintedOverTheGrid)
{
    MidiEditorRig rig;
    rig.builder.note(*rig.track, 0, 384, 40);
    rig.open();
    auto const selectedColour = juce::Colour(0xFFFB9039);
    auto const pixel = [](juce::Image const& image, juce::Point<float> p) {
        return image.getPixelAt((int) p.x, (int) p.y);
    };
    // Inside the lasso's range of ticks and keys but clear of the note, so that only the tint can
    // change this pixel.
    auto const empty = rig.at(1500, 50);
    auto const before = testing_support::snapshotOf(rig.grid(), "midieditor/grid-idle.png");

    // The lasso tints what it spans while the button is held.
    rig.press(rig.at(700, 62));
    rig.drag(rig.at(3200, 41));
    auto const lasso = testing_support::snapshotOf(rig.grid(), "midieditor/grid-lasso.png");
    EXPECT_NE(pixel(lasso, empty), pixel(before, empty));
    rig.release(rig.at(3200, 41));
    EXPECT_EQ(pixel(testing_support::snapshotOf(rig.grid(), "midieditor/grid-after-lasso.png"), empty),
              pixel(before, empty));

    // A dragged note shows where it goes, in the selection's colour, and leaves its place empty.
    rig.press(rig.at(200, 40));
    rig.drag(rig.at(200 + 768, 44));
    auto const moving = testing_support::snapshotOf(rig.grid(), "midieditor/grid-move.png");
    EXPECT_EQ(pixel(moving, rig.at(200 + 768, 44)), selectedColour);
    // Two checks, since the old place must show neither the selected colour nor the note's idle
    // colour.
    EXPECT_NE(pixel(moving, rig.at(200, 40)), selectedColour);
    EXPECT_NE(pixel(moving, rig.at(200, 40)), pixel(before, rig.at(200, 40)));
    rig.release(rig.at(200 + 768, 44));
    EXPECT_EQ(rig.notes(44), (std::vector<std::pair<double, double>> { { 768, 1152 } }));
}
} // namespace midi_editor_grid_test
} // namespace
