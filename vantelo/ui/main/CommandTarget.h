#pragma once

#include "kormi/Highlander.h"
#include "vantelo/ui/main/ViewServices.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/ui/main/KeyboardMapController.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace ombrix::ipc
{
class client;
} // namespace ombrix::ipc

namespace vantelo
{
class Style;
class AudioSource;
class Track;
} // namespace vantelo

namespace kormi::ui
{
class ModalWindow;
} // namespace kormi::ui

namespace vantelo::ui
{
/*  The menu bar's look: the bar in the header colour with the engines' status inked at
    its right (the audio engine's rate and block while it is initialised, else the MIDI
    outputs), titles highlighted while hovered or open. Both read the engines when the bar
    paints (message thread); the MIDI outputs under the MIDI engine's device lock.
*/
class LookAndFeelMenuBar : public juce::LookAndFeel_V4
{
public:
    static constexpr float STATUS_FONT_HEIGHT = 12.0f;
    static constexpr int STATUS_INSET = 7;
    static constexpr int UNDERLINE_EXTRA = 10;

    /** "Audio Engine: 48.0kHz - 512smpls" */
    static juce::String audioStatus(double sampleRate, int blockSize);
    /** "Midi Engine: No Output Device", "Midi Engine: A", "Midi Engine: A +2" */
    static juce::String midiStatus(int outputs, juce::String const& firstName);
    /** Before the MIDI outputs while the audio engine has no device open. */
    static constexpr char const* NO_AUDIO_DEVICE = "No Audio Device Open - ";
    /** The status of the live engines. */
    static juce::String status();

    void drawMenuBarBackground(juce::Graphics& g, int width, int height, bool isMouseOverBar,
                               juce::MenuBarComponent& bar) override;
    void drawMenuBarItem(juce::Graphics& g, int width, int height, int itemIndex, juce::String const& itemText,
                         bool isMouseOverItem, bool isMenuOpen, bool isMouseOverBar,
                         juce::MenuBarComponent& bar) override;
};

/*  The application's command target: lists, describes and performs the fixed commands 1
    to 38 and the keyboard map's dynamic commands 39 to 450, builds the menus, and carries
    the command manager, the menu bar and the keyboard map. Message thread only.

    The rules read the application's state through state(), which the main component
    fills from the engines and its pages; describe() is the whole table over such a
    snapshot, so the rules can be checked without the application.

    Commands whose views come with later parts of the application perform through the
    handler slots (m_handlers) those parts fill; while a command's slot is empty the
    command is greyed. File choosers and the browser go through services().
*/
class CommandTarget : public juce::ApplicationCommandTarget, public Highlander<CommandTarget>, public juce::MenuBarModel
{
public:
    enum CommandId : int
    {
        newStyle = 1,
        newProgram,
        newPreset,
        newBank,
        newSong,
        newLyrics,
        newAudio,
        newMidi,
        newPattern,
        openStyle,
        openSong,
        openRecording,
        save,
        saveAs,
        search,
        bundleCreate,
        bundleImport,
        downloadsManager,
        exitApp,
        undo,
        redo,
        auxiliaryWindow,
        lyricsViewerWindow,
        arrangerController,
        arrangerVirtualKeyboard,
        arrangerMixer,
        playStop,
        melodyRanges,
        audioReset,
        scanFast,
        rescanSlow,
        rescanSoundFonts,
        replaceInstruments,
        midiPanic,
        settings,
        documentation,
        quickStartGuide,
        about,
        lastFixedCommand = about
    };

    /** The page in front, as the command rules tell them apart. */
    enum class Module
    {
        none,
        arranger,
        styleEditor,
        songEditor,
        other
    };

    /** The application's state as the rules read it, taken at the moment the command manager asks. */
    struct State
    {
        Module selected = Module::none;
        bool arrangerStopped = true; // play state is "stopped"
        bool arrangerPlaying = false; // isPlaying(true): playing or a pad still playing
        bool arrangerTab = false; // the pages' own "selected" flags
        bool styleEditorTab = false;
        bool songEditorTab = false;
        bool audioRecording = false;
        bool midiArmed = false;
        bool audioEngineInitialised = false;
        bool lyricsWindowOpen = false;
        juce::String presetFileName; // empty: the preset has no file
        bool hasStyle = false;
        bool styleModified = false;
        juce::String styleFileName;
        bool hasSong = false;
        bool songChanged = false;
        juce::String songFileName;
        bool canUndo = false;
        bool canRedo = false;
        bool controllerVisible = false; // option 118
        bool virtualKeyboardVisible = false; // option 119
        bool mixerVisible = false; // option 120
        /** Bit id set: the command's handler slot is empty, so it is greyed. */
        uint64_t unhandled = 0;
    };

