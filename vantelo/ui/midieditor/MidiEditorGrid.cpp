/*
 * Draws and edits a grid of MIDI events, one row per key or controller and time running to the
 * right, next to a keyboard and row labels that follow its scrolling. Ticks become pixels through
 * tickToX and eventRect, and mouse positions go back through getEventIdAndTicks, so both
 * directions must use the same zoom, offset and row height. New events pass the checks of
 * createMidiEvent before anything is inserted. Deletions are gathered in a MidiEventsGC and
 * carried out when it closes. The lists hold an on event and its off event as a linked pair, and
 * the editing code keeps both halves in step.
 */
#include "vantelo/ui/midieditor/MidiEditorCentral.h"

#include "kormi/midi/Instructions.h"
#include "kormi/ui/uidef.h"
#include "vantelo/arranger/ArrangerGuards.h"
#include "vantelo/music/Nev.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/style/UndoStyle.h"
#include "vantelo/ui/midieditor/MidiEditorParts.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace vantelo::ui
{
namespace Color = kormi::ui::Constants::Color;
using kormi::midi::EventHolder;
namespace EventId = kormi::midi::EventId;
using Grid = MidiEditorComponent::Central::Grid;

namespace
{
namespace midi_editor_grid
{
// The m_kind of a leading section in which createMidiEvent refuses notes and pedals, that is, rows
// 0 to Soft.
constexpr int EVENTS_BASE_KIND = 99999;
// Smallest distance in pixels between two drawn grid lines; paintMeasureLines leaves out a line
// that falls closer to the last one drawn.
constexpr float MIN_LINE_GAP = 7.0f;
juce::Colour const SELECTED { 0xFFFB9039 };
juce::Colour const FILTERED { 0xFFA0A0AA };

// Status bytes below 0xF0 carry a channel, while system and meta messages do not. The answer
// decides whether a channel is carried over and whether a new event goes into the track or into
// the style's own list.
bool isChannelMessage(juce::MidiMessage const& m) noexcept
{
    return m.getRawDataSize() > 0 && m.getRawData()[0] < 0xF0;
}

// The end of a section including its echo.
unsigned endWithEcho(Style::Section const& section) noexcept
{
    return section.m_pEcho != nullptr ? section.m_pEcho->m_end : section.m_end;
}

// Calls visit(measureStart, measureEnd) for each measure of [begin, end) under the
// style's time signatures.
template <class Visit>
void forEachMeasure(Style const& style, unsigned begin, unsigned end, Visit&& visit)
{
    unsigned t = begin;
    while (t < end)
    {
        // The signature is read again at the start of each measure, so a change inside the range
        // takes effect from there on.
        auto const signature = style.timeSignatureAt(t);
        // A quarter is m_ppq ticks, so with 480 a 6/8 measure is 480 * 4 * 6 / 8 = 1440 ticks. A
        // denominator of zero falls back to the length of 4/4.
        unsigned const length = signature.m_denominator > 0 ? style.m_ppq * 4u * (unsigned) signature.m_numerator
                                                                  / (unsigned) signature.m_denominator
                                                            : style.m_ppq * 4u;
        // A zero length would keep t in place and the loop would not end.
        if (length == 0)
            return;
        // The last measure is cut at the end of the range, so visit may get a shorter one.
        unsigned const next = std::min(end, t + length);
        if (!visit(t, next))
            return;
        t = next;
    }
}
} // namespace midi_editor_grid
} // namespace

// ---------------------------------------------------------------------------------------------
// The centre part

MidiEditorComponent::Central::Central(MidiEditorComponent& editor)
    : m_editor(editor), m_keyboard(m_keyboardState, juce::MidiKeyboardComponent::verticalKeyboardFacingRight),
      m_pGrid(new Grid(editor)), m_scroll(m_pGrid)
{
    m_keyboard.setAvailableRange(0, 127);
    m_keyboard.setScrollButtonsVisible(false);
    m_keyboard.setBlackNoteLengthProportion(0.6f);
    m_keyboard.setBlackNoteWidthProportion(1.0f);
    m_keyboard.setKeyWidth((float) KEY_WIDTH);
    m_keyboard.setWantsKeyboardFocus(false);
    m_keyboard.setSize(KEYBOARD_WIDTH, 1);
    m_keyboardState.addListener(this);
    m_keyboard.addMouseListener(this, false);
    addAndMakeVisible(m_keyboard);
    m_scroll.addListener(m_pGrid);
    // Must come after setKeyWidth, because the row height is worked out from the key positions.
    m_pGrid->setRowHeight(octaveRowHeight());
    addAndMakeVisible(m_scroll);
}

// The listeners are detached here, while the keyboard, its state and the scroller still exist;
// members are destroyed after this body has run.
MidiEditorComponent::Central::~Central()
{
    m_keyboard.removeMouseListener(this);
    m_keyboardState.removeListener(this);
    m_scroll.removeListener(m_pGrid);
}

int MidiEditorComponent::Central::keyboardLength() const
{
    // Rounded up so that a fractional last pixel of the keyboard is not cut off.
    return (int) std::ceil(m_keyboard.getTotalKeyboardWidth());
}

// White and black keys differ in size, but the grid needs equal rows, so an octave is divided by
// twelve. It spans seven white keys: a key width of 24 would give rows of 24 * 7 / 12 = 14 pixels.
float MidiEditorComponent::Central::octaveRowHeight() const
{
    return (m_keyboard.getKeyStartPosition(36) - m_keyboard.getKeyStartPosition(24)) / 12.0f;
}

void MidiEditorComponent::Central::resized()
{
    int const w = getWidth();
    int const h = getHeight();
    int const length = std::max(0, keyboardLength());
    // The vertical position is the scroll offset set by onVisibleAreaChanged, so a resize has to
    // keep it.
    auto const top = m_keyboard.getY();
    m_keyboard.setBounds(0, top, KEYBOARD_WIDTH, length);
    // The column is limited to the component's width, so a very narrow window gives the scroller a
    // width of zero and not a negative one.
    m_scroll.setBounds(std::min(w, LEFT_COLUMN), 0, w - std::min(w, LEFT_COLUMN), h);
}

void MidiEditorComponent::Central::paint(juce::Graphics& g)
{
    g.fillAll(Color::BACKGROUND_TAB);
    auto& viewport = m_scroll.getViewport();
    // With key 0 shown, the labels begin below the keyboard, and the scroll position is then taken
    // off so that they move with the grid.
    float y = m_editor.row(0).visible ? (float) std::min(keyboardLength(), m_pGrid->getFixedHeight()) : 0.0f;
    y -= (float) viewport.getViewPositionY();
    float const r = m_pGrid->getRowHeight();
    // Font height is held at one pixel or more, even when zoomed out to tiny rows.
    g.setFont(std::max(1.0f, r - 1.0f));
    for (int id = EventId::Sustain; id < ROWS; ++id)
    {
        if (!m_editor.row(id).visible)
            continue;
        g.setColour(Color::STD_OUTLINE);
        g.drawText(kormi::midi::eventIdToString(id), juce::Rectangle<float>(0.0f, y, (float) KEYBOARD_WIDTH, r),
                   juce::Justification::centredRight, true);
        y += r;
        g.setColour(Color::MIDI_EDITOR_LINE_SEC);
        // y has already moved on to the next row, so this line lies on the bottom edge of the
        // label just drawn.
        g.fillRect(juce::Rectangle<float>(0.0f, y - 0.5f, (float) LEFT_COLUMN, 0.5f));
    }
}

// Lets the wheel scroll the grid while the pointer is over the left column. The sign of deltaY
// picks the direction and its size is ignored; Shift turns to the horizontal bar.
void MidiEditorComponent::Central::mouseWheelMove(juce::MouseEvent const& event, juce::MouseWheelDetails const& wheel)
{
    auto& viewport = m_scroll.getViewport();
    auto& bar = event.mods.isShiftDown() ? viewport.getHorizontalScrollBar() : viewport.getVerticalScrollBar();
    bar.moveScrollbarInSteps(wheel.deltaY < 0 ? 2 : -2);
}

// ---------------------------------------------------------------------------------------------
// Geometry

Grid::Grid(MidiEditorComponent& editor) : m_editor(editor)
{
    setWantsKeyboardFocus(true);
}

Grid::~Grid() = default;

// The zoom is a parameter and is not read from the editor, so the width can be asked for under a
// zoom that is not in force. The result is 0 without a style, or in single-section mode without a
// current section.
int Grid::getFixedWidthStatic(MidiEditorComponent const& editor, kormi::ui::Zoom const& zoom)
{
    auto const* style = editor.style();
    if (style == nullptr)
        return 0;
    unsigned span = 0;
    if (zoom.isSingleSection())
    {
        // The echo belongs to the shown section, so the width runs from the section's start to the
        // end of its echo.
        if (auto const* section = editor.context().currentSection())
            span = midi_editor_grid::endWithEcho(*section) - section->m_start;
    }
    else
        span = style->endTick();
    return (int) (zoom.m_x * (float) PIXELS_PER_QUARTER * (float) span / (float) editor.ppq());
}

int Grid::getFixedWidth() const
{
    return getFixedWidthStatic(m_editor, m_editor.getZoom());
}

int Grid::getFixedHeight() const
{
    // With key 0 shown the keyboard gives the note rows' height; a custom view of some
    // notes only has no keyboard, and its note rows count one row height each.
    bool const keyboard = m_editor.row(0).visible;
    double height = keyboard ? m_editor.central().keyboardLength() : 0;
    // With the keyboard shown, its length already covers the note rows, so counting starts at the
    // first controller row.
    for (int id = keyboard ? EventId::Sustain : 0; id < ROWS; ++id)
        if (m_editor.row(id).visible)
            height += m_rowHeight;
    return (int) std::ceil(height);
}

// The keyboard lies outside the scrolled view and is moved by hand: an area starting at y = 100
// puts it at -100, which keeps its keys beside their rows.
void Grid::onVisibleAreaChanged(juce::Rectangle<int> const& area)
{
    auto& central = m_editor.central();
    central.m_keyboard.setBounds(0, -area.getY(), KEYBOARD_WIDTH, central.keyboardLength());
    m_editor.upper().repaint();
    central.repaint();
    m_editor.lower().repaint();
}

// Rows are measured up from the bottom edge, because the keyboard is slightly taller than its 128
// rows. Keys 0 to 127 take 75 white keys, while 128 rows of 7/12 key take about 74.67, and the
// remainder is left above the top row.
float Grid::rowsTop() const
{
    return (float) getHeight() - m_rowHeight * (float) m_editor.getVisibleRowCount();
}

// Ticks before the editor's offset give a negative x. getEventIdAndTicks holds the inverse, so a
// change to one has to be made in the other.
float Grid::tickToX(double tick) const
{
    return (float) (m_editor.getZoom().m_x * PIXELS_PER_QUARTER * (tick - m_editor.ticksOffset()) / m_editor.ppq());
}

juce::Rectangle<float> Grid::eventRect(int id, double start, double length) const
{
    auto const zx = m_editor.getZoom().m_x;
    float const width = (float) (zx * PIXELS_PER_QUARTER * length / m_editor.ppq());
    // The height on screen follows the row's position and not its id, so hidden rows need leave no
    // gap.
    return { tickToX(start), rowsTop() + m_rowHeight * (float) m_editor.row(id).position, width, m_rowHeight };
}

// Moves a tick onto the grid in the direction given by snap. With SnapNearest, snap is also an
// output: it comes back as SnapUp or SnapDown, telling the caller which way the tick went.
unsigned Grid::snapTicks(Snap& snap, unsigned tick, unsigned excluded) const
{
    if (snap == SnapNone)
        return tick;
    auto const* style = m_editor.style();
    if (style == nullptr || style->m_tracks.empty())
        return 0;
    unsigned const step = m_editor.gridStepTicks(tick);
    // Guards the modulo against a grid step of zero.
    unsigned const r = step == 0 ? tick : tick % step;
    unsigned result = tick;
    switch (snap)
    {
        case SnapNone: break;
        case SnapDown: result = tick - r; break;
        case SnapUp: result = r == 0 ? tick : tick + step - r; break;
        case SnapNearest:
            // Halfway goes up. With a step of 120, tick 170 has r = 50 and goes down to 120, while
            // tick 180 has r = 60 and goes up to 240. A tick already on the grid stays and reports
            // SnapDown.
            if (step - r <= r)
            {
                result = tick + step - r;
                snap = SnapUp;
            }
            else
            {
                result = tick - r;
                snap = SnapDown;
            }
            break;
    }
    // The caller can rule out one tick, and a result landing there is pushed one step later.
    if (result == excluded)
        result += step;
    return result;
}

void Grid::getEventIdAndTicks(float x, float y, Snap& snap, int& id, unsigned& tick) const
{
    // A y above the first row is clamped to the top row.
    auto const index = std::max(0, (int) ((y - rowsTop()) / m_rowHeight));
    id = m_editor.rowAtPosition(index);
    // Handled apart because the cast to unsigned below cannot take a negative value. The snap mode
    // is left as it was.
    if (x < 0.0f)
    {
        tick = 0;
        return;
    }
    auto const zx = m_editor.getZoom().m_x;
    tick = m_editor.ticksOffset() + (unsigned) (m_editor.ppq() * (double) x / (zx * PIXELS_PER_QUARTER));
    tick = snapTicks(snap, tick);
}

// An on event ends where its partner lies. Other events, and an on event without a partner, have
// no length of their own and get the editor's point length so that they can be seen.
double Grid::endOf(EventHolder const* event) const
{
    if (event->m_pMatched != nullptr && kormi::midi::isEventOn(event->m_message))
        return event->m_pMatched->tick();
    return event->tick() + m_editor.pointLength();
}

// ---------------------------------------------------------------------------------------------
// Creating events

EventHolder* Grid::createMidiEvent(Track* track, int id, juce::MidiMessage const* templ, unsigned start, unsigned end,
                                   kormi::midi::IEventHolderExists const* pending)
{
    using namespace midi_editor_grid;
    auto* style = m_editor.style();
    if (style == nullptr || end <= start)
        return nullptr;

    // The event must finish by the end of the shown section or, with the whole style in view, of
    // the last section, echo included. No such section means no event.
    Style::Section const* limit = nullptr;
    if (m_editor.getZoom().isSingleSection())
        limit = m_editor.context().currentSection();
    else if (!style->m_sections.empty())
        limit = style->m_sections.back();
    if (limit == nullptr || end > endWithEcho(*limit))
        return nullptr;

    // In the style's list a clash means the same row at exactly the same tick; length plays no
    // part.
    if (track == nullptr)
    {
        for (auto* e : style->m_events)
            if (kormi::midi::getEventIdx(e->m_message) == id && (unsigned) e->tick() == start
                && (pending == nullptr || !pending->exists(e)))
            {
                spdlog::error("Failed to add event [{0}:{1},{2}] as it overlaps with an existing one", id, start, end);
                return nullptr;
            }
    }
    else if (auto* found = Nev::overlaps(track->m_events.data(), track->m_events.size(), id, start, end, pending))
    {
        // Above Soft the overlapped event takes over the template's content but keeps its own
        // tick, and its channel where both messages have one. An event at 480 hit by a template
        // meant for 490 therefore stays at 480. The caller still gets nullptr, as nothing was
        // added.
        if (id > EventId::Soft)
        {
            if (templ != nullptr)
            {
                auto replaced = *templ;
                if (isChannelMessage(replaced) && isChannelMessage(found->m_message))
                    replaced.setChannel(found->m_message.getChannel());
                replaced.setTimeStamp(found->tick());
                found->m_message = replaced;
            }
            return nullptr;
        }
        spdlog::error("Failed to add event [{0}:{1},{2}] as it overlaps with an existing one", id, start, end);
        return nullptr;
    }

    if (id >= 0 && id <= EventId::Soft && !style->m_sections.empty()
        && style->m_sections.front()->m_kind == EVENTS_BASE_KIND && start < style->m_sections.front()->m_end)
    {
        spdlog::warn("Cannot create events on/off at EvBase section");
        return nullptr;
    }
    if (id < 0 || id >= ROWS)
        return nullptr;

    if (id == EventId::TimeSig)
    {
        bool atMeasure = false;
        bool inEcho = false;
        if (auto const* section = style->findSection(0, style->m_sections.size(), start, inEcho))
        {
            // A tick inside an echo is judged by the measures of the section that owns the echo,
            // counted from that section's start.
            auto const* owner = inEcho && section->m_pOwner != nullptr ? section->m_pOwner : section;
            // Walks the measures until one begins at or after start. For a 4/4 section starting at
            // 1920 with 480 ticks per quarter, measures begin at 1920 and 3840, so 3840 is
            // accepted and 2880 is refused.
            forEachMeasure(*style, owner->m_start, endWithEcho(*owner), [&](unsigned begin, unsigned) {
                atMeasure = atMeasure || begin == start;
                return begin < start;
            });
        }
        if (!atMeasure)
        {
            spdlog::error("Time signature events only allowed at the beginning of a measure");
            return nullptr;
        }
    }
    if (id == EventId::Marker)
    {
        spdlog::error("Adding mark events is not allowed to avoid conflict with style sections");
        return nullptr;
    }

    // Has to come before the insertions below. A request refused by the checks above has returned
    // by now and leaves no snapshot behind.
    if (auto* undo = UndoStyle::instance())
        undo->snapshot();

    if (id == EventId::TimeSig)
    {
        // The style's change writes the event itself; that event is the new one.
        kormi::midi::TimeSignature signature(4, 4);
        if (templ != nullptr)
            if (auto const read = kormi::midi::timeSignatureOf(*templ))
                signature = *read;
        {
            Arranger::AutoInstructionsReset reset;
            style->timeSignatureChange(start, signature, nullptr);
        }
        m_editor.context().repaintStyleEditor();
        for (auto* e : style->m_events)
            if ((unsigned) e->tick() == start && kormi::midi::timeSignatureOf(e->m_message))
                return e;
        return nullptr;
    }

    int const channel = track != nullptr ? track->m_channel : 0;
    auto message = kormi::midi::createEventOn(channel, id, templ);
    message.setTimeStamp(start);
    // A message without a channel goes to the style's list even when a track was given.
    bool const toTrack = track != nullptr && isChannelMessage(message);
    auto& sequence = toTrack ? track->m_events : style->m_events;

    EventHolder* on = nullptr;
    {
        Arranger::AutoInstructionsReset reset;
        on = sequence.addEvent(message);
        // The style keeps a separate list of these events; MidiEventsGC::close takes them out of
        // it again when they are deleted.
        if (kormi::midi::Instructions::handles(on))
            style->m_instructions.insert(on);
    }

    if (kormi::midi::isEventOn(message))
    {
        // JUCE channels run from 1 to 16, and an event without a track has channel 0 here, so the
        // off message uses 1 instead.
        int const offChannel = juce::jlimit(1, 16, channel < 1 ? 1 : channel);
        // A note ends with a note-off, a pedal with the same controller at value 0.
        auto off = id < 128 ? juce::MidiMessage::noteOff(offChannel, id, (juce::uint8) 0)
                            : juce::MidiMessage::controllerEvent(offChannel, message.getControllerNumber(), 0);
        off.setTimeStamp(end);
        auto* offHolder = sequence.addEvent(off);
        // The link is needed in both directions: endOf reads the length through it, moveSelection
        // shifts the partner through it, and paintEvents leaves out an on event that has none.
        on->m_pMatched = offHolder;
        offHolder->m_pMatched = on;
    }

    if (id == EventId::TimeSig)
        m_editor.context().repaintStyleEditor();
    style->m_modified = true;
    return on;
}

// ---------------------------------------------------------------------------------------------
// Deletion lists

Grid::MidiEventsGC::MidiEventsGC(Grid& grid, size_t reserve) : m_grid(grid)
{
    m_entries.reserve(reserve);
}

void Grid::MidiEventsGC::push(EventsIterator const& it)
{
    if (it.event() != nullptr)
        push({ it.event(), it.sequence(), it.selection() });
}

// Null events and duplicates are dropped, so an event is listed once however often it is pushed.
void Grid::MidiEventsGC::push(Entry const& entry)
{
    if (entry.event != nullptr && !exists(entry.event))
        m_entries.push_back(entry);
}

// Takes an event off the list, so that close() leaves it in place.
void Grid::MidiEventsGC::forget(EventHolder const* event)
{
    m_entries.erase(
        std::remove_if(m_entries.begin(), m_entries.end(), [event](Entry const& e) { return e.event == event; }),
        m_entries.end());
}

bool Grid::MidiEventsGC::exists(EventHolder const* holder) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [holder](Entry const& e) { return e.event == holder; });
}

