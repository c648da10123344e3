/*
 * Turns changes of function state into LED messages for a MIDI output device. A request to show an
 * id on, off or neutral looks up its attributes and either sends the message at once or, while a
 * burst scope is open anywhere, leaves the state in the pending array. Closing a scope turns an
 * output's pending entries into one timed block in order of id. A full repaint forgets what was
 * shown, queues the null messages as a first burst, then requests the current states as a second.
 * The state lock guards both arrays and is not held while messages go out.
 */
#include "vantelo/arranger/control/MidiControllerOutput.h"

#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/arranger/Banks.h"
#include "vantelo/arranger/control/MidiControllers.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/Track.h"

#include <algorithm>

namespace vantelo
{
namespace
{
using Functional = MidiController::Functional;
using Attributes = Functional::Attributes;

constexpr int kStateOn = 1;
constexpr int kStateOff = -1;
// In m_pending a 0 means nothing to send, so a queued null message needs a value of its own; in
// m_states the neutral state is plain 0.
constexpr int kPendingNull = -2;
/** Bursts are timed at this rate: four messages per 64 samples, from sample 8. */
constexpr double kBurstRate = 48000.0;
constexpr int kBurstStart = 8;
constexpr int kBurstGroup = 4;
// At 48 kHz, 64 samples last 1.33 ms, so four messages per step come to about 3000 messages a
// second.
constexpr int kBurstStep = 64;

/** Whether a function's LED shows in the map's current layer. */
bool isVisible(Functional const& map, Attributes const& a, int id)
{
    if (id <= Functional::modifier_3)
        return true;
    // The layer must match exactly: with modifiers at 3, an LED of layer 1 stays hidden. An LED of
    // layer 0 with shownInEveryLayer set is the exception.
    return a.ledLayer == map.m_modifiers.load() || (a.ledLayer == 0 && a.shownInEveryLayer);
}

void sendNow(MidiEngine::Device* device, juce::MidiMessage const& message)
{
    if (auto* engine = MidiEngine::m_pInstance.load())
        engine->send(device, message, 0);
}

bool padPlays(ArrangerPad const& pad)
{
    switch (pad.m_type.load())
    {
        case ArrangerPad::MIDI: return pad.hasFlag(ArrangerPad::PAD_PLAYING);
        case ArrangerPad::AUDIO: return pad.m_spTransport != nullptr && pad.m_spTransport->isPlaying();
        default: return false;
    }
}
} // namespace

MidiController::Output::Output(MidiEngine::Device* device, Functional* functional)
    : m_pDevice(device), m_pFunctional(functional)
{
}

// ---------------------------------------------------------------------------------------
// Requests

void MidiController::Output::on(int id, int, bool)
{
    show(id, kStateOn);
}

void MidiController::Output::off(int id, int, bool)
{
    show(id, kStateOff);
}

// An LED hidden in the current layer is dropped before m_states is touched, so the state has to be
// requested again once its layer is current.
void MidiController::Output::show(int id, int state)
{
    auto const a = m_pFunctional != nullptr ? m_pFunctional->attributes(id) : nullptr;
    if (a == nullptr || !isVisible(*m_pFunctional, *a, id) || !a->has(Attributes::FLAG_LED))
        return;
    std::unique_lock<std::mutex> lock(m_stateLock);
    // A repeated state costs no message, except for volatile functions, which send on every
    // request.
    if (!a->has(Attributes::FLAG_VOLATILE) && m_states[(size_t) id] == state)
        return;
    m_states[(size_t) id] = state;
    // Checked under the output's lock: a scope closing meanwhile either finds the change
    // pending or has already let go, and then it is sent at once.
    if (AntiSpam::m_instances.load() >= 1)
    {
        // A later change under the same scope overwrites this entry: on followed by off sends the
        // off message alone.
        m_pending[(size_t) id] = state;
        return;
    }
    // Released first, so the engine is not called under m_stateLock.
    lock.unlock();
    sendNow(m_pDevice, state == kStateOn ? a->ledsOn : a->ledsOff);
}

// Makes no layer test, unlike show, so an LED that the current modifiers hide can be cleared too.
void MidiController::Output::neutral(int id)
{
    if (id < 0 || id >= Functional::FUNCTIONS_COUNT)
        return;
    auto const a = m_pFunctional != nullptr ? m_pFunctional->attributes(id) : nullptr;
    if (a == nullptr || !a->has(Attributes::FLAG_LED))
        return;
    std::unique_lock<std::mutex> lock(m_stateLock);
    if (m_states[(size_t) id] == 0)
        return;
    m_states[(size_t) id] = 0;
    if (AntiSpam::m_instances.load() >= 1)
    {
        m_pending[(size_t) id] = kPendingNull;
        return;
    }
    lock.unlock();
    sendNow(m_pDevice, a->ledsNull);
}

void MidiController::Output::flash(int id)
{
    auto const a = m_pFunctional != nullptr ? m_pFunctional->attributes(id) : nullptr;
    if (a == nullptr || !a->has(Attributes::FLAG_LED) || !isVisible(*m_pFunctional, *a, id))
        return;
    std::unique_lock<std::mutex> lock(m_stateLock);
    // Off is remembered as well, so a following off() for a non-volatile id counts as a repeat,
    // while on() still goes through.
    m_states[(size_t) id] = kStateOff;
    if (AntiSpam::m_instances.load() >= 1)
    {
        m_pending[(size_t) id] = kStateOff;
        return;
    }
    lock.unlock();
    sendNow(m_pDevice, a->ledsOff);
}

void MidiController::volatileFlash(int id)
{
    if (auto output = this->output())
        output->flash(id);
}

// ---------------------------------------------------------------------------------------
// Repainting

void MidiController::Output::reset()
{
    auto* map = m_pFunctional;
    if (map == nullptr)
        return;
    int position = kBurstStart;
    {
        // Must be declared before the lock guard: locals are destroyed in reverse order, so
        // m_stateLock is free again when the scope's destructor calls finalize, which takes that
        // same non-recursive mutex.
        AntiSpam scope(this, position);
        std::lock_guard<std::mutex> lock(m_stateLock);
        // With the states back at 0, the on and off requests below differ from what is remembered
        // and are queued instead of being dropped as repeats.
        m_states.fill(0);
        m_pending.fill(0);
        auto const published = map->maps();
        for (int id = 0; id < Functional::FUNCTIONS_COUNT; ++id)
            if (auto const* a = published->attributesOf(id); a != nullptr && a->has(Attributes::FLAG_LED))
                m_pending[(size_t) id] = kPendingNull;
    }

    // Shares the first scope's counter, so the second burst is placed after the null messages and
    // not on top of them.
    AntiSpam scope(this, position);
    auto const set = [this](int id, bool on) { on ? this->on(id, 0, false) : off(id, 0, false); };

    // Each bit lights its own modifier: a value of 5 lights modifier_1 and modifier_3, and 0
    // lights modifier_0.
    auto const modifiers = map->m_modifiers.load();
    set(Functional::modifier_0, modifiers == 0);
    set(Functional::modifier_1, (modifiers & 1) != 0);
    set(Functional::modifier_2, (modifiers & 2) != 0);
    set(Functional::modifier_3, (modifiers & 4) != 0);

    if (auto* arranger = Highlander<Arranger>::m_pInstance.load(); arranger != nullptr && arranger->preset() != nullptr)
    {
        auto const& preset = *arranger->preset();
        auto const playing = arranger->m_state.load() != 1;
        set(Functional::play, playing);
        set(Functional::toggle_play, playing);
        set(Functional::syncro_play, (preset.m_syncro & Arranger::SYNCRO_START) != 0);
        set(Functional::syncro_stop, (preset.m_syncro & Arranger::SYNCRO_STOP) != 0);
        set(Functional::semi_bar, preset.m_semiBar);
        set(Functional::percussion_only, !preset.m_percussionOnly);
        set(Functional::chords_locked, preset.m_chordsLocked);
        set(Functional::chords_bass, arranger->manualBass() == nullptr);
        set(Functional::tempo_lock, (Settings::getInt(Settings::Id::tempo_lock) & 1) != 0);
        set(Functional::transposition_up, preset.m_transposition > 0);
        set(Functional::transposition_down, preset.m_transposition < 0);
        set(Functional::keyboard_octave_up, preset.m_octave > 0);
        set(Functional::keyboard_octave_down, preset.m_octave < 0);

        if (preset.m_pMelody != nullptr)
            for (int n = 0; n < ArrangerMelody::TRACKS; ++n)
            {
                auto const* track = preset.m_pMelody->track(n);
                if (track == nullptr)
                    break;
                set(Functional::melody_track_mute_base + 1 + n, track->isMuted());
            }

        std::shared_ptr<Style> style;
        {
            // The arranger replaces the style under the block lock.
            AudioSource::AudioBlock::Lock lock(true);
            // The copied pointer keeps this style alive for the rest of the repaint, while the
            // block lock is held just for the copy.
            style = preset.m_pStyle;
        }
        // m_stylePresetNumber counts from 1, hence n + 1. Void presets get no request and stay
        // neutral rather than off.
        if (style != nullptr)
            for (int n = 0; n < 4 && n < (int) style->m_presets.size(); ++n)
                if (!style->m_presets[(size_t) n].isVoid())
                    set(Functional::style_preset_base + 1 + n, (int) preset.m_stylePresetNumber == n + 1);

        if (preset.m_pPads != nullptr)
            for (int n = 0; n < ArrangerPads::PADS; ++n)
                if (auto const* pad = preset.m_pPads->pad(n);
                    pad != nullptr && pad->m_type.load() != ArrangerPad::EMPTY)
                    set(Functional::pad_base + 1 + n, padPlays(*pad));

        if (style != nullptr)
            showSections(*style, preset.m_pSection);
    }

    if (auto* banks = Banks::m_pInstance.load())
        if (auto const bank = banks->getBank())
        {
            auto const active = banks->getActiveMemory().memory;
            for (size_t n = 0; n < Bank::kSlots; ++n)
                if (auto const memory = bank->getMemory(n))
                    set(Functional::bank_memory_base + 1 + (int) n, memory == active);
        }

    auto const published = map->maps();
    // LED functions without CAP_STATE have no state to report. Showing them as off sets them apart
    // from functions left neutral by the first burst.
    for (int id = Functional::play; id < Functional::FUNCTIONS_COUNT; ++id)
        if (auto const* a = published->attributesOf(id);
            a != nullptr && a->has(Attributes::FLAG_LED) && !a->can(Attributes::CAP_STATE))
            off(id, 0, false);
}

void MidiController::Output::showSections(Style const& style, Style::Section const* current)
{
    std::vector<Style::Section const*> sorted;
    if (auto* controllers = MidiControllers::m_pInstance.load())
        sorted = controllers->sections()->list;

    struct Family
    {
        int kind, firstId, count;
    };
    static constexpr Family families[] = {
        { 0, Functional::style_section_intro_base + 1, 8 },
        { 100, Functional::style_section_default_base + 1, 16 },
        { 200, Functional::style_section_bridge_base + 1, 8 },
        { 300, Functional::style_section_ending_base + 1, 8 },
    };

    for (auto const* section : style.m_sections)
    {
        auto const it = std::find(sorted.begin(), sorted.end(), section);
        if (it == sorted.end())
            continue;
        // A section is shown under two numbers: its place in the whole list and its place within
        // its kind. With sorted kinds 0, 0, 100, 100, the last one lights style_section_base + 4
        // and style_section_default_base + 2.
        auto const position = (int) (it - sorted.begin());
        bool const isCurrent = section == current;
        // Sections beyond a family's numbers have no LED of their own.
        if (position < 128)
            isCurrent ? on(Functional::style_section_base + 1 + position, 0, false)
                      : off(Functional::style_section_base + 1 + position, 0, false);
        for (auto const& family : families)
        {
            if (family.kind != section->m_kind)
                continue;
            auto const before =
                (int) std::count_if(sorted.begin(), it, [&](auto const* s) { return s->m_kind == family.kind; });
            // The number is 0-based here, so a ninth intro (before = 8) lights no intro LED.
            if (before < family.count)
                isCurrent ? on(family.firstId + before, 0, false) : off(family.firstId + before, 0, false);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Bursts

MidiController::Output::AntiSpam::AntiSpam(Output* output, int& position) : m_pOutput(output), m_pPosition(position)
{
    // The counter is shared by all outputs: a scope for one output makes changes on the others
    // wait too.
    ++m_instances;
}

MidiController::Output::AntiSpam::~AntiSpam()
{
    // Counted down before flushing. A change that still saw an open scope holds the output's lock
    // until its entry is written, so the finalize below finds it. Flushing first would let an
    // entry slip in afterwards with no scope left to send it.
    bool const last = --m_instances == 0;
    if (m_pOutput != nullptr)
    {
        finalize(m_pOutput, m_pPosition);
    }
    else if (auto* controllers = MidiControllers::m_pInstance.load())
    {
        if (auto const list = controllers->controllers())
            for (auto const& controller : *list)
                if (auto output = controller->output())
                    finalize(output.get(), m_pPosition);
    }

    // A change queued on an output that no closing scope covers (another thread's, while
    // this scope was open) goes out once the last scope closes.
    if (last)
    {
        // Outputs flushed above have nothing pending by now and normally send no second block. The
        // others each start from their own position 8.
        juce::ScopedLock lock(Output::m_lock);
        for (auto* output : Output::m_instances)
        {
            int position = kBurstStart;
            finalize(output, position);
        }
    }
}

void MidiController::Output::AntiSpam::finalize(Output* output)
{
    int position = kBurstStart;
    finalize(output, position);
}

void MidiController::Output::AntiSpam::finalize(Output* output, int& position)
{
    if (output == nullptr || output->m_pFunctional == nullptr)
        return;
    juce::MidiBuffer buffer;
    {
        std::lock_guard<std::mutex> lock(output->m_stateLock);
        int counted = 0;
        auto const set = output->m_pFunctional->maps();
        for (int id = 0; id < Functional::FUNCTIONS_COUNT; ++id)
        {
            auto& pending = output->m_pending[(size_t) id];
            // Taken and cleared even when the current map has no attributes for the id, so an
            // entry made under another map is not sent later.
            auto const state = pending;
            pending = 0;
            auto const* a = set->attributesOf(id);
            if (state == 0 || a == nullptr)
                continue;
            buffer.addEvent(state == kStateOn ? a->ledsOn : state == kStateOff ? a->ledsOff : a->ledsNull, position);
            // Starting from 8, messages one to four sit at 8, five to eight at 72 and the ninth at
            // 136. The count restarts with each call, the position does not.
            if (++counted % kBurstGroup == 0)
                position += kBurstStep;
        }
    }
    if (buffer.isEmpty())
        return;
    if (auto* engine = MidiEngine::m_pInstance.load())
    {
        // Positions are offsets from this moment: position 72 at 48 kHz goes out 1.5 ms after it.
        auto const start = engine->ports().time().getMillisecondCounterHiRes();
        engine->forEachDevice(output->m_pDevice, [&](MidiEngine::Device& device) {
            device.output->sendBlockOfMessages(buffer, start, kBurstRate);
        });
    }
}
} // namespace vantelo
