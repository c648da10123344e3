#pragma once

#include "kormi/Highlander.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace vantelo
{
class AudioSource;
class MidiInputDevices;
} // namespace vantelo

namespace vantelo::ui
{
/*  The settings window: a tree of pages on the left, the selected page on the right,
    "OK", "Cancel" and "Apply" at the bottom. Pages are made when their node is first
    selected and kept, in creation order, until the window closes; "OK" and "Apply"
    validate and apply the kept pages in that order and stop at the first that refuses.

    Window::show() opens it modally without blocking, after holding the engines still
    (MIDI panic, audio device closed, sources detached, controllers off the MIDI input);
    its close callback saves the settings and re-applies them to the engines in a fixed
    order. The engines are reached through SettingsComponent::Engines, so that tests
    record the sequences. Message thread only.
*/
class SettingsComponent : public juce::Component, public Highlander<SettingsComponent>, public juce::Button::Listener
{
public:
    /** The page interface. A page reads its options when built and writes them only in apply(). */
    class Base : public juce::Component
    {
    public:
        /** The id of the page's tree node. */
        virtual int id() const = 0;
        /** Whether the edits may be applied; a page that refuses tells the performer why itself. */
        virtual bool validate() const { return true; }
        /** A kept page is shown again. */
        virtual void update() {}
        /** Writes the edits into the settings; the flag is true for "Apply", false for "OK". */
        virtual void apply(bool fromApply) = 0;
    };

    class TreeItem;
    struct FilesManager;
    struct SoundDevices;
    struct Modules;
    struct UserInterface;
    struct Plugins;
    class DebuggingLogger;

    /*  What the window does to the engines when it opens and closes, in the order of the
        sequences (see Window::show). The live implementation calls the application's
        engines where they exist; tests record the calls.
    */
    class Engines
    {
    public:
        virtual ~Engines() = default;
        // opening
        virtual void midiPanic() = 0;
        virtual void clearFade() = 0;
        virtual void releaseChordKeys() = 0;
        virtual void detachControllers() = 0;
        virtual void disposeAudio() = 0;
        virtual bool hasMidiOutputs() = 0;
        virtual void holdAudioNotifications(bool hold) = 0;
        virtual void removeAudioFromSettings() = 0;
        /** The root whose children are detached while the window is open; null: none. */
        virtual AudioSource* audioRoot() = 0;
        /** The MIDI inputs rebuilt at opening; null: none. */
        virtual MidiInputDevices* inputs() = 0;
        // closing
        virtual void initialiseMidiOutputs() = 0;
        virtual void initialiseAudio() = 0;
        virtual void resetInstrumentBrowser() = 0;
        virtual void reapplyLyricsFont() = 0;
        virtual bool isArrangerPageSelected() = 0;
        virtual void rebuildMixers() = 0;
        virtual void midiClockFromXml() = 0;
        virtual void resetCursorTypes() = 0;
        /** Adds the audio engine to the settings listeners unless it is there. */
        virtual void addAudioToSettings() = 0;
        virtual void resetControllers() = 0;
        virtual void attachControllersAtFront() = 0;
        virtual void readSoundfonts() = 0;
        virtual void adaptRemote() = 0;

        /** The application's engines. */
        static Engines& live();
    };

    class Window
    {
    public:
        /*  Opens the dialog ("Settings", 800 x 530, resizable) and returns at once.
            Opening, in order: MIDI panic, fade cleared, chord keys released, controllers
            off the MIDI input, audio device closed, whether MIDI outputs are open noted,
            audio notifications held, the audio engine off the settings listeners, the
            root's sources detached (one destroyed meanwhile is dropped), the MIDI inputs
            rebuilt from option 20, the component built and shown.
            Closing (any result), in order: save when modified, hold released, MIDI
            outputs then audio initialised, the instrument browser rebuilt when the
            outputs appeared or went, for result 0 the inputs closed, the lyrics font
            re-read and the inputs opened, the mixers rebuilt (arranger page selected),
            the clock re-read, cursor types reset, the audio engine listening again
            (once), controllers rebuilt and put first (arranger page selected), the
            SoundFont list re-read, the remote option applied, the sources attached again.
        */
        static void show(Engines* engines = nullptr);