// Deletion is put off until the list goes out of scope, unless close() was called before. A second
// close finds the list empty and does nothing.
Grid::MidiEventsGC::~MidiEventsGC()
{
    close();
}

void Grid::MidiEventsGC::close()
{
    if (m_entries.empty())
        return;
    auto& editor = m_grid.m_editor;
    // Selections hold pointers to the events, so these are withdrawn before any event is removed
    // from its list.
    for (auto const& entry : m_entries)
        if (entry.selection != nullptr)
            entry.selection->deselect(entry.event);

    bool timeSignature = false;
    {
        Arranger::AutoInstructionsReset reset;
        SafeModifyMidi guard(true);
        auto* style = editor.style();
        // The instruction entry goes first, while the event is still in its list. Removing the
        // event also yields its partner, and both are handed to the editor's retire; nothing is
        // deleted here.
        auto remove = [&](Entry const& entry) {
            if (style != nullptr && kormi::midi::Instructions::handles(entry.event))
                style->m_instructions.remove(entry.event);
            auto* partner = entry.owner->removeEvent(entry.event);
            editor.retire(entry.event);
            editor.retire(partner);
        };
        // A deleted time signature re-lays the measures of its section from its tick on, which
        // drops the events of a removed stretch: every other listed event goes first, then the
        // time signatures in tick order, each followed by the ticks of those still to come.
        std::vector<std::pair<unsigned, Entry>> signatures;
        for (auto const& entry : m_entries)
        {
            // Skips an event that has already left its list, for example as the partner of an
            // earlier entry, before its message is read.
            if (entry.owner == nullptr || entry.owner->indexOf(entry.event) < 0)
                continue;
            if (kormi::midi::getEventIdx(entry.event->m_message) == EventId::TimeSig)
                signatures.emplace_back((unsigned) entry.event->tick(), entry);
            else
                remove(entry);
        }
        std::stable_sort(signatures.begin(), signatures.end(),
                         [](auto const& a, auto const& b) { return a.first < b.first; });
        for (size_t i = 0; i < signatures.size(); ++i)
        {
            // The tick comes from the pair and not from the event, because earlier rounds may have
            // shifted it.
            auto const [tick, entry] = signatures[i];
            if (entry.event == nullptr)
                continue; // dropped with a removed stretch
            timeSignature = true;
            bool inEcho = false;
            auto const* holder =
                style != nullptr ? style->findSection(0, style->m_sections.size(), tick, inEcho) : nullptr;
            // The section's end is noted before the change; comparing it with the end afterwards
            // shows how far later events have moved.
            unsigned const oldEnd = holder != nullptr ? holder->m_end : 0;
            if (holder != nullptr)
                style->timeSignatureChange(tick, kormi::midi::TimeSignature(0, 0), nullptr);
            remove(entry);
            if (holder == nullptr)
                continue;
            unsigned const newEnd = holder->m_end;
            for (size_t j = i + 1; j < signatures.size(); ++j)
            {
                auto& [later, laterEntry] = signatures[j];
                // With the end going from 7680 to 5760, a signature at 6000 lay in the removed
                // stretch and is dropped, while one at 9600 moves to 9600 + 5760 - 7680 = 7680.
                // Those before the new end keep their tick.
                if (newEnd < oldEnd && later >= newEnd && later < oldEnd)
                    laterEntry.event = nullptr;
                else if (later >= oldEnd)
                    later = (unsigned) ((long long) later + (long long) newEnd - (long long) oldEnd);
            }
        }
        if (style != nullptr)
            style->m_modified = true;
    }
    // The guards have gone out of scope by now, so the repaint and the track notifications below
    // run after the modification has ended.
    m_entries.clear();
    if (timeSignature)
        editor.context().repaintStyleEditor();
    for (auto* track : editor.context().selectedTracks())
        editor.context().trackEventsChanged(track);
}

