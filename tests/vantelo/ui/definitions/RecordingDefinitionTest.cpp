/*
 * Checks the audio and MIDI recording dialogs as CommandTarget::newRecording opens them, kind 0
 * for audio and 1 for MIDI. Both are modal, so a test finds the dialog through JUCE's current
 * modal component, fills it in, clicks and pumps messages until it has gone. They differ in when
 * recording begins: OK in the audio dialog starts the recorder at once, while the MIDI recorder is
 * armed before its dialog appears and writes its file after the next play and stop. Studio holds
 * the arranger, the recorder and the folder that the dialogs work with.
 */
#include "vantelo/ui/definitions/RecordingDefinitionComponents.h"

#include "kormi/ui/MsgBox.h"
#include "kormi/ui/uidef.h"
#include "vantelo/resources/Resource.h"
#include "support/MessageLoop.h"
#include "support/midi/MidiFileNotes.h"
#include "vantelo/ui/main/CommandTestKit.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/XServer.h"
#include "support/arranger/ArrangerRig.h"
#include "vantelo/ui/main/ConfirmFileOverwrite.h"
#include "vantelo/audio/AudioRecorder.h"
#include "vantelo/arranger/MidiRecorder.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/main/CommandTarget.h"

#include <gtest/gtest.h>

namespace
{
namespace recording_definition_test
{
using vantelo::ui::AudioRecordingDefinitionComponent;
using vantelo::ui::CommandTarget;
using vantelo::ui::MidiRecordingDefinitionComponent;

/** The dialog now modal (inside its host window), or null. */
template <class Dialog>
Dialog* openDialog()
{
    // The modal component is the host window, and the dialog is what it carries in m_pWindow,
    // hence two casts. Nothing modal, a message box on top or a dialog of the other type gives
    // null.
    auto* host = dynamic_cast<kormi::ui::ModalWindow::Parent*>(juce::Component::getCurrentlyModalComponent());
    return host != nullptr ? dynamic_cast<Dialog*>(host->m_pWindow) : nullptr;
}

// A box is itself the modal component, with no host to unwrap. JUCE reports the topmost one, so
// while a box is open the dialog beneath it is not found by openDialog().
kormi::ui::MsgBox* openBox()
{
    return dynamic_cast<kormi::ui::MsgBox*>(juce::Component::getCurrentlyModalComponent());
}

/** Clicks a button and lets the click arrive. */
void click(juce::Button& button)
{
    // triggerClick() only posts the click; without pumping, the caller would check the state
    // before the button has acted.
    button.triggerClick();
    testing_support::pumpMessages(30);
}

/** A style with a bass track playing offline, a MIDI recorder, a folder for recordings. */
struct Studio : testing_support::ArrangerAtHome
{
    Studio() : ArrangerAtHome(2)
    {
        m_folder = m_home.folder().getChildFile("Recordings");
        m_folder.createDirectory();
    }
    ~Studio()
    {
        // The question is held outside Studio, and a test's question may refer to that test's
        // locals, so it is taken down here.
        vantelo::setOverwriteQuestion(nullptr);
        // The recorder goes while the arranger of the base class still exists.
        m_recorder.reset();
    }
    std::unique_ptr<vantelo::MidiRecorder> m_recorder = std::make_unique<vantelo::MidiRecorder>();
    juce::File m_folder;
};

// Kinds other than 0 and 1 do nothing; a refused MIDI recorder opens no dialog.
TEST(RecordingDefinition, OtherKindsAndARefusedRecorderShowNothing)
{
    testing_support::withDesktopWindows([] {
        Studio studio;
        for (int const kind : { 2, -1 })
        {
            CommandTarget::newRecording(studio.m_folder, kind);
            EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr) << kind;
            EXPECT_FALSE(studio.m_recorder->isArmed());
        }
        // A playing arranger is what makes the recorder refuse. Were play() to fail, the checks
        // below would be about something else, hence the assert.
        ASSERT_TRUE(studio.m_rig->arranger().play());
        CommandTarget::newRecording(studio.m_folder, 1);
        EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr) << "playing: refused";
        EXPECT_FALSE(studio.m_recorder->isArmed());
        studio.m_rig->arranger().stop();
    });
}

