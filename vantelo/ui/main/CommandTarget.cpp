/*
 * Turns a command id into a caption, an enabled state and an action. currentState() takes the
 * snapshot from state() and adds what the handlers know; describe() turns it into command info
 * through the row table and the rule functions, and perform() offers the id to one group method
 * after another until one claims it. Ids from 1 to lastFixedCommand are fixed commands, and ids
 * from the keyboard map's base upwards belong to that map. Menus hold command ids, so their text
 * and state come from the same description. The menu bar's look at the end draws the engine status
 * beside the menus.
 */
#include "vantelo/ui/main/CommandTarget.h"

#include <spdlog/spdlog.h>
#include "kormi/ui/MsgBox.h"
#include "kormi/ui/uidef.h"
#include "vantelo/bundles/BundleImport.h"
#include "vantelo/ui/main/ConfirmFileOverwrite.h"
#include "vantelo/bundles/Bundles.h"
#include "vantelo/resources/Folders.h"
#include "kormi/IShowProgressAsync.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/midi/MidiEngine.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Style.h"
#include "vantelo/ui/main/AboutComponent.h"
#include "vantelo/ui/main/AuxiliaryWindow.h"
#include "vantelo/ui/viewers/LyricsViewer.h"
#include "vantelo/ui/browsers/AudioTreeComponent.h"
#include "vantelo/ui/browsers/BankTreeComponent.h"
#include "vantelo/ui/browsers/InstrumentTreeComponent.h"
#include "vantelo/ui/browsers/LyricsTreeComponent.h"
#include "vantelo/ui/browsers/PadTreeComponent.h"
#include "vantelo/ui/browsers/PatternTreeComponent.h"
#include "vantelo/ui/browsers/PresetTreeComponent.h"
#include "vantelo/ui/browsers/SongTreeComponent.h"
#include "vantelo/ui/browsers/StyleTreeComponent.h"

