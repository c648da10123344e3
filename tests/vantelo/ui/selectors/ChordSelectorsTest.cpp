/*
 * Tests the chord, chord-type and note selectors by calling their selection methods directly and
 * checking what their owners and listeners are told. The fixture builds the static scale table
 * before a test, then clears it, the user groups and the settings, which would otherwise carry
 * over to the next test. Owner structs stand behind the boxes: a choice goes to the owner, which
 * stores it, and the box reads it back to pick its text. Sets of notes count from A, so bit 0 is A
 * and bit 3 is C. Real button clicks arrive through the message loop, so those tests pump it
 * before checking.
 */
#include "vantelo/ui/selectors/SelectChordComponent.h"
#include "vantelo/ui/selectors/SelectNoteComponent.h"

#include "kormi/ui/CellComponents.h"
#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/uidef.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/XServer.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
namespace chord_selectors_test
{
using namespace vantelo;
using vantelo::ui::SelectChordComponent;
using vantelo::ui::SelectMultiChordComponent;
using vantelo::ui::SelectNoteComponent;
using vantelo::ui::SelectNotesComponent;
using vantelo::ui::SelectSymbolsComponent;

/** The chord types a chords menu lists, derived from the table itself. */
std::vector<Scale const*> menuTypes()
{
    // Keeps the order in which the table is walked, because a type's position here is the t in a
    // menu id. Scales with fewer than three intervals are dropped and take up no id.
    std::vector<Scale const*> types;
    for (auto const& [name, scale] : *Scale::m_pScales)
        if (scale->m_intervals.size() >= 3)
            types.push_back(scale);
    return types;
}

/** The chord-type table and a settings manager in a scratch home. */
struct Selectors : ::testing::Test
{
    // Scale::find and menuTypes read the static table, so it has to exist before a test body makes
    // its first chord.
    void SetUp() override { Scale::createScales(); }
    void TearDown() override
    {
        Scale::deleteScales();
        // The user groups are static too and are not part of the table, so a group edited by one
        // test would still be filled in the next.
        Scale::m_userGroups = {};
        m_manager.reset();
        Settings::resetToDefaults();
    }
    // Declaration order matters: the scratch home is built before create() runs and is destroyed
    // after the manager is gone.
    testing_support::TempHome m_home;
    std::unique_ptr<Settings::Manager> m_manager = Settings::Manager::create();
};

/** An owner that records what the selector tells it. */
struct ChordOwner : SelectChordComponent::Parent
{
    void onSelectChord(void*, Chord const* c) override
    {
        calls.push_back(c != nullptr ? "chord " + c->toString().toStdString() : "none");
        // Stores a copy, not the pointer, so getSelectedChord can still answer after this call has
        // returned. A null chord empties the selection; multi stays as it was.
        chord = c != nullptr ? std::optional<Chord>(*c) : std::nullopt;
    }
    void onSelectMultiChord(void*, MultiChord const& m) override
    {
        // Logs the sizes of the two sets, so two notes with one chord type read "multi 2/1".
        calls.push_back("multi " + std::to_string(m.m_notes.count()) + "/" + std::to_string(m.m_scales.count()));
        multi = m;
    }
    // Points into the optional's own storage, so what the caller sees changes with the next
    // selection.
    Chord const* getSelectedChord(void*) override { return chord ? &*chord : nullptr; }
    MultiChord const* getSelectedMultiChord(void*) override { return multi ? &*multi : nullptr; }
    juce::String chordNullText(void*) const override { return nullText; }

