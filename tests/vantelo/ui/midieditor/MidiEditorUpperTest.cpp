/*
 * Checks how a style's sections, echoes and measures are edited, first by calling the style
 * directly and then through the ruler above the notes. In the ruler tests a mouse press picks a
 * section or measure, buildMenu lists what that selection allows, and onMenuCommand carries out
 * one command on it. An edit clears the selection, so the tests click again before the next
 * command. Results are compared as section layouts, note ticks, log lines or messages, and undo
 * steps. Prompts, confirmations and the clipboard are replaced by callbacks that answer at once,
 * so no window has to open.
 */
#include "vantelo/ui/midieditor/MidiEditorParts.h"

#include "kormi/ui/PropertiesTree.h"

#include "support/LogCapture.h"
#include "support/TempHome.h"
#include "support/ui/MidiEditorRig.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
namespace midi_editor_upper_test
{
using Editor = vantelo::ui::MidiEditorComponent;
using Upper = Editor::Upper;
using vantelo::Style;
using testing_support::MidiEditorRig;

// Sections as (name, start, end, echo end or 0).
using Layout = std::vector<std::tuple<juce::String, unsigned, unsigned, unsigned>>;

// Flattens the sections into plain values, so that a whole style can be compared with one
// expression and a failure prints the differing ticks. An echo is listed by its end alone; in the
// expected layouts the next section starts at that end.
Layout layoutOf(Style const& style)
{
    Layout layout;
    for (auto const* s : style.m_sections)
        layout.emplace_back(s->m_name, s->m_start, s->m_end, s->m_pEcho != nullptr ? s->m_pEcho->m_end : 0u);
    return layout;
}

// A note-on with velocity 0 is a note-off in MIDI and is left out, so a note contributes its start
// once. The ticks come in the order of the track's events.
std::vector<double> noteTicks(vantelo::Track const& track)
{
    std::vector<double> ticks;
    for (auto* e : track.m_events)
        if (e->m_message.isNoteOn(false))
            ticks.push_back(e->tick());
    return ticks;
}

// The rig starts with two sections of four 4/4 measures, 3072 ticks each: Main A from 0 to 12288
// and Main B from there to 24576. One note lies on Main A's second bar line, the other at 13000,
// which is 712 ticks into Main B. A case therefore shows both what happens inside the edited
// section and how far the following one is shifted.
TEST(StyleSections, OperationsMoveSectionsAndEventsOrRefuse)
{
    struct Case
    {
        char const* name;
        // Returns true when the operation ended as the case expects. Chained calls stop at the
        // first refusal, and what the earlier calls did remains in the expected layout.
        std::function<bool(Style&)> op;
        Layout expected;
        std::vector<double> notes;
        // An empty text means success without an error line. Otherwise the operation must fail and
        // log this line.
        char const* error;
    };
    // Looks up the first section at the time of the call, because an earlier step may have removed
    // it: in the case that removes two sections, the second call gets Main B.
    auto a = [](Style& s) { return s.m_sections[0]; };
    // Measures are counted from 0. Removing measure 1 (3072 to 6144) drops the note at 3072 and
    // pulls the other from 13000 to 9928. A 3/4 measure has 2304 ticks, so Main A then ends at
    // 3072 + 3 * 2304 = 9984. Moving Main A behind Main B leaves it last and gives it an echo of
    // one measure, 24576 to 27648. A split in the last measure returns false, which that case
    // negates so that it counts as the expected outcome.
    std::vector<Case> const cases {
        { "insert a measure before the first",
          [&](Style& s) { return s.insertMeasures(a(s), 0, 1, false); },
          { { "Main A", 0, 15360, 0 }, { "Main B", 15360, 27648, 0 } },
          { 6144, 16072 },
          "" },
        { "append two measures after the last of Main A",
          [&](Style& s) { return s.insertMeasures(a(s), 3, 2, true); },
          { { "Main A", 0, 18432, 0 }, { "Main B", 18432, 30720, 0 } },
          { 3072, 19144 },
          "" },
        { "remove the second measure with its note",
          [&](Style& s) { return s.removeMeasures(a(s), 1); },
          { { "Main A", 0, 9216, 0 }, { "Main B", 9216, 21504, 0 } },
          { 9928 },
          "" },
        { "insert an echo",
          [&](Style& s) { return s.insertEcho(a(s), 2); },
          { { "Main A", 0, 12288, 18432 }, { "Main B", 18432, 30720, 0 } },
          { 3072, 19144 },
          "" },
        { "a second echo",
          [&](Style& s) { return s.insertEcho(a(s), 1) && s.insertEcho(a(s), 1); },
          { { "Main A", 0, 12288, 15360 }, { "Main B", 15360, 27648, 0 } },
          { 3072, 16072 },
          "Section Main A already has an echo" },
        { "remove a missing echo",
          [&](Style& s) { return s.removeEcho(s.m_sections[1]); },
          { { "Main A", 0, 12288, 0 }, { "Main B", 12288, 24576, 0 } },
          { 3072, 13000 },
          "Section Main B does not have an echo" },
        { "insert and remove an echo",
          [&](Style& s) { return s.insertEcho(a(s), 1) && s.removeEcho(a(s)); },
          { { "Main A", 0, 12288, 0 }, { "Main B", 12288, 24576, 0 } },
          { 3072, 13000 },
          "" },
        { "remove a section",
          [&](Style& s) { return s.removeSection(a(s)); },
          { { "Main B", 0, 12288, 0 } },
          { 712 },
          "" },
        { "remove the last valid section",
          [&](Style& s) { return s.removeSection(a(s)) && s.removeSection(a(s)); },
          { { "Main B", 0, 12288, 0 } },
          { 712 },
          "Cannot remove section as it is the only valid one remaining in the style" },
        { "merge",
          [&](Style& s) { return s.mergeSections(a(s)); },
          { { "Main A - Main B", 0, 24576, 0 } },
          { 3072, 13000 },
          "" },
        { "split after the second measure",
          [&](Style& s) { return s.splitSection(a(s), 1); },
          { { "Main A1", 0, 6144, 0 }, { "Main A2", 6144, 12288, 0 }, { "Main B", 12288, 24576, 0 } },
          { 3072, 13000 },
          "" },
        { "split in the last measure does nothing",
          [&](Style& s) { return !s.splitSection(a(s), 3); },
          { { "Main A", 0, 12288, 0 }, { "Main B", 12288, 24576, 0 } },
          { 3072, 13000 },
          "" },
        { "insert a section before Main B",
          [&](Style& s) { return s.insertSection(1, "Fill A", 1, 0, false) != nullptr; },
          { { "Main A", 0, 12288, 0 }, { "Fill A", 12288, 15360, 0 }, { "Main B", 15360, 27648, 0 } },
          { 3072, 16072 },
          "" },
        { "3/4 from the second bar keeps Main A's three bars there",
          [&](Style& s) { return s.timeSignatureChange(3072, kormi::midi::TimeSignature(3, 4), nullptr); },
          { { "Main A", 0, 9984, 0 }, { "Main B", 9984, 22272, 0 } },
          { 3072, 10696 },
          "" },
        { "a time signature in an echo moves the echo's end",
          [&](Style& s) {
              // The echo begins at 12288 with two measures. In 6/8 they have 2304 ticks each, so
              // it ends at 12288 + 4608 = 16896, and the note in Main B moves to 16896 + 712 =
              // 17608.
              return s.insertEcho(a(s), 2) && s.timeSignatureChange(12288, kormi::midi::TimeSignature(6, 8), nullptr);
          },
          { { "Main A", 0, 12288, 16896 }, { "Main B", 16896, 29184, 0 } },
          { 3072, 17608 },
          "" },
        { "move Main A after Main B",
          [&](Style& s) { return s.swapSections(0, 1); },
          { { "Main B", 0, 12288, 0 }, { "Main A", 12288, 24576, 27648 } },
          { 712, 15360 },
          "" },
        { "move the last section to the front past an echo",
          [&](Style& s) {
              // Before the move the order is Main A with its echo, Main B, Fill A. Fill A's 3072
              // ticks then push Main A's note from 3072 to 6144. Main A keeps its echo, up to
              // 18432, and Main B, which is now last, gets one of a single measure.
              return s.insertEcho(a(s), 1) && s.insertSection(1, "Fill A", 1, 0, true) && s.swapSections(2, 0);
          },
          { { "Fill A", 0, 3072, 0 }, { "Main A", 3072, 15360, 18432 }, { "Main B", 18432, 30720, 33792 } },
          { 6144, 19144 },
          "" },
        { "the only measure",
          [&](Style& s) { return s.splitSection(a(s), 2) && s.removeMeasures(s.m_sections[1], 0); },
          { { "Main A1", 0, 9216, 0 }, { "Main A2", 9216, 12288, 0 }, { "Main B", 12288, 24576, 0 } },
          { 3072, 13000 },
          "Cannot remove measure as it is the only one which defines section Main A2" },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        MidiEditorRig rig;
        rig.builder.note(*rig.track, 3072, 300, 40);
        rig.builder.note(*rig.track, 13000, 300, 41);
        rig.open();
        // Writes the markers once for the starting layout. They are not refreshed by hand after
        // the operation, so the comparison at the end shows whether the operation itself kept them
        // up to date.
        rig.style->updateMidiMarkerEvents();
        // Created after the setup, so that it holds lines from the operation and not from opening
        // the rig.
        testing_support::LogCapture log;
        bool const done = c.op(*rig.style);
        // The return value and the log have to agree: true goes with an empty error text, false
        // with a message.
        EXPECT_EQ(done, *c.error == 0);
        EXPECT_EQ(layoutOf(*rig.style), c.expected);
        EXPECT_EQ(noteTicks(*rig.track), c.notes);
        testing_support::expectNoLineOrOnly(log, c.error, spdlog::level::err);
        // The markers follow the sections.
        std::vector<double> markers;
        // Meta event type 6 is the MIDI marker. One is expected per section, at its start; an echo
        // adds none.
        for (auto* e : rig.style->m_events)
            if (e->m_message.isMetaEvent() && e->m_message.getMetaEventType() == 6)
                markers.push_back(e->tick());
        // Has to stop the test on a mismatch, since the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(markers.size(), c.expected.size());
        for (size_t i = 0; i < markers.size(); ++i)
            EXPECT_EQ(markers[i], (double) std::get<1>(c.expected[i]));
    }
}

// Main C has no time signature of its own and takes over the 3/4 set at the start of Main B.
// Removing Main B takes that signature away as well. The loop runs once without the guard, to show
// that the signature really is lost, and once with it.
TEST(StyleSections, SectionsKeepTheirTimeSignatureAcrossARemoval)
{
    for (bool const guarded : { false, true })
    {
        MidiEditorRig rig;
        rig.open();
        auto& style = *rig.style;
        style.insertSection(1, "Main C", 1, 0, true); // after Main B, inheriting its signature
        style.timeSignatureChange(12288, kormi::midi::TimeSignature(3, 4), nullptr);
        // Kept as a pointer because Main C's index changes from 2 to 1 when Main B is removed,
        // while the section object stays.
        auto const* c = style.m_sections[2];
        ASSERT_EQ(style.timeSignatureAt(c->m_start), kormi::midi::TimeSignature(3, 4));
        {
            // The optional makes the guard conditional and ends its life at the closing brace,
            // after the removal. Its destructor has therefore run before the signature is read
            // again.
            std::optional<Style::ReinstateTimeSignatures> keep;
            if (guarded)
                keep.emplace(style);
            style.removeSection(style.m_sections[1]);
        }
        // Without the guard Main C falls back under Main A's 4/4.
        EXPECT_EQ(style.timeSignatureAt(c->m_start) == kormi::midi::TimeSignature(3, 4), guarded);
    }
}

// The ruler's x of a tick at the start of the view.
float xAt(MidiEditorRig& rig, unsigned tick)
{
    // The extra pixel puts the click just after the tick's own position, so the tick read back
    // from a click is close to the requested one but need not equal it.
    return rig.editor->upper().xOf(tick) + 1.0f;
}

// The upper band of the ruler (y 10) selects a section, the lower one (y 30) a measure, and a
// click below the ruler nothing. Within an echo the upper band selects a measure too.
TEST(MidiEditorRuler, ClicksSelectSectionsAndMeasures)
{
    struct Case
    {
        char const* name;
        unsigned tick;
        float y;
        // 1 is a section, 0 a measure and -1 no selection.
        int kind;
        unsigned section;
        // Counted from 0 within the section, or within the echo if the click falls there, while
        // the caption counts from 1. Tick 12288 + 3100 = 15388 lies in the echo's second measure,
        // 15360 to 18432, which gives index 1 and "Measure 2".
        unsigned measure;
        bool echo;
        // What the properties inspector shows then: its caption, and three properties as text.
        char const* inspected;
        char const* details;
    };
    std::vector<Case> const cases {
        { "name band", 100, 10, 1, 0, 0, false, "Style Section", "Main A|Echo|None" },
        { "third measure", 6200, 30, 0, 0, 2, false, "Measure 3", "Main A|6144|9216" },
        { "second section after the echo", 19000, 10, 1, 1, 0, false, "Style Section", "Main B|None|None" },
        { "name band above the echo", 12288 + 3100, 10, 0, 0, 1, true, "Measure 2", "Main A|15360|18432" },
        { "below the ruler", 100, 41, -1, 0, 0, false, "Style", "||" },
    };
    // Joins three properties into one text, chosen by the kind of selection. With nothing selected
    // they are absent and read as empty strings, which leaves "||".
    auto details = [](juce::var const& v, int kind) {
        auto text = [](juce::var const& p) {
            // A property may be a plain value or an object with a caption of its own; for an
            // object the caption is compared.
            return p.isObject() ? p.getProperty(kormi::ui::PropertiesTree::CAPTION_PROPERTY, {}).toString()
                                : p.toString();
        };
        if (kind == 1)
            return v["Name"].toString() + "|" + text(v["Echo"]) + "|" + text(v["Successor"]);
        return v["Parent Section"].toString() + "|" + v["Timestamp Begin"].toString() + "|"
               + v["Timestamp End"].toString();
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        MidiEditorRig rig;
        rig.open();
        // The echo takes 12288 to 18432 and pushes Main B behind it, so tick 19000 falls into Main
        // B's first measure.
        rig.style->insertEcho(rig.style->m_sections[0], 2);
        auto& upper = rig.editor->upper();
        std::vector<unsigned> cursor;
        upper.m_onCursor = [&cursor](unsigned t) { cursor.push_back(t); };
        // Created before the click, so that it is there to be filled when the selection changes.
        kormi::ui::PropertiesTree inspector;
        upper.mouseDown(testing_support::mouseAt(upper, { xAt(rig, c.tick), c.y }));
        EXPECT_EQ(upper.m_selectionKind, c.kind);
        EXPECT_NE(inspector.getRootItem(), nullptr) << "the click rebuilt the inspector";
        auto const shown = upper.inspectorProperties();
        EXPECT_EQ(shown[kormi::ui::PropertiesTree::CAPTION_PROPERTY].toString(), c.inspected);
        EXPECT_EQ(details(shown, c.kind), c.details);
        // The cursor is reported once per click, even when the click is below the ruler and
        // selects nothing.
        ASSERT_EQ(cursor.size(), 1u);
        // The tolerance covers the added pixel and the conversion between pixels and ticks.
        EXPECT_NEAR((double) cursor.front(), (double) c.tick, 24.0);
        // Without a selection the section and measure indices carry no meaning and are not
        // compared.
        if (c.kind >= 0)
        {
            EXPECT_EQ(upper.m_sectionIndex, c.section);
            EXPECT_EQ(upper.m_measureIndex, c.measure);
            if (c.kind == 0)
            {
                EXPECT_EQ(upper.m_inEcho, c.echo);
            }
        }
    }
}

// Lists the menu's commands as id and text. The iterator also descends into submenus, and entries
// with id 0, such as separators, are skipped. Disabled items are included unless enabledOnly is
// set, which lets a test tell an item that is missing from one that is greyed out.
std::vector<std::pair<int, juce::String>> itemsOf(juce::PopupMenu const& menu, bool enabledOnly = false)
{
    std::vector<std::pair<int, juce::String>> items;
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().itemID != 0 && (!enabledOnly || it.getItem().isEnabled))
            items.emplace_back(it.getItem().itemID, it.getItem().text);
    return items;
}

