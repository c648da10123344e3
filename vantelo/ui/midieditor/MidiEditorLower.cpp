#include "vantelo/ui/midieditor/MidiEditorParts.h"

#include "kormi/midi/TimeSignature.h"
#include "kormi/ui/uidef.h"
#include "vantelo/arranger/ArrangerGuards.h"
#include "vantelo/ui/midieditor/MidiEditorCentral.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace vantelo::ui
{
namespace Color = kormi::ui::Constants::Color;
using kormi::midi::EventHolder;
namespace EventId = kormi::midi::EventId;
using Lower = MidiEditorComponent::Lower;
using MidiValue = MidiEditorComponent::Lower::MidiValue;

namespace
{
namespace midi_editor_lower
{
juce::Colour const ORANGE { 0xFFFB9039 };
constexpr int HEADER = 22;
constexpr int ROW = 29;

struct RowKind
{
    bool slider;
    bool label;
    int low;
    int high;
};

RowKind kindOf(int row)
{
    if (row < 128)
        return { true, true, 1, 127 };
    if (row <= EventId::Soft)
        return { true, true, 0, 16383 };
    if (row == EventId::PitchWheel)
        return { true, true, 0, 16383 };
    if (row <= EventId::LastController)
        return { true, true, 0, 127 };
    if (row == EventId::Tempo)
        return { true, true, 40, 240 };
    if (row == EventId::TimeSig)
        return { false, true, 0, 127 };
    if (row == 147 || row == EventId::Marker || row >= MidiEditorComponent::NO_ROW)
        return { false, false, 0, 127 };
    return { false, true, 0, 127 };
}

bool isChannelMessage(juce::MidiMessage const& m) noexcept
{
    return m.getRawDataSize() > 0 && m.getRawData()[0] < 0xF0;
}
} // namespace midi_editor_lower
} // namespace

// ---------------------------------------------------------------------------------------------
// The lane

Lower::Lower(MidiEditorComponent& editor) : m_editor(editor), m_pValue(std::make_unique<MidiValue>(editor))
{
    addAndMakeVisible(*m_pValue);
}

Lower::~Lower() = default;

void Lower::resized()
{
    int const h = getHeight();
    int const top = std::min(h, MARGIN);
    m_pValue->setBounds(0, top, KEYBOARD_WIDTH, h - top - std::min(h - top, MARGIN));
}

int Lower::editorValue() const
{
    return m_pValue->m_value;
}

void Lower::updateFromSelection()
{
    m_pValue->updateFromSelection();
}

juce::Rectangle<int> Lower::getPaintRect() const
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
        auto const span = m_editor.visibleRange().getLength();
        width = std::min(width,
                         (int) (m_editor.getZoom().m_x * PIXELS_PER_QUARTER * (float) span / (float) m_editor.ppq()));
    }
    return { left, top, std::max(0, width), H - top };
}

float Lower::barX(juce::Rectangle<int> const& area, double tick) const
{
    float const k = (float) PIXELS_PER_QUARTER * m_editor.getZoom().m_x / (float) m_editor.ppq();
    return (float) area.getX() + k * (float) (tick - m_editor.ticksOffset());
}

EventHolder const* Lower::findResizedEvent(int x, int y, bool& selected) const
{
    selected = false;
    auto const area = getPaintRect();
    auto const range = m_editor.visibleRange();
    bool const single = m_editor.getZoom().isSingleSection();
    EventHolder const* result = nullptr;
    for (auto* track : m_editor.context().selectedTracks())
    {
        auto* selection = m_editor.selectionOf(track);
        for (auto* e : track->m_events)
        {
            if (!e->m_message.isNoteOn(false))
                continue;
            if (single && e->tick() < range.getStart())
                continue;
            if (single && e->tick() >= range.getEnd())
                break;
            float const bx = barX(area, e->tick());
            if (bx > (float) area.getRight())
                break;
            if (bx < (float) area.getX())
                continue;
            float const top =
                (float) area.getY() + (127.0f - e->m_message.getVelocity()) * (float) area.getHeight() / 127.0f;
            bool const hit = (float) x > bx && (float) x < bx + BAR_WIDTH && (float) y > top - BAR_WIDTH
                             && (float) y < top + BAR_WIDTH;
            if (hit)
            {
                result = e;
                selected = selection != nullptr && selection->isSelected(e);
                if (selected)
                    break;
            }
            else if (result != nullptr)
                break;
        }
    }
    return result;
}

void Lower::mouseMove(juce::MouseEvent const& event)
{
    bool selected = false;
    setMouseCursor(findResizedEvent(event.x, event.y, selected) != nullptr ? juce::MouseCursor::UpDownResizeCursor
                                                                           : juce::MouseCursor::ParentCursor);
}

