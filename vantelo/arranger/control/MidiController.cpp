/*
 * Takes the messages of one MIDI input and decides whether each runs a mapped function, plays as
 * music, or does both. onInputMidiMessage consults the function map; music then goes through
 * routeMusic, where notes enter the keyboard state and come back as handleNoteOn and
 * handleNoteOff, while other messages go straight to the tracks. The callbacks feed chord
 * recognition and the melody tracks, and ScopedContext carries the message as it arrived past the
 * keyboard state. Releases rely on two records of held notes: m_transposition, under m_lock, and
 * one melody record per track, under the melody lock. The keyboard state's lock is taken before
 * either.
 */
#include "vantelo/arranger/control/MidiController.h"

#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/arranger/ChordSeeker.h"
#include "vantelo/arranger/ChordZone.h"
#include "vantelo/arranger/control/MidiControllerFunctional.h"
#include "vantelo/arranger/control/MidiControllerOutput.h"
#include "vantelo/arranger/control/MidiControllers.h"
#include "vantelo/midi/MidiInputDevices.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Track.h"

#include <array>
#include <utility>

namespace vantelo
{
namespace
{
using Functional = MidiController::Functional;
using Attributes = Functional::Attributes;

IArranger::Preset* runningArrangerPreset()
{
    auto* arranger = Highlander<Arranger>::instance();
    return arranger != nullptr ? arranger->preset() : nullptr;
}

/** The live melody tracks of the running preset (null entries when there is none). */
std::array<Track*, ArrangerMelody::TRACKS> melodyTracks()
{
    // A copy of the pointers, so one pass over the tracks works on a single set. The tracks are
    // not owned here.
    std::array<Track*, ArrangerMelody::TRACKS> tracks {};
    if (auto* preset = runningArrangerPreset(); preset != nullptr && preset->m_pMelody != nullptr)
        tracks = preset->m_pMelody->m_tracks;
    return tracks;
}

/** The channel of a message as this part counts it: low nibble + 1 below 0xF0, else 0. */
int channelOf(juce::MidiMessage const& message)
{
    // The same rule as the slots of RtTransposition, so a note recorded under this number is found
    // again when its release arrives. The message must have at least one byte.
    auto const status = (int) message.getRawData()[0];
    return status < 0xF0 ? (status & 0x0F) + 1 : 0;
}

/** A velocity byte from the keyboard state's 0..1. */
int velocityByte(float velocity)
{
    // Rounding brings back the byte that routeNote divided by 127; truncating could lose one step.
    return juce::jlimit(0, 127, juce::roundToInt(velocity * 127.0f));
}

/** Status nibble | (channel − 1) for a channel 1..16 (above 16 counts as 16), the nibble alone otherwise. */
juce::uint8 statusOn(int nibble, int channel)
{
    // Nibble 0x90 on channel 3 gives 0x92.
    return (juce::uint8)(nibble | (channel > 0 ? juce::jmin(channel, 16) - 1 : 0));
}

/** A track's MIDI velocity setting applied to a note-on. */
void applyVelocity(juce::MidiMessage& message, int setting)
{
    // A negative setting keeps the velocity as played.
    if (setting < 0)
        return;
    // Settings 0 to 899 are a fixed velocity, held at 127 from there on.
    if (setting <= 899)
    {
        message.setVelocity((float) juce::jmin(setting, 127) / 127.0f);
        return;
    }
    // From 900 up the setting is an offset around 1000, in hundredths of the full scale. Velocity
    // 64 with setting 1020 gives 0.504 + 0.20 = 0.704, which goes out as 89.
    auto const scaled =
        juce::jlimit(0.0f, 1.0f, (float) message.getVelocity() / 127.0f + (float) (setting - 1000) / 100.0f);
    message.setVelocity((float) juce::roundToInt(scaled * 127.0f) / 127.0f);
}

/** Control changes that reach a melody track's inserts too (not the mixer's and pedal controllers). */
bool reachesInserts(int controller)
{
    switch (controller)
    {
        case 0:
        case 1:
        case 7:
        case 10:
        case 11:
        case 32:
        case 64:
        case 66:
        case 67:
        case 91:
        case 93:
        case 106:
        case 107: return false;
        default: return true;
    }
}

bool inZone(juce::Range<int> range, int key, int split)
{
    // The two named ranges are markers whose real borders follow the split, so they are recognised
    // before the plain range test. With split 60 the chord zone is 0 to 59 and the melody zone 60
    // to 127; with split 0 the chord zone is empty and every key is melody.
    if (range == Track::MIDI_RANGE_CHORDS)
        return key >= 0 && key < juce::jmax(split, 0);
    if (range == Track::MIDI_RANGE_MELODY)
        return key >= split && key < juce::jmax(split, 128);
    return key >= range.getStart() && key < range.getEnd();
}
} // namespace

// Returning 0 means that there is no split. m_transposition gets this function too, so the split
// that divides the zones also decides which keys the octave may leave alone.
int arranger_split_note_number()
{
    auto* preset = runningArrangerPreset();
    if (preset == nullptr)
        return 0;
    if (!preset->m_percussionOnly)
        return preset->m_splitNote;
    if (!Settings::getBool(Settings::Id::arranger_off_consider_left))
        return 0;
    // In percussion-only mode the split counts only while some audible melody track with an
    // instrument plays the chord zone.
    for (auto* track : melodyTracks())
        if (track != nullptr && !track->isMuted() && track->getInstrument() != nullptr
            && track->m_midiRange == Track::MIDI_RANGE_CHORDS)
            return preset->m_splitNote;
    return 0;
}

void deliverToTrack(Track* track, juce::MidiMessage const& message)
{
    // Track::send goes through the auto-sustain (its own or its parent's), offers the
    // message to the recorder and hands it to the sounding track.
    track->send(message, 0);
}

thread_local MidiController::NoteContext MidiController::m_context_S {};

/*  Points this thread's note context at a note as it arrived while it passes through
    the keyboard state, and puts the previous context back afterwards. Being per
    thread, a note from the input thread and one from the on-screen keyboard never
    see each other's context.
*/
class MidiController::ScopedContext
{
public:
    ScopedContext(MidiController const* controller, MidiInputPort* input, juce::MidiMessage const& message)
        : m_previous(m_context_S)
    {
        // Only the address of the message is kept, so the message must outlive the scope.
        m_context_S = { controller, input, &message };
    }
    ~ScopedContext() { m_context_S = m_previous; }