// An empty text matches on the id alone.
bool has(std::vector<std::pair<int, juce::String>> const& items, int id, juce::String const& text = {})
{
    return std::any_of(items.begin(), items.end(),
                       [&](auto const& i) { return i.first == id && (text.isEmpty() || i.second == text); });
}

TEST(MidiEditorRuler, TheMenuOffersWhatTheSelectionAllows)
{
    MidiEditorRig rig;
    rig.open();
    auto& upper = rig.editor->upper();
    auto click = [&](unsigned tick, float y) {
        upper.mouseDown(testing_support::mouseAt(upper, { xAt(rig, tick), y }));
    };

    // A click on the name band selects the section but also records the measure under it, which is
    // where a split would cut. Index 2 gives the label "(3-4)", counted from 1.
    click(6200, 10); // Main A, third measure, name band
    auto items = itemsOf(upper.buildMenu(6200));
    EXPECT_TRUE(has(items, Upper::CMD_SPLIT, "Split Section (3-4)"));
    EXPECT_TRUE(has(items, Upper::CMD_MERGE, "Merge Sections (Main A-Main B)"));
    EXPECT_TRUE(has(itemsOf(upper.buildMenu(6200), true), Upper::CMD_REMOVE_SECTION));
    EXPECT_FALSE(has(itemsOf(upper.buildMenu(6200), true), Upper::CMD_REMOVE_ECHO));
    // Tick 13000 is in Main B while Main A is selected, so the menu is empty.
    EXPECT_TRUE(upper.buildMenu(13000).getNumItems() == 0); // released outside the section

    click(9300, 10); // last measure: no split
    EXPECT_FALSE(has(itemsOf(upper.buildMenu(9300)), Upper::CMD_SPLIT));

    click(6200, 10);
    items = itemsOf(upper.buildMenu(6200));
    EXPECT_TRUE(has(items, Upper::CMD_MOVE + 1, "Main B"));
    // The number added to CMD_MOVE is the index of the section whose place is taken, here Main B
    // at 1.
    upper.onMenuCommand(Upper::CMD_MOVE + 1);
    EXPECT_EQ(rig.style->m_sections[1]->m_name, "Main A");
    rig.style->swapSections(1, 0);

    // The cut after measure 2 lies at 9216, so Main A2 is left with 9216 to 12288 and the click at
    // 9300 lands in it. Its one measure cannot be removed, so that item is shown but disabled.
    rig.style->splitSection(rig.style->m_sections[0], 2); // Main A2 has one measure
    click(9300, 30);
    items = itemsOf(upper.buildMenu(9300));
    EXPECT_TRUE(has(items, Upper::CMD_REMOVE_MEASURE));
    EXPECT_FALSE(has(itemsOf(upper.buildMenu(9300), true), Upper::CMD_REMOVE_MEASURE));
    EXPECT_TRUE(has(items, Upper::CMD_INSERT_CUSTOM, "Custom..."));

    // While the arranger plays, the menu shrinks to one disabled line that gives the reason.
    rig.context.m_stopped = false;
    items = itemsOf(upper.buildMenu(9300));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front().second, "No Edits (Arranger is playing)");
    EXPECT_TRUE(itemsOf(upper.buildMenu(9300), true).empty());
}

