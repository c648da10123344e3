/*
 * Replays a list of instruction events into a snapshot of the values in force at a tick.
 * Construction and advancing both end in applyUpTo, which walks the list from m_position and hands
 * each event to apply. Tempo, time signature and key signature go through setMeta into record 0 as
 * well as into their own members, while program, controllers and pitch wheel go to the record of
 * their channel. The position is only good for the list version it was taken with, so an advance
 * compares versions before it goes on.
 */
#include "kormi/midi/InstructionsIterator.h"

#include "kormi/midi/Events.h"
#include "kormi/midi/Instructions.h"

#include <cmath>

namespace kormi::midi
{
namespace
{
// The record slot of each event id 131..142 (program change, then controllers 7, 11,
// 10, pitch wheel, controllers 1, 0, 32, 91, 106, 93, 107).
constexpr std::array<InstructionsIterator::Value, 12> SLOT_OF_ID = {
    InstructionsIterator::PROGRAM,  InstructionsIterator::VOLUME,      InstructionsIterator::EXPRESSION,
    InstructionsIterator::PAN,      InstructionsIterator::PITCH_WHEEL, InstructionsIterator::MODULATION,
    InstructionsIterator::BANK_MSB, InstructionsIterator::BANK_LSB,    InstructionsIterator::REVERB1,
    InstructionsIterator::REVERB2,  InstructionsIterator::CHORUS,      InstructionsIterator::DELAY,
};

constexpr int ID_FIRST_CHANNEL_VALUE = 131;
constexpr int ID_TEMPO = 143;
constexpr int ID_TIME_SIGNATURE = 144;
constexpr int ID_KEY_SIGNATURE = 152;
} // namespace

InstructionsIterator::InstructionsIterator(Instructions const* instructions, unsigned int tick)
    : m_pInstructions(instructions)
{
    reset();
    m_tick = tick;
    applyUpTo(tick);
}

// Leaves m_tick and the three iterator-wide change flags alone: operator+= relies on the tick
// surviving so that it can replay up to it. The flags inside the records do go, since each record
// is replaced.
void InstructionsIterator::reset() noexcept
{
    m_tempo = DEFAULT_TEMPO;
    m_pTempo = nullptr;
    m_timeSignature = TimeSignature();
    m_pTimeSignature = nullptr;
    m_keySignature = 0;
    m_minor = false;
    m_pKeySignature = nullptr;
    for (auto& c : m_channels)
    {
        c = Channel {};
        // Only defaults other than 0 need setting after the fresh record; the event pointers stay
        // null, which marks a value as default.
        c.m_slots[VOLUME].m_value = 127;
        c.m_slots[EXPRESSION].m_value = 127;
        c.m_slots[PAN].m_value = 64;
        c.m_slots[PITCH_WHEEL].m_value = 8192;
    }
    m_channels[0].m_slots[TEMPO].m_value = DEFAULT_TEMPO;
    m_channels[0].m_slots[TIME_SIGNATURE].m_value = 4 * 256 + 4;
    m_position = 0;
    m_version = m_pInstructions != nullptr ? m_pInstructions->version() : 0;
}

void InstructionsIterator::clearChanges() noexcept
{
    m_changed = false;
    m_tempoChanged = false;
    m_timeSignatureChanged = false;
    for (auto& c : m_channels)
    {
        c.m_changed = false;
        for (auto& s : c.m_slots)
            s.m_changed = false;
    }
}

InstructionsIterator& InstructionsIterator::operator+=(unsigned int ticks)
{
    // Must come before the events are applied, so that the flags left afterwards describe this
    // step alone.
    if (!m_accumulate)
        clearChanges();
    m_tick += ticks;
    if (m_pInstructions != nullptr && m_pInstructions->version() != m_version)
    {
        // The list was edited: positions are stale, so rebuild from the start. Every
        // value applied is reported as changed.
        reset();
    }
    applyUpTo(m_tick);
    return *this;
}

InstructionsIterator::Channel const& InstructionsIterator::channel(int channel) const noexcept
{
    return m_channels[(size_t) (channel >= 0 && channel < CHANNELS_COUNT ? channel : 0)];
}

// Moves forward only. With events at ticks 0, 480 and 960, a call for 480 applies two and leaves
// m_position at 2, so the next call starts at 960.
void InstructionsIterator::applyUpTo(unsigned int tick) noexcept
{
    if (m_pInstructions == nullptr)
        return;
    auto const& list = *m_pInstructions;
    while (m_position < list.size() && list[m_position]->tick() <= (double) tick)
        apply(list[m_position++]);
}

void InstructionsIterator::setMeta(Value value, EventHolder const* holder, int number) noexcept
{
    auto& record = m_channels[0];
    auto& slot = record.m_slots[(size_t) value];
    slot.m_pEvent = holder;
    slot.m_value = number;
    slot.m_changed = true;
    record.m_changed = true;
    m_changed = true;
}

void InstructionsIterator::apply(EventHolder const* holder) noexcept
{
    auto const& m = holder->m_message;
    auto const id = getEventIdx(m);

    if (id == ID_TEMPO)
    {
        if (auto const seconds = tempoSecondsPerQuarter(m))
        {
            // Half a second per quarter gives 120; 0.7 seconds gives 85.7, kept as 86.
            m_tempo = (int) std::lround(60.0 / *seconds);
            m_pTempo = holder;
            setMeta(TEMPO, holder, m_tempo);
            m_tempoChanged = true;
        }
        return;
    }
    if (id == ID_TIME_SIGNATURE)
    {
        if (auto const signature = timeSignatureOf(m))
        {
            m_timeSignature = *signature;
            m_pTimeSignature = holder;
            setMeta(TIME_SIGNATURE, holder, signature->m_numerator * 256 + signature->m_denominator);
            m_timeSignatureChanged = true;
        }
        return;
    }
    if (id == ID_KEY_SIGNATURE)
    {
        bool minor = false;
        if (auto const key = keySignatureOf(m, minor))
        {
            // The slot carries the sharps or flats only; minor is found in m_minor alone.
            m_keySignature = *key;
            m_minor = minor;
            m_pKeySignature = holder;
            setMeta(KEY_SIGNATURE, holder, m_keySignature);
        }
        return;
    }
    // The subtraction below indexes the table, so ids outside 131..142 must stop here.
    if (id < ID_FIRST_CHANNEL_VALUE || id >= ID_FIRST_CHANNEL_VALUE + (int) SLOT_OF_ID.size())
        return;

    int value = 0;
    if (m.isProgramChange())
        value = m.getProgramChangeNumber();
    else if (m.isPitchWheel())
        value = m.getPitchWheelValue();
    else if (m.isController())
        value = m.getControllerValue();
    else
        return;

    auto& record = m_channels[(size_t) m.getChannel()];
    // Id 134, for example, gives index 3, the PAN slot.
    auto& slot = record.m_slots[(size_t) SLOT_OF_ID[(size_t) (id - ID_FIRST_CHANNEL_VALUE)]];
    slot.m_pEvent = holder;
    slot.m_value = value;
    slot.m_changed = true;
    record.m_changed = true;
    m_changed = true;
}
} // namespace kormi::midi
