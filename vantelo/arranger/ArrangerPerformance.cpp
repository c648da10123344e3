// The arranger's chord, key note, tempo, performance switches, MIDI clock callbacks,
// manual bass, percussion query and MIDI panic.

#include "vantelo/arranger/Arranger.h"

#include "vantelo/arranger/Debug.h"
#include "vantelo/arranger/ArrangerClock.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/audio/MetronomeAudioSource.h"
#include "vantelo/arranger/control/MidiControllerFunctional.h"
#include "vantelo/midi/MidiEngine.h"
#include "vantelo/audio/VInstrument.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/CASM.h"
#include "vantelo/style/Track.h"

#include <spdlog/spdlog.h>

#include <cmath>

namespace vantelo
{
namespace
{
using arranger_detail::clockMode;

// Turns live input, such as detected chords, taps, switch toggles and an external MIDI clock, into
// state of the running preset and tells the listeners about it. Setters like setChord and
// setTransposition drop an unchanged value, store a new one under the audio block lock and notify
// once the lock's scope has closed. Work that needs the message thread is not done where the need
// is noticed: updateManualBass raises a flag, and applyClockRequests later takes the flags and
// does the work. An m_state of 1 means stopped.
bool isSlave()
{
    return (clockMode() & MidiClock::SLAVE) != 0;
}

/** The empty chord the arranger sets itself: root 24, no bass, no type. */
Chord emptyChord()
{
    return Chord(Note(24), nullptr);
}

/** Equal for the arranger: root pitch class, the same chord type, the same bass note number (or none). */
bool sameChord(Chord const& a, Chord const& b)
{
    if (a.m_root.pitchClass() != b.m_root.pitchClass() || a.m_pScale != b.m_pScale || a.m_hasBass != b.m_hasBass)
        return false;
    // Roots compare by pitch class but basses by full number: roots 48 and 60 are the same chord,
    // while basses 40 and 52 make two different ones.
    return !a.m_hasBass || a.m_bass.m_number == b.m_bass.m_number;
}

using arranger_detail::bpmOfTempoEvent;

// Without a message manager, or already on its thread, the work is finished when this returns.
// Otherwise it is posted and runs later, so whatever it captured has to live until then.
template <class Work>
void onMessageThreadOrNow(Work&& work)
{
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages == nullptr || messages->isThisTheMessageThread())
        work();
    else
        juce::MessageManager::callAsync(std::forward<Work>(work));
}
} // namespace

//==============================================================================
// Chords

void Arranger::onChordDetect(Chord const& chord, size_t keys)
{
    if ((m_playFlags.load() & PLAY_OWN_CHORD) != 0)
        return;
    auto& preset = *m_spPreset;
    // With the engine started, keys that form no chord are ignored while they are held or the
    // chords are locked, so the last valid chord goes on. Once the keys are released with the lock
    // off, the non-chord passes and clears it. The setting can turn this filter off.
    if (Engine::m_startedRefs.load() >= 1 && !chord.isChord()
        && Settings::getBool(Settings::Id::chord_seek_preserve_valid_v2) && (keys != 0 || preset.m_chordsLocked))
        return;
    // In these two modes the left hand selects no chords. This also skips syncroStart() below,
    // which is why onChordStateChanged() calls it instead.
    if (preset.m_percussionOnly || preset.m_manualBass)
        return;
    setChord(chord);
    syncroStart(chord.isChord());
}

void Arranger::onChordStateChanged(size_t const& keys)
{
    m_keysHeld.store(keys);
    auto const& preset = *m_spPreset;
    if (keys == 0)
    {
        if (m_state.load() != 1 && (preset.m_syncro & SYNCRO_STOP) != 0)
            stop();
        return;
    }
    // A count of one is enough here: these modes form no chord, so true stands in for the test
    // that onChordDetect() would make.
    if (keys == 1 && m_state.load() == 1 && (preset.m_percussionOnly || preset.m_manualBass))
        syncroStart(true);
}

void Arranger::syncroStart(bool realChord)
{
    // A timer that is already running is left alone: further notes within the 10 ms neither
    // restart nor delay the pending start.
    if ((m_spPreset->m_syncro & SYNCRO_START) != 0 && realChord && !m_syncroTimer.isTimerRunning())
        m_syncroTimer.startTimer(10);
}

