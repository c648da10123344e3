/*
 * Draws the section ruler and the velocity bars of the MIDI editor, and keeps a group of text
 * buttons in step with the editor's tools. Both drawing parts read scroll position, zoom and tick
 * offset from the editor on each call, so a change of these needs a repaint. A click on the ruler
 * goes through tickAt to the m_onCursor callback. The buttons work in two halves: clicks change
 * the editor, and updateToolbarComponents copies its state back onto them.
 */
#include "vantelo/ui/midieditor/MidiEditorParts.h"

#include "kormi/ui/uidef.h"
#include "vantelo/ui/midieditor/MidiEditorCentral.h"

#include <algorithm>
#include <cmath>

namespace vantelo::ui
{
namespace Color = kormi::ui::Constants::Color;
using kormi::midi::EventHolder;

namespace
{
namespace midi_editor_parts
{
// The m_kind for which the ruler uses the two grey base colours instead of the header colours.
constexpr int EVENTS_BASE_KIND = 99999;
juce::Colour const BASE_SECTION { 0xff343434 };
juce::Colour const BASE_MEASURE { 0xffd2d2d2 };
juce::Colour const ORANGE { 0xFFFB9039 };
constexpr int BUTTON_WIDTH = 60;
} // namespace midi_editor_parts
} // namespace

// ---------------------------------------------------------------------------------------------
// Section ruler

MidiEditorComponent::Upper::Upper(MidiEditorComponent& editor) : m_editor(editor) {}

// Reverses xOf: a quarter note is PIXELS_PER_QUARTER * zoom pixels wide, so at 480 ppq a point
// half that width into the content lies 240 ticks after ticksOffset.
unsigned MidiEditorComponent::Upper::tickAt(float x) const
{
    auto const offset = m_editor.central().scroll().getViewport().getViewPositionX();
    auto const z = m_editor.timelineZoom().m_x;
    float const ticks = (float)m_editor.ppq() * (x + (float)offset) / ((float)PIXELS_PER_QUARTER * z);
    // Raised to 0 before the cast, because converting a negative float to unsigned is undefined.
    return m_editor.ticksOffset() + (unsigned)std::max(0.0f, ticks);
}

float MidiEditorComponent::Upper::xOf(unsigned tick) const
{
    auto const offset = m_editor.central().scroll().getViewport().getViewPositionX();
    float const x0 = (float)std::min(getWidth(), -offset);
    float const k = (float)PIXELS_PER_QUARTER * m_editor.timelineZoom().m_x / (float)m_editor.ppq();
    // Subtracted as floats, since unsigned values would wrap for a tick before ticksOffset. The
    // cast drops fractions of a pixel: scrolled by 100 with k = 0.1 and no tick offset, tick 965
    // gives -100 + 96 = -4.
    return x0 + (float)(int)(((float)tick - (float)m_editor.ticksOffset()) * k);
}

void MidiEditorComponent::Upper::paint(juce::Graphics& g)
{
    using namespace midi_editor_parts;
    auto const* style = m_editor.style();
    if (style == nullptr || style->m_tracks.empty())
        return;
    auto const range = m_editor.visibleRange();
    g.setFont(13.0f);
    for (auto const* section : style->m_sections)
    {
        if (m_editor.timelineZoom().isSingleSection() && section->m_start != range.getStart())
            continue;
        bool const base = section->m_kind == EVENTS_BASE_KIND;
        float const x = xOf(section->m_start);
        float const w = xOf(section->m_end) - x;
        auto const band = juce::Rectangle<float>(x, 0.0f, w, (float)BAND_HEIGHT);
        g.setColour(base ? BASE_SECTION : Color::MIDI_EDITOR_HEADER_SECTION);
        g.fillRect(band);
        g.setColour(juce::Colours::darkgrey);
        g.drawRect(band, 1.0f);
        g.setColour(juce::Colours::white);
        g.drawText(section->m_name, band, juce::Justification::centred, true);

        // The count is local, so an echo is numbered from 1 again, and it takes the colours of its
        // section through base.
        auto measures = [&](Style::Section const& item) {
            unsigned t = item.m_start;
            int number = 1;
            while (t < item.m_end)
            {
                // Read again at each measure's start, so a new signature applies from the next
                // cell on. Multiplying first keeps the integer division exact: 6/8 at 480 ppq is
                // 480 * 4 * 6 / 8 = 1440 ticks. A denominator that is not positive counts as 4/4.
                auto const signature = style->timeSignatureAt(t);
                unsigned const m = signature.m_denominator > 0
                                       ? style->m_ppq * 4u * (unsigned)signature.m_numerator / (unsigned)signature.m_denominator
                                       : style->m_ppq * 4u;
                // A zero length would leave t where it is and the loop would never end.
                if (m == 0)
                    return;
                // Cuts the last cell at the item's end: with 1920-tick measures, an item from 0 to
                // 5000 ends in a cell from 3840 to 5000.
                unsigned const next = std::min(item.m_end, t + m);
                float const mx = xOf(t);
                auto const cell = juce::Rectangle<float>(mx, (float)BAND_HEIGHT, xOf(next) - mx, (float)BAND_HEIGHT);
                g.setColour(base ? BASE_MEASURE : Color::MIDI_EDITOR_HEADER_MEASURE);
                g.fillRect(cell);
                g.setColour(juce::Colours::darkgrey);
                g.drawRect(cell, 1.0f);
                g.setColour(juce::Colours::black);
                g.drawText(juce::String(number++), cell, juce::Justification::centred, true);
                t = next;
            }
        };
        measures(*section);
        if (section->m_pEcho != nullptr)
            measures(*section->m_pEcho);
    }
}

void MidiEditorComponent::Upper::mouseDown(juce::MouseEvent const& event)
{
    auto const* style = m_editor.style();
    if (style == nullptr || style->m_tracks.empty())
        return;
    if (event.mods.isLeftButtonDown() && m_onCursor)
        m_onCursor(tickAt(event.position.x));
}

// ---------------------------------------------------------------------------------------------
// Value lane

MidiEditorComponent::Lower::Lower(MidiEditorComponent& editor) : m_editor(editor) {}

// The left edge moves with the horizontal scroll, while the right edge stays at the vertical
// scroll bar or at the end of the visible range, whichever comes first. The left edge can be
// negative; paint covers that part with the left column.
juce::Rectangle<int> MidiEditorComponent::Lower::getPaintRect() const
{
    int const W = getWidth();
    int const H = getHeight();
    auto& viewport = m_editor.central().scroll().getViewport();
    int const s = std::min(W, viewport.isVerticalScrollBarShown() ? viewport.getScrollBarThickness() : 0);
    int const left = std::min(W - s, LEFT_COLUMN - viewport.getViewPositionX());
    int const top = std::min(H, MARGIN);
    int width = (W - s) - left;
    if (m_editor.style() != nullptr)
    {
        auto const range = m_editor.visibleRange();
        auto const span = range.getLength();
        width = std::min(width, (int)(m_editor.timelineZoom().m_x * PIXELS_PER_QUARTER * (float)span / (float)m_editor.ppq()));
    }
    return { left, top, std::max(0, width), H - top };
}

void MidiEditorComponent::Lower::paint(juce::Graphics& g)
{
    using namespace midi_editor_parts;
    int const W = getWidth();
    int const H = getHeight();
    auto const tracks = m_editor.context().selectedTracks();
    g.fillAll(Color::TRACK_CONTROL);
    if (tracks.empty())
    {
        g.setColour(juce::Colours::white);
        g.drawText("No Track Selected", juce::Rectangle<int>(std::min(W, LEFT_COLUMN), 0, W - std::min(W, LEFT_COLUMN), H),
                   juce::Justification::centred, true);
        return;
    }
    if (! m_editor.row(0).visible)
        return;
    auto const area = getPaintRect();
    g.setColour(Color::MIDI_EDITOR_WHITE_NOTES);
    g.fillRect(area);
    g.setColour(Color::MIDI_EDITOR_LINE_SEC);
    for (float y = (float)area.getY(); y <= (float)area.getHeight(); y += (float)area.getHeight() / 5.0f)
        g.fillRect(juce::Rectangle<float>((float)area.getX(), y - 0.25f, (float)area.getWidth(), 0.5f));

    auto const range = m_editor.visibleRange();
    auto const offset = m_editor.ticksOffset();
    float const k = (float)PIXELS_PER_QUARTER * m_editor.timelineZoom().m_x / (float)m_editor.ppq();
    // Selected bars are drawn in the second pass, over all tracks, so that they lie on top where
    // bars overlap.
    for (int pass = 0; pass < 2; ++pass)
        for (auto* track : tracks)
        {
            auto* selection = m_editor.selectionOf(track);
            for (auto* e : track->m_events)
            {
                // With false, a note-on of velocity 0 is not counted, as MIDI treats it as a
                // note-off.
                if (! e->m_message.isNoteOn(false))
                    continue;
                auto const tick = (unsigned)e->tick();
                if (m_editor.timelineZoom().isSingleSection() && (tick < range.getStart() || tick >= range.getEnd()))
                    continue;
                bool const selected = selection != nullptr && selection->isSelected(e);
                if (selected != (pass == 1))
                    continue;
                // Ticks are unsigned: the min gives a note before the offset a distance of 0
                // instead of a wrapped, huge one.
                float const x = (float)area.getX() + k * (float)(tick - std::min(tick, offset));
                // Ends this track at the first note past the right edge, which relies on m_events
                // being in tick order.
                if (x > (float)area.getRight())
                    break;
                float const v = e->m_message.getVelocity();
                // Velocity 127 reaches the top of the area; in an area 127 px high, velocity 100
                // starts 27 px below it.
                float const y = (float)area.getY() + (127.0f - v) * (float)area.getHeight() / 127.0f;
                auto const bar = juce::Rectangle<float>(x, y, (float)BAR_WIDTH, (float)H - y);
                g.setColour(selected ? ORANGE : juce::Colours::greenyellow);
                g.fillRect(bar);
                if (! selected)
                {
                    g.setColour(juce::Colours::orangered);
                    g.drawRect(bar, 1.0f);
                }
            }
        }
    // Painted last, to cover the bars that have scrolled under the left column.
    g.setColour(Color::BACKGROUND_TAB);
    g.fillRect(0, 0, LEFT_COLUMN, H);
}

void MidiEditorComponent::Lower::updateFromSelection()
{
    // Stands for "no note read yet"; the notes accepted below have a velocity of at least 1.
    int value = -1;
    bool same = true;
    for (EventsIterator it(m_editor, EventsIterator::Selected); it && same; ++it)
    {
        if (it.row() >= 128 || ! it.event()->m_message.isNoteOn(false))
            continue;
        int const v = it.event()->m_message.getVelocity();
        if (value < 0)
            value = v;
        else
            same = v == value;
    }
    // With no selected note the value returns to the remembered one. Notes of 90 and 90 set both
    // members to 90, while 90 and 70 end the loop early and leave both as they were.
    if (value < 0)
        m_value = m_remembered;
    else if (same)
        m_value = m_remembered = value;
    repaint();
}

// ---------------------------------------------------------------------------------------------
// Tool group

void MidiEditorComponent::ToolbarEditGroup::addToToolbar(kormi::ui::Toolbar& toolbar)
{
    using namespace midi_editor_parts;
    for (auto const* name : { SELECT, EDIT, SNAP, TRIPLET, QUANTIZE })
    {
        auto* button = new juce::TextButton(name);
        button->setName(name);
        // A click does not flip the button itself; its lit state comes from the editor through
        // updateToolbarComponents.
        button->setClickingTogglesState(false);
        button->addListener(this);
        toolbar.add(button, BUTTON_WIDTH);
    }
}

void MidiEditorComponent::ToolbarEditGroup::updateToolbarComponents()
{
    if (m_pToolbar == nullptr)
        return;
    // Buttons are found by the name given in addToToolbar. Quantize is an action without a state
    // and matches no branch. Notifications are off so that setting a state does not come back as a
    // click.
    for (auto* item : m_pToolbar->getChildren())
    {
        auto* button = dynamic_cast<juce::Button*>(item);
        if (button == nullptr)
            continue;
        auto const name = button->getName();
        if (name == SELECT)
            button->setToggleState(m_editor.getTool() == TOOL_SELECT, juce::dontSendNotification);
        else if (name == EDIT)
            button->setToggleState(m_editor.getTool() == TOOL_EDIT, juce::dontSendNotification);
        else if (name == SNAP)
            button->setToggleState(m_editor.getSnapMode() != SNAP_NONE, juce::dontSendNotification);
        else if (name == TRIPLET)
            button->setToggleState(m_editor.getTriplet(), juce::dontSendNotification);
    }
}

// Snap goes through the editor's key command, Triplet inverts the current setting, and Quantize
// does nothing while m_onQuantize is empty.
void MidiEditorComponent::ToolbarEditGroup::buttonClicked(juce::Button* button)
{
    auto const name = button->getName();
    if (name == SELECT)
        m_editor.setTool(TOOL_SELECT);
    else if (name == EDIT)
        m_editor.setTool(TOOL_EDIT);
    else if (name == SNAP)
        m_editor.processKeyPress(FN_TOGGLE_SNAP, 1);
    else if (name == TRIPLET)
        m_editor.setTriplet(! m_editor.getTriplet());
    else if (name == QUANTIZE && m_editor.m_onQuantize)
        m_editor.m_onQuantize();
}
} // namespace vantelo::ui