void Lower::mouseDown(juce::MouseEvent const& event)
{
    m_pDragged = const_cast<EventHolder*>(findResizedEvent(event.x, event.y, m_draggedSelected));
    if (m_pDragged != nullptr)
        m_dragVelocity = m_pDragged->m_message.getVelocity();
}

void Lower::mouseDrag(juce::MouseEvent const& event)
{
    if (m_pDragged == nullptr)
        return;
    if (m_pUndo == nullptr)
        m_pUndo = std::make_unique<ScopedStyleSnapshot>();
    auto const area = getPaintRect();
    int v =
        area.getHeight() > 0
            ? (int) (((float) (area.getY() + area.getHeight()) - event.position.y) * 127.0f / (float) area.getHeight())
            : 1;
    v = juce::jlimit(1, 127, v);
    int const current = m_pDragged->m_message.getVelocity();
    if (m_draggedSelected)
        for (MidiEditorComponent::EventsIterator it(m_editor, MidiEditorComponent::EventsIterator::Selected); it; ++it)
        {
            auto* e = it.event();
            if (e == m_pDragged || !e->m_message.isNoteOn(false))
                continue;
            e->m_message.setVelocity((float) juce::jlimit(1, 127, e->m_message.getVelocity() + (v - current)) / 127.0f);
        }
    m_pDragged->m_message.setVelocity((float) v / 127.0f);
    m_dragVelocity = v;
    if (auto* style = m_editor.style())
        style->m_modified = true;
    repaint();
}

void Lower::mouseUp(juce::MouseEvent const&)
{
    if (m_pDragged == nullptr)
        return;
    m_pDragged = nullptr;
    m_pUndo.reset();
    m_pValue->updateFromSelection();
    repaint();
}

void Lower::paint(juce::Graphics& g)
{
    int const W = getWidth();
    int const H = getHeight();
    auto const tracks = m_editor.context().selectedTracks();
    g.fillAll(Color::TRACK_CONTROL);
    if (tracks.empty())
    {
        g.setColour(juce::Colours::white);
        g.drawText("No Track Selected",
                   juce::Rectangle<int>(std::min(W, LEFT_COLUMN), 0, W - std::min(W, LEFT_COLUMN), H),
                   juce::Justification::centred, true);
        return;
    }
    if (m_editor.row(0).visible)
    {
        auto const area = getPaintRect();
        g.setColour(Color::MIDI_EDITOR_WHITE_NOTES);
        g.fillRect(area);
        g.setColour(Color::MIDI_EDITOR_LINE_SEC);
        for (float y = (float) area.getY(); y <= (float) area.getHeight(); y += (float) area.getHeight() / 5.0f)
            g.fillRect(juce::Rectangle<float>((float) area.getX(), y - 0.25f, (float) area.getWidth(), 0.5f));

        auto const range = m_editor.visibleRange();
        bool const single = m_editor.getZoom().isSingleSection();
        int const shift =
            m_pDragged != nullptr && m_draggedSelected ? m_dragVelocity - m_pDragged->m_message.getVelocity() : 0;
        auto bar = [&](double tick, int velocity) {
            float const x = barX(area, tick);
            float const y = (float) area.getY() + (127.0f - (float) velocity) * (float) area.getHeight() / 127.0f;
            return juce::Rectangle<float>(x, y, (float) BAR_WIDTH, (float) H - y);
        };
        for (int pass = 0; pass < 2; ++pass)
            for (auto* track : tracks)
            {
                auto* selection = m_editor.selectionOf(track);
                for (auto* e : track->m_events)
                {
                    if (!e->m_message.isNoteOn(false) || e == m_pDragged)
                        continue;
                    if (single && (e->tick() < range.getStart() || e->tick() >= range.getEnd()))
                        continue;
                    if (barX(area, e->tick()) > (float) area.getRight())
                        break;
                    bool const selected = selection != nullptr && selection->isSelected(e);
                    if (selected != (pass == 1))
                        continue;
                    int const v = e->m_message.getVelocity();
                    if (!selected)
                    {
                        g.setColour(juce::Colours::greenyellow);
                        g.fillRect(bar(e->tick(), v));
                        g.setColour(juce::Colours::orangered);
                        g.drawRect(bar(e->tick(), v), 1.0f);
                    }
                    else if (shift != 0 || m_pDragged != nullptr)
                    {
                        g.setColour(juce::Colours::lightgreen);
                        g.fillRect(bar(e->tick(), juce::jlimit(1, 127, v + shift)));
                    }
                    else
                    {
                        g.setColour(midi_editor_lower::ORANGE);
                        g.fillRect(bar(e->tick(), v));
                    }
                }
            }
        if (m_pDragged != nullptr)
        {
            g.setColour(juce::Colours::lightgreen);
            g.fillRect(bar(m_pDragged->tick(), m_dragVelocity));
        }
    }
    g.setColour(Color::BACKGROUND_TAB);
    g.fillRect(0, 0, LEFT_COLUMN, H);
}

