#pragma once

#include "kormi/midi/EventHolder.h"
#include "kormi/midi/TimeSignature.h"

#include <array>
#include <cstdint>

namespace kormi::midi
{
class Instructions;

/*  The running state of an instruction list at a tick: tempo, time signature and, per
    channel, the last bank, program and state controllers.

    Position semantics: an iterator at tick T has applied every instruction whose tick
    is at or before T, so InstructionsIterator(list, T) equals
    InstructionsIterator(list, 0) advanced by T.

    The iterator keeps an index into the list, never a pointer into its array. When the
    list changed since the last step (its version), the next advance rebuilds the state
    from the start. The event pointers it hands out are valid while the list and its
    sequences are unchanged.

    Threads: owned by one thread (the cursor's on the audio thread); allocates nothing.
*/
class InstructionsIterator
{
public:
    // The per-channel values, in record order.
    enum Value : int
    {
        BANK_MSB = 0,
        BANK_LSB,
        PROGRAM,
        VOLUME,
        EXPRESSION,
        PAN,
        PITCH_WHEEL,
        MODULATION,
        REVERB1,
        REVERB2,
        CHORUS,
        DELAY,
        // Meta instructions, kept in record 0 only: tempo (value in beats per minute),
        // time signature (numerator * 256 + denominator), key signature (sharps > 0,
        // flats < 0).
        TEMPO,
        TIME_SIGNATURE,
        KEY_SIGNATURE,
        VALUES_COUNT
    };

    static constexpr int CHANNELS_COUNT = 17; // record 0: meta instructions; 1..16 the MIDI channels
    static constexpr int DEFAULT_TEMPO = 120;

    struct Slot
    {
        EventHolder const* m_pEvent = nullptr; // the instruction that set the value, null for the default
        int m_value = 0;
        bool m_changed = false;
    };

    struct Channel
    {
        Slot const& operator[](Value v) const noexcept { return m_slots[(size_t) v]; }
        std::array<Slot, VALUES_COUNT> m_slots {};
        bool m_changed = false;
    };

    /*  The state at tick: the defaults (bank 0/0, program 0, volume 127, expression
        127, pan 64, pitch wheel 8192, others 0; tempo 120; 4/4) with every instruction
        up to the tick applied; their change flags are set. Over a null list it holds
        only the defaults.
    */
    explicit InstructionsIterator(Instructions const* instructions = nullptr, unsigned int tick = 0);

    /*  Advances by ticks and applies the instructions passed. Clears the change flags
        first unless accumulate is set.
    */
    InstructionsIterator& operator+=(unsigned int ticks);

    /** Clears every change flag. */
    void clearChanges() noexcept;

    Instructions const* instructions() const noexcept { return m_pInstructions; }
    unsigned int tick() const noexcept { return m_tick; }

    /** The record of a MIDI channel 1..16 (0 for events without a channel); out of range gives record 0. */
    Channel const& channel(int channel) const noexcept;

    // Tempo in beats per minute (rounded) and the tempo event in effect (null: default).
    int m_tempo = DEFAULT_TEMPO;
    EventHolder const* m_pTempo = nullptr;

    // Time signature; the event in effect, null for the default 4/4.
    TimeSignature m_timeSignature;
    EventHolder const* m_pTimeSignature = nullptr;

    // Key signature: sharps (positive) or flats (negative), and minor; null for none.
    int m_keySignature = 0;
    bool m_minor = false;
    EventHolder const* m_pKeySignature = nullptr;

    std::array<Channel, CHANNELS_COUNT> m_channels {};

    // Change flags: set by the instructions applied since they were last cleared.
    bool m_changed = false;
    bool m_tempoChanged = false;
    bool m_timeSignatureChanged = false;

    // While set, advances keep the change flags (a seek reports all it passed).
    bool m_accumulate = false;

private:
    void reset() noexcept;
    void applyUpTo(unsigned int tick) noexcept;
    void apply(EventHolder const* holder) noexcept;
    void setMeta(Value value, EventHolder const* holder, int number) noexcept;

    Instructions const* m_pInstructions = nullptr;
    size_t m_position = 0; // index of the next instruction to apply
    uint32_t m_version = 0; // the list's version when m_position was taken
    unsigned int m_tick = 0;
};
} // namespace kormi::midi
