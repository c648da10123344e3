/*
 * Carries out the function that a controller's button, fader or encoder is mapped to, given its id
 * and value. The dispatcher first drops releases that mean nothing, then offers the id to one
 * group of handlers after another: page selection, navigation, banks, pads, sections, tracks,
 * tempo and finally the single arranger functions. The first group that knows the id ends the
 * search, even if its target is absent. Shared arithmetic turns encoder values into steps, fader
 * values into a range and both into gain. Some state outlives a call: encoder fractions, caught
 * faders, held navigation and step buttons, and the double-click detectors.
 */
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
// 127 times this is 180.8125, so value 127 lands on position 0 and value 0 on kBottom. The next
// constant is its reciprocal; the two must change together.
constexpr float kPositionPerValue = 1.4237205f; // 127 values span the whole travel
constexpr float kValuePerPosition = 0.70238507f;
// The level at which the last segment of the law reaches kBottom: -42 - 12.8125 * 8 = -144.5.
constexpr float kSilenceDb = -144.5f;

// The segments meet at 0 dB (48), -18 dB (120) and -42 dB (168), and get steeper towards the
// bottom. dbToPosition mirrors the same corners, so a change to one needs the same change in the
// other.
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
    // Minus infinity from kBottom fails this test and becomes an exact gain of 0.
    return db > kSilenceDb ? std::pow(10.0f, db / 20.0f) : 0.0f;
}

constexpr int kEventsBase = 99999; // kind of the style's events-base section

bool isWithin(int id, int first, int last) noexcept
{
    return id >= first && id <= last;
}

/** The ids that act on a release (value 0) too. */
bool actsOnRelease(int id) noexcept
{
    // For buttons in this list the release ends a hold or a step; for faders, 0 is simply the
    // lowest position. Without it a volume fader could get no lower than value 1, about -133 dB.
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
        case Functional::mixer_master_volume: return true;
        default: break;
    }
    // Each range runs from a master volume to the last track volume of its group, so it relies on
    // those ids being consecutive in the enumeration.
    return isWithin(id, Functional::style_master_volume, Functional::style_track_volume_base + 16)
           || isWithin(id, Functional::melody_master_volume, Functional::melody_track_volume_base + 4)
           || isWithin(id, Functional::physical_master_volume, Functional::physical_track_volume_base + 4)
           || isWithin(id, Functional::pads_master_volume, Functional::pads_track_volume_base + 4);
}

void toggleMute(AudioSource* source)
{
    if (source != nullptr)
        source->setMute(!source->isMuted());
}

/** The n-th (0-based) track of the style that is not nested in another track. */
Track* mainTrack(Style const* style, int n)
{
    if (style == nullptr)
        return nullptr;
    // The test on n comes last, so null and nested tracks are not counted. For tracks A, A's child
    // and B, n = 1 gives B.
    for (auto* track : style->m_tracks)
        if (track != nullptr && track->m_pParentTrack == nullptr && n-- == 0)
            return track;
    return nullptr;
}

// Here the index is the plain position in m_tracks, nested tracks included. An index out of range
// gives null, which toggleMute and setGainValue ignore.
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
    // The returned copy shares ownership, so the style outlives a replacement by the arranger for
    // as long as the caller keeps the pointer.
    AudioSource::AudioBlock::Lock lock(true);
    return preset.m_pStyle;
}

/** Beats per minute of a tempo meta event; 0 for none. */
int bpmOfTempoMeta(kormi::midi::EventHolder const* event)
{
    if (event == nullptr || !event->m_message.isTempoMetaEvent())
        return 0;
    // The event holds seconds per quarter note: 0.5 s gives 120 bpm. A length of zero counts as no
    // tempo and avoids the division.
    auto const seconds = event->m_message.getTempoSecondsPerQuarterNote();
    return seconds > 0.0 ? (int) std::lround(60.0 / seconds) : 0;
}