// ---------------------------------------------------------------------------------------------
// Painting

void Grid::paint(juce::Graphics& g)
{
    auto const* style = m_editor.style();
    if (style == nullptr)
        return;
    float const top = rowsTop();
    paintRows(g, top);
    paintMeasureLines(g, *style, top);
    paintEvents(g, *style);
    paintGestures(g);
    paintHeldKeys(g);
}

void Grid::paintRows(juce::Graphics& g, float top)
{
    using namespace midi_editor_grid;
    float const width = (float) getWidth();
    for (int id = 0; id < ROWS; ++id)
    {
        auto const& row = m_editor.row(id);
        if (!row.visible)
            continue;
        float const y = top + m_rowHeight * (float) row.position;
        g.setColour(row.background);
        g.fillRect(juce::Rectangle<float>(0.0f, y, width, m_rowHeight));
        g.setColour(row.line);
        // Half a pixel high and centred on the row's upper edge. Rows draw just their upper line,
        // so the bottom edge of the grid gets its own after the loop.
        g.fillRect(juce::Rectangle<float>(0.0f, y - 0.25f, width, 0.5f));
    }
    g.setColour(Color::MIDI_EDITOR_LINE_MAIN);
    g.fillRect(juce::Rectangle<float>(0.0f, (float) getHeight() - 0.25f, width, 0.5f));
}