void Arranger::setChord(Chord const& chord)
{
    auto& preset = *m_spPreset;
    if (sameChord(chord, preset.m_chord))
        return;
    {
        // One value for the engine: never a new root with the old type.
        AudioSource::AudioBlock::Lock lock(true);
        preset.setChord(chord);
    }
    notify([&](Listener* l) { l->onChordChanged(chord); });
    // The chord lines need the debug marker the engine singleton keeps as well.
    if (debugLog() && Highlander<Debug>::instance() != nullptr)
    {
        if (chord.isChord())
            spdlog::debug("Chord set to {}", chord.toString().toStdString());
        else
            spdlog::debug("Chord set to nothing");
    }
}

void Arranger::setKeyNote(CTA::KeyNote const& keyNote)
{
    auto& preset = *m_spPreset;
    if (preset.m_keyNote == keyNote)
        return;
    {
        AudioSource::AudioBlock::Lock lock(true);
        // Assigning through Note& copies the note part alone, so the direction needs its own line.
        // One lock covers both, which keeps the engine from pairing the new note with the old
        // direction.
        static_cast<Note&>(preset.m_keyNote) = keyNote;
        preset.m_keyNote.m_direction = keyNote.m_direction;
    }
    notify([&](Listener* l) { l->onKeyNoteChanged(preset.m_keyNote); });
    if (debugLog())
    {
        spdlog::debug("Key note set to {} with direction {}", keyNote.toString().toStdString(),
                      CTA::KeyNote::directionName(keyNote.m_direction));
    }
}

//==============================================================================
// Tempo

bool Arranger::tempoLockApplies(bool playing) const
{
    auto const v = Settings::getInt(Settings::Id::tempo_lock);
    // The value 1 switches the lock on, 2 makes it count while stopped and 4 while playing. A
    // setting of 5 therefore locks a playing arranger and leaves a stopped one free, and 6 locks
    // nothing.
    return (v & 1) != 0 && (v & (playing ? 4 : 2)) != 0;
}

bool Arranger::isTempoLockApplied() const
{
    return tempoLockApplies(m_state.load() != 1);
}

bool Arranger::setTempo(int bpm, bool atBar)
{
    auto& preset = *m_spPreset;
    if (bpm == preset.m_tempo)
        return true;
    if (isSlave())
    {
        spdlog::error("Midi Clock (Slave): {}", "Cannot set tempo");
        return false;
    }
    {
        AudioSource::AudioBlock::Lock lock(true);
        if (atBar)
            m_pEngine->m_flags |= 1u;
        else
            m_pEngine->m_flags &= ~1u;
        preset.m_tempo = bpm;
        if (m_state.load() == 1)
            m_pEngine->m_position.setBpm(bpm);
        // The ratio keeps the player's tempo relative to the style's: 120 chosen over a style
        // tempo of 100 gives 1.2, and onCursorTempoChanged() turns a later style tempo of 90 into
        // 108. Without a usable tempo event the old ratio stays.
        if (auto const style = bpmOfTempoEvent(m_pEngine->m_cursor.m_instructions.m_pTempo); style > 0)
            m_tempoRatio = (float) bpm / (float) style;
    }
    notify([bpm](Listener* l) { l->onTempoChanged(bpm); });
    if (debugLog())
        spdlog::debug("Tempo set to {}", bpm);
    return true;
}

void Arranger::onCursorTempoChanged(int bpm)
{
    auto const tempo = (int) std::lround(m_tempoRatio * (float) bpm);
    auto const playing = m_state.load() != 1;
    if (!tempoLockApplies(playing))
        setTempo(tempo, false);
}

void Arranger::setTempoLocked(int lock, bool)
{
    // Just the lowest bit is replaced, so the choice of when the lock counts survives: 6 becomes 7
    // when locked and 6 again when unlocked.
    auto const value = (Settings::getInt(Settings::Id::tempo_lock) & ~1) | (lock & 1);
    if (auto* manager = Settings::Manager::instance())
        manager->setValue(Settings::Id::tempo_lock, value);
    notify([value](Listener* l) { l->onTempoLocked(value); });
}