    std::optional<Chord> chord;
    std::optional<MultiChord> multi;
    juce::String nullText = "No chord";
    std::vector<std::string> calls;
};

// Records the bit and the state but ignores the set it is handed; the tests check the set through
// the variable they gave the table.
struct NotesSpy : SelectNotesComponent::Listener
{
    void onSelectedNotesChanged(SelectNotesComponent::Notes&, int bit, bool state) override
    {
        calls.emplace_back(bit, state);
    }
    std::vector<std::pair<int, bool>> calls;
};
// One click can add several entries: id 3 brings id 2 along, and a group shortcut reports its
// types one by one.
struct SymbolsSpy : SelectSymbolsComponent::Listener
{
    void onSelectedSymbolsChanged(Scale::Ids&, int id, bool state) override { calls.emplace_back(id, state); }
    std::vector<std::pair<int, bool>> calls;
};
using Calls = std::vector<std::pair<int, bool>>;

/** The menu's items: "id text *" (ticked), submenus as "text>". */
struct Item
{
    int id;
    juce::String text;
    bool ticked;
};
std::vector<Item> itemsOf(juce::PopupMenu const& menu)
{
    std::vector<Item> items;
    // Without the recursive flag the iterator stays on the top level, so a root's submenu counts
    // as one item however many chord types it holds.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        items.push_back({ it.getItem().itemID, it.getItem().text, it.getItem().isTicked });
    return items;
}
std::vector<int> tickedIds(juce::PopupMenu const& menu)
{
    std::vector<int> ids;
    // The true makes the iterator enter submenus. The chord items live there, so a ticked chord
    // would be missed without it.
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().isTicked)
            ids.push_back(it.getItem().itemID);
    return ids;
}

} // namespace chord_selectors_test
} // namespace

using namespace chord_selectors_test;

TEST_F(Selectors, ChordMenuIdsDecodeRootAndType)
{
    // Ids run root by root from 1: id = 1 + root * T + type. If T were 10, root 3 (C) with type 2
    // would be id 33, and decoding gives (33 - 1) / 10 = 3, remainder 2.
    auto const types = menuTypes();
    int const T = (int) types.size();
    ASSERT_GT(T, 0);
    for (int i = 0; i < 12; ++i)
        for (int t = 0; t < T; ++t)
        {
            // The chord starts with root 60 and a bass note, values that no decoded id yields, so
            // a root or bass left unwritten would show up below.
            Chord chord(Note(60), Scale::find("m"), Note(40));
            ASSERT_EQ(SelectChordComponent::getChordByResultId(1 + i * T + t, chord), 1 + i * T + t);
            // Roots are the notes 21 (A) to 32 (G sharp), so i = 3 gives 24, a C.
            EXPECT_EQ(chord.m_root.m_number, 21 + i) << i << " " << t;
            EXPECT_EQ(chord.m_pScale, types[(size_t) t]) << i << " " << t;
            EXPECT_FALSE(chord.m_hasBass);
        }
    // Zero and negative ids name no chord: they come back unchanged and the chord keeps its root
    // and bass.
    for (int id : { 0, -1, -3 })
    {
        Chord chord(Note(60), Scale::find("m"), Note(40));
        EXPECT_EQ(SelectChordComponent::getChordByResultId(id, chord), id);
        EXPECT_EQ(chord.m_root.m_number, 60);
        EXPECT_TRUE(chord.m_hasBass) << "untouched";
    }
    Chord chord;
    // The last valid id is 1 + 11 * T + (T - 1) = 12 * T, so this is the first one past the end,
    // and it comes back as 0.
    EXPECT_EQ(SelectChordComponent::getChordByResultId(1 + 12 * T, chord), 0);

    // The menu: an item for no chord when there is a null text, then a submenu per root.
    auto none = SelectChordComponent::getChordsMenu_S("No chord", nullptr, nullptr);
    // One item for no chord plus twelve root submenus make 13. With neither a chord nor a multi
    // chord given, the tick is on the no-chord item.
    auto items = itemsOf(*none);
    ASSERT_EQ(items.size(), 13u);
    EXPECT_EQ(items[0].id, -1);
    EXPECT_EQ(items[0].text, "No chord");
    EXPECT_TRUE(items[0].ticked);
    EXPECT_EQ(tickedIds(*none), std::vector<int> { -1 });
    // An empty null text removes the no-chord item, which leaves the twelve roots.
    EXPECT_EQ(itemsOf(*SelectChordComponent::getChordsMenu_S({}, nullptr, nullptr)).size(), 12u);

    // The tick ignores the octave: (60 - 21) % 12 = 3, the same root as note 24.
    Chord const cm(Note(48 + 12), Scale::find("m")); // C minor, another octave
    auto withChord = SelectChordComponent::getChordsMenu_S("No chord", &cm, nullptr);
    int const minor = (int) (std::find(types.begin(), types.end(), Scale::find("m")) - types.begin());
    EXPECT_EQ(tickedIds(*withChord), std::vector<int> { 1 + 3 * T + minor }) << "C is root 3 from A";

    // A multi chord with exactly one note and one type is ticked like the plain chord it amounts
    // to.
    MultiChord multi(MultiChord::Notes().set(3), Scale::Ids().set((size_t) Scale::find("m")->m_id));
    auto withMulti = SelectChordComponent::getChordsMenu_S("No chord", nullptr, &multi);
    EXPECT_EQ(tickedIds(*withMulti), std::vector<int> { 1 + 3 * T + minor });
}

