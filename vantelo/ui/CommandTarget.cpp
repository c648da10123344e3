/*
 * Turns a command id and a snapshot of the application's state into the caption, shortcut, enabled
 * flag and tick that the command manager shows. getAllCommands lists the ids, then getCommandInfo
 * takes a new snapshot for each id and hands it to describe, which combines the fixed table with
 * the rule functions. Those functions depend on their arguments alone, so a subclass changes the
 * outcome by overriding state(). The menu and perform overrides are empty defaults.
 */
#include "vantelo/ui/CommandTarget.h"

namespace vantelo::ui
{
namespace command_table
{
// JUCE maps commandModifier to Cmd on macOS and to Ctrl elsewhere, so one table serves all
// platforms.
constexpr int CMD = juce::ModifierKeys::commandModifier;
constexpr int ALT = juce::ModifierKeys::altModifier;
constexpr int SHIFT = juce::ModifierKeys::shiftModifier;

// Rows carry no id, so their order must follow CommandId exactly: undo is 20 and reads ROWS[19]. A
// command inserted into the enum needs its row at the same place. A missing row would still
// compile, shifting later captions and leaving a null one at the end.
struct Row
{
    char const* caption;
    char const* description;
    int keyCode;   // 0: no default key
    int modifiers;
};

// Indexed by id - 1. Captions of save, saveAs and lyricsViewerWindow depend on the state.
constexpr Row ROWS[CommandTarget::lastFixedCommand] = {
    { "Style...", "Create a new style", 0, 0 },
    { "Program...", "Create a new program", 0, 0 },
    { "Preset...", "Create a new preset", 0, 0 },
    { "Bank...", "Create a new bank", 0, 0 },
    { "Song...", "Create a new song", 0, 0 },
    { "Lyrics...", "Create a new lyrics", 0, 0 },
    { "Audio...", "Create a new audio recording", 0, 0 },
    { "Midi...", "Create a new midi recording", 0, 0 },
    { "Pattern...", "Create a new chords pattern", 0, 0 },
    { "Style...", "Open an existing style", 0, 0 },
    { "Song...", "Open an existing song", 0, 0 },
    { "Recording...", "Open an existing recording", 0, 0 },
    { "Save", "Save current file", 's', CMD },
    { "Save", "Save current file", 's', CMD | ALT },
    { "Search...", "Search Resources", 'f', CMD },
    { "Create...", "Create Bundle", 0, 0 },
    { "Import...", "Import Bundle", 0, 0 },
    { "Downloads Manager...", "Downloads Manager", 0, 0 },
    { "Exit", "Exit Vantelo", 'q', CMD },
    { "Undo", "Undo last action", 'z', CMD },
    { "Redo", "Redo last action", 'z', CMD | SHIFT },
    { "Auxiliary Window...", "Auxiliary Window", 'u', CMD },
    { "Detach Lyrics Viewer", "Lyrics Viewer Window", 'l', CMD },
    { "Controller", "Arranger controller visible", 'c', CMD | ALT },
    { "Virtual Keyboard", "Arranger virtual keyboard visible", 'k', CMD | ALT },
    { "Mixer", "Arranger mixer visible", 'm', CMD | ALT },
    { "Play/Stop", "Toggle play/stop", ' ', 0 },
    { "Melody Ranges...", "Edit Melody Ranges", 0, 0 },
    { "Reset", "Reset Audio Engine", 0, 0 },
    { "Scan(Fast)", "Scan defined directories for new plug-ins", 0, 0 },
    { "Re-scan(Slow)", "Reset existing list and rescan for plug-ins", 0, 0 },
    { "Re-scan", "Reset existing list and rescan for soundfonts", 0, 0 },
    { "Replace...", "Replace Instruments", 0, 0 },
    { "Midi Panic", "Midi Panic", 0, 0 },
    { "Settings...", "Settings", 0, 0 },
    { "Documentation...", "Documentation", 0, 0 },
    { "Quick Start Guide...", "Quick Start Guide", 0, 0 },
    { "About...", "About", 0, 0 },
};

// Caption and enabled flag are decided together, so the menu text cannot disagree with whether the
// command is available.
struct SaveRule
{
    juce::String caption;
    bool enabled;
};

// Caption and state of Save (13) or Save As (14) for the module in front.
SaveRule saveRule(bool saveAs, CommandTarget::State const& s)
{
    // Shared answer for nothing to save; Save As also shows the bare "Save" then.
    SaveRule const plain { "Save", false };
    auto const named = [](juce::String const& fileName) { return "Save " + fileName; };
    switch (s.selected)
    {
        case CommandTarget::Module::arranger:
            if (saveAs)
                return { "Save Preset As...", true };
            // Presets can be saved whether changed or not: a file name "Jazz" gives "Save Jazz",
            // an empty one gives "Save Preset...".
            return { s.presetFileName.isNotEmpty() ? named(s.presetFileName) : juce::String("Save Preset..."), true };
        case CommandTarget::Module::styleEditor:
            if (!s.hasStyle)
                return plain;
            if (saveAs)
                return { "Save As...", true };
            // Save needs unsaved changes, whereas Save As above needs just an open style. The song
            // branch follows the same pattern.
            return s.styleModified ? SaveRule { named(s.styleFileName), true } : plain;
        case CommandTarget::Module::songEditor:
            if (!s.hasSong)
                return plain;
            if (saveAs)
                return { "Save As...", true };
            return s.songChanged ? SaveRule { named(s.songFileName), true } : plain;
        case CommandTarget::Module::none:
        case CommandTarget::Module::other:
            break;
    }
    return plain;
}

bool isEnabled(int id, CommandTarget::State const& s)
{
    using C = CommandTarget;
    // arrangerStopped and arrangerPlaying are separate flags, not opposites. While a pad still
    // sounds after a stop, both can be true: a new style is then allowed, but settings stay
    // disabled.
    switch (id)
    {
        case C::newStyle: return s.arrangerStopped && (s.arrangerTab || s.styleEditorTab);
        case C::newSong: return s.arrangerStopped && (s.arrangerTab || s.songEditorTab);
        case C::newProgram:
        case C::newPreset:
        case C::newBank:
        case C::newLyrics:
        case C::newPattern:
        case C::openRecording:
        case C::melodyRanges: return s.arrangerTab;
        case C::newAudio: return s.arrangerTab && !s.audioRecording;
        case C::newMidi: return s.arrangerTab && !s.midiArmed;
        case C::openStyle: return s.arrangerTab || s.styleEditorTab;
        case C::openSong: return s.arrangerTab || s.songEditorTab;
        case C::save: return saveRule(false, s).enabled;
        case C::saveAs: return saveRule(true, s).enabled;
        // Undo history alone is not enough; an editor page must also be in front.
        case C::undo: return (s.selected == C::Module::styleEditor || s.selected == C::Module::songEditor) && s.canUndo;
        case C::redo: return (s.selected == C::Module::styleEditor || s.selected == C::Module::songEditor) && s.canRedo;
        case C::bundleCreate:
        case C::bundleImport:
        case C::downloadsManager:
        case C::scanFast:
        case C::rescanSlow:
        case C::rescanSoundFonts:
        case C::replaceInstruments:
        case C::settings: return !s.arrangerPlaying;
        case C::audioReset: return s.audioEngineInitialised && !s.arrangerPlaying;
        // Commands without a case are available in every state, so a new command that needs a
        // condition must get its own case.
        default: return true;
    }
}

bool isTicked(int id, CommandTarget::State const& s)
{
    switch (id)
    {
        case CommandTarget::arrangerController: return s.controllerVisible;
        case CommandTarget::arrangerVirtualKeyboard: return s.virtualKeyboardVisible;
        case CommandTarget::arrangerMixer: return s.mixerVisible;
        default: return false;
    }
}
} // namespace command_table

//==============================================================================
CommandTarget::CommandTarget() = default;

CommandTarget::~CommandTarget()
{
    // Both detachments must happen here, while the members still exist. The MenuBarModel base is
    // destroyed after m_commandManager and must no longer be registered with it.
    setApplicationCommandManagerToWatch(nullptr);
    // m_menuBarLookAndFeel is declared after m_pMenuBar and so is destroyed first; the bar must
    // let go of it beforehand.
    if (m_pMenuBar != nullptr)
        m_pMenuBar->setLookAndFeel(nullptr);
}

juce::ApplicationCommandTarget* CommandTarget::getNextCommandTarget()
{
    auto* component = commandComponent();
    // The search starts at the parent, so the component itself is never returned as its own next
    // target.
    for (auto* c = component != nullptr ? component->getParentComponent() : nullptr; c != nullptr; c = c->getParentComponent())
        if (auto* target = dynamic_cast<juce::ApplicationCommandTarget*>(c))
            return target;
    return nullptr;
}

void CommandTarget::getAllCommands(juce::Array<juce::CommandID>& ids)
{
    for (int id = 1; id <= lastFixedCommand; ++id)
        ids.add(id);
    // Unassigned slots are left out but keep their number: with the default first id 39, index 0
    // is 39 and index 411 is 450.
    for (int i = 0; i < KeyboardMap::SIZE; ++i)
        if (m_keyboardMap.m_assigned[static_cast<size_t>(i)] != 0)
            ids.add(m_keyboardMap.m_firstCommandId + i);
}

void CommandTarget::getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    describe(id, info, state(), m_keyboardMap);
}