void Grid::paintMeasureLines(juce::Graphics& g, Style const& style, float top)
{
    using namespace midi_editor_grid;
    auto const clip = g.getClipBounds();
    // Far enough to the left that the first visible line passes the gap test. The value carries
    // over between sections, so the gap also holds across their borders.
    float lastLine = -1000.0f;
    auto const range = m_editor.visibleRange();
    auto drawItem = [&](Style::Section const& item) {
        forEachMeasure(style, item.m_start, item.m_end, [&](unsigned begin, unsigned end) {
            // Grid lines restart at the beginning of each measure. The minimum of 1 keeps the loop
            // moving when the step is zero.
            unsigned const step = std::max(1u, m_editor.gridStepTicks(begin));
            for (unsigned t = begin; t < end; t += step)
            {
                float const x = tickToX(t);
                // Returning false ends the walk through this section's measures, as what follows
                // lies further to the right.
                if (x > (float) clip.getRight())
                    return false;
                if (x >= (float) clip.getX() - 1.0f && x - lastLine >= MIN_LINE_GAP)
                {
                    g.setColour(t == begin ? Color::MIDI_EDITOR_LINE_MAIN : Color::MIDI_EDITOR_LINE_SEC);
                    g.fillRect(juce::Rectangle<float>(x - 0.25f, top, 0.5f, (float) getHeight() - top));
                    lastLine = x;
                }
            }
            return true;
        });
    };
    for (auto const* section : style.m_sections)
    {
        // Widening the end by one tick lets a section that starts exactly at an empty range still
        // be drawn. Echoes are not tested themselves; they are drawn along with their section.
        if (section->m_start < range.getStart() || section->m_start >= std::max(range.getEnd(), range.getStart() + 1))
            continue;
        drawItem(*section);
        if (section->m_pEcho != nullptr)
            drawItem(*section->m_pEcho);
    }
}