TEST_F(Selectors, ChoosingTellsTheOwner)
{
    auto const types = menuTypes();
    int const T = (int) types.size();
    int const minor = (int) (std::find(types.begin(), types.end(), Scale::find("m")) - types.begin());
    ChordOwner owner;
    SelectChordComponent box(&owner);

    // Id 0 picks nothing, and clearing an empty selection is no change, so the owner hears of
    // neither.
    box.onSelectChord(0);
    box.onSelectChord(-1); // no chord to clear
    EXPECT_EQ(owner.calls, std::vector<std::string> {});

    box.onSelectChord(1 + 3 * T + minor);
    ASSERT_EQ(owner.calls, std::vector<std::string> { "chord Cm" });
    // The box has updated itself from the owner by now. A chord switches it to the "Chords"
    // typeface at height 17; clearing it below goes back to the default face at 14.
    EXPECT_EQ(box.m_textButton.getButtonText(), owner.chord->toUnicodeString());
    EXPECT_EQ(box.m_typeface, "Chords");
    EXPECT_FLOAT_EQ(box.m_fontHeight, 17.0f);
    box.onSelectChord(1 + 3 * T + minor);
    EXPECT_EQ(owner.calls.size(), 1u) << "the chord already selected";

    box.onSelectChord(-1);
    EXPECT_EQ(owner.calls.back(), "none");
    EXPECT_EQ(box.m_textButton.getButtonText(), "No chord");
    EXPECT_EQ(box.m_typeface, "");
    EXPECT_FLOAT_EQ(box.m_fontHeight, 14.0f);

    struct Case
    {
        MultiChord multi;
        juce::String text;
    };
    // The owner's chord was cleared above, so the box falls back to the multi chord. Two notes
    // without types, or two types without notes, are enough for "Multiple"; both sets empty give
    // "None".
    Case const cases[] = {
        { MultiChord(), "None" },
        { MultiChord(MultiChord::Notes().set(0).set(5), Scale::Ids()), "Multiple" },
        { MultiChord(MultiChord::Notes(), Scale::Ids().set(5).set(7)), "Multiple" },
    };
    for (auto const& c : cases)
    {
        owner.multi = c.multi;
        box.update();
        EXPECT_EQ(box.m_textButton.getButtonText(), c.text);
    }
    // One note and one type again amount to a chord, so its name is shown. Bit 3 is note 21 + 3 =
    // 24.
    owner.multi = MultiChord(MultiChord::Notes().set(3), Scale::Ids().set((size_t) Scale::find("m")->m_id));
    box.update();
    EXPECT_EQ(box.m_textButton.getButtonText(), Chord(Note(24), Scale::find("m")).toUnicodeString());
}

