#pragma once

#include "ombrix/PluginProcessor.h"
#include "ombrix/ui/Foreground.h"
#include "ombrix/ui/InstrumentComponent.h"
#include "ombrix/ui/SamplingComponent.h"
#include "ombrix/ui/TextButtonWithIcon.h"
#include "ombrix/ui/skin.h"

#include "kormi/ui/StretchableContainer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace ombrix
{
class Chain;
struct VoicesRecorder;
} // namespace ombrix

namespace ombrix::ui
{
/*  The plug-in's editor window: toolbar on top, the instrument view and the sampling
    view (one of them or both, stacked), the keyboard at the bottom, the overlay and the
    tiny text field above everything.

    Editors of several plug-in instances share the tooltip window and the entity
    defaults table: the first editor creates them (reading "entities_defaults.json"),
    the last destroys them. Posted steps hold a safe pointer and do nothing once the
    editor is gone. Message thread only.
*/
class PluginEditor : public juce::AudioProcessorEditor,
                     public PluginProcessor::Listener,
                     public SamplingComponent::Listener,
                     public skin::Listener
{
public:
    class Toolbar;
    class KeyListener;

    /*  On the editor's top-level component (the host's wrapper around it, or the editor
        itself): a key with Ctrl, Alt or Command that nothing in the window took goes to
        the host's link, when there is one, for the host application's shortcuts. Keys
        walk up from the focused component, or start at the top when none has the focus,
        so only the top sees them all. */
    class HostKeys : public juce::KeyListener
    {
    public:
        bool keyPressed(juce::KeyPress const& key, juce::Component* origin) override;
    };

    explicit PluginEditor(PluginProcessor& owner);
    ~PluginEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void setScaleFactor(float scale) override;
    /** Moves the host keys' listener to the new top-level component. */
    void parentHierarchyChanged() override;

    void onInstrumentChanged(std::shared_ptr<Instrument> instrument) override;
    /** The instrument view selected another layer: the sampling view follows. */
    void onLayerSelected();
    void onSelectedNoteNumberChanged(int note) override;
    void onSkinChanged() override;

    /** The instruments library on the overlay; closable only with an instrument. */
    void showInstrumentsLibrary();
    /** The samples-maps library: a chosen map replaces (mode 0) or joins (mode 1) the
        selected layer's maps. Its columns are kept for the next opening. */
    void showSamplingLibrary(int mode);
    /** What a chosen instrument file does: read as the processor's state. */
    void loadInstrument(juce::File const& file);
    /** What a chosen samples map does to the selected layer (mode as above). */
    void addSamplesMap(juce::File const& file, int mode);
    /** The lines of the "Missing Resources" message for the files that do not exist. */
    static juce::String missingResources(std::vector<juce::File> const& samplesMaps,
                                         std::vector<juce::File> const& samples);

    /** Shows the tiny text field over target (at least 160 wide, centred on it). */
    void showTinyTextInput(juce::Component* target, juce::String const& text,
                           std::function<void(juce::String const&)> onDone);

    /** The chain being edited: the selected layer's per-note (insert) chain of the
        selected note on a percussion instrument, else of entry 0; null without an
        instrument or a selected layer. */
    Chain* getSelectedChain(bool insert);
    /** Appends the chains being edited: on a percussion instrument one per selected
        note, else chain 0 (insert chains when insert is set). */
    void getSelectedChains(std::vector<Chain*>& out, bool insert = false);

    /** 1 instrument view, 2 sampling view, 3 both; the same mode again does nothing. */
    void setViewMode(int mode);
    int viewMode() const noexcept { return m_viewMode; }

    /** Live editors. */
    static inline int m_instances = 0;

    static constexpr int WIDTH = 1400;
    static constexpr int HEIGHT = 940;
    static constexpr int MARGIN = 7;
    static constexpr int GAP = 6;
    static constexpr int TOOLBAR_HEIGHT = 26;
    static constexpr int WHITE_KEYS = 75;
    static constexpr int TINY_INPUT_MIN_WIDTH = 160;
    static constexpr int MESSAGE_WIDTH = 360;
    static constexpr int MESSAGE_HEIGHT = 200;
    static constexpr int MISSING_WIDTH = 640;
    static constexpr int MISSING_HEIGHT = 480;
    /** Item height of the editor's menus before the half zoom. */
    static constexpr int MENU_ITEM_HEIGHT = 22;

    /** The skin keys copied into the look-and-feel, by JUCE colour id. */
    struct SkinColour
    {
        int colourId;
        juce::Colour skin::*key;
    };
    static std::array<SkinColour, 20> const& skinColours();

    /** Sizes the editor to the base size under the zoom, keeping its position. */
    void applyZoomedSize();

    PluginProcessor& m_processor;
    kormi::ui::StretchableContainer m_layout;
    Foreground m_overlay;
    Foreground::TinyTextInput m_tinyTextInput;
    InstrumentComponent m_instrumentView;
    SamplingComponent m_samplingView;
    juce::MidiKeyboardComponent* m_pKeyboard = nullptr;
    std::unique_ptr<Toolbar> m_pToolbar;
    std::unique_ptr<KeyListener> m_pKeyListener;
    HostKeys m_hostKeys;
    juce::Component::SafePointer<juce::Component> m_hostKeysOn;
    int m_viewMode = 0;
    std::unique_ptr<juce::XmlElement> m_pSamplingLibraryState;
    /** Layouts run (for tests of "no layout"). */
    int m_layouts = 0;

private:
    /** After a load from a library panel: hides it and lists the files the instrument
        lacks. */
    void reportMissingResources(std::shared_ptr<Instrument> const& instrument);
    void showSelectedLayerSamples(std::shared_ptr<Instrument> const& instrument);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginEditor)
};