// MIDI: the table of the prepared tracks, Cancel disarms, OK arms with the file, which the next play and stop write.
TEST(RecordingDefinition, MidiDialogArmsTheRecorder)
{
    testing_support::withDesktopWindows([] {
        Studio studio;
        CommandTarget::newRecording(studio.m_folder, 1);
        auto* dialog = openDialog<MidiRecordingDefinitionComponent>();
        ASSERT_NE(dialog, nullptr);
        // Armed already, before OK: opening the dialog prepares the tracks its table lists, and
        // Cancel has this to undo.
        EXPECT_TRUE(studio.m_recorder->isArmed());
        EXPECT_EQ(dialog->getName(), "Midi Recording Definition");
        EXPECT_EQ(dialog->getBounds().getWidth(), 640);
        EXPECT_EQ(dialog->getBounds().getHeight(), 480);
        EXPECT_EQ(dialog->m_ok.getButtonText(), "Enable Recording");
        EXPECT_EQ(dialog->m_ok.getWidth(), 150);
        auto& header = dialog->m_table.getHeader();
        std::vector<std::pair<juce::String, int>> columns;
        for (int id = 1; id <= 5; ++id)
            columns.emplace_back(header.getColumnName(id), header.getColumnWidth(id));
        EXPECT_EQ(columns,
                  (std::vector<std::pair<juce::String, int>> {
                      { "Track", 200 }, { "Channel", 70 }, { "Program Change", 130 }, { "MSB", 60 }, { "LSB", 60 } }));
        ASSERT_GE(dialog->getNumRows(), 1);
        bool invalid = false;
        EXPECT_EQ(dialog->getCellText(0, MidiRecordingDefinitionComponent::TRACK, invalid), "Bass");
        // The channel is shown counting from 1 and is used unshifted as the index into
        // m_instruments below.
        auto const channel = dialog->getCellText(0, MidiRecordingDefinitionComponent::CHANNEL, invalid).getIntValue();
        EXPECT_GE(channel, 1);
        dialog->setCellText(0, MidiRecordingDefinitionComponent::PROGRAM, "127");
        EXPECT_EQ(studio.m_recorder->m_instruments[static_cast<size_t>(channel)].program, 0) << "127 refused";
        // 126 is the highest program the cell takes, as 127 has just left the value at 0. Text
        // that is no number leaves the bank at 0.
        dialog->setCellText(0, MidiRecordingDefinitionComponent::PROGRAM, "126");
        dialog->setCellText(0, MidiRecordingDefinitionComponent::MSB, "x");
        EXPECT_EQ(studio.m_recorder->m_instruments[static_cast<size_t>(channel)].program, 126);
        EXPECT_EQ(studio.m_recorder->m_instruments[static_cast<size_t>(channel)].bankMsb, 0);

        // Cancel: disarmed.
        click(dialog->m_cancel);
        EXPECT_TRUE(
            testing_support::pumpUntil([] { return openDialog<MidiRecordingDefinitionComponent>() == nullptr; }, 1000));
        EXPECT_FALSE(studio.m_recorder->isArmed());

        // OK with a name: armed with <folder>/<name>.mid; the file comes with the stop.
        CommandTarget::newRecording(studio.m_folder, 1);
        dialog = openDialog<MidiRecordingDefinitionComponent>();
        ASSERT_NE(dialog, nullptr);
        dialog->m_name.setText("Take 1");
        click(dialog->m_ok);
        EXPECT_TRUE(
            testing_support::pumpUntil([] { return openDialog<MidiRecordingDefinitionComponent>() == nullptr; }, 1000));
        auto const file = studio.m_folder.getChildFile("Take 1.mid");
        EXPECT_EQ(studio.m_recorder->getOutputFile(), file);
        EXPECT_TRUE(studio.m_recorder->isArmed());
        EXPECT_FALSE(file.exists());
        {
            // The next dialogs offer the name confirmed last in each.
            MidiRecordingDefinitionComponent next(studio.m_folder, *studio.m_recorder);
            EXPECT_EQ(next.m_name.getText(), "Take 1");
            AudioRecordingDefinitionComponent audio(std::make_shared<AudioRecordingDefinitionComponent::Result>());
            EXPECT_TRUE(audio.m_name.getText().isEmpty()) << "each dialog keeps its own name";
        }

        ASSERT_TRUE(studio.m_rig->arranger().play());
        studio.m_rig->render(40);
        studio.m_rig->arranger().stop();
        EXPECT_EQ(testing_support::countNoteOns(file, 40), 1) << "the style's bass note";
    });
}

