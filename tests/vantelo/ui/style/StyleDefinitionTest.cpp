/*
 * Runs the dialogs that create or edit a style and define a section, by filling their fields and
 * calling onOK() directly. A style whose file is a folder is taken as new, one whose file is an
 * existing MIDI file as being edited; onOK() then refuses with a message box or applies the
 * fields, and skeletonOf() shows the outcome as text. In edit mode m_snapshot has to run before
 * the first change, so that undo gets the earlier state. The section tests share a fixture with an
 * arranger and an editor page holding three open styles, whose sections the dialog offers for
 * cloning.
 */
#include "vantelo/ui/style/StyleDefinitionComponent.h"

#include "kormi/ui/uidef.h"
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"
#include "support/arranger/ArrangerRig.h"
#include "support/arranger/StyleBuilder.h"
#include "support/TempHome.h"
#include "support/ui/DefinitionDialogKit.h"
#include "support/ui/RecordingServices.h"
#include "vantelo/audio/Returns.h"
#include "vantelo/style/Track.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/ui/style/StyleEditorComponent.h"
#include "vantelo/ui/style/UndoStyle.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
namespace style_definition_test
{
using vantelo::Resource;
using vantelo::Style;
using vantelo::ui::StyleDefinitionComponent;
using vantelo::ui::StyleSectionDefinitionComponent;

// Raw bytes without separators, so that a meta event can be compared as text. A tempo of 120, for
// example, ends in 07A120, which is 60,000,000 / 120 = 500,000 microseconds a quarter note.
juce::String hexOf(juce::MidiMessage const& m)
{
    return juce::String::toHexString(m.getRawData(), m.getRawDataSize(), 0).toUpperCase();
}

/** The style's events, sections and tracks as one line, to see what a refused OK left. */
juce::String skeletonOf(Style const& style)
{
    // A style with nothing in it gives exactly "instructions 0 | tracks 0". Events read as
    // tick:bytes and sections as name, kind, start-end, with an exclusive end tick.
    juce::StringArray parts;
    for (auto* holder : style.m_events)
        parts.add(juce::String(holder->tick()) + ":" + hexOf(holder->m_message));
    parts.add("instructions " + juce::String((int) style.m_instructions.size()));
    for (auto* section : style.m_sections)
        parts.add(section->m_name + " " + juce::String(section->m_kind) + " " + juce::String(section->m_start) + "-"
                  + juce::String(section->m_end));
    parts.add("tracks " + juce::String((int) style.m_tracks.size()));
    return parts.joinIntoString(" | ");
}

// A new style: every field check refuses without building anything; the first OK that passes builds it once.
TEST(StyleDefinition, NewStyleSkeletonAfterTheChecks)
{
    // The body is a lambda, so a failed ASSERT_ leaves the lambda and not the TEST function
    // itself.
    testing_support::withDesktopWindows([] {
        testing_support::DefinitionDialogHome home;
        auto const latin = testing_support::DefinitionDialogHome::folderOf(Resource::Style).getChildFile("Latin");
        ASSERT_TRUE(latin.createDirectory());
        Style style;
        // m_file names a folder here, not a file, which makes the dialog treat the style as new
        // and show that folder as its path.
        style.m_file = latin;
        StyleDefinitionComponent dialog(&style, Resource::Style);
        EXPECT_FALSE(dialog.m_editMode);
        EXPECT_EQ(dialog.m_path.getText(), "/Latin/");
        EXPECT_FALSE(style.m_eventsFilter.is(131)) << "a new style's tracks keep their programs";
        EXPECT_TRUE(dialog.m_name.isEnabled());

        struct Case
        {
            char const* name;
            char const* signature;
            char const* tempo;
            juce::String box; // "<title> | <text>" of the refusal
        };
        juce::String const tempoError = "Invalid input: \"Tempo\" | Tempo be a real number between 40 and 240";
        juce::String const signatureError = "Invalid input: \"Time signature\" | Not valid time signature";
        // Each row breaks one field. 39 and 241 lie just outside the tempo range, and the "Inherit
        // Style" text that the tempo button can show in edit mode is no input for a new style,
        // whatever its case. 4/3 cannot be stored: a MIDI time signature keeps the denominator as
        // a power of two.
        for (auto const& c :
             { Case { "", "4/4", "120", "Invalid input: \"Name\" | Cannot be empty" },
               Case { "Bal/lad", "4/4", "120", "Invalid input: \"Name\" | \"Bal/lad\" is not a valid file name" },
               Case { "Ballad", "4/4", "39", tempoError }, Case { "Ballad", "4/4", "241", tempoError },
               Case { "Ballad", "4/4", "abc", tempoError }, Case { "Ballad", "4/4", "99999999999", tempoError },
               Case { "Ballad", "4/4", "INHERIT STYLE", tempoError },
               Case { "Ballad", "Inherit Style", "120", signatureError },
               Case { "Ballad", "4/3", "120", signatureError } })
        {
            SCOPED_TRACE(juce::String(c.name) + " " + c.signature + " " + c.tempo);
            dialog.m_name.setText(c.name);
            dialog.m_timeSignature.setText(c.signature, false);
            dialog.m_tempo.setText(c.tempo, false);
            EXPECT_FALSE(dialog.onOK());
            EXPECT_EQ(testing_support::takeMessageBox(), c.box);
            EXPECT_EQ(skeletonOf(style), "instructions 0 | tracks 0");
        }

        // The file exists and the performer answers No: nothing built either.
        ASSERT_TRUE(latin.getChildFile("Ballad.mid").replaceWithText("x"));
        // The name gets the extension .mid and so meets the file written above. The blanks around
        // the tempo are accepted.
        dialog.m_name.setText("Ballad");
        dialog.m_timeSignature.setText("4/4", false);
        dialog.m_tempo.setText(" 120 ", false);
        EXPECT_FALSE(dialog.onOK());
        // The question was asked once, and m_overwrite is still false, so the answer was No.
        ASSERT_EQ(home.m_questions.size(), 1);
        EXPECT_EQ(skeletonOf(style), "instructions 0 | tracks 0");

        home.m_overwrite = true;
        ASSERT_TRUE(dialog.onOK());
        EXPECT_EQ(style.m_file, latin.getChildFile("Ballad.mid"));
        // The signature and tempo events, then the section markers the style writes.
        EXPECT_EQ(skeletonOf(style), "0:FF580404020160 | 0:FF510307A120 | 0:FF060453496E74 | 3072:FF06044D61696E | "
                                     "instructions 2 | EvBase 99999 0-3072 | Main 100 3072-6144 | tracks 1");
        // In the text above, 4/4 is stored as 04 02, since 4 is 2 to the power 2. The events base
        // and Main take one bar each, 4 * 768 = 3072 ticks, so Main runs from 3072 to 6144 and the
        // last tick of the base is 3071.
        EXPECT_EQ(style.m_baseLastTick, 3071);
        EXPECT_EQ(style.m_ppq, 768u);
        // Main becomes the current section, not the events base that lies before it.
        EXPECT_EQ(style.m_pCurrentSection, style.m_sections[1]);
        EXPECT_NE(style.m_sections[1]->m_pEcho, nullptr);
        EXPECT_EQ(style.m_structureFlags & Style::STRUCTURE_EVENTS_BASE, Style::STRUCTURE_EVENTS_BASE);
        auto* track = style.m_tracks.front();
        EXPECT_EQ(track->m_channel, 1);
        ASSERT_NE(track->getCTA(nullptr), nullptr);
        EXPECT_EQ(track->getCTA(nullptr)->name(), "N-Shift");
    });
}

// Time signatures and tempos that pass: the bytes and the section lengths follow them.
TEST(StyleDefinition, SignatureAndTempoOfTheNewStyle)
{
    testing_support::withDesktopWindows([] {
        struct Case
        {
            char const* signature;
            char const* tempo;
            char const* events;
            unsigned mainStart;
        };
        // A bar holds numerator * 4 / denominator quarters of 768 ticks: 6/8 gives 3 * 768 = 2304.
        // The tempo is cut to whole microseconds: 60,000,000 / 95 = 631,578.9 is stored as
        // 631,578, hex 09A31A.
        for (auto const& c : { Case { "2/2", "95", "0:FF580402010160 | 0:FF510309A31A", 3072 },
                               Case { " 6/8 ", " 95 ", "0:FF580406030160 | 0:FF510309A31A", 2304 },
                               Case { "3/4", "240", "0:FF580403020160 | 0:FF510303D090", 2304 } })
        {
            SCOPED_TRACE(juce::String(c.signature) + " " + c.tempo);
            testing_support::DefinitionDialogHome home;
            Style style;
            style.m_file = testing_support::DefinitionDialogHome::folderOf(Resource::Style);
            StyleDefinitionComponent dialog(&style, Resource::Style);
            dialog.m_name.setText("Song");
            dialog.m_timeSignature.setText(c.signature, false);
            dialog.m_tempo.setText(c.tempo, false);
            ASSERT_TRUE(dialog.onOK());
            // Only the start is compared, because the section markers that follow move with the
            // bar length.
            EXPECT_TRUE(skeletonOf(style).startsWith(c.events)) << skeletonOf(style);
            ASSERT_EQ(style.m_sections.size(), 2u);
            EXPECT_EQ(style.m_sections[1]->m_start, c.mainStart);
            EXPECT_EQ(style.m_baseLastTick, (int) c.mainStart - 1);
        }
    });
}

// The pad check box: the path goes back to the root of the new kind, the reset is logged, the three options follow it.
TEST(StyleDefinition, UsedAsPadResetsThePath)
{
    testing_support::withDesktopWindows([] {
        testing_support::DefinitionDialogHome home;
        auto const folder = testing_support::DefinitionDialogHome::folderOf(Resource::Style).getChildFile("Pop");
        ASSERT_TRUE(folder.createDirectory());
        testing_support::DefinitionDialogHome::folderOf(Resource::Pad);
        Style style;
        style.m_file = folder;
        StyleDefinitionComponent dialog(&style, Resource::Style);
        home.m_services.hold(dialog); // its folder chooser
        EXPECT_EQ(dialog.m_path.getText(), "/Pop/");
        EXPECT_FALSE(dialog.m_oneShot.isEnabled());
        testing_support::LogCapture log;
        // The second pass switches back, so the reset is checked in both directions. Clearing the
        // log makes each pass look for its own entry.
        for (bool const pad : { true, false })
        {
            SCOPED_TRACE(pad);
            log.clear();
            // triggerClick() posts the click instead of running it, so the message loop is pumped
            // until the box has changed and then until the options have followed.
            dialog.m_usedAsPad.triggerClick();
            ASSERT_TRUE(testing_support::pumpUntil([&] { return dialog.m_usedAsPad.getToggleState() == pad; }, 1000));
            testing_support::pumpUntil([&] { return dialog.m_oneShot.isEnabled() == pad; }, 1000);
            EXPECT_EQ(dialog.m_type, pad ? Resource::Pad : Resource::Style);
            EXPECT_EQ(dialog.m_path.getText(), "/");
            EXPECT_TRUE(log.contains(StyleDefinitionComponent::PATH_RESET_LOG, spdlog::level::err));
            for (auto* box : { &dialog.m_synchronized, &dialog.m_oneShot, &dialog.m_startOnMeasure })
                EXPECT_EQ(box->isEnabled(), pad);
        }
        // Set without notification, so no click handler runs and the path is not reset again.
        // m_synchronized is left alone, and its flag is not among the options expected below.
        dialog.m_usedAsPad.setToggleState(true, juce::dontSendNotification);
        dialog.m_oneShot.setToggleState(true, juce::dontSendNotification);
        dialog.m_startOnMeasure.setToggleState(true, juce::dontSendNotification);
        EXPECT_EQ(dialog.padOptions(), Style::FLAG_PAD | Style::FLAG_ONE_SHOT | Style::FLAG_START_ON_MEASURE);

        // A folder chosen outside the working folder is refused; one inside is shown in its stored form.
        dialog.m_type = Resource::Style;
        home.m_chosen =
            home.m_home != nullptr ? juce::File::getSpecialLocation(juce::File::tempDirectory) : juce::File();
        dialog.m_folder.triggerClick();
        EXPECT_EQ(testing_support::takeMessageBox(),
                  "Invalid input: \"Relative path\" | The folder must lie inside the working folder of its kind");
        EXPECT_EQ(dialog.m_path.getText(), "/");
        // "/Pop/" is the chosen folder relative to the root of the Style kind, with a slash at
        // both ends. The refused choice before it left "/" in place.
        home.m_chosen = folder;
        dialog.m_folder.triggerClick();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return dialog.m_path.getText() == "/Pop/"; }, 1000));
        // The refused choice opened the chooser as well, hence two calls.
        ASSERT_EQ(home.m_chooserCalls.size(), 2u);
        EXPECT_EQ(home.m_chooserCalls[0],
                  "Style Directory | Please select the directory in which the style will be created");
    });
}