/*  The row of seven buttons along the editor's top: library, save menu, the two view
    toggles, zoom menu, script runner and settings. Separators follow buttons 2 and 4.
*/
class PluginEditor::Toolbar : public juce::Component, public juce::Button::Listener
{
public:
    explicit Toolbar(PluginEditor& editor);
    ~Toolbar() override;

    /** Shows the instrument's name on the first button, then lays out and repaints. */
    void update();

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* b) override;

    /** The view mode the two toggles ask for. */
    int requestedViewMode() const;

    /** The zoom menu's percentages. */
    static constexpr std::array<int, 8> ZOOMS { 75, 80, 90, 100, 110, 120, 125, 150 };
    /** Applies zoom percent, stores and saves it, and resizes the editor. */
    void chooseZoom(int percent);
    juce::PopupMenu zoomMenu() const;
    juce::PopupMenu saveMenu() const;
    juce::PopupMenu::Options menuOptions();

    /** Writes map to file; false (logged) when the file cannot be opened or written. */
    bool saveSampling(juce::File const& file, Sounds::Map* map, bool = false);
    /** Saves the instrument to file after the checks and questions (confirmOverwrite:
        an existing file is only overwritten once the user agrees). */
    void saveInstrument(juce::File const& file, bool confirmOverwrite);
    /** Whether a file may be written; replaceable (tests run with every permission). */
    static std::function<bool(juce::File const&)>& writeAccess();
    /** The save-as flows: the save-as panel, then saving to the chosen file. */
    void saveInstrumentAs();
    void saveSamplingAs();
    /** The question about a modified samples map of layer (0-based) before saving the
        instrument to instrumentFile. */
    void askAboutSamplesMap(int layer, std::shared_ptr<Sounds::Map> const& map, juce::File const& instrumentFile);

    /** The settings panel on the overlay; its closing asks about a new samples folder. */
    void showSettings();
    /** What closing the settings does: a new samples folder is asked about. */
    void onSettingsClosed();
    /** Moves the top-level samples files of from to to behind a progress panel and makes
        the settings' folder the library's samples directory. */
    void moveSamples(juce::File const& from, juce::File const& to);
    /** Runs a script file with the plug-in's script host; a failure is logged. */
    static void runScript(juce::File const& file);

    /** The chooser of the script button (replaced by tests). */
    std::function<void(std::function<void(juce::File const&)>)> m_chooseScript;

    PluginEditor& m_editor;
    juce::Font m_font { 13.0f, juce::Font::plain };
    std::array<std::unique_ptr<TextButtonWithIcon>, 7> m_buttons;

    enum Index
    {
        LIBRARY = 0,
        SAVE,
        SAMPLING,
        SPLIT,
        ZOOM,
        JS,
        SETTINGS
    };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Toolbar)
};

/*  F8 opens the inspector, F7 starts or stops the voices recorder of the first layer,
    the space bar starts or stops the audition of the selected sound.

    A stopped recording is closed at once (its file complete); the audio side's
    recorder is kept until the audio thread has dropped its copy and released on the
    message thread, never on the audio thread.
*/
class PluginEditor::KeyListener : public juce::KeyListener, private juce::Timer
{
public:
    explicit KeyListener(PluginEditor& editor);
    ~KeyListener() override;

    bool keyPressed(juce::KeyPress const& key, juce::Component* origin) override;
    bool keyStateChanged(bool isKeyDown, juce::Component* origin) override;

    /** Starts or stops the recording of the first layer; false without a layer. */
    bool toggleRecording();
    bool openInspector();
    /** The audition on a space press. */
    void audition();

    /** Whether the space bar is held (replaced by tests). */
    std::function<bool()> m_isSpaceDown;

    static constexpr int FIFO_SAMPLES = 32768;
    static constexpr int STREAM_BUFFER = 32768;
    static constexpr int INSPECTOR_WIDTH = 480;
    static constexpr int INSPECTOR_HEIGHT = 320;

    struct Recording;

    PluginEditor& m_editor;
    bool m_spaceDown = false;
    std::unique_ptr<Recording> m_recording;
    /** Stopped recorders the audio thread may still hold. */
    std::vector<std::shared_ptr<VoicesRecorder>> m_retired;

private:
    void timerCallback() override;
    void stopRecording();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KeyListener)
};
} // namespace ombrix::ui
