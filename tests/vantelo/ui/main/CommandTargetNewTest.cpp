/*
 * Runs the create commands for songs, styles, banks, presets, lyrics and patterns from the call to
 * the finished file. The services passed to a command hand its definition dialog to the test
 * instead of a user: the test fills in the fields, calls onOK, then calls the kept completion with
 * 1. That order matters, because the files and the arranger, bank and viewer state are checked as
 * the result of both calls. Pads take a shorter path here, with a finished style handed over and
 * no dialog. Shared state such as settings, environment and scales is set up before the command
 * runs.
 */
#include "vantelo/ui/main/CommandTarget.h"

#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/XServer.h"
#include "support/arranger/PresetFiles.h"
#include "support/ui/DefinitionDialogKit.h"
#include "support/ui/StyleMemoryRig.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/arranger/Bank.h"
#include "vantelo/arranger/Banks.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Style.h"
#include "vantelo/ui/viewers/LyricsViewer.h"
#include "vantelo/ui/style/UndoStyle.h"
#include "vantelo/ui/definitions/PresetDefinitionComponent.h"
#include "vantelo/ui/definitions/NewResourceDefinitions.h"
#include "vantelo/ui/style/StyleDefinitionComponent.h"
#include "vantelo/ui/style/StyleEditorComponent.h"
#include "vantelo/ui/definitions/PatternDefinitionComponent.h"
#include "vantelo/music/Pattern.h"
#include "vantelo/music/Scale.h"
#include "kormi/JSON.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
namespace command_target_new_test
{
using testing_support::StyleMemoryRig;
using vantelo::ArrangerPad;
using vantelo::Resource;
using vantelo::Style;
using vantelo::ui::CommandTarget;

/** Definition dialogs kept with their completions instead of shown, by the services handed to the commands. */
struct Dialogs
{
    // The hook captures this, so the object has to stay where it was built. It moves the window
    // and the completion out of the recorded dialog, which makes the test their owner and lets it
    // choose when the completion runs.
    Dialogs()
    {
        services.onDialog = [this](testing_support::RecordingServices::Dialog& shown) {
            m_dialogs.push_back({ std::move(shown.window), std::move(shown.done) });
        };
    }
    // The windows and completions are destroyed while services, and the hook inside it, still
    // exist.
    ~Dialogs() { m_dialogs.clear(); }
    testing_support::RecordingServices services;
    std::vector<StyleMemoryRig::Dialog> m_dialogs;
};

// New song: the templates in name order, numbers from 1 and each once; OK copies the chosen one.
TEST(CommandTargetNewTest, SongFromTemplate)
{
    // Declared first and so destroyed last, after the manager and the folder setting that are
    // built on top of it.
    testing_support::TempHome home;
    auto manager = vantelo::Settings::Manager::create();
    testing_support::DefinitionDialogHome seams(false);
    auto const resources = home.folder().getChildFile("Resources");
    auto const templates = resources.getChildFile("Templates").getChildFile("Songs");
    templates.createDirectory();
    // In name order these give a1.Pop (1), b1.Dup (1 again, dropped), cX (no number, dropped),
    // d0.Zero (below 1, dropped) and e2.Ballad (2). They are listed out of order so that the
    // sorting shows, and each file holds its own name so that a copy can be traced back to its
    // source.
    for (auto const* name : { "e2.Ballad.yaml", "b1.Dup.yaml", "cX.yaml", "a1.Pop.yaml", "d0.Zero.yaml" })
        templates.getChildFile(name).replaceWithText(juce::String("# ") + name + "\n");
    ::setenv("VANTELO_RESOURCES_DIR", resources.getFullPathName().toRawUTF8(), 1);
    auto const songs = home.folder().getChildFile("songs");
    songs.createDirectory();
    vantelo::Settings::AutoReinstate songsFolder(vantelo::Settings::Id::songs_directory, songs.getFullPathName());

    Dialogs dialogs;
    // The hook runs inside this call, so the dialog is already in the list when the call returns.
    CommandTarget::createSong(songs, dialogs.services);
    ASSERT_EQ(dialogs.m_dialogs.size(), 1u);
    auto* dialog = dynamic_cast<vantelo::ui::SongDefinitionComponent*>(dialogs.m_dialogs[0].window.get());
    ASSERT_NE(dialog, nullptr);
    juce::StringArray offered;
    // Id and text are joined, so one comparison covers the numbering, the order and the files that
    // were dropped.
    for (int i = 0; i < dialog->m_template.getNumItems(); ++i)
        offered.add(juce::String(dialog->m_template.getItemId(i)) + " " + dialog->m_template.getItemText(i));
    EXPECT_EQ(offered.joinIntoString(" | "), "1 Pop | 2 Ballad");
    EXPECT_EQ(dialog->m_template.getSelectedId(), 1);

    // No listener hears of this change, so the choice has to be read from the box itself when the
    // dialog is accepted.
    dialog->m_template.setSelectedId(2, juce::dontSendNotification);
    dialog->m_name.setText("Evening");
    ASSERT_TRUE(dialog->onOK());
    // Nothing ran the dialog modally, so the test delivers the result itself; 1 is the OK result.
    dialogs.m_dialogs[0].done(1);
    // The content names the template it came from: id 2 is Ballad, so the copy holds the line of
    // e2.Ballad.yaml. The trim drops the newline written after it.
    EXPECT_EQ(songs.getChildFile("Evening.yaml").loadFileAsString().trim(), "# e2.Ballad.yaml");
    ::unsetenv("VANTELO_RESOURCES_DIR");
}

// New style: the edited style's save question first (closed: nothing; No: the dialog); a new
// style becomes the arranger's; a pad goes to the first free slot; no free slot: said, nothing written.
TEST(CommandTargetNewTest, StyleAndPad)
{
    // An ASSERT_ that fails in here returns from the lambda, so the rest of the lambda is skipped.
    testing_support::withDesktopWindows([] {
        StyleMemoryRig rig;
        vantelo::ui::UndoStyle history;
        // 0 stands for a question closed without an answer. The hook below reads this variable by
        // reference, so changing it later changes the next reply.
        int answer = 0;
        int asked = 0;
        // The reply is given before m_ask returns, so the outcome of createStyle can be checked
        // right after the call, with no message loop to run.
        history.m_ask = [&](juce::String const&, juce::String const&, kormi::ui::MsgBox::Options const&,
                            std::function<void(int)> done) {
            ++asked;
            done(answer);
        };
        Style edited;
        // Without the modified mark there would be nothing to save, and so no reason for the
        // question this test counts.
        edited.m_modified = true;
        history.resetObject(&edited);
        auto const styles = rig.m_folders.m_styles;

        CommandTarget::createStyle(styles, Resource::Style, -1, rig.m_services);
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(rig.m_dialogs.empty()) << "closed: no dialog";
        answer = vantelo::ui::UndoStyle::ANSWER_NO;
        // The same call as before with another answer, so the dialog that now appears is due to
        // the No alone.
        CommandTarget::createStyle(styles, Resource::Style, -1, rig.m_services);
        ASSERT_EQ(rig.m_dialogs.size(), 1u);
        auto* dialog = dynamic_cast<vantelo::ui::StyleDefinitionComponent*>(rig.m_dialogs[0].window.get());
        ASSERT_NE(dialog, nullptr);
        // The edited style has served its purpose; from here on history has no modified style to
        // ask about.
        history.resetObject(nullptr);

        // OK: the style is written under its name and becomes the arranger's.
        dialog->m_name.setText("Fresh Style");
        ASSERT_TRUE(dialog->onOK());
        rig.m_dialogs[0].done(1);
        // Taken after the completion, since that is what puts the new style in the arranger. The
        // name typed without an extension ends up as "Fresh Style.mid".
        auto const made = rig.preset().m_pStyle;
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->m_file, styles.getChildFile("Fresh Style.mid"));
        EXPECT_TRUE(made->m_file.existsAsFile());

        // A pad with slots 0 and 1 busy (one an audio pad) goes to slot 2.
        auto& pads = *rig.preset().m_pPads;
        auto const padFile = rig.m_folders.m_pads.getChildFile("Busy.mid");
        testing_support::writePadStyle(padFile, { { "Loop", 100 } }, 1);
        pads.assign(0, ArrangerPad::MIDI, padFile, nullptr);
        auto const wav = rig.m_folders.m_pads.getChildFile("Rain.wav");
        testing_support::writeWav(wav, 4800);
        pads.assign(1, ArrangerPad::AUDIO, wav, nullptr);
        // Preconditions for the slot test: if either assignment had failed, the first free slot
        // would be 0 or 1 and the check on slot 2 would fail for the wrong reason.
        ASSERT_NE(pads.pad(0)->m_type.load(), ArrangerPad::EMPTY);
        ASSERT_NE(pads.pad(1)->m_type.load(), ArrangerPad::EMPTY);

        // The style editor page, following the arranger's pads, shows the new pad.
        vantelo::ui::StyleEditorComponent editor;
        editor.setSize(1200, 800);
        ASSERT_EQ(editor.m_padBar.getTabs().size(), 4u);
        // The starting mode, without which the later check for Resource::Pad would not prove a
        // switch.
        ASSERT_EQ(editor.m_editType, Resource::Style);

        auto const newPad = rig.m_folders.m_pads.getChildFile("Fresh.mid");
        testing_support::writePadStyle(newPad, { { "Loop", 100 } }, 1);
        auto padStyle = std::make_shared<Style>();
        ASSERT_TRUE(padStyle->read(newPad, nullptr));
        // The style goes in already read, with no dialog. No slot is named: 0 and 1 are busy, so
        // it lands in 2, the lowest free one, and 3 stays empty.
        CommandTarget::newStyleProcesedAsPad(padStyle, -1);
        EXPECT_EQ(pads.pad(2)->m_type.load(), ArrangerPad::MIDI);
        EXPECT_EQ(pads.pad(3)->m_type.load(), ArrangerPad::EMPTY);
        ASSERT_NE(pads.pad(2)->preset(), nullptr);
        ASSERT_NE(pads.pad(2)->preset()->m_pStyle, nullptr);
        // The flag is tested as a bit because other flags may be set beside it.
        EXPECT_NE(pads.pad(2)->preset()->m_pStyle->m_flags & Style::FLAG_PAD, 0u);
        // The editor in pad mode, the new pad's document active.
        EXPECT_EQ(editor.m_editType, Resource::Pad);
        EXPECT_TRUE(editor.m_padBar.isVisible());
        // Tabs and slots share their index, so tab 2 belongs to the slot just filled. The tab's
        // document has to be cast to the editor's own type before its style can be reached.
        auto* padDocument =
            dynamic_cast<vantelo::ui::StyleEditorComponent::Document*>(editor.m_padBar.getTabs()[2]->m_pDocument);
        ASSERT_NE(padDocument, nullptr);
        // Pointers are compared here: the editor has to work on the very style held by the pad,
        // not on an equal copy, or edits would not reach what is played.
        EXPECT_EQ(padDocument->m_style, pads.pad(2)->preset()->m_pStyle);
        EXPECT_EQ(editor.m_pPadDocument, padDocument);
        EXPECT_EQ(editor.m_pActive, padDocument);

        // Every slot busy: the box, and the style is not written.
        auto const other = rig.m_folders.m_pads.getChildFile("Other.mid");
        testing_support::writePadStyle(other, { { "Loop", 100 } }, 1);
        // Fills the last of the four slots, which leaves the next call nowhere to put a pad.
        pads.assign(3, ArrangerPad::MIDI, other, nullptr);
        auto unwritten = std::make_shared<Style>();
        // Just a path: no file is made here, so one found afterwards could only have come from the
        // command.
        unwritten->m_file = rig.m_folders.m_pads.getChildFile("Never.mid");
        CommandTarget::newStyleProcesedAsPad(unwritten, -1);
        // The box comes back as title and text joined by " | ".
        EXPECT_TRUE(testing_support::takeMessageBox().startsWith("Cannot Create Pad | Cannot create new pad"));
        EXPECT_FALSE(unwritten->m_file.exists());
    });
}

