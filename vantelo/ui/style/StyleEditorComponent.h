#pragma once

#include "kormi/Highlander.h"
#include "kormi/MessageThreadRelay.h"
#include "kormi/TimerCallback.h"
#include "kormi/ui/SliderListenerEx.h"
#include "kormi/ui/MultiDocumentComponent.h"
#include "kormi/ui/StretchableContainer.h"
#include "kormi/ui/TabsComponent.h"
#include "kormi/ui/Toolbar.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/arranger/Cursor.h"
#include "vantelo/music/Chord.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/style/Style.h"
#include "vantelo/ui/main/ModuleBaseComponent.h"
#include "vantelo/ui/style/UndoStyle.h"
#include "vantelo/ui/midieditor/MidiEditorComponent.h"
#include "vantelo/ui/midieditor/MidiEditorParts.h"
#include "vantelo/ui/mixer/MemoryPoolComponent.h"
#include "vantelo/ui/mixer/MixerComponent.h"
#include "vantelo/ui/style/StyleEditorCompanions.h"
#include "vantelo/ui/style/TimelineCursor.h"

#include <atomic>

#include <functional>
#include <memory>

namespace vantelo::ui
{
class StyleDefinitionComponent;

/*  The style editor page: every open style is a document of the style documents bar,
    the four pad slots are the fixed documents of the pad documents bar, and the
    document shown is the arranger's current style, so that what is edited is what
    plays. Activating a document points the style history at its style (which empties
    the history); while the arranger plays no document can be activated.

    The page owns its toolbar (shown by the main window beside the main tabs), the tabs
    "Timeline" and "Memory Pool (S)" (the memory-pool view of the edited style's own
    pool), the tracks panel and the mixer view shown in the lower panel "MIXER". The
    timeline tab holds the tracks' lanes in their scroll view; the tracks panel beside it
    holds one header per track. Its mixer operator, copy memory and mixer rebuild scope
    are Operator, Memory and RebuildMixer.

    While the page is in front it owns the transport: the pads are stopped and taken out
    of the audio graph, the tempo lock and the percussion-only switch are released, and
    all of it comes back when the page is left.

    One live page (Highlander). Message thread only; the arranger's reports from other
    threads are taken to the message thread before they touch the page (the playback
    cursor's only store a position and raise a flag there).
*/
class StyleEditorComponent : public ModuleBaseComponent::Upper,
                             public Highlander<StyleEditorComponent>,
                             public juce::DragAndDropTarget,
                             public UndoManager<Style>::Listener,
                             public Arranger::Listener,
                             public Arranger::Pads::Listener,
                             public Cursor::Listener,
                             public MidiEditorComponent::Upper::Listener,
                             public kormi::ui::MultiDocumentComponent::Listener,
                             public juce::Button::Listener,
                             public juce::ComboBox::Listener,
                             public kormi::ui::SliderListenerEx,
                             public kormi::ui::Toolbar::Factory
{
public:
    using Highlander<StyleEditorComponent>::instance;
    class Timeline;
    class Info;
    using Operator = StyleEditorOperator;
    using Memory = StyleEditorMemory;
    using RebuildMixer = StyleEditorRebuildMixer;
    class Backup;

    /** An open style, or a pad slot (fixed, not closable; no style when nothing is assigned). */
    class Document : public kormi::ui::MultiDocumentComponent::Document
    {
    public:
        explicit Document(std::shared_ptr<Style> style);
        bool canClose() const override { return !m_fixed; }

        std::shared_ptr<Style> m_style;
        std::atomic<int64_t> m_cursorTick { -1 }; // -1: no stored position; written on the engine's thread
        Chord m_playChord;
        bool m_fixed = false;
    };

    static constexpr int NUM_PADS = 4;
    static constexpr int PAD_TAB_WIDTH = 160;
    static constexpr int TRACKS_MIN_WIDTH = 268;
    static constexpr int RIGHT_MARGIN = 7;
    static constexpr int INFO_TOP_GAP = 47; // room above the tracks panel for the information strip
    static constexpr char const* LAYOUT_KEY = "ui::stretchable_style_editor";
    static constexpr char const* NO_STYLE_TEXT =
        "No active style.\nCreate a new one or select an existing from the browser window.";
    static constexpr char const* AUDIO_PAD_TEXT = "Cannot edit audio pads in style editor";
    static constexpr char const* PLAYING_TITLE = "Arranger is playing";
    static constexpr char const* PLAYING_TEXT = "Cannot switch styles while the arranger is playing";
    static constexpr char const* LEAVE_PLAYING_TEXT = "Cannot leave the Style Editor while the arranger is playing";
    static constexpr char const* POOL_PLAYING_TEXT =
        "Cannot switch to the Style Memory Pool while the arranger is playing";
    static constexpr char const* POOL_PLAY_TITLE = "Cannot Play In Memory Pool";
    static constexpr char const* POOL_PLAY_TEXT = "Please switch to timline in order to start playing";
    static constexpr int TEMPO_SYNC_MS = 100;
    static constexpr int INFO_HEIGHT = 33;
    // The toolbar items' component names (toolbarItem() finds them by name).
    static constexpr char const* STYLES_ITEM = "Styles";
    static constexpr char const* PADS_ITEM = "Pads";
    static constexpr char const* SETTINGS_ITEM = "Settings";
    static constexpr char const* METRONOME_ITEM = "Metronome";
    static constexpr char const* CHORD_ITEM = "Chord";
    static constexpr char const* TEMPO_SLIDER = "Tempo";
    static constexpr char const* PLAY_COMBO = "PlayCombo";
    /** The first tab, and the play selector's last item (the whole style). */
    static constexpr char const* TIMELINE_TAB = "Timeline";

    StyleEditorComponent();
    ~StyleEditorComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    kormi::ui::Toolbar* getToolbar() override { return m_pToolbar.get(); }

    // kormi::ui::MultiDocumentComponent::Listener
    void onDocumentActivated(kormi::ui::MultiDocumentComponent* bar,
                             kormi::ui::MultiDocumentComponent::Document* doc) override;
    void onDocumentClosing(kormi::ui::MultiDocumentComponent* bar,
                           kormi::ui::MultiDocumentComponent::Document* doc) override;
    bool canActivateDocument(kormi::ui::MultiDocumentComponent* bar,
                             kormi::ui::MultiDocumentComponent::Document* doc) override;

    /** Resource::Style (0) edits styles, Resource::Pad (15) pads. */
    void setEditType(Resource::Type type);
    /** Refills the play selector: the style's sections, a separator, "Timeline". */
    void populatePlayCombo(Style* style, bool selectCurrent);
    /** Lays out and repaints the timeline's lanes and the page. */
    void repaintAll();
    /*  Refills the mixer view from the edited style (its strips under the style's master
        strip), with the shared LED repainting paused meanwhile.
    */
    void rebuildMixer();
    /** Opens a style as a new document of the style bar, which activates it unless the arranger plays. */
    Document* openStyle(std::shared_ptr<Style> style);

    // ModuleBaseComponent::Upper
    void onTabSelected(juce::Component* selected) override;
    /*  Leaving the page: refused while the arranger or a pad plays, or when the save
        question is dismissed; otherwise the history lets go of the style, the metronome
        goes off and the style edited last becomes the arranger's style again.
    */
    bool onTabChanging(juce::Component* from, juce::Component* to) override;

    /*  Arranger::Listener. Play, stop, section and tempo may be reported on any thread
        (stops, sections and tempos often on the clock thread, which can be the audio
        thread): the answer to onPreparePlay is given at once; the page's work is done at
        once on the message thread, else only the report is stored and marked (no
        allocation, copy or post there) and the relay's next tick does it, the newest
        report of each kind winning. A play run groups its edits into one history step,
        taken at the first edit (so a run without edits costs no redo step), and a run
        without edits leaves the style's modified flag as it was when play started.
    */
    bool onPreparePlay() override;
    void onStop() override;
    void onStyleChanged(std::shared_ptr<Style> style) override;
    void onSectionChanged(Style::Section const* section) override;
    void onTempoChanged(int const& bpm) override;
    void onMetronomeChanged(bool const& on) override;

    // Cursor::Listener (playback engine's thread): the active document's tick, and a tempo sync when instructions passed.
    void onCursorChanged(Cursor const* cursor) override;
    // UndoManager<Style>::Listener: after an undo or redo the views follow the restored style
    // (the track headers re-bind to the restored tracks).
    void onPerform(Style* style) override;

    /*  MidiEditorComponent::Upper::Listener: a section ruler (the MIDI editor's or the
        timeline's) changed the style's events or sections (posted to the message thread):
        overlapping notes are removed, both rulers let their selection go, the play
        selector is refilled and the views laid out again.
    */
    void onStyleEventsChanged() override;

    // kormi::ui::SliderListenerEx: the "Tempo" slider.
    void sliderDragStarted(juce::Slider* slider) override;
    /*  Writes the slider's tempo into the style (one history step): the tempo event in
        effect at the cursor gets it, and a style without one gets a tempo event at tick 0.
    */
    void sliderValueFinalChanged(juce::Slider* slider) override;

    // juce::DragAndDropTarget: styles while editing styles, pad files while editing pads.
    bool isInterestedInDragSource(SourceDetails const& details) override;
    void itemDropped(SourceDetails const& details) override;

    // Arranger::Pads::Listener: the pad documents follow the pads.
    void onPadAssigned(Arranger::Pad* pad) override;
    void onPadDeassigned(Arranger::Pad* pad) override;

    /** The recording count-in, in quarter notes, of a section: setting 106, or one bar of its time signature when 0. */
    static int recordingCountIn(Style const& style, Style::Section const* section);
    /** Stores or clears (null) the active document's play chord, tells the arranger and repaints the strip. */
    void setPlayChord(Chord const* chord);

    // juce::Button::Listener, juce::ComboBox::Listener
    void buttonClicked(juce::Button* button) override;
    /** "PlayCombo": a section is requested, or "Timeline" (the last item) plays the whole style. */
    void comboBoxChanged(juce::ComboBox* combo) override;

    /** The first toolbar item of a component name, or null. */
    juce::Component* toolbarItem(juce::String const& name) const;

    Info* info() const noexcept { return m_pInfo.get(); }
    /** The styles of the open documents of the kind being edited, in tab order. */
    std::vector<Style*> openStyles() const;
    /*  Opens the style definition dialog on the edited style (edit mode); after OK the
        page shows what it changed. Nothing without an edited style.
    */
    void openDefinition();

    Timeline* timeline() const noexcept { return m_pTimeline; }

    Resource::Type m_editType = Resource::Style;
    kormi::ui::MultiDocumentComponent m_styleBar;
    kormi::ui::MultiDocumentComponent m_padBar;
    Document* m_pActive = nullptr;
    std::shared_ptr<Style> m_spEdited;
    std::shared_ptr<Style> m_spPending;
    std::shared_ptr<Style> m_spLastStyle;
    Document* m_pPadDocument = nullptr;
    Operator m_operator;
    Memory m_memory;
    /** What the MIDI editor edits: the arranger's style and the tracks selected in the tracks panel. */
    std::unique_ptr<MidiEditorComponent::Context> m_pEditorContext;
    /** Shown in the lower panel "MIDI EDITOR" while the page is in front; not a child of the page. */
    std::unique_ptr<MidiEditorComponent> m_pMidiEditor;
    std::unique_ptr<MixerComponent> m_pMixer;
    kormi::ui::TabsComponent m_tabs;
    Timeline* m_pTimeline = nullptr; // the first tab's content, owned by the tabs
    MemoryPoolComponent* m_pMemoryPool = nullptr; // the second tab's content, owned by the tabs
    kormi::ui::ScrollableComponent* m_pLanes = nullptr; // the timeline tab's content, owned by the tabs
    std::unique_ptr<juce::Component> m_pTracks; // the tracks panel (StyleTracksComponent)
    std::unique_ptr<kormi::ui::StretchableContainer> m_pLayout;
    std::unique_ptr<kormi::ui::Toolbar> m_pToolbar;
    std::vector<std::unique_ptr<Document>> m_documents; // every document of both bars
    bool m_ownStyleChange = false;
    /*  Gives a section ruler (the MIDI editor's or the timeline's) the arranger's play
        position, the page's copy memory, section dialog and clone window, and the page as
        its listener.
    */
    void connectSectionRuler(MidiEditorComponent::Upper& upper);
    /*  After the clone window changed the sections: the MIDI editor's ruler refreshes as
        after a command of its own (the listeners told once), the timeline's lets its
        selection go and repaints.
    */
    void refreshSectionRulers();
    /** Copies another open document's section into the edited style once its tracks are mapped. */
    void pasteForeignSection(Style::Section const* source, unsigned index, juce::String const& name, bool after);
    kormi::ui::Toolbar::Group* m_pDocumentGroup = nullptr; // the Save/Undo/Redo group, owned by the toolbar
    bool m_playing = false; // a play run of the page is under way (message thread)
    bool m_modifiedAtPlay = false; // the edited style's modified flag when it started
    std::unique_ptr<Info> m_pInfo;
    kormi::TimerCallback m_tempoSync;
    std::unique_ptr<Backup> m_pBackup; // only while the page is shown
    bool m_entered = false; // the page took over the transport (until it is left)
    bool m_savedTempoLock = false; // as they were when the page was entered
    bool m_savedPercussionOnly = false;
    bool m_replacing = false; // a dropped style is loading into the active document
    ArrangerPads* m_pPads = nullptr; // whose listener the page is

    /** The shared owner of an open document's, the edited or the arranger's style; null for another. */
    std::shared_ptr<Style> sharedStyle(Style const& style) const;
    /*  Saves a style to its own file the way File > Save does (the protection and backup
        questions, "Cannot Save" on a failure); true when it was written before returning.
    */
    bool saveOwnFile(Style& style);

private:
    // The construction, step by step in the constructor's order.
    void buildDocumentBars();
    /** The relay's actions for the arranger's reports (StyleEditorPlayback.cpp). */
    void connectReports();
    /** The MIDI editor over the page's context, and the mixer. */
    void buildEditors();
    /** The information strip and the tabs "Timeline" and "Memory Pool (S)". */
    void buildTabs();
    /** The tracks panel beside the tabs, in the stretchable layout. */
    void buildTracksPanel();
    /** Listens to the arranger, its pads and cursor, and the style history (whose save becomes the page's). */
    void listenToEngine();
    /** The page's toolbar (StyleEditorToolbar.cpp). */
    void buildToolbar();

    UndoStyle::Save m_previousSave; // the history's save before the page filled it
    bool m_dragLockedTempo = false; // a tempo drag switched the lock on and has not ended
    /** Fills (or empties) the main window's Undo, Redo and Save slots for style editing. */
    void fillCommandSlots(bool fill);
    /** Tells the performer and answers true while the arranger or a pad plays. */
    bool refuseWhilePlaying(juce::String const& text);
    void applyEditType();
    void enterPage();
    void leavePage();
    /** The chord to play (the active document's, else none), for the thread that starts playback. */
    void publishPlayChord();
    void tempoSync();
    void showChordMenu();
    void followPads();
    Document* padDocument(int slot) const;

    std::atomic<bool> m_inFront { false }; // m_active, for other threads
    std::atomic<bool> m_poolInFront { false }; // the "Memory Pool (S)" tab is shown
    std::atomic<Document*> m_pCursorDocument { nullptr }; // m_pActive, for the engine's thread
    std::atomic<bool> m_tempoSyncWanted { false }; // instructions passed since the last sync
    juce::SpinLock m_playChordLock;
    Chord m_playChordNow; // under m_playChordLock

    // The arranger's reports, carried to the message thread by m_relay.
    static constexpr int REPORT_TRANSPORT = 0; // m_playReported: a play run starts (true) or ends
    static constexpr int REPORT_SECTION = 1; // the arranger's section, read on the tick
    static constexpr int REPORT_TEMPO = 2; // m_tempoReported
    /** Message thread: what a start (true) or a stop means to the page. */
    void followTransport(bool playing);
    /** Message thread: the play selector, the information strip and a single-section editor follow the section. */
    void showSection(juce::String const& name);
    void showTempo(int bpm);
    std::atomic<bool> m_playReported { false };
    std::atomic<int> m_tempoReported { 0 };
    kormi::MessageThreadRelay m_relay;
};

/*  The periodic backup of the open documents while the page is shown: every interval
    (setting 125, in milliseconds; below 1 off) while the arranger is stopped, each style
    and pad of the page is written into the folder "backup" of the application-support
    folder as "bk" + N + ".mid" (N counting the documents, style bar first), and
    "info.json" lists them (type, active, selected, src, bk). A backup due while the
    arranger plays waits for it to stop. Leaving the page deletes "info.json", so the
    offer to reinstate it is made only after the program ended without leaving the page.

    A backup leaves the style as it was (file, version, modified and protected flags);
    a style that could not be written is not listed. Reinstated documents count as
    modified, and a pad file is replaced by its newer backup only when the performer
    agrees. Message thread only, but for the arranger's stop, which may come on the
    clock thread: it is carried to the message thread by the relay.
*/
class StyleEditorComponent::Backup : public juce::Timer, public Arranger::Listener, public Settings::Manager::Listener
{
public:
    static constexpr char const* FOLDER = "backup";
    static constexpr char const* INFO = "info.json";
    static constexpr int DEFAULT_INTERVAL_MS = 60000;
    static constexpr char const* OFFER_TITLE = "Backup Available";
    static constexpr char const* OFFER_TEXT =
        "It seems that Vantelo did not shut down properly while being in the Style Editor the last time.\n\nWould you like to set the backup snapshot and continue from where you left?";