// ---------------------------------------------------------------------------------------------
// The value editor

MidiValue::MidiValue(MidiEditorComponent& editor) : m_editor(editor)
{
    m_slider.setRange(1.0, 127.0, 1.0);
    m_slider.setValue(100.0, juce::dontSendNotification);
    m_slider.addListener(this);
    m_slider.addMouseListener(this, false);
    m_label.setText("100", juce::dontSendNotification);
    m_label.setJustificationType(juce::Justification::centred);
    m_label.setFont(13.0f);
    m_label.setEditable(true, false, false);
    m_label.setColour(juce::Label::outlineColourId, Color::STD_OUTLINE);
    m_label.addListener(this);
    addAndMakeVisible(m_slider);
    addAndMakeVisible(m_label);
}

MidiValue::~MidiValue()
{
    m_slider.removeMouseListener(this);
}

void MidiValue::resized()
{
    int const w = std::max(getWidth() - 6, 0);
    int const h = std::max(getHeight() - 6, 0);
    int const a = std::min(h, midi_editor_lower::ROW);
    m_slider.setBounds(3, 3 + a, w, 22);
    m_label.setBounds(3, 3 + a + std::min(h - a, midi_editor_lower::ROW), w, 22);
}

juce::String MidiValue::caption() const
{
    if (m_mixedKinds)
        return "Different Events";
    if (m_row < 128)
        return "Velocity";
    if (m_row >= NO_ROW)
        return "No Selection";
    return kormi::midi::eventIdToString(m_row);
}

void MidiValue::paint(juce::Graphics& g)
{
    using namespace midi_editor_lower;
    g.fillAll(Color::TRACK_CONTROL);
    g.setColour(Color::TRACK_HEADER);
    g.fillRect(0, 0, getWidth(), HEADER);
    g.setFont(13.0f);
    g.setColour(juce::Colours::white);
    g.drawText(caption(), juce::Rectangle<int>(0, 0, getWidth(), HEADER), juce::Justification::centred, true);
    g.setColour(ORANGE);
    g.fillRect(0, std::min(getHeight(), 23), getWidth(), 2);
}

void MidiValue::updateFromSelection()
{
    using namespace midi_editor_lower;
    m_mixedKinds = false;
    m_differentValues = false;
    m_row = NO_ROW;
    m_value = 0;
    m_text = {};
    bool first = true;
    for (MidiEditorComponent::EventsIterator it(m_editor, MidiEditorComponent::EventsIterator::Selected); it; ++it)
    {
        auto const& message = it.event()->m_message;
        if (first)
        {
            m_row = it.row();
            kormi::midi::getMessageValue(message, m_value, m_text);
            first = false;
            continue;
        }
        if (it.row() != m_row && ((it.row() < 128) != (m_row < 128)))
        {
            m_mixedKinds = true;
            break;
        }
        if (kormi::midi::isEventOff(message) && message.isNoteOnOrOff())
            continue;
        int value = 0;
        juce::String text;
        kormi::midi::getMessageValue(message, value, text);
        if (value != m_value || text != m_text)
        {
            m_differentValues = true;
            break;
        }
    }
    if (first && m_editor.row(0).visible)
    {
        m_row = 0;
        m_value = m_remembered;
    }
    if (!m_differentValues && !m_mixedKinds && m_row < 128)
        m_remembered = m_value;

    auto const kind = kindOf(m_row);
    m_slider.setRange(kind.low, kind.high, 1.0);
    m_slider.setEnabled(kind.slider);
    m_slider.setValue(m_value, juce::dontSendNotification);
    m_label.setText(m_differentValues     ? juce::String("Different Values")
                    : m_text.isNotEmpty() ? m_text
                                          : juce::String(m_value),
                    juce::dontSendNotification);
    m_label.setEnabled(kind.label);
    m_pending = m_text.isNotEmpty() ? juce::var(m_text) : juce::var(m_value);
    repaint();
}

void MidiValue::sliderValueChanged(juce::Slider* slider)
{
    auto const v = (int) std::lround(slider->getValue());
    if (m_text.isEmpty() && (!m_pending.isInt() || (int) m_pending != v))
    {
        m_pending = v;
        m_label.setText(juce::String(v), juce::dontSendNotification);
    }
}

void MidiValue::mouseUp(juce::MouseEvent const& event)
{
    if (event.eventComponent == &m_slider && m_slider.isEnabled())
        applyValue();
}

