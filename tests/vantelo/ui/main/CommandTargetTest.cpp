/*
 * Checks what the command table reports for a given application state: caption, key, enabled flag
 * and tick. Most tests build a State by hand, pass it with an id to describe and compare the JUCE
 * command record that comes back, so no window or running arranger takes part. Ids 1 to 38 are the
 * fixed commands; ids from 39 stand for entries of the keyboard map and appear once assigned.
 * Expectations are kept in tables, so a new command or rule means changing the table and the loop
 * bounds together.
 */
#include "vantelo/ui/main/CommandTarget.h"

#include "CommandTestKit.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
namespace command_target_test
{
using vantelo::ui::CommandTarget;
using State = CommandTarget::State;
using Module = CommandTarget::Module;

// JUCE maps commandModifier to Command on macOS and to Ctrl elsewhere, so the key table below
// holds on either.
constexpr int CMD = juce::ModifierKeys::commandModifier;
constexpr int ALT = juce::ModifierKeys::altModifier;
constexpr int SHIFT = juce::ModifierKeys::shiftModifier;

// Starts from a record with nothing but its id, so whatever the tests find in it was put there by
// CommandTarget::describe. The default map has no assignments.
juce::ApplicationCommandInfo describe(int id, State const& s, CommandTarget::KeyboardMap const& map = {})
{
    juce::ApplicationCommandInfo info(id);
    CommandTarget::describe(id, info, s, map);
    return info;
}

// JUCE stores the negative, a disabled bit, so a record with no flags set counts as enabled.
bool enabled(juce::ApplicationCommandInfo const& i)
{
    return (i.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
}
bool ticked(juce::ApplicationCommandInfo const& i)
{
    return (i.flags & juce::ApplicationCommandInfo::isTicked) != 0;
}

using testing_support::onTab;

// Works on a copy, so the caller's state is not changed. Both fields are set because they are
// independent: a sounding pad has arrangerPlaying true while arrangerStopped is still true.
State playing(State s)
{
    s.arrangerStopped = false;
    s.arrangerPlaying = true;
    return s;
}

// Every fixed command: category, description, key, visual feedback off; captions that never change.
TEST(CommandTable, FixedRecordsAndKeys)
{
    struct Key
    {
        int id, code, mods;
    };
    // Ids absent from this list are expected to have no key at all, so a key added to the table
    // must be added here too.
    std::vector<Key> const keys { { 13, 's', CMD },       { 14, 's', CMD | ALT }, { 15, 'f', CMD },
                                  { 19, 'q', CMD },       { 20, 'z', CMD },       { 21, 'z', CMD | SHIFT },
                                  { 22, 'u', CMD },       { 23, 'l', CMD },       { 24, 'c', CMD | ALT },
                                  { 25, 'k', CMD | ALT }, { 26, 'm', CMD | ALT }, { 27, ' ', 0 } };
    // Every caption but Save's and Save As's (13, 14), which follow the page in front.
    std::map<int, juce::String> const captions { { 1, "Style..." },
                                                 { 2, "Program..." },
                                                 { 3, "Preset..." },
                                                 { 4, "Bank..." },
                                                 { 5, "Song..." },
                                                 { 6, "Lyrics..." },
                                                 { 7, "Audio..." },
                                                 { 8, "Midi..." },
                                                 { 9, "Pattern..." },
                                                 { 10, "Style..." },
                                                 { 11, "Song..." },
                                                 { 12, "Recording..." },
                                                 { 15, "Search..." },
                                                 { 16, "Create..." },
                                                 { 17, "Import..." },
                                                 { 18, "Downloads Manager..." },
                                                 { 19, "Exit" },
                                                 { 20, "Undo" },
                                                 { 21, "Redo" },
                                                 { 22, "Auxiliary Window..." },
                                                 { 23, "Detach Lyrics Viewer" },
                                                 { 24, "Controller" },
                                                 { 25, "Virtual Keyboard" },
                                                 { 26, "Mixer" },
                                                 { 27, "Play/Stop" },
                                                 { 28, "Melody Ranges..." },
                                                 { 29, "Reset" },
                                                 { 30, "Scan(Fast)" },
                                                 { 31, "Re-scan(Slow)" },
                                                 { 32, "Re-scan" },
                                                 { 33, "Replace..." },
                                                 { 34, "Midi Panic" },
                                                 { 35, "Settings..." },
                                                 { 36, "Documentation..." },
                                                 { 37, "Quick Start Guide..." },
                                                 { 38, "About..." } };
    for (int id = 1; id <= 38; ++id)
    {
        SCOPED_TRACE(id);
        auto const info = describe(id, onTab(Module::arranger));
        EXPECT_EQ(info.categoryName, "Menu");
        EXPECT_TRUE(info.description.isNotEmpty());
        // Without this flag JUCE flashes the matching button or menu when a command is run by its
        // key.
        EXPECT_NE(info.flags & juce::ApplicationCommandInfo::dontTriggerVisualFeedback, 0);
        auto const key = std::find_if(keys.begin(), keys.end(), [id](Key const& k) { return k.id == id; });
        if (key == keys.end())
            EXPECT_TRUE(info.defaultKeypresses.isEmpty());
        else
        {
            ASSERT_EQ(info.defaultKeypresses.size(), 1);
            // The last argument is the text character. It is 0 because these keys are matched by
            // code and modifiers.
            EXPECT_EQ(info.defaultKeypresses[0], juce::KeyPress(key->code, juce::ModifierKeys(key->mods), 0));
        }
        // 13 and 14 have no entry and pass through unchecked; their captions depend on the page
        // and are tested further down.
        if (auto c = captions.find(id); c != captions.end())
        {
            EXPECT_EQ(info.shortName, c->second);
        }
    }
    // An empty State is enough, because this text does not depend on the page in front.
    EXPECT_EQ(describe(19, {}).description, "Exit Vantelo");
    State lyricsOut;
    // The command switches both ways, so its caption names the action that is possible now: with
    // the window open it offers to attach.
    lyricsOut.lyricsWindowOpen = true;
    EXPECT_EQ(describe(23, lyricsOut).shortName, "Attach Lyrics Viewer");
}

// Enabled state of every fixed command over tab, playing, pad playing, recording and arming.
TEST(CommandTable, EnabledRules)
{
    struct Case
    {
        char const* name;
        State state;
        // The complete list for the state: an id that is left out is expected to be disabled.
        std::vector<int> enabledIds;
    };
    State padPlaying = onTab(Module::arranger);
    // Sets one of the two fields by hand instead of using playing(), which would also clear
    // arrangerStopped.
    padPlaying.arrangerPlaying = true; // stopped, a pad still sounding
    State recording = onTab(Module::arranger);
    // Compared with the stopped arranger, this state loses 7 and 8 and gains 29. The memory pool
    // row has the engine flag alone and gains 29 too, so that id depends on the engine and not on
    // recording.
    recording.audioRecording = true;
    recording.midiArmed = true;
    recording.audioEngineInitialised = true;
    State engineUp = onTab(Module::other);
    engineUp.audioEngineInitialised = true;
    // Present in every row below, whatever the tab and whether or not something plays.
    std::vector<int> const always { 15, 19, 22, 23, 24, 25, 26, 27, 34, 36, 37, 38 };
    // Enabled while nothing sounds. A playing pad is enough to switch this group off, whereas 1
    // and 5 go off only when the arranger itself is running.
    std::vector<int> const idle { 16, 17, 18, 30, 31, 32, 33, 35 };
    // Joins the id groups into one list. The order does not matter, since the list is merely
    // searched.
    auto join = [](std::vector<std::vector<int>> parts) {
        std::vector<int> all;
        for (auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // The tab decides which of the remaining ids are on: the style editor keeps 1 and 10, the song
    // editor 5 and 11. While the style editor plays, 1 drops out and 10 stays.
    std::vector<Case> const cases {
        { "arranger stopped", onTab(Module::arranger),
          join({ always, idle, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 28 } }) },
        { "arranger playing", playing(onTab(Module::arranger)),
          join({ always, { 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 28 } }) },
        { "pad playing", padPlaying, join({ always, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 28 } }) },
        { "recording", recording, join({ always, idle, { 1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 28, 29 } }) },
        { "style editor", onTab(Module::styleEditor), join({ always, idle, { 1, 10 } }) },
        { "style editor playing", playing(onTab(Module::styleEditor)), join({ always, { 10 } }) },
        { "song editor", onTab(Module::songEditor), join({ always, idle, { 5, 11 } }) },
        { "memory pool", engineUp, join({ always, idle, { 29 } }) },
        { "nothing selected", State {}, join({ always, idle }) },
    };
    for (auto const& c : cases)
        for (int id = 1; id <= 38; ++id)
        {
            // All pairs are checked, 9 states by 38 ids, so a command wrongly enabled is caught as
            // well as one wrongly disabled.
            bool const expected = std::find(c.enabledIds.begin(), c.enabledIds.end(), id) != c.enabledIds.end();
            EXPECT_EQ(enabled(describe(id, c.state)), expected) << c.name << " id " << id;
        }
}

// Save, Save As, Undo and Redo follow the page in front.
TEST(CommandTable, SaveAndUndoFollowTheModule)
{
    struct Case
    {
        char const* name;
        State state;
        juce::String save;
        bool saveOn;
        juce::String saveAs;
        bool saveAsOn;
        // Undo and Redo are independent of Save: a clean style can still have steps to redo.
        bool undoOn, redoOn;
    };
    State preset = onTab(Module::arranger);
    preset.presetFileName = "Live Set.json";
    State styleClean = onTab(Module::styleEditor);
    styleClean.hasStyle = true;
    styleClean.styleFileName = "Pop.sty";
    // Set before the copy below, so the modified style has redo as well.
    styleClean.canRedo = true; // stepped back to the first entry
    State styleDirty = styleClean;
    styleDirty.styleModified = true;
    styleDirty.canUndo = true;
    // No song, yet undo is available: in the song editor it follows canUndo alone, while Save
    // needs a song.
    State songNone = onTab(Module::songEditor);
    songNone.canUndo = true;
    State songChanged = onTab(Module::songEditor);
    songChanged.hasSong = true;
    songChanged.songChanged = true;
    songChanged.songFileName = "Set.song";
    songChanged.canUndo = true;
    // Both history fields are true here, but this page offers neither command. The page in front
    // matters as well as the history.
    State pool = onTab(Module::other);
    pool.canUndo = pool.canRedo = true;
    // A preset can be saved at all times, even while playing, and its caption names the file if
    // there is one. For a style or song the file name appears only with unsaved changes: Pop.sty
    // unmodified gives a plain, disabled "Save", and modified it gives "Save Pop.sty".
    std::vector<Case> const cases {
        { "preset with file", preset, "Save Live Set.json", true, "Save Preset As...", true, false, false },
        { "preset without file", playing(onTab(Module::arranger)), "Save Preset...", true, "Save Preset As...", true,
          false, false },
        { "style unmodified", styleClean, "Save", false, "Save As...", true, false, true },
        { "style modified", styleDirty, "Save Pop.sty", true, "Save As...", true, true, true },
        { "no style", onTab(Module::styleEditor), "Save", false, "Save", false, false, false },
        { "no song", songNone, "Save", false, "Save", false, true, false },
        { "song changed", songChanged, "Save Set.song", true, "Save As...", true, true, false },
        { "memory pool", pool, "Save", false, "Save", false, false, false },
        { "nothing", State {}, "Save", false, "Save", false, false, false },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto const save = describe(13, c.state);
        auto const saveAs = describe(14, c.state);
        EXPECT_EQ(save.shortName, c.save);
        EXPECT_EQ(enabled(save), c.saveOn);
        EXPECT_EQ(saveAs.shortName, c.saveAs);
        EXPECT_EQ(enabled(saveAs), c.saveAsOn);
        // The description and the key stay the same while the caption changes with the page.
        EXPECT_EQ(save.description, "Save current file");
        EXPECT_EQ(saveAs.defaultKeypresses[0], juce::KeyPress('s', juce::ModifierKeys(CMD | ALT), 0));
        EXPECT_EQ(enabled(describe(20, c.state)), c.undoOn);
        EXPECT_EQ(enabled(describe(21, c.state)), c.redoOn);
        // Undo keeps one caption on all pages, even where it is disabled.
        EXPECT_EQ(describe(20, c.state).shortName, "Undo");
    }
}

// Each visibility option ticks only its own command.
TEST(CommandTable, TicksFollowTheirOwnOption)
{
    // Turns on one option at a time and looks at all 38 ids. Options 0, 1 and 2 belong to ids 24,
    // 25 and 26, so option 1 must tick 25 and leave the rest unticked.
    for (int option = 0; option < 3; ++option)
    {
        State s;
        s.controllerVisible = option == 0;
        s.virtualKeyboardVisible = option == 1;
        s.mixerVisible = option == 2;
        for (int id = 1; id <= 38; ++id)
            EXPECT_EQ(ticked(describe(id, s)), id == 24 + option) << "option " << option << " id " << id;
    }
}

// Dynamic ids: listed when assigned; described only by clearing isDisabled.
TEST(CommandTable, DynamicCommandsOfTheKeyboardMap)
{
    CommandTarget target;
    juce::Array<juce::CommandID> ids;
    target.getAllCommands(ids);
    // A new target has no assigned entries, so the list is just the fixed ids in rising order.
    ASSERT_EQ(ids.size(), 38);
    for (int i = 0; i < 38; ++i)
        EXPECT_EQ(ids[i], i + 1);

    // Entry n of the map has id 39 + n, so 5 becomes 44 and 0 becomes 39. They are assigned in
    // falling order to show that the list follows the index.
    target.m_keyboardMap.m_assigned[5] = 1;
    target.m_keyboardMap.m_assigned[0] = 1;
    // Emptied so that the count of 40, 38 fixed ids plus 2 assigned ones, reflects this call
    // alone.
    ids.clear();
    target.getAllCommands(ids);
    ASSERT_EQ(ids.size(), 40);
    EXPECT_EQ(ids[37], 38);
    EXPECT_EQ(ids[38], 39);
    EXPECT_EQ(ids[39], 44);

    // The record is filled in beforehand because a dynamic command must keep what it finds: the
    // name and the tick survive, and the disabled bit is the one thing removed.
    juce::ApplicationCommandInfo assigned(44);
    assigned.shortName = "F5";
    assigned.flags = juce::ApplicationCommandInfo::isDisabled | juce::ApplicationCommandInfo::isTicked;
    target.getCommandInfo(44, assigned);
    EXPECT_EQ(assigned.flags, juce::ApplicationCommandInfo::isTicked);
    EXPECT_EQ(assigned.shortName, "F5");

    // Id 45 is entry 6, which was not assigned, so its record must come back untouched and still
    // disabled.
    juce::ApplicationCommandInfo unassigned(45);
    unassigned.flags = juce::ApplicationCommandInfo::isDisabled;
    target.getCommandInfo(45, unassigned);
    EXPECT_EQ(unassigned.flags, juce::ApplicationCommandInfo::isDisabled);
    EXPECT_TRUE(unassigned.shortName.isEmpty());

    // Below the fixed range. The record gains the visual feedback flag that the fixed ids carry
    // and stays disabled.
    juce::ApplicationCommandInfo outside(0);
    outside.flags = juce::ApplicationCommandInfo::isDisabled;
    target.getCommandInfo(0, outside);
    EXPECT_EQ(outside.flags,
              juce::ApplicationCommandInfo::isDisabled | juce::ApplicationCommandInfo::dontTriggerVisualFeedback);

    // Id 451 would be entry 412. Unlike id 0 it gains no flag at all: the record starts with flags
    // 0 and must keep them.
    juce::ApplicationCommandInfo past(451);
    target.getCommandInfo(451, past);
    EXPECT_EQ(past.flags, 0);
}
} // namespace command_target_test
} // namespace