// Audio: empty, illegal and overwrite-refused names keep the dialog open; OK starts the recorder.
TEST(RecordingDefinition, AudioDialogStartsTheRecorder)
{
    testing_support::withDesktopWindows([] {
        Studio studio;
        bool allowOverwrite = false;
        // Holds the flag by reference, so setting allowOverwrite later changes the answer without
        // installing a new question.
        vantelo::setOverwriteQuestion(
            [&allowOverwrite](juce::String const&, juce::String const&) { return allowOverwrite; });
        CommandTarget::newRecording(studio.m_folder, 0);
        auto* dialog = openDialog<AudioRecordingDefinitionComponent>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->getName(), "Audio Recording Definition");
        EXPECT_EQ(dialog->getBounds().getWidth(), 420);
        EXPECT_EQ(dialog->getBounds().getHeight(), 160);
        EXPECT_EQ(dialog->m_ok.getButtonText(), "Start Recording");
        juce::StringArray formats;
        // The order matters beyond this check, because index 0 selects Ogg-Vorbis further down.
        for (int i = 0; i < dialog->m_format.getNumItems(); ++i)
            formats.add(dialog->m_format.getItemText(i));
        EXPECT_EQ(formats, juce::StringArray({ "Ogg-Vorbis file", "FLAC file", "WAV file", "AIFF file" }));
        EXPECT_EQ(dialog->m_format.getText(), "WAV file") << "the option's default, .wav";

        // The file has to carry the extension of the chosen format to be in the way: "Live" with
        // item 0 becomes Live.ogg.
        studio.m_folder.getChildFile("Live.ogg").replaceWithText("kept");
        dialog->m_format.setSelectedItemIndex(0);
        struct Case
        {
            char const* name;
            char const* message; // null: the overwrite question refused
        };
        for (auto const& c : { Case { "", "Cannot be empty" }, Case { "a/b", "\"a/b\" is not a valid file name" },
                               Case { "Live", nullptr } })
        {
            SCOPED_TRACE(c.name);
            dialog->m_name.setText(c.name);
            click(dialog->m_ok);
            if (c.message != nullptr)
            {
                ASSERT_TRUE(testing_support::pumpUntil([] { return openBox() != nullptr; }, 2000));
                EXPECT_EQ(openBox()->m_child->m_text.getText(), c.message);
                // The box must be closed first, or it would be the modal component when the dialog
                // is looked up below.
                openBox()->exitModalState(0);
                testing_support::pumpUntil([] { return openBox() == nullptr; }, 1000);
            }
            // Gives a dialog that accepted the name by mistake time to close, so that finding it
            // open means something.
            testing_support::pumpMessages(30);
            EXPECT_EQ(openDialog<AudioRecordingDefinitionComponent>(), dialog) << "still open";
        }
        EXPECT_EQ(studio.m_folder.getChildFile("Live.ogg").loadFileAsString(), "kept");
        auto& recorder = studio.m_rig->m_audio.recorder();
        EXPECT_FALSE(recorder.isRecording());

        // The last row left "Live" and the Ogg format in place, so the same click now succeeds by
        // the changed answer alone.
        allowOverwrite = true;
        click(dialog->m_ok);
        EXPECT_TRUE(testing_support::pumpUntil(
            [] { return openDialog<AudioRecordingDefinitionComponent>() == nullptr; }, 1000));
        EXPECT_TRUE(recorder.isRecording());
        AudioRecordingDefinitionComponent next(std::make_shared<AudioRecordingDefinitionComponent::Result>());
        EXPECT_EQ(next.m_name.getText(), "Live") << "offered by the next dialog";
        // The recording ends before the file is read. The old text "kept" is 4 bytes, so a larger
        // size already tells the two apart.
        recorder.stop();
        EXPECT_GT(studio.m_folder.getChildFile("Live.ogg").getSize(), 4) << "an Ogg stream replaced the old file";
        EXPECT_NE(studio.m_folder.getChildFile("Live.ogg").loadFileAsString(), "kept");

        // Cancel starts nothing; the next dialog offers the confirmed name.
        CommandTarget::newRecording(studio.m_folder, 0);
        dialog = openDialog<AudioRecordingDefinitionComponent>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->m_name.getText(), "Live");
        click(dialog->m_cancel);
        EXPECT_TRUE(testing_support::pumpUntil(
            [] { return openDialog<AudioRecordingDefinitionComponent>() == nullptr; }, 1000));
        EXPECT_FALSE(recorder.isRecording());
    });
}

