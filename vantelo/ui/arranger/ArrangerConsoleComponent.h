#pragma once

#include "kormi/ui/uidef.h"

#include "kormi/Highlander.h"
#include "kormi/TimerListener.h"
#include "kormi/ui/ComponentInterfaces.h"
#include "kormi/ui/Panel.h"
#include "vantelo/music/Chord.h"
#include "vantelo/ui/arranger/ArrangerComponent.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace vantelo::ui
{
/*  The status display in the middle of the upper pane: six painted cells (the chord with
    the detection mode, the tempo, the time signature, the transposition, the octave and
    the audio engine's load) over the navigation panel. On every page tick it compares
    what it shows with the arranger and repaints only the cells whose value changed.
    A release on a cell acts on what it shows: the chord cell switches the detection
    mode, the tempo, transposition and octave cells open the numeric pad, the engine
    cell opens the performance view. The beat counter sits under the value cells; the
    navigation panel holds the navigation buttons (ArrangerNavigation.h), refreshed on
    every tick. Message thread only.
*/
class ArrangerComponent::Console : public juce::Component,
                                   public Highlander<ArrangerComponent::Console>,
                                   public kormi::ui::IComponentPainter,
                                   public kormi::TimerListener
{
public:
    class Counter;
    class Navigation; // ArrangerNavigation.h

    enum Cell : int
    {
        CHORD,
        TEMPO,
        TIME,
        TRANSPOSE,
        OCTAVE,
        ENGINE,
        CELLS
    };

    struct Borders
    {
        bool first = false;
        bool right = false;
        bool top = false;
        bool bottom = false;
    };

    static constexpr juce::uint32 LINE_COLOUR = 0xFF323C46;
    static constexpr juce::uint32 CAPTION_COLOUR = kormi::ui::Constants::Color::CONSOLE_CAPTION_ARGB;
    static constexpr juce::uint32 MODE_COLOUR = kormi::ui::Constants::Color::CONSOLE_MODE_ARGB;
    static constexpr juce::uint32 LOAD_COLOUR = kormi::ui::Constants::Color::CONSOLE_LOAD_ARGB;
    static constexpr juce::uint32 GRADIENT_TOP = kormi::ui::Constants::Color::CONSOLE_TOP_ARGB;
    static constexpr juce::uint32 GRADIENT_BOTTOM = kormi::ui::Constants::Color::CONSOLE_BOTTOM_ARGB;
    static constexpr float CELLS_SHARE = 0.45f;
    static constexpr int NAVIGATION_MAX_HEIGHT = 240;
    static constexpr unsigned ENGINE_REPAINT_TICKS = 62;
    static constexpr int INTERVAL_HOLD_TICKS = 4;
    static constexpr int FONT_SEARCH_FLOOR = 10;

    Console();
    ~Console() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseUp(juce::MouseEvent const& e) override;

    // IComponentPainter: one cell.
    void paint(juce::Component* component, juce::Graphics& g, juce::Rectangle<int> const& area) override;
    // kormi::TimerListener: every page tick.
    void timerCallback() override;

    kormi::ui::IComponentPainter::Child& cell(int index) { return *m_cells[static_cast<size_t>(index)]; }
    Counter& counter() noexcept { return *m_pCounter; }
    kormi::ui::Panel& navigationPanel() noexcept { return m_navigationPanel; }
    /** The navigation buttons, owned by the navigation panel. */
    Navigation& navigation() noexcept { return *m_pNavigation; }

    // What the cells show.
    Chord const& shownChord() const noexcept { return m_chord; }
    int shownMode() const noexcept { return m_mode; }
    int shownTempo() const noexcept { return m_tempo; }

    /** The detection mode's abbreviation ("(F)" for Fingered, "?" for an unknown id). */
    static juce::String modeText(int id);
    /** "-" when either part is 0, else "n/d". */
    static juce::String timeSignatureText(int numerator, int denominator);
    /** The chord as drawn: with the transposition taken back from the root when the
        chord is not displayed transposed but the transposition goes to the outputs. */
    static Chord displayedChord(Chord const& chord, int transposition);
    /** The chord text's height: the largest of a few tried heights that passes (1) the
        fit test, from the area's height down to a floor of 10. */
    static int chordFontHeight(int areaHeight, std::function<int(int)> const& fits);
    /** The load figure of a block (1: the block's whole duration), from the performance view's
        snapshot; nothing without the view, without a snapshot or while a render runs. */
    static std::optional<float> load();
    /** The load figure the ENGINE cell was last asked to paint. */
    std::optional<float> m_engineShown;
    static juce::Colour loadColour(float load);

    /** The chord cell's texts at the last paint (for checks): the main and the flat form. */
    juce::String m_lastChordText;
    juce::String m_lastAlternativeText;

private:
    float captionHeight() const { return static_cast<float>(getHeight()) * 0.03125f; }
    void paintChord(juce::Graphics& g, juce::Rectangle<int> const& area);
    void paintAudioEngine(juce::Graphics& g, juce::Rectangle<int> const& area);
    void paintSingleVertical(juce::Graphics& g, juce::Rectangle<int> const& area, juce::String const& caption,
                             juce::String const& value, Borders const& borders);
    void line(juce::Graphics& g, juce::Rectangle<float> const& r) const;

    std::array<std::unique_ptr<kormi::ui::IComponentPainter::Child>, CELLS> m_cells;
    std::unique_ptr<Counter> m_pCounter;
    Chord m_chord { Note(24), nullptr };
    int m_mode = -1;
    int m_tempo = 120;
    int m_numerator = 0;
    int m_denominator = 0;
    int m_transposition = 0;
    int m_octave = 0;
    int m_hold = 0;
    kormi::ui::Panel m_navigationPanel { {}, nullptr, false };
    Navigation* m_pNavigation = nullptr;
    juce::Colour m_lineColour { LINE_COLOUR };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Console)
};
/*  Where the arranger is and what the transport does: a row of beat lamps (a progress
    bar while an audio file plays back, which a click seeks), the state word, the elapsed
    time of a playback or a recording, and the bar and beat. Every tick is passed on to
    its listeners (the pad buttons). Message thread only.
*/
class ArrangerComponent::Console::Counter : public juce::Component, public kormi::TimerListener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void consoleCounterTimerCallback() = 0;
    };

    enum CounterCell : int
    {
        STATE_CELL,
        TIME_CELL,
        BAR_CELL,
        LAMPS_CELL,
        COUNTER_CELLS
    };
    enum State : int
    {
        STOPPED,
        PLAYING,
        PLAYBACK,
        RECORDING
    };

    static constexpr int MAX_LAMPS = 9;
    static constexpr float DARK_FROM = 0.9f;
    static constexpr unsigned TIME_REPAINT_TICKS = 10;
    static constexpr int BAR_INSET = 3;
    static constexpr juce::uint32 FIRST_LAMP = 0xFFDE2020;
    static constexpr juce::uint32 OTHER_LAMP = 0xFF25D851;
    static constexpr juce::uint32 FIRST_LAMP_OFF = 0x666F1010;
    static constexpr juce::uint32 OTHER_LAMP_OFF = 0x66126C28;
    static constexpr juce::uint32 BAR_BACKGROUND = 0xFF2F3848;

    Counter();
    ~Counter() override;

    void resized() override;
    void mouseUp(juce::MouseEvent const& e) override;
    /** Paints area of which, one of the counter's cells. */
    void paintCell(juce::Component const& which, juce::Graphics& g, juce::Rectangle<int> const& area);
    void timerCallback() override;

    juce::Component& cell(int index) { return *m_cells[static_cast<size_t>(index)]; }

    /** "hh:mm:ss" of a duration, wrapping after 24 hours (the time of day plays no part). */
    static juce::String elapsedText(juce::uint64 samples, double sampleRate);
    /** The playback position a click at x on a cell width wide asks for, as a fraction;
        nothing for a bar of no width or a click past its end. */
    static std::optional<double> seekFraction(int x, int width);

    int state() const noexcept { return m_state; }
    int beat() const noexcept { return m_beat; }
    int bar() const noexcept { return m_bar; }
    int lamps() const noexcept { return m_lamps; }
    bool isDark() const noexcept { return m_dark; }
    bool isWaiting() const noexcept { return m_waiting; }
    juce::String stateText() const;

    /** Told on every tick, in order (added by the pad buttons; never removed). */
    std::vector<Listener*> m_listeners;

private:
    /** A cell the counter paints (paintCell). */
    class Cell : public juce::Component
    {
    public:
        explicit Cell(Counter& owner) : m_owner(owner) {}
        void paint(juce::Graphics& g) override { m_owner.paintCell(*this, g, getLocalBounds()); }

    private:
        Counter& m_owner;
    };

    void paintLamps(juce::Graphics& g, juce::Rectangle<float> const& area);
    void paintProgress(juce::Graphics& g, juce::Rectangle<float> const& area);

    std::array<std::unique_ptr<Cell>, COUNTER_CELLS> m_cells;
    int m_state = STOPPED;
    int m_beat = 0;
    int m_lamps = 4;
    int m_bar = 0;
    bool m_dark = false;
    bool m_waiting = false;
    unsigned m_delayCounter = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Counter)
};
} // namespace vantelo::ui