/*  An existing style in edit mode: fields fixed, one snapshot before any change, no
    overwrite question; a pad with a second track is refused before the snapshot.
*/
TEST(StyleDefinition, EditModeTakesOneSnapshot)
{
    testing_support::withDesktopWindows([] {
        testing_support::DefinitionDialogHome home;
        testing_support::StyleBuilder builder;
        builder.section("Main A", 100, 2);
        builder.track("Bass");
        // A reference to the builder's own style, so tracks and sections added through the builder
        // further down reach the style that the dialogs edit.
        auto& style = builder.style();
        style.m_file = testing_support::DefinitionDialogHome::folderOf(Resource::Style).getChildFile("Rock.mid");
        // The file exists, which for a new style of this name would bring up the overwrite
        // question. The empty question list below shows that edit mode does not ask.
        ASSERT_TRUE(style.m_file.replaceWithText("x"));
        auto const before = skeletonOf(style);

        testing_support::OneMainStyle other; // the arranger's, whose preset has no tempo of its own
        testing_support::ArrangerRig rig { other.builder };
        // With tempo 0 in the preset the button reads "Inherit Style"; the layout test sets 104
        // and sees that number instead.
        rig.preset().m_tempo = 0;
        StyleDefinitionComponent dialog(&style, Resource::Style);
        std::vector<juce::String> calls;
        // Records the flags and the number of tracks at the moment of the call: "0 1" is no flags
        // and one track. Taken after the change, the snapshot would see the synchronized flag, and
        // undo would have nothing to go back to.
        dialog.m_snapshot = [&] {
            calls.push_back(juce::String((int) style.m_flags) + " " + juce::String((int) style.m_tracks.size()));
        };
        EXPECT_TRUE(dialog.m_editMode);
        EXPECT_EQ(dialog.m_name.getText(), "Rock");
        EXPECT_EQ(dialog.m_tempo.m_textButton.getButtonText(), "Inherit Style");
        for (juce::Component* c :
             std::initializer_list<juce::Component*> { &dialog.m_name, &dialog.m_folder, &dialog.m_ppq, &dialog.m_tempo,
                                                       &dialog.m_timeSignature, &dialog.m_usedAsPad })
            EXPECT_FALSE(c->isEnabled());

        dialog.m_synchronized.setToggleState(true, juce::dontSendNotification);
        ASSERT_TRUE(dialog.onOK());
        EXPECT_EQ(calls, std::vector<juce::String>({ "0 1" })) << "the snapshot sees the style as it was";
        EXPECT_EQ(style.m_flags, Style::FLAG_SYNCHRONIZED);
        EXPECT_TRUE(home.m_questions.isEmpty());
        EXPECT_EQ(skeletonOf(style), before);

        // A pad that gained a second track cannot be confirmed until the track goes.
        style.m_flags = Style::FLAG_PAD;
        builder.track("Piano");
        calls.clear();
        // This dialog opens while the style has two tracks. Removing one later changes the answer
        // of the same dialog, so the counts are read at each OK and not when the dialog is built.
        StyleDefinitionComponent padDialog(&style, Resource::Pad);
        padDialog.m_snapshot = [&] { calls.push_back("snapshot"); };
        EXPECT_FALSE(padDialog.onOK());
        EXPECT_EQ(testing_support::takeMessageBox(),
                  "Invalid Input | Styles with more than one track cannot be used as pads");
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(style.m_flags, Style::FLAG_PAD);
        style.removeTrack(style.m_tracks.back());
        // With one track left the track check passes, and the second section brings the next check
        // into play.
        builder.section("Main B", 100, 1);
        EXPECT_FALSE(padDialog.onOK());
        EXPECT_EQ(testing_support::takeMessageBox(),
                  "Invalid Input | Styles with more than one sections cannot be used as pads");
        EXPECT_TRUE(calls.empty());
    });
}