TEST(MidiEditorRuler, EachCommandIsOneUndoStepAndIsCheckedAgainWhenItRuns)
{
    MidiEditorRig rig;
    rig.open();
    auto& upper = rig.editor->upper();
    // Counts the notifications, so that a command which reports its change twice or not at all is
    // noticed.
    struct Counting : Upper::Listener
    {
        void onStyleEventsChanged() override { ++m_calls; }
        int m_calls = 0;
    } listener;
    upper.addListener(&listener);

    upper.mouseDown(testing_support::mouseAt(upper, { xAt(rig, 100), 30 }));
    // The number added to the command is the count of measures: 12288 + 2 * 3072 = 18432.
    upper.onMenuCommand(Upper::CMD_APPEND_MEASURES + 2);
    EXPECT_EQ(rig.style->m_sections[0]->m_end, 18432u);
    EXPECT_EQ(rig.undo.size(), 1u);
    EXPECT_EQ(listener.m_calls, 1);
    // The edit has dropped the selection, which is why a new click precedes each of the following
    // commands.
    EXPECT_EQ(upper.m_selectionKind, -1);

    upper.mouseDown(testing_support::mouseAt(upper, { xAt(rig, 100), 10 }));
    upper.onMenuCommand(Upper::CMD_GROUP + 3);
    EXPECT_EQ(rig.style->m_sections[0]->m_kind, 300);
    upper.mouseDown(testing_support::mouseAt(upper, { xAt(rig, 100), 10 }));
    // Sets the "previous" switch first, so that choosing a section as successor afterwards has a
    // flag to clear. The two ways of naming a successor exclude each other.
    upper.onMenuCommand(Upper::CMD_SUCCESSOR_PREVIOUS);
    upper.mouseDown(testing_support::mouseAt(upper, { xAt(rig, 100), 10 }));
    upper.onMenuCommand(Upper::CMD_SUCCESSOR + 1);
    EXPECT_EQ(rig.style->m_sections[0]->m_pSuccessor, rig.style->m_sections[1]);
    EXPECT_EQ(rig.style->m_sections[0]->m_flags & (Upper::SWITCH_PREVIOUS | Upper::SWITCH_ENDING), 0u);
    // Append, group, previous and successor make one step each.
    EXPECT_EQ(rig.undo.size(), 4u);

    // Started playing after the menu opened: nothing changes.
    upper.mouseDown(testing_support::mouseAt(upper, { xAt(rig, 100), 10 }));
    rig.context.m_stopped = false;
    upper.onMenuCommand(Upper::CMD_INSERT_ECHO + 1);
    EXPECT_EQ(rig.style->m_sections[0]->m_pEcho, nullptr);
    EXPECT_EQ(rig.undo.size(), 4u);
    // The listener is declared after the rig and so is destroyed before it; it has to be taken off
    // while both still exist.
    upper.removeListener(&listener);
}

