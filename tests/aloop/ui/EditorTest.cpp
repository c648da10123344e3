/*
 * Drives the loop player's editor through its public parts without showing a real dialog, and
 * checks what ends up in the model. The LoopEditor fixture owns a processor and an editor built on
 * it; each test fills the model, opens the editor, acts on the table, menus, tree or details
 * panel, then reads back loops, settings and listener calls. Replaceable hooks on the editor stand
 * in for message boxes and the overwrite and folder choosers. Files must be added and settings
 * changed before open() where the editor should start with them, and the editor has to go before
 * the processor it refers to.
 */
#include "aloop/ui/Editor.h"

#include "../LoopFiles.h"
#include "kormi/ui/CellComponents.h"
#include "support/FakeProgressFront.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/XServer.h"
#include "support/arranger/StyleBuilder.h"
#include "vantelo/plugins/NativePluginFormat.h"
#include "vantelo/audio/NativePluginInstance.h"
#include "vantelo/ui/plugins/PluginEditors.h"
#include "vantelo/ui/plugins/PluginWindow.h"
#include "vantelo/audio/VInstrument.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/style/UndoStyle.h"
#include "vantelo/music/Scale.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/browsers/SelectMidiMessageComponent.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
namespace loop_editor_test
{
using aloop::Editor;
using aloop::Model;
using aloop::Processor;
using testing_support::writeLoopFile;

/** Records every listener call of a model as "model <field>" or "loop <row> <field>". */
struct Recorder : Model::Listener
{
    // Registers for as long as the object lives, so a Recorder must be declared after, and end
    // before, the model it watches. Changes made before this point are not in its list.
    explicit Recorder(Model& m) : model(m) { model.addListener(this); }
    ~Recorder() override { model.removeListener(this); }
    // Both overloads append to one list, so the order of calls is kept across model and loop
    // fields, but which loop sent a call is lost.
    void propertyChanged(Model*, void* what) override { calls.push_back(what); }
    void propertyChanged(Model::Loop*, void* what) override { calls.push_back(what); }
    Model& model;
    // Addresses of the changed fields. Tests compare them with addresses such as &model.m_mode or
    // &model.m_loops, and an empty list means that nothing was reported.
    std::vector<void*> calls;
};

/*  A scratch home with a settings manager, the chord-type table and a loops folder
    "Loops" holding 120 bpm loops of two bars; an editor on a player.
*/
struct LoopEditor : ::testing::Test
{
    // The chord-type table must exist before a test parses a chord, and the folder is on disk
    // before the setting names it.
    void SetUp() override
    {
        vantelo::Scale::createScales();
        folder = home.folder().getChildFile("Loops");
        folder.createDirectory();
        directory = std::make_unique<vantelo::Settings::AutoReinstate>(vantelo::Settings::Id::audio_loops_directory,
                                                                       folder.getFullPathName());
    }
    // Takes things down in the reverse order of their dependence: the editor holds a reference to
    // the processor, and the directory override is released while the settings manager still
    // exists. The statics are cleared because they outlive the fixture; a factory left behind
    // would break the test that expects createEditor() to return null at first.
    void TearDown() override
    {
        editor.reset();
        processor.reset();
        Processor::m_editorFactory_S = nullptr;
        Editor::m_onEdited_S = nullptr;
        Editor::m_lastAppliedTemplate = {};
        directory.reset();
        manager.reset();
        vantelo::Settings::resetToDefaults();
        vantelo::Scale::deleteScales();
    }

    /** A playable two-bar loop at 120 bpm (4/4, 44.1 kHz: 176400 frames). */
    juce::File loopFile(juce::String const& name, juce::int64 frames = 176400)
    {
        return writeLoopFile(folder.getChildFile(name), frames, 44100.0, 1);
    }

    // Adds the files first, so the editor is built on a filled list. A test that opens a second
    // editor resets the first one beforehand, because the assignment below would otherwise build
    // the new editor while the old one is still alive.
    Editor& open(std::vector<juce::File> const& files = {})
    {
        for (auto const& file : files)
            model().add(file);
        editor = std::make_unique<Editor>(*processor);
        // Keeps messages in the fixture instead of showing a box, so a test can count them and
        // read their text. The hook is set after construction, so it covers only what happens from
        // here on.
        editor->m_showMessage = [this](juce::String const& title, juce::String const& text, int flags) {
            messages.push_back({ title, text, flags });
        };
        editor->resized();
        return *editor;
    }

    Model& model() { return processor->getModel(); }
    juce::TableListBox& table() { return editor->table(); }
    // The order of the rows matters: { 0, 2 } and { 2, 0 } select the same set, but the first
    // reports row 2 as the last one selected and the second row 0. An empty list clears the
    // selection and makes no direct call to the editor.
    void select(std::initializer_list<int> rows)
    {
        juce::SparseSet<int> set;
        // Ranges are half-open, so { r, r + 1 } is the single row r.
        for (int r : rows)
            set.addRange({ r, r + 1 });
        table().setSelectedRows(set);
        // The table tells its model when it handles the change; the last one here.
        if (rows.size() > 0)
            editor->selectedRowsChanged(*(rows.end() - 1));
    }
    // Names the loops in list order without the extension, so "A_T120.wav" reads "A_T120".
    std::vector<juce::String> order()
    {
        std::vector<juce::String> names;
        for (auto const& loop : model().getLoops())
            names.push_back(loop->m_file.getFileNameWithoutExtension());
        return names;
    }

    struct Message
    {
        juce::String title, text;
        int flags;
    };

    // Members are built from the top down, so the scratch home is in place before the settings
    // manager is created, and the processor exists before an editor can be made on it.
    testing_support::TempHome home;
    std::unique_ptr<vantelo::Settings::Manager> manager = vantelo::Settings::Manager::create();
    juce::File folder;
    std::unique_ptr<vantelo::Settings::AutoReinstate> directory;
    std::unique_ptr<Processor> processor = std::make_unique<Processor>();
    std::unique_ptr<Editor> editor;
    std::vector<Message> messages;
};

/** Runs the item of a menu (or of its sub-menus) with that text; false when there is none. */
bool runItem(juce::PopupMenu const& menu, juce::String const& text)
{
    // Searches sub-menus as well and calls the stored action directly, without showing the menu.
    // An entry with the right text but no action, such as a sub-menu's heading, is passed over,
    // and the search ends with the first item run.
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().text == text && it.getItem().action)
        {
            it.getItem().action();
            return true;
        }
    return false;
}

