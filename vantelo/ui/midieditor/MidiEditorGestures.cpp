/*
 * Turns mouse input on the event grid into auditioned notes, selection changes and edits to MIDI
 * events. A press picks one gesture in a fixed order: create, then resize, then move, with a lasso
 * as the fallback. Dragging only updates m_end, m_drag or m_lasso and repaints, so no MIDI event
 * is altered before the button is released. mouseUp then passes the stored state to the matching
 * finish method and clears it. Moves and resizes create the new events first and drop the sources
 * through a MidiEventsGC, which is told to forget a source whose replacement could not be made.
 */
#include "vantelo/ui/midieditor/MidiEditorCentral.h"

#include "vantelo/ui/style/UndoStyle.h"
#include "vantelo/ui/midieditor/MidiEditorParts.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace vantelo::ui
{
using kormi::midi::EventHolder;
namespace EventId = kormi::midi::EventId;
using Grid = MidiEditorComponent::Central::Grid;

namespace
{
namespace midi_editor_gestures
{
constexpr int EDGE_PIXELS = 4;
constexpr float SHORT_NOTE_PIXELS = 25.0f;
constexpr int AUDITION_VELOCITY = 100;
} // namespace midi_editor_gestures
} // namespace

// Needs the edit tool and a clear target: exactly one selected track, or the meta filter, where
// the track count does not matter because finishCreate passes a null track for ids from Tempo
// upwards.
bool Grid::canCreate() const
{
    return m_editor.getTool() == TOOL_EDIT
           && (m_editor.context().selectedTracks().size() == 1 || m_editor.getEventsFilter() == FilterMeta);
}

// SNAP_ON_OFF and SNAP_ON snap the start of an event, and Command inverts the result. In SNAP_ON,
// holding Command therefore frees the start and snaps the end.
bool Grid::effectiveStartSnap(juce::ModifierKeys mods) const
{
    int const mode = m_editor.getSnapMode();
    return (mode == SNAP_ON_OFF || mode == SNAP_ON) != mods.isCommandDown();
}

// Counterpart for the end of an event. SNAP_OFF does not disable snapping here: it snaps the end
// and leaves the start free.
bool Grid::effectiveEndSnap(juce::ModifierKeys mods) const
{
    int const mode = m_editor.getSnapMode();
    return (mode == SNAP_ON_OFF || mode == SNAP_OFF) != mods.isCommandDown();
}

// Returns the note-on or note-off event whose edge lies under the pointer, while `selected`
// describes the whole note and is looked up through its note-on. Works only with a single selected
// track. Both out parameters are reset before the first return, so they hold defined values on a
// miss. The first hit in list order wins.
EventHolder* Grid::findEdge(float x, float y, bool& selected, Track*& track) const
{
    selected = false;
    track = nullptr;
    auto const tracks = m_editor.context().selectedTracks();
    if (tracks.size() != 1)
        return nullptr;
    Snap snap = SnapNone;
    int id = -1;
    unsigned tick = 0;
    getEventIdAndTicks(x, y, snap, id, tick);
    if (id < 0 || id > EventId::Soft)
        return nullptr;
    // Converts the pixel margin to ticks, so the grab zone keeps its screen size at different
    // zooms. With 480 ticks and 96 pixels per quarter, 4 pixels become 4 * 480 / 96 = 20 ticks.
    double const zx = m_editor.getZoom().m_x;
    auto const tolerance =
        (long long) (midi_editor_gestures::EDGE_PIXELS * (double) m_editor.ppq() / (zx * PIXELS_PER_QUARTER));
    auto* candidate = tracks.front();
    auto* selection = m_editor.selectionOf(candidate);
    for (auto* e : candidate->m_events)
    {
        if (kormi::midi::getEventIdx(e->m_message) != id || e->m_pMatched == nullptr)
            continue;
        bool const on = kormi::midi::isEventOn(e->m_message);
        bool const off = kormi::midi::isEventOff(e->m_message);
        if (!on && !off)
            continue;
        auto* onEvent = on ? e : e->m_pMatched;
        double const length = onEvent->m_pMatched->tick() - onEvent->tick();
        // A short note can be grabbed only from outside: at or before its start, or at or after
        // its end. Its body stays free for moving, where two-sided zones would cover much of it.
        // Longer notes accept the pointer on both sides of an edge.
        bool const shortNote =
            zx * PIXELS_PER_QUARTER * length / m_editor.ppq() < midi_editor_gestures::SHORT_NOTE_PIXELS;
        auto const t = (long long) e->tick();
        auto const m = (long long) tick;
        bool hit = false;
        if (shortNote)
            hit = on ? (t - m >= 0 && t - m <= tolerance) : (m - t >= 0 && m - t <= tolerance);
        else
            hit = std::llabs(m - t) < tolerance;
        if (hit)
        {
            selected = selection != nullptr && selection->isSelected(onEvent);
            track = candidate;
            return e;
        }
    }
    return nullptr;
}

// Notes outside 0 to 127 are ignored, so callers can pass -1 for "nothing sounding" without a
// check of their own.
void Grid::audition(int note, bool on)
{
    if (note < 0 || note > 127)
        return;
    auto& central = m_editor.central();
    if (on)
        central.handleMidiMessage(
            juce::MidiMessage::noteOn(1, note, (juce::uint8) midi_editor_gestures::AUDITION_VELOCITY));
    else
        central.handleMidiMessage(juce::MidiMessage::noteOff(1, note, (juce::uint8) 0));
}

// Keeps at most one key lit for the hover, with -1 meaning none. The unchanged case returns before
// m_suppress is raised, so the flag is set only around real changes to the keyboard state and is
// lowered again on the same path.
void Grid::highlightKey(int note)
{
    auto& central = m_editor.central();
    if (note == m_highlightedKey)
        return;
    central.m_suppress = true;
    if (m_highlightedKey >= 0)
        central.m_keyboardState.noteOff(1, m_highlightedKey, 0.0f);
    m_highlightedKey = -1;
    if (note >= 0 && note < 128)
    {
        if (!central.m_keyboardState.isNoteOn(1, note))
            central.m_keyboardState.noteOn(1, note, 1.0f);
        m_highlightedKey = note;
    }
    central.m_suppress = false;
}

// ---------------------------------------------------------------------------------------------
// Hover

void Grid::mouseMove(juce::MouseEvent const& event)
{
    m_lastMouse = event.getPosition();
    auto& keyboard = m_editor.central().m_keyboard;
    // Saved only once: after the first move the key-down colour is already the hover colour, and
    // reading it again would lose the original that mouseExit restores.
    if (!m_savedOverlay)
        m_savedOverlay = keyboard.findColour(juce::MidiKeyboardComponent::keyDownOverlayColourId);
    keyboard.setColour(juce::MidiKeyboardComponent::keyDownOverlayColourId,
                       keyboard.findColour(juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId));
    Snap snap = SnapNone;
    int id = -1;
    unsigned tick = 0;
    getEventIdAndTicks(event.position.x, event.position.y, snap, id, tick);
    highlightKey(id >= 0 && id < 128 ? id : -1);
    bool selected = false;
    Track* track = nullptr;
    setMouseCursor(findEdge(event.position.x, event.position.y, selected, track) != nullptr
                       ? juce::MouseCursor::LeftRightResizeCursor
                       : juce::MouseCursor::ParentCursor);
}

void Grid::mouseExit(juce::MouseEvent const&)
{
    highlightKey(-1);
    if (m_savedOverlay)
        m_editor.central().m_keyboard.setColour(juce::MidiKeyboardComponent::keyDownOverlayColourId, *m_savedOverlay);
}

// ---------------------------------------------------------------------------------------------
// Press, drag, release

void Grid::mouseDown(juce::MouseEvent const& event)
{
    // Other buttons only record where a paste should go; they leave the gesture state alone.
    if (!event.mods.isLeftButtonDown())
    {
        m_pastePosition = event.getPosition();
        return;
    }
    // JUCE expects a component to be showing before it takes keyboard focus.
    if (isShowing())
        grabKeyboardFocus();
    auto const x = event.position.x;
    auto const y = event.position.y;
    // Start and end are taken from the same point but snapped in opposite directions, so a plain
    // click can already span a grid cell. On a 120-tick grid, a click at tick 250 gives 240 to
    // 360. With both snaps off the two ticks are equal and finishCreate rejects them.
    m_down = {};
    m_down.snap = effectiveStartSnap(event.mods) ? SnapDown : SnapNone;
    getEventIdAndTicks(x, y, m_down.snap, m_down.id, m_down.tick);
    m_down.mouse = event.position;
    m_down.mods = event.mods;
    m_end = {};
    m_end.snap = effectiveEndSnap(event.mods) ? SnapUp : SnapNone;
    getEventIdAndTicks(x, y, m_end.snap, m_end.id, m_end.tick);
    m_drag = {};
    m_pDragEvent = nullptr;
    m_pResizeEdge = nullptr;
    m_lasso = {};

    // Creation is tested first, so while it is possible a press never reaches the resize or move
    // branches, even on top of an existing note.
    m_creating = canCreate();
    if (m_creating)
    {
        if (m_down.id >= 0 && m_down.id < 128)
        {
            m_auditioned = m_down.id;
            audition(m_auditioned, true);
        }
        repaint();
        return;
    }

    bool selected = false;
    Track* track = nullptr;
    if (auto* edge = findEdge(x, y, selected, track))
    {
        m_pResizeEdge = edge;
        m_pResizeTrack = track;
        m_resizeSelected = selected;
        return;
    }

    // The hit test uses the unsnapped tick, since a snapped one could fall on a grid line outside
    // the event being clicked.
    Snap none = SnapNone;
    int id = -1;
    unsigned tick = 0;
    getEventIdAndTicks(x, y, none, id, tick);
    for (EventsIterator it(m_editor, EventsIterator::All); it; ++it)
    {
        auto* e = it.event();
        if (it.row() != id || kormi::midi::isEventOff(e->m_message))
            continue;
        // Both bounds are exclusive, so a press exactly on the start tick does not count. Events
        // without a duration are given pointLength() ticks as their clickable width.
        bool covers = false;
        if (kormi::midi::isEventOn(e->m_message))
            covers = e->m_pMatched != nullptr && e->tick() < tick && tick < e->m_pMatched->tick();
        else
            covers = e->tick() < tick && tick < e->tick() + m_editor.pointLength();
        if (!covers)
            continue;
        if (id < 128)
        {
            m_auditioned = id;
            audition(id, true);
        }
        auto* selection = it.selection();
        // Recorded before the selection changes, because finishMove must tell a note that was
        // already selected from one this press selects. An already selected event leaves the
        // selection untouched, which lets the whole group be dragged.
        m_dragWasSelected = selection != nullptr && selection->isSelected(e);
        if (selection != nullptr && !m_dragWasSelected)
        {
            if (!event.mods.isCommandDown())
                m_editor.deselectAllEvents();
            selection->addToSelection(e);
            repaintGridAndLane();
        }
        m_pDragEvent = e;
        m_drag.snap = effectiveStartSnap(event.mods) ? SnapDown : SnapNone;
        return;
    }
    if (!event.mods.isCommandDown())
    {
        m_editor.deselectAllEvents();
        repaintGridAndLane();
    }
}

void Grid::mouseDrag(juce::MouseEvent const& event)
{
    if (!event.mods.isLeftButtonDown())
        return;
    auto const x = event.position.x;
    auto const y = event.position.y;
    if (m_creating)
    {
        if (m_down.id == -1)
            return;
        // Only the end tick follows the pointer; the row stays the one pressed, and the row found
        // here is discarded.
        auto const before = m_end.tick;
        m_end.snap = effectiveEndSnap(event.mods) ? SnapUp : SnapNone;
        int id = -1;
        getEventIdAndTicks(x, y, m_end.snap, id, m_end.tick);
        if (m_end.tick != before)
            repaint();
        return;
    }
    if (m_pResizeEdge != nullptr)
    {
        // An edge snaps only when both start and end snapping are in effect. SNAP_ON and SNAP_OFF
        // each enable just one of them, with or without Command, so in those modes edges move
        // freely.
        m_drag.snap = effectiveStartSnap(event.mods) && effectiveEndSnap(event.mods) ? SnapNearest : SnapNone;
        getEventIdAndTicks(x, y, m_drag.snap, m_drag.id, m_drag.tick);
        m_drag.mouse = event.position;
        m_drag.mods = event.mods;
        repaint();
        return;
    }
    if (m_pDragEvent != nullptr)
    {
        m_drag.snap = effectiveStartSnap(event.mods) ? SnapDown : SnapNone;
        getEventIdAndTicks(x, y, m_drag.snap, m_drag.id, m_drag.tick);
        m_drag.mouse = event.position;
        m_drag.mods = event.mods;
        // When the pointer changes row, the old note is silenced before the new one sounds. Rows
        // outside the note range store -1, which audition ignores.
        if (m_drag.id != m_auditioned)
        {
            audition(m_auditioned, false);
            m_auditioned = m_drag.id >= 0 && m_drag.id < 128 ? m_drag.id : -1;
            audition(m_auditioned, true);
        }
        repaint();
        return;
    }
    if (m_editor.getTool() == TOOL_SELECT)
    {
        // Built from two opposite corners, so the lasso may be dragged in any direction.
        m_lasso = juce::Rectangle<float>(m_down.mouse, event.position);
        repaint();
    }
}

void Grid::mouseUp(juce::MouseEvent const& event)
{
    if (event.mods.isPopupMenu())
    {
        m_pastePosition = event.getPosition();
        // The menu is asynchronous and the grid may be deleted before an item is chosen, hence the
        // safe pointer instead of a captured `this`.
        juce::Component::SafePointer<Grid> self(this);
        buildContextMenu().showMenuAsync(juce::PopupMenu::Options(), [self](int id) {
            if (self != nullptr)
                self->menuCallback(id);
        });
        return;
    }
    audition(m_auditioned, false);
    m_auditioned = -1;
    {
        // The guard covers both the edit and the clearing of the state, and ends before the
        // repaint. The branches follow the same priority as mouseDown.
        SafeModifyMidi guard;
        if (m_creating)
            finishCreate();
        else if (m_pResizeEdge != nullptr)
            finishResize();
        else if (m_pDragEvent != nullptr)
            finishMove();
        else if (m_lasso.getWidth() > 0.0f)
            finishLasso();
        // A finished move or resize may have dropped the events these pointers refer to, so they
        // must not outlive the gesture.
        m_pDragEvent = nullptr;
        m_lasso = {};
        m_pResizeEdge = nullptr;
        m_pResizeTrack = nullptr;
        m_creating = false;
        m_drag = {};
        m_down.id = -1;
    }
    repaintGridAndLane();
}

// ---------------------------------------------------------------------------------------------
// Finishing a gesture

void Grid::finishCreate()
{
    // Rejects empty and backward spans: dragging left of the start creates nothing.
    if (m_down.id < 0 || m_down.tick >= m_end.tick)
        return;
    auto const tracks = m_editor.context().selectedTracks();
    if (m_down.id < EventId::Tempo)
    {
        if (tracks.size() != 1)
            return;
        ScopedStyleSnapshot undo;
        auto* e = createMidiEvent(tracks.front(), m_down.id, nullptr, m_down.tick, m_end.tick, nullptr);
        if (e == nullptr)
            return;
        if (m_down.id < 128)
        {
            // The new note takes its velocity from the lower lane's value, with 0 replaced by 100
            // and the rest limited to 0 to 127. A value of 64 is stored as 64 / 127, about 0.504.
            int value = m_editor.lower().editorValue();
            value = juce::jlimit(0, 127, value == 0 ? 100 : value);
            e->m_message.setVelocity((float) value / 127.0f);
            m_editor.context().trackEventsChanged(tracks.front());
        }
        else if (e->m_message.isProgramChange())
            e->m_message = juce::MidiMessage::programChange(e->m_message.getChannel(), 0).withTimeStamp(e->tick());
    }
    else
    {
        ScopedStyleSnapshot undo;
        createMidiEvent(nullptr, m_down.id, nullptr, m_down.tick, m_end.tick, nullptr);
    }
}

// Differences are press minus current position, so callers subtract them. The grabbed event's
// target is aligned to the grid, and the correction is shared by the whole selection to preserve
// spacing; Shift skips this. On a 120-tick grid, pressing at 480 and dragging to 720 gives -240.
// An event at 500 would land on 740, the nearest line is 720, so the difference becomes -220 and
// the event starts at 720.
void Grid::dragDiffs(int& idDiff, long long& tickDiff) const
{
    idDiff = m_down.id - m_drag.id;
    tickDiff = (long long) m_down.tick - (long long) m_drag.tick;
    if (!m_drag.mods.isShiftDown() && m_drag.snap == SnapDown && m_pDragEvent != nullptr)
    {
        auto const t = (long long) m_pDragEvent->tick() - tickDiff;
        Snap nearest = SnapNearest;
        auto const s = (long long) snapTicks(nearest, (unsigned) std::max(0LL, t));
        tickDiff += t - s;
    }
}

void Grid::finishMove()
{
    int idDiff = 0;
    long long tickDiff = 0;
    if (m_drag.id != -1)
        dragDiffs(idDiff, tickDiff);
    if (idDiff == 0 && tickDiff == 0)
    {
        // A Command-click on a note that was selected before the press takes it out (a
        // click that has just selected it keeps it).
        bool const command = m_drag.id != -1 ? m_drag.mods.isCommandDown() : m_down.mods.isCommandDown();
        if (command && m_dragWasSelected)
        {
            // The gesture does not remember which selection owns the event, so each track
            // selection and the style selection are asked to drop it.
            for (auto* track : m_editor.context().selectedTracks())
                if (auto* selection = m_editor.selectionOf(track))
                    selection->deselect(m_pDragEvent);
            m_editor.m_styleSelection.deselect(m_pDragEvent);
        }
        return;
    }

    bool const copy = m_drag.mods.isAltDown();
    ScopedStyleSnapshot undo;
    // Targets are gathered before anything is created, so the iterator does not walk event lists
    // while createMidiEvent is adding to them.
    std::vector<PendingMove> moves;
    MidiEventsGC gc(*this);
    for (EventsIterator it(m_editor, EventsIterator::Selected); it; ++it)
    {
        auto* e = it.event();
        int const id = it.row();
        // Note-offs are skipped because they travel with their note-on through endOf.
        if (kormi::midi::isEventOff(e->m_message) || id == EventId::Marker)
            continue;
        int newId = id;
        if (id < 128)
        {
            // An event that would leave the note range or start before zero stays where it is
            // while the others move. Non-note events move only in time, so any change of row
            // leaves them out.
            newId = id - idDiff;
            if (newId < 0 || newId > 127)
                continue;
        }
        else if (idDiff != 0)
            continue;
        auto const start = (long long) e->tick() - tickDiff;
        auto const end = (long long) endOf(e) - tickDiff;
        if (start < 0 || end < 0)
            continue;
        // A time signature inside a section may be copied but not moved.
        if (id == EventId::TimeSig && !copy)
        {
            bool inEcho = false;
            if (m_editor.style()->findSection(0, m_editor.style()->m_sections.size(), (unsigned) e->tick(), inEcho)
                != nullptr)
            {
                spdlog::warn("Moving time signature events is not allowed");
                continue;
            }
        }
        moves.push_back({ it.track(), newId, e->m_message, (unsigned) start, (unsigned) end, e, it.selection() });
        if (!copy)
            gc.push(it);
    }
    std::vector<std::pair<Selection*, EventHolder*>> joined;
    for (auto const& move : moves)
    {
        // A source that could not be recreated is taken off the removal list and so survives in
        // its old place. Copies are not added to `joined`, so they do not become selected.
        auto* created = createMidiEvent(move.track, move.id, &move.message, move.start, move.end, &gc);
        if (created == nullptr)
            gc.forget(move.source);
        else if (!copy && move.selection != nullptr)
            joined.emplace_back(move.selection, created);
    }
    if (m_editor.context().selectedTracks().size() == 1)
        m_editor.context().trackEventsChanged(m_editor.context().selectedTracks().front());
    // The moved events join the selection once the sources left it (when the list goes).
    gc.close();
    for (auto const& [selection, created] : joined)
        selection->addToSelection(created);
}

// Computes a note's new span for the current edge drag, and returns false for notes the drag does
// not affect. If the grabbed note was selected, all selected notes on the track change by the same
// amount; otherwise only the grabbed one does.
bool Grid::eventNeedsResize(EventHolder const* on, Track* track, double& start, double& end) const
{
    if (m_pResizeEdge == nullptr || m_drag.id == -1 || track != m_pResizeTrack || on->m_pMatched == nullptr
        || !kormi::midi::isEventOn(on->m_message))
        return false;
    auto const* grabbedOn =
        kormi::midi::isEventOn(m_pResizeEdge->m_message) ? m_pResizeEdge : m_pResizeEdge->m_pMatched;
    if (m_resizeSelected)
    {
        auto* selection = m_editor.selectionOf(track);
        if (selection == nullptr || !selection->isSelected(on))
            return false;
    }
    else if (on != grabbedOn)
        return false;
    bool const startEdge = kormi::midi::isEventOn(m_pResizeEdge->m_message);
    // Positive means the note grows, whichever edge is held. Pulling a start edge from 480 to 360
    // gives 120, so a note at 480 to 960 becomes 360 to 960.
    double const delta = startEdge ? m_pResizeEdge->tick() - m_drag.tick : m_drag.tick - m_pResizeEdge->tick();
    double const s = on->tick();
    double const e = on->m_pMatched->tick();
    // A note shrunk by its full length or more is reported as 0 to 0, which finishResize treats as
    // removal. A delta of -480 does this to any note of 480 ticks or less.
    if (delta <= 0 && e - s <= -delta)
    {
        start = end = 0.0;
        return true;
    }
    if (startEdge)
    {
        start = std::max(0.0, s - delta);
        end = e;
    }
    else
    {
        start = s;
        end = e + delta;
    }
    return true;
}

void Grid::finishResize()
{
    auto const tracks = m_editor.context().selectedTracks();
    if (tracks.size() != 1 || m_drag.id == -1 || m_pResizeTrack != tracks.front())
        return;
    auto* track = tracks.front();
    auto* selection = m_editor.selectionOf(track);
    struct Resize
    {
        EventHolder* old;
        int id;
        unsigned start;
        unsigned end;
        bool selected;
        bool failed;
    };
    std::vector<Resize> resizes;
    MidiEventsGC gc(*this);
    for (auto* e : track->m_events)
    {
        double start = 0.0, end = 0.0;
        // An event with a negative index is looked up as row 0, keeping the index valid. Notes on
        // hidden rows are left alone even when selected.
        if (!m_editor.row(std::max(0, kormi::midi::getEventIdx(e->m_message))).visible
            || !eventNeedsResize(e, track, start, end))
            continue;
        // Every affected note is queued for removal, but only those with a remaining length get a
        // replacement, so collapsed notes are deleted.
        gc.push({ e, &track->m_events, selection });
        if ((unsigned) start != (unsigned) end)
            resizes.push_back({ e, kormi::midi::getEventIdx(e->m_message), (unsigned) start, (unsigned) end,
                                selection != nullptr && selection->isSelected(e), false });
    }
    if (gc.isEmpty())
        return;
    ScopedStyleSnapshot undo;
    std::vector<EventHolder*> joined;
    for (size_t i = 0; i < resizes.size(); ++i)
    {
        auto& r = resizes[i];
        bool clash = false;
        for (size_t j = 0; j < resizes.size() && !clash; ++j)
        {
            auto const& o = resizes[j];
            // Each note is checked against earlier, successful ones on the same row, so the first
            // in list order wins. Touching is allowed: 0 to 480 and 480 to 960 do not clash, since
            // 480 > 480 is false.
            clash = j != i && !o.failed && o.id == r.id && o.end > r.start && r.end > o.start && j < i;
        }
        if (clash)
        {
            spdlog::error("Failed to resize [{0}:{1},{2}] as the result will cause notes overlapping", r.id, r.start,
                          r.end);
            r.failed = true;
            gc.forget(r.old);
            continue;
        }
        auto* created = createMidiEvent(track, r.id, &r.old->m_message, r.start, r.end, &gc);
        if (created == nullptr)
        {
            r.failed = true;
            gc.forget(r.old);
        }
        else if (r.selected)
            joined.push_back(created);
    }
    m_editor.context().trackEventsChanged(track);
    gc.close();
    // Selecting the replacements waits until the removal list is closed, the same order as in
    // finishMove.
    if (selection != nullptr)
        for (auto* created : joined)
            selection->addToSelection(created);
}

void Grid::finishLasso()
{
    // With Command held at the press, the lasso adds to the existing selection instead of
    // replacing it.
    if (!m_down.mods.isCommandDown())
        m_editor.deselectAllEvents();
    for (EventsIterator it(m_editor, EventsIterator::All); it; ++it)
    {
        auto* e = it.event();
        if (kormi::midi::isEventOff(e->m_message))
            continue;
        // A note-on without a partner has no end to measure, so it cannot be given a rectangle.
        if (kormi::midi::isEventOn(e->m_message) && e->m_pMatched == nullptr)
            continue;
        auto const rect = eventRect(it.row(), e->tick(), endOf(e) - e->tick());
        auto const overlap = rect.getIntersection(m_lasso);
        // The overlap must have a real area; an event that merely touches the lasso's border is
        // not selected.
        if (overlap.getWidth() > 0.0f && overlap.getHeight() > 0.0f)
            if (auto* selection = it.selection())
                selection->addToSelection(e);
    }
}
} // namespace vantelo::ui
