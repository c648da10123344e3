/*
 * Tests saving styles and presets through CommandTarget, with questions and file requests answered
 * from values set beforehand. A style save may pass a protection check, a backup question and the
 * write, and the tests stop it at different stages. Then they compare the disk, the style's
 * version and the number of callbacks. Preset saves go through a dialog that the test completes by
 * hand, after which the file, the toolbar or the style memory is read back. Answers have to be in
 * place before the call or the box that uses them.
 */
#include "vantelo/ui/main/CommandTarget.h"

#include "support/ui/RecordingServices.h"
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/XServer.h"
#include "support/ui/DefinitionDialogKit.h"
#include "support/ui/StyleMemoryRig.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Style.h"
#include "vantelo/ui/arranger/ArrangerToolbar.h"
#include "vantelo/ui/definitions/PresetDefinitionComponent.h"

#include <gtest/gtest.h>

namespace
{
namespace command_target_saving_test
{
using testing_support::StyleMemoryRig;
using vantelo::IArranger;
using vantelo::Style;
using vantelo::ui::CommandTarget;
using vantelo::ui::PresetDefinitionComponent;

/*  The services handed to the saves: the blocking backup question answers m_answer
    (and records its text), the chooser answers m_chosen (and records its request).
*/
struct SaveSeams
{
    // Both hooks capture this, so the object must not move while the services are in use.
    SaveSeams()
    {
        // A blocking question: the answer is the hook's return value, so a save has it before
        // going on.
        services.onAsk = [this](testing_support::RecordingServices::Told const& question) {
            m_questions.add(question.title + " | " + question.text);
            return m_answer;
        };
        // The chooser reports through a completion instead. It is called here before the hook
        // returns, so a save that asks for a file has finished with it by then.
        services.onChoose = [this](CommandTarget::FileRequest const& request,
                                   std::function<void(juce::File const&)> done) {
            m_requests.add(request.title + " | " + request.start.getFullPathName() + " | " + request.patterns);
            done(m_chosen);
        };
    }
    // Closes boxes a case has left open, so that the next case does not pick up an old one.
    ~SaveSeams() { kormi::ui::MsgBox::closeAll(); }

