/*
 * Tests the dialog that chooses which properties a preset saves, held as bits in an unsigned int
 * of the opener. The dialog shows those bits as toggles and writes the result, with the chosen
 * file, back to the opener's variables on OK. Flags of 0 stand for the choice remembered in the
 * static m_lastFlags, which outlives a dialog, so each test resets it first. Whether an arranger
 * with a style exists decides if the Style toggles can be used.
 */
#include "vantelo/ui/definitions/PresetDefinitionComponent.h"

#include "vantelo/ui/main/CommandTestKit.h"
#include "kormi/ui/uidef.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"
#include "support/ui/DefinitionDialogKit.h"
#include "vantelo/arranger/Arranger.h"

#include <gtest/gtest.h>

namespace
{
namespace preset_definition_test
{
using vantelo::Resource;
using vantelo::ui::PresetDefinitionComponent;

// Collects the bits of the toggles that are on. Using OR instead of a sum keeps the result right
// even if two toggles stand for the same bit.
unsigned int shownFlags(PresetDefinitionComponent const& dialog)
{
    unsigned int flags = 0;
    for (auto const& toggle : dialog.m_toggles)
        if (toggle->getToggleState())
            flags |= PresetDefinitionComponent::flagOf(*toggle);
    return flags;
}

// Picks a toggle by its position in m_toggles, which is not its bit number: toggle 7 stands for
// 0x10. The index is not checked, so it must exist.
juce::ToggleButton& toggle(PresetDefinitionComponent& dialog, int index)
{
    return *dialog.m_toggles[static_cast<size_t>(index)];
}

// Bits 0 to 14 (0x7FFF) and bit 16 (0x10000); bit 15 is not part of it.
constexpr unsigned int ALL = 0x17FFF;
// The two Style bits, shown by toggles 0 and 13. Without a style, select all gives 0x17FFF less
// 0x201, which is 0x17DFE.
constexpr unsigned int STYLES = 0x1 | 0x200;

// What OK hands back after the toggles are worked, with and without a style loaded.
TEST(PresetDefinition, FlagsTable)
{
    testing_support::withDesktopWindows([] {
        struct Case
        {
            char const* what;
            bool style;
            // What the opener passes in; 0 asks for the remembered flags.
            unsigned int in;
            // May be empty, in which case the dialog is confirmed as it opened.
            std::function<void(PresetDefinitionComponent&)> act;
            unsigned int out; // what the opener's flags hold after OK
            char const* box; // null: accepted
        };
        auto clickSelectAll = [](PresetDefinitionComponent& d) {
            d.m_selectAll.triggerClick();
            testing_support::pumpMessages(10);
        };
        // Returns an action bound to one toggle, so a table row can name the toggle by its index.
        auto clickToggle = [](int i) {
            return [i](PresetDefinitionComponent& d) {
                toggle(d, i).triggerClick();
                testing_support::pumpMessages(10);
            };
        };
        // Select all switches everything off once all usable toggles are on. Without a style that
        // must ignore the two disabled Style toggles: 0x8 becomes 0x17DFE on the first click and 0
        // on the second.
        Case const cases[] = {
            { "flags 0 show the remembered ones", true, 0, nullptr, PresetDefinitionComponent::START_FLAGS, nullptr },
            { "the opener's flags are shown", true, 0x8 | 0x400, nullptr, 0x8 | 0x400, nullptr },
            { "select all with a style", true, 0x8, clickSelectAll, ALL, nullptr },
            { "select all without a style leaves both Style toggles off", false, 0x8, clickSelectAll, ALL & ~STYLES,
              nullptr },
            { "all on, select all: nothing left", true, ALL, clickSelectAll, 0,
              "Invalid Preset | You need to select at least one property to save" },
            { "without a style, select all twice", false, 0x8,
              [clickSelectAll](PresetDefinitionComponent& d) {
                  clickSelectAll(d);
                  clickSelectAll(d);
              },
              0, "Invalid Preset | You need to select at least one property to save" },
            { "Melody off takes its mixer twin along", true, 0x2 | 0x8, clickToggle(1), 0x8, nullptr },
            { "Physical on brings its twin", true, 0x8, clickToggle(2), 0x8 | 0x4, nullptr },
        };
        for (auto const& c : cases)
        {
            SCOPED_TRACE(c.what);
            std::unique_ptr<testing_support::ArrangerAtHome> arranger;
            std::unique_ptr<testing_support::DefinitionDialogHome> home;
            // The arranger is made first and just for the cases with a style; home is told through
            // its argument whether it stands alone. Being declared later, home is destroyed first.
            if (c.style)
                arranger = std::make_unique<testing_support::ArrangerAtHome>(1);
            home = std::make_unique<testing_support::DefinitionDialogHome>(!c.style);
            // The previous case left its own choice here, and the case with flags 0 would show
            // that instead.
            PresetDefinitionComponent::m_lastFlags = PresetDefinitionComponent::START_FLAGS;
            auto file = testing_support::DefinitionDialogHome::folderOf(Resource::Preset);
            unsigned int flags = c.in;
            PresetDefinitionComponent dialog(file, flags, false);
            // The constructor already replaces a 0 in the opener's variable, before anything is
            // clicked.
            EXPECT_EQ(flags, c.in != 0 ? c.in : PresetDefinitionComponent::START_FLAGS);
            // Style bits without a style are not shown, though the opener's variable still holds
            // them until OK.
            EXPECT_EQ(shownFlags(dialog), c.style ? flags : flags & ~STYLES);
            EXPECT_EQ(toggle(dialog, 0).isEnabled(), c.style);
            EXPECT_EQ(toggle(dialog, 13).isEnabled(), c.style);
            // The mixer twins are disabled with or without a style: they merely follow toggles 1
            // and 2.
            EXPECT_FALSE(toggle(dialog, 14).isEnabled());
            EXPECT_FALSE(toggle(dialog, 15).isEnabled());
            if (c.act)
                c.act(dialog);
            EXPECT_EQ(toggle(dialog, 1).getToggleState(), toggle(dialog, 14).getToggleState()) << "twins agree";
            EXPECT_EQ(toggle(dialog, 2).getToggleState(), toggle(dialog, 15).getToggleState());
            dialog.m_name.setText("Ballad");
            EXPECT_EQ(dialog.onOK(), c.box == nullptr);
            // Holds for a refusal too: with nothing selected the opener's flags become 0 although
            // the dialog stays open.
            EXPECT_EQ(flags, c.out);
            if (c.box != nullptr)
            {
                EXPECT_EQ(testing_support::takeMessageBox(), c.box);
            }
            testing_support::pumpMessages(10);
            // After the expected box has been taken, no second one may follow.
            EXPECT_EQ(testing_support::openMessageBox(), nullptr);
            if (c.box == nullptr)
            {
                EXPECT_EQ(file, Resource::workingDirectory(Resource::Preset).getChildFile("Ballad.json"));
                EXPECT_EQ(PresetDefinitionComponent::m_lastFlags, c.out) << "remembered";
            }
        }
    });
}

// Only Tempo accepted → the next dialog opened with 0 shows only Tempo; a protected namesake or a refused
// overwrite keeps the dialog open (the opener's variables already hold the choice).
TEST(PresetDefinition, RememberedFlagsAndRefusals)
{
    testing_support::withDesktopWindows([] {
        testing_support::ArrangerAtHome arranger(1);
        testing_support::DefinitionDialogHome home(false);
        PresetDefinitionComponent::m_lastFlags = PresetDefinitionComponent::START_FLAGS;
        auto const presets = testing_support::DefinitionDialogHome::folderOf(Resource::Preset);
        auto file = presets;
        unsigned int flags = 0x8;
        {
            // The block ends this dialog before file and flags, to which it refers, are set again
            // for the next one.
            PresetDefinitionComponent dialog(file, flags, false);
            EXPECT_EQ(dialog.m_directory.getText(), "/");
            dialog.m_name.setText("Tempo Only");
            ASSERT_TRUE(dialog.onOK());
        }
        file = presets;
        // 0 asks for the remembered choice, now 0x8 from the accepted dialog and no longer
        // START_FLAGS.
        flags = 0;
        PresetDefinitionComponent dialog(file, flags, false);
        EXPECT_EQ(flags, 0x8u);
        EXPECT_EQ(shownFlags(dialog), 0x8u);

        // The protected preset has another ending than the "Locked.json" the dialog would write,
        // so its name has to be checked separately from the usual overwrite question.
        presets.getChildFile("Locked.pjson").replaceWithText("x");
        dialog.m_name.setText("Locked");
        EXPECT_FALSE(dialog.onOK());
        EXPECT_EQ(
            testing_support::takeMessageBox(),
            "File Already Exists | A preset with that name already exists and its protected so it should not be overwritten.\n"
            "Please choose a different name for your preset.");
        EXPECT_EQ(file, presets) << "refused before the file is chosen";

        presets.getChildFile("Kept.json").replaceWithText("kept");
        dialog.m_name.setText("Kept");
        // Toggle 7 adds 0x10 to the 0x8 already shown, giving 0x18.
        toggle(dialog, 7).triggerClick();
        testing_support::pumpMessages(10);
        EXPECT_FALSE(dialog.onOK()) << "overwrite refused";
        // One question in total: neither the new "Tempo Only" nor the protected "Locked" led to
        // one.
        EXPECT_EQ(home.m_questions.size(), 1);
        EXPECT_EQ(file, presets.getChildFile("Kept.json"));
        EXPECT_EQ(flags, 0x8u | 0x10u);
        // The choice is remembered before the overwrite question, so No does not undo it.
        EXPECT_EQ(PresetDefinitionComponent::m_lastFlags, 0x18u);
    });
}

// Embedded: no folder row, no overwrite question, the note; the file names the preset.
TEST(PresetDefinition, EmbeddedModeAndSnapshot)
{
    testing_support::withDesktopWindows([] {
        testing_support::ArrangerAtHome arranger(1);
        testing_support::DefinitionDialogHome home(false);
        PresetDefinitionComponent::m_lastFlags = PresetDefinitionComponent::START_FLAGS;
        auto const presets = testing_support::DefinitionDialogHome::folderOf(Resource::Preset);
        // The file exists already; in the other mode, confirming its name would raise the
        // overwrite question.
        presets.getChildFile("Slot 2.json").replaceWithText("x");
        auto file = presets.getChildFile("Slot 2.json");
        unsigned int flags = 2;
        PresetDefinitionComponent dialog(file, flags, true);
        EXPECT_EQ(dialog.m_name.getText(), "Slot 2");
        EXPECT_FALSE(dialog.m_directory.isVisible());
        EXPECT_FALSE(dialog.m_browse.isVisible());
        EXPECT_TRUE(dialog.m_note.isVisible());
        // Without the folder row the section starts one row higher: 40 here against 73 below, a
        // difference of 26 for the row and 7 for the gap.
        EXPECT_EQ(dialog.m_fundamental.getY(), 40);
        EXPECT_TRUE(dialog.onOK());
        EXPECT_TRUE(home.m_questions.isEmpty());
        // The name was not changed, so the file must come back the same, still with its single
        // ".json".
        EXPECT_EQ(file, presets.getChildFile("Slot 2.json"));
        EXPECT_EQ(flags, 2u);

        // A second dialog with the folder row, opened on a folder, to compare the layout and take
        // the main picture.
        auto fileMode = presets;
        unsigned int none = 0;
        PresetDefinitionComponent shown(fileMode, none, false);
        shown.m_name.setText("Saturday Set");
        EXPECT_EQ(shown.m_fundamental.getY(), 73);
        auto const background = kormi::ui::Constants::Color::BACKGROUND_WINDOW;
        auto const image = testing_support::snapshotOn(shown, background, "vantelo/ui/preset_definition.png");
        // Each toggle must show more than 20 pixels that stand out from the background; the
        // button's text in the message tells which one failed.
        for (auto const& t : shown.m_toggles)
            EXPECT_GT(testing_support::countWhere(
                          image, t->getBounds(),
                          [background](juce::Colour p) { return testing_support::isInk(p, background); }),
                      20)
                << t->getButtonText();
        // Draws the embedded form as well, after its OK; no pixels are counted in this picture.
        testing_support::snapshotOn(dialog, background, "vantelo/ui/preset_definition_embedded.png");
    });
}
} // namespace preset_definition_test
} // namespace