// Without recurse a sub-menu counts as one entry under its own heading, and its contents are left
// out. Separators are dropped, so expected lists name the real items only.
std::vector<juce::String> itemTexts(juce::PopupMenu const& menu, bool recurse = false)
{
    std::vector<juce::String> texts;
    for (juce::PopupMenu::MenuItemIterator it(menu, recurse); it.next();)
        if (!it.getItem().isSeparator)
            texts.push_back(it.getItem().text);
    return texts;
}
} // namespace loop_editor_test
} // namespace

using namespace loop_editor_test;

TEST_F(LoopEditor, WindowSizeDetailsToggleAndFactory)
{
    // The fixture never links the editor, so the processor has nothing to create one with until
    // linkToProcessor() installs the factory.
    EXPECT_EQ(processor->createEditor(), nullptr);
    EXPECT_FALSE(processor->hasEditor());
    Editor::linkToProcessor();
    std::unique_ptr<juce::AudioProcessorEditor> made(processor->createEditor());
    EXPECT_NE(dynamic_cast<Editor*>(made.get()), nullptr);
    EXPECT_TRUE(processor->hasEditor());
    // The editor made through the factory is owned here and is destroyed before open() builds
    // another on the same processor.
    made.reset();

    auto& e = open();
    EXPECT_EQ(e.getWidth(), Editor::WIDTH_NARROW);
    EXPECT_EQ(e.getHeight(), Editor::HEIGHT);
    EXPECT_EQ(e.m_pViewer->m_details.getButtonText(), "Show Details >>");
    // The panels share margins and gaps of 7. Across, 7 + 899 + 7 = 913 gives the narrow width,
    // and below the waveform 7 + 280 + 7 = 294 is where the loops panel starts, ending at 294 +
    // 612 = 906. Down, 7 + 248 + 7 = 262 is the top of the lower panels.
    EXPECT_EQ(e.m_waveformPanel.getBounds(), juce::Rectangle<int>(7, 7, 899, 248));
    EXPECT_EQ(e.m_loopsPanel.getBounds(), juce::Rectangle<int>(294, 262, 612, 491));
    EXPECT_EQ(e.m_libraryPanel.getBounds(), juce::Rectangle<int>(7, 262, 280, 491));

    struct Step
    {
        int width;
        char const* text;
        int option;
    };
    // One button is pressed twice, first widening and then narrowing the window, so the second
    // step also shows that the stored option returns to 0.
    for (auto const& step : { Step { 1280, "<< Hide Details", 1 }, Step { 913, "Show Details >>", 0 } })
    {
        // A position other than the origin, so a resize that moved the window would be noticed.
        e.setTopLeftPosition(30, 40);
        e.m_pViewer->m_details.onClick();
        EXPECT_EQ(e.getWidth(), step.width);
        EXPECT_EQ(e.getPosition(), juce::Point<int>(30, 40));
        EXPECT_EQ(e.m_pViewer->m_details.getButtonText(), step.text);
        EXPECT_EQ(vantelo::Settings::getInt(vantelo::Settings::Id::aloop_adv_visible), step.option);
        EXPECT_EQ(e.m_loopsPanel.getWidth(), 612);
        if (step.width == 1280)
        {
            // The details panel starts where the narrow window ended: 913 + 360 + 7 = 1280. It
            // ends at 7 + 746 = 753, level with the lower panels at 262 + 491.
            EXPECT_EQ(e.m_advancedPanel.getBounds(), juce::Rectangle<int>(913, 7, 360, 746));
        }
    }
    // With the option set a new editor opens wide; a tiny editor lays out without negative sizes.
    vantelo::Settings::Manager::instance()->setValue(vantelo::Settings::Id::aloop_adv_visible, 1);
    editor.reset();
    auto& wide = open();
    EXPECT_EQ(wide.getWidth(), Editor::WIDTH_WIDE);
    // Ten pixels are fewer than the two margins of 7 together, so a plain subtraction in the
    // layout would give negative sizes.
    wide.setSize(10, 10);
    for (auto* panel : { &wide.m_waveformPanel, &wide.m_libraryPanel, &wide.m_loopsPanel, &wide.m_advancedPanel })
    {
        EXPECT_GE(panel->getWidth(), 0);
        EXPECT_GE(panel->getHeight(), 0);
    }
}