    testing_support::RecordingServices services; // what the saves ask (handed to them)
    // In these tests 0 is a closed question, 1 is Yes and 2 is No.
    int m_answer = 0;
    // Remains an empty File unless a test sets it.
    juce::File m_chosen;
    juce::StringArray m_questions;
    juce::StringArray m_requests;
};

// True for a readable file of more than 4 bytes that starts with "MThd", the header of a standard
// MIDI file. The placeholder texts fail it: "old" is too short and "sealed" begins differently. A
// pass therefore means that a style was really written.
bool isStyleFile(juce::File const& file)
{
    juce::MemoryBlock bytes;
    return file.loadFileAsData(bytes) && bytes.getSize() > 4 && std::memcmp(bytes.getData(), "MThd", 4) == 0;
}

// Saving a style to its own file, by its file and version and the answer to each question.
TEST(CommandTargetSavingTest, SaveStyleByVersionAndAnswer)
{
    testing_support::withDesktopWindows([] {
        testing_support::TempHome home;
        auto manager = vantelo::Settings::Manager::create();
        auto const folder = home.folder().getChildFile("styles");
        folder.createDirectory();
        vantelo::Settings::AutoReinstate styles(vantelo::Settings::Id::styles_directory, folder.getFullPathName());

        struct Case
        {
            char const* name;
            // Relative to the styles folder, and may name a subfolder that does not exist.
            char const* file;
            // 20 is the version a save leaves behind and raises no question. 0 leads to the "not
            // originated" text and 7 to the "earlier" one.
            int version;
            int answer;
            // Puts a file reading "older" at the backup path, which a Yes has to replace.
            bool oldBackup;
            // Puts a folder with a file in it at the backup path, so that no backup file can be
            // made there.
            bool folderAtBackup;
            char const* question; // start of the question's text, or null for none
            char const* box; // start of the box shown without waiting, or null
            bool written;
            // Whether the backup must hold "old", the content the style file had before the save.
            bool backup;
            // Whether the callback runs. In this table that takes both a question and a successful
            // write: the "current" row is written with no callback, and "earlier, closed" has a
            // question but no write.
            bool done;
        };
        // Each failing row blocks one stage. "backup refused" answers Yes and stops at the backup,
        // leaving the style file alone. "write fails" answers No, which skips the backup, so the
        // missing folder is what stops it. "protected" has the current version, so no backup
        // question comes first, and its upper-case extension must count as well.
        Case const cases[] = {
            { "current", "Pop.mid", 20, 0, false, false, nullptr, nullptr, true, false, false },
            { "foreign, Yes", "Pop.mid", 0, 1, true, false,
              "Backup Your Style | The style you are trying to save is not originated", nullptr, true, true, true },
            { "earlier, Yes", "Pop.mid", 7, 1, false, false,
              "Backup Your Style | The style you are trying to save has been created with an earlier", nullptr, true,
              true, true },
            { "earlier, No", "Pop.mid", 7, 2, false, false, "Backup Your Style", nullptr, true, false, true },
            { "earlier, closed", "Pop.mid", 7, 0, false, false, "Backup Your Style", nullptr, false, false, false },
            { "backup refused", "Pop.mid", 7, 1, false, true, "Backup Your Style", "Failed | Cannot create a backup.",
              false, false, false },
            { "write fails", "missing/Pop.mid", 7, 2, false, false, "Backup Your Style",
              "Cannot Save | Failed to write", false, false, false },
            { "protected", "Pop.PMID", 20, 0, false, false, nullptr,
              "Protected Style | The style you are trying to save is protected", false, false, false },
        };
        for (auto const& c : cases)
        {
            SCOPED_TRACE(c.name);
            // New for each row, so the recorded questions start empty and their count belongs to
            // this row alone.
            SaveSeams seams;
            seams.m_answer = c.answer;
            auto const file = folder.getChildFile(c.file);
            auto const backup = juce::File(file.getFullPathName() + ".bk");
            // The rows share one folder, so leftovers go first. A "missing" folder left behind
            // would let the "write fails" row succeed.
            folder.getChildFile("missing").deleteRecursively();
            // Recursive, because an earlier row may have left either a file or a filled folder
            // here.
            backup.deleteRecursively();
            // Skipped when the parent folder is absent, as it has to be in the "write fails" row.
            if (file.getParentDirectory().isDirectory())
                file.replaceWithText("old");
            if (c.oldBackup)
                backup.replaceWithText("older");
            if (c.folderAtBackup)
            {
                backup.createDirectory();
                // The folder needs content: an empty one could simply be removed or replaced.
                backup.getChildFile("keep").replaceWithText("x");
            }
            auto style = std::make_shared<Style>();
            style->m_file = file;
            style->m_version = c.version;
            int done = 0;
            CommandTarget::saveStyle(
                style, nullptr, [&done] { ++done; }, seams.services);

            // Fetched just for rows that expect a box, and with 0, which does not take up the
            // box's offer.
            auto const box = c.box != nullptr ? testing_support::takeMessageBox(0) : juce::String();
            if (c.question != nullptr)
            {
                ASSERT_EQ(seams.m_questions.size(), 1);
                EXPECT_TRUE(seams.m_questions[0].startsWith(c.question)) << seams.m_questions[0];
                // The question must end with the real backup name, which keeps the full file name:
                // "Pop.mid" gives "Pop.mid.bk".
                EXPECT_TRUE(seams.m_questions[0].endsWith("named as " + backup.getFileName()));
            }
            else
                EXPECT_TRUE(seams.m_questions.isEmpty());
            if (c.box != nullptr)
            {
                EXPECT_TRUE(box.startsWith(c.box)) << box;
            }
            // In rows without a write the file still holds "old" or does not exist, and neither
            // passes as a style.
            EXPECT_EQ(isStyleFile(file), c.written);
            // Compares the content as well as the existence. In the "foreign, Yes" row a backup
            // still reading "older" would fail, and in "backup refused" the folder is not a file.
            EXPECT_EQ(backup.existsAsFile() && backup.loadFileAsString() == "old", c.backup);
            EXPECT_EQ(done, c.done ? 1 : 0);
            if (c.written)
            {
                // A written style is brought up to the current version, 0 or 7 becoming 20, so
                // saving it again would raise no question.
                EXPECT_EQ(style->m_version, 20);
            }
            if (c.folderAtBackup)
                backup.deleteRecursively();
        }
    });
}

// A protected style: Yes asks for another file in the styles folder and writes there, even when
// the caller let go of the style before answering; Save As writes at once.
TEST(CommandTargetSavingTest, ProtectedStyleAndSaveAs)
{
    testing_support::withDesktopWindows([] {
        testing_support::TempHome home;
        auto manager = vantelo::Settings::Manager::create();
        auto const folder = home.folder().getChildFile("styles");
        folder.createDirectory();
        vantelo::Settings::AutoReinstate styles(vantelo::Settings::Id::styles_directory, folder.getFullPathName());
        SaveSeams seams;
        // Set before the box is answered, because the chooser hook hands it over at once.
        seams.m_chosen = folder.getChildFile("Mine.mid");

        auto const protectedFile = folder.getChildFile("Pop.pmid");
        protectedFile.replaceWithText("sealed");
        auto style = std::make_shared<Style>();
        style->m_file = protectedFile;
        // The current version, so protection is the single thing that can hold up this save.
        style->m_version = 20;
        int done = 0;
        CommandTarget::saveStyle(
            style, nullptr, [&done] { ++done; }, seams.services);
        // Drops the caller's reference while the box is still waiting. The write after the answer
        // works only if the command holds a shared reference of its own.
        style.reset();
        // Answering 1 leads straight through the chooser and the write, so the results can be
        // checked on the next lines.
        EXPECT_TRUE(testing_support::takeMessageBox(1).startsWith("Protected Style"));
        ASSERT_EQ(seams.m_requests.size(), 1);
        EXPECT_EQ(seams.m_requests[0], "Save your style | " + folder.getFullPathName() + " | *.mid");
        EXPECT_TRUE(isStyleFile(seams.m_chosen));
        EXPECT_EQ(protectedFile.loadFileAsString(), "sealed");
        // Writing to a different file does not count as saving the style in place, so the callback
        // stays silent.
        EXPECT_EQ(done, 0);

        // Save As of an old style: no question.
        auto old = std::make_shared<Style>();
        // Both obstacles of a plain save are present, a protected file and version 0. Naming a
        // target has to get past both without a question.
        old->m_file = protectedFile;
        old->m_version = 0;
        auto const target = folder.getChildFile("Copy.mid");
        CommandTarget::saveStyle(
            old, &target, [&done] { ++done; }, seams.services);
        EXPECT_TRUE(seams.m_questions.isEmpty());
        EXPECT_TRUE(isStyleFile(target));
        // Save As moves the style to its new file, so a later plain save goes to the copy.
        EXPECT_EQ(old->m_file, target);
        EXPECT_EQ(done, 0);
    });
}

// The preset dialog over the running preset: where it starts, what OK writes, and a write refused.
TEST(CommandTargetSavingTest, SavePreset)
{
    testing_support::withDesktopWindows([] {
        StyleMemoryRig rig;
        testing_support::DefinitionDialogHome seams(false);
        seams.m_overwrite = true;
        auto& preset = rig.preset();
        auto const presets = juce::File(vantelo::Settings::getString(vantelo::Settings::Id::presets_directory));
        presets.createDirectory();

        // No file: the presets folder and flags 0 (the dialog then starts from the last choice).
        CommandTarget::savePreset(false, rig.m_services);
        ASSERT_EQ(rig.m_dialogs.size(), 1u);
        auto* dialog = dynamic_cast<PresetDefinitionComponent*>(rig.m_dialogs[0].window.get());
        ASSERT_NE(dialog, nullptr);
        // With no file of its own the preset gives the dialog a folder, and the name is left to
        // the user.
        EXPECT_EQ(dialog->m_file, presets);
        EXPECT_FALSE(dialog->m_embedded);

        dialog->m_name.setText("Live");
        // Leaves tempo as the single part, so the JSON check can tell a chosen part from one left
        // out.
        for (auto& toggle : dialog->m_toggles)
            toggle->setToggleState(PresetDefinitionComponent::flagOf(*toggle) == IArranger::Preset::FLAG_TEMPO,
                                   juce::dontSendNotification);
        ASSERT_TRUE(dialog->onOK());
        rig.m_dialogs[0].done(1);
        auto const written = presets.getChildFile("Live.json");
        auto const json = juce::JSON::fromString(written.loadFileAsString());
        EXPECT_TRUE(json.hasProperty("tempo"));
        EXPECT_FALSE(json.hasProperty("style"));
        // The preset now has a file, which the completion has set; checked for null before it is
        // dereferenced.
        ASSERT_NE(preset.m_pFile, nullptr);
        EXPECT_EQ(*preset.m_pFile, written);
        auto* save = dynamic_cast<juce::Button*>(rig.m_page->toolbarItems().item(vantelo::ui::ArrangerToolbar::SAVE));
        ASSERT_NE(save, nullptr);
        // The toolbar takes the new name as part of the same save, without a further call from the
        // test.
        EXPECT_EQ(save->getTooltip(), "Save Live.json");

        // Its own file now: the dialog starts there with its flags; a style preset's does not.
        CommandTarget::savePreset(true, rig.m_services);
        ASSERT_EQ(rig.m_dialogs.size(), 2u);
        auto* again = dynamic_cast<PresetDefinitionComponent*>(rig.m_dialogs[1].window.get());
        EXPECT_EQ(again->m_file, written);
        // The flags come back as they were stored: tempo alone was ticked, so tempo alone is
        // proposed.
        EXPECT_EQ(again->m_flags, IArranger::Preset::FLAG_TEMPO);
        // A number other than 0 marks the preset as coming from a style memory. Its file is still
        // Live.json, yet the dialog must start from the folder, or saving would offer to replace a
        // file that is not this preset's source.
        preset.m_stylePresetNumber = 2;
        CommandTarget::savePreset(false, rig.m_services);
        EXPECT_EQ(dynamic_cast<PresetDefinitionComponent*>(rig.m_dialogs[2].window.get())->m_file, presets);
        // Back to 0 before the second dialog is completed, so that the refused write concerns an
        // ordinary preset.
        preset.m_stylePresetNumber = 0;

        // A write refused: said, and the preset keeps its file.
        again->m_file = written.getChildFile("Nested.json"); // under a file: cannot be made
        rig.m_dialogs[1].done(1);
        EXPECT_TRUE(testing_support::takeMessageBox().startsWith("Cannot Save | Failed to write"));
        EXPECT_EQ(*preset.m_pFile, written);
    });
}
// Storing the running preset as a style memory: where the dialog starts, and what OK leaves.
TEST(CommandTargetSavingTest, SaveStylePreset)
{
    StyleMemoryRig rig;
    auto const styles = juce::File(vantelo::Settings::getString(vantelo::Settings::Id::styles_directory));

    // The argument is a slot index from 0, so 1 is the second memory.
    CommandTarget::saveStylePreset(1, rig.m_services);
    ASSERT_EQ(rig.m_dialogs.size(), 1u);
    auto* dialog = dynamic_cast<PresetDefinitionComponent*>(rig.m_dialogs[0].window.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->m_embedded);
    EXPECT_EQ(dialog->m_file, styles);
    EXPECT_EQ(dialog->m_flags, 2u);
    // The toggles are searched by flag because their position in the list is not fixed by anything
    // here.
    auto const style = std::find_if(dialog->m_toggles.begin(), dialog->m_toggles.end(), [](auto const& t) {
        return PresetDefinitionComponent::flagOf(*t) == IArranger::Preset::FLAG_STYLE;
    });
    ASSERT_NE(style, dialog->m_toggles.end());
    // The memory is stored inside the style itself, so whether to include the style is not left to
    // the user.
    EXPECT_FALSE((*style)->isEnabled());

    dialog->m_name.setText("Chorus");
    ASSERT_TRUE(dialog->onOK());
    // Read after onOK, so it holds the accepted choice and not the one the dialog opened with.
    auto const chosen = dialog->m_flags;
    rig.m_dialogs[0].done(1);
    auto const read = rig.readBack();
    ASSERT_NE(read, nullptr);
    auto const& slot = read->m_presets[1];
    EXPECT_EQ(IArranger::Preset::name(slot, {}), "Chorus");
    // The header flag is added on storing. The expected value is therefore the accepted flags with
    // that bit set, and the running preset has to agree with the stored slot.
    EXPECT_EQ(IArranger::Preset::flags(slot, 0), chosen | IArranger::Preset::FLAG_HEADER);
    // Counted from 1 where the slot index counts from 0: slot 1 becomes number 2, which leaves 0
    // free for "no style memory".
    EXPECT_EQ(rig.preset().m_stylePresetNumber, 2u);
    EXPECT_EQ(rig.preset().m_flags, chosen | IArranger::Preset::FLAG_HEADER);
    EXPECT_EQ(rig.controller().button(vantelo::ui::ArrangerComponent::Controller::STYLE_MEMORY_FIRST + 1).getText(),
              "Chorus");

    // A filled memory proposes its own name and flags.
    CommandTarget::saveStylePreset(1, rig.m_services);
    ASSERT_EQ(rig.m_dialogs.size(), 2u);
    auto* again = dynamic_cast<PresetDefinitionComponent*>(rig.m_dialogs[1].window.get());
    // The name stored in the slot becomes a file name in the styles folder: "Chorus" gives
    // "Chorus.json".
    EXPECT_EQ(again->m_file, styles.getChildFile("Chorus.json"));
    EXPECT_EQ(again->m_flags, chosen | IArranger::Preset::FLAG_HEADER);

    // The arranger's style replaced before OK: nothing is stored anywhere.
    auto const kept = rig.preset().m_pStyle;
    rig.preset().m_pStyle = std::make_shared<Style>();
    testing_support::LogCapture log;
    // The dialog was opened for the former style. Completing it now must not fill slot 1 of the
    // style that happens to be current.
    rig.m_dialogs[1].done(1);
    EXPECT_TRUE(rig.preset().m_pStyle->m_presets[1].isVoid());
    // Put back before the rig goes, and the next line confirms that the rig sees its original
    // style again.
    rig.preset().m_pStyle = kept;
    EXPECT_EQ(&rig.style(), kept.get());
}
} // namespace command_target_saving_test
} // namespace
