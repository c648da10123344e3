/*
 * Tests the editor frame (row filters, zoom, grid, snap, key commands and play cursor), the
 * deferred deleter, the guard around MIDI edits, the events iterator and the toolbar. The tests
 * build their own editor, mostly through a rig that is filled with notes and then opened, so
 * editor settings do not carry over. The audio lock is shared by the process: a guard takes it
 * depending on the context's stopped and live input flags, which are therefore set before the
 * guard is made, and a probe thread tells whether it is held. The toolbar tests call the handlers
 * directly and check that editor and toolbar agree.
 */
#include "vantelo/ui/midieditor/MidiEditorComponent.h"

#include "kormi/ui/uidef.h"

#include "support/Snapshot.h"
#include "support/ui/MidiEditorRig.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
namespace midi_editor_frame_test
{
using Editor = vantelo::ui::MidiEditorComponent;
namespace Color = kormi::ui::Constants::Color;

// Other tests in this file step from these defaults, such as grid 16 and zoom 1.0, without setting
// them first.
TEST(MidiEditorFrame, StartsWithTheNotesSelectTheSixteenthGridAndSnapOnBothEdges)
{
    testing_support::MidiEditorRig rig;
    rig.open();
    auto& e = *rig.editor;
    EXPECT_EQ(e.getEventsFilter(), Editor::FilterNotes);
    EXPECT_EQ(e.getVisibleRowCount(), 128);
    EXPECT_TRUE(e.central().m_keyboard.isVisible());
    EXPECT_EQ(e.getGridSize(), 16);
    EXPECT_EQ(e.getSnapMode(), Editor::SNAP_ON_OFF);
    EXPECT_FALSE(e.getTriplet());
    EXPECT_EQ(e.getTool(), Editor::TOOL_SELECT);
    EXPECT_FLOAT_EQ(e.getZoom().m_x, 1.0f);
    EXPECT_FLOAT_EQ(e.getZoom().m_y, 1.0f);
    EXPECT_EQ(e.getName(), "Midi Editor");
}

// One filter with the layout it must give. Positions count rows from the top of the grid, starting
// at 0.
struct FilterCase
{
    char const* name;
    int filter;
    // When empty, the custom filter keeps its default. Otherwise it is cleared first and then gets
    // these rows; a row of -1 stands for clearing alone.
    std::vector<std::pair<int, bool>> custom; // rows set in the custom filter (custom only)
    int visible;
    std::vector<std::pair<int, int>> positions; // row -> expected position
    bool keyboard;
};

TEST(MidiEditorFrame, FiltersGiveTheirRowsPositionsFromTheTop)
{
    // Rows 0 to 127 are keys, 128 to 142 the 15 controllers and 143 to 154 the 12 meta rows. Keys
    // run downwards from the highest: position is 127 - key when they are all shown, so 60 sits at
    // 67. Controller and meta rows run upwards in number and come after the notes. The keyboard
    // appears in the cases that show all 128 keys and not in the one that shows three.
    std::vector<FilterCase> const cases {
        { "notes", Editor::FilterNotes, {}, 128, { { 127, 0 }, { 0, 127 }, { 60, 67 } }, true },
        { "controllers", Editor::FilterControllers, {}, 15, { { 128, 0 }, { 142, 14 } }, false },
        { "meta", Editor::FilterMeta, {}, 12, { { 143, 0 }, { 154, 11 } }, false },
        { "unknown filter", 7, {}, 0, {}, false },
        // The default custom view: every note and the three pedals.
        { "custom default",
          Editor::FilterCustom,
          {},
          131,
          { { 127, 0 }, { 0, 127 }, { 128, 128 }, { 130, 130 } },
          true },
        // Some notes only: they fill the top positions, the pedal follows them.
        { "custom partial",
          Editor::FilterCustom,
          { { 60, true }, { 61, true }, { 62, true }, { 128, true } },
          4,
          { { 62, 0 }, { 61, 1 }, { 60, 2 }, { 128, 3 } },
          false },
        { "custom empty", Editor::FilterCustom, { { -1, false } }, 0, {}, false },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        testing_support::MidiEditorRig rig;
        rig.open();
        auto& e = *rig.editor;
        if (!c.custom.empty())
        {
            // The bits are changed before the custom filter is switched on, so the rows are laid
            // out from the finished set.
            e.m_customFilter.setAll(false);
            // Cast to unsigned, -1 would be a huge index, so it is skipped and the filter stays
            // empty.
            for (auto const& [row, on] : c.custom)
                if (row >= 0)
                    e.m_customFilter.set((unsigned) row, on);
        }
        e.setEventsFilter(c.filter);
        EXPECT_EQ(e.getVisibleRowCount(), c.visible);
        EXPECT_EQ(e.central().m_keyboard.isVisible(), c.keyboard);
        for (auto const& [row, position] : c.positions)
        {
            EXPECT_TRUE(e.row(row).visible) << row;
            EXPECT_EQ(e.row(row).position, position) << row;
            // row() and rowAtPosition() must be inverses for visible rows, since one places a row
            // and the other finds it again.
            EXPECT_EQ(e.rowAtPosition(position), row) << row;
        }
        // Every shown position names exactly one visible row, and all of them fit the grid.
        for (int p = 0; p < c.visible; ++p)
            EXPECT_GE(e.rowAtPosition(p), 0) << "position " << p;
        // Half a pixel of slack for rounding: the top row may not start above the grid by more
        // than that.
        EXPECT_GE(e.central().grid().rowsTop(), -0.5f);
    }
}

TEST(MidiEditorFrame, PedalRowsAlternateTheControlCellColours)
{
    testing_support::MidiEditorRig rig;
    rig.open();
    rig.editor->setEventsFilter(Editor::FilterCustom);
    // The colours alternate from row 128 on. Row 61 is a C sharp and gets the black key colour;
    // row 60 is a C and carries the main line.
    EXPECT_EQ(rig.editor->row(128).background, Color::MIDI_EDITOR_CONTROL_CELL_EVEN);
    EXPECT_EQ(rig.editor->row(129).background, Color::MIDI_EDITOR_CONTROL_CELL_ODD);
    EXPECT_EQ(rig.editor->row(130).background, Color::MIDI_EDITOR_CONTROL_CELL_EVEN);
    EXPECT_EQ(rig.editor->row(61).background, Color::MIDI_EDITOR_BLACK_NOTES);
    EXPECT_EQ(rig.editor->row(60).line, Color::MIDI_EDITOR_LINE_MAIN);
}

TEST(MidiEditorFrame, ZoomStepsDependOnTheFactor)
{
    struct Case
    {
        float from;
        bool up;
        float expected;
    };
    // The step grows with the factor: 0.2 at 1.0, 0.35 at 2.0, 0.5 at 5.0 and 1.0 at 6.0, and 0.1
    // is the floor. Up and down do not undo each other: 1.0 goes up to 1.2, but 1.2 goes down by
    // 0.35 to 0.85.
    for (auto const& c : std::vector<Case> { { 0.25f, false, 0.1f },
                                             { 0.1f, false, 0.1f },
                                             { 1.0f, true, 1.2f },
                                             { 2.0f, true, 2.35f },
                                             { 5.0f, true, 5.5f },
                                             { 6.0f, false, 5.0f },
                                             { 1.2f, false, 0.85f } })
        EXPECT_NEAR(Editor::zoomStep(c.from, c.up), c.expected, 1e-5f) << c.from << (c.up ? " up" : " down");
}

TEST(MidiEditorFrame, HorizontalZoomKeepsTheAnchorTickInPlace)
{
    for (float const to : { 2.0f, 0.8f, 1.35f, 3.0f })
    {
        SCOPED_TRACE(to);
        testing_support::MidiEditorRig rig;
        rig.open();
        auto& e = *rig.editor;
        auto& viewport = e.central().scroll().getViewport();
        // Starting at 300 leaves room to scroll left. Zooming out to 0.8 moves the anchor from 800
        // to 640, so the view has to go back to 140.
        viewport.setViewPosition(300, 0);
        // Read back rather than assumed, as a viewport limits the position to its content.
        int const before = viewport.getViewPositionX();
        // The anchor is in grid coordinates, so its place on screen is 500 pixels from the left of
        // the view.
        juce::Point<int> const anchor { before + 500, 40 };
        // At zoom 1.0 a quarter of 768 ticks is 64 pixels wide, so x = 800 is tick 9600. At zoom
        // 2.0 that tick lies at 1600 and the view must start at 1100 to keep it at 500.
        double const tick = 768.0 * anchor.x / (1.0 * 64);
        auto const screenBefore = anchor.x - before;

        auto zoom = e.getZoom();
        zoom.m_x = to;
        e.setZoom(zoom, 1, &anchor);
        double const xAfter = to * 64.0 * tick / 768.0;
        auto const screenAfter = xAfter - viewport.getViewPositionX();
        // View positions are whole pixels, hence a tolerance of one.
        EXPECT_NEAR(screenAfter, screenBefore, 1.0);
        EXPECT_EQ(e.central().grid().getWidth(), Editor::Central::Grid::getFixedWidthStatic(e, zoom));
    }
}

TEST(MidiEditorFrame, GridSizeStepsOneValueAndStopsAtTheEnds)
{
    struct Case
    {
        int from;
        int step;
        int expected;
    };
    // The size is the denominator of the note value, so a positive step makes the grid coarser: 16
    // goes to 8. Only the sign of the step counts, which is why 5 also gives 8, and 0 changes
    // nothing. 1 and 128 are the ends.
    std::vector<Case> const cases { { 1, 1, 1 },  { 128, -1, 128 }, { 16, 1, 8 }, { 16, -1, 32 },
                                    { 16, 5, 8 }, { 2, 1, 1 },      { 16, 0, 16 } };
    for (auto const& c : cases)
    {
        testing_support::MidiEditorRig rig;
        rig.open();
        auto& e = *rig.editor;
        // Walks from the default to the starting size one value at a time. A from that the steps
        // do not visit would keep this loop running for ever.
        while (e.getGridSize() != c.from)
            e.stepGridSize(c.from > e.getGridSize() ? -1 : 1);
        e.stepGridSize(c.step);
        EXPECT_EQ(e.getGridSize(), c.expected) << c.from << " step " << c.step;
    }
}

TEST(MidiEditorFrame, KeyCommandsBelongToTheEditorOnlyWithAStyle)
{
    testing_support::MidiEditorRig rig;
    rig.open();
    auto& e = *rig.editor;
    // Ids that are not the editor's are refused even with a style loaded, so another handler can
    // still take them.
    EXPECT_FALSE(e.processKeyPress(400, 1));
    EXPECT_FALSE(e.processKeyPress(412, 1));

    // Snap: release only refreshes; two presses come back to where they started.
    e.setSnapMode(Editor::SNAP_OFF);
    // The second argument is 1 for a press and 0 for a release. The release is claimed as well,
    // although it leaves the mode alone.
    EXPECT_TRUE(e.processKeyPress(Editor::FN_TOGGLE_SNAP, 0));
    EXPECT_EQ(e.getSnapMode(), Editor::SNAP_OFF);
    EXPECT_TRUE(e.processKeyPress(Editor::FN_TOGGLE_SNAP, 1));
    EXPECT_EQ(e.getSnapMode(), Editor::SNAP_NONE);
    EXPECT_TRUE(e.processKeyPress(Editor::FN_TOGGLE_SNAP, 1));
    EXPECT_EQ(e.getSnapMode(), Editor::SNAP_OFF);

    EXPECT_TRUE(e.processKeyPress(Editor::FN_TOGGLE_MODE, 1));
    EXPECT_EQ(e.getTool(), Editor::TOOL_EDIT);
    EXPECT_TRUE(e.processKeyPress(Editor::FN_TOGGLE_TRIPLET, 1));
    EXPECT_TRUE(e.getTriplet());
    // Minus means fewer divisions: 16 becomes 8, and plus returns to 16.
    EXPECT_TRUE(e.processKeyPress(Editor::FN_GRID_MINUS, 1));
    EXPECT_EQ(e.getGridSize(), 8);
    EXPECT_TRUE(e.processKeyPress(Editor::FN_GRID_PLUS, 1));
    EXPECT_EQ(e.getGridSize(), 16);
    EXPECT_TRUE(e.processKeyPress(Editor::FN_ZOOM_H_PLUS, 1));
    EXPECT_NEAR(e.getZoom().m_x, 1.2f, 1e-5f);
    EXPECT_TRUE(e.processKeyPress(Editor::FN_ZOOM_V_MINUS, 1));
    EXPECT_NEAR(e.getZoom().m_y, 0.8f, 1e-5f);
    // The grid and the octave rows get their heights separately and must agree after a vertical
    // zoom, or keys and rows would drift apart.
    EXPECT_NEAR(e.central().grid().getRowHeight(), e.central().octaveRowHeight(), 1e-4f);

    int quantize = 0;
    e.m_onQuantize = [&quantize] { ++quantize; };
    EXPECT_TRUE(e.processKeyPress(Editor::FN_SHOW_QUANTIZE, 1));
    EXPECT_EQ(quantize, 1);

    // The same command was accepted above; taking the style away is the sole difference.
    rig.context.m_style = nullptr;
    EXPECT_FALSE(e.processKeyPress(Editor::FN_TOGGLE_MODE, 1));
}

// Counts the requests to record instead of acting on them.
class RecordingContext : public Editor::TracksContext
{
public:
    void startRecording() override { ++m_starts; }
    int m_starts = 0;
};

TEST(MidiEditorFrame, StartRecordingOnlyWhileStopped)
{
    testing_support::StyleBuilder builder;
    builder.section("Main A", 100, 1);
    builder.track("Bass");
    // Declared before the editor that is built on it, so it is destroyed after the editor.
    RecordingContext context;
    context.m_style = builder.build();
    Editor editor(context);
    context.m_stopped = false;
    // While playing, the key is still claimed but starts nothing: the return value tells who owns
    // the key, not whether recording began.
    EXPECT_TRUE(editor.processKeyPress(Editor::FN_START_RECORDING, 1));
    EXPECT_EQ(context.m_starts, 0);
    context.m_stopped = true;
    EXPECT_TRUE(editor.processKeyPress(Editor::FN_START_RECORDING, 1));
    EXPECT_EQ(context.m_starts, 1);
}

TEST(MidiEditorFrame, ThePlayCursorSpansTheGridAboveTheLane)
{
    testing_support::MidiEditorRig rig;
    rig.open();
    auto& e = *rig.editor;
    auto const rect = e.timelineRect();
    auto& viewport = e.central().scroll().getViewport();
    // Whether a scroll bar is shown depends on the content and the size, so its thickness is taken
    // off only when it is there.
    int const vbar = viewport.isVerticalScrollBarShown() ? viewport.getScrollBarThickness() : 0;
    int const hbar = viewport.isHorizontalScrollBarShown() ? viewport.getScrollBarThickness() : 0;
    // The editor is 1200 by 700. 120 pixels at the left and 100 at the bottom are outside the
    // cursor's area, as are the scroll bars.
    EXPECT_EQ(rect, juce::Rectangle<int>(120, 0, 1200 - 120 - vbar, 700 - 100 - hbar));
    EXPECT_EQ(e.timelineScrollableComponent(), &e.central().scroll());
    EXPECT_FLOAT_EQ(*e.timelineZoom(), 1.0f);
}

TEST(MidiEditorFrame, TicksOffsetFollowsTheSingleSectionDisplay)
{
    testing_support::MidiEditorRig rig;
    rig.open();
    auto& e = *rig.editor;
    // The offset needs both a chosen section and the single section flag. With the section alone
    // it is 0, with both it is the section's start, and with the flag alone it is 0 again.
    rig.context.m_pSection = rig.style->m_sections[1];
    EXPECT_EQ(e.ticksOffset(), 0u);
    auto zoom = e.getZoom();
    zoom.m_flags = kormi::ui::Zoom::FLAG_SINGLE_SECTION;
    e.setZoom(zoom, 0, nullptr);
    EXPECT_EQ(e.ticksOffset(), rig.style->m_sections[1]->m_start);
    rig.context.m_pSection = nullptr;
    EXPECT_EQ(e.ticksOffset(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Deferred deletion

struct Counted
{
    explicit Counted(int id) : m_id(id) {}
    // Records the id on destruction, so the list gives both the number and the order of deletions.
    ~Counted() { deleted().push_back(m_id); }
    // The list outlives the objects and the test, so a test must clear it before counting.
    static std::vector<int>& deleted()
    {
        static std::vector<int> ids;
        return ids;
    }
    int m_id;
};

TEST(LazyDeleter, FreesTheOldestBatchWhenFullAndTheRestWhenDestroyed)
{
    Counted::deleted().clear();
    {
        kormi::LazyDeleter<Counted, 4096, 64> deleter;
        // 4095 objects are one short of the capacity, so nothing may be freed yet.
        for (int i = 0; i < 4095; ++i)
            deleter.push(new Counted(i));
        EXPECT_TRUE(Counted::deleted().empty());
        // The 4096th push fills it: the 64 oldest, ids 0 to 63, are deleted in the order they came
        // and 4032 remain.
        deleter.push(new Counted(4095));
        ASSERT_EQ(Counted::deleted().size(), 64u);
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(Counted::deleted()[(size_t) i], i);
        EXPECT_EQ(deleter.size(), 4096u - 64u);
        // Pushing null takes no slot.
        deleter.push(nullptr);
        EXPECT_EQ(deleter.size(), 4096u - 64u);
    }
    // 64 deleted early plus 4032 at destruction make 4096. Id 4095 comes last, so the rest also
    // goes oldest first.
    ASSERT_EQ(Counted::deleted().size(), 4096u);
    EXPECT_EQ(Counted::deleted().back(), 4095);
}

// ---------------------------------------------------------------------------------------------
// The modification guard

bool lockIsFreeForAnotherThread()
{
    bool free = false;
    // The try runs on a thread of its own because the calling thread may be the holder, and a
    // recursive mutex would let its owner in again.
    std::thread probe([&free] {
        // A result of 0 means that the probe now owns the lock and has to give it back before its
        // thread ends.
        if (pthread_mutex_trylock(&vantelo::AudioSource::AudioBlock::Lock::m_cs) == 0)
        {
            free = true;
            pthread_mutex_unlock(&vantelo::AudioSource::AudioBlock::Lock::m_cs);
        }
    });
    // Joining first makes the read of free below well ordered.
    probe.join();
    return free;
}

TEST(SafeModifyMidi, TheOutermostGuardLocksOnlyWhileTheArrangerPlays)
{
    testing_support::MidiEditorRig rig;
    rig.open();
    {
        // Stopped and without live input: nothing else touches the events, so the guard leaves the
        // lock alone.
        Editor::SafeModifyMidi guard;
        EXPECT_FALSE(guard.isLocking());
        EXPECT_TRUE(lockIsFreeForAnotherThread());
    }
    rig.context.m_stopped = false;
    {
        Editor::SafeModifyMidi outer;
        EXPECT_TRUE(outer.isLocking());
        EXPECT_FALSE(lockIsFreeForAnotherThread());
        {
            // The outer guard already holds the lock on this thread, so the nested one does not
            // take it. Its argument asks for a release, which is kept for later.
            Editor::SafeModifyMidi inner(true);
            EXPECT_FALSE(inner.isLocking());
        }
        // The inner guard asked for the release; the outer one does it.
        EXPECT_EQ(rig.context.m_releases, 0);
    }
    // Exactly one release, made as the outermost guard ends and not when the inner one did.
    EXPECT_EQ(rig.context.m_releases, 1);
    EXPECT_TRUE(lockIsFreeForAnotherThread());

    // Live input lets another thread edit: the guard locks even when stopped.
    rig.context.m_stopped = true;
    rig.context.m_liveInput = true;
    Editor::SafeModifyMidi live;
    EXPECT_TRUE(live.isLocking());
}

TEST(SafeModifyMidi, AGuardOnASecondThreadStillExcludes)
{
    testing_support::MidiEditorRig rig;
    rig.open();
    rig.context.m_stopped = false;

    std::mutex mutex;
    std::condition_variable signal;
    // These flags and depthThere are shared by both threads and are read and written under mutex.
    bool started = false, entered = false, release = false, locking = false;
    int depthThere = 0;

    // Held by pointer so that it can be let go in the middle of the test, while the other thread
    // waits for it.
    auto main = std::make_unique<Editor::SafeModifyMidi>();
    ASSERT_TRUE(main->isLocking());
    std::thread other([&] {
        {
            // This lock ends before the guard is made. Kept across it, the other thread would
            // block on the audio lock while holding mutex, and the main thread could not wake from
            // its wait to free the audio lock.
            std::lock_guard<std::mutex> lock(mutex);
            started = true;
        }
        signal.notify_all();
        // Blocks here for as long as the main thread's guard exists.
        Editor::SafeModifyMidi guard;
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        locking = guard.isLocking();
        depthThere = Editor::SafeModifyMidi::depth();
        signal.notify_all();
        // Waiting gives up mutex but keeps the guard alive, so the main thread can look at the
        // audio lock while it is held.
        signal.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // By now the other thread runs and is about to make its guard, while the main guard still
        // exists.
        ASSERT_TRUE(signal.wait_for(lock, std::chrono::seconds(5), [&] { return started; }));
    }
    main.reset();
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(signal.wait_for(lock, std::chrono::seconds(5), [&] { return entered; }));
        EXPECT_TRUE(locking);
        // A depth of 1 shows that this guard counted as outermost on its own thread, not as nested
        // in the main thread's.
        EXPECT_EQ(depthThere, 1);
    }
    // The main guard is gone, so the lock can only be held by the other thread.
    EXPECT_FALSE(lockIsFreeForAnotherThread());
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    signal.notify_all();
    other.join();
    EXPECT_TRUE(lockIsFreeForAnotherThread());
}

TEST(SafeModifyMidi, ALockingGuardReseatsThePlaybackPositions)
{
    // Notes of 384 ticks from 0, 768, 1536 and 2304 end at 384, 1152, 1920 and 2688.
    testing_support::MidiEditorRig rig;
    for (double t : { 0.0, 768.0, 1536.0, 2304.0 })
        rig.builder.note(*rig.track, t, 384, 40);
    rig.open();
    rig.context.m_stopped = false;
    // Position 0 belongs to the main pointer and position 1 to the echo pointer. Both lie inside a
    // note, so the next event is its note-off.
    rig.context.m_positions[0] = 800.0;
    rig.context.m_positions[1] = 1600.5;
    {
        Editor::SafeModifyMidi guard;
        // An insertion can move the track's event array, which would leave pointers into it
        // dangling unless they are set again.
        rig.grid().createMidiEvent(rig.track, 60, nullptr, 3072, 3264, nullptr);
    }
    auto* track = rig.track;
    ASSERT_NE(track->m_ppMain, nullptr);
    ASSERT_NE(track->m_ppEcho, nullptr);
    // The first events at or after 800 and 1600 are the note-offs at 1152 and 1920.
    EXPECT_DOUBLE_EQ((*track->m_ppMain)->tick(), 1152.0);
    EXPECT_DOUBLE_EQ((*track->m_ppEcho)->tick(), 1920.0);
}

TEST(SafeModifyMidi, EditsWhileStoppedLeaveNoPositionOutsideTheEvents)
{
    testing_support::MidiEditorRig rig;
    rig.builder.note(*rig.track, 0, 384, 40);
    rig.open();
    {
        // While stopped this guard takes no lock, but pointers into the events still have to be
        // valid afterwards. The 200 notes add 400 events; keys repeat every 20 notes, 2000 ticks
        // apart, so notes of 50 ticks never overlap on a key.
        Editor::SafeModifyMidi guard;
        // Enough events that the track's array moves.
        for (unsigned i = 0; i < 200; ++i)
            rig.grid().createMidiEvent(rig.track, 50 + (int) (i % 20), nullptr, 100 * i, 100 * i + 50, nullptr);
    }
    auto const& events = rig.track->m_events;
    // end() is a valid position and means that no event follows. A pointer left over from the old
    // array would fall outside this range.
    EXPECT_GE(rig.track->m_ppMain, events.begin());
    EXPECT_LE(rig.track->m_ppMain, events.end());
    // Sections keep their own pointer to the track's first event, and it goes stale in the same
    // way.
    auto const* section = rig.style->m_sections.front();
    auto const found = section->m_firstEvents.find(rig.track);
    ASSERT_NE(found, section->m_firstEvents.end());
    EXPECT_GE(found->second, events.begin());
    EXPECT_LE(found->second, events.end());
}

// ---------------------------------------------------------------------------------------------
// The events iterator

TEST(MidiEditorEventsIterator, WalksTheSelectedTracksThenTheStyleSkippingHiddenRows)
{
    testing_support::MidiEditorRig rig;
    auto& second = rig.builder.track("Chords");
    rig.builder.note(*rig.track, 0, 384, 40);
    rig.builder.controller(*rig.track, 10, 7, 90);
    rig.builder.note(second, 20, 384, 64);
    rig.open();
    rig.context.select({ rig.track, &second });

    // The on and off of a note are both visited, so each key appears twice. The walk is track by
    // track, not by time: the note on 64 starts at tick 20 but comes after the note-off of 40 at
    // 384.
    std::vector<int> rows;
    for (Editor::EventsIterator it(*rig.editor, Editor::EventsIterator::All); it; ++it)
        rows.push_back(it.row());
    // Notes only: the volume controller and the style's meta events stay out.
    EXPECT_EQ(rows, (std::vector<int> { 40, 40, 64, 64 }));

    rig.editor->setEventsFilter(Editor::FilterMeta);
    std::vector<int> metas;
    for (Editor::EventsIterator it(*rig.editor, Editor::EventsIterator::All); it; ++it)
    {
        // Meta events belong to the style, so there is no track to report.
        EXPECT_EQ(it.track(), nullptr);
        metas.push_back(it.row());
    }
    EXPECT_FALSE(metas.empty());

    rig.editor->setEventsFilter(Editor::FilterNotes);
    rig.selection().addToSelection(rig.noteAt(40, 0));
    // In selected mode the note is visited once, through its note-on, although its note-off exists
    // too.
    int selected = 0;
    for (Editor::EventsIterator it(*rig.editor, Editor::EventsIterator::Selected); it; ++it)
    {
        EXPECT_EQ(it.event(), rig.noteAt(40, 0));
        EXPECT_EQ(it.track(), rig.track);
        ++selected;
    }
    EXPECT_EQ(selected, 1);
}
} // namespace midi_editor_frame_test
} // namespace

namespace
{
namespace midi_editor_toolbar_test
{
using Editor = vantelo::ui::MidiEditorComponent;
using Group = Editor::ToolbarEditGroup;
namespace Color = kormi::ui::Constants::Color;

// Lists the ticked ids in menu order, submenus included. The bool is true throughout, since items
// without a tick are left out.
std::vector<std::pair<int, bool>> ticked(juce::PopupMenu const& menu)
{
    std::vector<std::pair<int, bool>> items;
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().isTicked)
            items.emplace_back(it.getItem().itemID, true);
    return items;
}

TEST(MidiEditorToolbar, ToolsGridSnapAndZoomFollowTheEditor)
{
    testing_support::MidiEditorRig rig;
    rig.builder.note(*rig.track, 0, 100, 40);
    rig.open();
    auto& e = *rig.editor;
    // Fetched after open(), which sets up the editor whose toolbar this group serves.
    auto* group = Group::instance();
    ASSERT_NE(group, nullptr);
    // Finds the button by name and calls the group's handler directly, so the effect is there when
    // the call returns.
    auto click = [&](char const* name) {
        auto* button = dynamic_cast<juce::Button*>(group->item(name));
        ASSERT_NE(button, nullptr) << name;
        group->buttonClicked(button);
    };

    // The key command switches the tool without touching the selection; the button deselects.
    rig.selection().addToSelection(rig.noteAt(40, 0));
    e.processKeyPress(Editor::FN_TOGGLE_MODE, 1);
    EXPECT_EQ(rig.selection().getNumSelected(), 1);
    // The key command has already chosen the edit tool, so the clicks go to select and back to
    // edit.
    click(Group::SELECT);
    click(Group::EDIT);
    EXPECT_EQ(e.getTool(), Editor::TOOL_EDIT);
    EXPECT_EQ(rig.selection().getNumSelected(), 0);
    EXPECT_TRUE(dynamic_cast<juce::Button*>(group->item(Group::EDIT))->getToggleState());
    EXPECT_FALSE(dynamic_cast<juce::Button*>(group->item(Group::SELECT))->getToggleState());

    // The grid combo and the grid keys move together.
    auto* combo = dynamic_cast<kormi::ui::Toolbar::Combo*>(group->item(Group::GRID));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->m_combo.getItemText(0), "1/128");
    // Item ids are the denominators, so 4 is 1/4. The change is made silently because the handler
    // is called by hand on the next line.
    combo->m_combo.setSelectedId(4, juce::dontSendNotification);
    group->comboBoxChanged(&combo->m_combo);
    EXPECT_EQ(e.getGridSize(), 4);
    e.processKeyPress(Editor::FN_GRID_MINUS, 1);
    // The other direction: a grid key changes the editor, and the combo has to follow.
    EXPECT_EQ(combo->m_combo.getSelectedId(), 2);

    // "No snap", then the snap key brings back the mode chosen last.
    group->onSelectMenuItem(Group::SNAP_BASE + Editor::SNAP_ON);
    group->onSelectMenuItem(Group::SNAP_BASE + Editor::SNAP_NONE);
    e.processKeyPress(Editor::FN_TOGGLE_SNAP, 1);
    EXPECT_EQ(e.getSnapMode(), Editor::SNAP_ON);

    // A plain percentage sets both axes. Its own item, the horizontal one (1000 + 50) and the
    // vertical one (3000 + 50) are then ticked.
    group->onSelectMenuItem(50);
    EXPECT_EQ(ticked(group->zoomMenu()),
              (std::vector<std::pair<int, bool>> { { 50, true }, { 1050, true }, { 3050, true } }));
    group->onSelectMenuItem(Group::ZOOM_VERTICAL + 100);
    // With the axes at 50 and 100 percent no common item fits, so the plain percentage loses its
    // tick.
    EXPECT_EQ(ticked(group->zoomMenu()), (std::vector<std::pair<int, bool>> { { 1050, true }, { 3100, true } }));
    auto& viewport = e.central().scroll().getViewport();
    // Scrolled away from the left edge first, so that a vertical zoom which also moved the view
    // sideways would show.
    viewport.setViewPosition(200, viewport.getViewPositionY());
    auto const x = viewport.getViewPositionX();
    group->onSelectMenuItem(Group::ZOOM_VERTICAL + 200);
    EXPECT_FLOAT_EQ(e.getZoom().m_x, 0.5f);
    EXPECT_FLOAT_EQ(e.getZoom().m_y, 2.0f);
    EXPECT_EQ(viewport.getViewPositionX(), x);

    click(Group::SSD);
    EXPECT_TRUE(e.getZoom().isSingleSection());
    EXPECT_TRUE(dynamic_cast<juce::Button*>(group->item(Group::SSD))->getToggleState());

    auto* toolbar = e.getToolbar();
    // Gives the toolbar a size so that its items are laid out before the picture is taken.
    toolbar->setSize(520, 34);
    auto const image = testing_support::snapshotOn(*toolbar, Color::BACKGROUND_TAB, "midieditor/toolbar.png");
    // Every item drew something.
    for (auto* child : toolbar->getChildren())
    {
        // Clipped to the toolbar, as pixels outside it are not in the picture. An item pushed out
        // completely fails here.
        auto const b = child->getBounds().getIntersection(toolbar->getLocalBounds());
        ASSERT_FALSE(b.isEmpty()) << child->getName();
        // More than ten pixels must differ from the background, which an item that is laid out but
        // draws nothing would not reach.
        EXPECT_GT(testing_support::countWhere(
                      image, b, [](juce::Colour c) { return testing_support::isInk(c, Color::BACKGROUND_TAB); }),
                  10)
            << child->getName();
    }
}
} // namespace midi_editor_toolbar_test
} // namespace