    Backup();
    ~Backup() override;

    void timerCallback() override;
    void onStop() override;
    void onPropertyChanged(unsigned int id, juce::var const& value) override;

    /*  Writes the backup files now: the page's documents, then each of others (styles the
        page does not hold, such as the arranger's style changed from its mixer) that is not
        a pad and not already written. A style written last among others is reinstated as
        the active one when no document of the page was.
    */
    void snapshot(std::vector<std::shared_ptr<Style>> const& others = {});
    /*  Writes the page's documents now and keeps the backup for the next start to offer:
        the backup, made for the moment when the page is not shown, leaves its "info.json"
        in place when it goes. For a quit by signal, which asks nothing: others are the
        changed styles the page does not hold (see snapshot).
    */
    static void keepForNextStart(std::vector<std::shared_ptr<Style>> const& others = {});

    /** Offers to reinstate a backup left behind, or makes the page's backup at once. */
    static void reinstateIfNeeded();
    /** Brings back the documents the entries of an "info.json" describe. */
    static void reinstate(juce::var const& entries);
    static juce::File folder();

    juce::File m_folder;
    bool m_postponed = false;
    bool m_keep = false; // "info.json" outlives this backup

private:
    static int interval();
    /** The stop, carried to the message thread (a stop comes on the clock thread too). */
    kormi::MessageThreadRelay m_relay;
};

/*  The information strip above the tracks panel: the reference chord (and the play
    chord), the tempo and the time signature of what plays.
*/
class StyleEditorComponent::Info : public juce::Component
{
public:
    Info();
    void paint(juce::Graphics& g) override;
    /*  The three lines (chord, tempo, time signature) as painted; none without a current
        style. Keeps the time signature it shows.
    */
    juce::StringArray lines();
    /** The engine's time signature differs from the one last painted. */
    bool timeSignatureChanged() const;