/** The tempo the style's own tempo events give at the playback position, else its own tempo. */
int styleTempo(Arranger& arranger, Style const& style)
{
    int bpm = 0;
    if (arranger.m_pEngine != nullptr)
    {
        // The event is read completely under the block lock, and just the number leaves the block,
        // not the pointer.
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
    // Stands in for a null attributes pointer. It is shared by such calls, so the fraction is not
    // written back to it below.
    static Attributes const defaults;
    auto const& encoder = (attributes != nullptr ? attributes : &defaults)->encoder;
    int steps;
    // The value belongs to whichever base it lies nearer, and a tie goes to up. With up = 1 and
    // upDirection = 1, value 3 is +3 steps; with down = 127 and downDirection = -1, value 126 is
    // -2 steps. A downDirection that is not negative counts upwards: down = 65 makes 67 into -3.
    if (std::abs(value - encoder.down) < std::abs(value - encoder.up))
        steps = encoder.downDirection < 0 ? value - encoder.down - 1 : encoder.down - value - 1;
    else
        steps = encoder.upDirection >= 1 ? value - encoder.up + 1 : encoder.up - value + 1;

    // Slow speeds add up over several calls: at speed 0.4, three single steps give 0.4, 0.8 and
    // 1.2, so the results are 0, 0 and 1 with 0.2 carried on. Truncation goes towards zero, so
    // both directions behave alike.
    float const f = (float) steps * encoder.speed + encoder.fraction.load();
    float const whole = (f <= -1.0f || f >= 1.0f) ? std::trunc(f) : 0.0f;
    if (attributes != nullptr)
        encoder.fraction = f - whole;
    return (int) whole;
}

// Returns whether the new value may be applied. A fader that has not yet reached the current value
// gets false, with out already written, so callers must use out on true alone.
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
    if (!a->can(Attributes::CAP_RANGE))
        return false;

    // With a range of 40 to 240, a current value of 120 and a syncMultiplier of 0.1, value 64
    // gives 140.8: the ratio 80 / 100.8 = 0.79 is below 0.9 and the fader is ignored. Value 50
    // gives 118.7, a ratio of 0.98, and catches.
    out = low + ((float) value / 127.0f) * (high - low);
    // Once caught, a fader is followed directly, even across large jumps; this method does not
    // clear the mark.
    if (a->caught)
        return true;
    // Both values are measured from the bottom of the range: a range reaching below 0
    // (transposition) would otherwise give a negative or undefined ratio that never catches.
    auto const o = std::max(0.0f, out - low), c = std::max(0.0f, current - low);
    auto const larger = std::max(o, c);
    // When both values sit at the bottom of the range they are equal, so the ratio is 1 and 0 / 0
    // is avoided.
    auto const ratio = larger > 0.0f ? std::min(o, c) / larger : 1.0f;
    if (ratio >= 1.0f - a->syncMultiplier)
    {
        a->caught = true;
        return true;
    }
    return false;
}