juce::Colour Grid::unselectedEventColour(Style const& style, EventsIterator const& it,
                                         kormi::midi::EventHolder const* e, int id, bool on) const
{
    using namespace midi_editor_grid;
    juce::Colour colour = m_editor.row(id).event;
    auto const* track = it.track();
    kormi::midi::EventsFilter const* filter = nullptr;
    // The track's own filter comes first, then its parent track's, and the style's if neither
    // exists.
    if (track != nullptr)
        filter = track->m_pEventsFilter != nullptr  ? track->m_pEventsFilter.get()
                 : track->m_pParentTrack != nullptr ? track->m_pParentTrack->m_pEventsFilter.get()
                                                    : nullptr;
    if (filter == nullptr)
        filter = &style.m_eventsFilter;
    bool crossing = false;
    if (on)
    {
        bool inEcho = false;
        if (auto const* section = style.findSection(0, style.m_sections.size(), (unsigned) e->tick(), inEcho))
        {
            auto const* owner = inEcho && section->m_pOwner != nullptr ? section->m_pOwner : section;
            // Running on into the section's echo is allowed; an on event counts as crossing when
            // it ends after that.
            crossing = endOf(e) > endWithEcho(*owner);
        }
    }
    // Being filtered out takes precedence over the red of a crossing event. Rows from Tempo upward
    // are not subject to the filter.
    if (id < EventId::Tempo && !filter->is((unsigned) id))
        colour = FILTERED;
    else if (crossing)
        colour = juce::Colours::red;
    return colour;
}