// Has two uses. While something plays, a tap asks for a jump to the section's start and restarts
// the playing pads. While stopped, four taps in a row are averaged into a tempo, and playback
// starts one interval after the last.
void Arranger::tapTempoReset()
{
    if (isSlave())
    {
        spdlog::error("Midi Clock (Slave): {}", "Cannot tap tempo");
        return;
    }
    if (auto const playing = m_pEngine->playing())
    {
        if (playing->m_pSection != nullptr)
        {
            playing->m_positionRequest = playing->m_pSection->m_start;
            if (m_spPreset->m_pPads != nullptr)
                m_spPreset->m_pPads->tapTempoReset(-1);
        }
        return;
    }

    if (auto* engine = Highlander<AudioEngine>::instance())
        if (auto* metronome = engine->metronome())
            metronome->setByPass(false);
    auto& taps = m_pTapTempoReset->m_taps;
    auto const now = m_pTapTempoReset->m_now();
    auto const d = (int) m_pEngine->m_cursor.m_instructions.m_timeSignature.m_denominator;
    auto const bpmOf = [d](double intervalMs) {
        // Two taps within a millisecond make no interval: treat it as one.
        auto const interval = juce::jmax(1.0, intervalMs);
        // One tap is one beat of the time signature's denominator and the result counts quarter
        // notes: with denominator 4, 500 ms gives 240 / 2000 * 1000 = 120, and with denominator 8,
        // 250 ms gives 120 as well.
        return (int) (240.0 / (interval * juce::jmax(1, d)) * 1000.0);
    };

    // A gap slower than 40 bpm starts a new series with this tap: with denominator 4, 2000 ms
    // gives 30 and the earlier taps are dropped.
    if (!taps.empty() && (unsigned) bpmOf((double) (int64_t) (now - taps.back())) < 40u)
        taps.clear();
    Engine::outputMetronome(taps.empty());
    taps.push_back(now);
    if (taps.size() < 4)
        return;

    // Four taps hold three intervals. Taps at 0, 500, 1010 and 1500 ms add up to 1500, so the
    // average is 500 and, with denominator 4, the tempo is 120.
    auto const average = (int) (((taps[1] - taps[0]) + (taps[2] - taps[1]) + (taps[3] - taps[2])) / 3.0);
    taps.clear();
    auto const bpm = juce::jmin(240, bpmOf((double) average));
    setTempo(bpm, false);
    // Playback starts where a fifth tap would fall. The tempo above is capped at 240, but this
    // delay is not adjusted to the cap.
    m_pTapTempoReset->startTimer(average < 2 ? 1 : average);
}

void Arranger::TapTempoReset::timerCallback()
{
    // A juce::Timer repeats until it is stopped, so without this play() would be called again
    // after each interval.
    stopTimer();
    m_arranger.play();
}

//==============================================================================
// Keyboard and switches

void Arranger::setTransposition(int const& semitones)
{
    auto& preset = *m_spPreset;
    if (semitones == preset.m_transposition)
        return;
    {
        AudioSource::AudioBlock::Lock lock(true);
        preset.m_transposition = semitones;
    }
    notify([semitones](Listener* l) { l->onTranspositionChanged(semitones); });
    if (debugLog())
        spdlog::debug("Transposition set to {}", semitones);
}

void Arranger::setOctave(int octave)
{
    if (octave == m_spPreset->m_octave)
        return;
    m_spPreset->m_octave = octave;
    notify([octave](Listener* l) { l->onOctaveChanged(octave); });
}

void Arranger::setSplitNoteNumber(int note)
{
    if (note == m_spPreset->m_splitNote)
        return;
    m_spPreset->m_splitNote = note;
    notify([note](Listener* l) { l->onSplitNoteNumberChanged(note); });
}

void Arranger::setSustainEmulation(bool playing)
{
    auto* melody = m_spPreset != nullptr ? m_spPreset->m_pMelody.get() : nullptr;
    if (melody == nullptr)
        return;
    for (auto* track : melody->m_tracks)
    {
        auto* sustain = track->m_pAutoSustain.get();
        if (sustain == nullptr)
            continue;
        auto const on = playing && (track->m_midiRange != Track::MIDI_RANGE_CHORDS || m_spPreset->m_chordsLocked);
        if (sustain->m_active && !on)
        {
            sustain->m_active = false;
            sustain->releaseNotes();
        }
        else
            sustain->m_active = on;
    }
}