// New bank: OK makes the new file the current bank.
TEST(CommandTargetNewTest, BankBecomesCurrent)
{
    testing_support::TempHome home;
    auto manager = vantelo::Settings::Manager::create();
    testing_support::DefinitionDialogHome seams(false);
    auto const banksFolder = home.folder().getChildFile("banks");
    banksFolder.createDirectory();
    vantelo::Settings::AutoReinstate folder(vantelo::Settings::Id::banks_directory, banksFolder.getFullPathName());
    // The object is not passed to createBank, so the new bank has to reach it by another way. It
    // must exist before the command runs.
    vantelo::Banks banks;
    Dialogs dialogs;
    CommandTarget::createBank(banksFolder, dialogs.services);
    ASSERT_EQ(dialogs.m_dialogs.size(), 1u);
    auto* dialog = dynamic_cast<vantelo::ui::BankDefinitionComponent*>(dialogs.m_dialogs[0].window.get());
    ASSERT_NE(dialog, nullptr);
    dialog->m_name.setText("Gig");
    ASSERT_TRUE(dialog->onOK());
    dialogs.m_dialogs[0].done(1);
    // Stops here on null, because the next line dereferences the bank.
    ASSERT_NE(banks.getBank(), nullptr);
    EXPECT_EQ(banks.getBank()->getFile(), banksFolder.getChildFile("Gig.json"));
}
// New preset: the running preset written with exactly the ticked parts; new lyrics: the empty
// file in the viewer, whose editor has the keyboard focus.
TEST(CommandTargetNewTest, PresetAndLyrics)
{
    // Keyboard focus is part of what is checked at the end, and that needs a window that is really
    // on a display.
    testing_support::withPrivateDisplay([] {
        StyleMemoryRig rig;
        testing_support::DefinitionDialogHome seams(false);
        auto const presets = juce::File(vantelo::Settings::getString(vantelo::Settings::Id::presets_directory));
        presets.createDirectory();
        CommandTarget::createPreset(presets, rig.m_services);
        ASSERT_EQ(rig.m_dialogs.size(), 1u);
        auto* dialog = dynamic_cast<vantelo::ui::PresetDefinitionComponent*>(rig.m_dialogs[0].window.get());
        ASSERT_NE(dialog, nullptr);
        dialog->m_name.setText("Opening");
        // Sets each toggle on or off by its flag, whatever state the dialog started with, so
        // transposition is the single part left on. The JSON must then have "transposition" and
        // lack "tempo".
        for (auto& toggle : dialog->m_toggles)
            toggle->setToggleState(vantelo::ui::PresetDefinitionComponent::flagOf(*toggle)
                                       == vantelo::IArranger::Preset::FLAG_TRANSPOSITION,
                                   juce::dontSendNotification);
        ASSERT_TRUE(dialog->onOK());
        rig.m_dialogs[0].done(1);
        auto const json = juce::JSON::fromString(presets.getChildFile("Opening.json").loadFileAsString());
        EXPECT_TRUE(json.hasProperty("transposition"));
        EXPECT_FALSE(json.hasProperty("tempo"));

        auto const lyrics = rig.m_folders.m_lyrics;
        vantelo::ui::LyricsViewer viewer;
        juce::DocumentWindow window("lyrics", juce::Colours::black, 0);
        // The viewer is a local, so the window must not own it. The window is declared after it
        // and is therefore destroyed before it.
        window.setContentNonOwned(&viewer, false);
        window.setBounds(0, 0, 400, 300);
        window.setVisible(true);
        // The window is raised before the command so that the editor inside it is able to take the
        // focus.
        window.toFront(true);
        // The viewer is not an argument; it only has to be alive and in its window by now for the
        // new file to be opened in it.
        CommandTarget::createLyrics(lyrics, rig.m_services);
        // The rig keeps the preset dialog too, so the lyrics dialog is the second entry, at index
        // 1.
        ASSERT_EQ(rig.m_dialogs.size(), 2u);
        auto* base = dynamic_cast<vantelo::ui::LyricsDefinitionComponent*>(rig.m_dialogs[1].window.get());
        ASSERT_NE(base, nullptr);
        base->m_name.setText("Song Words");
        ASSERT_TRUE(base->onOK());
        rig.m_dialogs[1].done(1);
        auto const file = lyrics.getChildFile("Song Words.txt");
        EXPECT_TRUE(file.existsAsFile());
        ASSERT_NE(viewer.getFile(), nullptr);
        EXPECT_EQ(*viewer.getFile(), file);
        // Focus arrives through window system events, so messages are pumped until it does, for
        // 2000 ms at the longest. Passing true also accepts focus on a child of the editor.
        EXPECT_TRUE(testing_support::pumpUntil([&viewer] { return viewer.getEditor().hasKeyboardFocus(true); }, 2000));
        // Detaches the viewer while both objects are alive.
        window.clearContentComponent();
    });
}
// New pattern: the dialog over the folder; its OK writes the named file there, and the pattern
// lives on until the dialog has gone.
TEST(CommandTargetNewTest, PatternWrittenInItsFolder)
{
    testing_support::withDesktopWindows([] {
        testing_support::DefinitionDialogHome home;
        // Creates the shared scales before the dialog and its pattern are built; the matching
        // deleteScales comes after the inner block has destroyed both.
        vantelo::Scale::createScales();
        auto const folder = testing_support::DefinitionDialogHome::folderOf(Resource::Pattern).getChildFile("Jazz");
        ASSERT_TRUE(folder.createDirectory());
        {
            Dialogs dialogs;
            CommandTarget::createPattern(folder, dialogs.services);
            ASSERT_EQ(dialogs.m_dialogs.size(), 1u);
            auto* dialog = dynamic_cast<vantelo::ui::PatternDefinitionComponent*>(dialogs.m_dialogs[0].window.get());
            ASSERT_NE(dialog, nullptr);
            // Before OK the pattern's file is the folder itself; after the completion it is the
            // named file inside that folder.
            EXPECT_EQ(dialog->m_pPattern->m_file, folder);
            // Text typed into cell (0, 2) comes back below as the first entry of "chords" in the
            // written JSON.
            dialog->setCellText(0, 2, "Cmaj7");
            dialog->m_name.setText("Turnaround");
            ASSERT_TRUE(dialog->onOK());
            // Moved into a local so that it outlives the window when the list is cleared. The
            // window is still used after done(1) has returned, so what it points to must not go
            // with the call.
            auto done = std::move(dialogs.m_dialogs[0].done);
            done(1);
            auto const target = folder.getChildFile("Turnaround.json");
            EXPECT_EQ(dialog->m_pPattern->m_file, target);
            EXPECT_EQ(kormi::readJSON(target)["chords"][0].toString(), "Cmaj7");
            dialogs.m_dialogs.clear(); // the dialog goes before its completion (ASan)
        }
        vantelo::Scale::deleteScales();
    });
}
} // namespace command_target_new_test
} // namespace