TEST_F(LoopEditor, TableCellsFollowModeAndStatus)
{
    // getChildFile only names a path and writes nothing, so the middle loop is missing on disk
    // while the other two are playable.
    auto& e = open({ loopFile("Funk_T120.wav"), folder.getChildFile("Gone_T120.wav"), loopFile("Bossa_T120.wav") });
    ASSERT_EQ(e.getNumRows(), 3);
    EXPECT_EQ(model().getLoops()[1]->m_status, (unsigned int) Model::FileNotFound);

    struct Case
    {
        int mode;
        char const* name;
        bool note, chord;
    };
    // The cells follow single bits of the mode, but the name needs a known whole value. Mode 6 is
    // 2 + 4 and shows both cells; mode 3 contains 2, so it shows the note cell although its name
    // is "?"; mode 9 contains neither 2 nor 4 and shows none.
    for (auto const& c : { Case { 1, "Constantly", false, false }, Case { 2, "By Note", true, false },
                           Case { 4, "By Chord", false, true }, Case { 6, "By Note + Chord", true, true },
                           Case { 3, "?", true, false }, Case { 9, "?", false, false } })
    {
        model().m_mode = (unsigned int) c.mode;
        for (int row = 0; row < 3; ++row)
        {
            // Null means there is no old cell component to reuse. The table would normally own
            // what is returned; here the test takes it and frees it at the end of each pass.
            std::unique_ptr<juce::Component> note(e.refreshComponentForCell(row, Editor::COLUMN_NOTE, false, nullptr));
            std::unique_ptr<juce::Component> chord(
                e.refreshComponentForCell(row, Editor::COLUMN_CHORD, false, nullptr));
            EXPECT_EQ(dynamic_cast<vantelo::ui::SelectKeyNoteNumberComponent*>(note.get()) != nullptr, c.note)
                << c.mode;
            EXPECT_EQ(dynamic_cast<vantelo::ui::SelectChordComponent*>(chord.get()) != nullptr, c.chord) << c.mode;
        }
        EXPECT_EQ(Editor::modeName((unsigned int) c.mode), c.name);
    }
    model().m_mode = Model::ByNote;
    // Status: a red "ERROR" link on the missing loop only; the trigger box on playable rows, enabled in row 0.
    for (int row = 0; row < 3; ++row)
    {
        std::unique_ptr<juce::Component> status(e.refreshComponentForCell(row, Editor::COLUMN_STATUS, false, nullptr));
        std::unique_ptr<juce::Component> trigger(
            e.refreshComponentForCell(row, Editor::COLUMN_TRIGGER, false, nullptr));
        auto* link = dynamic_cast<kormi::ui::CellLinkComponent*>(status.get());
        auto* box = dynamic_cast<kormi::ui::CellMenuComponent*>(trigger.get());
        EXPECT_EQ(link != nullptr, row == 1) << row;
        EXPECT_EQ(box != nullptr, row != 1) << row;
        if (link != nullptr)
        {
            EXPECT_EQ(link->m_link.getButtonText(), "ERROR");
            EXPECT_EQ(link->m_link.findColour(juce::HyperlinkButton::textColourId), juce::Colours::red);
            // Presses the link through its handler. Only row 1 has a link, so exactly one message
            // is expected by then.
            link->m_link.onClick();
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].title, "Error");
            EXPECT_TRUE(messages[0].text.startsWith("File not found in the system.\n"));
            EXPECT_EQ(messages[0].flags, 0x10001);
        }
        if (box != nullptr)
        {
            // The mode belongs to the whole model, not to one loop, so the box in row 0 can be
            // changed and the one in row 2 only repeats the text.
            EXPECT_EQ(box->m_pMenuBox->isEnabled(), row == 0) << row;
            EXPECT_EQ(box->m_pMenuBox->m_textButton.getButtonText(), "By Note");
        }
    }
    // A mode choice sets the attack mode and tells the listeners.
    Recorder recorder(model());
    struct Attack
    {
        int mode, attack;
    };
    // Modes that include the chord, 4 and 6, set the start mode to 0, while 1 and 2 set it to 1.
    // The order alternates, so each choice has to change the value left by the one before.
    for (auto const& a : { Attack { 4, 0 }, Attack { 2, 1 }, Attack { 6, 0 }, Attack { 1, 1 } })
    {
        e.onSelectMode(a.mode);
        EXPECT_EQ(model().m_mode, (unsigned int) a.mode);
        EXPECT_EQ(model().m_startMode, (unsigned int) a.attack) << a.mode;
    }
    // Four choices give four calls, each for m_mode; the start mode changes along with it and is
    // not reported separately.
    EXPECT_EQ(recorder.calls, std::vector<void*>(4, &model().m_mode));
    // Mode 0 is ignored, so the last valid choice, 1, stays.
    e.onSelectMode(0);
    EXPECT_EQ(model().m_mode, 1u);

    model().m_mode = Model::ByNoteAndChord;
    e.showAdvanced(true);
    select({ 0 });
    table().updateContent();
    testing_support::pumpMessages(100); // the tree lays its rows out asynchronously
    testing_support::snapshotOf(e, "aloop/Editor.png");
}

TEST_F(LoopEditor, NoteAndChordEditsFanOutToTheSelection)
{
    std::vector<juce::File> files;
    for (int i = 0; i < 4; ++i)
        files.push_back(loopFile("L" + juce::String(i) + "_T120.wav"));
    auto& e = open(files);
    model().m_mode = Model::ByNoteAndChord;
    auto loops = model().getLoops();
    int const before[] = { loops[0]->m_key, loops[1]->m_key, loops[2]->m_key, loops[3]->m_key };
    // Rows 1 and 3 are selected but only loop 3 is edited below, so loop 1 can change only through
    // the selection.
    select({ 1, 3 });
    e.onSelectKey(loops[3].get(), 60);
    EXPECT_EQ(loops[1]->m_key, 60);
    EXPECT_EQ(loops[3]->m_key, 60);
    EXPECT_EQ(loops[0]->m_key, before[0]);
    e.onSelectKey(loops[2].get(), 70); // not selected: alone
    EXPECT_EQ(loops[2]->m_key, 70);
    EXPECT_EQ(loops[1]->m_key, 60);

    vantelo::Chord c;
    ASSERT_TRUE(c.parse("C"));
    e.onSelectChord(loops[1].get(), &c);
    for (int i : { 1, 3 })
    {
        // The chord "C" parses to root 3 here. The notes become the one bit of that root, 1 << 3 =
        // 8, and the symbol bit set has the same index as the chord type.
        EXPECT_EQ(loops[(size_t) i]->m_root, 3) << i;
        EXPECT_EQ(loops[(size_t) i]->m_chordType, 3) << i;
        EXPECT_EQ(loops[(size_t) i]->m_notes, vantelo::MultiChord::Notes(1u << 3));
        EXPECT_TRUE(loops[(size_t) i]->m_symbols.test(3));
    }
    EXPECT_EQ(loops[0]->m_root, -1);
    // In this mode the chord is read back through the multi-chord getter only, and the
    // single-chord getter returns null.
    EXPECT_EQ(e.getSelectedChord(loops[1].get()), nullptr);
    ASSERT_NE(e.getSelectedMultiChord(loops[1].get()), nullptr);
    EXPECT_EQ(e.getSelectedMultiChord(loops[1].get())->m_root, 3);
    (void) before[1];
}

TEST_F(LoopEditor, DeleteReleasesTheMutexBeforeTellingTheLanes)
{
    auto& e = open({ loopFile("A_T120.wav"), loopFile("B_T120.wav"), loopFile("C_T120.wav") });
    // A lane that, on a change of the list, hands the work to its own thread and waits
    // for it: that thread takes the model's mutex.
    struct Lane : Model::Listener
    {
        // Runs on the thread that deletes the loops and blocks it. The lock must be tried from
        // another thread, because a JUCE critical section can be entered again by the thread that
        // holds it, so a direct lock here would succeed even with the mutex still held.
        void propertyChanged(Model* m, void* what) override
        {
            if (what != &m->m_loops)
                return;
            struct Shared
            {
                std::mutex done;
                std::condition_variable signal;
                bool finished = false;
            };
            // Shared with the worker because, after a timeout, the worker is detached and may set
            // these fields when this call has already returned.
            auto shared = std::make_shared<Shared>();
            std::thread worker([shared, m] {
                juce::ScopedLock lock(m->m_mutex);
                std::lock_guard<std::mutex> guard(shared->done);
                shared->finished = true;
                shared->signal.notify_one();
            });
            {
                std::unique_lock<std::mutex> wait(shared->done);
                // The predicate covers a worker that finishes before the wait begins, when its
                // signal would otherwise be missed. The limit of one second turns a deadlock into
                // a false result that the test can report.
                reached = shared->signal.wait_for(wait, std::chrono::seconds(1), [&] { return shared->finished; });
            }
            // A worker stuck behind the mutex finishes once the removal ends.
            if (reached)
                worker.join();
            else
                worker.detach();
            // Counts changes of the list only, since other fields return early above. Two deleted
            // loops must therefore arrive as one change.
            ++calls;
        }
        void propertyChanged(Model::Loop*, void*) override {}
        bool reached = false;
        int calls = 0;
    } lane;
    model().addListener(&lane);
    select({ 0, 1 });
    // Loop 1 is among those being deleted, so its removal also has to end the audition; otherwise
    // the processor would go on holding a loop that has left the list.
    e.play(model().getLoops()[1]);
    EXPECT_TRUE(table().keyPressed(juce::KeyPress(juce::KeyPress::deleteKey)));
    model().removeListener(&lane);
    EXPECT_TRUE(lane.reached);
    EXPECT_EQ(lane.calls, 1);
    EXPECT_EQ(order(), (std::vector<juce::String> { "C_T120" }));
    EXPECT_EQ(table().getNumSelectedRows(), 0);
    EXPECT_EQ(processor->getPreview().first, nullptr);
    // The details panel keeps a shared pointer to the loop it shows, so it must let go of it as
    // well when the loop is deleted.
    EXPECT_EQ(e.m_pAdvanced->m_spLoop, nullptr);
    EXPECT_EQ(e.m_advancedPanel.m_title.m_title, "Details - No Selection");
}

