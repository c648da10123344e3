// Frame and event processing of the style playback engine: which events of a track
// fall into a frame, how they become key changes, and how held notes follow a chord
// change or a section end.

#include "vantelo/arranger/ArrangerFrames.h"

#include "kormi/midi/Events.h"
#include "vantelo/midi/MidiEngine.h"

#include <algorithm>
#include <bitset>
#include <cmath>

namespace vantelo
{
// ruleOf hands out this object's address for audio-loop tracks, so it must outlive every caller
// that keeps the pointer; namespace scope ensures that.
CTAVoid const gAudioLoopsCTA;

using kormi::midi::EventHolder;
using Engine = IArranger::Engine;

namespace
{
// A note-on with velocity 0 does not count here, while isNoteOff accepts it, so a note message is
// either an on or an off and cannot be taken for both.
bool isNoteOn(juce::MidiMessage const& m) noexcept
{
    return m.isNoteOn(false);
}
bool isNoteOff(juce::MidiMessage const& m) noexcept
{
    return m.isNoteOff(true);
}

// Pedals are stored in the same held-key table as notes, under key numbers from 128 up. Any other
// controller gives -1 and is ignored by the key processing.
int pedalKey(juce::MidiMessage const& m) noexcept
{
    if (!m.isController())
        return -1;
    switch (m.getControllerNumber())
    {
        case 64: return Engine::KEY_SUSTAIN;
        case 66: return Engine::KEY_SOSTENUTO;
        case 67: return Engine::KEY_SOFT;
        default: return -1;
    }
}

// Note-ons and pedal presses start holding a key: they are handled in the on phase.
bool isOnEvent(EventHolder const* e) noexcept
{
    auto const& m = e->m_message;
    return isNoteOn(m) || (pedalKey(m) >= 0 && m.getControllerValue() >= 64);
}

// A note whose on and off share one integer tick is not played at all.
bool isZeroLength(EventHolder const* e) noexcept
{
    auto const& m = e->m_message;
    // An event without a partner has no length to measure, and pedals are exempt, so both are
    // kept.
    if (e->m_pMatched == nullptr || !(m.isNoteOnOrOff()))
        return false;
    // Both ticks are truncated before they are compared: a note from 480.2 to 480.9 counts as 480
    // to 480 and is dropped, while one from 480.9 to 481.1 is kept.
    return (int) e->tick() == (int) e->m_pMatched->tick();
}

// Keys below 128 are notes, the rest are pedals released with controller value 0. A pedal key that
// is neither sustain nor sostenuto falls through to controller 67.
juce::MidiMessage offMessage(int key) noexcept
{
    if (key < 128)
        return juce::MidiMessage::noteOff(1, key, (juce::uint8) 0);
    return juce::MidiMessage::controllerEvent(1,
                                              key == Engine::KEY_SUSTAIN     ? 64
                                              : key == Engine::KEY_SOSTENUTO ? 66
                                                                             : 67,
                                              0);
}

juce::MidiMessage onMessage(int key, EventHolder const* holder)
{
    return kormi::midi::createEventOn(1, key, holder != nullptr ? &holder->m_message : nullptr);
}

// Null stands for "no chord". The pointer leads into the preset itself, so a later setChord on
// that preset also changes what an earlier result points to.
Chord const* chordOf(IArranger::Preset const& preset) noexcept
{
    return preset.m_chord.isChord() ? &preset.m_chord : nullptr;
}

using Moving = Engine::Moving;
} // namespace

//==============================================================================
// Held-note state

void Engine::EventsStateHost::resize(size_t channels)
{
    // At least one channel is kept even when zero are asked for. The side arrays get the same
    // size, because callers check an index against m_channels alone and then use it in all of
    // them.
    m_channels.assign(std::max<size_t>(1, channels), {});
    m_crossing.assign(m_channels.size(), 0);
    m_pedalSent.assign(m_channels.size(), 0);
    m_bend.assign(m_channels.size(), 0);
    m_count = 0;
}

void Engine::EventsStateHost::clear() noexcept
{
    for (auto& channel : m_channels)
    {
        for (int key = 0; key < KEYS; ++key)
            channel.m_events[(size_t) key] = EventBase {};
        channel.m_counts.fill(0);
        channel.m_active = 0;
        // Lowest above highest marks an empty range, so loops from m_lowest to m_highest do not
        // run. The range widens as keys are used and does not shrink when they are released; this
        // is where it becomes empty again.
        channel.m_lowest = 130;
        channel.m_highest = 0;
    }
    std::fill(m_crossing.begin(), m_crossing.end(), 0);
    std::fill(m_pedalSent.begin(), m_pedalSent.end(), 0);
    std::fill(m_bend.begin(), m_bend.end(), 0);
    m_count = 0;
}

//==============================================================================
// Choosing events

Engine::TrackEventsIterator::TrackEventsIterator(Engine& engine, IFrame& frame, Track* track, int mode)
    : m_engine(engine), m_frame(frame), m_main(track->m_ppMain), m_echo(track->m_ppEcho), m_end(track->m_events.end()),
      m_mode(mode)
{
}

// Finds the next event of one list that falls before windowEnd, without consuming it. Skipped
// events are consumed, since the iterator is a reference. tick is written only when the result is
// true.
bool Engine::TrackEventsIterator::candidate(EventHolder* const*& it, double windowEnd, double sectionStart,
                                            double sectionEnd, int& tick)
{
    if (it == nullptr)
        return false;
    auto const tps = m_engine.oneSample();
    while (it < m_end)
    {
        auto const* event = *it;
        auto const t = (int) event->tick();
        auto const& m = event->m_message;
        // A note-on at the section end would start a note just as the section stops, and a
        // note-off at the section start belongs to a note from before it, so neither is delivered.
        if ((isNoteOn(m) && t == (int) sectionEnd) || (isNoteOff(m) && t == (int) sectionStart))
        {
            ++it;
            continue;
        }
        // An event less than one sample before the window end is left for the next frame. With a
        // window end of 480.03 and a sample of 0.05 ticks, tick 480 is not below 479.98 and waits.
        if (t < windowEnd - tps)
        {
            tick = t;
            return true;
        }
        return false;
    }
    return false;
}

// Delivers events slot by slot, reading each slot twice: first for everything that is not an on
// event, then, after going back to the saved positions, for the note-ons and pedal presses. A key
// released and struck on the same tick is therefore released first, whatever order the track lists
// them in.
EventHolder* Engine::TrackEventsIterator::next()
{
    for (;;)
    {
        if (m_done)
            return nullptr;
        int tm = 0;
        int te = 0;
        bool const hasMain = (m_mode & MODE_MAIN) != 0
                             && candidate(m_main, m_frame.tickSL(), m_frame.sectionStart(), m_frame.sectionEnd(), tm);
        // The echo list takes part only while its window is not empty.
        bool const hasEcho = (m_mode & MODE_ECHO) != 0 && m_frame.tickEL() > m_frame.tickE()
                             && candidate(m_echo, m_frame.tickEL(), m_frame.echoStart(), m_frame.echoEnd(), te);
        if (!hasMain && !hasEcho)
        {
            // The lists ran out during the off pass of the last slot, so its on events are still
            // to be delivered: go back and read the slot once more.
            if (!m_onPhase && m_tick >= 0)
            {
                m_onPhase = true;
                m_main = m_savedMain;
                m_echo = m_savedEcho;
                continue;
            }
            m_done = true;
            return nullptr;
        }
        // Main and echo ticks live in different sections: compare their places in the windows.
        // A slot is one whole tick counted from the tick the window starts in, so events of
        // different ticks never share one: a note-on left over from the last frame (less than
        // a sample before its end) keeps its slot ahead of its own note-off one tick later.
        auto const rm = hasMain ? std::max(0, tm - (int) std::floor(m_frame.tickS())) : 0;
        // The clamp puts events from before the window start into slot 0. With a window starting
        // at 480.03, a note-on left over at 480 gets slot 0 and its note-off at 481 gets slot 1.
        auto const re = hasEcho ? std::max(0, te - (int) std::floor(m_frame.tickE())) : 0;
        // On equal slots the main list goes first.
        bool const useMain = hasMain && (!hasEcho || rm <= re);
        auto const t = useMain ? rm : re;
        // The first event, or the first one beyond a slot whose on pass is over, opens a new slot.
        // The positions saved here are where the on pass will start again.
        if (m_tick < 0 || (t > m_tick && m_onPhase))
        {
            m_tick = t;
            m_savedMain = m_main;
            m_savedEcho = m_echo;
            m_onPhase = false;
        }
        else if (t > m_tick)
        {
            // The off pass has run into a later slot. Nothing of that slot is consumed: both lists
            // go back to the start of the current one for its on pass.
            m_onPhase = true;
            m_main = m_savedMain;
            m_echo = m_savedEcho;
            continue;
        }
        auto& it = useMain ? m_main : m_echo;
        auto* event = *it;
        ++it;
        // This test is made in both passes, so neither half of a zero-length note comes out. The
        // iterator has already moved on, so the loop cannot stall.
        if (isZeroLength(event))
            continue;
        // An event of the wrong kind is passed over now and met again, or was already delivered,
        // in the other pass.
        if (isOnEvent(event) == m_onPhase)
            return event;
    }
}

//==============================================================================
// Key changes

Engine::FrameEventsProcessor::FrameEventsProcessor(Engine& engine, size_t channel, bool muted)
    : m_muted(muted), m_engine(engine), m_channel(channel)
{
}

// May return null when the track has no rule for the playing section; callers then keep the
// written note number.
CTA const* Engine::ruleOf(Track const* track) const
{
    if (track->m_audioLoop)
        return &gAudioLoopsCTA;
    auto const* section = m_pPlaying != nullptr ? m_pPlaying->m_pSection : nullptr;
    return track->getCTA(const_cast<Style::Section*>(section));
}

// Audio loops are not subject to muting by chord, just as ruleOf gives them a rule of their own.
bool Engine::isMuted(Track* track, Chord const* chord)
{
    if (track->m_audioLoop)
        return false;
    auto const* section = m_pPlaying != nullptr ? m_pPlaying->m_pSection : nullptr;
    return track->isCTAMuted(const_cast<Style::Section*>(section), chord);
}

// Gives the key an event acts on, or -1 when it acts on none. Note-ons go through the track's
// rule; note-offs first look for the key that holds their partner, because chord, transposition or
// wheel may have changed since the note was struck.
int Engine::FrameEventsProcessor::keyOf(Preset*, Track* track, EventHolder const* holder, Chord const& styleChord,
                                        CTA::KeyNote const& keyNote, Chord const* chord, int transposition,
                                        bool on) const
{
    auto const& m = holder->m_message;
    if (m.isNoteOnOrOff())
    {
        if (!on && holder->m_pMatched != nullptr)
        {
            // A note-off ends its own note-on's key, whatever changed since it started.
            auto const& record = m_engine.m_pEventsState->m_channels[m_channel];
            // The bounds are cut to 127 so that pedal keys are not searched. On an empty channel
            // this runs from 127 to 0, so not at all.
            for (int key = std::min(record.m_lowest, 127); key <= std::min(record.m_highest, 127); ++key)
            {
                auto const& slot = record.m_events[(size_t) key];
                auto const stored = std::min<uint64_t>(slot.count, MAX_HOLDERS);
                for (uint64_t i = 0; i < stored; ++i)
                    if (slot.events[i] == holder->m_pMatched)
                        return key;
            }
        }
        // Reached by note-ons, and by note-offs whose partner is not in the holder lists; those
        // are mapped by the rules in force now.
        auto const* rule = m_engine.ruleOf(track);
        auto const mapped = rule != nullptr
                                ? rule->processNote(m.getNoteNumber(), styleChord, keyNote, chord, transposition)
                                : m.getNoteNumber();
        if (mapped < 0 || mapped > 127)
            return -1;
        // Under a bent wheel a note is struck that much lower, so that it sounds at its key.
        auto const key = mapped - m_engine.m_pEventsState->m_bend[m_channel];
        // With the wheel bent up by 2, a note mapped to 60 is struck on key 58. A key that the
        // subtraction pushes outside 0 to 127 cannot be played.
        return key >= 0 && key <= 127 ? key : -1;
    }
    auto const pedal = pedalKey(m);
    if (pedal < 0)
        return -1;
    // A pedal message answers only for the phase it belongs to: value 64 and up for on, below 64
    // for off.
    return (m.getControllerValue() >= 64) == on ? pedal : -1;
}

// The first filter found decides alone: that of the parent track, then the track's own, then the
// style's. With no filter every key passes. Pedal keys are asked about in the same way as notes.
bool Engine::FrameEventsProcessor::allowed(Preset* preset, Track* track, int key) const
{
    kormi::midi::IEventsFilter const* filter = nullptr;
    if (track->m_pParentTrack != nullptr && track->m_pParentTrack->m_pEventsFilter != nullptr)
        filter = track->m_pParentTrack->m_pEventsFilter.get();
    else if (track->m_pEventsFilter != nullptr)
        filter = track->m_pEventsFilter.get();
    else if (preset != nullptr && preset->m_pStyle != nullptr)
        filter = &preset->m_pStyle->m_eventsFilter;
    return filter == nullptr || filter->allows(key);
}

// Takes a snapshot of the key at its first change within the current sample; finalise compares the
// result with it. It must therefore be called before slot.holds is changed, as both event methods
// do.
Engine::FrameEventsProcessor::Record& Engine::FrameEventsProcessor::touch(int key)
{
    auto& record = m_records[(size_t) key];
    if (!record.checked)
    {
        auto const& slot = m_engine.m_pEventsState->m_channels[m_channel].m_events[(size_t) key];
        record.checked = true;
        record.wasHeld = slot.holds > 0;
        record.count = slot.holds;
        m_lowest = std::min(m_lowest, key);
        m_highest = std::max(m_highest, key);
    }
    return record;
}

// Adds a hold to the key in the shared state at once, but leaves sending the note to finalise, so
// that several changes in one sample result in one decision per key.
void Engine::FrameEventsProcessor::processEventOn(Preset* preset, Track* track, EventHolder* holder,
                                                  Chord const& styleChord, CTA::KeyNote const& keyNote,
                                                  Chord const* chord, int transposition)
{
    if (!isOnEvent(holder))
        return;
    // A note that starts when no note is held puts a bent wheel back to the centre first
    // (the bent notes' release sounds bent until then).
    if (m_engine.m_pEventsState->m_bend[m_channel] != 0 && !m_muted && isNoteOn(holder->m_message))
    {
        // Only note keys are looked at, so a pressed pedal does not keep the wheel bent. This must
        // come before keyOf, which subtracts the bend from the key.
        auto const& slots = m_engine.m_pEventsState->m_channels[m_channel].m_events;
        bool held = false;
        for (int key = 0; key < 128 && !held; ++key)
            held = slots[(size_t) key].holds > 0;
        if (!held)
            m_engine.sendBend(track, m_channel, 0, m_sample);
    }
    auto const key = keyOf(preset, track, holder, styleChord, keyNote, chord, transposition, true);
    if (key < 0 || !allowed(preset, track, key))
        return;
    auto& state = *m_engine.m_pEventsState;
    auto& channel = state.m_channels[m_channel];
    auto& record = touch(key);
    auto const before = record.count;
    record.count += 1;
    auto& slot = channel.m_events[(size_t) key];
    channel.m_active = 1;
    channel.m_lowest = std::min(channel.m_lowest, key);
    channel.m_highest = std::max(channel.m_highest, key);
    slot.holds += 1;
    state.m_count += 1;
    // Holds beyond MAX_HOLDERS are counted but not listed. shiftHeld and bendHeld recognise this
    // by holds being larger than count.
    if (slot.count < MAX_HOLDERS)
        slot.events[slot.count++] = holder;

    if (preset != nullptr && preset->m_pSection != nullptr && holder->m_pMatched != nullptr)
    {
        auto const* section = preset->m_pSection;
        auto const limit = section->m_pEcho != nullptr ? section->m_pEcho->m_end : section->m_end;
        // Marks channels with a note whose off lies past the last tick the section plays, so
        // processEndSectionEventsOff knows it has to release it. With a section end of 1920 and no
        // echo, a note from 1900 to 1950 is marked; one ending at exactly 1920 is not.
        if (holder->m_pMatched->tick() > limit && holder->tick() < section->m_end)
            state.m_crossing[m_channel] = 1;
    }

    if (before == 0)
    {
        // The first holder supplies the message the key is struck with. If the key was held before
        // this sample and let go within it, strike asks finalise for an off followed by an on,
        // since the counts alone would show no change.
        record.first = holder;
        if (record.wasHeld && !m_noRetrigger)
            record.strike = true;
    }
    else
        record.strike = false;
}

// Takes a hold off the key and removes its holder from the list. Releases without a matching hold
// do no harm: the counts stop at zero. Whether an off is sent is decided in finalise.
void Engine::FrameEventsProcessor::processEventOff(Preset* preset, Track* track, EventHolder* holder,
                                                   Chord const& styleChord, CTA::KeyNote const& keyNote,
                                                   Chord const* chord, int transposition)
{
    auto const& m = holder->m_message;
    if (!isNoteOff(m) && !(pedalKey(m) >= 0 && m.getControllerValue() < 64))
        return;
    auto const key = keyOf(preset, track, holder, styleChord, keyNote, chord, transposition, false);
    if (key < 0 || !allowed(preset, track, key))
        return;
    auto& state = *m_engine.m_pEventsState;
    auto& slot = state.m_channels[m_channel].m_events[(size_t) key];
    auto& record = touch(key);
    record.count = std::max(0, record.count - 1);
    if (slot.holds > 0)
    {
        slot.holds -= 1;
        state.m_count = std::max(0, state.m_count - 1);
    }
    auto const stored = std::min<uint64_t>(slot.count, MAX_HOLDERS);
    for (uint64_t i = 0; i < stored; ++i)
    {
        auto const* on = slot.events[i];
        // The partner link is accepted in either direction. A pedal release without a partner
        // takes the oldest holder in the list.
        if (on == holder->m_pMatched || on->m_pMatched == holder || (pedalKey(m) >= 0 && holder->m_pMatched == nullptr))
        {
            // Closes the gap and keeps the order, so events[0] stays the oldest holder;
            // trySwitchChord strikes keys with that one.
            std::copy(slot.events.begin() + (long) i + 1, slot.events.begin() + (long) stored,
                      slot.events.begin() + (long) i);
            slot.events[stored - 1] = nullptr;
            --slot.count;
            break;
        }
    }
    // With the last hold gone, nothing may stay listed: a leftover entry would make keyOf find
    // this key for a later note-off.
    if (slot.holds == 0)
    {
        slot.events.fill(nullptr);
        slot.count = 0;
    }
}

// Turns the changes of one sample into messages by comparing each touched key with its snapshot.
// One hold to none sends an off, none to one sends an on, one to two sends nothing, and a note
// that starts and ends within the sample sends nothing either.
void Engine::FrameEventsProcessor::finalise(Track* track)
{
    auto& channel = m_engine.m_pEventsState->m_channels[m_channel];
    for (int key = m_lowest; key <= m_highest; ++key)
    {
        auto& record = m_records[(size_t) key];
        if (!record.checked)
            continue;
        auto& slot = channel.m_events[(size_t) key];
        // A muted processor keeps the counts up to date but sends nothing and leaves the sounding
        // flags alone.
        if (!m_muted)
        {
            // The off comes before the on of the same key, otherwise a struck-again key would be
            // silenced at once.
            if ((record.count == 0 && record.wasHeld) || record.strike)
            {
                track->send(offMessage(key), m_sample);
                slot.sounding = false;
                slot.since = 0;
            }
            if ((record.count > 0 && !record.wasHeld) || record.strike)
            {
                track->send(onMessage(key, record.first), m_sample);
                slot.sounding = true;
                slot.since = m_sample;
            }
        }
        // Clearing the record makes the next touch take a new snapshot, for the next sample.
        record = Record {};
    }
    m_lowest = 128;
    m_highest = 0;
}

//==============================================================================
// Frames of a track

void Engine::processFrameEvents(Track* track, FrameEventsProcessor& processor, TrackEventsIterator& iterator)
{
    // Chord, key note and transposition come from the playing preset, which trySwitchChord
    // updates, so a frame is mapped with one set of values throughout.
    auto* preset = m_pPlaying.get();
    if (preset == nullptr || preset->m_pStyle == nullptr)
        return;
    auto const& styleChord = preset->m_pStyle->m_chord;
    auto const* chord = chordOf(*preset);
    while (auto* event = iterator.next())
    {
        auto const sample = iterator.frame().getSampleNumber((unsigned) std::max(0.0, event->tick()));
        // Events on the same sample are collected and settled together. When the sample changes,
        // the earlier group must be sent before m_sample moves on, because finalise stamps its
        // messages with m_sample.
        if (sample != processor.m_sample)
        {
            if (processor.m_sample >= 0)
                processor.finalise(track);
            processor.m_sample = sample;
        }
        if (iterator.onPhase())
            processor.processEventOn(preset, track, event, styleChord, preset->m_keyNote, chord,
                                     preset->m_transposition);
        else
            processor.processEventOff(preset, track, event, styleChord, preset->m_keyNote, chord,
                                      preset->m_transposition);
    }
    // Settles the last group; without this its changes would not be sent. A negative sample means
    // there was nothing to settle.
    if (processor.m_sample >= 0)
        processor.finalise(track);
}

void Engine::processEndSectionEventsOff(Track* track, Style::Section const* section, bool muted)
{
    auto* preset = m_pPlaying.get();
    if (preset == nullptr || preset->m_pStyle == nullptr || section == nullptr)
        return;
    auto const index = (size_t) track->m_index;
    if (index >= m_pEventsState->m_channels.size())
        return;
    auto const sample = m_cursor.m_frameRange.getStart();
    FrameEventsProcessor processor(*this, index, muted);
    processor.m_sample = sample;
    EndSectionFrame frame(section, nullptr, sample);
    TrackEventsIterator iterator(*this, frame, track, TrackEventsIterator::MODE_MAIN);
    processFrameEvents(track, processor, iterator);
    // The call above may have moved the sample on with its events; the releases below belong at
    // the start of the frame.
    processor.m_sample = sample;

    if (m_pEventsState->m_crossing[index] != 0)
    {
        auto const& styleChord = preset->m_pStyle->m_chord;
        auto const* chord = chordOf(*preset);
        // Has to be the same limit as in processEventOn, or the notes marked there would not be
        // the ones picked here.
        auto const limit = section->m_pEcho != nullptr ? section->m_pEcho->m_end : section->m_end;
        // The holders are copied out first, because processEventOff rearranges the slot lists that
        // are being walked.
        auto& list = m_moving;
        list.clear();
        auto const& record = m_pEventsState->m_channels[index];
        for (int key = record.m_lowest; key <= std::min(record.m_highest, 127); ++key)
        {
            auto const& slot = record.m_events[(size_t) key];
            for (uint64_t i = 0; i < std::min<uint64_t>(slot.count, MAX_HOLDERS); ++i)
                if (auto* on = slot.events[i];
                    on->m_pMatched != nullptr && on->m_pMatched->tick() > limit && on->tick() < section->m_end)
                    list.push_back({ on, key });
        }
        // The note-off is handed in although its tick is never reached in this section; keyOf
        // finds the key through its partner in the holder lists.
        for (auto const& moving : list)
            processor.processEventOff(preset, track, moving.holder->m_pMatched, styleChord, preset->m_keyNote, chord,
                                      preset->m_transposition);
        m_pEventsState->m_crossing[index] = 0;
    }
    processor.finalise(track);
}

// Silences all tracks of a style directly, without a processor, and then empties the held-note
// state. Without a given style, that of m_pPreset is used.
void Engine::releaseNotes(Style* style)
{
    if (style == nullptr && m_pPreset != nullptr)
        style = m_pPreset->m_pStyle.get();
    auto const sample = m_cursor.m_frameRange.getStart();
    if (style != nullptr && m_pEventsState != nullptr)
        for (auto* track : style->m_tracks)
        {
            auto const index = (size_t) track->m_index;
            if (index >= m_pEventsState->m_channels.size())
                continue;
            auto& record = m_pEventsState->m_channels[index];
            for (int key = 0; key < KEYS; ++key)
            {
                auto& slot = record.m_events[(size_t) key];
                // Either condition is enough: a key may be held without sounding on a muted track,
                // or still sound after its last hold is gone.
                if (slot.holds > 0 || slot.sounding)
                    track->send(offMessage(key), sample);
                for (uint64_t i = 0; i < std::min<uint64_t>(slot.count, MAX_HOLDERS); ++i)
                {
                    // Takes back the played marks on both halves of the note, which markPlayed may
                    // have set.
                    slot.events[i]->setPlayed(false);
                    if (slot.events[i]->m_pMatched != nullptr)
                        slot.events[i]->m_pMatched->setPlayed(false);
                }
            }
            if (m_pEventsState->m_bend[index] != 0)
                sendBend(track, index, 0, sample);
        }
    if (auto* midi = MidiEngine::instance())
        midi->endFrame(m_cursor.getIncrement());
    // Has to come last, as the loop above reads the holders and bends that are erased here.
    if (m_pEventsState != nullptr)
        m_pEventsState->clear();
}

//==============================================================================
// Chord switch

namespace
{
// Root retrigger: the held notes and the first note of every other pitch that starts
// within the next quarter note (before the section end) are marked played.
void markPlayedImpl(Track* track, std::vector<Moving> const& held, double from, double quarter, double sectionEnd)
{
    // Counts written note numbers, before any rule is applied, so a pitch that is held or already
    // met is not marked a second time.
    std::bitset<128> pitches;
    for (auto const& moving : held)
    {
        moving.holder->setPlayed(true);
        if (moving.holder->m_message.isNoteOnOrOff())
            pitches.set((size_t) moving.holder->m_message.getNoteNumber());
    }
    if (track->m_ppMain == nullptr)
        return;
    for (auto it = track->m_ppMain; it < track->m_events.end(); ++it)
    {
        auto* event = *it;
        // Stopping at the first event out of range relies on the list being sorted by tick. From
        // 960 with a quarter of 480, events before 1440 are looked at, or fewer if the section
        // ends earlier.
        if (event->tick() >= from + quarter || event->tick() >= sectionEnd)
            break;
        if (!isNoteOn(event->m_message))
            continue;
        auto const pitch = (size_t) event->m_message.getNoteNumber();
        if (!pitches.test(pitch))
        {
            pitches.set(pitch);
            event->setPlayed(true);
        }
    }
}
} // namespace

// Without a section the end is set to the frame start, so notes from there on are not marked and
// just the held ones are.
void Engine::markPlayed(Track* track, std::vector<Moving> const& held)
{
    auto const* section = m_pPlaying != nullptr ? m_pPlaying->m_pSection : nullptr;
    markPlayedImpl(track, held, m_cursor.m_frameStart, m_cursor.ppq(),
                   section != nullptr ? section->m_end : m_cursor.m_frameStart);
}

// Carries the held notes of every track from the playing preset's chord over to the one in
// m_pPreset. A track is either left alone, caught up, shifted or bent in place, or has its holds
// recounted under the new chord, after which only the differences are sent.
void Engine::trySwitchChord()
{
    auto* playing = m_pPlaying.get();
    auto* running = m_pPreset;
    if (playing == nullptr || running == nullptr)
        return;
    auto* style = playing->m_pStyle.get();
    Chord const* oldChord = chordOf(*playing);
    Chord const* newChord = running->m_chord.isChord() ? &running->m_chord : nullptr;
    auto const sample = m_cursor.m_frameRange.getStart();

    if (style != nullptr)
        for (auto* track : style->m_tracks)
        {
            auto const index = (size_t) track->m_index;
            if (index >= m_pEventsState->m_channels.size())
                continue;
            auto const* rule = ruleOf(track);
            auto const mutedOld = isMuted(track, oldChord);
            auto const mutedNew = isMuted(track, newChord);
            // The notes of such a track do not depend on the chord, so unless its muting changes
            // there is nothing to do.
            if (mutedOld == mutedNew && rule != nullptr && (rule->isNull() || rule->type() == CTA::TYPE_FREE))
                continue;
            auto& record = m_pEventsState->m_channels[index];

            if (oldChord == nullptr && newChord != nullptr && record.m_lowest > record.m_highest)
            {
                // From no chord to a chord: catch the track up as at a mid-section entry.
                auto const saved = playing->m_chord;
                // catchUp takes no chord, so the new one is lent to the playing preset for the
                // call and taken back afterwards.
                playing->setChord(running->m_chord);
                catchUp(track, index);
                playing->setChord(saved);
                continue;
            }

            // Without a rule, held notes are treated as under RTR_STOP.
            auto const rtr = rule != nullptr ? rule->m_rtr : CTA::RTR_STOP;
            auto const retrigger = rtr == CTA::RTR_ROOT_RETRIGGER || rtr == CTA::RTR_HARD_RETRIGGER;
            CTA::KeyNote const keyNote(running->m_keyNote, CTA::KeyNote::Near);
            auto const& styleChord = style->m_chord;
            auto const bend = m_pEventsState->m_bend[index];

            if ((rtr == CTA::RTR_PITCH_SHIFT || rtr == CTA::RTR_ROOT_PITCH_SHIFT) && rule != nullptr && !mutedOld
                && !mutedNew
                && (shiftHeld(track, index, *rule, newChord, keyNote, running->m_transposition)
                    || bendHeld(track, index, *rule, newChord, keyNote, running->m_transposition)))
                continue;

            // Pass 0: move the holders to their keys under the new chord.
            auto& list = m_moving;
            // A copy is needed, since moving the holders changes the slots they are read from.
            list.clear();
            for (int key = record.m_lowest; key <= std::min(record.m_highest, 127); ++key)
            {
                auto const& slot = record.m_events[(size_t) key];
                for (uint64_t i = 0; i < std::min<uint64_t>(slot.count, MAX_HOLDERS); ++i)
                    list.push_back({ slot.events[i], key });
            }
            if (rtr == CTA::RTR_ROOT_RETRIGGER && m_cursor.m_totalTicks > 0.0)
                markPlayed(track, list);

            // Created muted, so it recounts without sending and does not recentre the wheel; the
            // two passes below do the sending.
            FrameEventsProcessor counting(*this, index, true);
            counting.m_noRetrigger = true;
            for (auto const& moving : list)
            {
                auto const note = moving.holder->m_message.getNoteNumber();
                auto const mapped =
                    rule != nullptr ? rule->processNote(note, styleChord, keyNote, newChord, running->m_transposition)
                                    : note;
                // The key it is struck on: under a bent wheel, that much lower.
                auto const newKey =
                    mapped >= 0 && mapped <= 127 && mapped - bend >= 0 && mapped - bend <= 127 ? mapped - bend : -1;
                auto& slot = record.m_events[(size_t) moving.key];
                slot.retrigger = retrigger;
                // A note that stays on its key keeps ringing, unless the rule wants every held
                // note struck again.
                if (newKey == moving.key && !retrigger)
                    continue;
                if (moving.holder->m_pMatched != nullptr)
                    counting.processEventOff(playing, track, moving.holder->m_pMatched, styleChord, playing->m_keyNote,
                                             oldChord, playing->m_transposition);
                if (newKey < 0 || mutedNew)
                    continue;
                // Under RTR_STOP a note that would move just ends. It is added to its new key only
                // if something already holds that key.
                if (rtr == CTA::RTR_STOP && record.m_events[(size_t) newKey].holds == 0)
                    continue;
                auto const savedChord = playing->m_chord;
                auto const savedTransposition = playing->m_transposition;
                playing->setChord(running->m_chord);
                playing->m_transposition = running->m_transposition;
                counting.processEventOn(playing, track, moving.holder, styleChord, keyNote, newChord,
                                        running->m_transposition);
                // Must be restored before the next holder: oldChord points into the playing
                // preset, and the offs are still processed with the old chord.
                playing->setChord(savedChord);
                playing->m_transposition = savedTransposition;
            }
            counting.finalise(track);

            // Pass 1: offs.
            for (int key = 0; key < KEYS; ++key)
            {
                auto& slot = record.m_events[(size_t) key];
                if (slot.sounding && (slot.holds == 0 || slot.retrigger || mutedNew))
                {
                    track->send(offMessage(key), sample);
                    slot.sounding = false;
                    slot.retrigger = false;
                }
                // Also clears the mark on keys that were not sounding, so that it does not carry
                // over to the next chord change.
                slot.retrigger = false;
            }
            // Pass 2: ons.
            if (!mutedNew)
                for (int key = record.m_lowest; key <= std::min(record.m_highest, 127); ++key)
                {
                    auto& slot = record.m_events[(size_t) key];
                    if (slot.holds > 0 && !slot.sounding && slot.count > 0)
                    {
                        track->send(onMessage(key, slot.events[0]), sample);
                        slot.sounding = true;
                        slot.since = sample;
                    }
                }
        }

    // Only now, after all tracks: each of them needed the old values to release its notes.
    playing->setChord(running->m_chord);
    playing->m_transposition = running->m_transposition;
    playing->m_keyNote = running->m_keyNote;
}

// Follows the chord with the pitch wheel if all held notes move by the same interval. The notes
// stay in the slots of the keys they were struck on. A false result means nothing was sent or
// changed, so the caller can go on with the recount.
bool Engine::bendHeld(Track* track, size_t index, CTA const& rule, Chord const* chord, CTA::KeyNote const& keyNote,
                      int transposition)
{
    auto const& record = m_pEventsState->m_channels[index];
    auto const& styleChord = m_pPlaying->m_pStyle->m_chord;
    auto const bend = m_pEventsState->m_bend[index];
    bool any = false;
    int shift = 0;
    for (int key = record.m_lowest; key <= std::min(record.m_highest, 127); ++key)
    {
        auto const& slot = record.m_events[(size_t) key];
        if (slot.holds == 0)
            continue;
        // Holders beyond the list cannot be asked where they go.
        if ((uint64_t) slot.holds > std::min<uint64_t>(slot.count, MAX_HOLDERS) || !slot.sounding)
            return false;
        for (uint64_t i = 0; i < std::min<uint64_t>(slot.count, MAX_HOLDERS); ++i)
        {
            auto const mapped =
                rule.processNote(slot.events[i]->m_message.getNoteNumber(), styleChord, keyNote, chord, transposition);
            if (mapped < 0 || mapped > 127)
                return false;
            // key + bend is the pitch heard now. With no bend, 60 and 64 going to 62 and 66 give 2
            // twice and can be bent; going to 62 and 65 they give 2 and 1 and cannot.
            auto const d = mapped - (key + bend);
            if (any && d != shift)
                return false;
            shift = d;
            any = true;
        }
    }
    // The range applies to the whole bend from the centre, not to this step alone.
    if (!any || std::abs(bend + shift) > BEND_RANGE)
        return false;
    // With a shift of 0 the notes already sound right, which counts as done without a message.
    if (shift != 0)
        sendBend(track, index, bend + shift, m_cursor.m_frameRange.getStart());
    return true;
}

// Moves each held note to its new key without striking it again, where the sounding track supports
// that. Every check comes before the first shiftNote, so a false result leaves state and sound as
// they were and bendHeld can still be tried.
bool Engine::shiftHeld(Track* track, size_t index, CTA const& rule, Chord const* chord, CTA::KeyNote const& keyNote,
                       int transposition)
{
    auto* sounding = track->soundingTrack();
    if (m_pEventsState->m_bend[index] != 0 || !sounding->canShiftNotes())
        return false;
    auto& record = m_pEventsState->m_channels[index];
    auto const& styleChord = m_pPlaying->m_pStyle->m_chord;
    // Where each held key goes (-1: it stays or holds nothing).
    std::array<int, 128> target;
    target.fill(-1);
    std::bitset<128> taken;
    int moves = 0;
    for (int key = record.m_lowest; key <= std::min(record.m_highest, 127); ++key)
    {
        auto const& slot = record.m_events[(size_t) key];
        if (slot.holds == 0)
            continue;
        // Beyond refusing unlisted holders, this guarantees at least one listed holder, so "to" is
        // set by the loop below and can be used as an index.
        if ((uint64_t) slot.holds > std::min<uint64_t>(slot.count, MAX_HOLDERS) || !slot.sounding)
            return false;
        int to = -1;
        for (uint64_t i = 0; i < std::min<uint64_t>(slot.count, MAX_HOLDERS); ++i)
        {
            auto const mapped =
                rule.processNote(slot.events[i]->m_message.getNoteNumber(), styleChord, keyNote, chord, transposition);
            // Holders sharing a key can only move together, so they have to agree on the target.
            if (mapped < 0 || mapped > 127 || (to >= 0 && mapped != to))
                return false;
            to = mapped;
        }
        // Two keys moving to one would merge two sounding notes into a single slot.
        if (taken.test((size_t) to))
            return false;
        taken.set((size_t) to);
        if (to != key)
        {
            target[(size_t) key] = to;
            ++moves;
        }
    }
    // A key still sounding that nothing holds (its note-off to come) is no place to move to.
    for (int key = 0; key < 128; ++key)
        if (auto const to = target[(size_t) key];
            to >= 0 && target[(size_t) to] < 0 && record.m_events[(size_t) to].sounding)
            return false;
    // A key moves onto one that is free by then (whose own note has moved on): the order
    // is found before anything is sent, and keys moving in a ring cannot move alone.
    std::array<int, 128> order {};
    int ordered = 0;
    auto pending = target;
    // Each round takes the keys whose target is not waiting to move itself. For 60 to 62 and 62 to
    // 64, the first round takes 62 and the second 60. For 60 to 62 and 62 to 60 a round adds
    // nothing, which ends the search.
    while (ordered < moves)
    {
        auto const before = ordered;
        for (int key = 0; key < 128; ++key)
            if (auto const to = pending[(size_t) key]; to >= 0 && pending[(size_t) to] < 0)
            {
                order[(size_t) ordered++] = key;
                pending[(size_t) key] = -1;
            }
        if (ordered == before)
            return false;
    }
    auto const sample = m_cursor.m_frameRange.getStart();
    for (int i = 0; i < moves; ++i)
    {
        auto const key = order[(size_t) i];
        auto const to = target[(size_t) key];
        sounding->shiftNote(key, to, sample);
        // The whole slot moves, with holders, count and sounding flag, so later note-offs find the
        // note on its new key. The total in m_count stays right because no hold is added or lost.
        record.m_events[(size_t) to] = record.m_events[(size_t) key];
        record.m_events[(size_t) key] = EventBase {};
        record.m_lowest = std::min(record.m_lowest, to);
        record.m_highest = std::max(record.m_highest, to);
    }
    return true;
}

// Bends a channel to an offset in semitones from the centre, not from the current bend, and
// records it for keyOf and the chord switch.
void Engine::sendBend(Track* track, size_t index, int semitones, int sample)
{
    auto& bend = m_pEventsState->m_bend[index];
    // Registered parameter 0, the pitch-bend sensitivity, then the null parameter.
    auto const sensitivity = [&](int range) {
        track->send(juce::MidiMessage::controllerEvent(1, 101, 0), sample);
        track->send(juce::MidiMessage::controllerEvent(1, 100, 0), sample);
        track->send(juce::MidiMessage::controllerEvent(1, 6, range), sample);
        track->send(juce::MidiMessage::controllerEvent(1, 38, 0), sample);
        track->send(juce::MidiMessage::controllerEvent(1, 101, 127), sample);
        track->send(juce::MidiMessage::controllerEvent(1, 100, 127), sample);
    };
    // The range is widened while the wheel is still centred, where it changes no pitch; done after
    // the wheel message, the bend would first sound with the wrong range.
    if (bend == 0 && semitones != 0)
        sensitivity(BEND_RANGE);
    // The centre is 8192. A full range down gives 0, a full range up gives 16384, which is clipped
    // to the largest wheel value, 16383.
    auto const value = juce::jlimit(0, 16383, 8192 + (int) std::lround(semitones * 8192.0 / BEND_RANGE));
    track->send(juce::MidiMessage::pitchWheel(1, value), sample);
    // The default range returns only after the wheel is back at the centre, for the same reason.
    // Here "bend" still holds the previous offset, so it must be updated last.
    if (semitones == 0 && bend != 0)
        sensitivity(BEND_RANGE_DEFAULT);
    bend = semitones;
}
} // namespace vantelo