    ScopedContext(ScopedContext const&) = delete;
    ScopedContext& operator=(ScopedContext const&) = delete;

private:
    // Restoring the earlier value, rather than clearing it, lets scopes nest on one thread.
    NoteContext m_previous;
};

MidiController::MidiController(MidiInputPort* input)
    : m_pInput(input), m_transposition(CHANNEL_SLOTS, nullptr, nullptr, &arranger_split_note_number),
      m_pFunctional(std::make_unique<Functional>(this))
{
    if (auto* preset = runningArrangerPreset())
    {
        m_transposition.m_pTransposition = &preset->m_transposition;
        m_transposition.m_pOctave = &preset->m_octave;
    }
    m_keyboardState.addListener(this);
    if (auto* engine = MidiEngine::m_pInstance.load())
    {
        engine->addListener(this);
        // Remembered so that the destructor only removes a listener that was added. The engine is
        // looked up again there, as it may no longer exist.
        m_listeningToEngine = true;
        if (input != nullptr)
            if (auto* device = engine->findDeviceByInputInfo(input->getDeviceInfo()))
                bindOutput(device);
    }
}

MidiController::~MidiController()
{
    if (m_listeningToEngine)
        if (auto* engine = MidiEngine::m_pInstance.load())
            engine->removeListener(this);
    m_keyboardState.removeListener(this);
}

void MidiController::setMidiInput(MidiInputPort* input)
{
    m_pInput = input;
    // Without an input, or with pairing switched off, the output bound earlier stays. It also
    // stays when the engine knows no device matching the new input.
    if (input == nullptr || !m_pairOutput.load())
        return;
    if (auto* engine = MidiEngine::m_pInstance.load())
        if (auto* device = engine->findDeviceByInputInfo(input->getDeviceInfo()))
            bindOutput(device);
}

void MidiController::setFunctional(std::unique_ptr<Functional> functional)
{
    jassert(functional != nullptr);
    m_pFunctional = std::move(functional);
    // The output holds a plain pointer to the functional, so it has to be redirected whenever the
    // functional is replaced.
    if (auto output = this->output())
        output->m_pFunctional = m_pFunctional.get();
}

void MidiController::bindOutput(MidiEngine::Device* device)
{
    // Each binding makes a new Output. A thread that has already loaded the previous shared
    // pointer can finish with it.
    m_spOutput.store(device != nullptr ? std::make_shared<Output>(device, m_pFunctional.get()) : nullptr);
}

void MidiController::onMidiOutputDeviceClosed(juce::MidiDeviceInfo const& info)
{
    // Reported before the device is deleted, so our device is still there to compare.
    auto const output = m_spOutput.load();
    if (output != nullptr && output->m_pDevice != nullptr && output->m_pDevice->output != nullptr
        && output->m_pDevice->output->getIdentifier() == info.identifier)
        m_spOutput.store(nullptr);
}

int MidiController::activeNotes() const
{
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
    return m_transposition.m_count;
}

MidiController::NoteContext const* MidiController::context() const noexcept
{
    // The thread's context may belong to another controller whose note is passing through on the
    // same thread; that one is not reported as ours.
    return m_context_S.controller == this ? &m_context_S : nullptr;
}

bool MidiController::isMain() const
{
    auto* input = m_pInput.load();
    // A controller without an input counts as the main one.
    if (input == nullptr)
        return true;
    auto* devices = MidiInputDevices::m_pInstance.load();
    return devices != nullptr && devices->roleInput(MidiInputDevices::ROLE_MAIN) == input;
}

// ---------------------------------------------------------------------------------
// Mapping

bool MidiController::onInputMidiMessage(MidiInputPort* input, juce::MidiMessage const& message)
{
    // The result is false only when a mapped function or modifier has run and m_consume is set.
    // Messages from another input and empty ones are ignored, yet answered with true.
    if (input != m_pInput.load())
        return true;
    auto const size = message.getRawDataSize();
    if (size < 1)
        return true;
    auto const* data = message.getRawData();
    auto const status = (int) data[0];
    auto const kind = status & 0xF0;

    Functional::Map map = Functional::Map::control;
    int v = 0;
    bool mapped = status < 0xF0 && size >= 2;
    bool const control = mapped && kind == 0xB0 && size >= 3;
    if (control)
        v = data[2];
    else if (mapped && kind == 0x90 && size >= 3)
    {
        map = Functional::Map::note;
        // Mapped notes know only pressed and released, so the velocity is reduced to 127 or 0. A
        // note-on with velocity 0 therefore acts as a release, as a real note-off does.
        v = data[2] > 0 ? 127 : 0;
    }
    else if (mapped && kind == 0x80 && size >= 3)
        map = Functional::Map::note;
    else if (mapped && kind == 0xC0)
    {
        map = Functional::Map::program;
        v = 127;
    }
    else
        mapped = false;

    if (mapped)
    {
        auto& functional = *m_pFunctional;
        Functional::Key key;
        key.number = data[1];
        key.value = control ? (int) data[2] : 127;
        key.channel = (status & 0x0F) + 1;

        // One published set for the whole look-up: the message thread may publish another meanwhile.
        auto const maps = functional.maps();
        auto const* entry = maps->find(map, key);
        auto const exact = entry != nullptr;
        // A control change is looked up with its own value first, then with 127, under which
        // entries for the whole controller are found. Value 5 of controller 20 tries (20, 5) and
        // then (20, 127); the value handed to the function stays 5.
        if (!exact && control)
        {
            auto any = key;
            any.value = 127;
            entry = maps->find(map, any);
        }

        bool modifier = false;
        if (exact)
        {
            // An entry marked as off runs as a release whatever value arrived.
            if (entry->first.off)
                v = 0;
            if (entry->second >= Functional::modifier_0 && entry->second <= Functional::modifier_3)
            {
                auto const* a = maps->attributesOf(entry->second);
                handleModifier(entry->second, v, a != nullptr ? a->flags : 0u);
                modifier = true;
            }
        }

        if (!modifier)
        {
            // While modifiers are active, an entry for exactly this combination of bits replaces
            // the plain one. With bits 1 and 4 set the look-up uses 5. Without such an entry the
            // plain mapping still applies.
            if (auto const bits = functional.m_modifiers.load(); bits != 0)
            {
                auto layered = key;
                layered.modifiers = bits;
                auto const* found = maps->find(map, layered);
                if (found == nullptr && control)
                {
                    layered.value = 127;
                    found = maps->find(map, layered);
                }
                if (found != nullptr)
                    entry = found;
            }
            // Nothing is mapped, so m_consume has no say and the message is played.
            if (entry == nullptr)
            {
                routeMusic(input, message);
                return true;
            }
            auto const id = entry->second;
            if (auto const* a = maps->attributesOf(id))
            {
                // Swaps press and release: a value of 127 becomes 0, and the 0 of the release
                // becomes 1.
                if (a->has(Attributes::FLAG_TRIGGER_ON_UP) && !a->has(Attributes::FLAG_HOLD))
                    v = v == 0 ? 1 : 0;
                if (!a->can(Attributes::CAP_STATE) && a->has(Attributes::FLAG_VOLATILE))
                    volatileFlash(id);
            }
            functional.process(id, v);
        }

        // Without consuming, the message that ran a function is also played as music.
        if (m_consume.load())
            return false;
    }

    routeMusic(input, message);
    return true;
}

void MidiController::handleModifier(int id, int value, uint32_t flags)
{
    auto& functional = *m_pFunctional;
    auto const f = flags;
    auto v = value;
    if ((f & Attributes::FLAG_TRIGGER_ON_UP) != 0 && (f & Attributes::FLAG_HOLD) == 0)
        v = v == 0 ? 1 : 0;
    // Without the hold flag a modifier toggles on the press, so the release must not reach the
    // toggle and undo it.
    if (v == 0 && (f & Attributes::FLAG_HOLD) == 0)
        return;

    // This modifier has no bit of its own; all it can do is clear the others.
    if (id == Functional::modifier_0)
    {
        if (v != 0 && (f & Attributes::FLAG_CLEAR_MODIFIERS) != 0)
            functional.m_modifiers = 0;
    }
    else
    {
        auto const bit = 1 << (id - 1); // 1, 2, 4
        auto bits = functional.m_modifiers.load();
        // With the hold flag the bit follows the key; otherwise it flips. Bits 1 with bit 2
        // toggled give 3, and toggled again 1. With the clear flag, switching on leaves only the
        // new bit.
        auto const on = (f & Attributes::FLAG_HOLD) != 0 ? v != 0 : (bits & bit) == 0;
        if ((f & Attributes::FLAG_CLEAR_MODIFIERS) != 0 && on)
            bits = bit;
        else
            bits = on ? bits | bit : bits & ~bit;
        functional.m_modifiers = bits;
    }
    if (auto output = this->output())
        output->reset();
}

// ---------------------------------------------------------------------------------
// Music routing

void MidiController::routeMusic(MidiInputPort* input, juce::MidiMessage const& message)
{
    // routeNote reads the third byte, so a shorter message must not get there.
    if (message.getRawDataSize() >= 3 && message.isNoteOnOrOff())
        routeNote(input, message);
    else
        routeOther(input, message);
}

// Depending on the option, the shift is applied here, before the keyboard state, or later in
// handleNoteOn and handleNoteOff. With it applied here, key 60 and transposition 2 hold key 62 in
// the keyboard state, while the context still tells that 60 was played.
void MidiController::routeNote(MidiInputPort* input, juce::MidiMessage const& message)
{
    auto copy = message;
    auto const on = message.isNoteOn(false);
    if (!Settings::getBool(Settings::Id::transposition_to_output))
    {
        auto* preset = runningArrangerPreset();
        // Released again before the keyboard state is entered. That state calls its listeners
        // while holding its own lock, and they take m_lock inside it; holding m_lock across the
        // call would reverse the order and could deadlock.
        std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
        if (!m_transposition.getMessageWithTransposition(copy, preset != nullptr ? preset->m_transposition : 0,
                                                         preset != nullptr ? preset->m_octave : 0))
            return; // out of range, or a release of a note never recorded
    }

    ScopedContext const scope(this, input, message);
    auto const channel = copy.getChannel();
    auto const key = copy.getNoteNumber();
    if (on)
    {
        // A key that already sounds is not started again. If another played key lands on the same
        // note, it is not recorded either, and its release is refused above.
        if (!m_keyboardState.isNoteOn(channel, key))
            m_keyboardState.noteOn(channel, key, (float) copy.getVelocity() / 127.0f);
    }
    else
    {
        // Only a true note-off carries a release velocity; a note-on with velocity 0 gives 0.
        auto const velocity =
            (message.getRawData()[0] & 0xF0) == 0x80 ? (float) message.getRawData()[2] / 127.0f : 0.0f;
        m_keyboardState.noteOff(channel, key, velocity);
    }
}

void MidiController::routeOther(MidiInputPort* input, juce::MidiMessage const& message)
{
    // An absolute track replaces the melody tracks as destination. It takes messages from the main
    // input, or from a controller without an input; those from other inputs are dropped.
    if (auto* absolute = m_pAbsoluteTrack.load())
    {
        auto* own = m_pInput.load();
        auto* devices = MidiInputDevices::m_pInstance.load();
        auto* mainInput = devices != nullptr ? devices->roleInput(MidiInputDevices::ROLE_MAIN) : nullptr;
        if (own != nullptr && own != mainInput)
            return;
        deliverToTrack(absolute, message);
        return;
    }
    if (Highlander<Arranger>::instance() == nullptr)
        return;

    auto* controllers = MidiControllers::m_pInstance.load();
    auto const tracks = melodyTracks();
    auto const isControl = message.isController();
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        auto* track = tracks[i];
        if (track == nullptr || track->filterMidiInput(input, message))
            continue;
        deliverToTrack(track, message);
        if (!isControl)
            continue;

        auto const number = message.getControllerNumber();
        if (number == 64 && controllers != nullptr)
        {
            bool silent = false;
            {
                std::lock_guard<kormi::PIRecursiveMutex> lock(controllers->melodyLock());
                auto& record = controllers->melodyRecord((int) i);
                // The sustain pedal is held in the track's record as event 128, just above the
                // keys 0 to 127. It thus counts in m_count like a held note, and the track counts
                // as silent only when both keys and pedal are up.
                auto& pedal = record.m_channels[0].m_counts[128];
                if (message.getControllerValue() >= 64)
                {
                    // A pedal that sends several values from 64 up is counted once, so a single
                    // release ends it.
                    if (pedal == 0)
                        record.eventOn(0, 128);
                }
                else
                {
                    if (pedal == 1)
                        record.eventOff(0, 128);
                    silent = record.m_count == 0;
                }
            }
            // Called after the melody lock is released, like the delivery to the tracks.
            if (silent)
                track->echoInstrument(false);
        }
        else if (reachesInserts(number))
            track->sendToInserts(message, 0);
    }
}