    using KeyboardMap = KeyboardMapFlags;

    /** The undo history of an editor page. */
    struct History
    {
        std::function<bool()> canUndo, canRedo;
        std::function<void()> undo, redo;
    };

    /** The actions of views that later parts of the application bring. */
    struct Handlers
    {
        // New 1 to 6 and 9, each given the folder of its kind's directory option.
        std::function<void(juce::File const&folder)> newStyle, newProgram, newPreset, newBank, newSong, newLyrics,
            newPattern;
        // Open song and recording, given the chosen file (their explorers' setFile(file, false)).
        std::function<void(juce::File const&file)> openSong, openRecording;
        // Save and Save As on the arranger page (the preset dialog).
        std::function<void()> savePreset;
        // The style editor's save: to target, or to the style's own file when target is empty.
        std::function<void(std::shared_ptr<Style> const& style, juce::File const& target)> saveStyle;
        // The song editor: its song file (empty: none), its text, and its write (null: the own file).
        std::function<juce::File()> songFile;
        std::function<juce::CodeDocument*()> songDocument;
        std::function<void(juce::File const* target)> writeSong;
        History styleHistory;
        std::function<void()> search, createBundle, importBundle, downloads, melodyRanges, replaceInstruments, settings;
    };

    /** What a file chooser is asked (the services' request). */
    using FileRequest = ViewServices::FileRequest;
    static constexpr char const* QUICK_START_URL = "https://vantelo.app/quick-start";

    CommandTarget();
    ~CommandTarget() override;

    // juce::ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands(juce::Array<juce::CommandID>& ids) override;
    void getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info) override;
    bool perform(InvocationInfo const& info) override;

    // juce::MenuBarModel
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex(int topLevelMenuIndex, juce::String const& menuName) override;
    void menuItemSelected(int menuItemID, int topLevelMenuIndex) override;

    /** Fills info for id from the table under state (see getCommandInfo for what each range gets). */
    static void describe(juce::CommandID id, juce::ApplicationCommandInfo& info, State const& state,
                         KeyboardMap const& map);

    /*  Opens the definition dialog of a new recording in folder: kind 0 audio (the audio
        recorder starts on OK), 1 MIDI (the MIDI recorder is enabled first and gets its
        file on OK, or is disabled again on Cancel); any other kind does nothing. Returns
        once the dialog is shown. The bool has no effect.
    */
    static void newRecording(juce::File const& folder, int kind, bool unused = false);

    /*  "Replace Instruments" (the handler of command 33; the command's own name is its
        id): opens the dialog and, after OK, replaces the chosen sources' instruments
        under the progress window "Replacing Instruments..." (Cancel stops between two
        sources). Returns once the dialog is shown.
    */
    static void runReplaceInstruments();

    /*  Saving (CommandTargetSaving.cpp). saveStyle writes a style: to target when one is given
        (Save As, at once); else to its own file, never over a protected ".pmid" one (the
        user is offered another name), and for a style of an earlier version or another
        maker's only after the backup question, whose Yes copies the file to "<file>.bk"
        first. done runs after a write that went through that question and succeeded.
        The style is held until every question has been answered. True when the style was
        written before the call returned (false after a refusal, a failure, or while the
        protected style's question waits).
    */
    static bool saveStyle(std::shared_ptr<Style> style, juce::File const* target, std::function<void()> done,
                          ViewServices& services = ViewServices::of(nullptr));
    /** The preset definition dialog over the running preset; OK writes it. The bool has no effect. */
    static void savePreset(bool unused, ViewServices& services = ViewServices::of(nullptr));
    /** The preset definition dialog in embedded mode; OK stores the running preset in memory n of the style. */
    static void saveStylePreset(int n, ViewServices& services = ViewServices::of(nullptr));
    /** Rewrites one chunk of the style's file in place; a refusal is shown in a box naming the file. */
    static bool writeStyleChunk(Style const& style, bool presets);
    /*  The file a Save As writes for a chosen one: as chosen when its extension is one of
        the kind's, else with the kind's first extension appended ("Groove2" becomes
        "Groove2.mid"). A file of that new name that exists already is replaced only
        after Yes to the overwrite question; No gives an empty file (nothing is written).
    */
    static juce::File withKindExtension(juce::File const& chosen, Resource::Type kind);
    /** Shows that a file could not be written (a box naming it, without waiting). */
    static void tellNotWritten(juce::File const& file);

