#include "vantelo/ui/midieditor/MidiEditorCentral.h"

#include "vantelo/settings/Options.h"
#include "vantelo/ui/midieditor/MidiEditorParts.h"

#include <algorithm>
#include <cmath>

namespace vantelo::ui
{
using kormi::midi::EventHolder;
namespace EventId = kormi::midi::EventId;
using Grid = MidiEditorComponent::Central::Grid;

// ---------------------------------------------------------------------------------------------
// Keyboard and audition

void MidiEditorComponent::Central::handleNoteOn(juce::MidiKeyboardState*, int, int note, float velocity)
{
    if (m_suppress)
        return;
    auto& context = m_editor.context();
    auto const tracks = context.selectedTracks();
    auto const* section = context.currentSection();
    if (m_editor.getTool() == TOOL_SELECT && juce::ModifierKeys::currentModifiers.isCommandDown() && section != nullptr
        && tracks.size() == 1 && !tracks.front()->m_events.isEmpty())
    {
        // Select by key: every note-on of the key (in the section with the single-section display).
        auto* selection = m_editor.selectionOf(tracks.front());
        bool const single = m_editor.getZoom().isSingleSection();
        double const begin = section->m_start;
        double const end = section->m_pEcho != nullptr ? section->m_pEcho->m_end : section->m_end;
        bool joined = false;
        for (auto* e : tracks.front()->m_events)
            if (e->m_message.isNoteOn(false) && e->m_message.getNoteNumber() == note
                && (!single || (e->tick() >= begin && e->tick() < end)) && selection != nullptr)
            {
                selection->addToSelection(e);
                joined = true;
            }
        if (joined)
        {
            repaint();
            m_editor.lower().repaint();
        }
        return;
    }
    m_pGrid->forgetHighlightedKey(note);
    auto const v = (int) std::lround(velocity * 127.0f);
    handleMidiMessage(juce::MidiMessage::noteOn(1, note & 127, (juce::uint8)(v < 1 ? 0 : std::min(v, 127))));
}

void MidiEditorComponent::Central::handleNoteOff(juce::MidiKeyboardState*, int, int note, float velocity)
{
    if (m_suppress)
        return;
    auto const v = (int) std::lround(velocity * 127.0f);
    handleMidiMessage(juce::MidiMessage::noteOff(1, note & 127, (juce::uint8)(v < 1 ? 0 : std::min(v, 127))));
}

void MidiEditorComponent::Central::handleMidiMessage(juce::MidiMessage const& message)
{
    auto send = [this](Track* track, juce::MidiMessage const& m) {
        if (m_audition)
            m_audition(track, m);
        else if (track != nullptr)
            track->send(m, 0);
    };
    int const row = kormi::midi::getEventIdx(message);
    bool const keyed = row >= 0 && row <= EventId::Soft;
    if (kormi::midi::isEventOff(message))
    {
        // The release goes where the press went, even when the target changed meanwhile.
        if (!keyed || m_heldTracks[(size_t) row] == nullptr)
            return;
        send(m_heldTracks[(size_t) row], message);
        m_heldTracks[(size_t) row] = nullptr;
        return;
    }
    auto* target = m_editor.context().auditionTarget();
    if (target == nullptr)
        return;
    send(target, message);
    if (keyed && kormi::midi::isEventOn(message))
        m_heldTracks[(size_t) row] = target;
}

void Grid::forgetHighlightedKey(int note)
{
    if (m_highlightedKey == note)
        m_highlightedKey = -1;
}

void MidiEditorComponent::Record::timerCallback()
{
    m_editor.central().grid().repaint();
}

// ---------------------------------------------------------------------------------------------
// Live input

bool MidiEditorComponent::onInputMidiMessage(MidiInputPort* input, juce::MidiMessage const& message)
{
    if (!m_context.isMainInput(input) || message.getRawDataSize() > 3 || message.getRawDataSize() < 1)
        return true;
    bool record = m_context.isLiveMidiInput();
    if (message.isController() && message.getControllerNumber() == 64)
    {
        bool const down = message.getControllerValue() > 63;
        bool const before = m_sustainDown.exchange(down);
        // A pedal message that leaves the pedal as it was records nothing.
        if (before == down)
            record = false;
    }
    LiveItem item {};
    item.size = (uint8_t) message.getRawDataSize();
    std::copy_n(message.getRawData(), item.size, item.bytes);
    item.record = record;
    item.tick = record ? m_context.recordingTick() : 0;
    {
        juce::SpinLock::ScopedLockType lock(m_liveProducers);
        if (m_liveQueue.freeSpace() == 0)
        {
            ++m_liveDropped;
            return true;
        }
        m_liveQueue.push(item);
    }
    triggerAsyncUpdate();
    return true;
}

void MidiEditorComponent::handleAsyncUpdate()
{
    processLiveInput();
}

void MidiEditorComponent::processLiveInput()
{
    while (!m_liveQueue.empty())
    {
        auto const item = m_liveQueue.pop();
        juce::MidiMessage const message(item.bytes, item.size, 0.0);
        if (item.record)
            recordLive(message, item.tick);

        // The keyboard shows the key; its listener auditions it like a click.
        auto& keyboard = m_pCentral->m_keyboardState;
        if (message.isNoteOn(false))
            keyboard.noteOn(1, message.getNoteNumber(), message.getVelocity() / 127.0f);
        else if (message.isNoteOff(true))
            keyboard.noteOff(1, message.getNoteNumber(), message.getVelocity() / 127.0f);
        else
            m_pCentral->handleMidiMessage(message);
    }
}

void MidiEditorComponent::recordLive(juce::MidiMessage const& message, unsigned t)
{
    auto const tracks = m_context.selectedTracks();
    auto const* section = m_context.currentSection();
    if (tracks.size() != 1 || section == nullptr || style() == nullptr)
        return;
    auto* track = tracks.front();
    unsigned const s = section->m_start;
    unsigned const e = section->m_end;
    unsigned const p = ppq();
    auto& grid = m_pCentral->grid();
    if (Settings::getBool(Settings::Id::style_editor_recording_snap))
    {
        auto snap = m_snapMode == SNAP_ON_OFF ? Grid::SnapNearest : Grid::SnapNone;
        t = grid.snapTicks(snap, t);
        if (t == e)
            t = s;
    }
    int const row = kormi::midi::getEventIdx(message);
    if (row < 0)
        return;
    if (row >= EventId::ProgramChange)
    {
        int const divisor = Settings::getInt(Settings::Id::midi_events_instructions_length);
        unsigned const length = divisor > 0 ? p / (unsigned) divisor : 0;
        SafeModifyMidi guard;
        grid.createMidiEvent(track, row, &message, t, std::min(e, t + length), nullptr);
        m_context.trackEventsChanged(track);
        return;
    }

    int count = 0;
    auto* entry = m_pRecord->m_held.set(message, 0, &count);
    if (entry == nullptr)
        return;
    bool const note = message.isNoteOnOrOff();
    if (count >= 1)
    {
        entry->start = t == e ? s : t;
        entry->velocity = note ? (uint8_t) message.getVelocity() : 0;
        return;
    }
    unsigned const b = entry->start;
    if (t == b || (note && entry->velocity == 0))
        return;
    unsigned start = b, end = t;
    if (t < b)
    {
        // The play position wrapped from the section's end to its start.
        if (e - b < t - s)
            start = s;
        else
            end = e;
        entry->start = start;
    }
    if (end <= start)
        return;
    SafeModifyMidi guard;
    if (note)
    {
        auto const templ = juce::MidiMessage::noteOn(1, row, (juce::uint8) std::min<int>(entry->velocity, 127));
        grid.createMidiEvent(track, row, &templ, start, end, nullptr);
    }
    else
        grid.createMidiEvent(track, row, nullptr, start, end, nullptr);
    m_context.trackEventsChanged(track);
}
} // namespace vantelo::ui
