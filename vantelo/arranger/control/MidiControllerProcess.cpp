#include "vantelo/arranger/control/MidiControllerFunctional.h"

#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/arranger/Banks.h"
#include "vantelo/arranger/ChordSeeker.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/arranger/control/MidiControllers.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/Track.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantelo
{
namespace
{
using Functional = MidiController::Functional;
using Attributes = Functional::Attributes;

// The volume law: a fader position p from 0 (top, +12 dB) to kBottom (silence).
constexpr float kBottom = 180.8125f;
constexpr float kPositionPerValue = 1.4237205f; // 127 values span the whole travel
constexpr float kValuePerPosition = 0.70238507f;
constexpr float kSilenceDb = -144.5f;

float positionToDb(float p)
{
    if (p <= 0.0f)
        return 12.0f;
    if (p <= 48.0f)
        return (48.0f - p) * 0.25f;
    if (p <= 120.0f)
        return -(p - 48.0f) * 0.25f;
    if (p <= 168.0f)
        return -18.0f - (p - 120.0f) * 0.5f;
    if (p < kBottom)
        return -42.0f - (p - 168.0f) * 8.0f;
    return -std::numeric_limits<float>::infinity();
}

float dbToPosition(float db)
{
    if (db > 12.0f)
        return 0.0f;
    if (db >= 0.0f)
        return 48.0f - 4.0f * db;
    auto const down = std::abs(db);
    if (db >= -18.0f)
        return 48.0f + 4.0f * down;
    if (db >= -42.0f)
        return 120.0f + 2.0f * (down - 18.0f);
    return 168.0f + 0.125f * (down - 42.0f);
}

float positionToGain(float p)
{
    auto const db = positionToDb(p);
    return db > kSilenceDb ? std::pow(10.0f, db / 20.0f) : 0.0f;
}

constexpr int kEventsBase = 99999; // kind of the style's events-base section

bool isWithin(int id, int first, int last) noexcept { return id >= first && id <= last; }

/** The ids that act on a release (value 0) too. */
bool actsOnRelease(int id) noexcept
{
    switch (id)
    {
        case Functional::semi_bar:
        case Functional::chords_seek_locked:
        case Functional::tempo:
        case Functional::tempo_up:
        case Functional::tempo_down:
        case Functional::tempo_lock:
        case Functional::transposition:
        case Functional::transposition_up:
        case Functional::transposition_down:
        case Functional::encoder_nav_sel:
        case Functional::encoder_nav_back:
        case Functional::keyboard_split:
        case Functional::mixer_master_volume:
            return true;
        default:
            break;
    }
    return isWithin(id, Functional::style_master_volume, Functional::style_track_volume_base + 16)
           || isWithin(id, Functional::melody_master_volume, Functional::melody_track_volume_base + 4)
           || isWithin(id, Functional::physical_master_volume, Functional::physical_track_volume_base + 4)
           || isWithin(id, Functional::pads_master_volume, Functional::pads_track_volume_base + 4);
}

void toggleMute(AudioSource* source)
{
    if (source != nullptr)
        source->setMute(! source->isMuted());
}

/** The n-th (0-based) track of the style that is not nested in another track. */
Track* mainTrack(Style const* style, int n)
{
    if (style == nullptr)
        return nullptr;
    for (auto* track : style->m_tracks)
        if (track != nullptr && track->m_pParentTrack == nullptr && n-- == 0)
            return track;
    return nullptr;
}

Track* styleTrack(Style const* style, int index)
{
    if (style == nullptr || index < 0 || index >= (int) style->m_tracks.size())
        return nullptr;
    return style->m_tracks[(size_t) index];
}

Track* melodyTrack(IArranger::Preset const& preset, int index)
{
    return preset.m_pMelody != nullptr && index >= 0 && index < ArrangerMelody::TRACKS ? preset.m_pMelody->track(index)
                                                                                       : nullptr;
}

Track* physicalTrack(IArranger::Preset const& preset, int index)
{
    return preset.m_pPhysical != nullptr && index >= 0 && index < ArrangerPhysical::TRACKS
               ? preset.m_pPhysical->track(index)
               : nullptr;
}

AudioSource* padSource(IArranger::Preset const& preset, int index)
{
    return preset.m_pPads != nullptr ? preset.m_pPads->pad(index) : nullptr;
}

/** The running style; the arranger replaces it under the block lock. */
std::shared_ptr<Style> runningStyle(IArranger::Preset const& preset)
{
    AudioSource::AudioBlock::Lock lock(true);
    return preset.m_pStyle;
}

/** Beats per minute of a tempo meta event; 0 for none. */
int bpmOfTempoMeta(kormi::midi::EventHolder const* event)
{
    if (event == nullptr || ! event->m_message.isTempoMetaEvent())
        return 0;
    auto const seconds = event->m_message.getTempoSecondsPerQuarterNote();
    return seconds > 0.0 ? (int) std::lround(60.0 / seconds) : 0;
}

/** The tempo the style's own tempo events give at the playback position, else its own tempo. */
int styleTempo(Arranger& arranger, Style const& style)
{
    int bpm = 0;
    if (arranger.m_pEngine != nullptr)
    {
        AudioSource::AudioBlock::Lock lock(true);
        bpm = bpmOfTempoMeta(arranger.m_pEngine->m_cursor.m_instructions.m_pTempo);
    }
    return bpm > 0 ? bpm : (int) std::lround(style.m_tempo);
}

std::vector<Style::Section const*> sortedSections()
{
    if (auto* controllers = MidiControllers::m_pInstance.load())
        return controllers->sections()->list;
    return {};
}
} // namespace

// ---------------------------------------------------------------------------------------
// Arithmetic

int MidiController::Functional::getEncoderIncrValue(Attributes const* attributes, int value)
{
    static Attributes const defaults;
    auto const& encoder = (attributes != nullptr ? attributes : &defaults)->encoder;
    int steps;
    if (std::abs(value - encoder.down) < std::abs(value - encoder.up))
        steps = encoder.downDirection < 0 ? value - encoder.down - 1 : encoder.down - value - 1;
    else
        steps = encoder.upDirection >= 1 ? value - encoder.up + 1 : encoder.up - value + 1;

    float const f = (float) steps * encoder.speed + encoder.fraction.load();
    float const whole = (f <= -1.0f || f >= 1.0f) ? std::trunc(f) : 0.0f;
    if (attributes != nullptr)
        encoder.fraction = f - whole;
    return (int) whole;
}

bool MidiController::Functional::getFaderValue(float current, int value, int id, float& out)
{
    auto const a = attributes(id);
    if (a == nullptr)
        return false;
    auto const low = a->range[0], high = a->range[1];
    if (a->can(Attributes::CAP_CONTINUOUS) && a->has(Attributes::FLAG_ENCODER))
    {
        out = std::clamp(current + (float) getEncoderIncrValue(a.get(), value), low, high);
        return true;
    }
    if (! a->can(Attributes::CAP_RANGE))
        return false;

    out = low + ((float) value / 127.0f) * (high - low);
    if (a->caught)
        return true;
    // Both values are measured from the bottom of the range: a range reaching below 0
    // (transposition) would otherwise give a negative or undefined ratio that never catches.
    auto const o = std::max(0.0f, out - low), c = std::max(0.0f, current - low);
    auto const larger = std::max(o, c);
    auto const ratio = larger > 0.0f ? std::min(o, c) / larger : 1.0f;
    if (ratio >= 1.0f - a->syncMultiplier)
    {
        a->caught = true;
        return true;
    }
    return false;
}

void MidiController::Functional::setGainValue(AudioSource* source, int value, Attributes const* attributes)
{
    if (source == nullptr)
        return;
    float p;
    if (attributes == nullptr || attributes->flags == 0)
    {
        p = kBottom - kPositionPerValue * (float) value;
    }
    else
    {
        auto const steps = getEncoderIncrValue(attributes, value);
        auto const gain = source->getGain();
        auto const db = gain > 0.0f ? 20.0f * std::log10(gain) : kSilenceDb;
        p = (gain <= 0.0f || db <= kSilenceDb) ? kBottom : dbToPosition(db);
        auto const units = (kBottom - p) * kValuePerPosition + (float) steps;
        p = kBottom - kPositionPerValue * units;
    }
    source->setGain(positionToGain(p), true);
}

// ---------------------------------------------------------------------------------------
// Sections

void MidiController::Functional::setStyleSection(int kind, int baseId, int index)
{
    auto* arranger = Highlander<Arranger>::m_pInstance.load();
    if (arranger == nullptr || index < 0)
        return;
    auto const sections = sortedSections();
    Style::Section const* section = nullptr;
    if (kind == 100000)
    {
        if (index < (int) sections.size())
            section = sections[(size_t) index];
    }
    else
    {
        auto first = std::find_if(sections.begin(), sections.end(), [kind](auto const* s) { return s->m_kind == kind; });
        if (first != sections.end() && index < sections.end() - first && first[index]->m_kind == kind)
            section = first[index];
    }
    if (section == nullptr)
        return;

    if (section == arranger->preset()->m_pSection)
    {
        arranger->setSection(section, Arranger::SWITCH_AUTO_FILL);
        return;
    }
    auto* detector = doubleClick(baseId + index);
    if (detector == nullptr)
    {
        arranger->setSection(section, Arranger::SWITCH_AUTO_FILL);
        return;
    }
    switch (detector->query())
    {
        case 3:
            arranger->setSection(section, Arranger::SWITCH_AUTO_FILL);
            break;
        case 2:
            arranger->setSection(section, Arranger::SWITCH_HOLD);
            break;
        case 1:
            if (! detector->isDeferred())
                arranger->setSection(section, Arranger::SWITCH_AUTO_FILL);
            break;
        default:
            break;
    }
}

namespace
{
void stepSection(Arranger& arranger, bool next)
{
    auto const sections = sortedSections();
    auto const count = (int) sections.size();
    if (count < 2)
        return;
    auto const* current = arranger.preset()->m_pSection;
    if (current == nullptr)
        return;
    for (int step = 0; step <= count; ++step)
    {
        auto const it = std::find(sections.begin(), sections.end(), current);
        if (it != sections.end())
        {
            auto const i = (int) (it - sections.begin());
            current = sections[(size_t) ((i + (next ? 1 : count - 1)) % count)];
        }
        if (current->m_kind != kEventsBase)
            break;
    }
    arranger.setSection(current, 0);
}
} // namespace

// ---------------------------------------------------------------------------------------
// Dispatch

void MidiController::Functional::process(int id, int value)
{
    if (id < 0 || id >= FUNCTIONS_COUNT || id <= modifier_3)
        return;
    if (value == 0 && ! actsOnRelease(id))
        return;

    auto* selection = ISelection::m_pInstance.load();

    // Functions that need no arranger.
    if (isWithin(id, view_set_base + 1, view_set_base + 16))
    {
        if (selection != nullptr)
            selection->selectView(id - view_set_base - 1);
        return;
    }
    if (isWithin(id, encoder_nav_base + 1, encoder_nav_base + 16))
    {
        auto const a = attributes(id);
        if (a == nullptr || ! a->has(Attributes::FLAG_ENCODER))
            return;
        auto const steps = getEncoderIncrValue(a.get(), value);
        if (steps != 0 && selection != nullptr)
            selection->encoderNavigation(id - encoder_nav_base - 1, steps);
        return;
    }
    if (isWithin(id, tree_file_set_base + 1, tree_file_set_base + 16))
    {
        if (selection != nullptr)
            selection->selectFile(id - tree_file_set_base - 1);
        return;
    }
    if (isWithin(id, tree_page_set_base + 1, tree_page_set_base + 16))
    {
        if (selection != nullptr)
            selection->selectPage(id - tree_page_set_base - 1);
        return;
    }
    if (isWithin(id, melody_track_select_base + 1, melody_track_select_base + 4))
    {
        if (selection != nullptr)
            selection->selectMelodyTrack(id - melody_track_select_base - 1);
        return;
    }
    if (isWithin(id, style_preset_base + 1, style_preset_base + 4))
    {
        if (selection != nullptr)
            selection->selectStylePreset(id - style_preset_base - 1);
        return;
    }
    if (isWithin(id, pad_syncro_base + 1, pad_syncro_base + 4))
    {
        if (selection != nullptr)
            selection->selectPad(id - pad_syncro_base - 1, true);
        return;
    }
    if (isWithin(id, bank_memory_base + 1, bank_memory_base + 16))
    {
        if (auto* banks = Banks::m_pInstance.load())
            if (auto bank = banks->getBank())
                if (auto memory = bank->getMemory((size_t) (id - bank_memory_base - 1)))
                    memory->set(false);
        return;
    }

    switch (id)
    {
        case encoder_nav_sel:
        case encoder_nav_back:
        {
            auto const bit = id == encoder_nav_sel ? 1 : 2;
            if (value != 0)
            {
                m_navigation |= bit;
                if (m_navigation == 3)
                {
                    m_navigation = 0;
                    if (selection != nullptr)
                        selection->encoderNavigation(-2, 0);
                }
            }
            else
            {
                if (m_navigation == bit && selection != nullptr)
                {
                    if (bit == 1)
                        selection->encoderNavigation(-1, 0);
                    else
                        selection->selectFile(-1);
                }
                m_navigation &= ~bit;
            }
            return;
        }
        case tree_file_back:
            if (selection != nullptr)
                selection->selectFile(-1);
            return;
        case tree_page_prev:
        case tree_page_next:
        case tree_page_prev_1:
        case tree_page_next_1:
        {
            static constexpr int pages[] = { -1, -2, -5, -6 };
            if (selection != nullptr)
                selection->selectPage(pages[id - tree_page_prev]);
            return;
        }
        case lyrics_next:
        case lyrics_prev:
            if (selection != nullptr)
                selection->scrollLyrics(id == lyrics_next);
            return;
        case memory_prev:
        case memory_next:
            if (auto* banks = Banks::m_pInstance.load())
            {
                if (id == memory_next)
                    banks->setNextMemoryActive(false);
                else
                    banks->setPrevMemoryActive(false);
            }
            return;
        case chords_seek_mode:
            if (auto* seeker = ChordSeeker::m_pInstance.load())
                seeker->swapMode();
            return;
        case chords_seek_locked:
            if (auto* seeker = ChordSeeker::m_pInstance.load())
                seeker->setSeekLocked(value > 63);
            return;
        case mixer_master_volume:
            setGainValue(Highlander<AudioEngine>::m_pInstance.load(), value, attributes(id).get());
            return;
        default:
            break;
    }

    auto* arranger = Highlander<Arranger>::m_pInstance.load();
    if (isWithin(id, pad_base + 1, pad_base + 4))
    {
        auto const pad = id - pad_base - 1;
        if (Settings::getBool(Settings::Id::pads_double_click) && arranger != nullptr && arranger->m_state.load() == 1)
        {
            auto* detector = doubleClick(id);
            auto const answer = detector != nullptr ? detector->query() : 3;
            if (selection != nullptr && (answer == 2 || answer == 3))
                selection->selectPad(pad, answer == 2);
        }
        else if (selection != nullptr)
        {
            selection->selectPad(pad, false);
        }
        return;
    }

    if (arranger == nullptr || arranger->preset() == nullptr)
    {
        // The step flags follow their buttons even without an arranger.
        if (value == 0 && (id == tempo_up || id == tempo_down))
            m_tempoStep = false;
        if (value == 0 && (id == transposition_up || id == transposition_down))
            m_transpositionStep = false;
        return;
    }
    auto& preset = *arranger->preset();
    auto const a = attributes(id);
    bool const hold = a != nullptr && a->has(Attributes::FLAG_HOLD);

    if (isWithin(id, style_section_base + 1, style_section_base + 128))
        return setStyleSection(100000, style_section_base + 1, id - style_section_base - 1);
    if (isWithin(id, style_section_intro_base + 1, style_section_intro_base + 8))
        return setStyleSection(0, style_section_intro_base + 1, id - style_section_intro_base - 1);
    if (isWithin(id, style_section_default_base + 1, style_section_default_base + 16))
        return setStyleSection(100, style_section_default_base + 1, id - style_section_default_base - 1);
    if (isWithin(id, style_section_bridge_base + 1, style_section_bridge_base + 8))
        return setStyleSection(200, style_section_bridge_base + 1, id - style_section_bridge_base - 1);
    if (isWithin(id, style_section_ending_base + 1, style_section_ending_base + 8))
        return setStyleSection(300, style_section_ending_base + 1, id - style_section_ending_base - 1);

    if (isWithin(id, style_track_volume_base + 1, style_track_volume_base + 16))
        return setGainValue(mainTrack(runningStyle(preset).get(), id - style_track_volume_base - 1), value, a.get());
    if (isWithin(id, style_track_mute_base + 1, style_track_mute_base + 16))
        return toggleMute(styleTrack(runningStyle(preset).get(), id - style_track_mute_base - 1));
    if (isWithin(id, melody_track_volume_base + 1, melody_track_volume_base + 4))
        return setGainValue(melodyTrack(preset, id - melody_track_volume_base - 1), value, a.get());
    if (isWithin(id, melody_track_mute_base + 1, melody_track_mute_base + 4))
        return toggleMute(melodyTrack(preset, id - melody_track_mute_base - 1));
    if (isWithin(id, melody_track_octave_up_base + 1, melody_track_octave_down_base + 4))
    {
        auto const up = id <= melody_track_octave_up_base + 4;
        auto const index = id - (up ? melody_track_octave_up_base : melody_track_octave_down_base) - 1;
        if (auto* track = melodyTrack(preset, index))
            track->setMidiOutputTransposition(track->m_midiOutputTransposition + (up ? 12 : -12));
        return;
    }
    if (isWithin(id, physical_track_volume_base + 1, physical_track_volume_base + 4))
        return setGainValue(physicalTrack(preset, id - physical_track_volume_base - 1), value, a.get());
    if (isWithin(id, physical_track_mute_base + 1, physical_track_mute_base + 4))
        return toggleMute(physicalTrack(preset, id - physical_track_mute_base - 1));
    if (isWithin(id, pads_track_volume_base + 1, pads_track_volume_base + 4))
        return setGainValue(padSource(preset, id - pads_track_volume_base - 1), value, a.get());
    if (isWithin(id, pads_track_mute_base + 1, pads_track_mute_base + 4))
        return toggleMute(padSource(preset, id - pads_track_mute_base - 1));

    switch (id)
    {
        case play:
            arranger->play();
            break;
        case toggle_play:
            if (arranger->m_state.load() == 0)
                arranger->stop();
            else
                arranger->play();
            break;
        case syncro_play:
            arranger->toggleSyncro(Arranger::SYNCRO_START);
            break;
        case syncro_stop:
            arranger->toggleSyncro(Arranger::SYNCRO_STOP);
            break;
        case semi_bar:
            // Hold mode: on while held. A press always toggles, a release turns it off.
            if (value != 0 || (hold && preset.m_semiBar))
                arranger->toggleSemiBar();
            break;
        case stop:
            arranger->stop();
            break;
        case fade_in:
            arranger->fadeIn();
            break;
        case fade_out:
            arranger->fadeOut();
            break;
        case tap_tempo:
            arranger->tapTempoReset();
            break;
        case record:
            arranger->toggleRecording();
            break;
        case percussion_only:
            arranger->togglePercussionOnly();
            break;
        case chords_locked:
            arranger->toggleChordsLocked();
            break;
        case chords_bass:
            arranger->toggleManualBass();
            break;
        case tempo:
            if (a != nullptr && a->has(Attributes::FLAG_ENCODER))
            {
                auto const low = (int) a->range[0], high = (int) a->range[1];
                auto const bpm = std::clamp(preset.m_tempo + getEncoderIncrValue(a.get(), value), low, std::max(low, high));
                arranger->setTempo(bpm, false);
            }
            else if (float out; getFaderValue((float) preset.m_tempo, value, tempo, out))
            {
                arranger->setTempo((int) std::lround(out), false);
            }
            break;
        case transposition:
            if (float out; getFaderValue((float) preset.m_transposition, value, transposition, out))
                arranger->setTransposition((int) std::lround(out));
            break;
        case tempo_up:
        case tempo_down:
            if (value == 0)
                m_tempoStep = false;
            else if (! m_tempoStep)
            {
                m_tempoStep = true;
                arranger->setTempo(preset.m_tempo + (id == tempo_up ? 1 : -1), false);
            }
            else if (auto style = runningStyle(preset))
            {
                arranger->setTempo(styleTempo(*arranger, *style), false);
            }
            break;
        case transposition_up:
        case transposition_down:
            if (value == 0)
                m_transpositionStep = false;
            else if (! m_transpositionStep)
            {
                m_transpositionStep = true;
                arranger->setTransposition(preset.m_transposition + (id == transposition_up ? 1 : -1));
            }
            else
            {
                arranger->setTransposition(0);
            }
            break;
        case tempo_lock:
            if (hold)
                arranger->setTempoLocked(value != 0 ? 1 : 0);
            else if (value != 0)
                arranger->setTempoLocked((Settings::getInt(Settings::Id::tempo_lock) & 1) == 0 ? 1 : 0);
            break;
        case style_section_prev:
        case style_section_next:
            stepSection(*arranger, id == style_section_next);
            break;
        case style_master_volume:
            setGainValue(runningStyle(preset).get(), value, a.get());
            break;
        case melody_master_volume:
            setGainValue(preset.m_pMelody.get(), value, a.get());
            break;
        case physical_master_volume:
            setGainValue(preset.m_pPhysical.get(), value, a.get());
            break;
        case pads_master_volume:
            setGainValue(preset.m_pPads.get(), value, a.get());
            break;
        case keyboard_split:
            arranger->setSplitNoteNumber(value);
            break;
        case keyboard_octave_up:
            arranger->setOctave(preset.m_octave + 1);
            break;
        case keyboard_octave_down:
            arranger->setOctave(preset.m_octave - 1);
            break;
        case midi_panic:
            arranger->midiPanic();
            break;
        default:
            break;
    }
}
} // namespace vantelo