namespace vantelo::ui
{
namespace
{
namespace command_table
{
// The command modifier is the Command key on macOS and Ctrl on other platforms, so one table
// serves them all.
constexpr int CMD = juce::ModifierKeys::commandModifier;
constexpr int ALT = juce::ModifierKeys::altModifier;
constexpr int SHIFT = juce::ModifierKeys::shiftModifier;

// The part of a fixed command that does not depend on the state. Position in the table is tied to
// the id: id 13 reads ROWS[12], the first Save row. An id inserted in the middle needs its row at
// the same place, otherwise the commands after it show their neighbour's caption and key.
struct Row
{
    char const* caption;
    char const* description;
    int keyCode; // 0: no default key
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

struct SaveRule
{
    juce::String caption;
    bool enabled;
};

// Caption and state of Save (13) or Save As (14) for the module in front.
SaveRule saveRule(bool saveAs, CommandTarget::State const& s)
{
    // The answer when there is nothing to save: no style or song is loaded, Save finds it
    // unmodified, or the module in front has no saving of its own.
    SaveRule const plain { "Save", false };
    auto const named = [](juce::String const& fileName) { return "Save " + fileName; };
    switch (s.selected)
    {
        // Presets have no modified test, so both commands stay enabled here. With the preset file
        // "Waltz.yaml" the caption is "Save Waltz.yaml"; with an empty name it is "Save
        // Preset...".
        case CommandTarget::Module::arranger:
            if (saveAs)
                return { "Save Preset As...", true };
            return { s.presetFileName.isNotEmpty() ? named(s.presetFileName) : juce::String("Save Preset..."), true };
        case CommandTarget::Module::styleEditor:
            if (!s.hasStyle)
                return plain;
            // Tested before the modified flag: an unchanged style can still be written under
            // another name. The song case keeps the same order.
            if (saveAs)
                return { "Save As...", true };
            return s.styleModified ? SaveRule { named(s.styleFileName), true } : plain;
        case CommandTarget::Module::songEditor:
            if (!s.hasSong)
                return plain;
            if (saveAs)
                return { "Save As...", true };
            return s.songChanged ? SaveRule { named(s.songFileName), true } : plain;
        case CommandTarget::Module::none:
        case CommandTarget::Module::other: break;
    }
    return plain;
}

// Judges by the snapshot alone; describe() also switches off commands whose handler is empty. An
// id without a case of its own, such as playStop or exitApp, is enabled, so a new command that
// depends on the state needs a case here.
bool isEnabled(int id, CommandTarget::State const& s)
{
    using C = CommandTarget;
    switch (id)
    {
        // arrangerStopped and arrangerPlaying are separate fields of the snapshot. Creating a
        // style or song asks for the first, while the tool commands below ask for the second to be
        // false, so one should not be swapped for the other without checking how state() fills
        // them.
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
        // The history flags count for the two editors alone, so the module is tested as well.
        // Playback is deliberately absent from this rule: performEdit() answers that case with a
        // message, which a disabled command could not show.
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
        default: return true;
    }
}

// Ticks belong to the three arranger panels, which are switched on and off; the other commands are
// plain actions.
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
} // namespace

//==============================================================================
CommandTarget::CommandTarget() = default;

CommandTarget::~CommandTarget()
{
    // The links are cut while both ends still exist. The MenuBarModel base would also let go of
    // the command manager in its own destructor, but that runs after this class's members are
    // gone. The menu bar must likewise stop using its look and feel before that object is
    // destroyed.
    m_commandManager.removeListener(&m_keyboardMap);
    setApplicationCommandManagerToWatch(nullptr);
    if (m_pMenuBar != nullptr)
        m_pMenuBar->setLookAndFeel(nullptr);
}

juce::ApplicationCommandTarget* CommandTarget::getNextCommandTarget()
{
    // The search starts at the parent, so the component itself is not offered as its own next
    // target. Without a component, or with no command target above it, the result is null and the
    // chain ends here.
    auto* component = commandComponent();
    for (auto* c = component != nullptr ? component->getParentComponent() : nullptr; c != nullptr;
         c = c->getParentComponent())
        if (auto* target = dynamic_cast<juce::ApplicationCommandTarget*>(c))
            return target;
    return nullptr;
}

void CommandTarget::getAllCommands(juce::Array<juce::CommandID>& ids)
{
    // The fixed ids are listed whether or not they are enabled at the moment; getCommandInfo()
    // reports that separately.
    for (int id = 1; id <= lastFixedCommand; ++id)
        ids.add(id);
    // Functions without an assignment are left out. The list is as fresh as the call, so an
    // assignment made afterwards is missing until the commands are collected again.
    for (int i = 0; i < KeyboardMap::SIZE; ++i)
        if (m_keyboardMap.m_assigned[static_cast<size_t>(i)] != 0)
            ids.add(m_keyboardMap.m_baseCommandId + i);
}

void CommandTarget::getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    describe(id, info, currentState(), m_keyboardMap);
}

// Works on its arguments alone and reads no member state, so the same snapshot and map give the
// same description. getCommandInfo() passes a snapshot taken for that one call.
void CommandTarget::describe(juce::CommandID id, juce::ApplicationCommandInfo& info, State const& state,
                             KeyboardMap const& map)
{
    // Tested before the fixed range, because these ids have no row in the table. The map's base
    // has to lie above lastFixedCommand; otherwise the fixed commands from the base upwards would
    // be taken for keyboard functions.
    if (id >= map.m_baseCommandId)
    {
        // Registered by the keyboard map with its own caption and key; only reported active here.
        auto const index = id - map.m_baseCommandId;
        if (index < KeyboardMap::SIZE && map.m_assigned[static_cast<size_t>(index)] != 0)
            info.setActive(true);
        return;
    }
    // Catches ids below 1 and any gap between the fixed commands and the map's base. Without it,
    // id - 1 would index outside the table.
    if (id < 1 || id > lastFixedCommand)
    {
        info.flags |= juce::ApplicationCommandInfo::dontTriggerVisualFeedback;
        return;
    }
    auto const& row = command_table::ROWS[id - 1];
    juce::String caption = row.caption;
    // Three commands take their caption from the state, and the row's text is replaced. With a
    // modified style "Waltz.mid" in the style editor, Save reads "Save Waltz.mid"; once the style
    // is unmodified it reads "Save" and is disabled.
    if (id == save || id == saveAs)
        caption = command_table::saveRule(id == saveAs, state).caption;
    else if (id == lyricsViewerWindow && state.lyricsWindowOpen)
        caption = "Attach Lyrics Viewer";

    info.setInfo(caption, row.description, "Menu", 0);
    if (row.keyCode != 0)
        info.addDefaultKeypress(row.keyCode, juce::ModifierKeys(row.modifiers));
    // Both tests must pass: the state rule and the presence of a handler. unhandled is a bit set
    // indexed by id, so bit 13 stands for Save. The one is widened to 64 bits before the shift
    // because the table has 38 rows, and shifting a 32-bit value by 32 or more is undefined.
    info.setActive(command_table::isEnabled(id, state) && (state.unhandled & (uint64_t(1) << id)) == 0);
    info.setTicked(command_table::isTicked(id, state));
    // Keeps the menu bar from flashing when the command is run by its key.
    info.flags |= juce::ApplicationCommandInfo::dontTriggerVisualFeedback;
}

namespace
{
namespace command_dispatch
{
/** The folder a "New" command offers: its directory option, taken as an absolute path. */
juce::File folderOf(unsigned option)
{
    // juce::File expects an absolute path, so an empty or relative option becomes an empty File
    // instead of being passed to the constructor. The "New" handlers therefore have to accept a
    // folder that is File().
    auto const text = Settings::getString(option);
    return juce::File::isAbsolutePath(text) ? juce::File(text) : juce::File();
}

void toggle(unsigned option)
{
    // Writes the opposite of the option's present value. Without a settings manager the option
    // stays as it is and the command has no effect.
    if (auto* manager = Highlander<Settings::Manager>::instance())
        manager->setValue(option, !Settings::getBool(option));
}

juce::String patternsOf(Resource::Type kind)
{
    // Builds the chooser's filter, with a semicolon between patterns. The extensions have to bring
    // their own dot: ".mid" and ".sty" give "*.mid;*.sty", while "mid" would give "*mid".
    juce::StringArray extensions;
    Resource::supportedFileExtensions(kind, extensions);
    juce::StringArray patterns;
    for (auto const& extension : extensions)
        patterns.add("*" + extension);
    return patterns.joinIntoString(";");
}

constexpr int OPEN_FLAGS = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
constexpr int SAVE_FLAGS = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                           | juce::FileBrowserComponent::warnAboutOverwriting;

void refuseWhilePlaying(bool isUndo)
{
    kormi::ui::MsgBox::Options options;
    options.flags = kormi::ui::MsgBox::Options::OK | 0x10000;
    kormi::ui::MsgBox::show("Arranger Is Playing",
                            isUndo ? "Cannot Undo while the Arranger is playing"
                                   : "Cannot Redo while the Arranger is playing",
                            options, nullptr);
}

juce::File styleFolder(std::shared_ptr<Style> const& style)
{
    // Reads through the pointer at once, so the caller must have ruled out a null style, as
    // performSave() does.
    return style->m_file.getParentDirectory();
}

/** Calls f with args when it is set (an empty handler slot does nothing). */
template <class F, class... Args>
void runIfSet(F const& f, Args&&... args)
{
    if (f)
        f(std::forward<Args>(args)...);
}
} // namespace command_dispatch
} // namespace

// Makes sure a saved file carries an extension of its kind. A name that already has a supported
// one is returned unchanged, and so is any name when the kind lists no extensions. An empty File
// means that the user refused to overwrite, and callers must then write nothing.
juce::File CommandTarget::withKindExtension(juce::File const& chosen, Resource::Type kind)
{
    juce::StringArray extensions;
    Resource::supportedFileExtensions(kind, extensions);
    for (auto const& extension : extensions)
        if (chosen.hasFileExtension(extension))
            return chosen;
    // Needed before extensions[0] is used below: with an empty list there is no extension to add.
    if (extensions.isEmpty())
        return chosen;
    // The chooser asked about the typed name only: the name it becomes is asked about here.
    auto const file = chosen.withFileExtension(chosen.getFileExtension() + extensions[0]);
    return confirmFileOverwrite(file) ? file : juce::File();
}

void CommandTarget::importBundle()
{
    // The callback captures the services and not this, so it does not depend on the command target
    // still being there when the user answers. The services object itself has to outlive the
    // chooser. A cancelled chooser delivers an empty File, which is ignored.
    auto& asked = services();
    asked.chooseFile({ "Import Bundle",
                       {},
                       "*.vbnl",
                       juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles },
                     [&asked](juce::File const& chosen) {
                         if (chosen != juce::File())
                             importBundleFile(chosen, asked);
                     });
}

// Settles the target folder and any clash with the user first, then runs the import, reports a
// failure and refreshes the browsers. Since the questions come before run(), leaving at one of
// them means that the import has not been started.
void CommandTarget::importBundleFile(juce::File const& file, ViewServices& services)
{
    using kormi::ui::MsgBox;
    auto const message = [](juce::String const& title, juce::String const& text) {
        MsgBox::Options options;
        options.flags = MsgBox::Options::OK | MsgBox::Options::MEDIUM;
        MsgBox::show(title, text, options, nullptr);
    };
    // The toolkit's question has three buttons; the third (and closing the box) ends the import.
    int const questionFlags = MsgBox::Options::YES_NO_CANCEL | MsgBox::Options::MEDIUM;
    auto const question = [&services](juce::String const& title, juce::String const& text, juce::String const& first,
                                      juce::String const& second) {
        MsgBox::Options options;
        options.flags = questionFlags;
        options.caption1 = first;
        options.caption2 = second;
        return services.ask(title, text, options);
    };

    BundleImport import;
    import.m_file = file;
    import.m_pSamplerClient = services.samplerClient();
    import.m_name = BundleImport::readName(file);
    auto const folder = BundleImport::folderFor(file, BundleImport::bundlesFolder());
    if (folder == juce::File())
    {
        message("Import Failed", "Not a valid Vantelo bundle");
        return;
    }
    auto const* registry = Highlander<Bundles>::instance();
    // A clash of folders is tested before a clash of names. When the target folder itself is
    // taken, the choice is to replace it or to stop; when just the name is taken by a bundle in
    // another folder, both can stay. The name test needs the registry and is skipped without one.
    if (folder.exists())
    {
        if (question("Bundle Exists", "This bundle already exists in bundles directory.\n\nOverwrite?", "Yes", "No")
            != 1)
            return;
        import.m_replace = folder;
    }
    else if (registry != nullptr)
    {
        if (auto const same = BundleImport::folderNamed(import.m_name, *registry); same != juce::File())
        {
            auto const answer =
                question("Bundle Exists",
                         "A bundle with that name already exists in bundles directory.\n\nWhat would you like to do?",
                         "Keep Both", "Replace");
            // Answer 1 is the first button, Keep Both, and changes the name of the bundle coming
            // in; answer 2 is Replace and marks the existing folder. Anything else returns before
            // the import runs.
            if (answer == 1)
                import.m_name = BundleImport::keepBothName(import.m_name, *registry);
            else if (answer == 2)
                import.m_replace = same;
            else
                return;
        }
    }

    // The lambda holds import by reference and its results are read straight afterwards, so this
    // step depends on run() returning only when the work has ended.
    IShowProgressAsync::run("Importing Bundle...", false, [&import](IProgress* progress) { import.run(progress); });
    // Tested before m_error, so a bundle that could not be deleted gets its own message and not
    // the general one.
    if (import.m_replaceFailed)
    {
        message("Error", "Could not delete the existing bundle");
        return;
    }
    if (import.m_error.isNotEmpty())
    {
        message("Import Failed", import.m_error);
        return;
    }
    // Reached only after an import without errors. All nine browsers are reset, whatever the
    // bundle contained; one that has not been created has a null instance and is skipped.
    auto const reset = [](FileTreeComponentBase* browser) {
        if (browser != nullptr)
            browser->resetRootItem();
    };
    reset(Highlander<StyleTreeComponent>::instance());
    reset(Highlander<PadTreeComponent>::instance());
    reset(Highlander<PresetTreeComponent>::instance());
    reset(Highlander<InstrumentTreeComponent>::instance());
    reset(Highlander<SongTreeComponent>::instance());
    reset(Highlander<AudioTreeComponent>::instance());
    reset(Highlander<LyricsTreeComponent>::instance());
    reset(Highlander<PatternTreeComponent>::instance());
    reset(Highlander<BankTreeComponent>::instance());
    // Uses the same arguments as the Re-scan command for soundfonts, and only when the import
    // installed some, so other bundles do not cause a scan.
    if (import.m_soundFontsInstalled)
        if (auto* plugins = Highlander<PluginsManager>::instance())
            plugins->scan("SF", true);
}

// Completes the snapshot from state() with facts that come from the handlers. getCommandInfo() and
// perform() both start here, so a command's description and its action follow the same view of the
// program.
CommandTarget::State CommandTarget::currentState() const
{
    auto s = state();
    auto const& h = m_handlers;
    // Sets the command's bit when its handler slot is empty, which describe() turns into a
    // disabled entry. New audio, new MIDI and open style are not listed below because they run
    // methods of this class instead of a handler. A new command backed by a handler should be
    // added to the list.
    auto const missing = [&s](int id, bool empty) {
        if (empty)
            s.unhandled |= uint64_t(1) << id;
    };
    missing(newStyle, !h.newStyle);
    missing(newProgram, !h.newProgram);
    missing(newPreset, !h.newPreset);
    missing(newBank, !h.newBank);
    missing(newSong, !h.newSong);
    missing(newLyrics, !h.newLyrics);
    missing(newPattern, !h.newPattern);
    missing(openSong, !h.openSong);
    missing(openRecording, !h.openRecording);
    missing(search, !h.search);
    missing(bundleCreate, !h.createBundle);
    missing(bundleImport, !h.importBundle);
    missing(downloadsManager, !h.downloads);
    missing(melodyRanges, !h.melodyRanges);
    missing(replaceInstruments, !h.replaceInstruments);
    missing(settings, !h.settings);

    // Save, undo and redo mean something different in each module, so their handlers are checked
    // for the module in front. Save and Save As share one handler there and are therefore marked
    // together.
    switch (s.selected)
    {
        case Module::arranger:
            missing(save, !h.savePreset);
            missing(saveAs, !h.savePreset);
            break;
        case Module::styleEditor:
            missing(save, !h.saveStyle);
            missing(saveAs, !h.saveStyle);
            // The query and the action must both be set before the query is called. The order
            // matters: the tests stop at the first empty slot, so an empty function is not called,
            // and undo is not offered when there is nothing to carry it out.
            s.canUndo = h.styleHistory.canUndo && h.styleHistory.undo && h.styleHistory.canUndo();
            s.canRedo = h.styleHistory.canRedo && h.styleHistory.redo && h.styleHistory.canRedo();
            break;
        case Module::songEditor:
        {
            // For a song these fields are overwritten with what the handlers report. Without a
            // songFile handler, or with an empty file, hasSong is false and saveRule() disables
            // both saves. The document may be null on its own: the song then counts as unchanged,
            // with no history.
            auto const file = h.songFile ? h.songFile() : juce::File();
            auto* document = h.songDocument ? h.songDocument() : nullptr;
            s.hasSong = file != juce::File();
            s.songFileName = file.getFileName();
            s.songChanged = document != nullptr && document->hasChangedSinceSavePoint();
            s.canUndo = document != nullptr && document->getUndoManager().canUndo();
            s.canRedo = document != nullptr && document->getUndoManager().canRedo();
            missing(save, !h.writeSong);
            missing(saveAs, !h.writeSong);
            break;
        }
        case Module::none:
        case Module::other: break;
    }
    return s;
}

// The result says whether the id was recognised, not whether anything happened. A fixed command
// with an empty handler still returns true, while an unassigned keyboard function or an unknown id
// returns false.
bool CommandTarget::perform(InvocationInfo const& info)
{
    auto const id = info.commandID;
    if (id >= m_keyboardMap.m_baseCommandId)
    {
        // The keyboard map's listener has run the function already.
        auto const function = id - m_keyboardMap.m_baseCommandId;
        return function < KeyboardMap::SIZE && m_keyboardMap.m_assigned[static_cast<size_t>(function)] != 0;
    }
    if (id < 1 || id > lastFixedCommand)
        return false;

    // Every fixed command counts as performed, whether or not its group acted.
    auto const s = currentState();
    // Each group returns false for an id it does not own, and the chain stops at the first that
    // returns true. An id must therefore be claimed by one group; if two had it, the later one
    // would never see it. The file and edit groups share one snapshot, so they judge by the same
    // moment.
    if (!performFile(id, s) && !performEdit(id, s) && !performView(id) && !performArranger(id) && !performTools(id))
        performHelp(id);
    return true;
}

bool CommandTarget::performFile(juce::CommandID id, State const& s)
{
    using namespace command_dispatch;
    auto const& h = m_handlers;
    switch (id)
    {
        // The handlers receive a folder to offer, not a file. An empty slot is passed over, yet
        // the id still counts as claimed by this group.
        case newStyle: runIfSet(h.newStyle, folderOf(Settings::Id::styles_directory)); break;
        case newProgram: runIfSet(h.newProgram, folderOf(Settings::Id::programs_directory)); break;
        case newPreset: runIfSet(h.newPreset, folderOf(Settings::Id::presets_directory)); break;
        case newBank: runIfSet(h.newBank, folderOf(Settings::Id::banks_directory)); break;
        case newSong: runIfSet(h.newSong, folderOf(Settings::Id::songs_directory)); break;
        case newLyrics: runIfSet(h.newLyrics, folderOf(Settings::Id::lyrics_directory)); break;
        case newAudio: newRecording(folderOf(Settings::Id::audio_directory), 0); break;
        case newMidi: newRecording(folderOf(Settings::Id::styles_directory), 1); break;
        case newPattern: runIfSet(h.newPattern, folderOf(Settings::Id::patterns_directory)); break;
        case openStyle:
        case openSong:
        case openRecording: performOpen(id); break;
        case save:
        case saveAs: performSave(id, s); break;
        case search: runIfSet(h.search); break;
        case bundleCreate: runIfSet(h.createBundle); break;
        case bundleImport: runIfSet(h.importBundle); break;
        case downloadsManager: runIfSet(h.downloads); break;
        case exitApp:
            // Sends the request through the application's systemRequestedQuit(), so its own
            // override can ask about unsaved work or delay the exit, instead of ending the message
            // loop here.
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
            break;
        default: return false;
    }
    return true;
}

void CommandTarget::performOpen(juce::CommandID id)
{
    using namespace command_dispatch;
    // Anything that is neither openStyle nor openSong is treated as a recording, so the caller
    // must pass one of the three open ids. The kind sets both the starting folder and the file
    // filter.
    auto const kind = id == openStyle ? Resource::Style : id == openSong ? Resource::Song : Resource::Audio;
    FileRequest request { id == openStyle  ? "Open Style"
                          : id == openSong ? "Open Song"
                                           : "Open Audio",
                          Resource::workingDirectory(kind), patternsOf(kind), OPEN_FLAGS };
    services().chooseFile(request, [this, id](juce::File const& chosen) {
        // Nothing when cancelled, or when the window went while the chooser was open.
        if (chosen == juce::File() || Highlander<CommandTarget>::instance() != this)
            return;
        // The handlers are tested when the answer arrives, not when the command was given, because
        // they may have been cleared while the chooser was open.
        if (id == openStyle)
            openStyleFile(chosen);
        else if (id == openSong && m_handlers.openSong)
            m_handlers.openSong(chosen);
        else if (id == openRecording && m_handlers.openRecording)
            m_handlers.openRecording(chosen);
    });
}

// Saves whatever the module in front edits. Save writes at once, while Save As opens a chooser and
// finishes in its callback, which checks again that this target and the handler still exist. The
// arranger ignores the difference and runs savePreset for both.
void CommandTarget::performSave(juce::CommandID id, State const& s)
{
    using namespace command_dispatch;
    auto const& h = m_handlers;
    switch (s.selected)
    {
        case Module::arranger: runIfSet(h.savePreset); break;
        case Module::styleEditor:
        {
            auto* arranger = Highlander<Arranger>::instance();
            auto* preset = arranger != nullptr ? arranger->preset() : nullptr;
            // Holds a shared pointer, and the Save As callback captures a copy. The style that was
            // current when the command was given stays alive and is the one written, even if the
            // arranger has moved to another style by the time the user answers.
            auto const style = preset != nullptr ? preset->m_pStyle : nullptr;
            if (style == nullptr || !h.saveStyle)
                break;
            if (id == save)
            {
                // Save passes an empty File, Save As the chosen one; the handler tells the two
                // apart by that.
                h.saveStyle(style, {});
                break;
            }
            services().chooseFile({ "Save your style", styleFolder(style), "*.mid", SAVE_FLAGS },
                                  [this, style](juce::File const& chosen) {
                                      if (chosen == juce::File() || Highlander<CommandTarget>::instance() != this
                                          || !m_handlers.saveStyle)
                                          return;
                                      if (auto const file = withKindExtension(chosen, Resource::Style);
                                          file != juce::File())
                                          m_handlers.saveStyle(style, file);
                                  });
            break;
        }
        case Module::songEditor:
        {
            if (!h.writeSong)
                break;
            if (id == save)
            {
                // A null pointer stands for a plain Save. Save As passes the address of the chosen
                // file instead.
                h.writeSong(nullptr);
                break;
            }
            // Without a song file the chooser is given the parent directory of an empty File, so
            // the lack of a handler does not stop Save As here.
            auto const songFile = h.songFile ? h.songFile() : juce::File();
            services().chooseFile({ "Save your song", songFile.getParentDirectory(), "*.yaml", SAVE_FLAGS },
                                  [this](juce::File const& chosen) {
                                      if (chosen == juce::File() || Highlander<CommandTarget>::instance() != this
                                          || !m_handlers.writeSong)
                                          return;
                                      // The file lives just as long as this if statement, so
                                      // writeSong must copy it if it needs it after returning. An
                                      // empty File, from a refused overwrite, skips the write.
                                      if (auto const file = withKindExtension(chosen, Resource::Song);
                                          file != juce::File())
                                          m_handlers.writeSong(&file);
                                  });
            break;
        }
        case Module::none:
        case Module::other: break;
    }
}

// Claims undo and redo in any case, even when nothing can be done. Playback is checked first, so
// neither history is touched while the arranger plays and the user is told why. In other modules
// than the two editors the command has no effect.
bool CommandTarget::performEdit(juce::CommandID id, State const& s)
{
    using namespace command_dispatch;
    if (id != undo && id != redo)
        return false;
    auto const& h = m_handlers;
    if (s.arrangerPlaying)
        refuseWhilePlaying(id == undo);
    else if (s.selected == Module::styleEditor)
        runIfSet(id == undo ? h.styleHistory.undo : h.styleHistory.redo);
    else if (s.selected == Module::songEditor)
        if (auto* document = h.songDocument ? h.songDocument() : nullptr)
        {
            if (id == undo)
                document->undo();
            else
                document->getUndoManager().redo();
        }
    return true;
}

bool CommandTarget::performView(juce::CommandID id)
{
    using namespace command_dispatch;
    switch (id)
    {
        case auxiliaryWindow:
            // An open window is brought to the front. A new one needs no pointer here: it shows
            // itself in its constructor and deletes itself when closed.
            if (auto* window = Highlander<AuxiliaryWindow>::instance())
                window->toFront(true);
            else
                new AuxiliaryWindow();
            break;
        case lyricsViewerWindow:
            // One command works as a switch: deleting the open window attaches the viewer again,
            // and creating one detaches it. This matches the caption that describe() picks from
            // lyricsWindowOpen.
            if (auto* window = LyricsViewer::Window::instance())
                delete window;
            else
                new LyricsViewer::Window();
            break;
        case arrangerController: toggle(Settings::Id::arranger_keyboard_visible); break;
        case arrangerVirtualKeyboard: toggle(Settings::Id::arranger_controller_visible); break;
        case arrangerMixer: toggle(Settings::Id::arranger_mixer_visible); break;
        default: return false;
    }
    return true;
}

bool CommandTarget::performArranger(juce::CommandID id)
{
    using namespace command_dispatch;
    switch (id)
    {
        case playStop:
            // Without an arranger the command does nothing but is still claimed, so the later
            // groups do not see it.
            if (auto* arranger = Highlander<Arranger>::instance())
            {
                if (arranger->isPlaying(false))
                    arranger->stop();
                else
                    arranger->play();
            }
            break;
        case melodyRanges: runIfSet(m_handlers.melodyRanges); break;
        default: return false;
    }
    return true;
}

bool CommandTarget::performTools(juce::CommandID id)
{
    using namespace command_dispatch;
    auto* arranger = Highlander<Arranger>::instance();
    switch (id)
    {
        case audioReset:
            // The panic is sent before the engine is reset, and each step is skipped on its own
            // when its object does not exist.
            if (arranger != nullptr)
                arranger->midiPanic();
            // Reset works through its lifetime. The object is the whole body of the if, so it is
            // constructed and destroyed right here, before the break.
            if (Highlander<AudioEngine>::instance() != nullptr)
                AudioEngine::Reset reset;
            break;
        case scanFast:
        case rescanSlow:
        case rescanSoundFonts:
            // One call covers three commands. Scan(Fast) passes "ALL_NO_SF" and false,
            // Re-scan(Slow) passes "ALL_NO_SF" and true, and the soundfont Re-scan passes "SF" and
            // true. The flag is what separates a full rescan from a search for new plug-ins.
            if (auto* plugins = Highlander<PluginsManager>::instance())
                plugins->scan(id == rescanSoundFonts ? "SF" : "ALL_NO_SF", id != scanFast);
            break;
        case replaceInstruments: runIfSet(m_handlers.replaceInstruments); break;
        case midiPanic:
            if (arranger != nullptr)
                arranger->midiPanic();
            break;
        case settings: runIfSet(m_handlers.settings); break;
        default: return false;
    }
    return true;
}

// Last in the chain. perform() ignores its result, so a fixed id that no group knows ends here
// without effect.
bool CommandTarget::performHelp(juce::CommandID id)
{
    switch (id)
    {
        case documentation: showHelp(services()); break;
        case quickStartGuide: services().launchUrl(juce::URL(QUICK_START_URL)); break;
        case about: AudioStyleWindow::show(); break;
        default: return false;
    }
    return true;
}

void CommandTarget::showHelp(ViewServices& services)
{
    // A failed launch is written to the log and not shown to the user. The services come in as an
    // argument, so the page can be opened without a command target.
    if (!services.launchUrl(getHelpUrl({})))
        spdlog::error("Failed to launch help");
}

//==============================================================================
// Menus

juce::StringArray CommandTarget::getMenuBarNames()
{
    // The order is tied to the case numbers in getMenuForIndex(): "File" is 0 and "Help" is 5. A
    // menu added or moved here needs the same change there.
    return { "File", "Edit", "View", "Arranger", "Tools", "Help" };
}

// Builds the menu anew on each call, so entries can depend on the current state. An index outside
// 0 to 5 gives an empty menu.
juce::PopupMenu CommandTarget::getMenuForIndex(int topLevelMenuIndex, juce::String const&)
{
    auto* commands = &m_commandManager;
    // Adds ids and no text: the command manager supplies the caption, key, tick and enabled state
    // for each entry, and later runs the command when it is chosen.
    auto const items = [commands](std::initializer_list<int> ids) {
        juce::PopupMenu menu;
        for (auto const id : ids)
            menu.addCommandItem(commands, id);
        return menu;
    };
    juce::PopupMenu menu;
    switch (topLevelMenuIndex)
    {
        case 0:
        {
            auto newMenu = items({ newStyle, newProgram, newBank, newPreset, newLyrics, newSong });
            newMenu.addSubMenu("Recording", items({ newAudio, newMidi }));
            newMenu.addCommandItem(commands, newPattern);
            // addSubMenu() takes the menu by value, so newMenu has to be complete before this
            // point; entries added to it later would not show.
            menu.addSubMenu("New", newMenu);
            menu.addSubMenu("Open", items({ openStyle, openSong }));
            menu.addCommandItem(commands, save);
            // Left out while the arranger tab is in front: there Save and Save As run the same
            // savePreset handler, so a second entry would add nothing.
            if (!currentState().arrangerTab)
                menu.addCommandItem(commands, saveAs);
            menu.addSeparator();
            menu.addCommandItem(commands, search);
            menu.addCommandItem(commands, downloadsManager);
            menu.addSubMenu("Bundles", items({ bundleCreate, bundleImport }));
            menu.addSeparator();
            menu.addCommandItem(commands, exitApp);
            break;
        }
        case 1: menu = items({ undo, redo }); break;
        case 2:
            menu.addSubMenu("Arranger", items({ arrangerController, arrangerVirtualKeyboard, arrangerMixer }));
            menu.addCommandItem(commands, auxiliaryWindow);
            menu.addCommandItem(commands, lyricsViewerWindow);
            break;
        case 3: menu = items({ playStop, melodyRanges }); break;
        case 4:
            menu.addSubMenu("Audio Engine", items({ audioReset }));
            menu.addSubMenu("Plugins", items({ scanFast, rescanSlow }));
            menu.addSubMenu("Soundfonts", items({ rescanSoundFonts }));
            menu.addSubMenu("Instruments", items({ replaceInstruments }));
            menu.addCommandItem(commands, midiPanic);
            menu.addSeparator();
            menu.addCommandItem(commands, settings);
            break;
        case 5:
            menu = items({ documentation, quickStartGuide });
            menu.addSeparator();
            menu.addCommandItem(commands, about);
            break;
        default: break;
    }
    return menu;
}

void CommandTarget::menuItemSelected(int, int)
{
    // Menu items are commands: the command manager runs them.
}

//==============================================================================
// The menu bar's look

juce::String LookAndFeelMenuBar::audioStatus(double sampleRate, int blockSize)
{
    // The rate is shown in kHz with one decimal. A rate of 44100 with blocks of 512 gives "Audio
    // Engine: 44.1kHz - 512smpls".
    return "Audio Engine: " + juce::String(static_cast<float>(sampleRate / 1000.0), 1) + "kHz - "
           + juce::String(blockSize) + "smpls";
}

juce::String LookAndFeelMenuBar::midiStatus(int outputs, juce::String const& firstName)
{
    // Names the first output and counts the rest. Three outputs starting with "Synth" give "Midi
    // Engine: Synth +2", and a single one gives "Midi Engine: Synth". A count of zero or less
    // ignores the name.
    if (outputs <= 0)
        return "Midi Engine: No Output Device";
    return "Midi Engine: " + firstName + (outputs > 1 ? " +" + juce::String(outputs - 1) : juce::String());
}

juce::String LookAndFeelMenuBar::status()
{
    // A running audio engine takes the whole line, and the MIDI outputs are then not shown. They
    // appear when the engine is missing or not initialised, with the missing device named first if
    // the engine object exists.
    if (auto* audio = Highlander<AudioEngine>::instance(); audio != nullptr && audio->isInitialised())
        return audioStatus(audio->getSampleRate(), audio->getBlockSize());
    // Said once, before the MIDI outputs: without a device nothing sounds and Play waits.
    juce::String const noDevice = Highlander<AudioEngine>::instance() != nullptr ? NO_AUDIO_DEVICE : "";
    int outputs = 0;
    juce::String first;
    if (auto* midi = Highlander<MidiEngine>::instance())
        // Under the device lock: an output closing on another thread is not read half gone.
        outputs = midi->forEachDevice(nullptr, [&first](MidiEngine::Device& device) {
            if (first.isEmpty())
                first = device.info().name;
        });
    return noDevice + midiStatus(outputs, first);
}

void LookAndFeelMenuBar::drawMenuBarBackground(juce::Graphics& g, int width, int height, bool, juce::MenuBarComponent&)
{
    g.fillAll(kormi::ui::Constants::Color::TAB_HEADER);
    // Read at paint time, so a change in the engines becomes visible with the next repaint of the
    // bar.
    auto const text = status();
    juce::Font const font(STATUS_FONT_HEIGHT);
    // Rounded up to whole pixels, so a fraction of the text's width is not cut from the underline.
    auto const w = static_cast<int>(std::ceil(font.getStringWidthFloat(text)));
    g.setColour(juce::Colours::whitesmoke);
    // The left edge is counted back from the right because the text is right-aligned. In a bar
    // 1000 wide with text 200 wide, the line starts at 783, on the bottom pixel row.
    g.fillRect(width - w - 17, height - 1, w + UNDERLINE_EXTRA, 1);
    g.setFont(font);
    // The insets are taken off both sides. On a very narrow or low bar the subtraction would go
    // below zero, so the size is held at 0.
    g.drawFittedText(text, STATUS_INSET, STATUS_INSET, juce::jmax(width - 2 * STATUS_INSET, 0),
                     juce::jmax(height - 2 * STATUS_INSET, 0), juce::Justification::centredRight, 1);
}

void LookAndFeelMenuBar::drawMenuBarItem(juce::Graphics& g, int width, int height, int itemIndex,
                                         juce::String const& itemText, bool isMouseOverItem, bool isMenuOpen, bool,
                                         juce::MenuBarComponent& bar)
{
    // An open menu keeps its title highlighted after the mouse has moved off the title and into
    // the entries.
    if (isMouseOverItem || isMenuOpen)
        g.fillAll(kormi::ui::Constants::Color::SELECTION_MENU);
    g.setColour(juce::Colours::white);
    g.setFont(getMenuBarFont(bar, itemIndex, itemText));
    g.drawFittedText(itemText, 0, 0, width, height, juce::Justification::centred, 1);
}
} // namespace vantelo::ui
