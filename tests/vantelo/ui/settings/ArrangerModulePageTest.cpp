/*
 * Exercises the arranger settings page from stored options to controls and back. Building the page
 * reads the options, the tests change its controls or the modes dialog, and apply writes the
 * result, which is checked in the settings and in a running chord seeker. Options therefore have
 * to be stored before a page or seeker is constructed. Dialogs and pickers are either captured by
 * recording services or opened as real windows, and the message loop is pumped wherever a result
 * arrives later.
 */
#include "vantelo/ui/settings/SettingsArranger.h"

#include "kormi/IDoubleClick.h"
#include "kormi/ui/CellComponents.h"
#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/MsgBox.h"
#include "support/ui/RecordingServices.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"
#include "vantelo/arranger/ChordSeeker.h"
#include "vantelo/music/Scale.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/settings/FreeKeys.h"
#include "vantelo/settings/SettingsNotices.h"
#include "vantelo/ui/browsers/FileTreeSelect.h"
#include "vantelo/ui/browsers/PresetTreeComponent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
namespace arranger_module_page_test
{
using Page = vantelo::ui::SettingsComponent::Modules::Arranger;
using Child = Page::Child;
using Adv = Child::ChordDetectModeAdv;
using vantelo::ChordSeeker;
namespace Id = vantelo::Settings::Id;
using vantelo::Settings::getInt;
using vantelo::Settings::getString;

// Adds the shared scales to the settings fixture. They are created after the base set-up and
// deleted before the base tear-down, so they exist only while the settings do.
struct ArrangerPageFixture : vantelo::testing::SettingsNoticesFixture
{
    void SetUp() override
    {
        SettingsNoticesFixture::SetUp();
        vantelo::Scale::createScales();
    }
    void TearDown() override
    {
        vantelo::Scale::deleteScales();
        SettingsNoticesFixture::TearDown();
    }

