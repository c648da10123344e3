#pragma once

#include "vantelo/arranger/Arranger.h"
#include "vantelo/cta/CTA.h"
#include "vantelo/music/Chord.h"
#include "vantelo/style/Style.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vantelo
{
/*  One timed step of an instruction list (a compiled song): at m_time, a tick of the
    running playback timeline (the cursor's m_totalTicks, counted from the start of
    playback in the playing style's PPQ), it drives the arranger through the same
    operations a performer's controls use.

    Threads: execute() runs on the engine's clock thread inside the audio-block lock
    (the application step). It allocates nothing of its own: styles and chords are the
    objects the song parser built and shares.
*/
class Arranger::Instruction
{
public:
    class SetStyle;
    class SetTempo;
    class SetKeyNote;
    class SetChord;
    class Counter;
    class Stop;

    // The kind ids type() answers; 2 belongs to no kind.
    static constexpr int TYPE_SET_STYLE = 0;
    static constexpr int TYPE_SET_TEMPO = 1;
    static constexpr int TYPE_SET_KEY_NOTE = 3;
    static constexpr int TYPE_SET_CHORD = 4;
    static constexpr int TYPE_COUNTER = 5;
    static constexpr int TYPE_STOP = 6;

    explicit Instruction(uint32_t time) noexcept : m_time(time) {}
    virtual ~Instruction() = default;
    Instruction(Instruction const&) = delete;
    Instruction& operator=(Instruction const&) = delete;

    /** Performs the step on the arranger; the application step ignores the result. */
    virtual bool execute(Arranger* arranger) const = 0;
    virtual int type() const = 0;

    uint32_t m_time;
};

/** Switches style and section (the style is shared with the song, loaded beforehand). */
class Arranger::Instruction::SetStyle final : public Instruction
{
public:
    SetStyle(uint32_t time, std::shared_ptr<Style> style, Style::Section const* section) noexcept
        : Instruction(time), m_pStyle(std::move(style)), m_pSection(section)
    {
    }
    bool execute(Arranger* arranger) const override;
    int type() const override { return TYPE_SET_STYLE; }

    std::shared_ptr<Style> m_pStyle;
    Style::Section const* m_pSection; // one of m_pStyle's sections, not owned
};

class Arranger::Instruction::SetTempo final : public Instruction
{
public:
    SetTempo(uint32_t time, int tempo) noexcept : Instruction(time), m_tempo(tempo) {}
    bool execute(Arranger* arranger) const override;
    int type() const override { return TYPE_SET_TEMPO; }

    int m_tempo; // beats per minute
};

class Arranger::Instruction::SetKeyNote final : public Instruction
{
public:
    SetKeyNote(uint32_t time, CTA::KeyNote const& keyNote) noexcept : Instruction(time), m_keyNote(keyNote) {}
    bool execute(Arranger* arranger) const override;
    int type() const override { return TYPE_SET_KEY_NOTE; }

    CTA::KeyNote m_keyNote;
};

/*  Plays a chord as written in the song, moved by the running preset's live
    transposition when it executes. A chord that the move would take out of 0..127 is
    played as written.
*/
class Arranger::Instruction::SetChord final : public Instruction
{
public:
    SetChord(uint32_t time, std::shared_ptr<Chord const> chord) noexcept : Instruction(time), m_pChord(std::move(chord))
    {
    }
    bool execute(Arranger* arranger) const override;
    int type() const override { return TYPE_SET_CHORD; }

    /*  Moves the root, and the bass of a slash chord with it, by the transposition's
        remainder of 12 (with its sign: -14 moves by -2). False, leaving the chord as
        it was, when the root or the bass would leave 0..127. Spelling and chord type
        stay.
    */
    static bool transpose(Chord& chord, int transposition) noexcept;

    std::shared_ptr<Chord const> m_pChord;
};

/*  Starts a count-in of m_count beats on the arranger's engine. While it runs no
    instruction applies; afterwards playback restarts at its start tick. A negative
    count means no count-in (-1).
*/
class Arranger::Instruction::Counter final : public Instruction
{
public:
    Counter(uint32_t time, int count) noexcept : Instruction(time), m_count(count) {}
    bool execute(Arranger* arranger) const override;
    int type() const override { return TYPE_COUNTER; }

    int m_count;
};

/*  Stops the arranger. The stop releases the arranger's list, so this instruction may
    be gone when execute() returns: the caller keeps the list alive for its step.
*/
class Arranger::Instruction::Stop final : public Instruction
{
public:
    explicit Stop(uint32_t time) noexcept : Instruction(time) {}
    bool execute(Arranger* arranger) const override;
    int type() const override { return TYPE_STOP; }
};

/*  An instruction list: owns its instructions, kept in the order they were added (which
    must not decrease in time: the application step stops at the first one not yet
    due), and the read position of the application step. Built completely before it is
    handed to the arranger and never changed afterwards.
*/
class Arranger::Instructions
{
public:
    Instructions() = default;
    virtual ~Instructions();
    Instructions(Instructions const&) = delete;
    Instructions& operator=(Instructions const&) = delete;

    /** Appends the instruction and takes it over; no order or duplicate check. */
    void add(std::unique_ptr<Instruction const> instruction);

    std::vector<std::unique_ptr<Instruction const>> m_items;
    /** Index in m_items of the next instruction to apply; m_items.size() when all were. */
    size_t m_next = 0;
};
} // namespace vantelo