TEST_F(LoopEditor, RightClickMenuAndAudition)
{
    auto& e = open({ loopFile("A_T120.wav"), folder.getChildFile("Gone.wav"), folder.getChildFile("Lost.wav") });
    struct Case
    {
        std::vector<int> rows;
        int clicked;
        std::vector<juce::String> items;
    };
    // Play needs exactly one selected row. Search is offered for { 1, 2 }, where both files are
    // missing, but not for { 0, 2 }, where one is present. With nothing selected it is offered
    // although the clicked row 0 is playable, so the clicked row does not decide it.
    Case const cases[] = {
        { { 0 }, 0, { "Delete", "Play" } },
        { { 1 }, 1, { "Delete", "Play", "Search for missing files..." } },
        { { 1, 2 }, 1, { "Delete", "Search for missing files..." } },
        { { 0, 2 }, 0, { "Delete" } },
        { {}, 0, { "Delete", "Search for missing files..." } },
    };
    for (auto const& c : cases)
    {
        table().deselectAllRows();
        juce::SparseSet<int> set;
        for (int r : c.rows)
            set.addRange({ r, r + 1 });
        // Sets the selection without a notification, so only the menu's own reading of the table
        // is tested.
        table().setSelectedRows(set, juce::dontSendNotification);
        EXPECT_EQ(itemTexts(*e.createCellMenu(c.clicked)), c.items) << c.rows.size();
    }
    select({ 0 });
    auto const a = model().getLoops()[0];
    ASSERT_TRUE(runItem(*e.createCellMenu(0), "Play"));
    EXPECT_EQ(processor->getPreview().first, a);
    EXPECT_TRUE(e.m_pWaveform->isTimerRunning());
    // The same entry turns into Stop while this loop is the one being auditioned.
    EXPECT_EQ(itemTexts(*e.createCellMenu(0)), (std::vector<juce::String> { "Delete", "Stop" }));
    // Double clicks on the row, as the table hands them on.
    table().updateContent();
    // Row components exist only once the table has laid out its content, hence the update before
    // and the null check after.
    auto* row = table().getComponentForRowNumber(0);
    ASSERT_NE(row, nullptr);
    auto const inCell = juce::Point<float>(20.0f, 10.0f);
    // The loop is playing at this point, so the first double click stops it and the second starts
    // it again.
    row->mouseDoubleClick(
        testing_support::mouseAt(*row, inCell, juce::ModifierKeys::leftButtonModifier, inCell, false, 2));
    EXPECT_EQ(processor->getPreview().first, nullptr);
    row->mouseDoubleClick(
        testing_support::mouseAt(*row, inCell, juce::ModifierKeys::leftButtonModifier, inCell, false, 2));
    EXPECT_EQ(processor->getPreview().first, a);
    select({ 0 }); // a selection change always stops
    EXPECT_EQ(processor->getPreview().first, nullptr);
    EXPECT_FALSE(e.m_pWaveform->isTimerRunning());
}