void Arranger::toggleChordsLocked()
{
    auto const locked = !m_spPreset->m_chordsLocked;
    m_spPreset->m_chordsLocked = locked;
    if (auto* seeker = ChordSeeker::instance())
    {
        seeker->setChordsLocked(locked);
        auto const own = seeker->releaseDelay();
        seeker->trigger(own != -1 ? own : Settings::getInt(Settings::Id::chord_seek_note_off_delay));
    }
    // Comes after the preset's flag is set, because setSustainEmulation() reads it to decide on
    // the chord tracks.
    setSustainEmulation(m_state.load() != 1);
    notify([locked](Listener* l) { l->onChordsLockedChanged(locked); });
}

void Arranger::togglePercussionOnly()
{
    auto const on = !m_spPreset->m_percussionOnly;
    m_spPreset->m_percussionOnly = on;
    // onChordDetect() ignores chords in this mode, so the last one would stay in the preset if it
    // were not cleared here. Switching the mode off leaves the empty chord until the next
    // detection.
    if (on)
        setChord(emptyChord());
    notify([on](Listener* l) { l->onPercussionOnlyChanged(on); });
}

void Arranger::toggleManualBass()
{
    auto const on = !m_spPreset->m_manualBass;
    m_spPreset->m_manualBass = on;
    // When stopped, the binding changes at once. During play it is left to updateManualBass(),
    // which sees that the recorded style no longer matches and raises a request.
    if (m_state.load() == 1)
        bindManualBass(m_spPreset.get());
    notify([on](Listener* l) { l->onManualBassChanged(on); });
}

void Arranger::toggleSemiBar()
{
    auto const on = !m_spPreset->m_semiBar;
    m_spPreset->m_semiBar = on;
    notify([on](Listener* l) { l->onSemiBarChanged(on); });
}

void Arranger::toggleSyncro(unsigned bits)
{
    auto& syncro = m_spPreset->m_syncro;
    // The bits are handled as one group: if any of them is set, all of them are cleared, so
    // toggling two bits of which one is set leaves neither.
    if ((syncro & (int) bits) != 0)
        syncro &= ~(int) bits;
    else
        syncro |= (int) bits;
    auto const value = (unsigned) syncro;
    notify([value](Listener* l) { l->onSyncroChanged(value); });
}

void Arranger::setMetronome(bool on)
{
    if (on == m_spPreset->m_metronome)
        return;
    {
        AudioSource::AudioBlock::Lock lock(true);
        m_spPreset->m_metronome = on;
    }
    if (auto* engine = Highlander<AudioEngine>::instance())
        if (auto* metronome = engine->metronome())
            metronome->setByPass(!on);
    notify([on](Listener* l) { l->onMetronomeChanged(on); });
}

void Arranger::setPattern(std::shared_ptr<Pattern> pattern)
{
    if (auto* seeker = ChordSeeker::instance())
        seeker->setPattern(pattern);
    notify([&](Listener* l) { l->onPatternChanged(pattern); });
}

void Arranger::setLyrics(juce::File const& file)
{
    if (m_spPreset == nullptr)
        return;
    m_spPreset->m_lyrics = file;
    notify([&file](Listener* l) { l->onLyricsChanged(file); });
}

//==============================================================================
// Manual bass and percussion

void Arranger::updateManualBass(Preset* preset)
{
    if (preset == nullptr)
        return;
    // The wanted state is reduced to one pointer, the style to bind or null for off, and compared
    // with what bindManualBass() last recorded. Equal pointers mean there is nothing to do, so no
    // request is raised.
    Style const* const wanted = preset->m_manualBass ? preset->m_pStyle.get() : nullptr;
    if (wanted != m_manualBassFor.load())
    {
        m_manualBassRequest.store(true);
        kormi::MessageThreadWake::wake();
    }
}

// Mirrors what applyClockRequests() takes, without consuming anything. A new kind of request has
// to be added to both, or it waits unnoticed.
bool Arranger::clockRequestsWaiting() const noexcept
{
    return m_spPreset != nullptr
           && (m_styleNotice.load() || m_sectionNotice.load() || m_stylePresetRequest.load() != -1
               || m_manualBassRequest.load() || (m_pEngine != nullptr && m_pEngine->hasAnnouncement()));
}

