#pragma once

#include "kormi/Highlander.h"
#include "kormi/TimerListener.h"
#include "kormi/ui/uiAudio.h"
#include "kormi/ui/FrameAlignment.h"
#include "kormi/ui/HostComponent.h"
#include "kormi/ui/StretchableContainer.h"
#include "kormi/ui/TabsComponent.h"
#include "kormi/ui/Toolbar.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/control/MidiControllerFunctional.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/ui/viewers/LyricsViewer.h"
#include "vantelo/ui/arranger/ArrangerMixer.h"
#include "vantelo/ui/browsers/InstrumentTreeComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vantelo::ui
{
class ArrangerToolbar;
class FileTreeComponentBase;

/*  The "ARRANGER" tab: the surface the performer plays the arranger on. It stacks the
    upper pane (browsers, console) over the lower pane (controller panel and mixer) with
    a bar between them whose position is kept under "ui::stretchable_arranger", paces
    every animated view of the tab with one 16 ms timer (kormi::TimerListener), builds
    the tab's three mixers and mirrors the arranger's style and lyrics on the tab.

    The page is active while it is the selected main tab (onTabSelected); most reactions
    to the arranger and the settings do nothing while it is not.

    Threads: built, laid out, ticked and destroyed on the message thread. The arranger
    calls its listeners on the thread of the change: onStyleChanged and onLyricsChanged
    hop to the message thread (at once when already there); onPreparePlay and
    onMidiPanic run on the caller's thread and touch only an atomic and the keyboard
    state (which has its own lock).
*/
class ArrangerComponent : public juce::Component,
                          public Highlander<ArrangerComponent>,
                          public Settings::Manager::Listener,
                          public juce::Timer,
                          public Arranger::Listener,
                          public kormi::ui::TabsComponent::Listener,
                          public ArrangerMixer::Operator,
                          public LyricsViewer::Home,
                          public MidiController::Functional::ISelection,
                          public juce::DragAndDropTarget,
                          public InstrumentTreeComponent::Listener,
                          public kormi::ui::Toolbar::Factory
{
public:
    class Button;
    class Buttons;
    class Console;
    class Controller;
    class Lower;
    class MelodyRangesWindow; // MelodyRangesWindow.h
    class Memories;
    class NumpadComponent;
    class SoleViewFocus;
    class VirtualKeyboard;
    class Sections;
    class Upper;

    static constexpr juce::uint32 BACKGROUND = 0xFF26374E;
    static constexpr int MARGIN = 7;
    static constexpr int TIMER_INTERVAL_MS = 16;
    static constexpr int RESTING_INTERVAL_MS = kormi::ui::Leds::Repainter::RESTING_MS;
    static constexpr double INPUT_LIVELY_MS = 1000.0;
    static constexpr char const* SPLIT_KEY = "ui::stretchable_arranger";

    /*  Group colours of the tab's mixers. */
    static constexpr juce::uint32 MASTER_COLOUR = 0xFF1C283C;
    static constexpr juce::uint32 STYLE_COLOUR = 0xFF2F5570;
    static constexpr juce::uint32 PHYSICAL_COLOUR = 0xFF2D516B;
    static constexpr juce::uint32 PADS_COLOUR = 0xFF164150;
    static constexpr juce::uint32 GLOBAL_RETURNS_COLOUR = 0xFF336F70;
    static constexpr juce::uint32 STYLE_RETURNS_COLOUR = 0xFF3E8587;

    /** Bits of ui::mixer_groups_visibility: the lower mixer's groups. */
    enum MixerGroup : int
    {
        STYLE_TRACKS = 1,
        MELODY_SOURCES = 2,
        AUDIO_PLAYBACK = 16,
        PHYSICAL_INPUTS = 32,
        GLOBAL_RETURNS = 64,
        STYLE_RETURNS = 128,
        PADS = 256
    };

    /** The arranger's running preset, or null without a live arranger. */
    static IArranger::Preset* runningPreset()
    {
        auto* a = Highlander<Arranger>::instance();
        return a != nullptr ? a->preset() : nullptr;
    }

    /** Makes one of the tab's mixers (message thread); a maker that is empty or returns null: the mixer view. */
    using MixerMaker = std::function<std::unique_ptr<ArrangerMixer>()>;
    /** A mixer of makeMixer, else the mixer view. */
    static std::unique_ptr<ArrangerMixer> makeMixer(MixerMaker const& makeMixer);

    /** The page whose lower, melody and physical mixers makeMixer makes (empty: the mixer views). */
    explicit ArrangerComponent(MixerMaker const& makeMixer = {});
    ~ArrangerComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Empties and refills the lower mixer and the MELODY and PHYSICAL mixers. */
    void rebuildMixers();
    /** Centres the mixer's 90-pixel strips in its width, or lets them fill it when they do not fit. */
    static void placeStrips(ArrangerMixer& mixer);

    /** Appends a view to the page timer's listeners (once); the page does not own it. */
    void addTimerListener(kormi::TimerListener* listener);
    /** Takes a view out of the page timer's listeners (a view going before the page). */
    void removeTimerListener(kormi::TimerListener* listener);
    std::vector<kormi::TimerListener*> const& timerListeners() const noexcept { return m_timerListeners; }

    // juce::Timer: one tick of every listener, in list order.
    void timerCallback() override;

    // Settings::Manager::Listener: 96, 115 and 116 while active.
    void onPropertyChanged(unsigned int id, juce::var const& value) override;

    // Arranger::Listener
    bool onPreparePlay() override;
    void onStyleChanged(std::shared_ptr<Style> style) override;
    void onLyricsChanged(juce::File const& file) override;
    void onMidiPanic() override;
    /** The toolbar's key-note selector follows (ArrangerToolbar). */
    void onKeyNoteChanged(CTA::KeyNote const& key) override;
    /** The toolbar's "Save" tooltip and key note follow; also called after a preset was saved. */
    void onPresetChanged(IArranger::Preset const* preset) override;

    // kormi::ui::Toolbar::Factory: the page's toolbar (ArrangerToolbar).
    kormi::ui::Toolbar* getToolbar() override;
    ArrangerToolbar& toolbarItems() noexcept { return *m_pToolbar; }

    /*  TabsComponent::Listener (the main tabs). Leaving is refused, with a message box,
        while the arranger or a pad plays, a recording runs or is armed, or melody notes
        are held; otherwise the tempo, transposition and key note are kept and the
        transposition goes to 0. Coming back with the arranger stopped puts the kept
        values back on the running preset (which keeps its file and flags).
    */
    bool onTabChanging(juce::Component* from, juce::Component* to) override;
    void onTabSelected(juce::Component* content) override;

    /*  ArrangerMixer::Operator: before a style track's gain or pan moves on a strip, the
        track stops following the style's "Volume" (or "Pan") events.
    */
    void preChange(AudioSource* source, void const* property) override;

    /*  MidiController::Functional::ISelection (ArrangerSelection.cpp): the controllers,
        the keyboard and the console move through the page. Any thread: the work, and
        every look at the views, happens on the message thread. selectView, selectFile
        and encoderNavigation act only while the page is active.
    */
    enum View : int
    {
        STYLES_VIEW = 0,
        INSTRUMENTS_VIEW = 1,
        PRESETS_VIEW = 2,
        BANKS_VIEW = 3,
        SONGS_VIEW = 4,
        AUDIO_VIEW = 5,
        LYRICS_VIEW = 6,
        PATTERNS_VIEW = 7,
        MELODY_VIEW = 8,
        PHYSICAL_VIEW = 9,
        LYRICS_TEXT_VIEW = 10,
        PADS_VIEW = 11,
        VIEWS = 12
    };
    /** The browser of a view (null for the mixers' and the lyrics' views, or when it is not built). */
    static FileTreeComponentBase* browserOfView(int view);
    void selectView(int view) override;
    void encoderNavigation(int target, int delta) override;
    void selectFile(int index) override;
    void selectPage(int page) override;
    void selectMelodyTrack(int index) override;
    void selectStylePreset(int index) override;
    void selectPad(int index, bool syncro) override;
    void scrollLyrics(bool down) override;

    /*  Resources dropped on the page (ArrangerPicks.cpp) load as if chosen in their own
        browser; folders are refused, instruments and programs taken and ignored (the
        strips take those).
    */
    bool isInterestedInDragSource(SourceDetails const& details) override;
    void itemDropped(SourceDetails const& details) override;
    /*  InstrumentTreeComponent::Listener: the instrument browser's picks go to the
        selected strip of the MELODY mixer (a click in list view, a double click in tree
        view, while the page is active), and the browser asks which entry or program
        file that part plays.
    */
    void itemClicked(kormi::ui::TreeSoleView::Item const* item) override;
    void itemDoubleClicked(kormi::ui::TreeSoleView::Item const* item) override;
    void programSelected(juce::File const& file) override;
    bool isFileOrItemSelected(kormi::ui::TreeSoleView::Item const* item, juce::File const* file) const override;
    /** Gives the selected melody part an instrument entry, a SoundFont preset or a search result. */
    void setItem(kormi::ui::TreeSoleView::Item const* item);
    /** The source of the MELODY mixer's selected strip, or null. */
    AudioSource* selectedMelodyPart() const;

    // LyricsViewer::Home: the upper pane's right-hand tabs.
    kormi::ui::TabsComponent& lyricsTabs() override;
    kormi::ui::HostComponent& lyricsHost() override;

    bool isActive() const noexcept { return m_active; }
    std::shared_ptr<Style> const& currentStyle() const noexcept { return m_spStyle; }
    Upper& upper() noexcept { return *m_pUpper; }
    Lower& lower() noexcept { return *m_pLower; }
    kormi::ui::StretchableContainer& split() noexcept { return *m_pSplit; }
    /** Which pane's browser the navigation acts on; null only while the page is built or torn down. */
    SoleViewFocus* soleViewFocus() noexcept { return m_pSoleViewFocus.get(); }

    /** The browsers the page walks for its view settings, fixed at construction. */
    std::vector<FileTreeComponentBase*> m_fileTrees;
    /** The arranger state kept while another tab is in front. */
    juce::var m_savedState;
    /** Cleared by the bank memories around their own view selection. */
    bool m_reselectView = true;

private:
    void fillLowerMixer(ArrangerMixer& mixer);
    void fillMelodyMixer(ArrangerMixer& mixer);
    void fillPhysicalMixer(ArrangerMixer& mixer);
    /** Leaving: the controllers off the MIDI input, the mixers emptied, the browsers in tree view. */
    void leave();
    /** Coming back: browsers in the page's view mode, controllers on the MIDI input, kept values back. */
    void enter();
    /** The kept tempo, transposition and key note onto the running preset, while stopped. */
    void restoreSavedState();
    static bool melodyNotesHeld();
    /** Gives each browser the mode (view bits), its list view the order bit 4 asks for. */
    static void setViewMode(std::vector<FileTreeComponentBase*> const& trees, int mode);
    /** After a pick: the MELODY tab in front (when the option says so), the browser repainted. */
    void afterPick();
    /** selectView's work, on the message thread. */
    void showView(int view);
    /** True while a view of the tab may move by itself (see the class comment). */
    bool lively() const;
    /** The timer at 16 ms while lively, at rest otherwise; the refresh follows it. */
    void pace(bool lively);
    /** While both rest: the timer and the LED repainter restarted together when the
        repainter's last tick was not in this pass. */
    void restInStepWithLeds();

    /** Clicks, wheel turns and keys anywhere on the tab: the timer back at full pace. */
    struct InputWatch : juce::MouseListener, juce::KeyListener
    {
        explicit InputWatch(ArrangerComponent& page) : m_page(page) {}
        void mouseDown(juce::MouseEvent const&) override { m_page.inputCame(); }
        void mouseDrag(juce::MouseEvent const&) override { m_page.inputCame(); }
        void mouseUp(juce::MouseEvent const&) override { m_page.inputCame(); }
        void mouseWheelMove(juce::MouseEvent const&, juce::MouseWheelDetails const&) override { m_page.inputCame(); }
        bool keyPressed(juce::KeyPress const&, juce::Component*) override
        {
            m_page.inputCame();
            return false;
        }
        ArrangerComponent& m_page;
    };
    void inputCame();

    bool m_active = false;
    std::unique_ptr<ArrangerToolbar> m_pToolbar;
    std::unique_ptr<kormi::ui::StretchableContainer> m_pSplit;
    std::unique_ptr<Upper> m_pUpper;
    std::unique_ptr<Lower> m_pLower;
    std::unique_ptr<SoleViewFocus> m_pSoleViewFocus;
    std::shared_ptr<Style> m_spStyle;
    std::vector<kormi::TimerListener*> m_timerListeners;
    /** Keeps the page's timer and the LED repainter in step with the window's refresh. */
    std::unique_ptr<kormi::ui::FrameAlignment> m_pFrames;
    InputWatch m_inputWatch { *this };
    double m_lastInput = 0.0; // ms, juce::Time::getMillisecondCounterHiRes
    double m_ledsRestartedAt = 0.0; // ms, when restInStepWithLeds last restarted both

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ArrangerComponent)
};
} // namespace vantelo::ui
