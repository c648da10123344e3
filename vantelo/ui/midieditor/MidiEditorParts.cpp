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

unsigned MidiEditorComponent::Upper::tickAt(float x) const
{
    auto const offset = m_editor.central().scroll().getViewport().getViewPositionX();
    auto const z = m_editor.timelineZoom().m_x;
    float const ticks = (float)m_editor.ppq() * (x + (float)offset) / ((float)PIXELS_PER_QUARTER * z);
    return m_editor.ticksOffset() + (unsigned)std::max(0.0f, ticks);
}

float MidiEditorComponent::Upper::xOf(unsigned tick) const
{
    auto const offset = m_editor.central().scroll().getViewport().getViewPositionX();
    float const x0 = (float)std::min(getWidth(), -offset);
    float const k = (float)PIXELS_PER_QUARTER * m_editor.timelineZoom().m_x / (float)m_editor.ppq();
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

        auto measures = [&](Style::Section const& item) {
            unsigned t = item.m_start;
            int number = 1;
            while (t < item.m_end)
            {
                auto const signature = style->timeSignatureAt(t);
                unsigned const m = signature.m_denominator > 0
                                       ? style->m_ppq * 4u * (unsigned)signature.m_numerator / (unsigned)signature.m_denominator
                                       : style->m_ppq * 4u;
                if (m == 0)
                    return;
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
// Tool group

void MidiEditorComponent::ToolbarEditGroup::addToToolbar(kormi::ui::Toolbar& toolbar)
{
    using namespace midi_editor_parts;
    for (auto const* name : { SELECT, EDIT, SNAP, TRIPLET, QUANTIZE })
    {
        auto* button = new juce::TextButton(name);
        button->setName(name);
        button->setClickingTogglesState(false);
        button->addListener(this);
        toolbar.add(button, BUTTON_WIDTH);
    }
}

void MidiEditorComponent::ToolbarEditGroup::updateToolbarComponents()
{
    if (m_pToolbar == nullptr)
        return;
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