void Grid::paintNoteName(juce::Graphics& g, int id, juce::Rectangle<float> rect) const
{
    g.setColour(juce::Colours::black);
    g.setFont(std::min(m_rowHeight - 2.0f, 14.0f));
    // The last argument numbers the octave of middle C, so note 60 reads C3.
    auto const text = juce::MidiMessage::getMidiNoteName(id, true, true, 3);
    // The text area reaches 29 pixels past the note on both sides, so the name stays centred and
    // readable on a short note.
    auto area = rect.withX(rect.getX() - 30.0f + 1.0f).withWidth(std::max(0.0f, rect.getWidth() + 60.0f - 2.0f));
    area = area.withY(rect.getY() + 1.0f).withHeight(std::max(0.0f, m_rowHeight - 2.0f));
    g.drawText(text, area, juce::Justification::centred, true);
}

void Grid::paintEvents(juce::Graphics& g, Style const& style)
{
    using namespace midi_editor_grid;
    auto const range = m_editor.visibleRange();
    int idDiff = 0;
    long long tickDiff = 0;
    bool const dragging = m_pDragEvent != nullptr && m_drag.id >= 0;
    if (dragging)
        dragDiffs(idDiff, tickDiff);
    for (EventsIterator it(m_editor, EventsIterator::All); it; ++it)
    {
        auto* e = it.event();
        int const id = it.row();
        // Off events have no picture of their own; they show as the right edge of their on event.
        if (kormi::midi::isEventOff(e->m_message))
            continue;
        bool const on = kormi::midi::isEventOn(e->m_message);
        if (on && e->m_pMatched == nullptr)
            continue;
        if (m_editor.getZoom().isSingleSection()
            && ((unsigned) e->tick() < range.getStart() || (unsigned) e->tick() >= range.getEnd()))
            continue;
        double const length = endOf(e) - e->tick();
        auto* selection = it.selection();
        bool const selected = selection != nullptr && selection->isSelected(e);

        double newStart = 0.0, newEnd = 0.0;
        // During a resize the new extent replaces the old picture. If it is empty, nothing is
        // drawn for the event.
        if (m_pResizeEdge != nullptr && on && eventNeedsResize(e, it.track(), newStart, newEnd))
        {
            if (newEnd > newStart)
            {
                g.setColour(m_resizeSelected ? SELECTED : juce::Colours::lightgreen);
                g.fillRect(eventRect(id, newStart, newEnd - newStart));
            }
            continue;
        }
        bool const copying = m_drag.mods.isAltDown();
        if (dragging && selected)
        {
            // The differences are old minus new, so they are subtracted: with idDiff 2 and
            // tickDiff 480, note 60 at tick 960 appears on row 58 at 480. Rows from 128 up keep
            // their row and shift in time alone.
            int const ghostId = id < 128 ? id - idDiff : id;
            if (ghostId >= 0 && ghostId < ROWS && m_editor.row(ghostId).visible)
            {
                g.setColour(copying ? juce::Colours::lightgreen : SELECTED);
                g.fillRect(eventRect(ghostId, (double) ((long long) e->tick() - tickDiff), length));
            }
            // With Alt the drag copies, so the original is drawn below as well; in a plain move
            // the ghost stands in for it.
            if (!copying)
                continue;
        }

        juce::Colour const colour = selected ? SELECTED : unselectedEventColour(style, it, e, id, on);
        auto const rect = eventRect(id, e->tick(), length);
        g.setColour(colour);
        g.fillRect(rect);
        g.setColour(juce::Colours::orangered);
        g.drawRect(rect, 1.0f);
        if (id < 128 && Settings::getBool(Settings::Id::midi_editor_draw_notes_text))
            paintNoteName(g, id, rect);
    }
}