// Shared → dedicated moves each send to the own bus of the same position; back to shared returns it and drops the own buses.
TEST(StyleDefinition, ReturnsSwitchRetargetsSends)
{
    testing_support::withDesktopWindows([] {
        testing_support::DefinitionDialogHome home;
        auto global = vantelo::AudioSource::Returns::createDefault("Returns");
        auto* previousGlobal = vantelo::AudioSource::m_pReturns;
        // The shared returns are reached through a static raw pointer, so a default set is swapped
        // in for this test and the earlier pointer is put back at the end.
        vantelo::AudioSource::m_pReturns = global.get();
        {
            // The inner block ends the style and its history before the shared returns change
            // back, because the sends of the tracks point at buses of the set created above.
            testing_support::StyleBuilder builder;
            builder.section("Main A", 100, 1);
            auto& bass = builder.track("Bass");
            auto& piano = builder.track("Piano");
            auto& style = builder.style();
            style.m_file = testing_support::DefinitionDialogHome::folderOf(Resource::Style).getChildFile("Rock.mid");
            // The k-th child of a container as a return bus, or null if that child is of another
            // type.
            auto busOf = [](vantelo::AudioSource const& container, size_t k) {
                return dynamic_cast<vantelo::AudioSource::Return*>(container.getChildren()[k]);
            };
            // Three different buses with three levels, and on Piano bus 3 before bus 0, so that a
            // swapped or reordered send shows up in the text.
            bass.send(busOf(*global, 1), 0.5f);
            piano.send(busOf(*global, 3), 0.25f);
            piano.send(busOf(*global, 0), 0.75f);

            // Writes a send as track name, place of its bus in the given container, level and
            // m_returnIndex, such as "Piano 3 0.25 3". A bus outside that container reads
            // "elsewhere", which is how a send left behind on the old returns would show. The
            // tracks are read from the style at each call, so the text follows what undo and redo
            // put there.
            auto targets = [&](vantelo::AudioSource const& container) {
                juce::StringArray seen;
                for (auto* track : style.m_tracks)
                    for (auto const& send : track->getSends())
                    {
                        auto const& buses = container.getChildren();
                        auto const it =
                            std::find(buses.begin(), buses.end(), static_cast<vantelo::AudioSource*>(send->m_pReturn));
                        seen.add(
                            track->getName() + " "
                            + (it == buses.end() ? juce::String("elsewhere") : juce::String((int) (it - buses.begin())))
                            + " " + juce::String(send->m_level) + " " + juce::String(send->m_returnIndex));
                    }
                return seen.joinIntoString(", ");
            };

            struct Case
            {
                int choice;
                bool own; // the style has its own returns afterwards
            };
            // Starting from shared returns, the rows keep, switch, keep and switch back, so
            // choosing the current setting is covered on both sides. Each row begins with what the
            // one before left.
            for (auto const& c : { Case { StyleDefinitionComponent::RETURNS_SHARED, false },
                                   Case { StyleDefinitionComponent::RETURNS_DEDICATED, true },
                                   Case { StyleDefinitionComponent::RETURNS_DEDICATED, true },
                                   Case { StyleDefinitionComponent::RETURNS_SHARED, false } })
            {
                SCOPED_TRACE(c.choice);
                // Kept only to compare addresses later; it is not dereferenced, since a switch to
                // shared drops the own returns.
                auto* ownBefore = style.m_pOwnReturns.get();
                StyleDefinitionComponent dialog(&style, Resource::Style);
                dialog.m_snapshot = [] {};
                // A JUCE popup menu reports 0 when it is dismissed. The real choice made after it
                // still has to count.
                dialog.onSelectReturns(0);
                dialog.onSelectReturns(c.choice);
                ASSERT_TRUE(dialog.onOK());
                EXPECT_EQ((style.m_structureFlags & Style::STRUCTURE_OWN_RETURNS) != 0, c.own);
                ASSERT_EQ(style.m_pOwnReturns != nullptr, c.own);
                // One text serves the four rows: place, level, index and order of the sends stay
                // the same whichever container holds the buses.
                auto const& expected = "Bass 1 0.5 1, Piano 3 0.25 3, Piano 0 0.75 0";
                EXPECT_EQ(targets(c.own ? *style.m_pOwnReturns : *global), expected);
                if (c.own && ownBefore != nullptr)
                {
                    EXPECT_EQ(style.m_pOwnReturns.get(), ownBefore) << "choosing the current setting changes nothing";
                }
                if (c.own)
                {
                    EXPECT_EQ(style.m_pOwnReturns->getChildren().size(), 4u);
                }
            }

            // Undo and redo of a switch: the sends follow the restored returns, never a bus
            // that the switch dropped (a restored track lists its sends by bus).
            vantelo::ui::UndoStyle history;
            history.resetObject(&style);
            // The rows above end on shared returns, so the first switch here goes to dedicated and
            // the second one back. The second starts from the state that redo left.
            for (auto const choice :
                 { StyleDefinitionComponent::RETURNS_DEDICATED, StyleDefinitionComponent::RETURNS_SHARED })
            {
                SCOPED_TRACE(choice);
                bool const own = choice == StyleDefinitionComponent::RETURNS_DEDICATED;
                StyleDefinitionComponent dialog(&style, Resource::Style);
                // Stores the state before the switch, so undo() brings back the opposite of own,
                // and the container to look in is swapped accordingly.
                dialog.m_snapshot = [&] { history.snapshot(); };
                dialog.onSelectReturns(choice);
                ASSERT_TRUE(dialog.onOK());
                ASSERT_EQ(style.m_pOwnReturns != nullptr, own);
                history.undo();
                ASSERT_EQ(style.m_pOwnReturns != nullptr, !own) << "undone";
                // Piano's sends now read bus 0 before bus 3, while they were made the other way
                // round, so the text differs from the one used before undo came in.
                EXPECT_EQ(targets(own ? *global : *style.m_pOwnReturns),
                          "Bass 1 0.5 1, Piano 0 0.75 0, Piano 3 0.25 3");
                history.redo();
                ASSERT_EQ(style.m_pOwnReturns != nullptr, own) << "redone";
                EXPECT_EQ(targets(own ? *style.m_pOwnReturns : *global),
                          "Bass 1 0.5 1, Piano 0 0.75 0, Piano 3 0.25 3");
            }
            // The history lets go of the style here, before the block ends and both are destroyed.
            history.resetObject(nullptr);
        }
        vantelo::AudioSource::m_pReturns = previousGlobal;
    });
}