// ---------------------------------------------------------------------------------
// Keyboard state

void MidiController::recordTransposition(int channel, int key)
{
    auto* preset = runningArrangerPreset();
    auto const transposition = preset != nullptr ? (int) preset->m_transposition : 0;
    auto const octave = preset != nullptr ? (int) preset->m_octave : 0;
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
    // Filed under the key and channel as played, not as sounding, because that is what the release
    // will bring.
    if (auto* entry = m_transposition.eventOn(juce::jlimit(0, CHANNEL_SLOTS - 1, channel), key))
        entry->m_transposition = m_transposition.noteOnShift(key, transposition, octave);
}

void MidiController::releaseTransposition(int channel, int key)
{
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
    if (auto* entry = m_transposition.eventOff(juce::jlimit(0, CHANNEL_SLOTS - 1, channel), key))
        entry->m_transposition = 0;
}

MidiController::LiveNote MidiController::liveNote(int channel, int key) const
{
    LiveNote live;
    // The preset's values are read once per note, so every transposition made for that note uses
    // the same pair.
    if (auto* preset = runningArrangerPreset())
    {
        live.transposition = (int) preset->m_transposition;
        live.octave = (int) preset->m_octave;
    }
    auto const* context = this->context();
    // Without a context the note did not come through routeNote, and the key and channel of the
    // keyboard state count as the played ones.
    live.played = { Settings::getBool(Settings::Id::transposition_to_output), isMain(), context,
                    context != nullptr ? context->message->getNoteNumber() : key,
                    context != nullptr ? channelOf(*context->message) : channel };
    return live;
}

