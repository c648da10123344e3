#pragma once

#include "kormi/ui/MidiKeyboard.h"
#include "kormi/midi/EventsState.h"
#include <juce_audio_utils/juce_audio_utils.h>
#include "kormi/ui/ScrollableComponent.h"
#include "vantelo/ui/midieditor/MidiEditorComponent.h"

#include <optional>

namespace vantelo::ui
{
/*  The editor's centre part: the vertical keyboard at the left (keys level with the
    note rows), the labels of the visible non-note rows below it, and the scroll view
    that holds the note grid. Message thread.
*/
class MidiEditorComponent::Central : public juce::Component,
                                     public Highlander<MidiEditorComponent::Central>,
                                     public juce::MidiKeyboardState::Listener
{
public:
    class Grid;
    using Highlander<MidiEditorComponent::Central>::instance;

    explicit Central(MidiEditorComponent& editor);
    ~Central() override;

    void mouseWheelMove(juce::MouseEvent const& event, juce::MouseWheelDetails const& wheel) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    void handleNoteOn(juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState*, int channel, int note, float velocity) override;

    /** Sends an auditioned message to its track (see m_audition); keeps the held keys. */
    void handleMidiMessage(juce::MidiMessage const& message);

    /** The keyboard's length along its keys, in pixels. */
    int keyboardLength() const;
    /** One twelfth of an octave of the keyboard (keys 24 to 36). */
    float octaveRowHeight() const;

    Grid& grid() const noexcept { return *m_pGrid; }
    kormi::ui::ScrollableComponent& scroll() noexcept { return m_scroll; }

    /*  Plays an auditioned message on a track (default: Track::send, which records it too
        and passes it on to the track that sounds it).
    */
    std::function<void(Track* track, juce::MidiMessage const&)> m_audition;

    MidiEditorComponent& m_editor;
    juce::MidiKeyboardState m_keyboardState;
    kormi::ui::MidiKeyboard m_keyboard;
    bool m_suppress = false; // the grid lights keys without auditioning them

private:
    Grid* m_pGrid; // owned by the scroll view
    kormi::ui::ScrollableComponent m_scroll;
    std::array<Track*, 131> m_heldTracks {}; // the track each held key sounds on
};

/*  The keys being recorded from the live input: per key the start tick and velocity of
    its pending event; the timer repaints the grid while playback records (60 ms).
    Message thread.
*/
class MidiEditorComponent::Record : public juce::Timer
{
public:
    static constexpr int REPAINT_MS = 60;

    struct EventRecord
    {
        uint32_t start = 0;
        uint8_t velocity = 0;
    };

    explicit Record(MidiEditorComponent& editor) : m_editor(editor) {}
    void timerCallback() override;

