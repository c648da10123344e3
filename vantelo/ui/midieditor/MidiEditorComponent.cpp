/*
 * Builds the piano-roll editor out of its child components and keeps the state they share: row
 * table, zoom, grid, snap mode and selection. A filter choice passes through
 * applyFilterMenuChoice() to setEventsFilter(), which rebuilds the row table and then lays
 * everything out again. Code that changes style events does so inside a SafeModifyMidi, which
 * takes the audio block lock when needed and re-seats the playback pointers at its end. Events
 * removed in the meantime wait in m_retired until the outermost guard of the message thread ends.
 * EventsIterator walks the selected tracks and then the style's own list, using the row table to
 * skip hidden events.
 */
#include "vantelo/ui/midieditor/MidiEditorComponent.h"

#include "kormi/ui/uidef.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/browsers/PropertyInspector.h"
#include "vantelo/ui/midieditor/MidiEditorCentral.h"
#include "vantelo/ui/midieditor/MidiEditorParts.h"
#include "vantelo/ui/midieditor/Quantize.h"

#include <algorithm>
#include <cmath>

namespace vantelo::ui
{
namespace Color = kormi::ui::Constants::Color;
using kormi::midi::EventHolder;
namespace EventId = kormi::midi::EventId;

namespace
{
namespace midi_editor_frame
{
constexpr int FILTER_X = 7;
constexpr int FILTER_Y = 7;
constexpr int FILTER_W = 93;
constexpr int FILTER_H = 22;
constexpr float FILTER_FONT = 13.0f;

// Must stay sorted from coarse to fine, because stepGridSize() moves through it by index. Index 0
// is a whole note, index 4 a sixteenth.
constexpr std::array<int, 8> GRID_SIZES { 1, 2, 4, 8, 16, 32, 64, 128 };

char const* filterCaption(int filter)
{
    switch (filter)
    {
        case MidiEditorComponent::FilterNotes: return "Notes";
        case MidiEditorComponent::FilterControllers: return "Controllers";
        case MidiEditorComponent::FilterMeta: return "Meta";
        case MidiEditorComponent::FilterCustom: return "Custom";
        default: return "";
    }
}

bool isBlackKey(int note) noexcept
{
    // The remainder is the key within its octave, counted from C: note 61 gives 1, a C sharp, so
    // it is black.
    switch (note % 12)
    {
        case 1:
        case 3:
        case 6:
        case 8:
        case 10: return true;
        default: return false;
    }
}
} // namespace midi_editor_frame
} // namespace

// ---------------------------------------------------------------------------------------------
// Contexts

MidiEditorComponent::Selection* MidiEditorComponent::TracksContext::selectionOf(Track* track) const
{
    for (auto const& [owner, selection] : m_selections)
        if (owner == track)
            return selection.get();
    return nullptr;
}

// Entries are added here but not dropped, so a track that leaves the selection and comes back
// finds its events still selected. Each Selection is its own heap object, so pointers from
// selectionOf() survive the growth of the vector.
void MidiEditorComponent::TracksContext::select(std::vector<Track*> tracks)
{
    m_selected = std::move(tracks);
    for (auto* track : m_selected)
        if (selectionOf(track) == nullptr)
            m_selections.emplace_back(track, std::make_unique<Selection>());
}

// ---------------------------------------------------------------------------------------------
// Construction

MidiEditorComponent::MidiEditorComponent(Context& context) : TimelineCursor(this), m_context(context)
{
    using namespace midi_editor_frame;
    setName(NAME);

    m_filterSelector.m_fontHeight = FILTER_FONT;
    m_filterSelector.m_backgroundColour = Color::TRACK_CONTROL;

    m_pCentral = std::make_unique<Central>(*this);
    // The ruler stands on the grid's axis (this cursor's zoom, first tick and scroll view).
    m_pUpper = std::make_unique<Upper>(*this, m_context);
    m_pUpper->m_showsSingleSection = [this] { return m_zoom.isSingleSection(); };
    m_pUpper->m_relayout = [this] {
        m_pCentral->resized();
        m_pCentral->scroll().resized();
        repaint();
    };
    m_pLower = std::make_unique<Lower>(*this);
    m_pRecord = std::make_unique<Record>(*this);
    addAndMakeVisible(*m_pCentral);
    addAndMakeVisible(*m_pUpper);
    addAndMakeVisible(*m_pLower);

    m_pToolbar = std::make_unique<kormi::ui::Toolbar>();
    m_pEditGroup = new ToolbarEditGroup(*this);
    m_pToolbar->add(m_pEditGroup);

    // These defaults stand when no custom view has been saved.
    m_customFilter.setNotes(true);
    for (int id : { EventId::Sustain, EventId::Sostenuto, EventId::Soft })
        m_customFilter.set((unsigned) id);
    if (auto xml = Settings::getXml(Settings::Id::midi_events_filter_custom_view))
        m_customFilter.fromXmlElement(xml.get(),
                                      Settings::gSettingsOptions[Settings::Id::midi_events_filter_custom_view].key);

    // The tick mark compares with m_eventsFilter when the menu is built, so it shows the filter
    // active at that moment.
    m_filterSelector.m_menuProvider = [this] {
        auto menu = std::make_shared<juce::PopupMenu>();
        for (int id = FilterNotes; id <= FilterCustom; ++id)
            menu->addItem(id, filterCaption(id), true, id == m_eventsFilter);
        return menu;
    };
    m_filterSelector.m_onResult = [this](int id) { applyFilterMenuChoice(id); };
    // Has to come after the three panes are made: setEventsFilter() uses m_pCentral, and the
    // resized() it calls uses all three without a null check. Until this call the row table holds
    // only default rows.
    applyFilterMenuChoice(m_eventsFilter);
    addAndMakeVisible(m_filterSelector);

    // changeListenerCallback() uses m_pLower, so the editor registers after the lane exists and
    // the destructor unregisters before the lane is reset.
    m_styleSelection.addChangeListener(this);
    if (auto* keyMap = KeyboardMapController::instance())
        keyMap->addListener(this);
}

MidiEditorComponent::~MidiEditorComponent()
{
    // A pending handleAsyncUpdate() must not run once the parts below are being torn down.
    cancelPendingUpdate();
    // m_retired holds plain pointers, so anything still waiting has to be handed over before the
    // vector goes away.
    flushRetired();
    if (auto* keyMap = KeyboardMapController::instance())
        keyMap->removeListener(this);
    m_styleSelection.removeChangeListener(this);
    // The children hold a reference to this editor. They are reset by hand because m_zoom, m_rows
    // and other members are declared later and would otherwise be destroyed before them.
    m_pToolbar.reset();
    m_pRecord.reset();
    m_pLower.reset();
    m_pCentral.reset();
    m_pUpper.reset();
}

void MidiEditorComponent::applyFilterMenuChoice(int id)
{
    // A popup menu closed without a choice reports 0, which leaves the current filter alone.
    if (id <= 0)
        return;
    m_filterSelector.setText(midi_editor_frame::filterCaption(id), false);
    setEventsFilter(id);
    if (m_pLower != nullptr)
        m_pLower->updateFromSelection();
}

// ---------------------------------------------------------------------------------------------
// Layout and the play cursor

void MidiEditorComponent::resized()
{
    using namespace midi_editor_frame;
    int const w = getWidth();
    int const h = getHeight();
    m_filterSelector.setBounds(FILTER_X, FILTER_Y, FILTER_W, FILTER_H);
    m_pUpper->setBounds(LEFT_COLUMN, 0, std::max(w - LEFT_COLUMN, 0), RULER_HEIGHT);
    int const top = std::min(h, RULER_HEIGHT);
    // Takes the height that the ruler and the lane leave, never below zero. A height of 600 gives
    // 460 at y 40; a height of 120 gives max(80, 100) - 100 = 0.
    m_pCentral->setBounds(0, top, w, std::max(h - top, LANE_HEIGHT) - LANE_HEIGHT);
    m_pLower->setBounds(0, h - LANE_HEIGHT, w, LANE_HEIGHT);
}

juce::Rectangle<int> MidiEditorComponent::timelineRect()
{
    int const w = getWidth();
    int const h = getHeight();
    int const left = std::min(w, LEFT_COLUMN);
    auto& viewport = m_pCentral->scroll().getViewport();
    int const vbar = viewport.isVerticalScrollBarShown() ? viewport.getScrollBarThickness() : 0;
    int const hbar = viewport.isHorizontalScrollBarShown() ? viewport.getScrollBarThickness() : 0;
    // Starts at y 0, so the area includes the ruler, and stops short of the value lane and of
    // whichever scroll bars are shown.
    return { left, 0, w - left - vbar, h - std::min(h, LANE_HEIGHT) - hbar };
}

kormi::ui::ScrollableComponent* MidiEditorComponent::timelineScrollableComponent()
{
    return &m_pCentral->scroll();
}

unsigned int MidiEditorComponent::ticksOffset() const
{
    if (!m_zoom.isSingleSection())
        return 0;
    auto const* section = m_context.currentSection();
    return section != nullptr ? section->m_start : 0;
}

void MidiEditorComponent::paintOverChildren(juce::Graphics& g)
{
    if (style() != nullptr)
        paintCursor(g);
}

// ---------------------------------------------------------------------------------------------
// Style helpers

Style* MidiEditorComponent::style() const
{
    return m_context.style();
}

unsigned MidiEditorComponent::ppq() const
{
    auto const* s = style();
    // Never returns 0, which setZoom() relies on when it divides by the result.
    return s != nullptr && s->m_ppq > 0 ? s->m_ppq : DEFAULT_PPQ;
}

unsigned MidiEditorComponent::pointLength() const
{
    int const length = Settings::getInt(Settings::Id::midi_events_instructions_length);
    // The option is a fraction of a quarter note: 768 ticks with an option of 16 give 48. Whole
    // division yields 0 once the option exceeds the ppq.
    return length > 0 ? ppq() / (unsigned) length : 0;
}

MidiEditorComponent::Selection* MidiEditorComponent::selectionOf(Track* track) const
{
    // The cast lets const callers, such as an EventsIterator with its const editor, reach the set
    // and change it.
    if (track == nullptr)
        return const_cast<Selection*>(&m_styleSelection);
    return m_context.selectionOf(track);
}

unsigned MidiEditorComponent::gridStepTicks(unsigned tick) const
{
    // Grid size 16 gives 0.25 quarters, which is 192 ticks at 768 ppq.
    double quarters = 4.0 / m_gridSize;
    if (m_gridSize < 4)
    {
        // Sizes 1 and 2 follow the bar instead of a fixed note length. In 3/4, size 1 becomes 4 *
        // 3 / 4 = 3 quarters, one full bar, and size 2 becomes half of it.
        auto const signature = style() != nullptr ? style()->timeSignatureAt(tick) : kormi::midi::TimeSignature(4, 4);
        if (signature.m_denominator > 0)
            quarters = quarters * signature.m_numerator / signature.m_denominator;
    }
    auto step = (unsigned) (quarters * ppq());
    // Multiplies before dividing to keep whole-tick precision: 192 becomes 128. Both steps cut
    // fractions, so a very small ppq with a fine grid can give 0, and callers that divide or loop
    // by the step must allow for that.
    if (m_triplet)
        step = step * 2 / 3;
    return step;
}

juce::Range<unsigned> MidiEditorComponent::visibleRange() const
{
    auto const* s = style();
    if (s == nullptr)
        return {};
    if (m_zoom.isSingleSection())
    {
        auto const* section = m_context.currentSection();
        if (section == nullptr)
            return {};
        // An echo section extends the range to its own end. If that lies before the section's
        // start, the range comes out empty at the start.
        unsigned const end = section->m_pEcho != nullptr ? section->m_pEcho->m_end : section->m_end;
        return { section->m_start, std::max(section->m_start, end) };
    }
    return { 0u, s->endTick() };
}

int MidiEditorComponent::rowAtPosition(int position) const noexcept
{
    if (position < 0 || position >= ROWS)
        return -1;
    int const id = m_positions[(size_t) position];
    // Positions past the last visible row hold -1 from the fill in setEventsFilter(). The other
    // tests make sure that the row agrees with the position table.
    return id >= 0 && m_rows[(size_t) id].visible && m_rows[(size_t) id].position == position ? id : -1;
}

// ---------------------------------------------------------------------------------------------
// Filter, zoom, grid size

void MidiEditorComponent::setEventsFilter(int filter)
{
    using namespace midi_editor_frame;
    m_eventsFilter = filter;
    m_visibleRowCount = 0;
    m_positions.fill(-1);

    // Notes are placed from the bottom of their block upwards, so their number must be known
    // before the first one gets a position. That is why the table is built in two passes.
    int visibleNotes = 0;
    for (int id = 0; id < ROWS; ++id)
    {
        bool visible = false;
        switch (filter)
        {
            case FilterNotes: visible = id < 128; break;
            case FilterControllers: visible = id >= EventId::FirstController && id <= EventId::LastController; break;
            case FilterMeta: visible = id >= EventId::FirstMeta; break;
            case FilterCustom: visible = m_customFilter.is((unsigned) id); break;
            // An unknown filter value hides every row.
            default: break;
        }
        m_rows[(size_t) id] = Row {};
        m_rows[(size_t) id].visible = visible;
        if (visible && id < 128)
            ++visibleNotes;
    }

    // Notes fill the positions from the top (the highest key first), the other rows follow.
    int controlRows = 0;
    for (int id = 0; id < ROWS; ++id)
    {
        auto& row = m_rows[(size_t) id];
        if (!row.visible)
            continue;
        // The number of rows placed so far. Ids below 128 come first in the loop, so for a note it
        // counts notes only.
        int const k = m_visibleRowCount;
        if (id < 128)
        {
            // With all 128 notes visible, id 0 lands at position 127 and id 127 at 0. The first
            // other row then gets position 128.
            row.position = visibleNotes - 1 - k;
            row.background = isBlackKey(id) ? Color::MIDI_EDITOR_BLACK_NOTES : Color::MIDI_EDITOR_WHITE_NOTES;
            // Every C gets the main line colour, which marks the octaves.
            row.line = id % 12 == 0 ? Color::MIDI_EDITOR_LINE_MAIN : Color::MIDI_EDITOR_LINE_SEC;
            row.event = Color::MIDI_EDITOR_NOTE_EVENT;
        }
        else
        {
            row.position = k;
            // Stripes count the control rows alone, so the first one is even however many notes
            // stand above it.
            row.background =
                controlRows % 2 == 0 ? Color::MIDI_EDITOR_CONTROL_CELL_EVEN : Color::MIDI_EDITOR_CONTROL_CELL_ODD;
            row.line = Color::MIDI_EDITOR_LINE_SEC;
            row.event =
                id <= EventId::LastController ? Color::MIDI_EDITOR_CONTROL_EVENT : Color::MIDI_EDITOR_META_EVENT;
            ++controlRows;
        }
        m_positions[(size_t) row.position] = id;
        ++m_visibleRowCount;
    }

    // Note row 0 decides whether the keyboard shows, so this and the layout below must wait until
    // the table is complete.
    m_pCentral->m_keyboard.setVisible(m_rows[0].visible);
    m_pCentral->scroll().resized();
    m_pCentral->resized();
    resized();
    repaint();
}

float MidiEditorComponent::zoomStep(float f, bool up) noexcept
{
    // The step depends on the starting factor, so up and then down need not return to it: 1.0 goes
    // up to 1.2, and 1.2 goes down to 0.85.
    float const step = f <= 1.0f ? 0.2f : f <= 2.0f ? 0.35f : f <= 5.0f ? 0.5f : 1.0f;
    return std::max(0.1f, up ? f + step : f - step);
}

void MidiEditorComponent::setZoom(kormi::ui::Zoom const& zoom, int axis, juce::Point<int> const* anchor)
{
    auto& viewport = m_pCentral->scroll().getViewport();
    auto view = viewport.getViewPosition();
    juce::Point<int> const a = anchor != nullptr ? *anchor : view;
    double const p = ppq();
    // The old height and factor must be read before m_zoom changes, since the anchor arithmetic
    // compares old with new. The minimum of 1 avoids a division by zero when the grid has no
    // height.
    int const h0 = std::max(1, m_pCentral->grid().getFixedHeight());
    float const z0 = m_zoom.m_x;

    m_zoom = zoom;
    if (axis <= 0)
    {
        auto& keyboard = m_pCentral->m_keyboard;
        float const width = KEY_WIDTH * m_zoom.m_y;
        if (keyboard.getKeyWidth() != width)
            keyboard.setKeyWidth(width);
        m_pCentral->grid().setRowHeight(m_pCentral->octaveRowHeight());
    }
    m_pCentral->scroll().resized();
    m_pCentral->resized();
    m_pCentral->repaint();

    if (axis >= 0)
    {
        double const z1 = m_zoom.m_x;
        // t0 is the tick under the anchor at the old zoom, t1 the tick that the same pixel would
        // show at the new one. The view shifts by their distance in new pixels. With 768 ppq, a.x
        // 640 and a zoom from 1 to 2, t0 is 7680 and t1 is 3840, so the view moves right by 2 * 64
        // * 3840 / 768 = 640.
        auto const t0 = (long long) std::floor(p * a.x / (z0 * PIXELS_PER_QUARTER));
        m_pUpper->repaint();
        m_pLower->repaint();
        auto const t1 = (long long) std::floor(p * a.x / (z1 * PIXELS_PER_QUARTER));
        if (t0 > t1)
            view.x += (int) (z1 * PIXELS_PER_QUARTER * (double) (t0 - t1) / p);
        else
            view.x -= (int) (z1 * PIXELS_PER_QUARTER * (double) (t1 - t0) / p);
    }
    if (axis < 0)
    {
        // Valid only after the row height was changed above. If the grid grows from 1000 to 2000
        // with the anchor at 500, the fractions are 0.5 and 0.25, and the view moves down by 0.25
        // * 2000 = 500.
        int const h1 = std::max(1, m_pCentral->grid().getFixedHeight());
        double const f0 = (double) a.y / h0;
        double const f1 = (double) a.y / h1;
        view.y += (int) ((f0 - f1) * h1);
    }
    // Comes after the layout because the viewport limits the position to the size its content has
    // at that time.
    viewport.setViewPosition(view);
}

void MidiEditorComponent::stepGridSize(int step)
{
    using namespace midi_editor_frame;
    if (step == 0)
        return;
    auto const it = std::find(GRID_SIZES.begin(), GRID_SIZES.end(), m_gridSize);
    // A size that is not in the table counts as index 4, the sixteenth.
    auto index = it == GRID_SIZES.end() ? 4 : (int) (it - GRID_SIZES.begin());
    // The table runs from coarse to fine, so a positive step lowers the index: from 16, step 1
    // gives 8 and step -1 gives 32. Only the sign of step matters, and both ends hold.
    index = juce::jlimit(0, (int) GRID_SIZES.size() - 1, index + (step < 0 ? 1 : -1));
    m_gridSize = GRID_SIZES[(size_t) index];
    repaint();
    m_pLower->repaint();
    m_pEditGroup->updateToolbarComponents();
}

void MidiEditorComponent::setGridSize(int denominator)
{
    using namespace midi_editor_frame;
    if (std::find(GRID_SIZES.begin(), GRID_SIZES.end(), denominator) == GRID_SIZES.end() || denominator == m_gridSize)
        return;
    m_gridSize = denominator;
    repaint();
    m_pLower->repaint();
    m_pEditGroup->updateToolbarComponents();
}

void MidiEditorComponent::setTool(int tool)
{
    m_tool = tool == TOOL_EDIT ? TOOL_EDIT : TOOL_SELECT;
    m_pEditGroup->updateToolbarComponents();
}

void MidiEditorComponent::setSnapMode(int mode)
{
    m_snapMode = juce::jlimit(SNAP_NONE, SNAP_OFF, mode);
    // Keeps the last mode other than SNAP_NONE, so that FN_TOGGLE_SNAP can switch snapping off and
    // later bring the same mode back.
    if (m_snapMode != SNAP_NONE)
        m_lastSnapMode = m_snapMode;
    m_pEditGroup->updateToolbarComponents();
}

void MidiEditorComponent::setTriplet(bool triplet)
{
    m_triplet = triplet;
    repaint();
    m_pEditGroup->updateToolbarComponents();
}

// ---------------------------------------------------------------------------------------------
// Selection and key commands

void MidiEditorComponent::deselectAllEvents()
{
    for (auto* track : m_context.selectedTracks())
        if (auto* selection = m_context.selectionOf(track))
            selection->deselectAll();
    m_styleSelection.deselectAll();
}

void MidiEditorComponent::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    // Only the style-level selection rebuilds the inspector here; the value lane is refreshed for
    // any source.
    if (source == &m_styleSelection)
        if (auto* inspector = Highlander<kormi::ui::PropertiesTree>::instance())
            inspector->rebuild(inspector->getProperties(&m_styleSelection));
    m_pLower->updateFromSelection();
}

