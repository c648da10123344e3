/*
 * Plays a style against an audio or MIDI clock. Each tick works through one cursor frame, or two
 * when a boundary splits the block, and process() compares the requested preset (m_pPreset) with
 * the one that sounds (m_pPlaying), taking over section, tempo, chord and metronome at their
 * proper points before the tracks' events are sent. Cursor, playing preset and event state are
 * shared between threads under the audio block lock. Work that could allocate or call listeners
 * goes from the clock thread into a queue or flags, which the message thread empties in
 * applyPendingSends(). initialise() must run before start(), since it creates the event state and
 * registers the timers.
 */
#include "vantelo/arranger/ArrangerFrames.h"

#include "vantelo/arranger/ChordSeeker.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/audio/MetronomeAudioSource.h"
#include "vantelo/audio/Returns.h"
#include "vantelo/midi/MidiEngine.h"
#include "vantelo/plugins/MemoryPool.h"
#include "vantelo/settings/Options.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <mutex>

namespace vantelo
{
using kormi::midi::InstructionsIterator;

namespace
{
// Made at load time: a first use on the clock thread must not allocate.
juce::String const gReturnNames[] = { "Reverb 1", "Reverb 2", "Chorus", "Delay" };

// The index must be 0 to 3. onCursorChanged() passes the distance from REVERB1, so the order of
// the names has to follow the order of those enumerators. The reference spares the clock thread a
// String copy.
juce::String const& returnName(int index)
{
    return gReturnNames[index];
}

/*  Clock thread: sets a node's bypass without notifying its listeners (the notification
    copies the listener list, and a view may allocate); true when it changed. The message
    thread tells them (Engine::announceByPass).
*/
bool setByPassQuietly(AudioSource& source, bool bypass)
{
    // An unchanged flag returns false, and the callers then raise no notice, so the message thread
    // is not woken for nothing.
    if (source.isByPassFlag() == bypass)
        return false;
    source.suppressNotifications(true);
    source.setByPass(bypass);
    source.suppressNotifications(false);
    return true;
}

// Set when the clock thread changed the metronome's bypass, taken by Engine::announceByPass.
std::atomic<bool> gMetronomeNotice { false };

void setMetronomeBypass(bool bypass)
{
    if (auto* engine = Highlander<AudioEngine>::instance())
        if (auto* metronome = engine->metronome())
            if (setByPassQuietly(*metronome, bypass))
            {
                // The flag goes up before the wake: the message thread's task asks sendsWaiting(),
                // which reads it, and would find nothing to do if woken first.
                gMetronomeNotice.store(true);
                kormi::MessageThreadWake::wake();
            }
}
} // namespace

using Engine = IArranger::Engine;

Engine::Engine() : kormi::audio::Timer("Arranger")
{
    m_moving.reserve(128 * MAX_HOLDERS);
    m_position.setFrameRate(juce::AudioPlayHead::fps24);
    m_position.setIsPlaying(false);
}

Engine::~Engine()
{
    // The task goes first because both its lambdas capture this. The timers follow, so that no
    // tick is delivered to an engine whose members are being destroyed.
    m_sendsTask.reset();
    if (auto* engine = Highlander<AudioEngine>::instance())
        engine->removeTimer(this);
    if (m_pMidiClock != nullptr)
        m_pMidiClock->removeTimer(this);
    m_cursor.removeListener(this);
}

// The owner must not be null, as its preset is read at once. audioClock may be null; the sample
// rate then comes from the AudioEngine. The order counts: resetCursorType() reads both clock
// pointers, and the timers are added after the event state and channel cache exist, because a tick
// may come as soon as the engine is registered.
void Engine::initialise(IArranger* owner, kormi::audio::Timer::Interrupt const* audioClock)
{
    m_pArranger = owner;
    m_pPreset = owner->preset();
    m_pAudioClock = audioClock;
    m_position.setBpm(m_pPreset != nullptr ? m_pPreset->m_tempo : 120);
    m_position.setTimeInSamples(0);
    m_position.setIsLooping(true);
    m_pMidiClock = Highlander<MidiClock>::instance();
    m_pEventsState = std::make_unique<EventsStateHost>();
    // One channel is enough until a style is taken: takeSection() resizes this to the number of
    // tracks. Code that indexes it by track skips indices beyond its size.
    m_pEventsState->resize(1);
    m_channelCache = std::make_unique<ChannelCache>();
    m_channelCache->channels.resize(InstructionsIterator::CHANNELS_COUNT);
    resetCursorType();
    m_cursor.addListener(this);
    if (auto* engine = Highlander<AudioEngine>::instance())
        engine->addTimer(this);
    if (m_pMidiClock != nullptr)
        m_pMidiClock->addTimer(this);
    // Any thread: the task runs on the message thread whenever the clock thread hands over.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr && m_sendsTask == nullptr)
        m_sendsTask = std::make_unique<kormi::MessageThreadWake::Task>([this] { return sendsWaiting(); },
                                                                       [this] { applyPendingSends(); });
}

// The mode is a set of bits, and the audio bit decides even when others are set with it. Without a
// MIDI clock the mode counts as audio. The new implementation gets its tempo in start().
void Engine::resetCursorType()
{
    auto const mode = m_pMidiClock != nullptr ? m_pMidiClock->mode() : CLOCK_AUDIO;
    if ((mode & CLOCK_AUDIO) != 0)
        m_cursor.setImpl(std::make_unique<Cursor::Audio>(m_cursor, m_pAudioClock));
    else
        m_cursor.setImpl(std::make_unique<Cursor::Midi>(m_cursor));
}

// The device check applies to the plain audio mode alone, hence the equality and not a bit test,
// and a clock handed to initialise() replaces the device. The last check logs advice and still
// lets playback start.
bool Engine::canStart() const
{
    auto const mode = m_pMidiClock != nullptr ? m_pMidiClock->mode() : CLOCK_AUDIO;
    auto const* engine = Highlander<AudioEngine>::instance();
    if (mode == CLOCK_AUDIO && (engine == nullptr || engine->hasNoDevice()) && m_pAudioClock == nullptr)
    {
        spdlog::error("Audio Engine suppressed. Please select the appropriate midi clock from the settings");
        return false;
    }
    if (engine != nullptr && engine->isInitialised() && !engine->isEnginePrepared())
    {
        spdlog::error("Cannot start playing without audio device has been started.");
        return false;
    }
    if (engine != nullptr && engine->isInitialised() && mode == (CLOCK_MASTER | CLOCK_SILENT))
        spdlog::error("For best performance, please select Audio Clock from the settings");
    return true;
}

// The new playing preset gets just the tempo and chord. Style and section are not copied:
// process() finds no style in it and takes both from the requested preset through takeSection(),
// the same path as a style switch.
void Engine::start()
{
    auto playing = std::make_shared<Preset>();
    if (m_pPreset != nullptr)
    {
        playing->m_tempo = m_pPreset->m_tempo > 0 ? m_pPreset->m_tempo : 120;
        playing->setChord(m_pPreset->m_chord);
    }
    {
        // Preset, frame range and tempo change under one lock, so a tick holding it cannot meet
        // the new preset with the old frame.
        AudioSource::AudioBlock::Lock lock(true);
        std::atomic_store(&m_pPlaying, playing);
        m_cursor.m_frameRange = { 0, m_cursor.getFrameSize() };
        if (m_cursor.m_pImpl != nullptr)
            m_cursor.m_pImpl->setTempo((unsigned) playing->m_tempo);
        // Computed after setTempo(), since the increment depends on the tempo.
        m_cursor.m_frameEnd = m_cursor.m_frameStart + m_cursor.getIncrement();
    }

    auto const mode = m_pMidiClock != nullptr ? m_pMidiClock->mode() : CLOCK_AUDIO;
    if ((mode & CLOCK_AUDIO) != 0)
        kormi::audio::Timer::start();
    else if ((mode & CLOCK_MASTER) != 0)
    {
        if ((mode & CLOCK_SILENT) == 0)
        {
            // With song positions the followers learn where the start is first.
            if ((mode & CLOCK_SPP) != 0 && m_pMidiClock->m_pListener != nullptr)
            {
                // A negative position means there is none to send. The mask keeps the 14 bits the
                // MIDI message can carry, so 16384 would go out as 0.
                int const position = m_pMidiClock->m_pListener->midiClockSPP();
                if (position >= 0)
                    m_pMidiClock->sendToOutputs(juce::MidiMessage::songPositionPointer(position & 0x3FFF));
            }
            m_pMidiClock->sendToOutputs(juce::MidiMessage::midiStart());
        }
        // stop() sets the clock's tempo to 0 once no timer is active any more, so each start in
        // master mode has to set it again.
        m_bActive = true;
        m_pMidiClock->setTempo(playing->m_tempo);
    }
    else
        m_bActive = true;

    // m_started keeps a repeated start() from being counted twice, so the count stays balanced
    // with stop(). Just the step from 0 to 1 changes the chord seeker's delay.
    if (!m_started)
    {
        m_started = true;
        if (m_startedRefs.fetch_add(1) == 0)
            if (auto* seeker = Highlander<ChordSeeker>::instance())
                seeker->setReleaseDelayOverride(-1);
    }
}

// The order is fixed: first the clock is halted, then the notes are released under the block lock,
// and the playing preset is cleared last, because its style is still needed for the release.
void Engine::stop()
{
    auto const mode = m_pMidiClock != nullptr ? m_pMidiClock->mode() : CLOCK_AUDIO;
    if ((mode & CLOCK_AUDIO) != 0)
        kormi::audio::Timer::stop();
    else if ((mode & CLOCK_MASTER) != 0)
    {
        if ((mode & CLOCK_SILENT) == 0)
            m_pMidiClock->sendToOutputs(juce::MidiMessage::midiStop());
        m_bActive = false;
        // The MIDI clock is shared. It may be halted only when no other timer on it is active, or
        // their playback would stop with this one.
        bool othersActive = false;
        {
            std::lock_guard<kormi::PIRecursiveMutex> lock(m_pMidiClock->m_lock);
            for (auto* timer : m_pMidiClock->m_timers)
                othersActive = othersActive || (timer != this && timer->m_bActive.load());
        }
        // Outside the clock's lock: stopping waits for a tick in progress, which holds it.
        if (!othersActive)
            m_pMidiClock->setTempo(0);
    }
    else
        m_bActive = false;

    {
        // Off the clock thread: the block must not run while the notes are released.
        AudioSource::AudioBlock::Lock lock(true);
        m_position.setIsPlaying(false);
        auto playing = std::atomic_load(&m_pPlaying);
        releaseNotes(playing != nullptr ? playing->m_pStyle.get() : nullptr);
        // A style still ringing out is bypassed at once, as it relies on ticks to count down its
        // remaining samples.
        retireStyle(true);
        // A total of zero is what process() reads as the start of play. The cursor returns to the
        // tick where play began, not to the start of the section.
        m_cursor.m_totalTicks = 0;
        m_cursor.set(m_cursor.m_startTick);
        m_ppq.first = m_cursor.m_frameStart / m_cursor.ppq();
        m_jumped.first = true;
        // -1 stands for none in both: no switch is pending and no count-in runs. A count-in of 0
        // would still be in progress and end at the next beat.
        m_samplesToSwitch = -1;
        m_countIn = -1;
        m_pPlayingEcho = nullptr;
        m_echoActive = false;
        // From here process() finds no playing preset and returns false, so a late tick plays
        // nothing and leaves the cursor where it is.
        std::atomic_store(&m_pPlaying, std::shared_ptr<Preset>());
    }
    if (m_started)
    {
        m_started = false;
        // Mirrors start(): the delay is put back when the count falls from 1 to 0.
        if (m_startedRefs.fetch_sub(1) == 1)
            if (auto* seeker = Highlander<ChordSeeker>::instance())
                seeker->setReleaseDelayOverride(1000);
    }
}

// During play the cursor belongs to the clock thread, so the tick is just left as a request, which
// followRequestedSection() serves in a later frame; the section argument is not used then. When
// stopped, the cursor moves at once.
void Engine::setCursorPos(unsigned int tick, Style::Section const* section)
{
    if (auto playing = std::atomic_load(&m_pPlaying))
    {
        playing->m_positionRequest = tick;
        return;
    }
    // A section of another style needs the cursor put on that style before a tick in it can be
    // set.
    if (section != nullptr && section->m_pStyle != m_cursor.m_pStyle)
        m_cursor.reset(section->m_pStyle, section, 0);
    m_cursor.set(tick, section);
    refreshPosition();
}

void Engine::resetCursor(Style const* style, Style::Section const* section)
{
    m_cursor.reset(style, section, 0);
    refreshPosition();
}

// Without an initialised audio engine the click goes out as MIDI note 33 on channel 10, with
// velocity 127 for the accent and 114 for the other beats. Otherwise the metronome source plays
// it. Callers accent beat 0 of the bar.
void Engine::outputMetronome(bool accent)
{
    auto* engine = Highlander<AudioEngine>::instance();
    if (engine == nullptr || !engine->isInitialised())
    {
        if (auto* midi = MidiEngine::instance())
        {
            midi->send(nullptr, juce::MidiMessage::noteOn(10, 33, (juce::uint8)(accent ? 127 : 114)), 0);
            midi->m_bMetronomeOff = true;
        }
        return;
    }
    if (auto* metronome = engine->metronome())
        metronome->trigger(accent);
}

// Turns a MIDI value into a linear gain through a scaled logarithmic curve. 127 gives 0 dB or 1.0,
// 64 gives about -6.9 dB or 0.45, and 1 gives about -49 dB. Zero and below are silent, which also
// keeps the logarithm away from zero; values over 127 count as 127.
float Engine::volumeGain(int value) noexcept
{
    if (value <= 0)
        return 0.0f;
    auto const db = 40.0 * std::log10(juce::jmin(127, value) / 127.0) * 84.1521 / 144.5;
    return db > -144.5 ? (float) std::pow(10.0, db / 20.0) : 0.0f;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> Engine::getPosition() const
{
    return m_position;
}

// A transport request goes through the arranger and not straight to start() or stop(), so the
// owner takes part in it. Before initialise() there is no owner and the request is dropped.
void Engine::transportPlay(bool play)
{
    if (m_pArranger == nullptr)
        return;
    if (play)
        m_pArranger->play();
    else
        m_pArranger->stop();
}

//==============================================================================
// Clock steps

//==============================================================================
// Effect sends

AudioSource::Return* Engine::sendTarget(Style* style, Track* track, int slot)
{
    // A track inside another takes its returns from that parent, any other from the style. The
    // result is null when there are no returns or none of that name, and the callers then skip the
    // change.
    auto* parent = track->m_pParentTrack != nullptr ? (AudioSource*) track->m_pParentTrack : (AudioSource*) style;
    auto* returns = parent->returns();
    return returns != nullptr ? returns->findReturn(returnName(slot)) : nullptr;
}

void Engine::setSendLevel(Style* style, Track* track, int slot, int value)
{
    auto* target = sendTarget(style, track, slot);
    if (target == nullptr)
        return;
    // Four cases follow. An existing send with a new level above zero is written in place and is
    // done. An existing send going to zero falls silent now and its removal is queued. A missing
    // send with a level is queued for creation. A missing send at zero needs nothing. Creating and
    // removing change the list of sends, so they are left to the message thread.
    auto const level = volumeGain(value);
    AudioSource::Send* existing = nullptr;
    for (auto const& send : track->getSends())
        if (send->m_pReturn == target)
            existing = send.get();
    // Under the block lock: the mix reads the level in the same lock.
    if (existing != nullptr)
        existing->m_level = level;
    if (existing != nullptr && level != 0.0f)
        return;
    if (existing == nullptr && level == 0.0f)
        return;
    queue({ style, track, slot, level, AudioSource::Property::sends });
}

// Returns false when the queue is full. The change is then lost and counted, and the wake still
// happens so that the loss gets logged.
bool Engine::queue(SendChange const& change)
{
    bool queued = false;
    {
        // The scoped write publishes the entry when it goes out of scope, which is why it has its
        // own block that ends before the wake.
        auto const write = m_sendFifo.write(1);
        if (write.blockSize1 + write.blockSize2 == 0)
        {
            m_sendsDropped.fetch_add(1);
        }
        else
        {
            // One free place lies in either the first or the second block, depending on where the
            // ring wraps.
            auto const index = write.blockSize1 > 0 ? write.startIndex1 : write.startIndex2;
            m_sendChanges[(size_t) index] = change;
            queued = true;
        }
    }
    // After the write is complete: the message thread may look at once.
    kormi::MessageThreadWake::wake();
    return queued;
}

// Handles gain, and takes any other property as pan. The value sounds at once; what is queued
// serves only to notify listeners on the message thread, so losing it to a full queue does not
// lose the value. The equality test keeps repeated values out of the queue.
void Engine::setMixerValue(Style* style, Track* track, AudioSource::Property property, float value)
{
    auto const gain = property == AudioSource::Property::gain;
    if ((gain ? track->getGain() : track->getPan()) == value)
        return;
    track->suppressNotifications(true);
    if (gain)
        track->setGain(value, false);
    else
        track->setPan(value);
    track->suppressNotifications(false);
    queue({ style, track, 0, value, property });
}

bool Engine::hasAnnouncement() const noexcept
{
    return m_byPassNotice.load() || gMetronomeNotice.load();
}

// Has to cover everything applyPendingSends() deals with, or that work would lie until something
// else woke the task. Lost changes count too, so that they are reported even when the queue is
// empty.
bool Engine::sendsWaiting() const noexcept
{
    return m_sendFifo.getNumReady() > 0 || m_sendsDropped.load() > 0 || hasAnnouncement();
}

// The slot holds a shared reference, so that the last one is dropped on the message thread and not
// on the clock thread. The notice may go up before the slot is filled, because announceByPass()
// takes the block lock before it reads the slots.
bool Engine::keepForAnnouncement(std::shared_ptr<Style> const& style) noexcept
{
    m_byPassNotice.store(true);
    kormi::MessageThreadWake::wake();
    for (auto& slot : m_byPassChanged)
    {
        // A style already waiting needs no second slot; one announcement covers both changes.
        if (slot == style)
            return true;
        if (slot == nullptr)
        {
            slot = style; // into an empty slot: nothing is freed
            return true;
        }
    }
    // All slots taken (several switches before the message thread came): this style's
    // change is still marked on it and announced when it is kept again.
    return false;
}

// Called with false on each tick, it lets the style sound until its output drops below
// RETIRED_LEVEL or its allowance of samples is used up. With true it ends the style at once.
void Engine::retireStyle(bool now) noexcept
{
    if (m_pRetiring == nullptr)
        return;
    if (!now)
    {
        // Its output of the last block, which no thread renders meanwhile.
        auto const& output = m_pRetiring->getOutputBuffer();
        auto const samples = output.getNumSamples();
        // One block is taken off per tick, so an allowance of 48000 samples lasts about 94 blocks
        // of 512. An empty or cleared buffer counts as silent and ends the wait early.
        m_retireSamplesLeft -= samples;
        bool const silent = output.hasBeenCleared() || samples == 0 || output.getMagnitude(0, samples) < RETIRED_LEVEL;
        if (!silent && m_retireSamplesLeft > 0)
            return;
    }
    // When no slot is free, m_pRetiring keeps the style and a later call tries again.
    setByPassQuietly(*m_pRetiring, true);
    // Let go of only once a slot holds it too: the last reference never goes here.
    if (keepForAnnouncement(m_pRetiring))
        m_pRetiring.reset();
}

void Engine::announceByPass()
{
    // Taking the flag with an exchange before acting means that a change made during the
    // notification raises it again and is announced next time.
    if (gMetronomeNotice.exchange(false))
        if (auto* engine = Highlander<AudioEngine>::instance())
            if (auto* metronome = engine->metronome())
                metronome->notifyChanged(AudioSource::Property::bypass);
    if (!m_byPassNotice.exchange(false))
        return;
    std::array<std::shared_ptr<Style>, 4> changed;
    {
        // The lock covers just the swap. Listeners are called after it is released, so a slow one
        // does not hold up the clock thread. The array then lets go of its references here, on the
        // message thread.
        AudioSource::AudioBlock::Lock lock(true);
        changed.swap(m_byPassChanged);
    }
    for (auto const& style : changed)
        if (style != nullptr)
            style->notifyChanged(AudioSource::Property::bypass);
}

// Runs on the message thread. Announcements come before the lock is taken, so that their listeners
// run outside it.
void Engine::applyPendingSends()
{
    announceByPass();
    if (auto const dropped = m_sendsDropped.exchange(0); dropped > 0)
        spdlog::warn("{} mixer changes of the style were lost (queue full)", dropped);
    if (m_sendFifo.getNumReady() == 0)
        return;
    // The clock thread does not run meanwhile, so no level set in place can come between
    // the changes applied here.
    AudioSource::AudioBlock::Lock lock(true);
    auto const playing = std::atomic_load(&m_pPlaying);
    // Compares addresses without following the pointer, because the queued style may have been
    // destroyed since. A match in the requested or the playing preset proves that it still exists.
    auto const alive = [&](Style const* style) -> Style* {
        if (m_pPreset != nullptr && m_pPreset->m_pStyle.get() == style)
            return m_pPreset->m_pStyle.get();
        if (playing != nullptr && playing->m_pStyle.get() == style)
            return playing->m_pStyle.get();
        return nullptr;
    };
    // The entries are given back to the queue when this object goes out of scope at the end of the
    // function, so the clock thread cannot overwrite them while they are applied.
    auto const read = m_sendFifo.read(m_sendFifo.getNumReady());
    auto const apply = [&](int start, int count) {
        for (int i = start; i < start + count; ++i)
        {
            auto const& change = m_sendChanges[(size_t) i];
            auto* style = alive(change.style); // a style no preset holds may be gone
            // The track pointer gets the same treatment: it must be found in the style's list
            // before it is used.
            if (style == nullptr
                || std::find(style->m_tracks.begin(), style->m_tracks.end(), change.track) == style->m_tracks.end())
                continue;
            // Gain and pan were set when the change was queued, so just their listeners are left
            // to tell.
            if (change.what != AudioSource::Property::sends)
            {
                change.track->notifyChanged(change.what);
                continue;
            }
            auto* target = sendTarget(style, change.track, change.slot);
            if (target == nullptr)
                continue;
            if (change.level == 0.0f)
            {
                // Removed only when no later level was set in place.
                for (auto const& send : change.track->getSends())
                    if (send->m_pReturn == target && send->m_level == 0.0f)
                    {
                        change.track->AudioSource::send(target, 0.0f);
                        // The list being walked may have changed with the removal, so the loop
                        // must not go on.
                        break;
                    }
            }
            else
                change.track->AudioSource::send(target, change.level);
        }
    };
    apply(read.startIndex1, read.blockSize1);
    // Empty unless the entries run past the end of the ring; the second part holds the later ones,
    // so the order of the changes is kept.
    apply(read.startIndex2, read.blockSize2);
}

// timerCallback() takes no lock itself. A tick from the MIDI clock takes the block lock here,
// which keeps stop(), start() and the message thread's changes out while it runs.
void Engine::midiClockInterrupt()
{
    AudioSource::AudioBlock::Lock lock(true);
    timerCallback();
}

void Engine::refreshPosition()
{
    auto const* style = m_cursor.m_pStyle;
    if (style == nullptr || m_cursor.m_pSection == nullptr)
    {
        m_position.setPpqPosition(0.0);
        m_position.setTimeInSeconds(0.0);
        m_position.setTimeInSamples(0);
        return;
    }
    // A double, so that the divisions below keep fractions of a quarter.
    auto const quarter = (double) m_cursor.ppq();
    auto const ppq = m_cursor.m_frameStart / quarter;
    auto const bpm = m_position.getBpm().orFallback(120.0);
    // Time is derived from the tick position as if the present tempo had held since tick 0. At 120
    // bpm quarter 4 is 2.0 seconds, or 96000 samples at 48000 Hz. After a tempo change the same
    // position therefore gives another time.
    auto const seconds = bpm > 0.0 ? 60.0 / bpm * ppq : 0.0;
    double rate = 0.0;
    if (m_pAudioClock != nullptr)
        rate = m_pAudioClock->interruptSampleRate();
    else if (auto* engine = Highlander<AudioEngine>::instance())
        rate = engine->interruptSampleRate();
    m_position.setPpqPosition(ppq);
    m_position.setTimeInSeconds(seconds);
    m_position.setTimeInSamples((juce::int64) std::round(seconds * rate));
    m_position.setLoopPoints(juce::AudioPlayHead::LoopPoints { m_cursor.m_pSection->m_start / quarter,
                                                               m_cursor.m_pSection->m_end / quarter });
}

// Handles one part of a block. A range starting at sample 0 is the first part; any other start is
// the second part after a split, and that sample is noted. An empty range is not processed but
// still lets the cursor advance.
void Engine::stepFrame(bool& advance)
{
    bool processed = true;
    if (!m_cursor.m_frameRange.isEmpty())
        processed = process();
    // Read after process(), which may have moved the cursor to another section or position.
    auto const ppq = m_cursor.m_frameStart / m_cursor.ppq();
    if (m_cursor.m_frameRange.getStart() == 0)
    {
        m_ppq.first = ppq;
        m_styleStarted = false;
    }
    else
    {
        m_ppq.second = ppq;
        m_splitSample = m_cursor.m_frameRange.getStart();
    }
    advance = processed;
}

void Engine::timerCallback()
{
    // Comes before the arranger is asked, so that a style ringing out is counted down even on
    // ticks it declines.
    retireStyle(false);
    if (m_pArranger == nullptr || !m_pArranger->prepareTimerCallback())
        return;
    // These describe a single block, so they are cleared before each one; otherwise an old split
    // or jump would be reported again.
    m_splitSample = -1;
    m_samplesToSwitch = -1;
    m_jumped = { false, false };
    refreshPosition();

    bool advance = true;
    stepFrame(advance);
    if (!advance)
        return;
    // Reached only when the frame was processed. After a refusal the cursor stays, and the next
    // tick meets the same frame.
    ++m_cursor;
    // A remainder means that the frame ended at a boundary inside the block. The rest is walked as
    // a second frame, so events after the boundary still fall in this block.
    if (m_cursor.m_remainder > 0.0)
    {
        stepFrame(advance);
        if (!advance)
            return;
        ++m_cursor;
    }
}

int Engine::samplesTo(double ticks) const
{
    auto* playing = m_pPlaying.get();
    double rate = 0.0;
    if (m_pAudioClock != nullptr)
        rate = m_pAudioClock->interruptSampleRate();
    else if (auto* engine = Highlander<AudioEngine>::instance())
        rate = engine->interruptSampleRate();
    if (playing == nullptr || playing->m_tempo <= 0)
        return -1;
    // Ticks become quarters, then seconds, then samples: 480 ticks at 480 per quarter, 120 bpm and
    // 48000 Hz give 24000. Less than one sample is reported as -1, the same as no playback.
    auto const samples = (int) (ticks / m_cursor.ppq() * 60.0 / playing->m_tempo * rate);
    return samples > 0 ? samples : -1;
}

// Sends the sustain pedal (controller 64) for channels with a held sustain that has not gone out
// yet. process() calls it before the events of a block's first part, and m_pedalSent keeps it from
// being repeated in each block.
void Engine::sendPedals()
{
    auto* playing = m_pPlaying.get();
    if (playing == nullptr || playing->m_pStyle == nullptr)
        return;
    for (auto* track : playing->m_pStyle->m_tracks)
    {
        auto const index = (size_t) track->m_index;
        if (index >= m_pEventsState->m_channels.size())
            continue;
        auto const& slot = m_pEventsState->m_channels[index].m_events[KEY_SUSTAIN];
        if (slot.holds > 0 && m_pEventsState->m_pedalSent[index] == 0)
        {
            track->send(juce::MidiMessage::controllerEvent(1, 64, 127), 0);
            m_pEventsState->m_pedalSent[index] = 1;
        }
    }
}

void Engine::resetTrackIterators(Track* track, Style::Section const* section, Style::Section const* echo, bool withEcho)
{
    DefaultFrame frame(*this, section, echo);
    frame.reset(track, track->m_ppMain, track->m_ppEcho, withEcho);
}

// For a section entered away from its start. The track's main iterator is reset for the present
// position, and what the switch frame yields is processed at the one sample where this part of the
// block begins. The echo is left out. A muted track is walked as well, with its processor told to
// be silent.
void Engine::catchUp(Track* track, size_t index)
{
    auto* playing = m_pPlaying.get();
    auto const* rule = ruleOf(track);
    auto const* chord = playing->m_chord.isChord() ? &playing->m_chord : nullptr;
    auto const silent = isMuted(track, chord) || (rule != nullptr && rule->m_tjp == CTA::TJP_STOP);
    auto const sample = m_cursor.m_frameRange.getStart();
    SwitchSectionFrame frame(playing->m_pSection, m_cursor.m_frameStart, sample);
    frame.reset(track, track->m_ppMain, track->m_ppEcho, false);
    FrameEventsProcessor processor(*this, index, silent);
    processor.m_sample = sample;
    TrackEventsIterator iterator(*this, frame, track, TrackEventsIterator::MODE_MAIN);
    processFrameEvents(track, processor, iterator);
}

// Makes a section the playing one, and its style too when that differs. A new style is always the
// requested preset's, which is why the shared reference can be copied from there. With positioned
// set, the cursor already stands where it should and is not reset.
void Engine::takeSection(Style* style, Style::Section const* section, bool positioned)
{
    auto* playing = m_pPlaying.get();
    auto* running = m_pPreset;
    if (style != playing->m_pStyle.get())
    {
        // The bypass changes at once; its notification (listeners may allocate) is the
        // message thread's, which also lets go of the styles kept for it.
        if (playing->m_pStyle != nullptr)
        {
            // Its notes end at the bar line and their release rings out (retireStyle).
            releaseNotes(playing->m_pStyle.get());
            // Just one style can ring out at a time, so an earlier one is ended here. If it could
            // not be let go, the style now leaving is bypassed at once instead.
            retireStyle(true);
            if (m_pRetiring == nullptr && !playing->m_pStyle->isByPassFlag())
            {
                m_pRetiring = playing->m_pStyle;
                double rate = m_pAudioClock != nullptr ? m_pAudioClock->interruptSampleRate() : 0.0;
                if (rate <= 0.0)
                    if (auto* engine = Highlander<AudioEngine>::instance())
                        rate = engine->interruptSampleRate();
                // The allowance is counted in samples; 48000 Hz is assumed when neither clock
                // gives a rate.
                m_retireSamplesLeft = (int64_t) (RETIRE_SECONDS * (rate > 0.0 ? rate : 48000.0));
            }
            else if (setByPassQuietly(*playing->m_pStyle, true))
                keepForAnnouncement(playing->m_pStyle);
        }
        m_pPlayingEcho = nullptr;
        m_echoActive = false;
        m_pEventsState->resize(style->m_tracks.size());
        playing->m_pStyle = running->m_pStyle;
        if (m_pRetiring == playing->m_pStyle)
            m_pRetiring.reset(); // back to the style it left: playing holds it
        if (setByPassQuietly(*style, false) && playing->m_pStyle.get() == style)
            keepForAnnouncement(playing->m_pStyle);
        m_styleStarted = true;
    }
    playing->m_pSection = section;
    // A fill (kind 200) gets its own reset mode when the semi-bar option is on.
    auto const mode = running->m_semiBar && section->m_kind == 200 ? 2 : 1;
    if (!positioned)
        m_cursor.reset(style, section, mode);
    if (m_cursor.m_totalTicks == 0.0 && m_cursor.m_posInBeat == 0.0)
        m_cursor.m_frameEnd = m_cursor.m_frameStart + m_cursor.getIncrement(); // a first frame is one whole step
    // Set before the iterators are reset, because the loop below passes it on to them.
    m_cursor.m_pEcho = m_echoActive ? m_pPlayingEcho : nullptr;
    m_pArranger->syncCursor();
    for (auto* track : style->m_tracks)
        resetTrackIterators(track, section, m_cursor.m_pEcho, true);
    // More than one sample from the section's start means that it was entered in the middle, so
    // the tracks must catch up with the position.
    if (std::abs(m_cursor.m_frameStart - section->m_start) > oneSample())
        for (auto* track : style->m_tracks)
            if ((size_t) track->m_index < m_pEventsState->m_channels.size())
                catchUp(track, (size_t) track->m_index);
}

// Beats count from 0. With 480 ticks per beat and 4 beats, beat 2 plus 120 ticks leaves 1920 -
// 1080 = 840. Exactly on a bar line the result is a whole bar, not 0.
inline double Engine::ticksToBarEnd() const noexcept
{
    auto const bar = m_cursor.m_ticksPerBeat * m_cursor.m_beatsPerBar;
    return bar - (m_cursor.m_beat * m_cursor.m_ticksPerBeat + m_cursor.m_posInBeat);
}

// Changes section within the same style. A section left at its own start has just come round: its
// closing events are played and its echo sounds on over the new section. Left anywhere else, its
// notes are released and there is no echo.
inline void Engine::leaveSectionFor(Style::Section const* requested) noexcept
{
    auto* playing = m_pPlaying.get();
    auto& cursor = m_cursor;
    auto const* leaving = playing->m_pSection;
    if (leaving != nullptr && std::abs(cursor.m_frameStart - leaving->m_start) <= oneSample())
    {
        auto const* chord = playing->m_chord.isChord() ? &playing->m_chord : nullptr;
        for (auto* track : playing->m_pStyle->m_tracks)
            processEndSectionEventsOff(track, leaving, isMuted(track, chord));
        m_pPlayingEcho = leaving->m_pEcho.get();
        m_echoActive = m_pPlayingEcho != nullptr;
        if (m_echoActive)
        {
            // The first stretch of echo is as long as the current frame, so both advance together.
            cursor.m_echoStart = m_pPlayingEcho->m_start;
            cursor.m_echoEnd = cursor.m_echoStart + (cursor.m_frameEnd - cursor.m_frameStart);
            cursor.m_echoLoops = 0;
        }
    }
    else
    {
        releaseNotes(playing->m_pStyle.get());
        m_pPlayingEcho = nullptr;
        m_echoActive = false;
    }
    takeSection(playing->m_pStyle.get(), requested, false);
}

// Serves a position request first, then a new style or, failing that, a new section. When a change
// has to wait, m_samplesToSwitch tells how far off it is. It expects the playing preset to have a
// style.
inline void Engine::followRequestedSection(bool part1, uint32_t mode, bool atStartOfPlay, bool barStart) noexcept
{
    auto* playing = m_pPlaying.get();
    auto* running = m_pPreset;
    auto& cursor = m_cursor;
    // A request waits while a style switch is pending, as its tick would be applied to the style
    // about to be left.
    if (playing->m_positionRequest >= 0 && running->m_pStyle == playing->m_pStyle)
    {
        releaseNotes(playing->m_pStyle.get());
        cursor.set((unsigned) playing->m_positionRequest);
        refreshPosition();
        (part1 ? m_jumped.second : m_jumped.first) = true;
        // Cleared so that the jump happens once.
        playing->m_positionRequest = -1;
        if (cursor.m_pSection != nullptr)
            takeSection(playing->m_pStyle.get(), cursor.m_pSection, true);
    }
    if (running->m_pStyle != nullptr && running->m_pStyle != playing->m_pStyle && running->m_pSection != nullptr)
    {
        if (atStartOfPlay || barStart)
            takeSection(running->m_pStyle.get(), running->m_pSection, false);
        else
            m_samplesToSwitch = samplesTo(ticksToBarEnd());
    }
    else if (running->m_pSection != nullptr && running->m_pSection != playing->m_pSection)
    {
        auto const* requested = running->m_pSection;
        auto const isFill = requested->m_kind == 200;
        // A fill may also enter at a section point inside the bar. A slave clock with song
        // positions switches in the first frame that sees the request; other sections wait for the
        // bar line.
        if (atStartOfPlay || barStart || (cursor.m_sectionPoint.m_hit && isFill) || mode == (CLOCK_SLAVE | CLOCK_SPP))
            leaveSectionFor(requested);
        else if (isFill)
        {
            // With this setting at 1 the distance runs to the next beat: 120 ticks into a beat of
            // 480 leaves 360. With other values no distance is reported for a fill.
            if (Settings::getInt(Settings::Id::arranger_style_section_precision) == 1)
                m_samplesToSwitch = samplesTo(cursor.m_ticksPerBeat - cursor.m_posInBeat);
        }
        else
            m_samplesToSwitch = samplesTo(ticksToBarEnd());
    }
    else if (playing->m_pSection != nullptr
             && (playing->m_pSection->m_pSuccessor != nullptr
                 || (playing->m_pSection->m_flags & Style::Section::FLAG_PREVIOUS) != 0)
             && !m_pArranger->isPlayTimeline())
        m_samplesToSwitch = samplesTo(ticksToBarEnd());
}

// A slave clock's tempo comes from outside, so the requested one is ignored there. Bit 0 of
// m_flags holds a change back until a bar line or the start of play, and is cleared once a change
// has been applied.
inline void Engine::followRunningTempo(bool part1, uint32_t mode, bool atStartOfPlay, bool barStart) noexcept
{
    auto* playing = m_pPlaying.get();
    auto* running = m_pPreset;
    auto& cursor = m_cursor;
    if ((mode & CLOCK_SLAVE) == 0 && running->m_tempo > 0 && running->m_tempo != playing->m_tempo
        && ((m_flags & 1) == 0 || atStartOfPlay || barStart))
    {
        playing->m_tempo = running->m_tempo;
        if ((mode & CLOCK_AUDIO) != 0)
        {
            if (cursor.m_pImpl != nullptr)
            {
                auto const before = cursor.getIncrement();
                cursor.m_pImpl->setTempo((unsigned) playing->m_tempo);
                // The second part of a split block keeps its samples: its ticks follow the new tempo.
                auto const after = cursor.getIncrement();
                if (part1 && before > 0.0 && after != before)
                {
                    // Suppose the increment falls from 20 to 15 ticks: the ratio is 0.75, and a
                    // remainder of 8 ticks becomes 6. Frame and echo shrink alike, so they still
                    // end on the same sample.
                    auto const ratio = after / before;
                    cursor.m_remainder *= ratio;
                    cursor.m_frameEnd = cursor.m_frameStart + (cursor.m_frameEnd - cursor.m_frameStart) * ratio;
                    cursor.m_echoEnd = cursor.m_echoStart + (cursor.m_echoEnd - cursor.m_echoStart) * ratio;
                }
            }
        }
        else if (m_pMidiClock != nullptr)
            m_pMidiClock->setTempo(playing->m_tempo);
        m_flags &= ~1u;
    }
    m_position.setBpm(playing->m_tempo);
    (part1 ? m_tempo.second : m_tempo.first) = playing->m_tempo;
}

// True means that the count-in uses up the frame; false means that it has just ended and the
// caller plays this same frame. A count of 4 clicks on four beats while it falls to 0, and the
// fifth beat ends it and starts the song.
inline bool Engine::stepCountIn(bool beatStart) noexcept
{
    auto* playing = m_pPlaying.get();
    auto* running = m_pPreset;
    auto& cursor = m_cursor;
    // With the metronome off in the preset, its source is opened for the count-in and bypassed
    // again when that ends.
    if (!running->m_metronome)
        setMetronomeBypass(false);
    if (!beatStart)
        return true;
    if (m_countIn.load() > 0)
    {
        outputMetronome(cursor.m_beat == 0);
        m_countIn.fetch_sub(1);
        return true;
    }
    if (!running->m_metronome)
        setMetronomeBypass(true);
    m_countIn = -1;
    cursor.m_totalTicks = 0;
    // The count-in ends on a beat, often in the second frame of a block: the rest of
    // the block must still be walked, or the song's timeline starts up to a block early.
    auto const saved = cursor.m_frameRange;
    auto const remainder = cursor.m_remainder;
    cursor.set(cursor.m_startTick);
    cursor.m_frameRange = saved;
    cursor.m_remainder = remainder;
    // The cursor went back to the start tick, so the tracks' iterators must go back as well. No
    // echo can sound at the start.
    for (auto* track : playing->m_pStyle->m_tracks)
        resetTrackIterators(track, cursor.m_pSection, nullptr, true);
    cursor.m_totalTicks = 0;
    return false;
}

// Handles one frame and returns false when the cursor must not advance. Section and style come
// before tempo, chord and events, so that the events are read from the section that is to sound in
// this frame.
bool Engine::process() noexcept
{
    auto* playing = m_pPlaying.get();
    auto* running = m_pPreset;
    if (playing == nullptr || running == nullptr)
        return false;
    auto& cursor = m_cursor;
    auto const part1 = cursor.m_frameRange.getStart() != 0;

    if (!part1)
        sendPedals();
    if (!m_pArranger->trySwitchSuccessor() || !m_pArranger->applyInstructions())
        return false;

    auto const mode = m_pMidiClock != nullptr ? m_pMidiClock->mode() : CLOCK_AUDIO;
    // Both are taken before a switch can reset the cursor: they describe the frame as it was
    // entered and decide whether the switch may happen now.
    auto const atStartOfPlay = cursor.m_totalTicks == 0.0;
    auto const barStart = atBarStart();

    if (playing->m_pStyle == nullptr)
    {
        if (running->m_pStyle == nullptr || running->m_pSection == nullptr)
        {
            // With neither a playing nor a requested style there is nothing to play, so the
            // arranger is stopped.
            m_pArranger->stop();
            return false;
        }
        takeSection(running->m_pStyle.get(), running->m_pSection, false);
    }
    else
        followRequestedSection(part1, mode, atStartOfPlay, barStart);

    if (cursor.m_pSection != nullptr)
    {
        // Each part of a split block keeps its own section bounds, in quarters, because the
        // section may change between the parts.
        auto const quarter = (double) cursor.ppq();
        (part1 ? m_sectionStart.second : m_sectionStart.first) = cursor.m_pSection->m_start / quarter;
        (part1 ? m_sectionEnd.second : m_sectionEnd.first) = cursor.m_pSection->m_end / quarter;
    }

    // Read here and not with the values above, since a switch or a jump may have moved the cursor
    // to another place in the beat.
    auto const beatStart = cursor.m_posInBeat == 0.0;
    if (beatStart)
    {
        playing->m_manualBass = running->m_manualBass;
        m_pArranger->updateManualBass(running);
    }

    followRunningTempo(part1, mode, atStartOfPlay, barStart);

    // A count-in still running takes the frame.
    if (m_countIn.load() >= 0 && stepCountIn(beatStart))
        return true;

    m_position.setIsPlaying(true);

    if (cursor.m_chordPoint.m_hit)
    {
        // A chord is looked at only when the cursor hits a chord point; one requested in between
        // waits for the next. If chord and key note are unchanged, the transposition alone is
        // taken over.
        auto const same = running->m_chord == playing->m_chord
                          && running->m_chord.isChord() == playing->m_chord.isChord()
                          && running->m_keyNote == playing->m_keyNote;
        if (same)
            playing->m_transposition = running->m_transposition;
        else
            trySwitchChord();
        (part1 ? m_chord.second : m_chord.first) = playing->m_chord;
    }

    if (beatStart)
    {
        // Taken at the start of a beat, so switching it on or off never produces a click between
        // beats.
        playing->m_metronome = running->m_metronome;
        if (playing->m_metronome)
            outputMetronome(cursor.m_beat == 0);
    }

    if (playing->m_pStyle != nullptr)
        playFrame();

    if (auto* midi = MidiEngine::instance())
        midi->endFrame(cursor.getIncrement());
    return true;
}

// Sends the events of one frame. What has to end comes first, the finished echo and then the
// section that came round, before the iterators are reset and new events are read; otherwise an
// ending could cut off a note just begun.
void Engine::playFrame()
{
    auto* playing = m_pPlaying.get();
    auto& cursor = m_cursor;
    auto const* section = playing->m_pSection;
    if (section == nullptr)
        return;
    auto const tps = oneSample();
    auto const atStart = std::abs(cursor.m_frameStart - section->m_start) <= tps && cursor.m_posInBeat == 0.0;
    auto const* chord = playing->m_chord.isChord() ? &playing->m_chord : nullptr;

    if (m_echoActive && cursor.m_echoLoops > 0)
    {
        // The echo has played once: what ends on its last tick ends now.
        auto const sample = cursor.m_frameRange.getStart();
        EndSectionFrame frame(section, m_pPlayingEcho, sample);
        for (auto* track : playing->m_pStyle->m_tracks)
        {
            auto const index = (size_t) track->m_index;
            if (index >= m_pEventsState->m_channels.size() || track->m_ppEcho == nullptr)
                continue;
            FrameEventsProcessor processor(*this, index, isMuted(track, chord));
            processor.m_sample = sample;
            TrackEventsIterator iterator(*this, frame, track, TrackEventsIterator::MODE_ECHO);
            processFrameEvents(track, processor, iterator);
        }
        // m_pPlayingEcho is kept on purpose: the block below starts the echo again from it when
        // the section comes round.
        m_echoActive = false;
        cursor.m_pEcho = nullptr;
    }
    // A loop count above 0 tells a section that came round from one just entered; on entry
    // leaveSectionFor() has dealt with the old section's ending.
    if (atStart && cursor.m_loops > 0)
    {
        for (auto* track : playing->m_pStyle->m_tracks)
            processEndSectionEventsOff(track, section, isMuted(track, chord));
        // After its first pass the section's own echo replaces that of the section before. Later
        // passes find it already set.
        if (cursor.m_loops == 1)
            m_pPlayingEcho = section->m_pEcho.get();
        m_echoActive = m_pPlayingEcho != nullptr;
        if (m_echoActive)
        {
            cursor.m_echoStart = m_pPlayingEcho->m_start;
            cursor.m_echoEnd = cursor.m_echoStart + (cursor.m_frameEnd - cursor.m_frameStart);
            cursor.m_echoLoops = 0;
        }
        cursor.m_pEcho = m_echoActive ? m_pPlayingEcho : nullptr;
    }

    auto const* echo = m_echoActive ? m_pPlayingEcho : nullptr;
    DefaultFrame frame(*this, section, echo);
    auto const mode = TrackEventsIterator::MODE_MAIN | (echo != nullptr ? TrackEventsIterator::MODE_ECHO : 0);
    for (auto* track : playing->m_pStyle->m_tracks)
    {
        auto const index = (size_t) track->m_index;
        if (index >= m_pEventsState->m_channels.size())
            continue;
        // The iterators stand at the end after a pass and must be rewound before this frame's
        // events are read.
        if (atStart)
        {
            frame.reset(track, track->m_ppMain, track->m_ppEcho, true);
            m_pEventsState->m_crossing[index] = 0;
        }
        FrameEventsProcessor processor(*this, index, isMuted(track, chord));
        TrackEventsIterator iterator(*this, frame, track, mode);
        processFrameEvents(track, processor, iterator);
    }
}

//==============================================================================
// Instruction state

void Engine::onCursorChanged(Cursor const* cursor)
{
    // Brings the sounding style's tracks in line with the cursor's instructions. The time
    // signature is set on each call; the rest runs only after a change. Values already sent are
    // remembered per channel, so that a track gets just what differs.
    auto const& instructions = cursor->m_instructions;
    m_position.setTimeSignature(juce::AudioPlayHead::TimeSignature { instructions.m_timeSignature.m_numerator,
                                                                     instructions.m_timeSignature.m_denominator });
    if (!instructions.m_changed)
        return;
    auto const mode = m_pMidiClock != nullptr ? m_pMidiClock->mode() : CLOCK_AUDIO;
    if (instructions.m_tempoChanged && (mode & CLOCK_SLAVE) == 0 && m_pArranger != nullptr)
        m_pArranger->onCursorTempoChanged(instructions.m_tempo);
    if (m_channelCache == nullptr)
        return;
    // Values remembered from another set of instructions say nothing about this one, so they are
    // cleared and the allowed ones go out anew.
    if (m_channelCache->instructions != instructions.instructions())
    {
        m_channelCache->instructions = instructions.instructions();
        std::fill(m_channelCache->channels.begin(), m_channelCache->channels.end(), InstructionsIterator::Channel {});
    }
    // While a style switch waits, the style that sounds is the one to set up.
    auto playing = m_pPlaying.get();
    Style* style = playing != nullptr && playing->m_pStyle != nullptr ? playing->m_pStyle.get()
                   : m_pPreset != nullptr                             ? m_pPreset->m_pStyle.get()
                                                                      : nullptr;
    if (style == nullptr || cursor->m_pStyle != style)
        return;

    // The banks stand before the program because a MIDI program change uses the bank selected
    // before it. The second number is the id the event filter is asked about.
    static constexpr std::pair<InstructionsIterator::Value, int> kinds[] = {
        { InstructionsIterator::BANK_MSB, 137 },    { InstructionsIterator::BANK_LSB, 138 },
        { InstructionsIterator::PROGRAM, 131 },     { InstructionsIterator::VOLUME, 132 },
        { InstructionsIterator::EXPRESSION, 133 },  { InstructionsIterator::PAN, 134 },
        { InstructionsIterator::PITCH_WHEEL, 135 }, { InstructionsIterator::MODULATION, 136 },
        { InstructionsIterator::REVERB1, 139 },     { InstructionsIterator::REVERB2, 140 },
        { InstructionsIterator::CHORUS, 141 },      { InstructionsIterator::DELAY, 142 },
    };
    for (auto* track : style->m_tracks)
    {
        auto const& state = track->instructionState(instructions);
        if (!state.m_changed)
            continue;
        // Channels outside 0 to 16 use the nearest end, which keeps the index within the cache.
        auto& cache = m_channelCache->channels[(size_t) juce::jlimit(0, 16, track->m_channel)];
        // The track's own filter comes first, then its parent's, then the style's.
        kormi::midi::IEventsFilter const* filter = track->m_pEventsFilter.get();
        if (filter == nullptr && track->m_pParentTrack != nullptr)
            filter = track->m_pParentTrack->m_pEventsFilter.get();
        if (filter == nullptr)
            filter = &style->m_eventsFilter;
        // A bank and program change goes first to the style's pool, then to the shared
        // pool; only when neither has a route for it does the track's own instrument get it
        // (bank select included). Away from the message thread the pools only queue it.
        bool pooled = false;
        {
            // Compared before the loop below, which overwrites the cached program; afterwards a
            // change could no longer be seen.
            auto const& program = state[InstructionsIterator::PROGRAM];
            auto const& cachedProgram = cache.m_slots[(size_t) InstructionsIterator::PROGRAM];
            if (filter->allows(131)
                && !(cachedProgram.m_pEvent == program.m_pEvent && cachedProgram.m_value == program.m_value
                     && cachedProgram.m_changed))
            {
                kormi::midi::InstrumentChange const change { state[InstructionsIterator::BANK_MSB].m_value & 127,
                                                             state[InstructionsIterator::BANK_LSB].m_value & 127,
                                                             program.m_value & 127 };
                auto* source = track->soundingTrack();
                auto* stylePool = style->m_spMemoryPool.get();
                auto* shared = MemoryPool::Shared::instance();
                pooled = (stylePool != nullptr && stylePool->setInstrument(source, change))
                         || (shared != nullptr && shared->setInstrument(source, change));
            }
        }
        for (auto const& [kind, id] : kinds)
        {
            auto const& slot = state[kind];
            auto& cached = cache.m_slots[(size_t) kind];
            // The event is compared as well as the value, so the same value from a different event
            // is sent again. A fresh cache entry is not marked as changed, which lets a first
            // value through even if it equals the default.
            if (!filter->allows(id)
                || (cached.m_pEvent == slot.m_pEvent && cached.m_value == slot.m_value && cached.m_changed))
                continue;
            cached = slot;
            cached.m_changed = true;
            auto const v = slot.m_value;
            switch (kind)
            {
                case InstructionsIterator::BANK_MSB:
                    if (!pooled)
                        track->send(juce::MidiMessage::controllerEvent(1, 0, v & 127), 0);
                    break;
                case InstructionsIterator::BANK_LSB:
                    if (!pooled)
                        track->send(juce::MidiMessage::controllerEvent(1, 32, v & 127), 0);
                    break;
                case InstructionsIterator::PROGRAM:
                    if (!pooled)
                        track->send(juce::MidiMessage::programChange(1, v & 127), 0);
                    break;
                case InstructionsIterator::VOLUME:
                    // Volume and pan act on the track's mixer and are not sent as MIDI
                    // controllers.
                    setMixerValue(style, track, AudioSource::Property::gain, volumeGain(v));
                    break;
                case InstructionsIterator::EXPRESSION:
                    track->send(juce::MidiMessage::controllerEvent(1, 11, v & 127), 0);
                    break;
                case InstructionsIterator::PAN:
                    // 64 is the centre and gives 0.0, 127 gives 1.0. A value of 0 would give about
                    // -1.016, so the result is limited.
                    setMixerValue(style, track, AudioSource::Property::pan,
                                  juce::jlimit(-1.0f, 1.0f, (float) (v - 64) / 63.0f));
                    break;
                case InstructionsIterator::PITCH_WHEEL:
                    // The pitch wheel has 14 bits and rests at 8192, so it is limited here and not
                    // masked to 7 bits.
                    track->send(juce::MidiMessage::pitchWheel(1, juce::jlimit(0, 16383, v)), 0);
                    break;
                case InstructionsIterator::MODULATION:
                    track->send(juce::MidiMessage::controllerEvent(1, 1, v & 127), 0);
                    break;
                case InstructionsIterator::REVERB1:
                case InstructionsIterator::REVERB2:
                case InstructionsIterator::CHORUS:
                case InstructionsIterator::DELAY:
                    // Relies on the four effect values being consecutive: REVERB1 gives slot 0 and
                    // DELAY slot 3.
                    setSendLevel(style, track, kind - InstructionsIterator::REVERB1, v);
                    break;
                // These are not in the table above; they are listed so that the switch names each
                // enumerator without a default.
                case InstructionsIterator::TEMPO:
                case InstructionsIterator::TIME_SIGNATURE:
                case InstructionsIterator::KEY_SIGNATURE:
                case InstructionsIterator::VALUES_COUNT: break;
            }
        }
    }
}
} // namespace vantelo
