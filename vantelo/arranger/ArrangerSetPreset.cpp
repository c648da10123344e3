// Applying a preset to the running arranger.
#include "vantelo/arranger/Arranger.h"

#include "kormi/JSON.h"
#include "kormi/midi/InstructionsIterator.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Track.h"

#include <mutex>

namespace vantelo
{
namespace
{
constexpr int kRecallKeepsGroups = 2;

/*  The style's tempo at its reference tick: the first main section's start, unless the
    events-base section comes first (its end - 1); else the first section's start.
*/
int referenceTempo(Style const& style)
{
    unsigned int tick = 0;
    for (auto const* section : style.m_sections)
    {
        if (section->m_kind == 99999)
        {
            tick = section->m_end > 0 ? section->m_end - 1 : 0;
            break;
        }
        if (section->m_kind == 100)
        {
            tick = section->m_start;
            break;
        }
    }
    bool found = false;
    for (auto const* section : style.m_sections)
        found = found || section->m_kind == 99999 || section->m_kind == 100;
    if (!found && !style.m_sections.empty())
        tick = style.m_sections.front()->m_start;
    kormi::midi::InstructionsIterator at(&style.m_instructions, tick);
    return at.m_tempo > 0 ? at.m_tempo : 120;
}

/** Whether a pad sounds or waits to start (also before its first clock step). */
bool isBusy(ArrangerPad const& pad)
{
    return pad.isSounding() || pad.hasFlag(ArrangerPad::PAD_WAITING) || pad.isStarting();
}
} // namespace

void Arranger::applyPadsOf(Preset& p, Preset& r)
{
    auto* running = r.m_pPads.get();
    auto* read = p.m_pPads.get();
    if (running == nullptr || read == nullptr)
        return;
    for (int i = 0; i < ArrangerPads::PADS; ++i)
    {
        auto* rp = running->pad(i);
        auto* pp = read->pad(i);
        if (isBusy(*rp))
        {
            rp->setFlags(0, ArrangerPad::PAD_SYNCRO);
            rp->stop();
        }
        auto const type = pp->m_type.load();
        auto const prepared = rp->isPrepared();
        if (type == ArrangerPad::KEEP)
        {
            // The running pad already holds the file.
        }
        else if (type == ArrangerPad::EMPTY)
            rp->deassign();
        else if (type == ArrangerPad::AUDIO)
        {
            if (rp->m_spTransport != nullptr)
                rp->deassign();
            auto transport = pp->m_spTransport;
            if (transport != nullptr)
            {
                transport->removeChangeListener(pp);
                if (prepared)
                    transport->prepareToPlay(rp->getBlockSize(), rp->getSampleRate());
            }
            std::shared_ptr<juce::AudioTransportSource> old;
            std::shared_ptr<IArranger::Preset> oldPreset;
            {
                AudioSource::AudioBlock::Lock lock(prepared);
                rp->m_spReaderSource = pp->m_spReaderSource;
                old = std::exchange(rp->m_spTransport, transport);
                oldPreset = std::move(rp->m_spPreset);
                rp->m_spPreset.reset();
            }
            if (transport != nullptr)
                transport->addChangeListener(rp);
            rp->setType(ArrangerPad::AUDIO);
            rp->m_file = pp->m_file;
            rp->setFlags(0, ArrangerPad::PAD_PLAYING | ArrangerPad::PAD_WAITING | ArrangerPad::PAD_WAIT_BAR);
        }
        else
        {
            if (rp->m_type.load() == ArrangerPad::AUDIO)
                rp->deassign();
            std::shared_ptr<IArranger::Preset> old;
            {
                AudioSource::AudioBlock::Lock lock(prepared);
                old = std::move(rp->m_spPreset);
                rp->m_spPreset.reset();
            }
            old.reset();
            rp->m_pEngine = std::make_unique<IArranger::Engine>();
            auto const& preset = pp->m_spPreset;
            if (prepared && preset != nullptr && preset->m_pStyle != nullptr && !preset->m_pStyle->isPrepared())
                rp->prepareStyle(*preset->m_pStyle, rp->getBlockSize(), rp->getSampleRate());
            {
                AudioSource::AudioBlock::Lock lock(prepared);
                rp->m_spPreset = preset;
            }
            rp->m_pEngine->initialise(rp, m_pAudioClock);
            rp->setType(ArrangerPad::MIDI);
            rp->m_file = pp->m_file;
            rp->setFlags(ArrangerPad::PAD_SYNC_CURSOR,
                         ArrangerPad::PAD_PLAYING | ArrangerPad::PAD_WAITING | ArrangerPad::PAD_WAIT_BAR);
        }
        if (type != ArrangerPad::KEEP && type != ArrangerPad::EMPTY)
            rp->setName(pp->getName());
        if (rp->m_type.load() == ArrangerPad::EMPTY)
            running->notifyDeassigned(rp);
        else
            running->notifyAssigned(rp);
    }
}

namespace
{
using Preset = IArranger::Preset;

/** Without pads of its own or its style's, a preset empties the pads where the settings say so. */
void clearPadsOnRecall(Preset& r)
{
    if ((Settings::getInt(Settings::Id::pads_serialization) & 1) != 0 && r.m_pPads != nullptr)
        for (auto* pad : r.m_pPads->m_pads)
        {
            pad->deassign();
            r.m_pPads->notifyDeassigned(pad);
        }
}

/** The pads group's strip (unless the groups are kept) and each pad's. */
void applyPadsStrips(Preset const& p, Preset& r, bool keepGroups)
{
    if (!keepGroups)
        r.m_pPads->inherit(*p.m_pPads, true);
    for (int i = 0; i < ArrangerPads::PADS; ++i)
        r.m_pPads->pad(i)->inherit(*p.m_pPads->pad(i), false);
}

/*  The stored style strips, matched to the running style's tracks by name; the style's
    own strip from the preset, or the group snapshot when the groups are kept.
*/
void applyStyleStrips(Preset const& p, Preset& r, bool keepGroups)
{
    juce::var mixer;
    if (!kormi::parseJSON(p.m_styleMixer, mixer).wasOk())
        return;
    // A clone of another track has no strip in the preset and keeps its own (it
    // bears its source's name, whose strip is not its).
    if (auto const* sources = mixer.getProperty("sources", {}).getArray())
        for (auto* track : r.m_pStyle->m_tracks)
        {
            if (r.m_pStyle->isCloneOfATrack(*track))
                continue;
            for (auto const& element : *sources)
                if (element.getProperty("name", {}).toString() == track->getName())
                {
                    if (auto* o = element.getDynamicObject())
                        track->fromObject(*o);
                    break;
                }
        }
    if (!keepGroups)
    {
        if (auto* master = mixer.getProperty("master", {}).getDynamicObject())
            r.m_pStyle->fromObject(*master);
    }
    else if (auto* snapshot = p.m_styleMixerSnapshot.getDynamicObject())
        r.m_pStyle->fromObject(*snapshot);
}

/*  The melody strips: a track with an echo instrument waits for it (its slot holds the
    preset), the others take theirs now; the group's strip only when none waits.
*/
void applyMelodyStrips(std::shared_ptr<Preset> const& preset, Preset& r, bool keepGroups)
{
    auto const& p = *preset;
    auto& echo = *r.m_pMelody->m_pEcho;
    std::array<bool, ArrangerMelody::TRACKS> waits {};
    bool pending = false;
    {
        std::lock_guard<kormi::PIRecursiveMutex> lock(echo.m_lock);
        for (int i = 0; i < ArrangerMelody::TRACKS; ++i)
        {
            if (echo.m_echoBits.test((size_t) i))
            {
                echo.m_slots[(size_t) i] = preset;
                echo.m_spPending = preset;
                waits[(size_t) i] = true;
            }
            else
                echo.m_slots[(size_t) i].reset();
        }
        pending = echo.m_spPending != nullptr;
    }
    for (int i = 0; i < ArrangerMelody::TRACKS; ++i)
        if (!waits[(size_t) i])
            r.m_pMelody->track(i)->inherit(*p.m_pMelody->track(i), false);
    if (!pending && !keepGroups)
        r.m_pMelody->inherit(*p.m_pMelody, true);
}

/** The physical group's strip (unless the groups are kept) and each track's. */
void applyPhysicalStrips(Preset const& p, Preset& r, bool keepGroups)
{
    if (!keepGroups)
        r.m_pPhysical->inherit(*p.m_pPhysical, true);
    for (int i = 0; i < ArrangerPhysical::TRACKS; ++i)
        r.m_pPhysical->track(i)->inherit(*p.m_pPhysical->track(i), false);
}

/** The preset's return buses onto the running ones, bus by bus. */
void applyReturnStrips(Preset const& p, bool keepGroups)
{
    auto* mine = AudioSource::m_pReturns;
    auto* theirs = p.m_pMelody->returns();
    if (theirs == nullptr || theirs == mine)
        return;
    if (!keepGroups)
        mine->inherit(*theirs, true);
    auto const& buses = mine->getChildren();
    auto const& stored = theirs->getChildren();
    for (size_t i = 0; i < buses.size() && i < stored.size(); ++i)
        buses[i]->inherit(*stored[i], false);
}

/** The audio engine's root strip, when the stored one parses. */
void applyMasterStrip(Preset const& p)
{
    if (auto* engine = Highlander<AudioEngine>::instance())
    {
        juce::var master;
        if (kormi::parseJSON(p.m_masterMixer, master).wasOk())
            if (auto* o = master.getDynamicObject())
                engine->fromObject(*o);
    }
}
} // namespace

void Arranger::setPreset(std::shared_ptr<Preset> preset)
{
    if (preset == nullptr || m_spPreset == nullptr || preset == m_spPreset)
        return;
    auto& p = *preset;
    auto& r = *m_spPreset;
    auto const flags = p.m_flags;
    auto const keepGroups = (Settings::getInt(Settings::Id::preset_recall) & kRecallKeepsGroups) != 0;

    // 1. Style and section; with the same style and a successor pending, both stay.
    if ((flags & Preset::FLAG_STYLE) != 0 && (p.m_pStyle != r.m_pStyle || m_pSuccessors->next == nullptr))
        setStyle(p.m_pStyle, p.m_pSection, false);
    // The successor the preset read for its section is set only now (the style may play).
    if ((flags & Preset::FLAG_STYLE) != 0 && p.m_successorPreviousRead && p.m_pSection != nullptr
        && p.m_pStyle != nullptr && p.m_pStyle == r.m_pStyle)
    {
        AudioSource::AudioBlock::Lock lock(true);
        const_cast<Style::Section*>(p.m_pSection)->m_pSuccessor = p.m_pSuccessorPrevious;
    }

    // 2. Pads.
    auto const padsFromStyle = (p.m_padsFromStyle & 1) != 0;
    if ((flags & Preset::FLAG_PADS) == 0 && !padsFromStyle)
        clearPadsOnRecall(r);
    else
        applyPadsOf(p, r);

    // 3. Pads strips.
    if (((flags & Preset::FLAG_PADS_MIXER) != 0 || padsFromStyle) && r.m_pPads != nullptr && p.m_pPads != nullptr)
        applyPadsStrips(p, r, keepGroups);

    // 4. Tempo, at the next bar start.
    if ((flags & Preset::FLAG_TEMPO) != 0 && r.m_pStyle != nullptr)
    {
        setTempo(p.m_tempo, true);
        m_tempoRatio = (float) p.m_tempo / (float) referenceTempo(*r.m_pStyle);
    }
    // 5. to 8.
    if ((flags & Preset::FLAG_TRANSPOSITION) != 0)
        setTransposition(p.m_transposition);
    if ((flags & Preset::FLAG_KEY_NOTE) != 0)
        setKeyNote(p.m_keyNote);
    if ((flags & Preset::FLAG_SPLIT_NOTE) != 0 && p.m_splitNote != r.m_splitNote)
    {
        r.m_splitNote = p.m_splitNote;
        auto const value = r.m_splitNote;
        notify([value](Listener* l) { l->onSplitNoteNumberChanged(value); });
    }
    if ((flags & Preset::FLAG_OCTAVE) != 0 && p.m_octave != r.m_octave)
    {
        r.m_octave = p.m_octave;
        auto const value = r.m_octave;
        notify([value](Listener* l) { l->onOctaveChanged(value); });
    }

    // 9. Chord switches.
    if ((flags & Preset::FLAG_CHORDS) != 0)
    {
        if (p.m_percussionOnly != r.m_percussionOnly)
        {
            r.m_percussionOnly = !r.m_percussionOnly;
            if (r.m_percussionOnly)
                setChord(Chord(Note(24), nullptr));
            bool const value = r.m_percussionOnly;
            notify([value](Listener* l) { l->onPercussionOnlyChanged(value); });
        }
        if (p.m_chordsLocked != r.m_chordsLocked)
            toggleChordsLocked();
        if (p.m_manualBass != r.m_manualBass)
        {
            r.m_manualBass = !r.m_manualBass;
            if (!isPlaying())
                bindManualBass(&r);
            bool const value = r.m_manualBass;
            notify([value](Listener* l) { l->onManualBassChanged(value); });
        }
    }

    // 10. Lyrics: reported even when unchanged.
    if ((flags & Preset::FLAG_LYRICS) != 0)
    {
        r.m_lyrics = p.m_lyrics;
        auto const file = r.m_lyrics;
        notify([&file](Listener* l) { l->onLyricsChanged(file); });
    }

    // 11. Syncro: reported in any case.
    if ((flags & Preset::FLAG_SYNCRO) != 0)
    {
        if (r.m_syncro != p.m_syncro)
            r.m_syncro = p.m_syncro;
        auto const value = (unsigned) r.m_syncro;
        notify([value](Listener* l) { l->onSyncroChanged(value); });
    }

    // 12. Style strips.
    if ((flags & Preset::FLAG_STYLE_MIXER) != 0 && r.m_pStyle != nullptr)
        applyStyleStrips(p, r, keepGroups);

    // 13. Melody strips, held back for the tracks that have an echo instrument.
    if ((flags & Preset::FLAG_MELODY) != 0 && r.m_pMelody != nullptr && p.m_pMelody != nullptr)
        applyMelodyStrips(preset, r, keepGroups);

    // 14. Physical strips.
    if ((flags & Preset::FLAG_PHYSICAL) != 0 && r.m_pPhysical != nullptr && p.m_pPhysical != nullptr)
        applyPhysicalStrips(p, r, keepGroups);

    // 15. Return-bus strips.
    if ((flags & Preset::FLAG_RETURNS) != 0 && AudioSource::m_pReturns != nullptr && p.m_pMelody != nullptr)
        applyReturnStrips(p, keepGroups);

    // 16. The audio engine's root strip.
    if ((flags & Preset::FLAG_MASTER) != 0)
        applyMasterStrip(p);

    // 17. The file, the mask and the style preset number.
    r.m_pFile = p.m_pFile != nullptr ? std::make_unique<juce::File>(*p.m_pFile) : nullptr;
    r.m_flags = p.m_flags;
    r.m_stylePresetNumber = p.m_stylePresetNumber;

    auto const* running = &r;
    notify([running](Listener* l) { l->onPresetChanged(running); });
}
} // namespace vantelo