void Arranger::applyClockRequests()
{
    if (m_spPreset == nullptr)
        return;
    // The flag is taken before the style is read, so a change that arrives during the notification
    // raises it again and is reported by the next call.
    if (m_styleNotice.exchange(false))
    {
        std::shared_ptr<Style> style;
        {
            AudioSource::AudioBlock::Lock lock(true);
            // The copied pointer keeps the style alive while the listeners use it, even if the
            // clock thread replaces the preset's style meanwhile.
            style = m_spPreset->m_pStyle;
        }
        notify([&](Listener* l) { l->onStyleChanged(style); });
    }
    if (m_sectionNotice.exchange(false))
    {
        Style::Section const* section = nullptr;
        {
            AudioSource::AudioBlock::Lock lock(true);
            section = m_spPreset->m_pSection;
        }
        notify([&](Listener* l) { l->onSectionChanged(section); });
    }
    if (auto const preset = m_stylePresetRequest.exchange(-1); preset != -1)
        if (auto* selection = MidiController::Functional::ISelection::m_pInstance.load())
            selection->selectStylePreset(preset);
    if (m_manualBassRequest.exchange(false))
        bindManualBass(m_spPreset.get());
    if (m_pEngine != nullptr)
        m_pEngine->announceByPass();
}

void Arranger::publishManualBass(std::shared_ptr<ManualBass> binding)
{
    std::atomic_store(&m_spManualBass, std::move(binding));
}

// Brings the bass binding in line with the preset: finds the style's bass track and publishes it,
// or withdraws the binding when manual bass is off. m_manualBassFor records the style this was
// done for.
void Arranger::bindManualBass(Preset* preset)
{
    if (preset == nullptr)
        return;
    // A song's style change assigns the running style on the clock thread, under the block lock.
    std::shared_ptr<Style> style;
    bool on = false;
    {
        AudioSource::AudioBlock::Lock lock(true);
        style = preset->m_pStyle;
        on = preset->m_manualBass;
    }
    auto* left = preset->m_pMelody != nullptr ? preset->m_pMelody->track(0) : nullptr;
    if (left == nullptr && m_spPreset->m_pMelody != nullptr)
        left = m_spPreset->m_pMelody->track(0);
    auto const leftChanged = [left] {
        if (left == nullptr)
            return;
        left->notifyChanged(AudioSource::Property::program);
    };

    auto const current = manualBass();
    if (!on)
    {
        m_manualBassFor.store(nullptr);
        if (current != nullptr)
        {
            if (auto* track = current->m_pTrack)
                if (auto const& instrument = track->getInstrument())
                    instrument->releaseEvents(0);
            publishManualBass(nullptr);
            leftChanged();
        }
        return;
    }
    // A missing binding counts as done too: the style was searched before and no bass track was
    // found. Without this, such a style would be searched again on each call.
    if (m_manualBassFor.load() == style.get() && (current == nullptr || current->m_spStyle == style))
        return;
    m_manualBassFor.store(style.get());

    if (auto* seeker = ChordSeeker::instance())
        seeker->removeAll();
    setChord(emptyChord());

    Track* bass = nullptr;
    if (style != nullptr)
    {
        for (auto* track : style->m_tracks)
            if (auto const* rule = track->getCTA(nullptr); rule != nullptr && rule->m_kind == CTA::KIND_BASS)
            {
                bass = track;
                break;
            }
        if (bass == nullptr)
            for (auto* track : style->m_tracks)
                if (track->getName().containsIgnoreCase("bass"))
                {
                    bass = track;
                    break;
                }
        if (bass != nullptr && bass->m_pParentTrack != nullptr)
            bass = bass->m_pParentTrack;
    }
    if (bass == nullptr)
    {
        publishManualBass(nullptr);
        return;
    }
    auto binding = std::make_shared<ManualBass>();
    // The binding shares ownership of the style that the raw track pointer comes from, so a style
    // change cannot free that style while the binding lives.
    binding->m_spStyle = style;
    binding->m_pTrack = bass;
    publishManualBass(std::move(binding));
    leftChanged();
    if (left != nullptr)
        if (auto const& instrument = left->getInstrument())
            instrument->releaseEvents(0);
}