// The chord selector's parent keeps a working copy; a null chord changes nothing, OK writes it.
TEST(StyleDefinition, ChordChoice)
{
    testing_support::withDesktopWindows([] {
        testing_support::DefinitionDialogHome home;
        testing_support::StyleBuilder builder;
        auto& style = builder.style();
        style.m_file = testing_support::DefinitionDialogHome::folderOf(Resource::Style).getChildFile("Rock.mid");
        // Both chords are built with a null second argument, so the root number alone, 26 before
        // and 29 after, tells which one is in place.
        style.m_chord = vantelo::Chord(vantelo::Note(26), nullptr);
        StyleDefinitionComponent dialog(&style, Resource::Style);
        dialog.m_snapshot = [] {};
        EXPECT_EQ(dialog.getSelectedChord(nullptr)->m_root.m_number, 26);
        // The null must leave the working copy at 26; a dialog that took it over would have no
        // chord to write at OK.
        dialog.onSelectChord(nullptr, nullptr);
        EXPECT_EQ(dialog.getSelectedChord(nullptr)->m_root.m_number, 26);
        vantelo::Chord const chord(vantelo::Note(29), nullptr);
        dialog.onSelectChord(nullptr, &chord);
        EXPECT_EQ(style.m_chord.m_root.m_number, 26) << "only OK writes the chord";
        ASSERT_TRUE(dialog.onOK());
        EXPECT_EQ(style.m_chord.m_root.m_number, 29);
    });
}

