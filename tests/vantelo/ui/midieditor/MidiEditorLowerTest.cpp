/*
 * Drives the value editor and the lane below it through a test rig, and checks what they show and
 * what they write back. Notes and controllers are selected through the rig's selection, while
 * tempo and time signature are style-level events that go through m_styleSelection. The value
 * tests call updateFromSelection after changing a selection, so that caption, slider and label are
 * current before they are read or typed into. Edits are checked on the event's raw bytes or
 * velocity and on the number of undo steps.
 */
#include "vantelo/ui/midieditor/MidiEditorParts.h"

#include "kormi/ui/PropertiesTree.h"
#include "vantelo/ui/browsers/PropertyInspector.h"

#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/ui/MidiEditorRig.h"

#include <gtest/gtest.h>

namespace
{
namespace midi_editor_lower_test
{
using Editor = vantelo::ui::MidiEditorComponent;
using testing_support::MidiEditorRig;
namespace EventId = kormi::midi::EventId;

// Searches the style's own events, not the track's, since tempo and time signature are found
// there. Returns the first match, or nullptr if there is none.
kormi::midi::EventHolder* styleEvent(MidiEditorRig& rig, int id)
{
    for (auto* e : rig.style->m_events)
        if (kormi::midi::getEventIdx(e->m_message) == id)
            return e;
    return nullptr;
}

TEST(MidiEditorValueLane, ShowsTheSelectionsKindAndCommonValue)
{
    MidiEditorRig rig;
    rig.builder.note(*rig.track, 0, 100, 40, 80);
    rig.builder.note(*rig.track, 200, 100, 41, 90);
    rig.builder.controller(*rig.track, 300, 7, 50);
    rig.open();
    auto& value = rig.editor->lower().valueEditor();
    // With nothing selected the row still has a kind and a value: velocity, at 100.
    value.updateFromSelection();
    EXPECT_EQ(value.caption(), "Velocity");
    EXPECT_EQ((int) value.m_slider.getValue(), 100);

    rig.selection().addToSelection(rig.noteAt(40, 0));
    rig.selection().addToSelection(rig.noteAt(41, 200));
    value.updateFromSelection();
    EXPECT_EQ(value.m_label.getText(), "Different Values");

    rig.editor->m_customFilter.set((unsigned) EventId::Volume);
    rig.editor->setEventsFilter(Editor::FilterCustom);
    // Note 40 stays selected, so adding the controller below makes a selection of two kinds.
    rig.selection().deselect(rig.noteAt(41, 200));
    for (auto* e : rig.track->m_events)
        if (e->m_message.isController())
            rig.selection().addToSelection(e);
    value.updateFromSelection();
    EXPECT_EQ(value.caption(), "Different Events");

    rig.editor->setEventsFilter(Editor::FilterMeta);
    rig.editor->deselectAllEvents();
    // The tempo is not in the lane's selection, so the editor has to take it from the style-level
    // one.
    rig.editor->m_styleSelection.addToSelection(styleEvent(rig, EventId::Tempo));
    value.updateFromSelection();
    EXPECT_EQ(value.caption(), "Tempo");
    EXPECT_EQ(value.m_slider.getMinimum(), 40.0);
    EXPECT_EQ(value.m_slider.getMaximum(), 240.0);
}

// The properties inspector follows the style-level selection (its change message, which
// arrives asynchronously); a lane's selection change leaves it alone.
TEST(MidiEditorValueLane, TheInspectorShowsTheStyleLevelSelection)
{
    MidiEditorRig rig;
    rig.builder.note(*rig.track, 0, 100, 40, 80);
    rig.open();
    kormi::ui::PropertiesTree inspector;
    rig.selection().addToSelection(rig.noteAt(40, 0));
    // Called directly instead of waiting for the asynchronous message, so the check below cannot
    // pass merely because nothing has arrived yet.
    rig.editor->changeListenerCallback(&rig.selection());
    EXPECT_EQ(inspector.getRootItem(), nullptr) << "a lane's selection is not the inspector's";

    auto* tempo = styleEvent(rig, EventId::Tempo);
    ASSERT_NE(tempo, nullptr);
    rig.editor->m_styleSelection.addToSelection(tempo);
    // The change message needs a running message loop; the wait ends after two seconds at the
    // latest.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return inspector.getRootItem() != nullptr; }, 2000));
    auto* root = dynamic_cast<kormi::ui::PropertiesTree::TreeItem*>(inspector.getRootItem());
    ASSERT_NE(root, nullptr);
    // "Midi Events" and the one selected event, the tempo at tick 0 (not the lane's note).
    auto const* shown = root->m_value.getArray();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->size(), 2);
    EXPECT_EQ((*shown)[0].toString(), "Midi Events");
    EXPECT_EQ((int) (*shown)[1]["Timestamp"], 0);
    // The note also starts at tick 0, so the timestamp alone could not tell it from the tempo.
    EXPECT_FALSE((*shown)[1].hasProperty("Note Number")) << juce::JSON::toString(root->m_value);
}

TEST(MidiEditorValueLane, TypedValuesAreWrittenWithinTheRowsRange)
{
    struct Case
    {
        char const* name;
        int id;
        char const* typed;
        // Empty means the text is refused: the bytes stay as they were and no undo step is made.
        std::vector<uint8_t> expected; // the event's bytes afterwards
    };
    // Tempo is stored as microseconds per quarter note: 60000000 / 100 = 600000 = 0x0927C0. A
    // denominator is stored as a power of two, 8 as 3, and 9 has none. Volume 200 is limited to
    // 127, whereas tempo 0 and -5 are refused rather than raised to the slider's minimum of 40.
    std::vector<Case> const cases {
        { "time signature", EventId::TimeSig, "7/8", { 0xFF, 0x58, 0x04, 0x07, 0x03, 0x01, 0x60 } },
        { "no time signature", EventId::TimeSig, "7/9", {} },
        { "tempo", EventId::Tempo, "100", { 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0 } },
        { "tempo 0", EventId::Tempo, "0", {} },
        { "negative tempo", EventId::Tempo, "-5", {} },
        { "tempo as text", EventId::Tempo, "fast", {} },
        { "volume above the range", EventId::Volume, "200", { 0xB0, 0x07, 0x7F } },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        MidiEditorRig rig;
        rig.builder.controller(*rig.track, 0, 7, 50);
        rig.open();
        kormi::midi::EventHolder* event = nullptr;
        if (c.id == EventId::Volume)
        {
            rig.editor->setEventsFilter(Editor::FilterControllers);
            event = rig.track->m_events[0];
            rig.selection().addToSelection(event);
        }
        else
        {
            rig.editor->setEventsFilter(Editor::FilterMeta);
            event = styleEvent(rig, c.id);
            ASSERT_NE(event, nullptr);
            rig.editor->m_styleSelection.addToSelection(event);
        }
        // A copy, because the edit changes the message of this same event.
        auto const before = std::vector<uint8_t>(event->m_message.getRawData(),
                                                 event->m_message.getRawData() + event->m_message.getRawDataSize());
        auto& value = rig.editor->lower().valueEditor();
        value.updateFromSelection();
        // The synchronous notification runs the label's handler before setText returns, so the
        // result can be read straight away.
        value.m_label.setText(c.typed, juce::sendNotificationSync);
        auto const after = std::vector<uint8_t>(event->m_message.getRawData(),
                                                event->m_message.getRawData() + event->m_message.getRawDataSize());
        auto expected = c.expected.empty() ? before : c.expected;
        // The table assumes channel 1; the low four bits of the status byte hold the event's real
        // channel, counted from 0.
        if (c.id == EventId::Volume)
            expected[0] = (uint8_t) (0xB0 | (event->m_message.getChannel() - 1));
        EXPECT_EQ(after, expected);
        EXPECT_DOUBLE_EQ(event->tick(), 0.0);
        EXPECT_EQ(rig.undo.size(), c.expected.empty() ? 0u : 1u);
    }
}

TEST(MidiEditorValueLane, DraggingASelectedHandleMovesEverySelectedNoteInOneStep)
{
    MidiEditorRig rig;
    rig.builder.note(*rig.track, 0, 100, 40, 64);
    rig.builder.note(*rig.track, 768, 100, 41, 120);
    rig.builder.note(*rig.track, 1536, 100, 42, 10);
    rig.builder.note(*rig.track, 2304, 100, 43, 50); // not selected: stays
    rig.open();
    for (auto const& [key, tick] : std::vector<std::pair<int, double>> { { 40, 0 }, { 41, 768 }, { 42, 1536 } })
        rig.selection().addToSelection(rig.noteAt(key, tick));
    auto& lane = rig.editor->lower();
    auto const area = lane.getPaintRect();
    // Inverse of the lane's scale: 127 lies on the top edge and 0 on the bottom edge.
    auto yOf = [&](int v) { return (float) area.getY() + (127.0f - (float) v) * (float) area.getHeight() / 127.0f; };
    juce::Point<float> const handle((float) area.getX() + 3.0f, yOf(64));
    bool selected = false;
    ASSERT_EQ(lane.findResizedEvent((int) handle.x, (int) handle.y, selected), rig.noteAt(40, 0));
    EXPECT_TRUE(selected);

    // The handle goes from 64 to 100, so the selected notes rise by 36: 10 becomes 46, and 120
    // would become 156 but stops at 127. The last point lies a fifth of a pixel above the line for
    // 100, on the side of the larger values.
    testing_support::dragThrough(lane, handle, { { handle.x, yOf(90) }, { handle.x, yOf(100) - 0.2f } });
    EXPECT_EQ(rig.noteAt(40, 0)->m_message.getVelocity(), 100);
    EXPECT_EQ(rig.noteAt(41, 768)->m_message.getVelocity(), 127);
    EXPECT_EQ(rig.noteAt(42, 1536)->m_message.getVelocity(), 46);
    EXPECT_EQ(rig.noteAt(43, 2304)->m_message.getVelocity(), 50);
    // Two drag moves, yet one undo step for the whole gesture.
    EXPECT_EQ(rig.undo.size(), 1u);
}
} // namespace midi_editor_lower_test
} // namespace