bool MidiEditorComponent::processKeyPress(int function, int pressed)
{
    // The range test relies on the FN_ constants being consecutive. A function added outside 401
    // to 411 would be turned away here.
    if (function < FN_START_RECORDING || function > FN_SHOW_QUANTIZE || style() == nullptr
        || !m_context.isPageSelected())
        return false;

    // The release of a key is claimed as well but runs no command.
    if (pressed == 0)
    {
        if (function == FN_TOGGLE_SNAP)
            m_pEditGroup->updateToolbarComponents();
        return true;
    }

    auto zoomed = [this](bool horizontal, bool up) {
        // Works on a copy, because setZoom() still needs the old factor in m_zoom to hold the
        // anchor in place.
        auto zoom = m_zoom;
        auto& factor = horizontal ? zoom.m_x : zoom.m_y;
        factor = zoomStep(factor, up);
        auto const anchor = m_pCentral->grid().m_lastMouse;
        setZoom(zoom, horizontal ? 1 : -1, &anchor);
    };

    switch (function)
    {
        case FN_START_RECORDING:
            if (m_context.isStopped())
                m_context.startRecording();
            break;
        case FN_TOGGLE_MODE: setTool(m_tool == TOOL_SELECT ? TOOL_EDIT : TOOL_SELECT); break;
        case FN_ZOOM_H_PLUS: zoomed(true, true); break;
        case FN_ZOOM_H_MINUS: zoomed(true, false); break;
        case FN_ZOOM_V_PLUS: zoomed(false, true); break;
        case FN_ZOOM_V_MINUS: zoomed(false, false); break;
        case FN_GRID_MINUS: stepGridSize(1); break;
        case FN_GRID_PLUS: stepGridSize(-1); break;
        case FN_TOGGLE_SNAP: setSnapMode(m_snapMode == SNAP_NONE ? m_lastSnapMode : SNAP_NONE); break;
        case FN_TOGGLE_TRIPLET: setTriplet(!m_triplet); break;
        case FN_SHOW_QUANTIZE:
            // Takes the same path as a click on the toolbar button, and does nothing if the item
            // is not a button.
            if (auto* button = dynamic_cast<juce::Button*>(m_pEditGroup->item(ToolbarEditGroup::QUANTIZE)))
                m_pEditGroup->buttonClicked(button);
            break;
        default: break;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Retired events

void MidiEditorComponent::retire(EventHolder* holder)
{
    if (holder == nullptr)
        return;
    // Selections hold plain pointers, so the holder has to leave them before it can be deleted.
    m_styleSelection.deselect(holder);
    for (auto* track : m_context.selectedTracks())
        if (auto* selection = m_context.selectionOf(track))
            selection->deselect(holder);
    if (SafeModifyMidi::depth() > 0)
        m_retired.push_back(holder);
    else
        m_removedEvents.push(holder);
}

void MidiEditorComponent::flushRetired()
{
    for (auto* holder : m_retired)
        m_removedEvents.push(holder);
    // Clearing keeps a later flush from handing the same holder over twice.
    m_retired.clear();
}

// ---------------------------------------------------------------------------------------------
// The modification guard

MidiEditorComponent::SafeModifyMidi::SafeModifyMidi(bool releaseNotes)
{
    // The counter is per thread, so the first guard of each thread sees 0 and is the outermost
    // there.
    m_outermost = m_instances++ == 0;
    // Any guard may raise the request, but a nested one without it does not cancel what an outer
    // guard asked for.
    if (releaseNotes)
        m_releaseNotes.store(true);
    else if (m_outermost)
        m_releaseNotes.store(false);
    // Nested guards rely on the outermost one's lock, and their m_locked stays false.
    if (!m_outermost)
        return;
    auto* editor = MidiEditorComponent::instance();
    // Without an editor there is no transport state to ask, so the guard locks.
    bool const lock = editor == nullptr || !editor->m_context.isStopped() || editor->m_context.isLiveMidiInput();
    if (lock)
    {
        pthread_mutex_lock(&AudioSource::AudioBlock::Lock::m_cs);
        m_locked = true;
    }
}

MidiEditorComponent::SafeModifyMidi::~SafeModifyMidi()
{
    --m_instances;
    auto* editor = MidiEditorComponent::instance();
    if (m_locked && editor != nullptr)
    {
        auto& context = editor->m_context;
        if (auto* s = context.style())
        {
            auto const* section = context.currentSection();
            // The iterators come first: an edit may have moved the event arrays, and
            // section->m_firstEvents is read below to find each track's start.
            s->updateSectionIterators(nullptr);
            if (section != nullptr)
                s->updateSectionIterators(section);
            double positions[2] {};
            context.enginePositions(positions[0], positions[1]);
            // Every track is re-seated, not only the selected ones: the section's
            // iterators were rebuilt for all of them.
            for (auto* track : s->m_tracks)
            {
                auto& events = track->m_events;
                // The walk starts at the list's beginning when there is no section, no entry for
                // this track, or an entry that points outside the current array.
                EventHolder* const* start = events.begin();
                if (section != nullptr)
                    if (auto found = section->m_firstEvents.find(track); found != section->m_firstEvents.end()
                                                                         && found->second >= events.begin()
                                                                         && found->second <= events.end())
                        start = found->second;
                EventHolder* const** seats[2] { &track->m_ppMain, &track->m_ppEcho };
                for (int i = 0; i < 2; ++i)
                {
                    // Compares whole ticks, so events on the current tick stay ahead of the seat.
                    // At position 960.7 an event at 960 is not skipped, while one at 959 is.
                    auto const whole = std::floor(positions[i]);
                    auto* p = start;
                    while (p < events.end() && std::floor((*p)->tick()) < whole)
                        ++p;
                    *seats[i] = p;
                }
            }
        }
        if (m_releaseNotes.load())
            context.releaseNotes();
    }
    else if (m_outermost && editor != nullptr && juce::MessageManager::existsAndIsCurrentThread())
    {
        // Stopped: the engine reads the tracks' start positions when it plays next, and an
        // edit may have moved the arrays under them.
        if (auto* s = editor->m_context.style())
        {
            s->updateSectionIterators(nullptr);
            if (auto const* section = editor->m_context.currentSection())
                s->updateSectionIterators(section);
        }
    }
    if (m_outermost)
    {
        // m_retired belongs to the message thread, so a guard ending on another thread leaves it
        // untouched.
        if (editor != nullptr && juce::MessageManager::existsAndIsCurrentThread())
            editor->flushRetired();
        m_releaseNotes.store(false);
    }
    // Unlocking comes last, so the audio side cannot run between two half-finished steps above. It
    // depends on m_locked alone, so the mutex is released even if the editor has gone since the
    // constructor.
    if (m_locked)
        pthread_mutex_unlock(&AudioSource::AudioBlock::Lock::m_cs);
}

// ---------------------------------------------------------------------------------------------
// The events iterator

MidiEditorComponent::EventsIterator::EventsIterator(MidiEditorComponent const& editor, Type type)
    : m_editor(editor), m_type(type), m_tracks(editor.m_context.selectedTracks()), m_pStyle(editor.style())
{
    // settle() stops on any event, so a hidden first one is stepped over here.
    settle();
    if (m_pEvent != nullptr && !visible())
        ++(*this);
}

Track* MidiEditorComponent::EventsIterator::track() const noexcept
{
    return m_inStyle || m_trackPosition >= m_tracks.size() ? nullptr : m_tracks[m_trackPosition];
}

kormi::midi::MessageSequence* MidiEditorComponent::EventsIterator::sequence() const noexcept
{
    if (auto* t = track())
        return &t->m_events;
    return m_pStyle != nullptr ? &m_pStyle->m_events : nullptr;
}

MidiEditorComponent::Selection* MidiEditorComponent::EventsIterator::selection() const noexcept
{
    return m_editor.selectionOf(track());
}

bool MidiEditorComponent::EventsIterator::visible() const noexcept
{
    return m_row >= 0 && m_row < ROWS && m_editor.m_rows[(size_t) m_row].visible;
}

// Finds the event at (track position, index), moving on to the next list while the
// current one is exhausted.
void MidiEditorComponent::EventsIterator::settle()
{
    m_pEvent = nullptr;
    m_row = -1;
    for (;;)
    {
        // Once the tracks are used up, the walk turns to the style's own events and starts again
        // at index 0.
        if (!m_inStyle && m_trackPosition >= m_tracks.size())
        {
            m_inStyle = true;
            m_index = 0;
        }
        if (m_inStyle && m_pStyle == nullptr)
            return;
        auto* t = track();
        if (m_type == Selected)
        {
            auto* set = m_editor.selectionOf(t);
            // A track without a selection set counts as an empty list and is passed over.
            if (set != nullptr && m_index < (size_t) set->getNumSelected())
            {
                m_pEvent = const_cast<EventHolder*>(set->getSelectedItem((int) m_index));
                break;
            }
        }
        else
        {
            auto& events = t != nullptr ? t->m_events : m_pStyle->m_events;
            if (m_index < events.size())
            {
                m_pEvent = events[m_index];
                break;
            }
        }
        if (m_inStyle)
            return;
        ++m_trackPosition;
        m_index = 0;
    }
    // Reached only when an event was found; the returns above leave the event null and the row at
    // -1.
    m_row = kormi::midi::getEventIdx(m_pEvent->m_message);
}

void MidiEditorComponent::EventsIterator::next()
{
    // At the end this does nothing, so advancing further is harmless.
    if (m_pEvent == nullptr)
        return;
    ++m_index;
    settle();
}

MidiEditorComponent::EventsIterator& MidiEditorComponent::EventsIterator::operator++()
{
    // Moves at least one event before testing visibility, otherwise it would stay on a visible
    // one.
    do
        next();
    while (m_pEvent != nullptr && !visible());
    return *this;
}

void MidiEditorComponent::EventsIterator::restore(Snapshot const& snapshot)
{
    // Positions are plain indices into m_tracks and its lists, so a snapshot only fits an iterator
    // with the same track list. If the event at index 3 was removed and the later ones moved down,
    // restoring index 3 lands on its successor. The result may be a hidden event, since no
    // visibility test follows, and the row is worked out afresh rather than taken from the
    // snapshot.
    m_trackPosition = snapshot.trackPosition;
    m_index = snapshot.index;
    m_inStyle = snapshot.inStyle;
    settle();
}
} // namespace vantelo::ui