TEST(StyleDefinition, EditModeLayout)
{
    testing_support::withDesktopWindows([] {
        testing_support::DefinitionDialogHome home;
        testing_support::StyleBuilder builder;
        builder.section("Main A", 100, 2);
        builder.track("Bass");
        auto& style = builder.style();
        style.m_file = testing_support::DefinitionDialogHome::folderOf(Resource::Style).getChildFile("Rock.mid");
        testing_support::OneMainStyle other; // the arranger's, whose preset plays at 104
        testing_support::ArrangerRig rig { other.builder };
        rig.preset().m_tempo = 104;
        StyleDefinitionComponent dialog(&style, Resource::Style);
        EXPECT_EQ(dialog.m_tempo.m_textButton.getButtonText(), "104");
        EXPECT_EQ(dialog.m_pEventsTable->getBounds().getHeight(), 180);
        // The name field and the folder button end at the same x: 134 + 479 = 613 and 587 + 26 =
        // 613.
        EXPECT_EQ(dialog.m_name.getBounds(), juce::Rectangle<int>(134, 34, 479, 26));
        EXPECT_EQ(dialog.m_folder.getBounds(), juce::Rectangle<int>(587, 67, 26, 26));
        testing_support::snapshotOn(dialog, kormi::ui::Constants::Color::BACKGROUND_WINDOW,
                                    "style-editor/style-definition-edit.png");
    });
}