TEST_F(LoopEditor, ReorderMovesLoopsAndSelection)
{
    std::vector<juce::File> files;
    for (char const* n : { "A", "B", "C", "D" })
        files.push_back(loopFile(juce::String(n) + "_T120.wav"));
    struct Case
    {
        int from, to;
        char const* order;
    };
    // The target is an insertion point counted before the loop is taken out. Moving 1 to 3 puts B
    // in front of D and gives ACBD; 1 to 1 and 1 to 2 both leave B where it is; 4 is the end of
    // the list. A source of -1 or 7, or a target of -1, changes nothing.
    Case const cases[] = {
        { 1, 1, "ABCD" }, { 1, 2, "ABCD" },  { 1, 3, "ACBD" },  { 0, 4, "BCDA" }, { 3, 0, "DABC" },
        { 2, 0, "CABD" }, { 0, -1, "ABCD" }, { -1, 2, "ABCD" }, { 7, 2, "ABCD" },
    };
    auto& e = open(files);
    for (auto const& c : cases)
    {
        // Back to A B C D with B selected.
        for (int i = 0; i < 4; ++i)
        {
            auto const loops = model().getLoops();
            auto it = std::find_if(loops.begin(), loops.end(), [&](auto const& l) {
                return l->m_file.getFileName().startsWithChar((juce::juce_wchar)('A' + i));
            });
            // Pass i brings the loop with the i-th letter to index i. The places before i are
            // already settled, so the loop is always found at i or later and each move goes
            // forward in the list or nowhere.
            model().move((int) (it - loops.begin()), i);
        }
        select({ 1 });
        // Holds the loop itself, not its row, because the row is what the move changes.
        auto const selected = model().getLoops()[1];
        e.m_pViewer->reorder(c.from, c.to);
        juce::String got;
        for (auto const& name : order())
            got << name.substring(0, 1);
        EXPECT_EQ(got, c.order) << c.from << " -> " << c.to;
        // The selection stays on B wherever it went.
        ASSERT_EQ(table().getNumSelectedRows(), 1);
        EXPECT_EQ(e.loopAt(table().getSelectedRow(0)), selected) << c.from << " -> " << c.to;
    }

    // Drop rows from positions: the lower half of a row inserts after it; outside, at the end.
    auto& viewer = *e.m_pViewer;
    // Rows begin below the table header, so the positions that follow are measured from the top of
    // the viewport.
    int const top = viewer.m_table.getViewport()->getY();
    struct Drop
    {
        juce::Point<int> at;
        int row;
    };
    // Rows are 26 high, so the middle is at 13. An offset of 5 inserts before row 0 and 20 inserts
    // after it, at 1. In the last row 26 * 3 + 20 = 98 gives 4, the end. Positions left of the
    // table, above the rows or below the fourth row also give 4.
    for (auto const& d : { Drop { { 10, top + 5 }, 0 }, Drop { { 10, top + 20 }, 1 },
                           Drop { { 10, top + 26 * 3 + 5 }, 3 }, Drop { { 10, top + 26 * 3 + 20 }, 4 },
                           Drop { { 10, top + 26 * 9 }, 4 }, Drop { { -3, top + 5 }, 4 }, Drop { { 10, top - 3 }, 4 } })
        EXPECT_EQ(viewer.dropRowAt(d.at), d.row) << d.at.toString();
    // The mark is drawn at the upper edge of the insertion point, so 4 lies below the last row at
    // 26 * 4 = 104. With -1 there is no drop in progress and no mark.
    viewer.m_dropRow = 4;
    EXPECT_EQ(viewer.indicatorY(), top + 26 * 4);
    viewer.m_dropRow = 0;
    EXPECT_EQ(viewer.indicatorY(), top);
    viewer.m_dropRow = -1;
    EXPECT_FALSE(viewer.indicatorY().has_value());

    // Drops from the file system: only files inside the loops folder, in a known format.
    auto const sibling = writeLoopFile(home.folder().getChildFile("Loops2/X_T120.wav"), 176400, 44100.0, 1);
    auto const text = folder.getChildFile("notes.txt");
    text.replaceWithText("x");
    auto const inside = folder.getChildFile("A_T120.wav").getFullPathName();
    EXPECT_TRUE(viewer.isInterestedInFileDrag({ inside }));
    // "Loops2" begins with the same letters as "Loops", so comparing the paths as plain text would
    // take it for a file inside the folder. One outside file is enough to refuse the whole drag.
    EXPECT_FALSE(viewer.isInterestedInFileDrag({ inside, sibling.getFullPathName() }));
    EXPECT_FALSE(viewer.isInterestedInFileDrag({ text.getFullPathName() }));
    // The drop checks each file again and skips the text file. The loop is already in the list and
    // is still added, giving 4 + 1 = 5 rows.
    viewer.filesDropped({ inside, text.getFullPathName() }, 0, 0);
    EXPECT_EQ(e.getNumRows(), 5);
}

TEST_F(LoopEditor, MissingFileSearch)
{
    auto& e =
        open({ folder.getChildFile("beat.mp3"), folder.getChildFile("hit.mp3"), folder.getChildFile("deep.mp3") });
    auto loops = model().getLoops();
    // Values set by hand, so that the loop replacing this one can be seen to have taken them over.
    loops[0]->m_key = 40;
    loops[0]->m_gain = 0.5f;
    loops[0]->m_transpositionMin = -3;
    loops[0]->m_flags = Model::RetriggerRestarts;
    loops[0]->m_notes.set(2);
    loops[0]->m_tempoFactor = 200;
    auto const found = folder.getChildFile("Found");
    // beat: .wav beside .flac; hit: only under its own name; deep: only in a sub-folder.
    writeLoopFile(found.getChildFile("beat.wav"), 176400, 44100.0, 1);
    // Not readable as audio, so picking this file instead of the .wav beside it would leave the
    // loop unplayable.
    found.getChildFile("beat.flac").replaceWithText("not audio");
    // The search replaces the extension and does not try the missing file's own name, so this one
    // is passed over although it matches exactly.
    found.getChildFile("hit.mp3").replaceWithText("not searched");
    writeLoopFile(found.getChildFile("Sub/deep.wav"), 176400, 44100.0, 1);

    // A folder outside the loops is refused.
    e.m_chooseDirectory = [this] { return std::optional<juce::File>(home.folder().getChildFile("Elsewhere")); };
    select({ 0, 1, 2 });
    e.searchMissingFiles();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "The selected directory should be within the working directory of the audio loops");
    // Compares shared pointers, so it holds only if the very same loop objects are still in the
    // list.
    EXPECT_EQ(model().getLoops(), loops);
    // Cancelled: nothing.
    e.m_chooseDirectory = [] { return std::optional<juce::File>(); };
    e.searchMissingFiles();
    EXPECT_EQ(model().getLoops(), loops);

    e.m_chooseDirectory = [found] { return std::optional<juce::File>(found); };
    e.searchMissingFiles();
    auto const now = model().getLoops();
    ASSERT_EQ(now.size(), 3u);
    // A found file leads to a new loop object that takes the old one's place. The old list is
    // still held here, so the new object cannot have the same address by chance.
    EXPECT_NE(now[0], loops[0]);
    EXPECT_EQ(now[0]->m_file, found.getChildFile("beat.wav"));
    EXPECT_EQ(now[0]->m_key, 40);
    EXPECT_FLOAT_EQ(now[0]->m_gain, 0.5f);
    EXPECT_EQ(now[0]->m_transpositionMin, -3);
    EXPECT_EQ(now[0]->m_flags, (unsigned int) Model::RetriggerRestarts);
    EXPECT_TRUE(now[0]->m_notes.test(2));
    EXPECT_EQ(now[0]->m_tempoFactor.load(), 200);
    EXPECT_EQ(now[1], loops[1]); // hit.mp3 is never found as itself there
    EXPECT_EQ(now[2], loops[2]); // sub-folders are not searched
    // The details panel and the waveform follow the new loop.
    EXPECT_EQ(e.m_pAdvanced->m_spLoop, now[0]);
}