TEST_F(Selectors, MultiChordEditorOpensOnMinusTwo)
{
    testing_support::withDesktopWindows([] {
        // Gives null both when nothing is modal and when the modal window is of another kind, so
        // it can find the editor and later tell that it has closed.
        auto openEditor = [] {
            auto* host = dynamic_cast<kormi::ui::ModalWindow::Parent*>(juce::Component::getCurrentlyModalComponent());
            auto* window =
                host != nullptr ? dynamic_cast<kormi::ui::ModalWindowOfComponent*>(host->m_pWindow) : nullptr;
            return window;
        };
        for (bool ok : { true, false })
        {
            // The owner is declared before the box that points to it and so outlives it. Both are
            // new in each pass, which keeps the Cancel pass free of calls from the OK pass.
            ChordOwner owner;
            owner.multi = MultiChord(MultiChord::Notes().set(4), Scale::Ids().set(9));
            SelectChordComponent box(&owner);
            box.onSelectChord(SelectChordComponent::MULTI_CHORD_EDITOR);
            auto* window = openEditor();
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->getWidth(), 520);
            EXPECT_EQ(window->getHeight(), 400);
            auto* editor = dynamic_cast<SelectMultiChordComponent*>(window->m_component.get());
            ASSERT_NE(editor, nullptr);
            // The box holds its own copy of the notes for the editor to work on, so an edit
            // reaches the owner through OK alone.
            EXPECT_EQ(box.m_notes, MultiChord::Notes().set(4));
            // Adds bit 3 to bit 4. OK therefore reports two notes and the one untouched type,
            // while Cancel must drop the change.
            editor->m_notes.toggleAt(0, 1); // C
            (ok ? window->m_ok : window->m_cancel).triggerClick();
            // triggerClick posts its click as a message, so the window is still open when it
            // returns and closes once messages are pumped.
            ASSERT_TRUE(testing_support::pumpUntil([&] { return openEditor() == nullptr; }, 2000));
            // Pumps on a little after the window has closed, so a late call to the owner is
            // recorded before the calls are compared.
            testing_support::pumpMessages(20);
            if (ok)
            {
                EXPECT_EQ(owner.calls, std::vector<std::string> { "multi 2/1" });
                EXPECT_EQ(owner.multi->m_notes, MultiChord::Notes().set(4).set(3));
                EXPECT_EQ(owner.multi->m_scales, Scale::Ids().set(9));
            }
            else
                EXPECT_EQ(owner.calls, std::vector<std::string> {});
            EXPECT_FALSE(owner.chord.has_value());
        }
    });
}

TEST_F(Selectors, NotesTable)
{
    struct Cell
    {
        int row, column, bit;
    };
    // Column 1 holds the naturals from C down to B, column 2 their sharps. E has no sharp, so row
    // 2 gives -2 for an empty cell; the cell beside B gives -1, which stands for the whole set.
    for (auto c : { Cell { 0, 1, 3 }, Cell { 0, 2, 4 }, Cell { 5, 1, 0 }, Cell { 6, 1, 2 }, Cell { 2, 2, -2 },
                    Cell { 6, 2, -1 } })
        EXPECT_EQ(SelectNotesComponent::bitOf(c.row, c.column), c.bit) << c.row << "," << c.column;

    SelectNotesComponent::Notes notes;
    SelectNotesComponent table(&notes);
    table.setSize(240, 200);
    NotesSpy spy;
    table.m_listeners.add(&spy);
    // getCellComponent takes the column first and then the row, the reverse of toggleAt and bitOf.
    // This is the C cell.
    auto* cell = dynamic_cast<kormi::ui::CellToggleComponent*>(table.getCellComponent(1, 0));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->m_toggle.getButtonText(), "C");
    cell->m_toggle.triggerClick();
    testing_support::pumpUntil([&] { return !spy.calls.empty(); }, 1000);
    EXPECT_EQ(notes, SelectNotesComponent::Notes().set(3));
    // Starting from bit 3: A is switched on, C is switched off and the empty cell does nothing,
    // which leaves bit 0.
    table.toggleAt(5, 1);
    table.toggleAt(0, 1);
    table.toggleAt(2, 2); // the empty cell
    EXPECT_EQ(notes, SelectNotesComponent::Notes().set(0));
    // With a partly filled set the -1 cell fills it; with a full set the same cell empties it.
    table.toggleAt(6, 2);
    EXPECT_TRUE(notes.all());
    table.toggleAt(6, 2);
    EXPECT_TRUE(notes.none());
    EXPECT_EQ(spy.calls, (Calls { { 3, true }, { 0, true }, { 3, false }, { -1, true }, { -1, true } }));
    // Muting silences the listeners but not the edit: bit 4 is set although no sixth call arrives.
    table.m_muted = true;
    table.toggleAt(0, 2);
    EXPECT_EQ(spy.calls.size(), 5u) << "muted";
    EXPECT_TRUE(notes.test(4));

    // A table without a set to edit has no rows, so there is no cell to click.
    SelectNotesComponent unbound(nullptr);
    EXPECT_EQ(unbound.getNumRows(), 0);
}