// ---- Section definition ----------------------------------------------------------------

/*  The edited style "Edited.mid" (EvBase, Intro A, Main A), the arranger's, and two other
    open documents of the style editor page, A (Main, Fill) and B (Ending), with the edited
    style among the open ones (the page hidden: it leaves the arranger's style alone).
*/
struct SectionDefinition : ::testing::Test
{
    // The lengths given here are the numbers that the clone test expects in the fields: Intro A
    // has 2 measures and 1 echo, Main of A.mid has 3 and 2.
    void SetUp() override
    {
        edited.section("EvBase", 99999, 1);
        edited.section("Intro A", 100, 2, 1);
        edited.section("Main A", 100, 4);
        edited.style().m_file = juce::File("/styles/Edited.mid");
        a.section("Main", 100, 3, 2);
        a.section("Fill", 100, 1);
        a.style().m_file = juce::File("/styles/A.mid");
        b.section("Ending", 100, 2);
        b.style().m_file = juce::File("/styles/B.mid");
        rig = std::make_unique<testing_support::ArrangerRig>(edited);
        page = std::make_unique<vantelo::ui::StyleEditorComponent>();
        // Comes before the styles are opened, so that what the page asks of the desktop meanwhile
        // already goes to services.
        services.hold(*page);
        // Opening a, edited, b puts the edited style in the middle; the clone menu nevertheless
        // lists its sections first, which the test can tell only with this order.
        for (auto* builder : { &a, &edited, &b })
            page->openStyle(builder->build());
        ASSERT_EQ(page->openStyles(), (std::vector<Style*> { &a.style(), &edited.style(), &b.style() }));
        ASSERT_EQ(rig->preset().m_pStyle.get(), &edited.style());
    }
    void TearDown() override
    {
        // Undoes SetUp() in reverse: the page goes while the arranger is still there. Message
        // boxes still open are closed, and the settings return to their defaults only after the
        // manager is gone.
        page.reset();
        rig.reset();
        kormi::ui::MsgBox::closeAll();
        manager.reset();
        vantelo::Settings::resetToDefaults();
    }