// Append Measure(s) on the ruler inserts empty measures: a note sounding across the
// insertion point ends there instead of stretching over them, a note ending on it keeps
// its length, and the notes after it move on whole. Read back from the saved file by an
// independent reader (mido).
TEST(MidiEditorRuler, AppendedMeasuresAreEmpty)
{
    testing_support::TempHome home;
    MidiEditorRig rig;
    rig.builder.note(*rig.track, 1920, 1152, 40); // ends on the first bar line (3072)
    rig.builder.note(*rig.track, 2300, 1152, 43); // crosses it
    rig.builder.note(*rig.track, 3840, 384, 45); // in the second bar
    rig.open();
    auto& upper = rig.editor->upper();
    upper.mouseDown(testing_support::mouseAt(upper, { xAt(rig, 100), 30 })); // the first measure
    ASSERT_EQ(upper.m_measureIndex, 0u);
    // Inserts one measure at 3072. The note from 2300 would end at 3452 and is cut to 3072 - 2300
    // = 772 ticks, and the note at 3840 moves to 6912.
    upper.onMenuCommand(Upper::CMD_APPEND_MEASURES + 1);
    ASSERT_EQ(rig.style->m_sections[0]->m_end, 15360u);

    auto const file = home.folder().getChildFile("Appended.mid");
    ASSERT_TRUE(rig.style->write(file));
    // One line per note: key, start tick, length in ticks.
    juce::String const script = "import mido, sys\n"
                                "f = mido.MidiFile(sys.argv[1])\n"
                                "for t in f.tracks:\n"
                                "    tick = 0\n"
                                "    on = {}\n"
                                "    for m in t:\n"
                                "        tick += m.time\n"
                                "        if m.type == 'note_on' and m.velocity > 0:\n"
                                "            on[m.note] = tick\n"
                                "        elif m.type in ('note_on', 'note_off') and m.note in on:\n"
                                "            print(m.note, on[m.note], tick - on.pop(m.note))\n";
    auto const scriptFile = home.folder().getChildFile("notes.py");
    ASSERT_TRUE(scriptFile.replaceWithText(script));
    juce::ChildProcess python;
    ASSERT_TRUE(
        python.start(juce::StringArray { "/usr/bin/python3", scriptFile.getFullPathName(), file.getFullPathName() },
                     juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    // Read before waiting: a child that fills the pipe would block until someone reads it.
    auto const output = python.readAllProcessOutput();
    // Waited for, so that it is reaped (its exit code is read only once it has ended).
    ASSERT_TRUE(python.waitForProcessToFinish(10000));
    ASSERT_EQ(python.getExitCode(), 0u) << output;
    auto lines = juce::StringArray::fromLines(output.trim());
    // The order of the note-offs decides the order of the printed lines; sorting makes the
    // comparison independent of it.
    lines.sort(false);
    EXPECT_EQ(lines.joinIntoString(" / "), "40 1920 1152 / 43 2300 772 / 45 6912 384") << output;
}

TEST(MidiEditorRuler, TheMeasurePromptReadsALeadingNumberUpToAThousand)
{
    MidiEditorRig rig;
    rig.open();
    auto& upper = rig.editor->upper();
    std::vector<juce::String> told;
    upper.m_tell = [&told](juce::String const&, juce::String const& text) { told.push_back(text); };
    // The answer is the command's base plus the number: 1000 + 12 for measures and 9000 + 3 for an
    // echo. 0 means the input was refused and a message was given. Leading blanks and trailing
    // letters are accepted.
    EXPECT_EQ(upper.measurePromptCommand(Upper::CMD_INSERT_MEASURES, "12abc"), 1012);
    EXPECT_EQ(upper.measurePromptCommand(Upper::CMD_INSERT_ECHO, "  3"), 9003);
    EXPECT_EQ(upper.measurePromptCommand(Upper::CMD_INSERT_MEASURES, "abc"), 0);
    EXPECT_EQ(upper.measurePromptCommand(Upper::CMD_INSERT_MEASURES, "1001"), 0);
    // Too large for a 32-bit int, and reported as not a number rather than as above the limit.
    EXPECT_EQ(upper.measurePromptCommand(Upper::CMD_INSERT_MEASURES, "99999999999"), 0);
    EXPECT_EQ(told, (std::vector<juce::String> { "Not a valid number of measures", "Cannot add more than 1000 measures",
                                                 "Not a valid number of measures" }));

    // The custom echo count runs as the fixed one does.
    upper.m_prompt = [](juce::String const&, std::function<void(juce::String const&)> answer) { answer("3"); };
    upper.mouseDown(testing_support::mouseAt(upper, { xAt(rig, 100), 10 }));
    upper.onMenuCommand(Upper::CMD_ECHO_CUSTOM);
    ASSERT_NE(rig.style->m_sections[0]->m_pEcho, nullptr);
    EXPECT_EQ(rig.style->m_sections[0]->m_pEcho->m_end - rig.style->m_sections[0]->m_pEcho->m_start, 3u * 3072u);
}

TEST(MidiEditorRuler, PastedCopiesGetAFreeName)
{
    MidiEditorRig rig;
    rig.open();
    // A name that is not in use is kept as it is. Otherwise " - Copy" is added, and once that is
    // taken too, a number starting at 2.
    EXPECT_EQ(Upper::pasteName(*rig.style, "Intro A"), "Intro A");
    EXPECT_EQ(Upper::pasteName(*rig.style, "Main A"), "Main A - Copy");
    rig.style->insertSection(0, "Main A - Copy", 1, 0, true);
    EXPECT_EQ(Upper::pasteName(*rig.style, "Main A"), "Main A - Copy2");
}

TEST(MidiEditorRuler, CopyAndPasteCloneTheSectionAfterTheSelectedOne)
{
    MidiEditorRig rig;
    rig.builder.note(*rig.track, 3072, 300, 40);
    rig.open();
    auto& upper = rig.editor->upper();
    Style::Section* copied = nullptr;
    // Stand in for the clipboard: one callback stores the copied section, the other hands it back.
    // Until something has been copied the pointer is null, and Paste is disabled.
    upper.m_copy = [&copied](Style::Section* s) { copied = s; };
    upper.m_copied = [&copied] { return copied; };
    upper.mouseDown(testing_support::mouseAt(upper, { xAt(rig, 100), 10 }));
    EXPECT_FALSE(has(itemsOf(upper.buildMenu(100), true), Upper::CMD_PASTE));
    upper.onMenuCommand(Upper::CMD_COPY);
    upper.mouseDown(testing_support::mouseAt(upper, { xAt(rig, 100), 10 }));
    EXPECT_TRUE(has(itemsOf(upper.buildMenu(100), true), Upper::CMD_PASTE));
    upper.onMenuCommand(Upper::CMD_PASTE);
    EXPECT_EQ(
        layoutOf(*rig.style),
        (Layout { { "Main A", 0, 12288, 0 }, { "Main A - Copy", 12288, 24576, 0 }, { "Main B", 24576, 36864, 0 } }));
    // The copied note keeps its distance from the section's start: 12288 + 3072 = 15360.
    EXPECT_EQ(noteTicks(*rig.track), (std::vector<double> { 3072, 15360 }));
    // Copying changes nothing in the style, so the one step belongs to the paste.
    EXPECT_EQ(rig.undo.size(), 1u);
}

TEST(MidiEditorRuler, MergingJoinsTheNextSectionUnlessAnEchoOrNothingFollows)
{
    MidiEditorRig rig;
    rig.open();
    auto& upper = rig.editor->upper();
    std::vector<juce::String> told;
    upper.m_tell = [&told](juce::String const&, juce::String const& text) { told.push_back(text); };

    // The last section has nothing to merge with: nothing changes, nothing is undone.
    upper.mouseDown(testing_support::mouseAt(upper, { xAt(rig, 12288 + 100), 10 }));
    upper.onMenuCommand(Upper::CMD_MERGE);
    EXPECT_EQ(layoutOf(*rig.style), (Layout { { "Main A", 0, 12288, 0 }, { "Main B", 12288, 24576, 0 } }));
    EXPECT_EQ(rig.undo.size(), 0u);

    // An echo between the two refuses with a message.
    rig.style->insertEcho(rig.style->m_sections[0], 1);
    upper.mouseDown(testing_support::mouseAt(upper, { xAt(rig, 100), 10 }));
    upper.onMenuCommand(Upper::CMD_MERGE);
    // This is the only message so far, so the attempt on the last section was turned down
    // silently.
    EXPECT_EQ(told, (std::vector<juce::String> { "Cannot merge sections while there is an echo in between" }));
    EXPECT_EQ(rig.undo.size(), 0u);
    rig.style->removeEcho(rig.style->m_sections[0]);

    upper.mouseDown(testing_support::mouseAt(upper, { xAt(rig, 100), 10 }));
    upper.onMenuCommand(Upper::CMD_MERGE);
    EXPECT_EQ(layoutOf(*rig.style), (Layout { { "Main A - Main B", 0, 24576, 0 } }));
    EXPECT_EQ(rig.undo.size(), 1u);
}

TEST(MidiEditorRuler, RemovingTheEventsBaseAsksFirst)
{
    // The third argument gives the style an additional section in front of Main A, three in total,
    // and the click at tick 100 hits that one. Its menu has a single entry.
    MidiEditorRig rig(4, 4, true);
    rig.open();
    auto& upper = rig.editor->upper();
    // Handed to the confirmation as the user's choice: 2 leaves the section in place, 1 removes
    // it.
    int answer = 2;
    upper.m_confirm = [&answer](juce::String const&, juce::String const&, std::function<void(int)> done) {
        done(answer);
    };
    upper.mouseDown(testing_support::mouseAt(upper, { xAt(rig, 100), 10 }));
    EXPECT_EQ(itemsOf(upper.buildMenu(100)).size(), 1u);
    upper.onMenuCommand(Upper::CMD_REMOVE_SECTION);
    EXPECT_EQ(rig.style->m_sections.size(), 3u);
    answer = 1;
    // Runs without another click, because declining has left the selection as it was.
    upper.onMenuCommand(Upper::CMD_REMOVE_SECTION);
    EXPECT_EQ(rig.style->m_sections.size(), 2u);
    EXPECT_EQ(rig.style->m_sections[0]->m_name, "Main A");
}
} // namespace midi_editor_upper_test
} // namespace