TEST_F(Selectors, ChordTypesTable)
{
    Scale::Ids ids;
    auto table = std::make_unique<SelectSymbolsComponent>(&ids);
    table->setSize(360, 400);
    // Id 2 has no cell of its own, hence size - 1 types at three to a row. The rest of the sum
    // makes room for the shortcut cells in the bottom rows.
    EXPECT_EQ(table->getNumRows(), ((int) Scale::m_pScales->size() - 1) / 3 + 3);
    struct Cell
    {
        int row, column, id;
    };
    // For a chord type the index is 3 * row + column - 1, plus one from 2 on to skip id 2: row 1,
    // column 1 gives 3 and so id 4. Ids from 1000 are shortcuts, and -1 is a blank cell.
    for (auto c : { Cell { 0, 1, 0 }, Cell { 0, 2, 1 }, Cell { 0, 3, 3 }, Cell { 1, 1, 4 }, Cell { 12, 2, -1 },
                    Cell { 12, 3, 1000 }, Cell { 13, 1, 1001 }, Cell { 14, 2, 1005 }, Cell { 14, 3, 1006 } })
        EXPECT_EQ(SelectSymbolsComponent::idOf(c.row, c.column), c.id) << c.row << "," << c.column;
    SymbolsSpy spy;
    table->m_listeners.add(&spy);

    table->toggleAt(0, 3); // id 3 also switches id 2
    EXPECT_EQ(ids, Scale::Ids().set(3).set(2));
    table->toggleAt(0, 3);
    EXPECT_TRUE(ids.none());
    // The clicked id is reported before the id it brings along, both when setting and when
    // clearing.
    EXPECT_EQ(spy.calls, (Calls { { 3, true }, { 2, true }, { 3, false }, { 2, false } }));

    // "All" sets, then clears.
    spy.calls.clear();
    table->toggleAt(12, 3);
    // Every bit of the set is on, including any that no chord type uses. Listeners get one call
    // with -1, not one per id.
    EXPECT_TRUE(ids.all());
    EXPECT_TRUE(table->isTicked(1000));
    table->toggleAt(12, 3);
    EXPECT_TRUE(ids.none());
    EXPECT_EQ(spy.calls, (Calls { { -1, true }, { -1, false } }));

    // A group shortcut sets every type of its group, one call each, then clears them.
    spy.calls.clear();
    table->toggleAt(13, 2); // "Min (All)"
    size_t minors = 0;
    for (auto const& [name, scale] : *Scale::m_pScales)
        if (scale->m_group == Scale::Minor)
        {
            ++minors;
            EXPECT_TRUE(ids.test((size_t) scale->m_id)) << name;
        }
    // The loop proved that no minor type is missing; the equal count proves that nothing outside
    // the group was set.
    EXPECT_EQ(ids.count(), minors);
    EXPECT_EQ(spy.calls.size(), minors);
    EXPECT_TRUE(table->isTicked(1002));
    table->toggleAt(13, 2);
    EXPECT_TRUE(ids.none());

    // "User 2" twice: the set as the first selection left it, no group active.
    Scale::m_userGroups[1] = Scale::Ids().set(5).set(9);
    // A stray id that is not in the group: choosing a user group replaces the set, so 20 must be
    // gone afterwards.
    ids.set(20);
    spy.calls.clear();
    table->toggleAt(14, 2);
    // The active number is the shortcut id less 1000, so user groups start at 4 and number 5
    // belongs to m_userGroups[1].
    EXPECT_EQ(table->m_activeUserGroup, 5);
    EXPECT_EQ(ids, Scale::Ids().set(5).set(9));
    EXPECT_EQ(spy.calls, (Calls { { 5, true }, { 9, true } }));
    table->toggleAt(14, 2);
    EXPECT_EQ(table->m_activeUserGroup, 0);
    EXPECT_EQ(ids, Scale::Ids().set(5).set(9));

    // While a user group is active a click edits the group too.
    table->toggleAt(14, 2);
    table->toggleAt(1, 1); // id 4
    EXPECT_EQ(Scale::m_userGroups[1], Scale::Ids().set(5).set(9).set(4));

    // reset activates the group that matches, id 2 aside.
    Scale::Ids other = Scale::Ids().set(5).set(9).set(4).set(2);
    // This is the component's own reset, which binds the table to another set. Without id 2 that
    // set is 4, 5, 9, equal to the group edited above.
    table->reset(&other);
    EXPECT_EQ(table->m_activeUserGroup, 5);
    Scale::Ids none = Scale::Ids().set(11);
    table->reset(&none);
    EXPECT_EQ(table->m_activeUserGroup, 0);
    table->m_muted = true;
    spy.calls.clear();
    // No group is active now, so this click leaves the stored 4, 5, 9 alone, as the saved string
    // below shows.
    table->toggleAt(1, 1);
    EXPECT_TRUE(spy.calls.empty()) << "muted";

    // Destruction stores the user groups and saves the settings after a change only.
    auto const file = Settings::Manager::getFile();
    // Removed first, so a file found afterwards can only have been written by the destructor.
    file.deleteFile();
    // Here reset belongs to the unique_ptr and destroys the table, unlike the table->reset calls
    // above. The ids are stored in ascending order, though 4 was added last.
    table.reset();
    EXPECT_EQ(Settings::getString(Settings::Id::scales_user_2), "4,5,9");
    ASSERT_TRUE(file.existsAsFile()) << "changed: saved";
}

