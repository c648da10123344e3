#pragma once

#include "kormi/Highlander.h"
#include "kormi/audio/LevelMeter.h"
#include "kormi/midi/EventsState.h"
#include "kormi/ui/FrameAlignment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace kormi::ui
{
/*  A small activity display: the peak level of an audio signal as two bars with a
    decibel scale (mode 0), the notes held on a MIDI channel as a grid of squares
    (mode 1), or the held notes folded into twelve pitch-class bars (mode 2).

    Strips never poll or repaint themselves: the one Repainter refreshes the data of
    every live strip on each tick and repaints those whose data changed. A subclass says where the data
    comes from. Message thread only: construction, destruction, refresh and painting.
*/
class Leds : public juce::Component
{
public:
    class Repainter;

    enum Mode
    {
        LEVELS = 0,
        NOTE_GRID = 1,
        PITCH_CLASS_BARS = 2
    };

    /** Registers with the Repainter when one exists; without one (no main window, a
        test) the strip works but nothing refreshes it. */
    Leds();
    ~Leds() override;

    void paint(juce::Graphics& g) override;

    /** True: draw only the background (no source, a bypassed source, offline render). */
    virtual bool bypassPainting() = 0;
    /** The meter shown in level mode, or null. */
    virtual kormi::audio::LevelMeter* levelMeter() = 0;
    /** The host whose held notes the note modes show, or null. */
    virtual kormi::midi::EventsState::Host<kormi::midi::EventsState::EventBaseDefault>* eventsStateHost() = 0;

    /*  Copies the data of the current mode: the host's channel state, or the meter's
        levels (then sets the meter's reset flag and copies its overload flag). A null
        meter or host leaves the previous data. The Repainter calls it on every tick.
        Returns true when what the strip shows differs from the previous refresh (its
        levels, overload flag or held notes, or whether it paints them at all): the
        Repainter repaints only those strips, so a silent page costs no painting; of
        those it repaints only dirtyArea().
    */
    bool refresh();

    /** The parts of the strip whose picture the last refresh() changed, in the strip's
        own coordinates: the band of each level bar between its old and its new top, each
        note cell or pitch-class bar that lit or went out, or the whole strip (the first
        refresh, a new size, mode, channel count, bypass or overload). A level that moved
        by less than the renderer's sub-pixel step, or within what the orange and green
        cover, changes no picture: its strip may have changed and still ask no repaint. */
    juce::RectangleList<int> const& dirtyArea() const noexcept { return m_dirty; }

    /** Depth of a level's bar top below the top edge, in units where the strip's height
        is SCALE_UNITS; v is linear. Negative for a level that shows nothing. */
    static double depthOf(float v);

    static constexpr double SCALE_UNITS = 180.8125;

    int m_mode = LEVELS;
    std::vector<float> m_levels;
    bool m_forceMuted = false;
    kormi::midi::EventsState::Channel<kormi::midi::EventsState::EventBaseDefault> m_channelState;

private:
    /** What level mode draws of one bar: the top of its fill in pixels (the strip's
        height when it draws nothing) and whether it is the red, orange and green stack
        or light green alone. */
    struct BarPicture
    {
        float top = 0.0f;
        bool stacked = false;
        bool operator==(BarPicture const&) const = default;
    };
    BarPicture barPicture(float level) const;
    /** The cells (grid) or bars (pitch classes) of the keys whose drawn state differs
        between two channel records, added to m_dirty. */
    void addChangedNotes(kormi::midi::EventsState::Channel<kormi::midi::EventsState::EventBaseDefault> const& before);

    /** Whether the previous refresh found the strip bypassed; empty before the first. */
    std::optional<bool> m_lastBypass;
    /** The size and mode the last refresh saw, so a change of either repaints all. */
    juce::Rectangle<int> m_lastBounds;
    int m_lastMode = -1;
    juce::RectangleList<int> m_dirty;

    void paintLevels(juce::Graphics& g, int w, int h);
    void paintNoteGrid(juce::Graphics& g, int w);
    void paintPitchClassBars(juce::Graphics& g, int w, int h);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Leds)
};

/*  The one timer that refreshes and repaints every live strip, owned by the main window
    component from its construction to its destruction. The views that hold strips run
    it: stopTimer() before they rebuild their strips, startTimer(50) afterwards. The owner
    keeps it in step with the window's refreshes (alignWith), so its ticks share their
    wake-ups. Once its ticks have found no strip changed for QUIET_TICKS in a row (no
    sound, nothing held or released) it rests: it ticks every RESTING_MS until a tick
    finds a change, then runs at its own period again from that tick on.
*/
class Leds::Repainter : public Highlander<Leds::Repainter>, public AlignedTimer
{
public:
    /*  Takes and releases what guards the audio engine's data (the main window's block
        lock), kept for the owner's use. The ticks never take it: a strip reads its meter
        through atomics and its note state under the host's own guard, so a message
        thread that stalls never stalls the audio. May be null.
    */
    class ILocker
    {
    public:
        virtual double enter() = 0;
        virtual void exit(double const& entered) = 0;
        virtual ~ILocker() = default;
    };

    static constexpr int INTERVAL_MS = 50;
    static constexpr int RESTING_MS = 96;
    static constexpr int QUIET_TICKS = 20;

    /** Registers the instance; the timer is not started. */
    explicit Repainter(ILocker* locker);
    ~Repainter() override;

    void timerCallback() override;

    std::vector<Leds*> m_leds;
    ILocker* m_pLocker;
    /** The strips the last tick found changed and repainted (its storage reused). */
    std::vector<Leds*> m_changed;

    /** True while it ticks at RESTING_MS. */
    bool resting() const { return m_restingFrom != 0; }
    /** When it last ticked, juce::Time::getMillisecondCounterHiRes; 0 before the first tick. */
    double lastTick() const { return m_lastTick; }

private:
    int m_quietTicks = 0;
    int m_restingFrom = 0; // the period it rests from, 0 while it runs at its own
    double m_lastTick = 0.0;
};
} // namespace kormi::ui