bool Arranger::isPercussionCallback(VInstrument* instrument)
{
    auto const playing = m_pEngine != nullptr ? m_pEngine->playing() : nullptr;
    auto const style = playing != nullptr && playing->m_pStyle != nullptr ? playing->m_pStyle : m_spPreset->m_pStyle;
    if (style == nullptr || instrument == nullptr)
        return false;
    auto const* track = dynamic_cast<Track const*>(instrument->getSource());
    if (track == nullptr)
        return false;
    if (auto const* table = style->ctab(nullptr, track))
        return table->destination == 8 || table->destination == 9;
    return track->m_channel == 10;
}

//==============================================================================
// MIDI panic

void Arranger::midiPanic()
{
    // The automatic sustain is switched off before the note-offs go out and comes back at the end
    // for just the tracks that had it on, so a panic does not change the player's setup.
    onMessageThreadOrNow([this] {
        std::vector<Track*> sustained;
        if (auto* melody = m_spPreset->m_pMelody.get())
            for (auto* track : melody->m_tracks)
                if (auto* sustain = track->m_pAutoSustain.get(); sustain != nullptr && sustain->m_active)
                {
                    sustain->m_active = false;
                    sustain->releaseNotes();
                    sustained.push_back(track);
                }

        if (auto* midi = MidiEngine::instance())
            for (auto* device : midi->devices())
                for (int channel = 1; channel <= 16; ++channel)
                {
                    for (int note = 0; note < 128; ++note)
                        midi->send(device, juce::MidiMessage::noteOff(channel, note, (juce::uint8) 0), 0);
                    midi->send(nullptr, juce::MidiMessage::controllerEvent(channel, 64, 0), 0);
                }

        AudioSource::AudioBlock::Lock lock(true);
        if (auto* engine = Highlander<AudioEngine>::instance())
            engine->midiPanic();
        for (auto* track : sustained)
            track->m_pAutoSustain->m_active = true;
        notify([](Listener* l) { l->onMidiPanic(); });
    });
}

//==============================================================================
// MIDI clock (following an external clock)

void Arranger::midiClockStarted()
{
    if (m_state.load() == 1)
        play();
}

void Arranger::midiClockContinue()
{
    if (m_state.load() == 1)
        play();
}

void Arranger::midiClockStopped()
{
    if (m_state.load() != 1)
        stop();
}

void Arranger::midiClockTempo(int bpm)
{
    // The clock's own tempo is written directly, because setTempo() refuses changes while an
    // external clock leads. A bpm of -1 is ignored.
    if (bpm == -1 || bpm == m_spPreset->m_tempo)
        return;
    m_spPreset->m_tempo = bpm;
    notify([bpm](Listener* l) { l->onTempoChanged(bpm); });
}

void Arranger::midiClockSPP(int position)
{
    auto const style = m_spPreset->m_pStyle;
    if (style == nullptr)
        return;
    // A song position counts sixteenth notes, six MIDI clocks each at 24 clocks per quarter. With
    // a ppq of 480, position 8 gives 480 / 24 * 8 * 6 = 960 ticks, two quarter notes.
    auto const tick = (unsigned) (((int) (style->m_ppq / 24) * position) * 6);
    if (auto const* section = sectionAt(style.get(), tick))
    {
        setSection(section, SWITCH_NO_FOLLOW_CHECK);
        m_pEngine->setCursorPos(tick, section);
        return;
    }
    spdlog::error("Midi Clock (Slave): Failed to set SPP = {}", position);
}

int Arranger::midiClockSPP()
{
    auto const playing = m_pEngine->playing();
    auto const style = playing != nullptr && playing->m_pStyle != nullptr ? playing->m_pStyle : m_spPreset->m_pStyle;
    if (style == nullptr)
        return -1;
    auto const unit = (int64_t) (style->m_ppq / 24) * 6;
    auto const position = (int64_t) std::llround(m_pEngine->m_cursor.m_frameStart);
    // The position is defined just on sixteenth boundaries: with a ppq of 480 the unit is 120, so
    // tick 960 gives 8 and tick 970 gives -1. A ppq below 24 makes the unit 0 and is caught before
    // the division.
    if (unit <= 0 || position % unit != 0)
        return -1;
    return (int) (position / unit);
}
} // namespace vantelo
