/*
 * Exercises the program dialog: the checks behind OK, the JSON file it writes, the target track it
 * informs, and the controllers' absolute track it takes over while open. Tests that build the
 * dialog directly call onOK() and read its result. The last two go through open() or
 * createProgram() and press buttons, so they pump messages until the dialog has closed. A
 * ProgramRig comes first in each test, since the programs folder and the answer to the overwrite
 * question belong to it; the answer is no until a test sets m_overwrite.
 */
#include "vantelo/ui/definitions/ProgramDefinitionComponent.h"

#include "kormi/Deleter.h"
#include "kormi/JSON.h"
#include "kormi/ui/uidef.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"
#include "support/audio/TestInstrument.h"
#include "support/ui/DefinitionDialogKit.h"
#include "vantelo/arranger/control/MidiController.h"
#include "vantelo/midi/MidiInstrument.h"
#include "vantelo/audio/AudioPlugin.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/main/CommandTestKit.h"
#include "vantelo/ui/browsers/InstrumentTreeComponent.h"

#include <gtest/gtest.h>

namespace
{
namespace program_definition_test
{
using vantelo::MidiController;
using vantelo::Resource;
using vantelo::Track;
using vantelo::ui::ProgramDefinitionComponent;

std::shared_ptr<Track> scratch()
{
    auto track = std::shared_ptr<Track>(new Track(), mtd::Deleter<Track>());
    track->setName("Program");
    return track;
}

/** A MIDI output instrument on General MIDI program 0, "Acoustic Grand Piano". */
void withPiano(Track& track)
{
    auto midi = mtd::make_shared<vantelo::MidiInstrument>();
    track.setInstrument(midi, true);
    // Program 0 also supplies the name in the file "Piano - Acoustic Grand Piano.json", the part
    // the dialog is expected to strip when it proposes "Piano".
    midi->setInstrument(vantelo::MidiInstrument::KIND_GM, nullptr, 0);
}

std::shared_ptr<vantelo::AudioPlugin> effect(juce::String const& name)
{
    using testing_support::SpyProcessor;
    return std::make_shared<vantelo::AudioPlugin>(
        std::make_unique<SpyProcessor>(SpyProcessor::Options { 1.0f, 0, true, name, 0x5B2 }));
}

/** A rig and the dialog home over its settings; the programs folder made. */
struct ProgramRig
{
    // Members are built from top to bottom: the arranger's settings and the dialog home exist
    // before the programs folder is asked for, and they are torn down in the reverse order.
    testing_support::ArrangerAtHome m_arranger { 1 };
    testing_support::DefinitionDialogHome m_home { false };
    juce::File m_programs = testing_support::DefinitionDialogHome::folderOf(Resource::Program);
};

// The checks on OK, in order; each refusal writes nothing and, for the name, stores no option.
TEST(ProgramDefinition, RefusalsTable)
{
    testing_support::withDesktopWindows([] {
        ProgramRig rig;
        struct Case
        {
            char const* name;
            int content; // 0 nothing, 1 instrument, 2 a post-insert effect only
            char const* box; // null: accepted
            bool optionStored;
        };
        // Rows one and two carry an instrument, so only the name can be refused; row three has a
        // good name, so only the missing content can be. The last two show that an effect alone is
        // enough, and so is an instrument alone.
        Case const cases[] = {
            { "", 1, "Invalid input: \"Name\" | Cannot be empty", false },
            { "a/b", 1, "Invalid input: \"Name\" | \"a/b\" is not a valid file name", false },
            { "Pad", 0,
              "Invalid input: \"Instrument\" | You need to select an instrument or at least one effect in order to create a valid program",
              false },
            { "Echo Only", 2, nullptr, true },
            { "Piano", 1, nullptr, true },
        };
        for (auto const& c : cases)
        {
            SCOPED_TRACE(c.name);
            // An accepted row stores true, and the next dialog reads the option when it opens.
            // Without this reset "Piano" would start with the suffix switched on, left over from
            // "Echo Only".
            rig.m_arranger.m_manager->setValue(vantelo::Settings::Id::program_plugin_suffix, false);
            auto track = scratch();
            if (c.content == 1)
                withPiano(*track);
            if (c.content == 2)
                track->pushEffect(vantelo::AudioSource::chainPost, effect("Echo"));
            ProgramDefinitionComponent dialog(track, nullptr, rig.m_programs);
            EXPECT_EQ(dialog.m_name.getText(), "") << "a folder: no name";
            EXPECT_EQ(dialog.m_directory.getText(), "/");
            EXPECT_FALSE(dialog.m_suffix.getToggleState());
            // No listener is told of the switch, so the option checked below has to come from
            // onOK().
            dialog.m_suffix.setToggleState(true, juce::dontSendNotification);
            dialog.m_name.setText(c.name);
            EXPECT_EQ(dialog.onOK(), c.box == nullptr);
            if (c.box != nullptr)
            {
                EXPECT_EQ(testing_support::takeMessageBox(), c.box);
            }
            EXPECT_EQ(vantelo::Settings::getBool(vantelo::Settings::Id::program_plugin_suffix), c.optionStored);
            // The name is used as typed: "" looks for .json and "a/b" for b.json inside a
            // subfolder a, so a refused name that was written anyway would be noticed.
            EXPECT_EQ(rig.m_programs.getChildFile(juce::String(c.name) + ".json").existsAsFile(), c.box == nullptr);
        }
    });
}

// Saving an existing program again: the instrument's suffix left out of the name, the file compared parsed,
// the target told; the overwrite question first.
TEST(ProgramDefinition, SavesTheScratchTracksProgram)
{
    testing_support::withDesktopWindows([] {
        ProgramRig rig;
        auto track = scratch();
        withPiano(*track);
        track->pushEffect(vantelo::AudioSource::chainPost, effect("Echo"));
        auto const old = rig.m_programs.getChildFile("Piano - Acoustic Grand Piano.json");
        ASSERT_TRUE(kormi::writeJSON(old, juce::var(track->toProgram().get())));
        Track target;
        ProgramDefinitionComponent dialog(track, &target, old);
        EXPECT_TRUE(dialog.m_isFile);
        EXPECT_EQ(dialog.m_name.getText(), "Piano");
        EXPECT_EQ(dialog.m_instrument.m_flags, 77u);
        auto const written = rig.m_programs.getChildFile("Piano.json");
        // OK aims at the stripped name, Piano.json, not at the file that was opened. A file must
        // already stand there, or the overwrite question would not be asked.
        written.replaceWithText("{}");
        EXPECT_FALSE(dialog.onOK()) << "the overwrite refused";
        EXPECT_EQ(rig.m_home.m_questions.size(), 1);
        EXPECT_EQ(written.loadFileAsString(), "{}");
        EXPECT_TRUE(target.getProgram().isEmpty());

        rig.m_home.m_overwrite = true;
        ASSERT_TRUE(dialog.onOK());
        auto const stored = kormi::readJSON(written);
        // Both sides are printed from parsed values, which cancels differences in spacing; the
        // order of properties still counts.
        EXPECT_EQ(juce::JSON::toString(stored), juce::JSON::toString(juce::var(track->toProgram().get())));
        EXPECT_TRUE(stored["program"].isObject());
        EXPECT_EQ(juce::File(target.getProgram()), written);
    });
}

// A factory program mapped to the sampler is saved as the performer's own copy beside the maps, never over the map.
TEST(ProgramDefinition, MappedProgramSavedAsUserCopy)
{
    testing_support::withDesktopWindows([] {
        ProgramRig rig;
        auto track = scratch();
        withPiano(*track);
        auto const map = Resource::workingDirectory(Resource::ProgramGM).getChildFile("Piano.json");
        ASSERT_TRUE(map.getParentDirectory().createDirectory());
        // A marker with no program object in it: had the dialog saved over the map, the text
        // compared below would differ.
        ASSERT_TRUE(map.replaceWithText("{\"map\": 1}"));
        ProgramDefinitionComponent dialog(track, nullptr, map);
        EXPECT_EQ(dialog.m_name.getText(), "Piano");
        // The map's own folder is not what is shown: the save goes to the root of the programs
        // folder, so a Piano.json there does not collide with the map of the same name.
        EXPECT_EQ(dialog.m_directory.getText(), "/");
        ASSERT_TRUE(dialog.onOK());
        EXPECT_EQ(map.loadFileAsString(), "{\"map\": 1}");
        EXPECT_TRUE(rig.m_programs.getChildFile("Piano.json").existsAsFile());
    });
}

// Two dialogs open over each other and closed in either order leave the controllers' absolute track as before.
TEST(ProgramDefinition, AbsoluteTrackComesBack)
{
    testing_support::withDesktopWindows([] {
        ProgramRig rig;
        for (bool const firstClosesFirst : { true, false })
        {
            SCOPED_TRACE(firstClosesFirst);
            // Asserted at the start of both rounds, so the second also proves that the first one
            // put everything back.
            ASSERT_EQ(MidiController::m_pAbsoluteTrack.load(), nullptr);
            auto a = std::make_unique<ProgramDefinitionComponent>(scratch(), nullptr, rig.m_programs);
            // Plain addresses, used only for comparison. A shared pointer kept here would hold the
            // track alive past its dialog.
            auto* trackA = a->m_spTrack.get();
            EXPECT_EQ(MidiController::m_pAbsoluteTrack.load(), trackA);
            auto b = std::make_unique<ProgramDefinitionComponent>(scratch(), nullptr, rig.m_programs);
            auto* trackB = b->m_spTrack.get();
            EXPECT_EQ(MidiController::m_pAbsoluteTrack.load(), trackB);
            if (firstClosesFirst)
            {
                a.reset();
                // The dialog opened first goes while the second is on top, so nothing may change
                // yet. The second then has to restore null and not the track of the dialog already
                // gone.
                EXPECT_EQ(MidiController::m_pAbsoluteTrack.load(), trackB);
                b.reset();
            }
            else
            {
                b.reset();
                EXPECT_EQ(MidiController::m_pAbsoluteTrack.load(), trackA);
                a.reset();
            }
            EXPECT_EQ(MidiController::m_pAbsoluteTrack.load(), nullptr);
        }
    });
}

// A target gone while the dialog is open is forgotten; a failed write is said, keeps the dialog open and records nothing.
TEST(ProgramDefinition, GoneTargetAndFailedWrite)
{
    testing_support::withDesktopWindows([] {
        ProgramRig rig;
        // With overwriting allowed, the question cannot be what stops the save; the failure has to
        // come from the write.
        rig.m_home.m_overwrite = true;
        auto track = scratch();
        withPiano(*track);
        auto target = std::make_unique<Track>();
        ProgramDefinitionComponent dialog(track, target.get(), rig.m_programs);
        auto const blocked = rig.m_programs.getChildFile("Blocked.json");
        // A folder takes the name of the program file, so writing there must fail. The child
        // inside keeps that folder from being removed like an empty one.
        ASSERT_TRUE(blocked.getChildFile("inside").createDirectory());
        dialog.m_name.setText("Blocked");
        EXPECT_FALSE(dialog.onOK());
        EXPECT_EQ(testing_support::takeMessageBox(),
                  "Write Failed | The program " + blocked.getFullPathName() + " could not be written.");
        EXPECT_TRUE(target->getProgram().isEmpty());

        target.reset();
        // The dialog was given a plain pointer, but m_pTarget must read null once the track dies;
        // the OK that follows would otherwise report the program to a destroyed track.
        EXPECT_EQ(dialog.m_pTarget, nullptr);
        dialog.m_name.setText("Kept");
        EXPECT_TRUE(dialog.onOK());
        EXPECT_TRUE(rig.m_programs.getChildFile("Kept.json").existsAsFile());
    });
}

// Opened through the opener: a scratch track under the engine, shown in the pseudo-modal window; closing it
// detaches the track and runs the opener's clean-up.
TEST(ProgramDefinition, OpenerAndSnapshot)
{
    testing_support::withDesktopWindows([] {
        ProgramRig rig;
        Track source;
        withPiano(source);
        source.pushEffect(vantelo::AudioSource::chainPost, effect("Echo"));
        bool closed = false;
        // source is given once and serves twice: its program is copied to the scratch track, and
        // the track itself becomes the dialog's target.
        ProgramDefinitionComponent::open(rig.m_programs, &source, nullptr, [&closed] { closed = true; });
        auto* dialog = ProgramDefinitionComponent::instance();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->m_pTarget, &source);
        EXPECT_EQ(dialog->m_spTrack->getName(), "Program");
        EXPECT_NE(dialog->m_spTrack->getInstrument(), nullptr) << "a copy of the source's program";
        EXPECT_NE(dialog->m_spTrack->getAudioParent(), nullptr);
        EXPECT_EQ(dialog->m_spTrack->getChain(vantelo::AudioSource::chainPost).size(), 1u);
        // Watches the scratch track without owning it. After the close, dialog must not be
        // touched, so this and instance() are what the final checks use.
        std::weak_ptr<Track> weak = dialog->m_spTrack;
        dialog->m_name.setText("Grand");
        dialog->m_inserts.list().updateContent();
        auto const background = kormi::ui::Constants::Color::BACKGROUND_WINDOW;
        auto const image = testing_support::snapshotOn(*dialog, background, "vantelo/ui/program_definition.png");
        EXPECT_GT(
            testing_support::countWhere(image, dialog->m_tabs.getBounds(),
                                        [background](juce::Colour p) { return testing_support::isInk(p, background); }),
            100);
        // triggerClick() posts the click instead of running it, so the close happens inside
        // pumpUntil.
        dialog->m_cancel.triggerClick();
        ASSERT_TRUE(testing_support::pumpUntil([&closed] { return closed; }, 2000));
        EXPECT_EQ(ProgramDefinitionComponent::instance(), nullptr);
        EXPECT_EQ(MidiController::m_pAbsoluteTrack.load(), nullptr);
        EXPECT_TRUE(source.getProgram().isEmpty()) << "Cancel records nothing";
        EXPECT_TRUE(weak.expired() || weak.lock()->getAudioParent() == nullptr);
    });
}
// "Save As Program..." of a track (and New program) opens on its own program file, unless that one
// is protected; OK writes the program and records it on the track; either way the scratch track
// leaves the audio engine with its dialog.
TEST(ProgramDefinition, SaveAsProgramOpensOnTheTracksFile)
{
    testing_support::withDesktopWindows([] {
        ProgramRig rig;
        rig.m_home.m_overwrite = true;
        Track source;
        withPiano(source);
        struct Case
        {
            char const* own; // the track's program file; null: none
            char const* opens; // the file the dialog starts on; null: the folder
            char const* name; // typed before OK; null: the proposed one; "-": Cancel
        };
        // Lead.json is opened and overwritten under its proposed name. Factory.pjson is protected,
        // so the dialog starts on the folder and needs a typed name, giving Mine.json. The third
        // row has no file and is cancelled.
        Case const cases[] = {
            { "Lead.json", "Lead.json", nullptr },
            { "Factory.pjson", nullptr, "Mine" },
            { nullptr, nullptr, "-" },
        };
        for (auto const& c : cases)
        {
            SCOPED_TRACE(c.own != nullptr ? c.own : "none");
            juce::File own;
            if (c.own != nullptr)
            {
                own = rig.m_programs.getChildFile(c.own);
                // "{}" has no program member, so it tells an untouched file from one the dialog
                // has written.
                ASSERT_TRUE(own.replaceWithData("{}", 2));
            }
            // One source serves all rows, and the OK of row two leaves Mine.json recorded on it.
            // The empty file of row three clears that.
            source.setProgram(own);
            vantelo::ui::CommandTarget::createProgram(rig.m_programs, &source);
            auto* dialog = ProgramDefinitionComponent::instance();
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->m_file, c.opens != nullptr ? rig.m_programs.getChildFile(c.opens) : rig.m_programs);
            EXPECT_EQ(dialog->m_pTarget, &source);
            std::weak_ptr<Track> weak = dialog->m_spTrack;
            // The scratch track must be in the engine now, or the later check that it has left
            // would prove nothing.
            ASSERT_NE(dialog->m_spTrack->getAudioParent(), nullptr);
            bool const cancel = c.name != nullptr && juce::String(c.name) == "-";
            if (cancel)
                dialog->m_cancel.triggerClick();
            else
            {
                if (c.name != nullptr)
                    dialog->m_name.setText(c.name);
                dialog->m_ok.triggerClick();
            }
            ASSERT_TRUE(
                testing_support::pumpUntil([] { return ProgramDefinitionComponent::instance() == nullptr; }, 2000));
            EXPECT_TRUE(weak.expired() || weak.lock()->getAudioParent() == nullptr)
                << "the scratch track left the engine";
            if (cancel)
                continue;
            auto const written = c.name != nullptr ? rig.m_programs.getChildFile(juce::String(c.name) + ".json") : own;
            EXPECT_TRUE(kormi::readJSON(written)["program"].isObject());
            EXPECT_EQ(juce::File(source.getProgram()), written);
            if (c.own != nullptr && juce::File(own) != written)
            {
                EXPECT_EQ(own.loadFileAsString(), "{}") << "the protected file is left alone";
            }
        }
    });
}
} // namespace program_definition_test
} // namespace
