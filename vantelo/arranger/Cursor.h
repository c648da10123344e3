#pragma once

#include "kormi/audio/Timer.h"
#include "kormi/midi/InstructionsIterator.h"
#include "vantelo/style/Style.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace vantelo
{
/*  The clock of style playback: walks a section in ticks one frame at a time. A frame
    never crosses a beat boundary and covers a range of samples of the current block;
    a block that straddles a beat becomes two frames. The cursor also keeps the
    instruction state (tempo, time signature, channel controllers) at its position and
    marks chord points and section points inside each beat.

    Threads: advanced only by its engine's clock thread; set() and reset() run there
    or while the engine is stopped. Listeners run on the advancing thread. The listener
    list itself may be edited from any thread.

    Bad input: a tempo of 0, a style PPQ below 24, a time signature with a numerator of
    0 or a denominator of 0 or above 4 x PPQ are refused where they enter (the value in
    force stays), so no step divides by zero or seeks forever.
*/
class Cursor
{
public:
    class Impl;
    class Audio;
    class Midi;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void onCursorChanged(Cursor const* cursor) = 0;
    };

    // A musical point inside the beat: next position (ticks in the beat), hit flag, option id.
    struct Point
    {
        double m_next = 0.0;
        bool m_hit = true;
        unsigned m_option = 0;
    };

    static constexpr unsigned MIN_PPQ = 24;

    Cursor();
    virtual ~Cursor();
    Cursor(Cursor const&) = delete;
    Cursor& operator=(Cursor const&) = delete;

    /** Walks one frame and notifies the listeners (unless silent). */
    virtual Cursor& operator++();

    /*  Places the cursor at tick: inside section (nothing when the tick lies outside
        it), or in the section of the style holding it. One notification.
    */
    void set(unsigned int tick, Style::Section const* section = nullptr);

    /*  Moves to the start of section of style. Mode 0 restarts at the first beat;
        1 keeps the beat and the position in it when in mid-section; 2 as 1, but a beat
        in the first half of the bar moves to the second half. One notification.
    */
    void reset(Style const* style, Style::Section const* section, int mode);

    /** Replaces the step source (owned); null removes it. */
    void setImpl(std::unique_ptr<Impl> impl);
    Impl* impl() const noexcept { return m_pImpl.get(); }

    /** Ticks of one step (1.0 without a style or implementation). */
    double getIncrement() const;
    /** Samples (or ticks in MIDI mode) of one step; at least 1. */
    int getFrameSize() const;
    /** One sample in ticks: the tolerance of position comparisons. */
    double oneSample() const { return getIncrement() / getFrameSize(); }
    /** The style's ticks per quarter note, 768 without a style. */
    unsigned int ppq() const noexcept;

    /*  Adds a listener once; removes every occurrence. Any thread, also from a
        listener's own callback (a removed listener is not called again, even later in
        the same walk). From another thread, removal waits for a walk in progress.
    */
    void addListener(Listener* listener);
    void removeListener(Listener* listener);
    /** Tells every listener the cursor changed (nothing while silent). */
    void notify();

    std::unique_ptr<Impl> m_pImpl;
    Style const* m_pStyle = nullptr;
    Style::Section const* m_pSection = nullptr;
    Style::Section const* m_pEcho = nullptr;
    double m_posInBeat = 0.0;
    double m_ticksPerBeat = 0.0;
    uint32_t m_beat = 0;
    uint32_t m_beatsPerBar = 4;
    uint32_t m_bar = 0;
    uint32_t m_loops = 0;
    uint32_t m_echoLoops = 0;
    Point m_chordPoint;
    Point m_sectionPoint;
    double m_barPosition = 0.0;
    double m_totalTicks = 0.0;
    double m_frameStart = 0.0;
    double m_frameEnd = 0.0;
    double m_echoStart = 0.0;
    double m_echoEnd = 0.0;
    double m_remainder = 0.0;
    juce::Range<int> m_frameRange;
    bool m_seeking = false;
    uint32_t m_startTick = 0;
    kormi::midi::InstructionsIterator m_instructions;
    bool m_silent = false;

private:
    void beginBeat();
    void updatePoint(Point& point, double step);
    void followInstructions();
    void restartAt(Style::Section const* section);

    juce::SpinLock m_listenersLock;
    std::vector<Listener*> m_listeners; // null: removed during the walk in progress
    /** The cursor whose listeners this thread is calling, if any. */
    static inline thread_local Cursor const* m_notifying_S = nullptr;
    bool m_errorLogged = false;
};

/*  Says how far one step goes (getIncrement, ticks) and how many samples it spans
    (getFrameSize). Holds a back pointer to its cursor.
*/
class Cursor::Impl
{
public:
    explicit Impl(Cursor& cursor) : m_cursor(cursor) {}
    virtual ~Impl() = default;
    virtual double getIncrement() const = 0;
    /** Tempo in beats per minute; 0 is refused. */
    virtual void setTempo(unsigned int bpm) = 0;
    virtual int getFrameSize() const = 0;

protected:
    Cursor& m_cursor;
};

/*  One step per audio block. Block size and sample rate come from source, or from the
    audio engine when none is given (the template processor and tests give their own).
*/
class Cursor::Audio : public Impl
{
public:
    explicit Audio(Cursor& cursor, kormi::audio::Timer::Interrupt const* source = nullptr);
    double getIncrement() const override;
    void setTempo(unsigned int bpm) override;
    int getFrameSize() const override;

    double m_blocksPerBeat = 768.0;

private:
    kormi::audio::Timer::Interrupt const* clock() const;
    kormi::audio::Timer::Interrupt const* m_pSource;
};

/** One step per MIDI clock pulse (24 per beat); a frame is measured in ticks. */
class Cursor::Midi : public Impl
{
public:
    using Impl::Impl;
    double getIncrement() const override;
    void setTempo(unsigned int) override {}
    int getFrameSize() const override;
};
} // namespace vantelo