    // Switches the key that decides how many chord modes are offered: nine with it on, eight with
    // it off. Set it before building the page or dialog that lists them.
    void tashrin(bool on)
    {
        manager().getProperties().setValue(vantelo::Settings::FreeKey::chord_seek_mode_tashrin, on);
    }
};

// Every option in the order of the page, with its conversions.
TEST_F(ArrangerPageFixture, ApplyWritesEveryOptionInOrderWithItsConversions)
{
    manager().setValue(Id::chord_seek_mode, 1);
    manager().setValue(Id::chord_seek_mode_alts, "");
    manager().setValue(Id::chord_seek_midi_channel, 0);
    manager().setValue(Id::arranger_style_section_precision, 0);
    manager().setValue(Id::section_auto_fill, 3);
    manager().setValue(Id::recordings_type, 1);
    manager().setValue(Id::tempo_lock, 4);
    // The three bits make 14. The page takes up 2 and 4, and apply stores 6, so the 8 does not
    // survive.
    manager().setValue(Id::style_switch, 2 + 4 + 8);
    manager().setValue(Id::arragner_fade_in_duration, 500);
    manager().setValue(Id::chord_seek_note_on_delay, 1500);
    manager().setValue(Id::double_click_time_frame, 321);
    manager().setValue(Id::arranger_recall_state, "1");
    Page page;
    auto& c = page.content();
    EXPECT_EQ(c.m_channel.getText(), "All");
    EXPECT_EQ(c.m_sectionPrecision.getText(), "None");
    // Item ids are the stored value plus one, because a combo box uses id 0 for no selection: the
    // stored 3 is item 4.
    EXPECT_EQ(c.m_autoFill.getSelectedId(), 4);
    EXPECT_EQ(c.m_format.getText(), "Midi");
    EXPECT_TRUE(c.m_previousName.getToggleState());
    EXPECT_TRUE(c.m_nameMatch.getToggleState());
    // Neither control can show its stored number: 500 is raised to 1000 and 1500 is lowered to
    // 1000. Apply stores what is shown, so both options end up as 1000.
    EXPECT_DOUBLE_EQ(c.m_fadeIn.getValue(), 1000.0);
    EXPECT_DOUBLE_EQ(c.m_noteOn.getValue(), 1000.0);

    manager().setValue(Id::tempo_lock, 5); // the arranger locks its tempo meanwhile
    // Drops the notices caused by the set-up above, so that the list holds only what apply writes.
    m_notices.seen.clear();
    page.apply(false);
    // The whole sequence is compared, so a missing, extra or moved write fails. Options whose
    // value stays the same are in it too, such as recordings_type, which is 1 before and after.
    std::vector<unsigned> const order = { Id::section_name_match,
                                          Id::style_switch,
                                          Id::pads_serialization,
                                          Id::pads_syncro_stop,
                                          Id::pads_double_click,
                                          Id::chord_seek_mode,
                                          Id::chord_seek_mode_alts,
                                          Id::arranger_recall_state,
                                          Id::double_click_time_frame,
                                          Id::recordings_type,
                                          Id::chord_seek_midi_channel,
                                          Id::arranger_chord_precision,
                                          Id::arranger_style_section_precision,
                                          Id::chord_seek_note_on_delay,
                                          Id::chord_seek_note_off_delay,
                                          Id::chord_seek_note_off_suppress,
                                          Id::chord_seek_preserve_valid_v2,
                                          Id::chord_seek_tsh,
                                          Id::syncro_play_auto_reset,
                                          Id::transposition_to_output,
                                          Id::octave_to_melody_only,
                                          Id::tempo_lock,
                                          Id::section_auto_fill,
                                          Id::arragner_fade_in_duration,
                                          Id::arragner_fade_out_duration,
                                          Id::arragner_fade_out_reset_duration,
                                          Id::arranger_off_consider_left };
    EXPECT_EQ(m_notices.ids(), order);

    struct Expect
    {
        unsigned id;
        char const* value;
    } const expected[] = {
        { Id::chord_seek_midi_channel, "0" },
        { Id::arranger_style_section_precision, "0" },
        { Id::section_auto_fill, "3" },
        { Id::recordings_type, "1" },
        { Id::tempo_lock, "5" },
        { Id::style_switch, "6" },
        { Id::chord_seek_mode_alts, "10" },
        { Id::arragner_fade_in_duration, "1000" },
        { Id::chord_seek_note_on_delay, "1000" },
        { Id::arranger_recall_state, "1" },
        { Id::double_click_time_frame, "321" },
    };
    for (auto const& e : expected)
        EXPECT_EQ(getString(e.id), e.value) << e.id;
    EXPECT_EQ(kormi::IDoubleClick::TIME_FRAME.load(), 321);
    // The time frame is a static shared by the whole process. It is put back so that the 321 does
    // not carry over into later tests.
    kormi::IDoubleClick::TIME_FRAME.store(200);
}

// A stored value no item offers shows nothing and is kept (the mode among them: the
// seeker keeps its mode).
TEST_F(ArrangerPageFixture, UnofferedValuesAreKept)
{
    tashrin(false);
    // The precision box has no item for 3 and, with the key off, the mode box has none for 7, so
    // both select id 0.
    manager().setValue(Id::arranger_chord_precision, 3);
    manager().setValue(Id::chord_seek_mode, 7);
    // Built after the option is stored, because it takes its starting mode from there.
    ChordSeeker seeker;
    ASSERT_EQ(seeker.mode(), 7);
    Page page;
    auto& c = page.content();
    EXPECT_EQ(c.m_chordPrecision.getSelectedId(), 0);
    EXPECT_EQ(c.m_mode.getSelectedId(), 0);
    EXPECT_EQ(c.m_mode.getNumItems(), 8);
    m_notices.seen.clear();
    page.apply(false);
    EXPECT_EQ(getInt(Id::arranger_chord_precision), 3);
    EXPECT_EQ(getInt(Id::chord_seek_mode), 7);
    EXPECT_EQ(seeker.mode(), 7);
    // The values are kept because apply skips these two options, not because it writes the same
    // number again. A notice for either would mean a write took place.
    for (auto id : m_notices.ids())
        EXPECT_TRUE(id != Id::arranger_chord_precision && id != Id::chord_seek_mode) << id;
}

// Picking a mode resets the set; the seeker's mode is replaced only when option 51
// changes, and its set always holds its current mode; apply runs while the seeker's
// thread detects chords.
TEST_F(ArrangerPageFixture, ModesReachTheSeekerSafely)
{
    manager().setValue(Id::chord_seek_mode, 1);
    manager().setValue(Id::chord_seek_mode_alts, "1010"); // modes 1 and 3
    ChordSeeker seeker;
    ASSERT_TRUE(seeker.waitForThreadStart(1000));
    std::atomic<bool> playing { true };
    // Presses and releases two keys without pause, so that the calls to apply below overlap with
    // chord detection. It uses the seeker and the flag by reference and has to be joined before
    // they are destroyed.
    std::thread player([&] {
        while (playing.load())
        {
            seeker.addKey(60);
            seeker.addKey(64);
            seeker.trigger(0);
            seeker.releaseKey(60);
            seeker.releaseKey(64);
        }
    });

    Page page;
    auto& c = page.content();
    // The text has the highest bit first, so "1010" is bits 3 and 1, the modes that may be swapped
    // between.
    EXPECT_EQ(c.m_modes.toString(2), "1010");
    EXPECT_TRUE(c.m_tsh.isEnabled());
    seeker.swapMode(); // the performer swaps to mode 3
    // The swap does not have to be complete when swapMode returns, so the message loop runs until
    // mode 3 is seen or a second has passed.
    testing_support::pumpUntil([&] { return seeker.mode() == 3; }, 1000);
    ASSERT_EQ(seeker.mode(), 3);
    // The page still shows mode 1, which is also what is stored, while the seeker plays in mode 3.
    // Apply must compare with the option and not with the seeker, or it would throw the performer
    // back to mode 1.
    page.apply(false);
    EXPECT_EQ(seeker.mode(), 3) << "an unchanged mode box leaves the seeker's mode";
    EXPECT_TRUE(seeker.alternativeModes()[3]);
    EXPECT_TRUE(seeker.alternativeModes()[1]);

    // Item 6 is mode 5. The synchronous notification runs the box's action before the call
    // returns, and that action reduces the set to bit 5 alone, "100000".
    c.m_mode.setSelectedId(6, juce::sendNotificationSync); // "Full Keyboard"
    EXPECT_EQ(c.m_modes.toString(2), "100000");
    EXPECT_FALSE(c.m_tsh.isEnabled());
    page.apply(false);
    // The thread is stopped only after the second apply, so the mode change itself happens during
    // detection, and the checks below read a seeker nobody is playing.
    playing.store(false);
    player.join();
    EXPECT_EQ(seeker.mode(), 5);
    EXPECT_EQ(seeker.alternativeModes().toString(2), "100000");
    EXPECT_EQ(getInt(Id::chord_seek_mode), 5);
    EXPECT_EQ(getString(Id::chord_seek_mode_alts), "100000");
}

// The dialog: rows by the tashrin key; the default row's box disabled; a new default
// keeps the old one swappable; OK selects the default (the mode box's action only when
// it changed) and takes the set; Cancel changes nothing.
TEST_F(ArrangerPageFixture, AdvancedDialogEditsACopy)
{
    for (bool key : { true, false })
    {
        tashrin(key);
        // The first argument is the default mode and the second the set of swappable modes, here 1
        // and 3.
        Adv dialog(1, juce::BigInteger(0b1010));
        EXPECT_EQ(dialog.getNumRows(), key ? 9 : 8);
        EXPECT_EQ(dialog.getBounds().getWidth(), 480);
        EXPECT_EQ(dialog.getBounds().getHeight(), 320);
        EXPECT_EQ(dialog.getName(), "Advanced Chords Detection Mode");
    }
    manager().setValue(Id::chord_seek_mode, 1);
    manager().setValue(Id::chord_seek_mode_alts, "1010");
    testing_support::RecordingServices services; // the dialog's window, kept unshown
    Page page;
    services.hold(page);
    auto& c = page.content();
    Adv* shown = nullptr;
    // Runs when the page asks for its dialog and keeps a plain pointer to the content, which the
    // wait below uses as its signal.
    services.onDialog = [&shown](testing_support::RecordingServices::Dialog& d) {
        EXPECT_TRUE(d.resizable);
        shown = testing_support::RecordingServices::content<Adv>(d);
    };
    // triggerClick posts the click and returns at once, so the dialog appears only when the
    // message loop runs.
    c.m_advanced.triggerClick();
    testing_support::pumpUntil([&] { return shown != nullptr; }, 1000);
    ASSERT_NE(shown, nullptr);
    Adv* const dialog = shown; // the window the services keep owns it
    // Returns a cell's state as ticked, then enabled. Passing null for the existing component
    // makes the table model create a new one, which belongs to the caller, so it is held in a
    // unique_ptr and freed after reading.
    auto cell = [&](int row, int column) {
        auto* comp = dialog->refreshComponentForCell(row, column, false, nullptr);
        std::unique_ptr<kormi::ui::CellToggleComponent> owned(dynamic_cast<kormi::ui::CellToggleComponent*>(comp));
        EXPECT_NE(owned, nullptr);
        return std::pair<bool, bool>(owned->m_toggle.getToggleState(), owned->m_toggle.isEnabled());
    };
    // Column 2 marks the default mode and column 3 the swappable ones. Mode 1 is both, and its
    // boxes are locked so that the default cannot leave the set.
    EXPECT_EQ(cell(1, 2), std::make_pair(true, false)) << "the default row's box cannot be unticked";
    EXPECT_EQ(cell(1, 3), std::make_pair(true, false));
    EXPECT_EQ(cell(3, 3), std::make_pair(true, true));
    EXPECT_EQ(dialog->refreshComponentForCell(0, 1, false, nullptr), nullptr);

    // The set was modes 1 and 3. Making 4 the default adds it, and flipping 3 below removes that
    // one, which leaves 1 and 4.
    dialog->makeDefault(4);
    EXPECT_EQ(cell(4, 3), std::make_pair(true, false));
    EXPECT_EQ(cell(1, 3), std::make_pair(true, true)) << "the old default stays swappable";
    dialog->flipSwappable(3);
    // Rebuilds the rows from the changed set, so that the picture shows the edits.
    dialog->m_table.updateContent();
    testing_support::snapshotOn(*dialog, juce::Colour(0xff2a2f33), "settings/arranger-advanced-modes.png");

    // A result of 0 must leave the page as it was: item 2, which is mode 1, and the set "1010".
    // The edits stay in the dialog and are used again further down.
    c.advancedClosed(0, *dialog);
    EXPECT_EQ(c.m_mode.getSelectedId(), 2) << "Cancel";
    EXPECT_EQ(c.m_modes.toString(2), "1010");

    int actions = 0;
    // The page's own action is copied first and called from the replacement, so it can be counted
    // and still do its work.
    auto const action = c.m_mode.onChange;
    c.m_mode.onChange = [&] {
        ++actions;
        action();
    };
    // The default stays 1 and mode 3 is flipped off, so the set becomes "10" without the mode box
    // changing.
    Adv same(1, juce::BigInteger(0b1010));
    same.flipSwappable(3);
    c.advancedClosed(1, same);
    EXPECT_EQ(actions, 0) << "the default unchanged: the set is taken directly";
    EXPECT_EQ(c.m_modes.toString(2), "10");

    // The default goes from 1 to 4, so the box moves to item 5 and its action runs once, which by
    // itself would reset the set to mode 4. The dialog's set has to be taken after that action:
    // "10010" is bits 4 and 1.
    c.advancedClosed(1, *dialog);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(c.m_mode.getSelectedId(), 5);
    EXPECT_EQ(c.m_modes.toString(2), "10010") << "the set edited in the dialog, not the mode alone";
    EXPECT_FALSE(c.m_tsh.isEnabled());
}

// The dialog as the "Advanced" button shows it: OK hands the edits back to the page.
TEST_F(ArrangerPageFixture, AdvancedButtonShowsTheDialog)
{
    manager().setValue(Id::chord_seek_mode, 1);
    manager().setValue(Id::chord_seek_mode_alts, "1010");
    testing_support::withDesktopWindows([&] {
        Page page;
        auto& c = page.content();
        c.m_advanced.triggerClick();
        kormi::ui::ModalWindowOfComponent* window = nullptr;
        // Waits until the modal window is a dialog whose content is the wrapper that carries the
        // OK button. The pointer is filled in by the condition itself.
        EXPECT_TRUE(testing_support::pumpUntil(
            [&] {
                if (auto* modal = juce::Component::getCurrentlyModalComponent())
                    if (auto* dialog = dynamic_cast<juce::DialogWindow*>(modal))
                        window = dynamic_cast<kormi::ui::ModalWindowOfComponent*>(dialog->getContentComponent());
                return window != nullptr;
            },
            1500));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getName(), "Advanced Chords Detection Mode");
        auto* dialog = dynamic_cast<Adv*>(window->m_component.get());
        ASSERT_NE(dialog, nullptr);
        // Mode 0 joins modes 1 and 3, so bits 0, 1 and 3 give "1011" once OK has been handled.
        dialog->makeDefault(0);
        window->buttonClicked(&window->m_ok);
        // The result reaches the page only after the modal loop has ended, so the box is polled
        // for item 1, which is mode 0.
        EXPECT_TRUE(testing_support::pumpUntil([&] { return c.m_mode.getSelectedId() == 1; }, 1500));
        EXPECT_EQ(c.m_modes.toString(2), "1011");
    });
}

