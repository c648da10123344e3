#pragma once

#include "kormi/Highlander.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <memory>

namespace vantelo::ui
{
/*  The application's command target: lists and describes the fixed commands 1 to 38 and
    the keyboard map's dynamic commands 39 to 450, and carries the command manager and the
    menu bar. Message thread only.

    The rules read the application's state through state(), which the main component
    fills from the engines and its pages; describe() is the whole table over such a
    snapshot, so the rules can be checked without the application.
*/
class CommandTarget : public juce::ApplicationCommandTarget,
                      public Highlander<CommandTarget>,
                      public juce::MenuBarModel
{
public:
    enum CommandId : int
    {
        newStyle = 1, newProgram, newPreset, newBank, newSong, newLyrics, newAudio, newMidi, newPattern,
        openStyle, openSong, openRecording,
        save, saveAs,
        search,
        bundleCreate, bundleImport, downloadsManager,
        exitApp,
        undo, redo,
        auxiliaryWindow, lyricsViewerWindow,
        arrangerController, arrangerVirtualKeyboard, arrangerMixer,
        playStop,
        melodyRanges,
        audioReset,
        scanFast, rescanSlow, rescanSoundFonts,
        replaceInstruments,
        midiPanic,
        settings,
        documentation, quickStartGuide, about,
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

    /** What the rules read, taken at the moment the command manager asks. */
    struct State
    {
        Module selected = Module::none;
        bool arrangerStopped = true;   // play state is "stopped"
        bool arrangerPlaying = false;  // isPlaying(true): playing or a pad still playing
        bool arrangerTab = false;      // the pages' own "selected" flags
        bool styleEditorTab = false;
        bool songEditorTab = false;
        bool audioRecording = false;
        bool midiArmed = false;
        bool audioEngineInitialised = false;
        bool lyricsWindowOpen = false;
        juce::String presetFileName;   // empty: the preset has no file
        bool hasStyle = false;
        bool styleModified = false;
        juce::String styleFileName;
        bool hasSong = false;
        bool songChanged = false;
        juce::String songFileName;
        bool canUndo = false;
        bool canRedo = false;
        bool controllerVisible = false;      // option 118
        bool virtualKeyboardVisible = false; // option 119
        bool mixerVisible = false;           // option 120
    };

    /*  The keyboard map's share of the command ids: function index i owns the id
        m_firstCommandId + i, and m_assigned[i] is set while that command is registered
        with a key.
    */
    struct KeyboardMap
    {
        static constexpr int SIZE = 412;
        int32_t m_firstCommandId = lastFixedCommand + 1;
        std::array<uint8_t, SIZE> m_assigned {};
    };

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
    static void describe(juce::CommandID id, juce::ApplicationCommandInfo& info, State const& state, KeyboardMap const& map);

    std::unique_ptr<juce::MenuBarComponent> m_pMenuBar;
    juce::LookAndFeel_V4 m_menuBarLookAndFeel;
    juce::ApplicationCommandManager m_commandManager;
    KeyboardMap m_keyboardMap;

protected:
    /** The conditions now; the default is everything stopped and nothing selected. */
    virtual State state() const { return {}; }
    /** The component whose ancestors are searched for the next target; null: none. */
    virtual juce::Component* commandComponent() { return nullptr; }

private:
    JUCE_DECLARE_NON_COPYABLE(CommandTarget)
};
} // namespace vantelo::ui