void Grid::paintGestures(juce::Graphics& g)
{
    // The pending new event, then the lasso.
    if (m_creating && m_down.id >= 0 && m_down.tick < m_end.tick)
    {
        // Rows up to Soft show the dragged length, while the others are points whatever the drag.
        double const length =
            m_down.id <= EventId::Soft ? (double) (m_end.tick - m_down.tick) : (double) m_editor.pointLength();
        g.setColour(juce::Colours::lightgreen);
        g.fillRect(eventRect(m_down.id, m_down.tick, length));
    }
    if (m_lasso.getWidth() > 0.0f)
    {
        g.setColour(juce::Colour(0x64FB9039));
        g.fillRect(m_lasso);
    }
}

void Grid::paintHeldKeys(juce::Graphics& g)
{
    // Keys held on the live input, from their press to the play position.
    auto& context = m_editor.context();
    if (context.isLiveMidiInput() && !context.isCountingIn())
    {
        double current = 0.0, second = 0.0;
        context.enginePositions(current, second);
        auto const now = (unsigned) std::max(0.0, current);
        auto const& held = m_editor.record().m_held.m_channels.front();
        g.setColour(juce::Colours::lightgreen);
        for (int id = 0; id <= EventId::Soft; ++id)
        {
            auto const start = held.m_events[(size_t) id].start;
            // Testing start < now also keeps the unsigned subtraction from wrapping around.
            if (held.m_counts[(size_t) id] > 0 && m_editor.row(id).visible && start < now)
                g.fillRect(eventRect(id, start, now - start));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Keys and wheel

bool Grid::moveSelection(int dx, int dy)
{
    auto const* style = m_editor.style();
    if (style == nullptr)
        return false;
    unsigned lower = 0;
    unsigned upper = style->endTick();
    if (m_editor.getZoom().isSingleSection())
    {
        auto const range = m_editor.visibleRange();
        lower = range.getStart();
        upper = range.getEnd();
    }

    // Off events are left out of horizontal moves because they travel with their partner, and time
    // signatures and markers stay where they are. Vertical moves apply to note-ons; the false
    // argument leaves out those with velocity 0.
    auto applies = [&](EventHolder const* e, int id) {
        if (dx != 0)
            return id != EventId::TimeSig && id != EventId::Marker && !kormi::midi::isEventOff(e->m_message);
        return id < 128 && e->m_message.isNoteOn(false);
    };

    bool ok = true;
    for (EventsIterator it(m_editor, EventsIterator::Selected); it && ok; ++it)
    {
        auto const* e = it.event();
        if (!applies(e, it.row()))
            continue;
        unsigned const step = m_editor.gridStepTicks((unsigned) e->tick());
        if (dx > 0)
            ok = endOf(e) + step <= upper;
        else if (dx < 0)
            ok = e->tick() >= (double) lower + step;
        else
        {
            int const note = e->m_message.getNoteNumber() + dy;
            ok = note >= 0 && note <= 127;
        }
    }
    if (!ok)
    {
        spdlog::error("Cannot move event(s) are some will go out of style or section range");
        return false;
    }

    {
        ScopedStyleSnapshot undo;
        SafeModifyMidi guard;
        // The changed lists are gathered once each and sorted after the loop, since sorting inside
        // it would reorder a list while the iterator is still walking it.
        std::vector<kormi::midi::MessageSequence*> touched;
        for (EventsIterator it(m_editor, EventsIterator::Selected); it; ++it)
        {
            auto* e = it.event();
            if (!applies(e, it.row()))
                continue;
            if (std::find(touched.begin(), touched.end(), it.sequence()) == touched.end())
                touched.push_back(it.sequence());
            auto* partner = e->m_pMatched;
            if (dx != 0)
            {
                // A double, because negating the unsigned step would wrap around to a huge value.
                double const step = m_editor.gridStepTicks((unsigned) e->tick());
                double const shift = dx > 0 ? step : -step;
                e->setTick(e->tick() + shift);
                if (partner != nullptr)
                    partner->setTick(partner->tick() + shift);
            }
            else
            {
                int const note = e->m_message.getNoteNumber() + dy;
                // Both halves of the pair get the new number, otherwise the note-off would no
                // longer belong to its note.
                for (auto* holder : { e, partner })
                    if (holder != nullptr && (holder->m_message.isNoteOnOrOff() || holder->m_message.isAftertouch()))
                        holder->m_message.setNoteNumber(note);
            }
        }
        // Moved events keep their place in the lists only when they stay in tick order.
        for (auto* sequence : touched)
        {
            sequence->sort();
            sequence->updateMatchedPairs();
        }
        if (auto* s = m_editor.style())
            s->m_modified = true;
    }
    repaintGridAndLane();
    return true;
}

// Returning true marks the key as used. The arrow keys do so even when the move is refused, so a
// blocked move does not pass the key on to a parent component.
bool Grid::keyPressed(juce::KeyPress const& key)
{
    auto const code = key.getKeyCode();
    bool const command = key.getModifiers().isCommandDown();
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        deleteSelectedEvents();
        return true;
    }
    if (command && (code == 'A' || code == 'a'))
    {
        selectAllEvents();
        return true;
    }
    if (command && (code == 'C' || code == 'c'))
    {
        copyToClipboard();
        return true;
    }
    if (command && (code == 'V' || code == 'v'))
    {
        // Pasting from the keyboard has no click to go by, so the last mouse position is used.
        m_pastePosition = m_lastMouse;
        pasteFromClipboard();
        return true;
    }
    if (code == juce::KeyPress::leftKey)
        return moveSelection(-1, 0), true;
    if (code == juce::KeyPress::rightKey)
        return moveSelection(1, 0), true;
    if (code == juce::KeyPress::upKey)
        return moveSelection(0, 1), true;
    if (code == juce::KeyPress::downKey)
        return moveSelection(0, -1), true;
    return false;
}

// Without the command key the wheel goes on to the parent, which can then scroll, except while a
// mouse button is down. With it, Shift and Alt together change the grid size, Shift alone zooms
// time, and otherwise the row height is zoomed.
void Grid::mouseWheelMove(juce::MouseEvent const& event, juce::MouseWheelDetails const& wheel)
{
    if (!event.mods.isCommandDown())
    {
        if (!event.mods.isAnyMouseButtonDown() && getParentComponent() != nullptr)
            Component::mouseWheelMove(event, wheel);
        return;
    }
    // Falls back to deltaX because macOS reports a wheel turned with Shift held as horizontal
    // movement.
    float const amount = wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX;
    if (event.mods.isShiftDown() && event.mods.isAltDown())
    {
        m_editor.stepGridSize(amount > 0.0f ? 1 : -1);
        return;
    }
    auto zoom = m_editor.getZoom();
    bool const horizontal = event.mods.isShiftDown();
    // Refers into the local copy of the zoom, so nothing takes effect until setZoom is called.
    auto& factor = horizontal ? zoom.m_x : zoom.m_y;
    factor = MidiEditorComponent::zoomStep(factor, amount > 0.0f);
    auto const anchor = event.getPosition();
    m_editor.setZoom(zoom, horizontal ? 1 : -1, &anchor);
}

void Grid::repaintGridAndLane()
{
    repaint();
    m_editor.lower().repaint();
}

// ---------------------------------------------------------------------------------------------
// Delete and select all

void Grid::deleteSelectedEvents()
{
    // An empty selection returns here, before an undo snapshot is taken.
    EventsIterator first(m_editor, EventsIterator::Selected);
    if (!first)
        return;
    bool timeSignature = false;
    {
        Arranger::AutoInstructionsReset reset;
        ScopedStyleSnapshot undo;
        SafeModifyMidi guard(true);
        // Declared after the undo snapshot and the guard, so it is destroyed before them and its
        // deletions run while both are still in force. Moving it up would change that order.
        MidiEventsGC gc(*this);
        std::vector<MidiEventsGC::Entry> entries;
        for (EventsIterator it(m_editor, EventsIterator::Selected); it; ++it)
        {
            // The off event is removed together with its on event, so listing it is unnecessary.
            if (kormi::midi::isEventOff(it.event()->m_message))
                continue;
            if (it.row() == EventId::Marker)
            {
                spdlog::error("Deleting mark events is not allowed to avoid conflict with style sections");
                continue;
            }
            timeSignature = timeSignature || it.row() == EventId::TimeSig;
            entries.push_back({ it.event(), it.sequence(), it.selection() });
        }
        for (auto const& entry : entries)
            gc.push(entry);
    }
    m_editor.deselectAllEvents();
    // After a time signature was deleted, the list's close() has already called for a repaint of
    // the style editor.
    if (!timeSignature)
        repaintGridAndLane();
}

// Works on the selected tracks and not on the style's own list. Without a current section the old
// selection is cleared and nothing new is selected.
void Grid::selectAllEvents()
{
    m_editor.deselectAllEvents();
    auto const* section = m_editor.context().currentSection();
    if (section != nullptr)
    {
        auto const range = m_editor.visibleRange();
        bool const single = m_editor.getZoom().isSingleSection();
        for (auto* track : m_editor.context().selectedTracks())
        {
            auto* selection = m_editor.selectionOf(track);
            if (selection == nullptr)
                continue;
            for (auto* e : track->m_events)
            {
                // A paired off event is represented by its on event; one without a partner is
                // selected by itself.
                if (kormi::midi::isEventOff(e->m_message) && e->m_pMatched != nullptr)
                    continue;
                // In single-section mode events outside the shown range stay unselected, so that
                // later edits do not reach what is out of view.
                if (single && (e->tick() < range.getStart() || e->tick() >= range.getEnd()))
                    continue;
                selection->addToSelection(e);
            }
        }
    }
    repaintGridAndLane();
}

} // namespace vantelo::ui