// A recording that cannot start is said in a box, not only in the log.
TEST(RecordingDefinition, AFailedStartIsShown)
{
    testing_support::withDesktopWindows([] {
        Studio studio;
        auto& recorder = studio.m_rig->m_audio.recorder();
        // The test does not create the folder "gone", so the name passes the dialog's checks and
        // the failure comes only when the recording is to start.
        CommandTarget::newRecording(studio.m_folder.getChildFile("gone"), 0);
        auto* dialog = openDialog<AudioRecordingDefinitionComponent>();
        ASSERT_NE(dialog, nullptr);
        dialog->m_name.setText("Live");
        click(dialog->m_ok);
        ASSERT_TRUE(testing_support::pumpUntil([] { return openBox() != nullptr; }, 2000));
        EXPECT_EQ(openBox()->m_child->m_title.getText(), "Recording Failed");
        EXPECT_FALSE(recorder.isRecording());
        // Closed by hand so that no modal box is left for the next test.
        openBox()->exitModalState(0);
        testing_support::pumpUntil([] { return openBox() == nullptr; }, 1000);
    });
}

// The MIDI dialog as the performer sees it: name, folder, the track table and the note.
TEST(RecordingDefinition, MidiDialogSnapshot)
{
    testing_support::withDesktopWindows([] {
        Studio studio;
        // The dialog is built directly here, so the test arms the recorder itself, as newRecording
        // does otherwise, and disarms it at the end because neither OK nor Cancel is pressed.
        ASSERT_TRUE(studio.m_recorder->enable(true));
        // Placed inside the style directory because the dialog shows the folder relative to it:
        // the subfolder Recordings reads "/Recordings/".
        auto const folder = vantelo::Resource::workingDirectory(vantelo::Resource::Style).getChildFile("Recordings");
        ASSERT_TRUE(folder.createDirectory());
        MidiRecordingDefinitionComponent dialog(folder, *studio.m_recorder);
        dialog.m_name.setText("Saturday Gig");
        EXPECT_EQ(dialog.m_folderText.getText(), "/Recordings/");
        dialog.m_table.updateContent();
        // Over the window's background, as its dialog window shows it.
        auto const background = kormi::ui::Constants::Color::BACKGROUND_WINDOW;
        auto const image = testing_support::snapshotOn(dialog, background, "vantelo/ui/midi_recording_definition.png");
        // getBounds() is relative to the parent, so this fits only components placed directly in
        // the dialog, whose coordinates the image shares.
        auto ink = [&](juce::Component& c) {
            return testing_support::countWhere(
                image, c.getBounds(), [background](juce::Colour p) { return testing_support::isInk(p, background); });
        };
        EXPECT_GT(ink(dialog.m_nameLabel), 30);
        EXPECT_GT(ink(dialog.m_folderLabel), 30);
        EXPECT_GT(ink(dialog.m_note), 100);
        EXPECT_GT(ink(dialog.m_ok), 100);
        // The header's bounds are relative to the table; adding the table's position turns them
        // into dialog coordinates.
        auto const header = dialog.m_table.getHeader().getBounds() + dialog.m_table.getPosition();
        // Counts clearly dark or clearly bright pixels, leaving out brightness from 0.3 to 0.7,
        // and so does not depend on the window's background as ink does.
        EXPECT_GT(
            testing_support::countWhere(
                image, header, [](juce::Colour p) { return p.getBrightness() < 0.3f || p.getBrightness() > 0.7f; }),
            200);
        EXPECT_GT(dialog.m_table.getHeight(), 250);
        studio.m_recorder->enable(false);
    });
}
} // namespace recording_definition_test
} // namespace
