#pragma once

#include "kormi/AtomicCircularBuffer.h"
#include "kormi/Highlander.h"
#include "kormi/LazyDeleter.h"
#include "kormi/midi/EventHolder.h"
#include "kormi/midi/EventsFilter.h"
#include "kormi/ui/MenuBox.h"
#include "kormi/ui/Toolbar.h"
#include "kormi/ui/Zoom.h"
#include "vantelo/style/Style.h"
#include "vantelo/ui/main/KeyboardMapController.h"
#include "vantelo/ui/style/TimelineCursor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vantelo::ui
{
/*  The piano-roll editor of the style editor: a section ruler on top, a vertical
    keyboard and the note grid in the middle, the value lane at the bottom. It shows the
    events of the selected tracks (and the style's own meta events) by rows of the event
    table (kormi::midi::EventId), filtered by the events filter.

    What the editor edits comes from its Context: the style, the selected tracks in the
    tracks panel's order, each track lane's event selection, the arranger's current
    section and transport. The style editor gives it one over the arranger; tests give it
    a style and its tracks directly.

    Every insertion, removal or re-timing of style events runs inside a SafeModifyMidi,
    and removed events go to the editor's lazy deleter (see retire()).

    One live editor (Highlander). Message thread, except where a member says otherwise.
*/
class MidiEditorComponent : public juce::Component,
                            public TimelineCursor,
                            public Highlander<MidiEditorComponent>,
                            public juce::ChangeListener,
                            public KeyboardMapController::Listener,
                            public kormi::ui::Toolbar::Factory,
                            public MidiInputDevices::Listener,
                            private juce::AsyncUpdater
{
public:
    using Highlander<MidiEditorComponent>::instance;
    using Selection = juce::SelectedItemSet<kormi::midi::EventHolder const*>;

    class Context;
    class TracksContext;
    class EventsIterator;
    class SafeModifyMidi;
    class Central;
    class Upper;
    class Lower;
    class Record;
    class ToolbarEditGroup;

    /** The active events filter (the selector's item ids). */
    enum EventsFilter
    {
        FilterNotes = 1,
        FilterControllers = 2,
        FilterMeta = 3,
        FilterCustom = 4,
    };

    static constexpr int TOOL_SELECT = 0;
    static constexpr int TOOL_EDIT = 1;

    static constexpr int SNAP_NONE = 0;
    static constexpr int SNAP_ON_OFF = 1;
    static constexpr int SNAP_ON = 2;
    static constexpr int SNAP_OFF = 3;

    static constexpr int ROWS = kormi::midi::EventId::Count; // 155
    static constexpr int NO_ROW = ROWS; // "nothing" in the value lane

    // Layout (pixels).
    static constexpr int LEFT_COLUMN = 120;
    static constexpr int KEYBOARD_WIDTH = 100;
    static constexpr int RULER_HEIGHT = 40;
    static constexpr int LANE_HEIGHT = 100;
    static constexpr int KEY_WIDTH = 20;
    static constexpr int PIXELS_PER_QUARTER = 64;
    static constexpr unsigned DEFAULT_PPQ = 768;

    static constexpr char const* NAME = "Midi Editor";

    // Key-map functions of the editor.
    static constexpr int FN_START_RECORDING = 401;
    static constexpr int FN_TOGGLE_MODE = 402;
    static constexpr int FN_ZOOM_H_PLUS = 403;
    static constexpr int FN_ZOOM_H_MINUS = 404;
    static constexpr int FN_ZOOM_V_PLUS = 405;
    static constexpr int FN_ZOOM_V_MINUS = 406;
    static constexpr int FN_GRID_MINUS = 407;
    static constexpr int FN_GRID_PLUS = 408;
    static constexpr int FN_TOGGLE_SNAP = 409;
    static constexpr int FN_TOGGLE_TRIPLET = 410;
    static constexpr int FN_SHOW_QUANTIZE = 411;

    /** One row of the event table as the active filter shows it. */
    struct Row
    {
        bool visible = false;
        int position = 0; // display position from the top of the note area
        juce::Colour background;
        juce::Colour line;
        juce::Colour event;
    };

    /** context is not owned and must outlive the editor. */
    explicit MidiEditorComponent(Context& context);
    ~MidiEditorComponent() override;

    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

    // The play cursor's geometry (TimelineCursor).
    juce::Rectangle<int> timelineRect() override;
    kormi::ui::ScrollableComponent* timelineScrollableComponent() override;
    float const* timelineZoom() const override { return &m_zoom.m_x; }
    /** The tick at the grid's left edge: the current section's begin in the single-section display, else 0. */
    unsigned int ticksOffset() const override;
    /** The editor's zoom: both factors and the single-section flag. */
    kormi::ui::Zoom const& getZoom() const noexcept { return m_zoom; }

    kormi::ui::Toolbar* getToolbar() override { return m_pToolbar.get(); }
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    bool processKeyPress(int function, int pressed) override;

    /*  The live MIDI input (any input thread): messages of the main input are queued with
        the play position they came at (several inputs in turn, nothing allocated), and the
        message thread records them into the one selected track while live input is on and
        shows them on the keyboard. Always answers true.
    */
    bool onInputMidiMessage(MidiInputPort* input, juce::MidiMessage const& message) override;
    /** Records and shows the queued live messages now (message thread; also posted by the input). */
    void processLiveInput();
    /** Live messages dropped because the queue was full. */
    uint32_t droppedLiveMessages() const noexcept { return m_liveDropped.load(); }

    /** Makes filter the active one, rebuilds the row table, shows or hides the keyboard and lays out. */
    void setEventsFilter(int filter);
    /*  Takes zoom; axis > 0 the horizontal factor changed, < 0 the vertical one, 0 both.
        anchor (grid coordinates, null: the view's top-left) keeps its place on screen.
    */
    void setZoom(kormi::ui::Zoom const& zoom, int axis, juce::Point<int> const* anchor);
    /** One grid size coarser (step > 0) or finer (step < 0); 0 does nothing. */
    void stepGridSize(int step);
    /** Empties every selected lane's event selection and the style-level selection. */
    void deselectAllEvents();

    /** The factor one zoom step up (up true) or down from f, never below 0.1. */
    static float zoomStep(float f, bool up) noexcept;

    /*  Hands a removed event (no longer in any sequence) to the lazy deleter, after it
        left every selection. Inside a SafeModifyMidi the hand-over waits for the
        outermost guard's end, after the playback positions are re-seated. Message thread.
    */
    void retire(kormi::midi::EventHolder* holder);

    /** The style being edited (null: none). */
    Style* style() const;
    /** The style's ticks per quarter note, 768 without a style. */
    unsigned ppq() const;
    /** The ticks an event without length is drawn and hit-tested as (ppq / option 112; 0 for 0). */
    unsigned pointLength() const;
    /** The selection of a track's lane, or the style-level selection for null. */
    Selection* selectionOf(Track* track) const;
    /** The grid step in ticks at tick for the editor's grid, triplet and the time signature there. */
    unsigned gridStepTicks(unsigned tick) const;
    /** The section range the editor shows: the current section (with echo) in the
        single-section display, else [0, end of the last section with its echo). */
    juce::Range<unsigned> visibleRange() const;

    Context& context() const noexcept { return m_context; }
    Central& central() const noexcept { return *m_pCentral; }
    Upper& upper() const noexcept { return *m_pUpper; }
    Lower& lower() const noexcept { return *m_pLower; }
    Record& record() const noexcept { return *m_pRecord; }

    // State (see the members' comments for units and defaults).
    int getTool() const noexcept { return m_tool; }
    void setTool(int tool);
    int getGridSize() const noexcept { return m_gridSize; }
    /** Sets the grid denominator (1 to 128, a power of two; others are ignored). */
    void setGridSize(int denominator);
    int getSnapMode() const noexcept { return m_snapMode; }
    void setSnapMode(int mode);
    bool getTriplet() const noexcept { return m_triplet; }
    void setTriplet(bool triplet);
    int getEventsFilter() const noexcept { return m_eventsFilter; }
    int getVisibleRowCount() const noexcept { return m_visibleRowCount; }
    Row const& row(int id) const noexcept { return m_rows[(size_t) id]; }
    /** The row shown at a display position, -1 outside. */
    int rowAtPosition(int position) const noexcept;

    /** Replaces the quantize dialog of the toolbar's "Quantize" button (and key 411); empty: the dialog, then Quantize::run. */
    std::function<void()> m_onQuantize;

    kormi::midi::EventsFilter m_customFilter;
    Selection m_styleSelection; // selected events of the style's own list
    std::atomic<bool> m_sustainDown { false }; // the live input's sustain pedal (input threads)

    /** Events waiting for deletion; capacity 4096, batches of 64. */
    kormi::LazyDeleter<kormi::midi::EventHolder, 4096, 64> m_removedEvents;

private:
    friend class SafeModifyMidi;

    /** A live message as its input thread queued it. */
    struct LiveItem
    {
        uint8_t bytes[3];
        uint8_t size;
        bool record; // live input was on and the message is to be recorded
        uint32_t tick; // the play position when it came
    };
    static constexpr uint32_t LIVE_QUEUE_SIZE = 1024;

    void applyFilterMenuChoice(int id);
    void flushRetired();
    void handleAsyncUpdate() override;
    void recordLive(juce::MidiMessage const& message, unsigned tick);

    Context& m_context;
    std::unique_ptr<Upper> m_pUpper;
    std::unique_ptr<Central> m_pCentral;
    std::unique_ptr<Lower> m_pLower;
    kormi::ui::MenuBox m_filterSelector;
    std::unique_ptr<kormi::ui::Toolbar> m_pToolbar;
    ToolbarEditGroup* m_pEditGroup = nullptr; // owned by the toolbar
    int m_tool = TOOL_SELECT;
    int m_gridSize = 16;
    int m_snapMode = SNAP_ON_OFF;
    int m_lastSnapMode = SNAP_ON_OFF;
    bool m_triplet = false;
    kormi::ui::Zoom m_zoom;
    std::array<Row, ROWS> m_rows {};
    std::array<int, ROWS> m_positions {};
    int m_eventsFilter = FilterNotes;
    int m_visibleRowCount = 0;
    std::vector<kormi::midi::EventHolder*> m_retired; // handed over at the outermost guard's end
    std::unique_ptr<Record> m_pRecord;
    kormi::AtomicCircularBuffer<LiveItem> m_liveQueue { LIVE_QUEUE_SIZE };
    juce::SpinLock m_liveProducers; // the ring takes one producer at a time
    std::atomic<uint32_t> m_liveDropped { 0 };
};

/*  What the editor edits and the state of the arranger around it. */
class MidiEditorComponent::Context
{
public:
    virtual ~Context() = default;

    virtual Style* style() const = 0;
    /** The tracks selected in the tracks panel, in the panel's order. */
    virtual std::vector<Track*> selectedTracks() const = 0;
    /** The event selection of a selected track's lane (null when it has none). */
    virtual Selection* selectionOf(Track* track) const = 0;
    virtual Style::Section const* currentSection() const = 0;
    /** Whether the arranger is in its stopped state (any thread). */
    virtual bool isStopped() const = 0;
    /** Whether another thread may edit the style's events now (live input on). */
    virtual bool isLiveMidiInput() const { return false; }
    /** The engine's current position and the position where a section switch continues, in ticks. */
    virtual void enginePositions(double& current, double& second) const
    {
        current = 0.0;
        second = 0.0;
    }
    /** Silences the notes the engine plays. */
    virtual void releaseNotes() {}
    /*  Whether messages of input belong to the editor: the main input's when one is open,
        else only messages that come with no input. Any thread.
    */
    virtual bool isMainInput(MidiInputPort* input) const { return input == nullptr; }
    /*  The play position for a live message, in whole ticks: the cursor's whole tick while
        counting in or stopped, else the fractional position rounded. Any thread.
    */
    virtual unsigned recordingTick() const { return 0; }
    /** Whether the engine is counting in (held notes are not drawn meanwhile). */
    virtual bool isCountingIn() const { return false; }
    /** The track that sounds auditioned notes: by default the one selected track. */
    virtual Track* auditionTarget() const
    {
        auto const tracks = selectedTracks();
        return tracks.size() == 1 ? tracks.front() : nullptr;
    }
    /** Whether the style editor page is the selected main tab. */
    virtual bool isPageSelected() const { return true; }
    /** Key command 401: live input on and play, when stopped. */
    virtual void startRecording() {}
    /** The whole style editor repaints (after a time-signature change). */
    virtual void repaintStyleEditor() {}
    /** A track's events changed: its lane rebuilds what it derives from them. */
    virtual void trackEventsChanged(Track*) {}
};

/*  A context over a style and tracks held directly: the style editor's stand-in until
    its tracks panel selects tracks, and the tests'. Each selected track gets a lane
    selection that this context owns; the transport is the m_stopped flag.
*/
class MidiEditorComponent::TracksContext : public MidiEditorComponent::Context
{
public:
    TracksContext() = default;
    explicit TracksContext(std::shared_ptr<Style> style) : m_style(std::move(style)) {}

    Style* style() const override { return m_style.get(); }
    std::vector<Track*> selectedTracks() const override { return m_selected; }
    Selection* selectionOf(Track* track) const override;
    Style::Section const* currentSection() const override { return m_pSection; }
    bool isStopped() const override { return m_stopped.load(); }
    bool isLiveMidiInput() const override { return m_liveInput.load(); }
    void enginePositions(double& current, double& second) const override
    {
        current = m_positions[0];
        second = m_positions[1];
    }
    void releaseNotes() override { ++m_releases; }
    bool isMainInput(MidiInputPort* input) const override
    {
        auto* main = m_mainInput.load();
        return main != nullptr ? input == main : input == nullptr;
    }
    unsigned recordingTick() const override { return m_recordTick.load(); }

    /** Selects tracks (replacing the selection); each gets a lane selection. */
    void select(std::vector<Track*> tracks);

    std::shared_ptr<Style> m_style;
    std::vector<Track*> m_selected;
    std::vector<std::pair<Track*, std::unique_ptr<Selection>>> m_selections;
    Style::Section const* m_pSection = nullptr;
    std::atomic<bool> m_stopped { true };
    std::atomic<bool> m_liveInput { false };
    double m_positions[2] { 0.0, 0.0 };
    std::atomic<MidiInputPort*> m_mainInput { nullptr };
    std::atomic<unsigned> m_recordTick { 0 };
    int m_releases = 0;
};

/*  Walks the edited events: for each selected track in the panel's order its selected
    events (Selected) or all its events (All), then the style-level selection or the
    style's own list. operator++ and the constructor stop only on events whose row is
    valid and visible; next() stops on any event.
*/
class MidiEditorComponent::EventsIterator
{
public:
    enum Type
    {
        All = 0,
        Selected = 1,
    };

    /** A saved position of a walk. */
    struct Snapshot
    {
        size_t trackPosition = 0;
        size_t index = 0;
        bool inStyle = false;
        int row = -1;
    };

    EventsIterator(MidiEditorComponent const& editor, Type type);

    /** The current event, null at the end. */
    kormi::midi::EventHolder* event() const noexcept { return m_pEvent; }
    /** The current event's row, -1 for none. */
    int row() const noexcept { return m_row; }
    /** The track of the current event, null for style-level events. */
    Track* track() const noexcept;
    /** The sequence that owns the current event. */
    kormi::midi::MessageSequence* sequence() const noexcept;
    /** The selection set the current event may be in. */
    Selection* selection() const noexcept;

    void next();
    EventsIterator& operator++();
    explicit operator bool() const noexcept { return m_pEvent != nullptr; }

    Snapshot snapshot() const noexcept { return { m_trackPosition, m_index, m_inStyle, m_row }; }
    void restore(Snapshot const& snapshot);

private:
    void settle();
    bool visible() const noexcept;

    MidiEditorComponent const& m_editor;
    Type m_type;
    std::vector<Track*> m_tracks;
    Style* m_pStyle;
    size_t m_trackPosition = 0;
    size_t m_index = 0;
    bool m_inStyle = false;
    kormi::midi::EventHolder* m_pEvent = nullptr;
    int m_row = -1;
};

/*  The scope of every insertion, removal or re-timing of style events. Guards nest per
    thread; the outermost guard of a thread takes the audio block lock whenever the
    arranger is not stopped or another thread may edit (live input), both re-read when
    the guard is made. When a locking guard ends it re-seats the playback positions of
    the selected tracks, hands the retired events to the lazy deleter, releases the
    sounding notes when asked to and lets the lock go.

    Message thread, and the MIDI input thread for live recording (which only creates).
*/
class MidiEditorComponent::SafeModifyMidi
{
public:
    explicit SafeModifyMidi(bool releaseNotes = false);
    ~SafeModifyMidi();
    SafeModifyMidi(SafeModifyMidi const&) = delete;
    SafeModifyMidi& operator=(SafeModifyMidi const&) = delete;

    bool isLocking() const noexcept { return m_locked; }

    /** Live guards of the calling thread. */
    static int depth() noexcept { return m_instances; }

    static inline thread_local int m_instances = 0;
    static inline std::atomic<bool> m_releaseNotes { false };

private:
    bool m_locked = false;
    bool m_outermost = false;
};
} // namespace vantelo::ui
