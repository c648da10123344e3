/*
 * Pulls note on and off events of the selected tracks towards a rhythmic grid, using options
 * chosen in a dialog. The options are shared: the dialog writes them when confirmed and the
 * quantizing code reads them from there, so they carry over to the next opening. A run collects
 * the events in scope on each selected track, moves them one by one, then sorts the list and
 * matches the pairs again. A move that would overlap another note of the same row is dropped and
 * logged.
 */
#include "vantelo/ui/midieditor/Quantize.h"

#include "kormi/midi/Events.h"
#include "kormi/ui/MsgBox.h"
#include "vantelo/ui/style/UndoStyle.h"
#include "vantelo/ui/midieditor/MidiEditorComponent.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace vantelo::ui
{
using kormi::midi::EventHolder;

namespace
{
namespace quantize_window
{
constexpr int MARGIN = 7;
constexpr int ROW = 33;
constexpr int ROW_HEIGHT = 26;
constexpr int LABEL_COLUMN = 80;
constexpr char const* TITLE = "Quantize";
constexpr char const* NONE_TEXT = "Quantize cannot be applied as both events on and events off are not selected";
constexpr char const* BOTH_TEXT = "Cannot preserve length while quantizing both notes on/off";
} // namespace quantize_window
} // namespace

// Length of one grid cell in ticks. At 768 ticks per quarter, 1/16 gives 768 * 4 / 16 = 192, and
// 128 as a triplet. A fine grid on a low resolution can round down to 0, so callers must test for
// that before dividing.
unsigned Quantize::gridStep(Style const* style, Options const& options, unsigned tick)
{
    int const d = options.grid > 0 ? options.grid : 16;
    float const ppq = style != nullptr ? (float) style->m_ppq : 768.0f;
    unsigned step = 0;
    // Cells up to a quarter ignore the time signature. Halves and wholes scale with the bar at
    // this tick: in 3/4 a grid of 1 gives 768 * 4 * 0.75 = 2304 ticks, exactly one bar.
    if (d >= 4)
        step = (unsigned) (ppq * 4.0f / (float) d);
    else
    {
        auto const signature = style != nullptr ? style->timeSignatureAt(tick) : kormi::midi::TimeSignature(4, 4);
        float const ratio =
            signature.m_denominator > 0 ? (float) signature.m_numerator / (float) signature.m_denominator : 1.0f;
        step = (unsigned) (ppq * (4.0f / (float) d) * ratio);
    }
    if (options.triplet)
        step = (unsigned) (2.0f * (float) step / 3.0f);
    return step;
}

// Moves one event, and its partner too when the length is to be kept. Nothing is written until all
// tests have passed, so a refused event keeps its tick.
void Quantize::apply(Style const* style, kormi::midi::MessageSequence const& events, EventHolder* e) const
{
    auto const& q = Window::m_quantize;
    if (e == nullptr)
        return;
    bool const on = kormi::midi::isEventOn(e->m_message);
    bool const off = kormi::midi::isEventOff(e->m_message);
    if (!((q.eventsOn && on) || (q.eventsOff && off)))
        return;
    // An unpaired event has no length to keep and no order to respect: it stays.
    auto* partner = e->m_pMatched;
    if (partner == nullptr)
        return;

    // Signed and wide, so the subtractions below can go under zero without wrapping.
    auto const t = (long long) (unsigned) e->tick();
    long long moved = t;
    if (style != nullptr && !style->m_tracks.empty())
    {
        auto const G = (long long) gridStep(style, q, (unsigned) t);
        if (G > 0)
        {
            // The grid is counted from tick 0. With a step of 192 and full strength, tick 200 is 8
            // past a line and goes back to 192. At strength 0.5, tick 340 is 44 short of 384 and
            // moves 22, to 362. A tick exactly halfway goes to the later line.
            long long const r = t % G;
            auto const a = (long long) (q.strength * (float) r);
            auto const b = (long long) (q.strength * (float) (G - r));
            moved = a < b ? t - a : t + b;
        }
    }

    // Keeping the order of the pair, inside the style's range.
    int const d = q.grid > 0 ? q.grid : 16;
    // One plain grid cell, without triplet or time signature, used to step back over the partner.
    long long const plain = (long long) (4 * (style != nullptr ? style->m_ppq : 768u)) / d;
    long long const last = style != nullptr ? (long long) style->endTick() : moved;
    auto const partnerTick = (long long) (unsigned) partner->tick();
    // An on at 300 with its off at 350 would snap to 384, behind its own end; one cell back puts
    // it at 192. The result does not go below 0.
    if (on && moved > partnerTick)
        moved = std::max(0LL, moved - plain);
    else if (off && moved < partnerTick)
        moved = std::min(std::max(last, partnerTick), moved + plain);

    long long const length = on ? partnerTick - t : t - partnerTick;
    if (length == 0)
        return;
    if (off && moved == partnerTick)
    {
        spdlog::error(
            "Failed to apply quantize to note off event with timestamp {0} as it would match the corresponding note on event",
            moved);
        return;
    }

    long long const start = on ? moved : partnerTick;
    // For an on moved from 300 to 192 with its off at 400, the span tested is 192 to 292 when the
    // length is kept, and 192 to 400 otherwise.
    long long const end = q.preserveLength ? start + length : on ? partnerTick : moved;
    kormi::midi::SingleEventHolderExists const leftOut(off ? partner : e);
    int const row = kormi::midi::getEventIdx(e->m_message);
    // Looks for another paired note in the same row. Events handled earlier in the run are met at
    // their new ticks, so the order of the calls can decide which of two clashing notes gets to
    // move.
    for (auto* x : events)
    {
        if (leftOut.exists(x) || x == e || x == partner || !kormi::midi::isEventOn(x->m_message)
            || kormi::midi::getEventIdx(x->m_message) != row || x->m_pMatched == nullptr)
            continue;
        // Strict comparisons let notes touch: one may start on the tick where another ends.
        if (end > (long long) x->tick() && start < (long long) x->m_pMatched->tick())
        {
            spdlog::error(
                "Failed to apply quantize to event {0} with timestamp {1} as it would overlap an existing event",
                e->m_message.isNoteOn(false) ? "on" : "off", moved);
            return;
        }
    }

    e->setTick((double) moved);
    if (q.preserveLength)
        partner->setTick((double) (on ? moved + length : moved - length));
}

void Quantize::run(MidiEditorComponent& editor)
{
    auto* style = editor.style();
    if (style == nullptr)
        return;
    auto const& q = Window::m_quantize;
    Quantize const quantize;
    {
        // Both objects live only in this block, so they are gone before the editor repaints.
        ScopedStyleSnapshot undo;
        MidiEditorComponent::SafeModifyMidi guard;
        for (auto* track : editor.context().selectedTracks())
        {
            auto& events = track->m_events;
            std::vector<EventHolder*> scope;
            // A scope of 0 or more is an index into the sections. An index that no longer exists
            // falls through to the selected events.
            if (q.scope == SCOPE_ALL)
                scope.assign(events.begin(), events.end());
            else if (q.scope >= 0 && (size_t) q.scope < style->m_sections.size())
            {
                auto const* section = style->m_sections[(size_t) q.scope];
                double const begin = section->m_start;
                double const end = section->m_pEcho != nullptr ? section->m_pEcho->m_end : section->m_end;
                // On the borders the event type decides: an on at the first tick and an off at the
                // last belong to the section, while an off at the first tick ends an earlier note
                // and an on at the last starts a later one.
                for (auto* e : events)
                    if ((e->tick() > begin && e->tick() < end)
                        || (e->tick() == begin && kormi::midi::isEventOn(e->m_message))
                        || (e->tick() == end && kormi::midi::isEventOff(e->m_message)))
                        scope.push_back(e);
            }
            else if (auto* selection = editor.selectionOf(track))
                for (auto const* selected : *selection)
                {
                    auto* e = const_cast<EventHolder*>(selected);
                    scope.push_back(e);
                    // Selecting the on event is enough to bring its off along; an off selected
                    // alone does not bring its on.
                    if (kormi::midi::isEventOn(e->m_message) && e->m_pMatched != nullptr)
                        scope.push_back(e->m_pMatched);
                }
            for (auto* e : scope)
                quantize.apply(style, events, e);
            // Moved events must not leave the list out of order for the engine and the editor.
            events.sort();
            // Comes after the sort, so that pairs are matched on the list in its final order.
            events.updateMatchedPairs();
        }
        style->m_modified = true;
    }
    editor.repaint();
}

// ---------------------------------------------------------------------------------------------
// The dialog

Quantize::Window::Window(Style const* style)
{
    setName("Quantize Events On Selected Tracks");
    setSize(WIDTH, HEIGHT);

    auto const sections = style != nullptr ? (int) style->m_sections.size() : 0;
    // The options outlive the window, so a section index chosen earlier may not exist in this
    // style; the choice then returns to the selected events.
    if (m_quantize.scope >= 0 && m_quantize.scope >= sections)
        m_quantize.scope = SCOPE_SELECTED;
    m_scope.addItem("Selected events", SCOPE_SELECTED);
    m_scope.addItem("All events", SCOPE_ALL);
    for (int i = 0; i < sections; ++i)
        m_scope.addItem("Section \"" + style->m_sections[(size_t) i]->m_name + "\" events", i + 1);
    // ComboBox ids must not be 0; -1 and -2 are allowed as ids here.
    m_scope.setSelectedId(m_quantize.scope >= 0 ? m_quantize.scope + 1 : m_quantize.scope, juce::dontSendNotification);
    m_scopeLabel.attachToComponent(&m_scope, true);

    // The id is the divisor itself, so the selected id can be stored as the grid without a lookup.
    for (int d : { 128, 64, 32, 16, 8, 4, 2, 1 })
        m_grid.addItem(d == 1 ? juce::String("1") : "1/" + juce::String(d), d);
    m_grid.setSelectedId(m_quantize.grid, juce::dontSendNotification);
    m_gridLabel.attachToComponent(&m_grid, true);

    m_strength.setRange(0.0, 1.0, 0.05);
    m_strength.setValue((double) m_quantize.strength, juce::dontSendNotification);
    m_strengthLabel.attachToComponent(&m_strength, true);

    m_triplet.setToggleState(m_quantize.triplet, juce::dontSendNotification);
    m_eventsOn.setToggleState(m_quantize.eventsOn, juce::dontSendNotification);
    m_eventsOff.setToggleState(m_quantize.eventsOff, juce::dontSendNotification);
    m_preserve.setToggleState(m_quantize.preserveLength, juce::dontSendNotification);

    for (juce::Component* c : std::initializer_list<juce::Component*> { &m_scope, &m_grid, &m_strength, &m_triplet,
                                                                        &m_eventsOn, &m_eventsOff, &m_preserve,
                                                                        &m_scopeLabel, &m_gridLabel, &m_strengthLabel })
        addAndMakeVisible(c);
    for (auto* label : { &m_scopeLabel, &m_gridLabel, &m_strengthLabel })
        label->setJustificationType(juce::Justification::centredRight);
    finaliseWindow();
}

// The options are stored before they are checked, so even a refused combination is remembered.
bool Quantize::Window::onOK()
{
    using namespace quantize_window;
    int const scope = m_scope.getSelectedId();
    // Undoes the shift by one made when the list was filled: id 4 is section index 3. The negative
    // ids for selected and all events pass unchanged.
    m_quantize.scope = scope >= 1 ? scope - 1 : scope;
    m_quantize.grid = m_grid.getSelectedId();
    m_quantize.strength = (float) m_strength.getValue();
    m_quantize.triplet = m_triplet.getToggleState();
    m_quantize.eventsOn = m_eventsOn.getToggleState();
    m_quantize.eventsOff = m_eventsOff.getToggleState();
    m_quantize.preserveLength = m_preserve.getToggleState();

    auto tell = [](char const* text) {
        if (m_tell)
            m_tell(TITLE, text);
        else
            kormi::ui::MsgBox::show(TITLE, text, kormi::ui::MsgBox::Options {}, nullptr);
    };
    if (!m_quantize.eventsOn && !m_quantize.eventsOff)
    {
        tell(NONE_TEXT);
        return false;
    }
    // Keeping the length moves the partner along with each event, so with both kinds chosen a pair
    // would be shifted once for its on and again for its off.
    if (m_quantize.eventsOn && m_quantize.eventsOff && m_quantize.preserveLength)
    {
        tell(BOTH_TEXT);
        return false;
    }
    return true;
}

void Quantize::Window::resized()
{
    using namespace quantize_window;
    ModalWindow::resized();
    // Labels take the left column and controls the rest. At a width of 300 the content is 286, the
    // controls start at 87 and have 206 pixels; in the split row the first toggle spans 87 to 183
    // and the second 204 to 293.
    int const content = getWidth() - 2 * MARGIN;
    int const column = std::min(content, LABEL_COLUMN);
    int const x = MARGIN + column;
    int const c = content - column;
    int const half = c / 2;
    auto row = [](int n) { return MARGIN + ROW * n; };
    m_scope.setBounds(x, row(0), c, ROW_HEIGHT);
    m_grid.setBounds(x, row(1), c, ROW_HEIGHT);
    m_triplet.setBounds(x, row(2), c, ROW_HEIGHT);
    m_strength.setBounds(x, row(3), c, ROW_HEIGHT);
    m_eventsOn.setBounds(x, row(4), std::max(half, MARGIN) - MARGIN, ROW_HEIGHT);
    int const offX = x + std::min(c, half + 14);
    m_eventsOff.setBounds(offX, row(4), x + c - offX, ROW_HEIGHT);
    m_preserve.setBounds(x, row(5), std::max(half, MARGIN) - MARGIN, ROW_HEIGHT);
}
} // namespace vantelo::ui