TEST_F(LoopEditor, TemplatesRoundTripAndRefusals)
{
    std::vector<juce::File> files;
    for (int i = 0; i < 5; ++i)
        files.push_back(loopFile("T" + juce::String(i) + "_T120.wav"));
    auto& e = open(files);
    auto const menuBefore = e.createTemplatesMenu();
    EXPECT_EQ(itemTexts(*menuBefore), (std::vector<juce::String> { "Apply", "Save" }));

    // Three loops with settings saved; the file holds exactly the model's record.
    model().m_mode = Model::ByNote;
    auto const loops = model().getLoops();
    for (int i = 0; i < 3; ++i)
        loops[(size_t) i]->m_key = 50 + i;
    bool confirmed = false;
    // Answers yes at once in place of the dialog, and the flag shows that saving did ask.
    e.m_confirmOverwrite = [&](juce::File const&) {
        confirmed = true;
        return true;
    };
    std::vector<std::shared_ptr<Model::Loop>> firstThree(loops.begin(), loops.begin() + 3);
    {
        // A second player with just three loops is needed because saving writes the whole list. It
        // is declared before its editor so that it is destroyed after it.
        Processor three;
        for (auto const& l : firstThree)
            three.getModel().add(l->m_file);
        for (int i = 0; i < 3; ++i)
            three.getModel().getLoops()[(size_t) i]->m_key = 50 + i;
        three.getModel().m_mode = Model::ByNote;
        Editor other(three);
        other.m_showMessage = e.m_showMessage;
        other.m_confirmOverwrite = e.m_confirmOverwrite;
        // Only the last part of the typed name counts, so the file lands in the templates folder
        // as "Three" and not two folders further up.
        ASSERT_TRUE(other.saveTemplate("../../Three"));
    }
    auto const saved = Editor::templatesFolder().getChildFile("Three");
    ASSERT_TRUE(saved.existsAsFile());
    EXPECT_TRUE(confirmed);
    juce::MemoryBlock data;
    saved.loadFileAsData(data);
    // The version is the first integer of the file, so a reader can refuse a newer layout before
    // it reads anything else.
    EXPECT_EQ(juce::MemoryInputStream(data, false).readInt(), Model::VERSION_S);

    // Onto five loops: the first three change, the last two keep theirs.
    for (auto const& l : loops)
        l->m_key = 30;
    model().m_mode = Model::Constantly;
    // Keys and mode were changed after saving, so the saved values can come back only from the
    // file. Records are matched to loops by position: loops 0 to 2 get 50, 51 and 52, while 3 and
    // 4 stay at 30.
    ASSERT_TRUE(runItem(*e.createTemplatesMenu(), "Three"));
    EXPECT_EQ(model().m_mode, (unsigned int) Model::ByNote);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(loops[(size_t) i]->m_key, i < 3 ? 50 + i : 30) << i;
    EXPECT_EQ(model().getLoops(), loops); // the files never change
    EXPECT_EQ(Editor::m_lastAppliedTemplate, "Three");

    // Onto two loops: both change, the third record is ignored.
    {
        Processor two;
        two.getModel().add(files[3]);
        two.getModel().add(files[4]);
        Editor other(two);
        // These two loops come from files 3 and 4, not from the ones saved, which shows that the
        // file names in the template do not have to match.
        ASSERT_TRUE(other.applyTemplate(saved));
        EXPECT_EQ(two.getModel().getLoops()[0]->m_key, 50);
        EXPECT_EQ(two.getModel().getLoops()[1]->m_key, 51);
        EXPECT_EQ(two.getModel().getLoops().size(), 2u);
    }

    // Refused templates change nothing: newer, truncated, NaN gain, speed 0.
    auto record = [&](int version, float gain, int speed, bool cut) {
        // Writes one loop's record by hand, in the order the template reader expects. Key 77
        // occurs nowhere else, so a template applied in part would show up in loop 0.
        juce::MemoryOutputStream out;
        out.writeInt(version);
        out.writeInt(2);
        out.writeInt(0);
        out.writeInt(1);
        out.writeInt(1);
        out.writeString("T0_T120.wav");
        out.writeInt(77);
        out.writeInt(0);
        out.writeInt(0);
        out.writeInt(0);
        out.writeFloat(gain);
        out.writeInt(-12);
        out.writeInt(12);
        out.writeInt(speed);
        auto block = out.getMemoryBlock();
        // Six bytes remove the speed, which takes four, and half of the integer before it, so
        // reading fails in the middle of the last values.
        if (cut)
            block.setSize(block.getSize() - 6);
        return block;
    };
    struct Bad
    {
        char const* name;
        juce::MemoryBlock bytes;
    };
    // Each record departs from a valid one in a single point, so a refusal can be put down to that
    // point.
    Bad const bad[] = {
        { "newer", record(8, 1.0f, 100, false) },
        { "cut", record(7, 1.0f, 100, true) },
        { "nan", record(7, std::numeric_limits<float>::quiet_NaN(), 100, false) },
        { "slow", record(7, 1.0f, 0, false) },
    };
    for (auto const& b : bad)
    {
        auto const file = Editor::templatesFolder().getChildFile(b.name);
        file.replaceWithData(b.bytes.getData(), b.bytes.getSize());
        // The values checked after this are those left by "Three": the record has to be read and
        // judged completely before the first loop is changed.
        EXPECT_FALSE(e.applyTemplate(file)) << b.name;
        EXPECT_EQ(loops[0]->m_key, 50) << b.name;
        EXPECT_FLOAT_EQ(loops[0]->m_gain, 1.0f) << b.name;
        EXPECT_EQ(loops[0]->m_tempoFactor.load(), 100) << b.name;
        EXPECT_EQ(Editor::m_lastAppliedTemplate, "Three") << b.name;
    }
    // Hidden files are not offered; the typed name kept only its last component.
    Editor::templatesFolder().getChildFile(".hidden").replaceWithText("x");
    auto const offered = itemTexts(*e.createTemplatesMenu(), true);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), ".hidden"), 0);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "Three"), 1);
    EXPECT_FALSE(home.folder().getChildFile("Three").exists());
    // A name that is no file name is reported.
    EXPECT_FALSE(e.saveTemplate("x/.."));
    // The last component of "x/.." is "..", which names a folder and cannot be a file, so saving
    // fails and leaves a message.
    EXPECT_EQ(messages.back().title, "Error");
}