TEST_F(Selectors, SavesOnlyAfterAChange)
{
    Scale::Ids ids;
    auto const file = Settings::Manager::getFile();
    {
        // This table is gone before the file is deleted, so whatever its destructor wrote cannot
        // count in the check that follows.
        SelectSymbolsComponent table(&ids);
        table.toggleAt(0, 1);
    }
    file.deleteFile();
    {
        SelectSymbolsComponent table(&ids);
        // Switches a chord type with no user group active. That changes ids but no group, so
        // destruction writes no file.
        table.toggleAt(0, 1);
    }
    EXPECT_FALSE(file.existsAsFile()) << "no user group changed";
    // The group is edited before the table exists and without a click in it, and it is saved all
    // the same.
    Scale::m_userGroups[0].set(7);
    {
        SelectSymbolsComponent table(&ids);
    }
    EXPECT_TRUE(file.existsAsFile());
    EXPECT_EQ(Settings::getString(Settings::Id::scales_user_1), "7");
}

TEST_F(Selectors, MultiChordEditorSnapshot)
{
    Scale::m_userGroups[0] = Scale::Ids().set(2).set(3).set(5).set(8);
    // Bits 3, 7 and 10 count from A, which makes them C, E and G.
    MultiChord::Notes notes = MultiChord::Notes().set(3).set(7).set(10);
    Scale::Ids ids;
    // The editor works on these two sets through pointers, so they are declared first and outlive
    // it.
    SelectMultiChordComponent editor(&notes, &ids);
    EXPECT_EQ(editor.getName(), "Notes & Chord Symbols");
    editor.setSize(520, 360);
    ASSERT_EQ(editor.m_tabs.getTabs().size(), 2u);
    EXPECT_EQ(editor.m_tabs.getSelected(), editor.m_tabs.getTabs()[0]);
    testing_support::snapshotOn(editor, kormi::ui::Constants::Color::BACKGROUND_WINDOW, "SelectMultiChordNotes.png");
    editor.m_symbols.toggleAt(14, 1); // "User 1"
    EXPECT_EQ(editor.m_symbols.m_activeUserGroup, 4);
    editor.m_tabs.setSelected(editor.m_tabs.getTabs()[1]);
    testing_support::snapshotOn(editor, kormi::ui::Constants::Color::BACKGROUND_WINDOW, "SelectMultiChordSymbols.png");
    // The editor still exists here and is destroyed at the closing brace, before TearDown, so it
    // must find the groups already empty.
    Scale::m_userGroups = {};
}

