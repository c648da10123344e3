/*
 * Tests the dialog that creates and edits chord patterns: moving chords to another key, checking
 * entries, and writing the pattern to JSON. The dialog works on a caller's Pattern whose m_file
 * decides the mode: a folder means a new pattern, a file means editing that one. Entries stay in
 * the dialog's table until OK has checked them and written the file, so a refusal or failed write
 * leaves the Pattern alone. Scales has to be alive while chords are parsed, which is why the tests
 * create it first.
 */
#include "vantelo/ui/definitions/PatternDefinitionComponent.h"

#include "kormi/JSON.h"
#include "kormi/ui/uidef.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"
#include "support/ui/DefinitionDialogKit.h"
#include "vantelo/music/Chord.h"
#include "vantelo/music/Pattern.h"
#include "vantelo/music/Scale.h"

#include <gtest/gtest.h>

namespace
{
namespace pattern_definition_test
{
using vantelo::Resource;
using vantelo::ui::PatternDefinitionComponent;

/** The chord table loaded for the length of a test. */
struct Scales
{
    // Declared before the patterns and dialogs of a test, this object is destroyed after them, so
    // the table outlives whatever may use it, even when an ASSERT ends the test early.
    Scales() { vantelo::Scale::createScales(); }
    ~Scales() { vantelo::Scale::deleteScales(); }
};

// Turns the twelve slots into text so that two patterns can be compared in one go; "-" marks an
// empty slot, which slot() reports as null.
juce::StringArray slotsOf(vantelo::Pattern const& pattern)
{
    juce::StringArray slots;
    for (int i = 0; i < 12; ++i)
        slots.add(pattern.slot(i) != nullptr ? pattern.slot(i)->toString() : juce::String("-"));
    return slots;
}

// Moving the entries to a new key: roots only, folded into -6..6, texts that are no chord kept.
TEST(PatternDefinition, TransposedEntries)
{
    Scales scales;
    struct Case
    {
        // An id in the key box is the note number minus 20: id 4 is C (24) and id 6 is D (26).
        int newId; // from C (note number 24)
        juce::StringArray out;
    };
    // Covers a plain root, a chord with its own bass, a text that is no chord, and an empty entry.
    // In "Fm/A" the root moves and the bass A stays, giving "Gm/A" for D.
    juce::StringArray const in { "Cmaj7", "Fm/A", "G7", "Xyz", "" };
    for (auto const& c : { Case { 6, { "Dmaj7", "Gm/A", "A7", "Xyz", "" } }, // D: +2
                           Case { 1, { "Amaj7", "Dm/A", "E7", "Xyz", "" } }, // A: -3
                           Case { 10, { "F#maj7", "Bm/A", "C#7", "Xyz", "" } }, // F#: +6
                           Case { 11, { "Gmaj7", "Cm/A", "D7", "Xyz", "" } } }) // G: -5
    {
        SCOPED_TRACE(c.newId);
        // The old key is passed as a note number, the new one as a box id. For id 11 that is 31 -
        // 24 = 7, folded to -5, which takes G7 to D7.
        auto const out = PatternDefinitionComponent::transposed(in, 24, c.newId);
        EXPECT_EQ(out, c.out);
    }
}

// A new pattern: the rows, an unrecognised chord refused, OK writes a file read back equal.
TEST(PatternDefinition, NewPatternWritesItsFile)
{
    testing_support::withDesktopWindows([] {
        Scales scales;
        testing_support::DefinitionDialogHome home;
        auto const folder = testing_support::DefinitionDialogHome::folderOf(Resource::Pattern);
        vantelo::Pattern pattern;
        // Pointing the pattern at a folder makes this a new pattern; m_isFile is false as a
        // result.
        pattern.m_file = folder;
        PatternDefinitionComponent dialog(&pattern);
        EXPECT_FALSE(dialog.m_isFile);
        // Id 4 is C, the key of a fresh pattern.
        EXPECT_EQ(dialog.m_key.getSelectedId(), 4);
        EXPECT_EQ(dialog.m_table.getBounds(), juce::Rectangle<int>(187, 106, 406, 320));
        EXPECT_EQ(dialog.m_table.getHeader().getColumnWidth(1), 135);
        // Starts as true so that the check below proves getCellText sets it, rather than finding
        // it untouched.
        bool invalid = true;
        // Column 1 holds the note of the row and column 2 its chord. Row 0 is the key itself, so
        // in C row 1 is C#, shown with the Unicode sign.
        EXPECT_EQ(dialog.getCellText(1, 1, invalid), vantelo::Chord::toUnicode("C#"));
        EXPECT_FALSE(invalid);
        EXPECT_EQ(dialog.getCellText(1, 2, invalid), "(Unassigned)");

        dialog.setCellText(0, 2, "Cmaj7");
        dialog.setCellText(5, 2, "Fm/A");
        // The table accepts a text that is no chord and merely marks it invalid; the refusal comes
        // with OK.
        dialog.setCellText(7, 2, "Xyz");
        EXPECT_EQ(dialog.getCellText(7, 2, invalid), "Xyz");
        EXPECT_TRUE(invalid);
        dialog.m_name.setText("Pop");
        EXPECT_FALSE(dialog.onOK());
        EXPECT_EQ(testing_support::takeMessageBox(), "Invalid input: \"Pattern\" | Unrecognized chord \"Xyz\"");
        // The valid chords in rows 0 and 5 are held back too: the pattern gets the whole table or
        // none of it.
        EXPECT_EQ(slotsOf(pattern), juce::StringArray({ "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-" }))
            << "a refusal leaves the pattern as it was";
        auto const target = folder.getChildFile("Pop.json");
        EXPECT_FALSE(target.exists());

        // The same dialog is corrected and confirmed again, as a user would after the message.
        dialog.setCellText(7, 2, "G7");
        ASSERT_TRUE(dialog.onOK());
        EXPECT_EQ(pattern.m_file, target);
        auto const stored = kormi::readJSON(target);
        EXPECT_EQ(stored["key"].toString(), "C");
        // Empty rows keep their place in the array, so the index equals the row; the ASSERT guards
        // the two lookups below.
        ASSERT_EQ(stored["chords"].size(), 12);
        EXPECT_EQ(stored["chords"][5].toString(), "Fm/A");
        EXPECT_EQ(stored["chords"][1].toString(), "null");
        // A fresh pattern, so that the comparison shows what is in the file and not what the
        // dialog left in memory.
        vantelo::Pattern read;
        ASSERT_TRUE(read.read(target));
        EXPECT_EQ(slotsOf(read), slotsOf(pattern));
        EXPECT_EQ(slotsOf(read),
                  juce::StringArray({ "Cmaj7", "-", "-", "-", "-", "Fm/A", "-", "G7", "-", "-", "-", "-" }));

        // The same name again asks first; No keeps the file.
        vantelo::Pattern other;
        other.m_file = folder;
        // A dialog with no chords at all still gets as far as the overwrite question.
        PatternDefinitionComponent second(&other);
        second.m_name.setText("Pop");
        EXPECT_FALSE(second.onOK());
        // The count also shows that the first OK, whose target did not exist yet, asked nothing.
        EXPECT_EQ(home.m_questions.size(), 1);
        ASSERT_TRUE(read.read(target));
        EXPECT_EQ(slotsOf(read)[0], "Cmaj7");
    });
}

// Editing: name and "..." fixed, no overwrite question; the key question moves roots only after Yes.
TEST(PatternDefinition, KeySwitchWaitsForTheAnswer)
{
    testing_support::withDesktopWindows([] {
        Scales scales;
        testing_support::DefinitionDialogHome home;
        auto const folder = testing_support::DefinitionDialogHome::folderOf(Resource::Pattern);
        auto const file = folder.getChildFile("Blues.json");
        vantelo::Pattern pattern;
        vantelo::Chord chord;
        ASSERT_TRUE(PatternDefinitionComponent::parseChord("Fm/A", chord));
        // One chord object serves both slots, so setSlot has to copy it: slot 5 must still read
        // "Fm/A" after chord has become G7.
        pattern.setSlot(5, &chord);
        ASSERT_TRUE(PatternDefinitionComponent::parseChord("G7", chord));
        pattern.setSlot(7, &chord);
        ASSERT_TRUE(pattern.write(file));

        struct Case
        {
            // 1 moves the key and the chords, 2 moves the key and leaves the chords, 0 gives up
            // the switch and returns the box to C.
            int answer;
            int keyId; // shown after the answer
            char const* slot5; // after the answer
            char const* noteRow0; // the key's pitch class after the answer
        };
        for (auto const& c : { Case { 1, 6, "Gm/A", "D" }, Case { 2, 6, "Fm/A", "D" }, Case { 0, 4, "Fm/A", "C" } })
        {
            SCOPED_TRACE(c.answer);
            // Each answer gets its own pattern read from the file, so the dialog of one case
            // cannot change the next.
            vantelo::Pattern edited;
            ASSERT_TRUE(edited.read(file));
            PatternDefinitionComponent dialog(&edited);
            EXPECT_TRUE(dialog.m_isFile);
            EXPECT_FALSE(dialog.m_name.isEnabled());
            EXPECT_FALSE(dialog.m_browse.isEnabled());
            EXPECT_EQ(dialog.m_name.getText(), "Blues");
            bool invalid = false;
            dialog.m_key.setSelectedId(6); // D
            // The box reports its change through the message loop, so the question appears only
            // after pumping.
            ASSERT_TRUE(testing_support::pumpUntil([] { return testing_support::openMessageBox() != nullptr; }, 2000));
            EXPECT_EQ(dialog.getCellText(0, 1, invalid), "C") << "unchanged while the question is open";
            EXPECT_EQ(dialog.getCellText(5, 2, invalid), "Fm/A");
            EXPECT_EQ(
                testing_support::takeMessageBox(c.answer),
                "Switch Key | You have already assigned chords.\nWould you like to switch these chords to the new key?");
            // On 0 the box has already shown D and must go back to id 4, or it would disagree with
            // the rows.
            EXPECT_EQ(dialog.m_key.getSelectedId(), c.keyId);
            EXPECT_EQ(dialog.getCellText(0, 1, invalid), c.noteRow0);
            EXPECT_EQ(dialog.getCellText(5, 2, invalid), c.slot5);
            ASSERT_TRUE(dialog.onOK());
            EXPECT_TRUE(home.m_questions.isEmpty()) << "its own file is rewritten without asking";
            vantelo::Pattern read;
            ASSERT_TRUE(read.read(file));
            // The id is turned back into a note number: 6 + 20 = 26 is D, 4 + 20 = 24 is C.
            EXPECT_EQ(read.m_key.pitchClass(), vantelo::Note(c.keyId + 20).pitchClass());
            EXPECT_EQ(slotsOf(read)[5], c.slot5);
            // pattern itself was never given to a dialog and still holds key C with Fm/A and G7.
            ASSERT_TRUE(pattern.write(file)); // back to C for the next case
        }
    });
}

// A pattern that cannot be written is said and keeps the dialog open and the pattern unchanged.
TEST(PatternDefinition, FailedWriteKeepsTheDialogOpen)
{
    testing_support::withDesktopWindows([] {
        Scales scales;
        testing_support::DefinitionDialogHome home;
        // Something with the target's name already exists, so a declined question could end OK
        // before the write is tried.
        home.m_overwrite = true;
        auto const folder = testing_support::DefinitionDialogHome::folderOf(Resource::Pattern);
        auto const blocked = folder.getChildFile("Blocked.json");
        // The target's name belongs to a folder, and the folder inside it keeps it from being
        // removed as an empty one, so no file can take its place.
        ASSERT_TRUE(blocked.getChildFile("inside").createDirectory());
        vantelo::Pattern pattern;
        pattern.m_file = folder;
        PatternDefinitionComponent dialog(&pattern);
        dialog.setCellText(0, 2, "C");
        dialog.m_name.setText("Blocked");
        EXPECT_FALSE(dialog.onOK());
        EXPECT_EQ(testing_support::takeMessageBox(),
                  "Write Failed | The pattern " + blocked.getFullPathName() + " could not be written.");
        // File and chords are taken over only after a successful write; the bank dialog, by
        // contrast, sets its file before asking.
        EXPECT_EQ(pattern.m_file, folder);
        EXPECT_EQ(pattern.slot(0), nullptr);
    });
}

// The dialog as the performer sees it: key, the twelve rows with their notes and chords, one wrong entry in red.
TEST(PatternDefinition, Snapshot)
{
    testing_support::withDesktopWindows([] {
        Scales scales;
        testing_support::DefinitionDialogHome home;
        auto const folder = testing_support::DefinitionDialogHome::folderOf(Resource::Pattern);
        vantelo::Pattern pattern;
        pattern.m_file = folder;
        PatternDefinitionComponent dialog(&pattern);
        dialog.m_name.setText("Ballad");
        for (auto const& [row, text] :
             std::vector<std::pair<int, char const*>> { { 0, "Cmaj7" }, { 5, "Fm/A" }, { 7, "G7" }, { 9, "Xyz" } })
            dialog.setCellText(row, 2, text);
        // Brings the table's rows up to date with the new entries before it is drawn.
        dialog.m_table.updateContent();
        auto const background = kormi::ui::Constants::Color::BACKGROUND_WINDOW;
        auto const image = testing_support::snapshotOn(dialog, background, "vantelo/ui/pattern_definition.png");
        // getCellPosition is relative to the table here, while the image shows the whole dialog,
        // so the table's own position is added.
        auto const rowBounds = [&](int row) {
            auto const cell = dialog.m_table.getCellPosition(2, row, true);
            return cell + dialog.m_table.getPosition();
        };
        // Strong red with weak green and blue; white or grey text has equal parts and does not
        // count.
        auto const red = [](juce::Colour p) { return p.getRed() > 150 && p.getGreen() < 120 && p.getBlue() < 120; };
        EXPECT_GT(testing_support::countWhere(image, rowBounds(9), red), 10) << "Xyz in red";
        // The counterpart to the check above: a valid chord must not have a single red pixel.
        EXPECT_EQ(testing_support::countWhere(image, rowBounds(7), red), 0) << "G7 not";
    });
}
} // namespace pattern_definition_test
} // namespace