TEST_F(LoopEditor, DetailsPanelWritesTheSelection)
{
    std::vector<juce::File> files;
    for (int i = 0; i < 3; ++i)
        files.push_back(loopFile("D" + juce::String(i) + "_T120.wav"));
    // The file exists but holds text, so its loop joins the list without a reader. That is a
    // different case from a missing file.
    folder.getChildFile("Bad_T120.wav").replaceWithText("not audio");
    files.push_back(folder.getChildFile("Bad_T120.wav"));
    auto& e = open(files);
    auto const loops = model().getLoops();
    // Loop 1 gets a speed of its own, so a panel that wrote its shown value back on selection
    // would change it and be caught by the recorder.
    loops[1]->setTempoFactor(200);
    auto& details = *e.m_pAdvanced;
    EXPECT_FALSE(details.m_speed.isVisible());

    // A mere selection writes nothing.
    Recorder recorder(model());
    select({ 0, 1, 2 });
    EXPECT_TRUE(recorder.calls.empty());
    // With several rows selected, the panel shows the values of the topmost one, loop 0, even
    // though row 2 was reported last.
    EXPECT_EQ(details.m_spLoop, loops[0]);
    EXPECT_EQ(e.m_advancedPanel.m_title.m_title, "Details - D0_T120.wav (Mutltiple)");
    EXPECT_TRUE(details.m_speed.isVisible());
    EXPECT_EQ(details.m_speed.getSelectedId(), 100);
    EXPECT_FALSE(details.m_attack.isEnabled()); // row 2 was selected last

    // Speeds: the tempo and the bars follow through the reader (2 bars at 120 bpm).
    struct Speed
    {
        int id;
        double tempo;
        int bars;
    };
    for (auto const& s : { Speed { 200, 240.0, 4 }, Speed { 50, 60.0, 1 }, Speed { 100, 120.0, 2 } })
    {
        // The synchronous notification runs the panel's handler before the call returns, so the
        // loops can be checked straight away.
        details.m_speed.setSelectedId(s.id, juce::sendNotificationSync);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(loops[(size_t) i]->m_tempoFactor.load(), s.id) << i;
            // The factor is a percentage: 120 * 200 / 100 = 240 bpm, and the two bars count as
            // four. At 50 the same loop is one bar at 60 bpm.
            EXPECT_DOUBLE_EQ(loops[(size_t) i]->getReader()->m_tempo.load(), s.tempo) << s.id;
            EXPECT_EQ(loops[(size_t) i]->getReader()->m_bars.load(), s.bars) << s.id;
            // The length in frames stays the same, since bars and tempo scale together: 4 bars of
            // 4 beats at 240 bpm last 4 seconds, which is 4 * 44100 = 176400 frames, just as 2
            // bars at 120 bpm do.
            EXPECT_EQ(loops[(size_t) i]->getReader()->m_wholeBarLength.load(), 176400) << s.id;
        }
    }
    // The last row selected decides whether the list's own options are editable.
    select({ 0, 2 });
    EXPECT_FALSE(details.m_attack.isEnabled());
    EXPECT_FALSE(details.m_bassRiff.isEnabled());
    // The same two rows as before, but row 0 is now reported last, and the options of the whole
    // list can be edited again.
    select({ 2, 0 });
    EXPECT_TRUE(details.m_attack.isEnabled());

    // One pitch class toggled in every selected loop, the others kept.
    loops[0]->m_notes = vantelo::MultiChord::Notes(1u << 3);
    loops[2]->m_notes = vantelo::MultiChord::Notes(1u << 7);
    // Only bit 5 is added to each loop's own set: 8 becomes 40 and 128 becomes 160. Copying the
    // panel's whole set instead would make both loops alike and lose one of the old classes. Loop
    // 1 is not selected and stays empty.
    details.onSelectedNotesChanged(details.m_notes, 5, true);
    EXPECT_EQ(loops[0]->m_notes, vantelo::MultiChord::Notes((1u << 3) | (1u << 5)));
    EXPECT_EQ(loops[2]->m_notes, vantelo::MultiChord::Notes((1u << 7) | (1u << 5)));
    EXPECT_EQ(loops[1]->m_notes, vantelo::MultiChord::Notes());

    // One Shot: every selected loop; the forced values are stored then, not on selection.
    details.m_trigger.setSelectedId(1, juce::sendNotificationSync);
    // Sets the box silently and then calls the handler by hand, so that it runs exactly once.
    details.m_oneShot.setToggleState(true, juce::dontSendNotification);
    details.m_oneShot.onClick();
    for (int i : { 0, 2 })
    {
        EXPECT_TRUE(loops[(size_t) i]->isOneShot()) << i;
        EXPECT_NE(loops[(size_t) i]->m_flags & Model::RetriggerRestarts, 0u) << i;
        // The slider's range shrinks to 0 while One Shot is on, but the stored range stays, so it
        // is not lost to what the panel displays.
        EXPECT_EQ(loops[(size_t) i]->m_transpositionMin, -12) << i; // shown 0 to 0, kept
    }
    EXPECT_EQ(model().m_startMode, 1u);
    EXPECT_FALSE(details.m_pitch.isEnabled());
    EXPECT_DOUBLE_EQ(details.m_pitch.getMinValue(), 0.0);
    recorder.calls.clear();
    // Loads a one-shot loop into the panel, which must show the forced values without writing them
    // back.
    select({ 0 });
    EXPECT_TRUE(recorder.calls.empty());

    // Gain and the bass option.
    details.m_gain.setValue(0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(loops[0]->m_gain, 0.25f);
    // This option belongs to the model and not to the selected loop, which is why the check reads
    // the model's flags. The mask is compared as a whole, so other flags may be set too.
    details.m_bassRiff.setToggleState(true, juce::dontSendNotification);
    details.m_bassRiff.onClick();
    EXPECT_EQ(model().m_options & Model::OPTION_BASS_NOTE_S, Model::OPTION_BASS_NOTE_S);

    // An unreadable loop (no reader) takes the speed only.
    ASSERT_EQ(loops[3]->getReader(), nullptr);
    // The speed handler has to store the factor even when there is no reader whose tempo and bars
    // it could update.
    select({ 3 });
    details.m_speed.setSelectedId(200, juce::sendNotificationSync);
    EXPECT_EQ(loops[3]->m_tempoFactor.load(), 200);
}