namespace
{
namespace chord_selectors_test
{
struct NoteOwner : SelectNoteComponent::Parent
{
    void onSelectNote(Note const* note) override
    {
        calls.push_back(note != nullptr ? note->m_number : -1);
        // Keeps a KeyNote made from the plain note, as getSelectedNote has to hand out that type.
        // A cleared note is logged as -1, which is no MIDI note number.
        current = note != nullptr ? std::optional<CTA::KeyNote>(CTA::KeyNote(*note, CTA::KeyNote::Near)) : std::nullopt;
    }
    CTA::KeyNote const* getSelectedNote() override { return current ? &*current : nullptr; }
    juce::String noteNullText() const override { return nullText; }
    std::optional<CTA::KeyNote> current;
    juce::String nullText = "No key";
    std::vector<int> calls;
};
} // namespace chord_selectors_test
} // namespace

TEST_F(Selectors, NoteSelector)
{
    NoteOwner owner;
    SelectNoteComponent box(&owner);
    auto menu = box.getNotesMenu();
    auto items = itemsOf(*menu);
    ASSERT_EQ(items.size(), 13u);
    EXPECT_EQ(items[0].id, -1);
    EXPECT_TRUE(items[0].ticked);
    // Item id stands for note 20 + id, so 1 is A (21), 4 is C (24) and 12 is G sharp (32). The
    // no-key item sits at index 0, which makes index and id agree.
    for (int id = 1; id <= 12; ++id)
        EXPECT_EQ(items[(size_t) id].text, Chord(Note(20 + id), Scale::find({})).toUnicodeString()) << id;

    box.onSelectNote(0);
    box.onSelectNote(-1);
    EXPECT_TRUE(owner.calls.empty());
    box.onSelectNote(4); // note 24, C
    EXPECT_EQ(owner.calls, std::vector<int> { 24 });
    EXPECT_EQ(box.m_textButton.getButtonText(), "C");
    EXPECT_EQ(box.m_typeface, "Chords");
    EXPECT_EQ(tickedIds(*box.getNotesMenu()), std::vector<int> { 4 });
    // Choosing the current key note again is no change, so the owner gets no second call.
    box.onSelectNote(4);
    EXPECT_EQ(owner.calls.size(), 1u) << "the key note already";
    box.onSelectNote(-1);
    EXPECT_EQ(owner.calls.back(), -1);
    EXPECT_EQ(box.m_textButton.getButtonText(), "No key");

    // Passing false disables the box and its button and puts a fixed text in place of the owner's.
    box.update(false);
    EXPECT_EQ(box.m_textButton.getButtonText(), "(Not editable)");
    EXPECT_FALSE(box.isEnabled());
    EXPECT_FALSE(box.m_textButton.isEnabled());

    // With no null text the button is blank and the menu loses its no-key item, which leaves the
    // twelve notes.
    owner.nullText = {};
    box.update(true);
    EXPECT_EQ(box.m_textButton.getButtonText(), "");
    EXPECT_EQ(itemsOf(*box.getNotesMenu()).size(), 12u);
}