        /*  Step 11 of the opening: closes every input, then one entry per input present
            (in the driver's order), enabled with its stored role when option 20 names its
            identifier, else disabled with role 1; then opens the enabled ones.
        */
        static void rebuildMidiInputs(MidiInputDevices& inputs);

        /** Runs the closing sequence; show() installs it as the dialog's callback. */
        struct State;
        static void close(std::shared_ptr<State> const& state, int result);
    };

    /** Ids of the groups and pages of the tree. */
    enum Ids
    {
        ROOT = 0,
        RESOURCES = 1,
        STYLES = 2,
        SOUND_DEVICES = 13,
        AUDIO = 14,
        MIDI = 15,
        PLUGINS = 16,
        MODULES = 22,
        MIDI_CONTROLS = 24,
        KEYBOARD_MAP = 25,
        CLOCK = 26,
        USER_INTERFACE = 28,
        DEBUGGING = 35,
        LOGGER = 36,
        ID_COUNT = 37,
    };

    /** The page names, indexed by id. */
    static std::array<char const*, ID_COUNT> const kNames;

    /** Makes a page of an id in place of the table's (a test's probe pages); a null page: the table's. */
    using PageFactory = std::function<std::unique_ptr<Base>(int id)>;

    /** extra (may be null) is asked first for every page made. */
    explicit SettingsComponent(PageFactory extra = {});
    ~SettingsComponent() override;

    /** The tree of "Item" value trees ("id"); group 35 only while option 0 is 1 or more. */
    static juce::ValueTree createTree();
    /** Makes the page of an id ("create" column of the page table); null for groups and pages not built yet. */
    static std::unique_ptr<Base> createPage(int id);

    /** Shows the page of a tree id: kept pages again after update(), new ones made; groups empty the area. */
    void setActive(int id);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    /** The validate-then-apply walk of "OK" and "Apply": false when a page refused. */
    bool applyPages(bool fromApply);

    Base* activePage() const noexcept { return m_pActive; }
    std::vector<std::unique_ptr<Base>> const& keptPages() const noexcept { return m_pages; }

    juce::TreeView m_tree;
    juce::ValueTree m_root;
    std::unique_ptr<TreeItem> m_pRootItem;
    Base* m_pActive = nullptr;
    std::vector<std::unique_ptr<Base>> m_pages;
    juce::TextButton m_ok { "OK" };
    juce::TextButton m_cancel { "Cancel" };
    juce::TextButton m_apply { "Apply" };

    /** Ends the modal state of the hosting dialog; tests without a dialog replace it. */
    std::function<void(int)> m_exitModal;

private:
    PageFactory m_extraPages;
};

/*  One node of the page tree, over an "Item" value tree. Creating the node of the id
    selected last selects it and shows its page; the id is remembered for the life of
    the program.
*/
class SettingsComponent::TreeItem : public juce::TreeViewItem
{
public:
    explicit TreeItem(juce::ValueTree tree);

    int id() const { return (int) m_tree.getProperty("id"); }

    bool mightContainSubItems() override { return m_tree.getNumChildren() > 0; }
    juce::String getUniqueName() const override;
    void itemOpennessChanged(bool isNowOpen) override;
    void paintItem(juce::Graphics& g, int width, int height) override;
    void itemClicked(juce::MouseEvent const&) override;
    /** Creates the children of an open node (again after a close), selecting the remembered one. */
    void fill();

    juce::ValueTree m_tree;
    /** The node selected last; starts on "Styles". */
    static inline int m_selectedId = STYLES;
};
} // namespace vantelo::ui