// A null source is ignored, so callers can pass a track lookup straight in without testing it.
void MidiController::Functional::setGainValue(AudioSource* source, int value, Attributes const* attributes)
{
    if (source == nullptr)
        return;
    float p;
    if (attributes == nullptr || attributes->flags == 0)
    {
        // Absolute position: value 64 gives p = 89.7, about -10.4 dB.
        p = kBottom - kPositionPerValue * (float) value;
    }
    else
    {
        auto const steps = getEncoderIncrValue(attributes, value);
        auto const gain = source->getGain();
        auto const db = gain > 0.0f ? 20.0f * std::log10(gain) : kSilenceDb;
        // Silence has no finite level to convert. Treating it as kBottom lets an encoder climb out
        // of it again.
        p = (gain <= 0.0f || db <= kSilenceDb) ? kBottom : dbToPosition(db);
        // Steps are added on the fader's 0 to 127 scale, so one encoder step equals one fader
        // value at any level. From 0 dB, p = 48 is 93.3 units; one step more gives p = 46.58,
        // about +0.36 dB. Results past either end are caught by positionToDb as +12 dB or silence.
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
    // This kind matches any section, so the index is the position in the whole sorted list.
    if (kind == 100000)
    {
        if (index < (int) sections.size())
            section = sections[(size_t) index];
    }
    else
    {
        // Relies on the list keeping sections of one kind next to each other. With kinds 0, 0,
        // 100, 100, kind 100 and index 1 pick the fourth section, while index 2 runs past the end
        // and picks nothing.
        auto first =
            std::find_if(sections.begin(), sections.end(), [kind](auto const* s) { return s->m_kind == kind; });
        // The bounds test has to come before first[index] is read.
        if (first != sections.end() && index < sections.end() - first && first[index]->m_kind == kind)
            section = first[index];
    }
    if (section == nullptr)
        return;

    // Pressing the section that is already current skips the double-click detector. The preset is
    // not tested here; process calls this after checking that there is one.
    if (section == arranger->preset()->m_pSection)
    {
        arranger->setSection(section, Arranger::SWITCH_AUTO_FILL);
        return;
    }
    // baseId is the id of the family's first button, so the sum is the pressed button's own id and
    // each button has its own detector.
    auto* detector = doubleClick(baseId + index);
    if (detector == nullptr)
    {
        arranger->setSection(section, Arranger::SWITCH_AUTO_FILL);
        return;
    }
    // Answer 2 holds the section and 3 switches normally. Answer 1 switches normally at once,
    // unless the detector is deferred, in which case this call does nothing.
    switch (detector->query())
    {
        case 3: arranger->setSection(section, Arranger::SWITCH_AUTO_FILL); break;
        case 2: arranger->setSection(section, Arranger::SWITCH_HOLD); break;
        case 1:
            if (!detector->isDeferred())
                arranger->setSection(section, Arranger::SWITCH_AUTO_FILL);
            break;
        default: break;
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
    // Steps on past sections of the events-base kind. The bound ends the loop even if the list
    // holds nothing else.
    for (int step = 0; step <= count; ++step)
    {
        auto const it = std::find(sections.begin(), sections.end(), current);
        if (it != sections.end())
        {
            auto const i = (int) (it - sections.begin());
            // Adding count - 1 steps back without a negative remainder: with five sections, going
            // back from index 0 gives 4 % 5 = 4.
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

namespace
{
/** A family of ids whose number (0-based) selects something on the arranger page; no arranger needed. */
struct SelectionFamily
{
    // The ids run from base + 1 to base + count, and select receives 0 to count - 1.
    int base, count;
    void (*select)(Functional::ISelection&, int index);
};

constexpr SelectionFamily kSelectionFamilies[] = {
    { Functional::view_set_base, 16, [](Functional::ISelection& s, int i) { s.selectView(i); } },
    { Functional::tree_file_set_base, 16, [](Functional::ISelection& s, int i) { s.selectFile(i); } },
    { Functional::tree_page_set_base, 16, [](Functional::ISelection& s, int i) { s.selectPage(i); } },
    { Functional::melody_track_select_base, 4, [](Functional::ISelection& s, int i) { s.selectMelodyTrack(i); } },
    { Functional::style_preset_base, 4, [](Functional::ISelection& s, int i) { s.selectStylePreset(i); } },
    { Functional::pad_syncro_base, 4, [](Functional::ISelection& s, int i) { s.selectPad(i, true); } },
};

/** True when id belongs to a selection family (selected, or ignored without a page). */
bool selectFromFamily(int id, Functional::ISelection* selection)
{
    for (auto const& family : kSelectionFamilies)
        if (isWithin(id, family.base + 1, family.base + family.count))
        {
            if (selection != nullptr)
                family.select(*selection, id - family.base - 1);
            return true;
        }
    return false;
}

/** encoder_nav_ N: the encoder's steps move target N. */
void navigateByEncoder(Functional& functional, int id, int value, Functional::ISelection* selection)
{
    // Without the encoder flag the value cannot be read as steps, so the id does nothing.
    auto const a = functional.attributes(id);
    if (a == nullptr || !a->has(Attributes::FLAG_ENCODER))
        return;
    auto const steps = Functional::getEncoderIncrValue(a.get(), value);
    if (steps != 0 && selection != nullptr)
        selection->encoderNavigation(id - Functional::encoder_nav_base - 1, steps);
}

/** bank_memory_ N: activates memory N of the current bank. */
void activateBankMemory(int id)
{
    // No banks, no current bank or an empty slot each end the press without effect.
    if (auto* banks = Banks::m_pInstance.load())
        if (auto bank = banks->getBank())
            if (auto memory = bank->getMemory((size_t) (id - Functional::bank_memory_base - 1)))
                memory->set(false);
}

/*  encoder_nav_sel and encoder_nav_back: both held together is one command; either one
    released alone (without the other pressed meanwhile) is its own command.
*/
void pressNavigationButton(Functional& functional, int id, int value, Functional::ISelection* selection)
{
    auto const bit = id == Functional::encoder_nav_sel ? 1 : 2;
    auto& navigation = functional.m_navigation;
    if (value != 0)
    {
        navigation |= bit;
        // Clearing the state here keeps the two releases that follow silent: neither finds its own
        // bit set any more.
        if (navigation == 3)
        {
            navigation = 0;
            if (selection != nullptr)
                selection->encoderNavigation(-2, 0);
        }
    }
    else
    {
        // A single command waits for the release, since at the press it is not yet known whether
        // the other button will join. Pressing and releasing sel alone goes 0, 1, command, 0.
        if (navigation == bit && selection != nullptr)
        {
            if (bit == 1)
                selection->encoderNavigation(-1, 0);
            else
                selection->selectFile(-1);
        }
        navigation &= ~bit;
    }
}

/** The single functions that need no arranger; false for any other id. */
bool processFunctionWithoutArranger(Functional& functional, int id, int value, Functional::ISelection* selection)
{
    // A known id returns true even when its page, banks or seeker is absent, so process does not
    // pass it on to the arranger functions.
    switch (id)
    {
        case Functional::encoder_nav_sel:
        case Functional::encoder_nav_back: pressNavigationButton(functional, id, value, selection); return true;
        case Functional::tree_file_back:
            if (selection != nullptr)
                selection->selectFile(-1);
            return true;
        case Functional::tree_page_prev:
        case Functional::tree_page_next:
        case Functional::tree_page_prev_1:
        case Functional::tree_page_next_1:
        {
            // Indexed by the distance from tree_page_prev, so the four ids must stay consecutive
            // and in this order. The negative codes cannot collide with the page numbers 0 to 15
            // of tree_page_set_base.
            static constexpr int pages[] = { -1, -2, -5, -6 };
            if (selection != nullptr)
                selection->selectPage(pages[id - Functional::tree_page_prev]);
            return true;
        }
        case Functional::lyrics_next:
        case Functional::lyrics_prev:
            if (selection != nullptr)
                selection->scrollLyrics(id == Functional::lyrics_next);
            return true;
        case Functional::memory_prev:
        case Functional::memory_next:
            if (auto* banks = Banks::m_pInstance.load())
            {
                if (id == Functional::memory_next)
                    banks->setNextMemoryActive(false);
                else
                    banks->setPrevMemoryActive(false);
            }
            return true;
        case Functional::chords_seek_mode:
            if (auto* seeker = ChordSeeker::m_pInstance.load())
                seeker->swapMode();
            return true;
        case Functional::chords_seek_locked:
            // Follows the value instead of toggling: 64 and above locks, anything lower unlocks,
            // including the release.
            if (auto* seeker = ChordSeeker::m_pInstance.load())
                seeker->setSeekLocked(value > 63);
            return true;
        case Functional::mixer_master_volume:
            Functional::setGainValue(Highlander<AudioEngine>::m_pInstance.load(), value,
                                     functional.attributes(id).get());
            return true;
        default: return false;
    }
}

/** pad_ N: selects pad N, or with double clicks on while playing, as the detector answers. */
void pressPad(Functional& functional, int id, Arranger* arranger, Functional::ISelection* selection)
{
    auto const pad = id - Functional::pad_base - 1;
    if (Settings::getBool(Settings::Id::pads_double_click) && arranger != nullptr && arranger->m_state.load() == 1)
    {
        auto* detector = functional.doubleClick(id);
        // Without a detector the press counts as answer 3, a plain selection. Any answer other
        // than 2 or 3 selects nothing in this call.
        auto const answer = detector != nullptr ? detector->query() : 3;
        if (selection != nullptr && (answer == 2 || answer == 3))
            selection->selectPad(pad, answer == 2);
    }
    else if (selection != nullptr)
    {
        selection->selectPad(pad, false);
    }
}

/** A family of section buttons: its number picks among the sections of one kind (100000: any kind). */
struct SectionFamily
{
    int base, count, kind;
};

// Kinds and counts match the families in Output::showSections, so a button's number and its LED
// mean the same section. Change both together.
constexpr SectionFamily kSectionFamilies[] = {
    { Functional::style_section_base, 128, 100000 },     { Functional::style_section_intro_base, 8, 0 },
    { Functional::style_section_default_base, 16, 100 }, { Functional::style_section_bridge_base, 8, 200 },
    { Functional::style_section_ending_base, 8, 300 },
};

/*  A family of track controls: its number is the track's. The action takes the preset
    itself, so the running style it may look up stays held while the track is changed.
*/
struct TrackFamily
{
    int base, count;
    void (*apply)(IArranger::Preset const&, int index, int value, Attributes const*);
};

constexpr TrackFamily kTrackFamilies[] = {
    { Functional::style_track_volume_base, 16,
      [](IArranger::Preset const& p, int i, int v, Attributes const* a) {
          // The temporary pointer from runningStyle lives until the end of this full expression,
          // so the track stays valid during the call. Fetching the raw track in a statement of its
          // own would let go of the style too early.
          Functional::setGainValue(mainTrack(runningStyle(p).get(), i), v, a);
      } },
    { Functional::style_track_mute_base, 16,
      [](IArranger::Preset const& p, int i, int, Attributes const*) {
          toggleMute(styleTrack(runningStyle(p).get(), i));
      } },
    { Functional::melody_track_volume_base, 4,
      [](IArranger::Preset const& p, int i, int v, Attributes const* a) {
          Functional::setGainValue(melodyTrack(p, i), v, a);
      } },
    { Functional::melody_track_mute_base, 4,
      [](IArranger::Preset const& p, int i, int, Attributes const*) { toggleMute(melodyTrack(p, i)); } },
};

constexpr TrackFamily kOtherTrackFamilies[] = {
    { Functional::physical_track_volume_base, 4,
      [](IArranger::Preset const& p, int i, int v, Attributes const* a) {
          Functional::setGainValue(physicalTrack(p, i), v, a);
      } },
    { Functional::physical_track_mute_base, 4,
      [](IArranger::Preset const& p, int i, int, Attributes const*) { toggleMute(physicalTrack(p, i)); } },
    { Functional::pads_track_volume_base, 4,
      [](IArranger::Preset const& p, int i, int v, Attributes const* a) {
          Functional::setGainValue(padSource(p, i), v, a);
      } },
    { Functional::pads_track_mute_base, 4,
      [](IArranger::Preset const& p, int i, int, Attributes const*) { toggleMute(padSource(p, i)); } },
};

// The array size is deduced, so both track tables share this loop. True means the id belongs to a
// family, even if the track itself does not exist.
template <size_t N>
bool applyToTrackFamily(TrackFamily const (&trackFamilies)[N], int id, int value, IArranger::Preset const& preset,
                        Attributes const* a)
{
    for (auto const& family : trackFamilies)
        if (isWithin(id, family.base + 1, family.base + family.count))
        {
            family.apply(preset, id - family.base - 1, value, a);
            return true;
        }
    return false;
}

/** melody_track_octave_up_ N and _down_ N: an octave more or less on melody track N. */
void shiftMelodyOctave(int id, IArranger::Preset const& preset)
{
    // Relies on the up ids coming before the down ids. The caller has already limited id to the
    // two families.
    auto const up = id <= Functional::melody_track_octave_up_base + 4;
    auto const index =
        id - (up ? Functional::melody_track_octave_up_base : Functional::melody_track_octave_down_base) - 1;
    if (auto* track = melodyTrack(preset, index))
        track->setMidiOutputTransposition(track->m_midiOutputTransposition + (up ? 12 : -12));
}

/** The numbered section and track functions; false for any other id. */
bool processSectionOrTrackFamily(Functional& functional, int id, int value, IArranger::Preset const& preset,
                                 Attributes const* a)
{
    for (auto const& family : kSectionFamilies)
        if (isWithin(id, family.base + 1, family.base + family.count))
        {
            functional.setStyleSection(family.kind, family.base + 1, id - family.base - 1);
            return true;
        }
    if (applyToTrackFamily(kTrackFamilies, id, value, preset, a))
        return true;
    if (isWithin(id, Functional::melody_track_octave_up_base + 1, Functional::melody_track_octave_down_base + 4))
    {
        shiftMelodyOctave(id, preset);
        return true;
    }
    return applyToTrackFamily(kOtherTrackFamilies, id, value, preset, a);
}

/** tempo: an encoder steps the tempo within its range, a fader sets it once caught. */
void moveTempoControl(Functional& functional, Arranger& arranger, IArranger::Preset const& preset, int value,
                      Attributes const* a)
{
    // An encoder moves from the current tempo and needs no catching; a fader goes through the
    // catch test in getFaderValue.
    if (a != nullptr && a->has(Attributes::FLAG_ENCODER))
    {
        auto const low = (int) a->range[0], high = (int) a->range[1];
        // std::clamp requires ordered bounds, so a high limit below the low one is raised to it.
        auto const bpm =
            std::clamp(preset.m_tempo + Functional::getEncoderIncrValue(a, value), low, std::max(low, high));
        arranger.setTempo(bpm, false);
    }
    else if (float out; functional.getFaderValue((float) preset.m_tempo, value, Functional::tempo, out))
    {
        arranger.setTempo((int) std::lround(out), false);
    }
}

/** tempo_up and tempo_down: a press steps by one; the other pressed while one is held resets to the style's tempo. */
void stepTempo(Functional& functional, Arranger& arranger, IArranger::Preset const& preset, int id, int value)
{
    // One flag serves both buttons. From 120, pressing tempo_up gives 121, and tempo_down pressed
    // meanwhile resets to the style's tempo. Either release clears the flag, so with one button
    // still held the next press steps again.
    if (value == 0)
        functional.m_tempoStep = false;
    else if (!functional.m_tempoStep)
    {
        functional.m_tempoStep = true;
        arranger.setTempo(preset.m_tempo + (id == Functional::tempo_up ? 1 : -1), false);
    }
    else if (auto style = runningStyle(preset))
    {
        arranger.setTempo(styleTempo(arranger, *style), false);
    }
}

/** transposition_up and transposition_down: as stepTempo, the reset going to no transposition. */
void stepTransposition(Functional& functional, Arranger& arranger, IArranger::Preset const& preset, int id, int value)
{
    // From +2, pressing up gives +3, and pressing down while up is held gives 0. The release must
    // get here, or the next single press would reset instead of stepping.
    if (value == 0)
        functional.m_transpositionStep = false;
    else if (!functional.m_transpositionStep)
    {
        functional.m_transpositionStep = true;
        arranger.setTransposition(preset.m_transposition + (id == Functional::transposition_up ? 1 : -1));
    }
    else
    {
        arranger.setTransposition(0);
    }
}

/** The tempo and transposition functions; false for any other id. */
bool processTempoOrTransposition(Functional& functional, Arranger& arranger, IArranger::Preset const& preset, int id,
                                 int value, Attributes const* a)
{
    switch (id)
    {
        case Functional::tempo: moveTempoControl(functional, arranger, preset, value, a); return true;
        // With a range of -12 to 12, value 64 gives 0.09 and rounds to 0, so the middle of a
        // fader's travel means no transposition.
        case Functional::transposition:
            if (float out;
                functional.getFaderValue((float) preset.m_transposition, value, Functional::transposition, out))
                arranger.setTransposition((int) std::lround(out));
            return true;
        case Functional::tempo_up:
        case Functional::tempo_down: stepTempo(functional, arranger, preset, id, value); return true;
        case Functional::transposition_up:
        case Functional::transposition_down: stepTransposition(functional, arranger, preset, id, value); return true;
        case Functional::tempo_lock:
            // In hold mode the lock follows the button, on while pressed and off on release.
            // Otherwise a press inverts bit 0 of the setting and the release is ignored.
            if (a != nullptr && a->has(Attributes::FLAG_HOLD))
                arranger.setTempoLocked(value != 0 ? 1 : 0);
            else if (value != 0)
                arranger.setTempoLocked((Settings::getInt(Settings::Id::tempo_lock) & 1) == 0 ? 1 : 0);
            return true;
        default: return false;
    }
}

/** The transport, chord, section, master volume and keyboard functions; any other id does nothing. */
void processArrangerFunction(Arranger& arranger, IArranger::Preset const& preset, int id, int value,
                             Attributes const* a)
{
    bool const hold = a != nullptr && a->has(Attributes::FLAG_HOLD);
    switch (id)
    {
        case Functional::play: arranger.play(); break;
        case Functional::toggle_play:
            // Stops in state 0 alone; in any other state the button starts playing.
            if (arranger.m_state.load() == 0)
                arranger.stop();
            else
                arranger.play();
            break;
        case Functional::syncro_play: arranger.toggleSyncro(Arranger::SYNCRO_START); break;
        case Functional::syncro_stop: arranger.toggleSyncro(Arranger::SYNCRO_STOP); break;
        case Functional::semi_bar:
            // Hold mode: on while held. A press always toggles, a release turns it off.
            if (value != 0 || (hold && preset.m_semiBar))
                arranger.toggleSemiBar();
            break;
        case Functional::stop: arranger.stop(); break;
        case Functional::fade_in: arranger.fadeIn(); break;
        case Functional::fade_out: arranger.fadeOut(); break;
        case Functional::tap_tempo: arranger.tapTempoReset(); break;
        case Functional::record: arranger.toggleRecording(); break;
        case Functional::percussion_only: arranger.togglePercussionOnly(); break;
        case Functional::chords_locked: arranger.toggleChordsLocked(); break;
        case Functional::chords_bass: arranger.toggleManualBass(); break;
        case Functional::style_section_prev:
        case Functional::style_section_next: stepSection(arranger, id == Functional::style_section_next); break;
        case Functional::style_master_volume: Functional::setGainValue(runningStyle(preset).get(), value, a); break;
        case Functional::melody_master_volume: Functional::setGainValue(preset.m_pMelody.get(), value, a); break;
        case Functional::physical_master_volume: Functional::setGainValue(preset.m_pPhysical.get(), value, a); break;
        case Functional::pads_master_volume: Functional::setGainValue(preset.m_pPads.get(), value, a); break;
        // The value is taken directly as the note number, so 0 is a real setting and not a
        // release.
        case Functional::keyboard_split: arranger.setSplitNoteNumber(value); break;
        case Functional::keyboard_octave_up: arranger.setOctave(preset.m_octave + 1); break;
        case Functional::keyboard_octave_down: arranger.setOctave(preset.m_octave - 1); break;
        case Functional::midi_panic: arranger.midiPanic(); break;
        default: break;
    }
}
} // namespace

// Entry point for a mapped control. The order of the groups matters: those that can work without
// an arranger come before the test for one, so selection, navigation and banks respond even when
// none exists.
void MidiController::Functional::process(int id, int value)
{
    // The modifier ids end here without any action, as do ids outside the table.
    if (id < 0 || id >= FUNCTIONS_COUNT || id <= modifier_3)
        return;
    if (value == 0 && !actsOnRelease(id))
        return;

    auto* selection = ISelection::m_pInstance.load();

    // Functions that need no arranger.
    if (selectFromFamily(id, selection))
        return;
    if (isWithin(id, encoder_nav_base + 1, encoder_nav_base + 16))
        return navigateByEncoder(*this, id, value, selection);
    if (isWithin(id, bank_memory_base + 1, bank_memory_base + 16))
        return activateBankMemory(id);
    if (processFunctionWithoutArranger(*this, id, value, selection))
        return;

    auto* arranger = Highlander<Arranger>::m_pInstance.load();
    // Placed before the arranger test because pressPad accepts a null arranger and then selects
    // the pad directly.
    if (isWithin(id, pad_base + 1, pad_base + 4))
        return pressPad(*this, id, arranger, selection);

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
    // Held in a local for the rest of the call, since the handlers below receive just the raw
    // pointer.
    auto const a = attributes(id);
    if (processSectionOrTrackFamily(*this, id, value, preset, a.get()))
        return;
    if (processTempoOrTransposition(*this, *arranger, preset, id, value, a.get()))
        return;
    processArrangerFunction(*arranger, preset, id, value, a.get());
}
} // namespace vantelo