bool MidiController::transposeLive(juce::MidiMessage& message, LiveNote const& live)
{
    std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
    return m_transposition.getMessageWithTransposition(message, live.transposition, live.octave);
}

// Runs inside the keyboard state's lock. An absolute track takes the note alone; otherwise it goes
// to chord recognition, then to the melody tracks. The note is recorded last.
void MidiController::handleNoteOn(juce::MidiKeyboardState*, int channel, int key, float velocity)
{
    auto* arranger = Highlander<Arranger>::instance();
    auto const live = liveNote(channel, key);
    auto const [toOutput, main, context, playedKey, playedChannel] = live.played;
    auto* input = context != nullptr ? context->input : nullptr;
    auto transpose = [this, &live](juce::MidiMessage& m) { return transposeLive(m, live); };

    if (auto* absolute = m_pAbsoluteTrack.load(); absolute != nullptr && main)
    {
        juce::MidiMessage note(statusOn(0x90, absolute->m_channel), key & 127, velocityByte(velocity));
        if (toOutput && !transpose(note))
            return;
        deliverToTrack(absolute, note);
        // Needed on this path too: without the record the release would be refused and the note
        // would go on sounding.
        recordTransposition(playedChannel, playedKey);
        return;
    }

    juce::MidiMessage noteOn(statusOn(0x90, channel), key & 127, velocityByte(velocity));
    if (toOutput && !transpose(noteOn))
        return;

    // Zones are judged by the key as played, so a transposition cannot carry a key across the
    // split. With split 60, key 59 moved up by 2 sounds as 61 and still belongs to the chord zone.
    auto const split = arranger_split_note_number();

    // Chord recognition
    auto* seeker = ChordSeeker::m_pInstance.load();
    auto const seekChannel = Settings::getInt(Settings::Id::chord_seek_midi_channel);
    // A seek channel of 0 accepts every channel.
    if (seeker != nullptr && (seekChannel == 0 || seekChannel == channel))
    {
        if (ChordZone::reachesNoteOn(*seeker, m_pInput.load(), main, playedKey, split))
        {
            ChordZone::playManualBass(arranger, noteOn);
            seeker->addKey(noteOn.getNoteNumber());
        }
    }

    // Melody tracks
    if (auto* controllers = MidiControllers::m_pInstance.load())
    {
        auto const tracks = melodyTracks();
        for (size_t i = 0; i < tracks.size(); ++i)
        {
            auto* track = tracks[i];
            if (track == nullptr || track->filterMidiInput(input, noteOn))
                continue;
            if (!inZone(track->m_midiRange, playedKey, split))
                continue;
            if (!track->soundingTrack()->isAlive(true))
                continue;

            // Each track shifts its own copy, so one track's transposition does not reach the
            // next.
            auto copy = noteOn;
            {
                std::lock_guard<kormi::PIRecursiveMutex> lock(controllers->melodyLock());
                auto& record = controllers->melodyRecord((int) i);
                auto const before = copy.getNoteNumber();
                // Read once: the track page may change it meanwhile.
                int const transposition = track->m_midiOutputTransposition.load(std::memory_order_relaxed);
                // When the shift would leave 0 to 127 the note goes out unshifted and 0 is
                // recorded. Note 120 with a track transposition of 12 would be 132, so it stays
                // 120 and its release will too.
                auto const applied = record.getMessageWithTransposition(copy, transposition, 0) ? transposition : 0;
                if (auto* entry = record.eventOn(0, before))
                    entry->m_transposition = applied;
                // Marks that this track received the played key. handleNoteOff relies on this
                // count rather than on the zone and filter, which may have changed while the key
                // was down.
                ++record.m_playedKeys[(size_t) (playedKey & 127)];
            }
            applyVelocity(copy, track->m_midiVelocity.load(std::memory_order_relaxed));
            deliverToTrack(track, copy);
            track->echoInstrument(true);
        }
    }

    // Done even when no track took the note: routeNote refuses a release it has no record of, and
    // the key would then stay down in the keyboard state.
    recordTransposition(playedChannel, playedKey);
    forgetKeyboardEvents();
}