    unsigned int m_numerator = 4;
    unsigned int m_denominator = 4;
};

/*  The content of the tab "Timeline": the section ruler above the scrollable track
    lanes, with the play line over both. The ruler is the MIDI editor's, standing on the
    timeline's axis (its zoom, tick 0 at the left and the lanes' horizontal scroll), so
    its clicks, menu and section commands work here as they do over the note grid. One
    zoom for every timeline. A click on empty ground (not on a lane, a scroll bar or the
    ruler) clears the track selection.
*/
class StyleEditorComponent::Timeline : public juce::Component,
                                       public TimelineCursor,
                                       public kormi::ui::ScrollableComponent::Listener
{
public:
    static constexpr int RULER_HEIGHT = 40;
    static constexpr int LANES_TOP = 47;
    static constexpr int LANES_MARGIN = 29;

    /** The ruler edits what context gives; context is not owned and must outlive the timeline. */
    explicit Timeline(MidiEditorComponent::Context& context);
    ~Timeline() override;

    juce::Rectangle<int> timelineRect() override;
    kormi::ui::ScrollableComponent* timelineScrollableComponent() override { return m_pScroll.get(); }
    float const* timelineZoom() const override;
    unsigned int ticksOffset() const override { return 0; }

    void resized() override;
    void onVisibleAreaChanged(juce::Rectangle<int> const& area) override;
    void paintOverChildren(juce::Graphics& g) override;
    void mouseDown(juce::MouseEvent const& e) override;

    /** Replaces the lanes shown in the scroll view (owned); the stand-in lanes until the tracks come. */
    void setLanes(kormi::ui::ScrollableComponent::Child* lanes);
    /** Lays the lanes out again (their size follows the style). */
    void relayout();

    std::unique_ptr<MidiEditorComponent::Upper> m_pRuler;
    std::unique_ptr<kormi::ui::ScrollableComponent> m_pScroll;
    /** What a click on empty ground does besides (the tracks panel's selection). */
    std::function<void()> m_onEmptyClick;
};
} // namespace vantelo::ui