    // Flattens the top level of a menu into text: an item reads as id and name, a separator as
    // "--". The iterator does not enter submenus unless told to.
    static juce::StringArray itemsOf(juce::PopupMenu const& menu)
    {
        juce::StringArray items;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            auto const& item = it.getItem();
            items.add(item.isSeparator ? juce::String("--") : juce::String(item.itemID) + " " + item.text);
        }
        return items;
    }

    // Declared first, so the temporary home exists when the initialiser below creates the settings
    // manager, and it is destroyed last.
    testing_support::TempHome home;
    std::unique_ptr<vantelo::Settings::Manager> manager = vantelo::Settings::Manager::create();
    vantelo::ui::UndoStyle undo;
    testing_support::StyleBuilder edited;
    testing_support::StyleBuilder a;
    testing_support::StyleBuilder b;
    std::unique_ptr<testing_support::ArrangerRig> rig;
    testing_support::RecordingServices services; // what the page asks of the desktop
    std::unique_ptr<vantelo::ui::StyleEditorComponent> page;
};

TEST_F(SectionDefinition, CloneMenuAndChoices)
{
    testing_support::withDesktopWindows([this] {
        StyleSectionDefinitionComponent::Result result;
        StyleSectionDefinitionComponent dialog(result);
        EXPECT_EQ(dialog.m_clone.m_textButton.getButtonText(), "None");
        // Ids count the sections through the open styles, the edited one first: EvBase uses up 1
        // without being listed, Intro A is 2 and Main A 3, then A.mid has 4 and 5 and B.mid has 6.
        // Sections of the other styles carry their file name.
        EXPECT_EQ(itemsOf(*dialog.getCloneMenu()),
                  juce::StringArray({ "-1 None", "--", "2 Intro A", "3 Main A", "--", "4 A.mid: Main", "5 A.mid: Fill",
                                      "--", "6 B.mid: Ending" }));

        struct Case
        {
            int id;
            char const* shown;
            Style* style;
            int section; // index in style, -1 none
            char const* measures;
            char const* echoes;
            bool editable;
        };
        // One dialog goes through the rows in order, so each builds on the one before. Id 0 keeps
        // the previous choice. None drops the clone but leaves 4 and 0 in the fields and unlocks
        // them. A section fills in its own numbers and locks the fields: id 4 gives 3 measures and
        // 2 echoes.
        for (auto const& c : { Case { 3, "Main A", &edited.style(), 2, "4", "0", false },
                               Case { 0, "Main A", &edited.style(), 2, "4", "0", false }, // dismissed
                               Case { StyleSectionDefinitionComponent::NONE_ID, "None", nullptr, -1, "4", "0", true },
                               Case { 5, "A.mid: Fill", &a.style(), 1, "1", "0", false },
                               Case { 4, "A.mid: Main", &a.style(), 0, "3", "2", false },
                               Case { 6, "B.mid: Ending", &b.style(), 0, "2", "0", false },
                               Case { 2, "Intro A", &edited.style(), 1, "2", "1", false } })
        {
            SCOPED_TRACE(c.id);
            dialog.onSelectSectionClone(c.id);
            EXPECT_EQ(dialog.m_clone.m_textButton.getButtonText(), c.shown);
            EXPECT_EQ(dialog.m_pCloneStyle, c.style);
            EXPECT_EQ(dialog.m_pCloneSection, c.section < 0 ? nullptr : c.style->m_sections[(size_t) c.section]);
            EXPECT_EQ(dialog.m_measures.getText(), c.measures);
            EXPECT_EQ(dialog.m_echoes.getText(), c.echoes);
            EXPECT_EQ(dialog.m_measures.isEnabled(), c.editable);
            EXPECT_EQ(dialog.m_echoes.isEnabled(), c.editable);
        }
        // A clone, too, needs a name that the edited style does not use yet. The result then
        // reflects the last row, Intro A with 2 measures and 1 echo, and nothing of the rows
        // before.
        dialog.m_name.setText("Intro B");
        ASSERT_TRUE(dialog.onOK());
        EXPECT_EQ(result.cloneStyle, &edited.style());
        EXPECT_EQ(result.cloneSection, edited.style().m_sections[1]);
        EXPECT_EQ(result.measures, 2);
        EXPECT_EQ(result.echoes, 1);
    });
}