// The start-up box for the stored values, and what apply stores back.
TEST_F(ArrangerPageFixture, StartUpBoxShowsTheStoredChoice)
{
    // A stored option, the entries the box should then list, and the selected id counted from 1. A
    // stored path is given an entry of its own, which pushes the entry for picking another preset
    // to fourth place.
    struct Case
    {
        char const* stored;
        juce::StringArray items;
        int selected;
    } const cases[] = {
        { "0", { "Initialise everything", "Recall last state", "Set preset..." }, 1 },
        { "1", { "Initialise everything", "Recall last state", "Set preset..." }, 2 },
        { "/Warm.json",
          { "Initialise everything", "Recall last state", "Set preset: /Warm.json", "Set other preset..." },
          3 },
        { "", { "Initialise everything", "Recall last state", "Set preset: ", "Set other preset..." }, 3 },
    };
    for (auto const& k : cases)
    {
        manager().setValue(Id::arranger_recall_state, k.stored);
        Child c;
        juce::StringArray items;
        for (int i = 0; i < c.m_recall.getNumItems(); ++i)
            items.add(c.m_recall.getItemText(i));
        EXPECT_EQ(items, k.items) << k.stored;
        EXPECT_EQ(c.m_recall.getSelectedId(), k.selected) << k.stored;
        // Without a choice by the user the box must give back the stored text unchanged, or
        // opening and applying the page would alter the option.
        EXPECT_EQ(c.startUpValue(), k.stored);
    }

    // Choose "Recall last state", then "Set other preset..." and cancel: the stored path again.
    manager().setValue(Id::arranger_recall_state, "/Warm.json");
    Child c;
    testing_support::RecordingServices services;
    services.hold(c);
    // Moves away from the path first. After the cancel, returning to item 3 shows that the stored
    // option is restored and not the last item chosen.
    c.m_recall.setSelectedId(2, juce::sendNotificationSync);
    c.m_recall.setSelectedId(Child::PICK_PRESET, juce::sendNotificationSync);
    // Choosing the picker entry opens its window within the synchronous notification, so one
    // window is recorded without pumping.
    ASSERT_EQ(services.windows.size(), 1u);
    auto& picker = services.windows.front();
    EXPECT_NE(dynamic_cast<vantelo::ui::FileTreeSelect<vantelo::ui::PresetTreeComponent>*>(picker.content.get()),
              nullptr);
    EXPECT_EQ(picker.title, "Please Select A Preset");
    EXPECT_EQ(juce::Point<int>(picker.width, picker.height), juce::Point<int>(600, 480));
    EXPECT_TRUE(picker.resizable);
    picker.done(0); // the window closed
    EXPECT_EQ(c.m_recall.getText(), "Set preset: /Warm.json");
    EXPECT_EQ(c.m_recall.getSelectedId(), 3);
}