void CommandTarget::describe(juce::CommandID id, juce::ApplicationCommandInfo& info, State const& state, KeyboardMap const& map)
{
    if (id >= map.m_firstCommandId)
    {
        // Registered by the keyboard map with its own caption and key; only reported active here.
        auto const index = id - map.m_firstCommandId;
        // The size test must come first, as it keeps ids past the map from reading beyond the
        // array. Such ids, and unassigned ones, leave info untouched.
        if (index < KeyboardMap::SIZE && map.m_assigned[static_cast<size_t>(index)] != 0)
            info.setActive(true);
        return;
    }
    // Guards the table lookup below against zero, negative ids and any gap between the fixed
    // commands and the map's first id.
    if (id < 1 || id > lastFixedCommand)
    {
        info.flags |= juce::ApplicationCommandInfo::dontTriggerVisualFeedback;
        return;
    }
    auto const& row = command_table::ROWS[id - 1];
    juce::String caption = row.caption;
    if (id == save || id == saveAs)
        caption = command_table::saveRule(id == saveAs, state).caption;
    else if (id == lyricsViewerWindow && state.lyricsWindowOpen)
        caption = "Attach Lyrics Viewer";

    // setInfo overwrites all flags with the 0 passed here, so the active, ticked and feedback
    // flags have to be set after it.
    info.setInfo(caption, row.description, "Menu", 0);
    // The key code decides, not the modifiers: play/stop has the space key with modifiers 0 and
    // still gets its shortcut.
    if (row.keyCode != 0)
        info.addDefaultKeypress(row.keyCode, juce::ModifierKeys(row.modifiers));
    info.setActive(command_table::isEnabled(id, state));
    info.setTicked(command_table::isTicked(id, state));
    // Added with |= to keep the disabled and ticked bits just set; it stops the menu bar flashing
    // when a shortcut runs the command.
    info.flags |= juce::ApplicationCommandInfo::dontTriggerVisualFeedback;
}

bool CommandTarget::perform(InvocationInfo const&)
{
    // What the commands do belongs to the menus' owner; until then nothing runs.
    return false;
}

juce::StringArray CommandTarget::getMenuBarNames()
{
    // No names means no top-level menus. An override that returns names must also supply
    // getMenuForIndex, whose index is the position in this list.
    return {};
}

juce::PopupMenu CommandTarget::getMenuForIndex(int, juce::String const&)
{
    return {};
}

void CommandTarget::menuItemSelected(int, int)
{
    // Menu items are commands: the command manager runs them.
}
} // namespace vantelo::ui