TEST_F(SectionDefinition, FieldChecks)
{
    testing_support::withDesktopWindows([this] {
        struct Case
        {
            char const* name;
            char const* measures;
            char const* echoes;
            juce::String box; // empty: accepted
            // What the result holds after onOK(), even when it was refused; a field that was not
            // stored keeps its starting value of 1.
            int storedMeasures;
            int storedEchoes;
        };
        juce::String const nameTitle = "Invalid input: \"Name\" | ";
        juce::String const measuresTitle = "Invalid input: \"Measures\" | ";
        // A number is read up to the first character that does not belong to it, so "4x" is 4
        // while "x4" is refused, and 99999999999 is too large for a 32-bit int. Measures may be 1
        // to 1000, both included, and negative echoes are raised to 0. Names are compared with
        // case, so "main a" passes beside "Main A".
        for (auto const& c :
             { Case { "", "1", "1", nameTitle + "Cannot be empty", 1, 1 },
               Case { "Main A", "1", "1", nameTitle + "A section with that name already exists", 1, 1 },
               Case { "main a", "4x", "-3", "", 4, 0 }, Case { "Verse", " 12", "0", "", 12, 0 },
               Case { "Verse", "0", "1", measuresTitle + "Section measures should be greater than zero", 1, 1 },
               Case { "Verse", "1001", "1", measuresTitle + "Sections hold at most 1000 measures", 1, 1 },
               Case { "Verse", "1000", "2", "", 1000, 2 },
               Case { "Verse", "x4", "1", measuresTitle + "x4 is not a valid number", 1, 1 },
               Case { "Verse", "99999999999", "1", measuresTitle + "99999999999 is not a valid number", 1, 1 },
               Case { "Verse", "2", "", "Invalid input: \"Echoes\" |  is not a valid number", 2, 1 } })
        {
            SCOPED_TRACE(juce::String(c.name) + "/" + c.measures + "/" + c.echoes);
            // Built anew for each row, so values stored by an earlier row cannot carry over into
            // this one.
            StyleSectionDefinitionComponent::Result result;
            StyleSectionDefinitionComponent dialog(result);
            dialog.m_name.setText(c.name);
            dialog.m_measures.setText(c.measures);
            dialog.m_echoes.setText(c.echoes);
            EXPECT_EQ(dialog.onOK(), c.box.isEmpty());
            if (c.box.isNotEmpty())
            {
                EXPECT_EQ(testing_support::takeMessageBox(), c.box);
            }
            // Measures are stored before echoes are checked: with "2" and an empty echo field the
            // OK is refused, yet measures is already 2 while echoes keeps 1. The result is
            // complete only when onOK() returned true.
            EXPECT_EQ(result.measures, c.storedMeasures);
            EXPECT_EQ(result.echoes, c.storedEchoes);
            if (c.box.isEmpty())
            {
                EXPECT_EQ(result.cloneStyle, &edited.style()) << "no clone choice names the edited style";
                EXPECT_EQ(result.cloneSection, nullptr);
            }
        }

        // An existing section: its own name passes, clone box and numbers fixed.
        StyleSectionDefinitionComponent::Result existing(edited.style().m_sections[1]);
        // Given a section of the style, the dialog fills its fields from it and leaves only the
        // name open to change, out of those checked here. The check for duplicate names has to
        // pass over the section itself, or an OK without a new name would be refused.
        StyleSectionDefinitionComponent dialog(existing);
        EXPECT_EQ(dialog.m_name.getText(), "Intro A");
        EXPECT_EQ(dialog.m_measures.getText(), "2");
        EXPECT_EQ(dialog.m_echoes.getText(), "1");
        EXPECT_FALSE(dialog.m_clone.isEnabled());
        EXPECT_FALSE(dialog.m_measures.isEnabled());
        EXPECT_FALSE(dialog.m_echoes.isEnabled());
        EXPECT_TRUE(dialog.onOK());
        EXPECT_EQ(existing.name, "Intro A");
        EXPECT_EQ(existing.section, edited.style().m_sections[1]);
    });
}
} // namespace style_definition_test
} // namespace