void MidiController::forgetKeyboardEvents()
{
    // The keyboard state also logs each note for injection into an audio block, which
    // nothing here asks for; left alone the log keeps half a second of notes sorted by
    // time, so a flood of notes costs ever more and allocates on the input thread.
    juce::MidiBuffer none;
    // With an empty buffer and injection off, the call changes no key and just clears the log.
    m_keyboardState.processNextMidiBuffer(none, 0, 0, false);
}

// Mirrors handleNoteOn, but finds its targets by what was recorded at the press and not by the
// present split, filters or transpositions.
void MidiController::handleNoteOff(juce::MidiKeyboardState*, int channel, int key, float)
{
    auto* arranger = Highlander<Arranger>::instance();
    auto const live = liveNote(channel, key);
    auto const [toOutput, main, context, playedKey, playedChannel] = live.played;
    auto transpose = [this, &live](juce::MidiMessage& m) { return transposeLive(m, live); };

    // Unlike the note-on, this does not return: notes started before the absolute track was set
    // still need their release in the tracks and the chord recognition below.
    if (auto* absolute = m_pAbsoluteTrack.load(); absolute != nullptr && main)
    {
        juce::MidiMessage note(statusOn(0x80, absolute->m_channel), key & 127, 0);
        if (!toOutput || transpose(note))
            deliverToTrack(absolute, note);
    }

    juce::MidiMessage noteOff(statusOn(0x80, channel), key & 127, 0);
    if (toOutput && !transpose(noteOff))
        return;

    // Chord recognition
    auto* seeker = ChordSeeker::m_pInstance.load();
    auto const seekChannel = Settings::getInt(Settings::Id::chord_seek_midi_channel);
    if (seeker != nullptr && (seekChannel == 0 || seekChannel == channel))
    {
        auto* devices = MidiInputDevices::m_pInstance.load();
        auto* own = m_pInput.load();
        auto* keepKeys = devices != nullptr ? devices->roleInput(MidiInputDevices::ROLE_KEEP_KEYS) : nullptr;
        auto* chordsInput = devices != nullptr ? devices->roleInput(MidiInputDevices::ROLE_CHORDS) : nullptr;
        // When an input has the chords role, only that input releases chord keys; without one the
        // main input does. No split is tested, so moving it while a chord is held leaves no key
        // behind.
        if (own != nullptr && own == keepKeys)
            seeker->releaseKeepingKeys();
        else if (chordsInput != nullptr ? own == chordsInput : main)
        {
            ChordZone::playManualBass(arranger, noteOff);
            seeker->releaseKey(noteOff.getNoteNumber());
        }
    }

    // Melody tracks: every track that received this played key gets its release.
    if (auto* controllers = MidiControllers::m_pInstance.load())
    {
        auto const tracks = melodyTracks();
        for (size_t i = 0; i < tracks.size(); ++i)
        {
            auto* track = tracks[i];
            if (track == nullptr)
                continue;
            auto copy = noteOff;
            bool silent = false;
            {
                std::lock_guard<kormi::PIRecursiveMutex> lock(controllers->melodyLock());
                auto& record = controllers->melodyRecord((int) i);
                auto& played = record.m_playedKeys[(size_t) (playedKey & 127)];
                // This track never received the key, or has already released it.
                if (played == 0)
                    continue;
                --played;
                // Taken before the shift rewrites the note, because the record is kept under the
                // unshifted number.
                auto const before = copy.getNoteNumber();
                // A release uses the recorded shift; the transposition passed here would only
                // matter for a note-on. Note 60 sent as 72 is released as 72 even if the track's
                // setting is back at 0.
                if (record.getMessageWithTransposition(
                        copy, track->m_midiOutputTransposition.load(std::memory_order_relaxed), 0))
                    if (auto* entry = record.eventOff(0, before))
                        entry->m_transposition = 0;
                // The pedal counts here as well, so the track is not silent while it is held.
                silent = record.m_count == 0;
            }
            deliverToTrack(track, copy);
            if (silent)
                track->echoInstrument(false);
        }
    }

    // Must follow the deliveries above: transposeLive needs the recorded entry and would refuse
    // the note-off without it.
    releaseTransposition(playedChannel, playedKey);
    forgetKeyboardEvents();
}

void MidiController::allNotesOff()
{
    // The keys to release, collected under the lock and released outside it: each
    // release takes the keyboard state's lock, which is always taken first.
    std::array<std::pair<juce::uint8, juce::uint8>, 16 * 128> keys;
    size_t count = 0;
    {
        std::lock_guard<kormi::PIRecursiveMutex> lock(m_lock);
        if (m_transposition.m_count < 1)
            return;
        for (int channel = 1; channel <= 16; ++channel)
            for (int key = 0; key < 128; ++key)
                if (m_transposition.m_channels[(size_t) channel].m_counts[(size_t) key] >= 1)
                    keys[count++] = { (juce::uint8) channel, (juce::uint8) key };
    }
    auto* input = m_pInput.load();
    for (size_t i = 0; i < count; ++i)
    {
        // The road of a received note-off, past the function map: a release must not
        // trigger the function mapped to its key.
        juce::MidiMessage const noteOff(statusOn(0x80, keys[i].first), keys[i].second, 0);
        // routeNote gives each release the shift its note-on had, and the callbacks then remove
        // the entry from the record; that is why the keys were copied first.
        routeMusic(input, noteOff);
    }
}
} // namespace vantelo