TEST_F(LoopEditor, TreeSelectionAndWaveformUsers)
{
    auto const sub = folder.getChildFile("Pack");
    writeLoopFile(sub.getChildFile("Loop 10_T120.wav"), 176400, 44100.0, 1);
    writeLoopFile(sub.getChildFile("loop 2_T120.wav"), 176400, 44100.0, 1);
    sub.getChildFile("notes.txt").replaceWithText("x");
    loopFile("B_T120.wav");
    loopFile("a_T120.wav");
    auto& e = open();
    auto& tree = *e.m_pTree->m_pTreeView;
    ASSERT_NE(tree.getRootItem(), nullptr);
    auto* root = tree.getRootItem();
    root->setOpen(true);
    // Looks among the root's direct children only, which is why the root is opened first. The
    // reference files "B" and "a" and the folder are found this way, and null means that no such
    // item exists.
    auto find = [&](juce::String const& name) -> juce::TreeViewItem* {
        for (int i = 0; i < root->getNumSubItems(); ++i)
            if (auto* item = dynamic_cast<kormi::ui::FileTreeItem*>(root->getSubItem(i));
                item != nullptr && item->m_file.getFileName() == name)
                return item;
        return nullptr;
    };
    auto* pack = find("Pack");
    auto* b = find("B_T120.wav");
    auto* a = find("a_T120.wav");
    ASSERT_NE(pack, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The second argument clears the earlier selection. It is true only for the first item, so the
    // other two are added to it.
    pack->setSelected(true, true);
    b->setSelected(true, false);
    a->setSelected(true, false);
    e.m_pTree->addSelection();
    // The order is not that of the clicks, which went Pack, B, a. Case is ignored, so a comes
    // before B, and numbers count by value, so 2 comes before 10. The text file in the folder is
    // left out.
    EXPECT_EQ(order(), (std::vector<juce::String> { "a_T120", "B_T120", "loop 2_T120", "Loop 10_T120" }));

    // Added twice when reached twice: a folder and a file inside it.
    pack->setOpen(true);
    // The first item inside the folder, which is selected together with the folder itself to reach
    // the same loop by two ways.
    auto* inner = pack->getNumSubItems() > 0 ? pack->getSubItem(0) : nullptr;
    ASSERT_NE(inner, nullptr);
    tree.clearSelectedItems();
    pack->setSelected(true, false);
    inner->setSelected(true, false);
    e.m_pTree->addSelection();
    // Four loops were there; the folder brings its two and the file selected inside it comes once
    // more, so three are added.
    EXPECT_EQ(e.getNumRows(), 4 + 3);

    // Many files: one notification, under a progress window.
    testing_support::FakeProgressFront front;
    int const many = (int) Editor::LoopsTree::PROGRESS_THRESHOLD - 1; // with the two there: one past the threshold
    // Short files of 2000 frames are enough here, since only the number of loops matters for the
    // progress window.
    for (int i = 0; i < many; ++i)
        writeLoopFile(sub.getChildFile("Many" + juce::String(i) + "_T120.wav"), 2000, 44100.0, 1);
    // Created after the earlier additions, so it counts only the changes of the large one.
    Recorder recorder(model());
    tree.clearSelectedItems();
    // The folder is closed when it is selected, so its files have to be added without their own
    // items being selected.
    pack->setOpen(false);
    pack->setSelected(true, false);
    e.m_pTree->addSelection();
    EXPECT_EQ(front.m_shown.size(), 1u);
    EXPECT_EQ(e.getNumRows(), 7 + many + 2);
    EXPECT_EQ(std::count(recorder.calls.begin(), recorder.calls.end(), &model().m_loops), 1);

    // The waveform view: users counted once per view, released with it.
    auto const first = model().getLoops()[0];
    auto& wave = *e.m_pWaveform;
    // Setting the loop that is already shown must not count a second user. Otherwise one release
    // would leave the count at 1 for good.
    wave.setLoop(first);
    wave.setLoop(first);
    EXPECT_EQ(first->m_waveformRequests, 1);
    wave.setSize(500, 200);
    // A play position exists only while a loop is being previewed, so the same call gives a value
    // now and none after the preview is cleared.
    processor->preview(first);
    EXPECT_TRUE(wave.positionX(500).has_value());
    // The duration comes from the frames: 176400 / 44100 = 4.00 seconds.
    EXPECT_TRUE(Editor::Waveform::factsText(*first).contains("   Duration: 4.00 sec\n"));
    EXPECT_TRUE(Editor::Waveform::factsText(*first).contains("      Tempo: 120 bpm\n"));
    processor->preview(nullptr);
    EXPECT_FALSE(wave.positionX(500).has_value());
    // The views and the references to them end with the editor. The loop is still held by first,
    // so its count can be read afterwards.
    editor.reset();
    EXPECT_EQ(first->m_waveformRequests, 0);
}

TEST_F(LoopEditor, EditsOnAStyleTracksPlayerMarkTheStyleModified)
{
    Editor::linkToProcessor();
    testing_support::StyleBuilder builder;
    auto& track = builder.track("Loops");
    // The plain pointer is kept so that the test can still reach the player after it has been
    // wrapped in the track's instrument.
    auto* player = new Processor();
    track.setInstrument(std::make_shared<vantelo::VInstrument>(std::make_unique<vantelo::NativePluginInstance>(
                            player, vantelo::NativePluginFormat::getPluginDescription(7))),
                        false);
    // This question decides whether an edit concerns the style, so it has to tell the player on
    // the track from one that stands alone.
    ASSERT_TRUE(Editor::plays(track, *player));
    EXPECT_FALSE(Editor::plays(track, *processor));
    vantelo::ui::UndoStyle undo;
    // Edits are looked up against this style, which therefore has to be set before an editor
    // changes anything and is cleared again before the test ends.
    undo.resetObject(&builder.style());

    struct Case
    {
        Processor* edited;
        bool modified;
    };
    // The first player is on no track, so the same edit must leave the style untouched. The second
    // is the one on the track.
    for (auto const& c : { Case { processor.get(), false }, Case { player, true } })
    {
        builder.style().m_modified = false;
        {
            // Lives in a block of its own, so it is destroyed before the flag is checked and
            // before the instrument is taken off the track. Building it must not count as an edit.
            Editor on(*c.edited);
            on.m_showMessage = [](juce::String const&, juce::String const&, int) {};
            // A mere thumbnail update is no edit.
            EXPECT_FALSE(builder.style().m_modified);
            on.onSelectMode(Model::ByChord);
        }
        EXPECT_EQ(builder.style().m_modified, c.modified);
    }
    undo.resetObject(nullptr);
    track.setInstrument(nullptr, false);
}

TEST_F(LoopEditor, ThePluginWindowShowsTheEditorOnceLinked)
{
    // A fatal assertion in here leaves only this function, and the code after withDesktopWindows
    // still runs.
    testing_support::withDesktopWindows([] {
        // Switches the preset window setting to 0 for this scope, so that the plugin window's
        // content is the editor itself, as the cast below requires.
        vantelo::Settings::AutoReinstate presetsOff(vantelo::Settings::Id::plugins_preset_window, 0);
        // The factory and the plugin editors must both be installed before showWindow(), which is
        // where the window gets its content.
        Editor::linkToProcessor();
        vantelo::ui::installPluginEditors();
        vantelo::AudioPlugin plugin(std::make_unique<vantelo::NativePluginInstance>(
            new Processor(), vantelo::NativePluginFormat::getPluginDescription(7)));
        plugin.showWindow();
        ASSERT_NE(plugin.getWindow(), nullptr);
        auto* windowEditor = dynamic_cast<Editor*>(plugin.getWindow()->getContentComponent());
        ASSERT_NE(windowEditor, nullptr);
        EXPECT_EQ(windowEditor->getWidth(), Editor::WIDTH_NARROW);
        // Closes the window through its own button handler. windowEditor is not used after this,
        // since closing may destroy it.
        plugin.getWindow()->closeButtonPressed();
        EXPECT_FALSE(plugin.isWindowVisible());
    });
}