    kormi::midi::EventsState::Host<EventRecord> m_held { 1 };

private:
    MidiEditorComponent& m_editor;
};

/*  The note grid: one row per visible event-table row, stacked from the bottom, and
    time from left to right at 64 px per quarter note times the horizontal zoom. It
    draws the events, creates them (createMidiEvent is the one way the editor adds
    events), and carries the mouse gestures and the key commands on them.
    Message thread.
*/
class MidiEditorComponent::Central::Grid : public kormi::ui::ScrollableComponent::Child,
                                           public kormi::ui::ScrollableComponent::Listener,
                                           public Highlander<MidiEditorComponent::Central::Grid>,
                                           public juce::FileDragAndDropTarget
{
public:
    // Context-menu ids.
    static constexpr int MENU_COPY = 1;
    static constexpr int MENU_PASTE = 2;
    static constexpr int MENU_DELETE = 3;
    static constexpr int MENU_SELECT_ALL = 4;
    static constexpr int MENU_REMAP = 5;
    static constexpr int MENU_CHANNEL_BASE = 10; // 11..26: source channel 1..16
    static constexpr int MENU_UP_BASE = 30; // 31..42: up 1..12 semitones
    static constexpr int MENU_DOWN_BASE = 50; // 51..62: down 1..12 semitones
    static constexpr int MENU_OCT_UP_BASE = 70; // 71..82: up 1..12 octaves
    static constexpr int MENU_OCT_DOWN_BASE = 90; // 91..102: down 1..12 octaves

    /** The system clipboard's text (tests replace both). */
    static inline std::function<juce::String()> m_readClipboard;
    static inline std::function<void(juce::String const&)> m_writeClipboard;
    /** Asks for the note map file and hands it over (default: an asynchronous file chooser). */
    static inline std::function<void(std::function<void(juce::File const&)>)> m_chooseMapFile;
    /** Asks which track of a dropped file to insert; the answer is the index, or -1 for Cancel. */
    static inline std::function<void(juce::StringArray const& names, std::function<void(int)>)> m_chooseTrack;

    using Highlander<MidiEditorComponent::Central::Grid>::instance;

    /** How a tick is aligned to the grid. */
    enum Snap
    {
        SnapNone = 0,
        SnapDown = 1,
        SnapUp = 2,
        SnapNearest = 3, // resolved to SnapDown or SnapUp by snapTicks
    };

    /** A point of a gesture: row, tick, mouse position, modifiers, the snap used. */
    struct Position
    {
        int id = -1;
        unsigned tick = 0;
        juce::Point<float> mouse;
        juce::ModifierKeys mods;
        Snap snap = SnapNone;
    };

    /*  Events a gesture is about to delete: the overlap test of createMidiEvent ignores
        them, and they are deleted when the list is destroyed (after the gesture's new
        events exist), inside a guard that releases the sounding notes.
    */
    class MidiEventsGC : public kormi::midi::IEventHolderExists
    {
    public:
        struct Entry
        {
            kormi::midi::EventHolder* event;
            kormi::midi::MessageSequence* owner;
            Selection* selection;
        };

        MidiEventsGC(Grid& grid, size_t reserve = 50);
        ~MidiEventsGC() override;
        MidiEventsGC(MidiEventsGC const&) = delete;
        MidiEventsGC& operator=(MidiEventsGC const&) = delete;

        /** Deletes the listed events now (the destructor does it otherwise); the list is empty afterwards. */
        void close();

        /** Lists the iterator's current event with its owner and selection, once. */
        void push(EventsIterator const& it);
        void push(Entry const& entry);
        /** Takes an event off the list again (it stays where it is). */
        void forget(kormi::midi::EventHolder const* event);
        bool exists(kormi::midi::EventHolder const* holder) const override;
        bool isEmpty() const noexcept { return m_entries.empty(); }

    private:
        Grid& m_grid;
        std::vector<Entry> m_entries;
    };

    explicit Grid(MidiEditorComponent& editor);
    ~Grid() override;

    int getFixedWidth() const override;
    int getFixedHeight() const override;
    /** The grid's width for a zoom: 0 without a style. */
    static int getFixedWidthStatic(MidiEditorComponent const& editor, kormi::ui::Zoom const& zoom);
    void onVisibleAreaChanged(juce::Rectangle<int> const& area) override;

    /*  Aligns tick to the grid by snap (SnapNearest is written back as the way it went);
        a result equal to excluded moves one step on. Without a style (or tracks) every
        snapped tick is 0.
    */
    unsigned snapTicks(Snap& snap, unsigned tick, unsigned excluded = 0xffffffffu) const;
    /** The row id and the tick at a grid point (negative x: tick 0, not snapped). */
    void getEventIdAndTicks(float x, float y, Snap& snap, int& id, unsigned& tick) const;

    /*  Adds one event (with its off event when it has one) of row id from start to end
        to track (null: a style-level meta event), made from the template message when
        given. Refuses, logs and returns null: end <= start; an end past the range limit
        (silently); an overlap with an event of the row not listed in pending (a
        controller or meta row with a template replaces the found event's value
        instead); notes or pedals inside the events base section; a time signature off a
        measure start; a marker. Returns the new on or point event.
    */
    kormi::midi::EventHolder* createMidiEvent(Track* track, int id, juce::MidiMessage const* templ, unsigned start,
                                              unsigned end, kormi::midi::IEventHolderExists const* pending);

    /** x of a tick in grid pixels. */
    float tickToX(double tick) const;
    /** The top of the row stack. */
    float rowsTop() const;
    float getRowHeight() const noexcept { return m_rowHeight; }
    void setRowHeight(float height) noexcept { m_rowHeight = height; }
    /** The rectangle an event of row id from start for length ticks is drawn in. */
    juce::Rectangle<float> eventRect(int id, double start, double length) const;

    void paint(juce::Graphics& g) override;
    bool keyPressed(juce::KeyPress const& key) override;
    void mouseWheelMove(juce::MouseEvent const& event, juce::MouseWheelDetails const& wheel) override;
    void mouseMove(juce::MouseEvent const& event) override;
    void mouseExit(juce::MouseEvent const& event) override;
    void mouseDown(juce::MouseEvent const& event) override;
    void mouseDrag(juce::MouseEvent const& event) override;
    void mouseUp(juce::MouseEvent const& event) override;

    /** Moves the selected events one grid step (left, right) or one key (up, down); all or nothing. */
    bool moveSelection(int dx, int dy);
    /** Forgets the key the mouse lights (the keyboard sounds it on its own now). */
    void forgetHighlightedKey(int note);
    void deleteSelectedEvents();
    void selectAllEvents();

    // Commands (clipboard, transpose, channel, remap) and the context menu.
    void copyToClipboard();
    void pasteFromClipboard();
    /** Inserts the events of one track of a MIDI file into the selected track at grid point (x, y). */
    void createEventsFromMidiFile(juce::MidiFile const& file, int track, int x, int y);
    void transposeSelectedEvents(int semitones);
    /** Source channel 1..16 of the one selected track, its channel messages rewritten. */
    void setSourceChannel(int channel);
    /** Remaps the notes of every selected track by a note map (the parsed JSON object); true when any track was remapped. */
    bool remapNotes(juce::var const& map);
    juce::PopupMenu buildContextMenu();
    void menuCallback(int id);

    /** The hexadecimal clipboard text of a MIDI file's bytes; the bytes back from any text (null when odd or none). */
    static juce::String toClipboardText(juce::MemoryBlock const& bytes);
    static juce::MemoryBlock fromClipboardText(juce::String const& text);
    /** Reads a Standard MIDI File with a tick division; false for anything else. */
    static bool readMidiFile(juce::InputStream& stream, juce::MidiFile& file);

    bool isInterestedInFileDrag(juce::StringArray const& files) override;
    void filesDropped(juce::StringArray const& files, int x, int y) override;

    juce::Point<int> m_lastMouse;
    juce::Point<int> m_pastePosition;

private:
    struct PendingMove
    {
        Track* track;
        int id;
        juce::MidiMessage message;
        unsigned start;
        unsigned end;
        kormi::midi::EventHolder* source;
        Selection* selection;
    };

    bool canCreate() const;
    bool effectiveStartSnap(juce::ModifierKeys mods) const;
    bool effectiveEndSnap(juce::ModifierKeys mods) const;
    /** The note edge under the point (unsnapped): the on or off event, and whether the note is selected. */
    kormi::midi::EventHolder* findEdge(float x, float y, bool& selected, Track*& track) const;
    /** The end tick of an event: its partner's tick, or its tick plus the point length. */
    double endOf(kormi::midi::EventHolder const* event) const;
    void audition(int note, bool on);
    void highlightKey(int note);
    void finishCreate();
    void finishMove();
    void finishResize();
    void finishLasso();
    /** The tick and row differences of the drag of the selection. */
    void dragDiffs(int& idDiff, long long& tickDiff) const;
    // Steps of paint, back to front: row bands, measure and grid lines, the events (an
    // unselected one coloured by its filter and its section's end), the gestures, held keys.
    void paintRows(juce::Graphics& g, float top);
    void paintMeasureLines(juce::Graphics& g, Style const& style, float top);
    void paintEvents(juce::Graphics& g, Style const& style);
    juce::Colour unselectedEventColour(Style const& style, EventsIterator const& it, kormi::midi::EventHolder const* e,
                                       int id, bool on) const;
    void paintNoteName(juce::Graphics& g, int id, juce::Rectangle<float> rect) const;
    void paintGestures(juce::Graphics& g);
    void paintHeldKeys(juce::Graphics& g);
    /** New start and end of a note of the resize gesture; false when it is not affected. */
    bool eventNeedsResize(kormi::midi::EventHolder const* on, Track* track, double& start, double& end) const;
    void repaintGridAndLane();

    MidiEditorComponent& m_editor;
    float m_rowHeight = 11.0f;
    Position m_down;
    Position m_drag;
    Position m_end;
    juce::Rectangle<float> m_lasso;
    int m_highlightedKey = -1;
    int m_auditioned = -1;
    std::optional<juce::Colour> m_savedOverlay;
    kormi::midi::EventHolder* m_pDragEvent = nullptr;
    kormi::midi::EventHolder* m_pResizeEdge = nullptr;
    Track* m_pResizeTrack = nullptr;
    bool m_resizeSelected = false;
    bool m_dragWasSelected = false; // the drag event was selected before the press
    bool m_creating = false;
};
} // namespace vantelo::ui