// The picker: its browser is the registered instance while it lives, the main one again
// afterwards; OK without a file refuses with a message; a double-clicked preset ends it
// with 1 and the box shows its stored path.
TEST_F(ArrangerPageFixture, PresetPickerChoosesAFile)
{
    auto const presets = m_home.folder().getChildFile("presets");
    ASSERT_TRUE(presets.createDirectory());
    // Points the preset folder at the test's own home before a browser is built, so the file made
    // below counts as a preset.
    manager().setValue(Id::presets_directory, presets.getFullPathName());
    auto const warm = presets.getChildFile("Warm.json");
    ASSERT_TRUE(warm.replaceWithText("{}"));
    manager().setValue(Id::arranger_recall_state, "0");

    testing_support::withDesktopWindows([&] {
        using Picker = vantelo::ui::FileTreeSelect<vantelo::ui::PresetTreeComponent>;
        // Stands in for the application's main preset browser, which has to be the registered
        // instance again once the picker is gone.
        vantelo::ui::PresetTreeComponent main;
        main.initialise();
        Child c;
        c.m_recall.setSelectedId(Child::PICK_PRESET, juce::sendNotificationSync);
        auto* instance = vantelo::ui::PresetTreeComponent::m_pInstance.load();
        ASSERT_NE(instance, &main) << "the picker's browser is the instance while it lives";
        // The picker is not handed out by the page, so it is reached through its browser, which it
        // holds as a direct child.
        auto* picker = dynamic_cast<Picker*>(instance->getParentComponent());
        ASSERT_NE(picker, nullptr);
        // The browser keeps 7 pixels at the left, right and top. Of the 61 taken from the height,
        // the other 54 stay free below it for the buttons.
        EXPECT_EQ(picker->browser().getBounds(),
                  juce::Rectangle<int>(7, 7, picker->getWidth() - 14, picker->getHeight() - 61));
        EXPECT_EQ(picker->m_ok.getX(), picker->getWidth() - 214);

        picker->buttonClicked(&picker->m_ok);
        auto* box = dynamic_cast<kormi::ui::MsgBox*>(juce::Component::getCurrentlyModalComponent());
        ASSERT_NE(box, nullptr) << "OK without a file";
        EXPECT_EQ(box->m_child->m_title.getText(), "Invalid Selection");
        EXPECT_EQ(box->m_child->m_text.getText(), "Please select a valid file");
        // Becomes null when the box is deleted. Leaving the modal state does that later from the
        // message loop, so the test waits before it goes on with the picker.
        juce::Component::SafePointer<kormi::ui::MsgBox> safeBox(box);
        box->exitModalState(1);
        EXPECT_TRUE(testing_support::pumpUntil([&] { return safeBox == nullptr; }, 1500));
        EXPECT_EQ(c.m_recall.getSelectedId(), Child::PICK_PRESET) << "the picker stays open";

        // The chosen file must still be the empty one after this, otherwise a folder would be
        // accepted as a preset.
        picker->browser().fileDoubleClicked(presets); // a folder chooses nothing
        EXPECT_EQ(picker->m_chosen, juce::File());
        picker->browser().fileDoubleClicked(warm);
        // The double click ends the picker through the message loop. The box then has an entry for
        // the chosen path and selects it as item 3.
        EXPECT_TRUE(testing_support::pumpUntil([&] { return c.m_recall.getSelectedId() == 3; }, 1500));
        EXPECT_EQ(c.m_recall.getText(),
                  "Set preset: " + vantelo::Resource::absoluteToRelative(vantelo::Resource::Preset, warm));
        EXPECT_EQ(c.m_recall.getItemText(c.m_recall.getNumItems() - 1), "Set other preset...");
        // The instance changes back when the picker's browser is destroyed, which can come after
        // the box has been updated, so it has its own wait.
        EXPECT_TRUE(testing_support::pumpUntil(
            [&] { return vantelo::ui::PresetTreeComponent::m_pInstance.load() == &main; }, 1500))
            << "the main browser is the instance again";
        EXPECT_EQ(getString(Id::arranger_recall_state), "0") << "nothing stored before apply";
    });
}
// The content's rows where the performer looks for them; the top of the page as shown.
TEST_F(ArrangerPageFixture, LayoutAndSnapshot)
{
    Page page;
    // The size is set before any bounds are read, because the row widths follow from the width of
    // the content.
    page.setSize(593, 490);
    auto& c = page.content();
    EXPECT_EQ(c.getHeight(), 1240);
    // The content width less a margin of 7 on each side. The rows that fill the width end at 7 +
    // w: the start-up box, for one, begins at 167 and is w - 160 wide.
    int const w = c.getWidth() - 14;
    EXPECT_EQ(c.m_recall.getBounds(), juce::Rectangle<int>(167, 27, w - 160, 26));
    // The mode box gives up 107 pixels to its right, 100 for the "Advanced" button and 7 for the
    // gap between them.
    EXPECT_EQ(c.m_mode.getBounds(), juce::Rectangle<int>(167, 146, w - 160 - 107, 26));
    EXPECT_EQ(c.m_advanced.getBounds(), juce::Rectangle<int>(167 + w - 160 - 107 + 7, 146, 100, 26));
    EXPECT_EQ(c.m_nameMatch.getBounds(), juce::Rectangle<int>(42, 508, 200, 26));
    EXPECT_EQ(c.m_sectionName.getBounds(), juce::Rectangle<int>(245, 508, 7 + w - 245, 26));
    EXPECT_EQ(c.m_split.getBounds(), juce::Rectangle<int>(42, 1177, w - 35, 26));
    EXPECT_EQ(c.m_modeLabel.getRight(), c.m_mode.getX()) << "attached to the left";
    auto const image = testing_support::snapshotOn(page, juce::Colour(0xff2a2f33), "settings/arranger-module-page.png");
    // Counts bright pixels in a strip at the top left. Header text that was hidden or not painted
    // would leave the count at zero.
    EXPECT_GT(
        testing_support::countWhere(image, { 7, 7, 300, 20 }, [](juce::Colour p) { return p.getBrightness() > 0.7f; }),
        0)
        << "the first header shows";
}
} // namespace arranger_module_page_test
} // namespace