    /*  The New commands (CommandTargetNew.cpp). Each opens its kind's definition dialog
        over a new object or a file in folder and, on OK, finishes what the dialog does not
        do itself: the style becomes the arranger's (or a pad, type 15 or ticked), the
        preset is written, the bank becomes active, the lyrics open in the viewer, the song
        in the song editor. The program dialog writes on its own and needs no completion.
        Named create*: the command ids newStyle to newPattern name the commands themselves.
        The dialogs are shown (resizable) by services, which outlives them; by default the
        main component's.
    */
    static void createStyle(juce::File const& folder, Resource::Type type, int padSlot = -1,
                            ViewServices& services = ViewServices::of(nullptr));
    /** The program dialog over a copy of source's program; it starts on source's own program file unless that one is protected (".pjson"). */
    static void createProgram(juce::File const& folder, AudioSource* source);
    static void createPreset(juce::File const& folder, ViewServices& services = ViewServices::of(nullptr));
    static void createBank(juce::File const& folder, ViewServices& services = ViewServices::of(nullptr));
    static void createLyrics(juce::File const& folder, ViewServices& services = ViewServices::of(nullptr));
    static void createSong(juce::File const& folder, ViewServices& services = ViewServices::of(nullptr));
    static void createPattern(juce::File const& folder, ViewServices& services = ViewServices::of(nullptr));
    /*  A new style as a pad: written, loaded into slot (-1: the first free one) and opened
        in the style editor in pad mode; "Cannot Create Pad" when every slot is busy.
    */
    static void newStyleProcesedAsPad(std::shared_ptr<Style> style, int slot);
    /** Switches the style editor to its pads view and activates style's open document, if any. */
    static void showPadDocument(std::shared_ptr<Style> const& style);
    /** Brings the lyrics viewer into view: its detached window to the front, else the LYRICS tab. */
    static void showLyricsViewer();
    static constexpr char const* NO_PAD_SLOT_TEXT =
        "Cannot create new pad as there is no available spot to assign in order to preview while editing.\nPlease clear a spot or explicitly select \"New\" from the pad itself.";

    /** Opens the documentation; logs "Failed to launch help" when no browser starts. */
    static void showHelp(ViewServices& services = ViewServices::of(nullptr));

    /** Import Bundle: asks the services for a ".vbnl" file, then importBundleFile(). */
    void importBundle();
    /*  Installs a bundle file: a question when its folder exists (overwrite) or an
        installed bundle has its name (keep both or replace), the unpacking under a
        progress window, a message on failure; on success each resource browser's root
        is rebuilt and, when SoundFonts arrived, the SoundFonts are scanned again. The
        questions are blocking boxes of services (by default the main component's), which
        also name the sampler's client (samplerClient).
    */
    static void importBundleFile(juce::File const& file, ViewServices& services = ViewServices::of(nullptr));

    /** The state with what the handler slots add (undo histories, the song, greyed commands). */
    State currentState() const;

    std::unique_ptr<juce::MenuBarComponent> m_pMenuBar;
    LookAndFeelMenuBar m_menuBarLookAndFeel;
    juce::ApplicationCommandManager m_commandManager;
    KeyboardMapController m_keyboardMap { m_commandManager };
    Handlers m_handlers;

protected:
    /** The conditions now; the default is everything stopped and nothing selected. */
    virtual State state() const { return {}; }
    /** The component whose ancestors are searched for the next target; null: none. */
    virtual juce::Component* commandComponent() { return nullptr; }
    /** The choosers, the browser and the questions the commands ask: those of commandComponent(). */
    virtual ViewServices& services() { return ViewServices::of(commandComponent()); }
    /** Hands an opened style to the styles explorer (setFile(file, false)); the main component's. */
    virtual void openStyleFile(juce::File const&) {}

private:
    // perform() by menu: each performs a command of its menu and answers false for another id.
    bool performFile(juce::CommandID id, State const& s);
    bool performEdit(juce::CommandID id, State const& s);
    bool performView(juce::CommandID id);
    bool performArranger(juce::CommandID id);
    bool performTools(juce::CommandID id);
    bool performHelp(juce::CommandID id);
    /** Open Style, Song or Recording: the chooser, then the chosen file to its page. */
    void performOpen(juce::CommandID id);
    /** Save and Save As of the page in front (s.selected). */
    void performSave(juce::CommandID id, State const& s);

    JUCE_DECLARE_NON_COPYABLE(CommandTarget)
};
} // namespace vantelo::ui