void MidiValue::labelTextChanged(juce::Label* label)
{
    using namespace midi_editor_lower;
    if (label != &m_label || m_row == EventId::KeySignature)
        return;
    auto const text = m_label.getText().trim();
    if (m_row < EventId::Tempo)
    {
        auto const kind = kindOf(m_row);
        // Typed numbers are held to the row's range, as the slider would hold them.
        int const v = juce::jlimit(kind.low, kind.high, text.getIntValue());
        if (m_pending.isInt() && (int) m_pending == v)
        {
            m_label.setText(juce::String(v), juce::dontSendNotification);
            return;
        }
        m_pending = v;
        m_label.setText(juce::String(v), juce::dontSendNotification);
        m_slider.setValue(v, juce::dontSendNotification);
        applyValue();
        return;
    }
    if (m_row == EventId::Tempo)
    {
        // A tempo must be a positive number of beats per minute.
        bool const number = text.isNotEmpty() && text.containsOnly("0123456789");
        int const bpm = number ? text.getIntValue() : 0;
        if (bpm <= 0)
        {
            spdlog::error("Tempo {0} refused: beats per minute must be a positive number", text.toStdString());
            m_label.setText(m_pending.toString(), juce::dontSendNotification);
            return;
        }
        m_pending = juce::jlimit(kindOf(m_row).low, kindOf(m_row).high, bpm);
        m_label.setText(m_pending.toString(), juce::dontSendNotification);
        applyValue();
        return;
    }
    if (m_row == EventId::TimeSig)
    {
        kormi::midi::TimeSignature signature;
        if (!signature.parse(text))
        {
            m_label.setText(m_pending.toString(), juce::dontSendNotification);
            return;
        }
    }
    m_pending = text;
    applyValue();
}

void MidiValue::applyValue()
{
    using namespace midi_editor_lower;
    auto* style = m_editor.style();
    if (style == nullptr)
        return;
    bool instructions = false;
    bool timeSignature = false;
    {
        ScopedStyleSnapshot undo;
        int const pending = m_pending.isString() ? 0 : (int) m_pending;
        juce::String const text = m_pending.toString();
        for (MidiEditorComponent::EventsIterator it(m_editor, MidiEditorComponent::EventsIterator::Selected); it; ++it)
        {
            auto* e = it.event();
            auto& message = e->m_message;
            int const channel = isChannelMessage(message) ? message.getChannel() : 1;
            double const tick = e->tick();
            std::optional<juce::MidiMessage> replaced;
            if (m_row < 128)
            {
                if (message.isNoteOnOrOff())
                    message.setVelocity((float) juce::jlimit(0, 127, pending) / 127.0f);
                m_remembered = juce::jlimit(1, 127, pending);
            }
            else if (m_row == EventId::ProgramChange)
                replaced = juce::MidiMessage::programChange(channel, pending & 127);
            else if ((m_row >= EventId::Volume && m_row <= EventId::LastController && m_row != EventId::PitchWheel)
                     && message.isController())
                replaced = juce::MidiMessage::controllerEvent(channel, message.getControllerNumber(), pending & 127);
            else if (m_row == EventId::PitchWheel)
                replaced = juce::MidiMessage::pitchWheel(channel, pending & 16383);
            else if (m_row == EventId::Tempo && pending > 0)
                replaced = juce::MidiMessage::tempoMetaEvent(60000000 / pending);
            else if (m_row == EventId::TimeSig)
            {
                kormi::midi::TimeSignature signature;
                if (signature.parse(text))
                {
                    style->timeSignatureChange((unsigned) tick, signature, nullptr);
                    int log2 = 0;
                    while ((1 << log2) < signature.m_denominator)
                        ++log2;
                    uint8_t const bytes[] = { 0xFF,           0x58, 0x04, (uint8_t) signature.m_numerator,
                                              (uint8_t) log2, 0x01, 0x60 };
                    replaced = juce::MidiMessage(bytes, (int) sizeof(bytes));
                    timeSignature = true;
                }
            }
            else if (m_row >= EventId::Text && m_row <= EventId::DeviceName && m_row != 147
                     && m_row != EventId::KeySignature && message.isMetaEvent())
                replaced = juce::MidiMessage::textMetaEvent(message.getMetaEventType(), text);
            if (replaced)
            {
                message = replaced->withTimeStamp(tick);
                instructions = instructions || m_row == EventId::ProgramChange || m_row <= EventId::LastController
                               || m_row == EventId::Tempo || m_row == EventId::TimeSig;
            }
        }
        style->m_modified = true;
    }
    // The instruction list holds the same events; its cursor is rebuilt at the position.
    if (instructions)
        Arranger::AutoInstructionsReset reset;
    if (timeSignature)
        m_editor.context().repaintStyleEditor();
    if (m_pending.isString())
        m_text = m_pending.toString();
    else
        m_value = (int) m_pending;
    m_editor.lower().repaint();
}
} // namespace vantelo::ui
