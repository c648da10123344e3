#pragma once

#include "kormi/Highlander.h"
#include "kormi/TimerListener.h"
#include "kormi/ui/ComponentInterfaces.h"
#include "kormi/ui/Knob.h"
#include "kormi/ui/Panel.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/audio/AudioSource.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/ui/arranger/ArrangerButton.h"
#include "vantelo/ui/arranger/ArrangerConsoleComponent.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace vantelo::ui
{
/*  The controller panel, the performance surface of the lower pane: titled groups for
    the transport (play, syncro start and stop, semi bar, fades, record), the tempo (a
    knob 40 to 240, up, down, tap reset, lock), transposition and octave steps, the chord
    options, one on/off button per melody source, pads, style memories, bank memories,
    the row of section buttons and the virtual keyboard.

    Clicks call the arranger; no click lights a button. Every state shown comes from the
    arranger's reports, the melody sources' property reports or the page timer (every
    12th tick: the fades and RECORD). Each button carries the controller functions it
    stands for, so the controllers' lamps follow it.

    Threads: built, clicked, ticked and destroyed on the message thread. The arranger's
    and the sources' reports may come on any thread and are shown on the message thread
    (at once when already there). A start, a stop, a tempo or a pad status may come on the
    clock thread, which can be the audio thread: reported on another thread, it is only
    stored in atomics, and the console counter's next tick (16 ms) shows it, so the
    reporting thread neither allocates, locks nor logs here. The other reports (from a
    MIDI input's thread) copy their argument and hop to the message thread.
*/
class ArrangerComponent::Controller : public juce::Component,
                                      public Highlander<ArrangerComponent::Controller>,
                                      public Arranger::Listener,
                                      public Settings::Manager::Listener,
                                      public AudioSource::Listener,
                                      public ArrangerPads::Listener,
                                      public ArrangerComponent::Console::Counter::Listener,
                                      public kormi::TimerListener,
                                      public ArrangerComponent::Button::Listener,
                                      public juce::Slider::Listener,
                                      public kormi::ui::IComponentResizer,
                                      public kormi::ui::IDrawablePool
{
public:
    class TempoFlash;

    /** The button list by position; 13, 16, 24, 29 and 34 are made and never shown. */
    enum Position : int
    {
        PLAY = 0,
        SYNCRO_START = 1,
        SYNCRO_STOP = 2,
        SEMI_BAR = 3,
        RECORD = 4,
        FADE_IN = 5,
        FADE_OUT = 6,
        TEMPO_UP = 7,
        TEMPO_DOWN = 8,
        TAP_RESET = 9,
        LOCK = 10,
        TRANSPOSE_DOWN = 11,
        TRANSPOSE_UP = 12,
        OCTAVE_DOWN = 14,
        OCTAVE_UP = 15,
        ARRANGER = 17,
        MEMORY = 18,
        BASS = 19,
        MELODY_FIRST = 20,
        PAD_FIRST = 25,
        STYLE_MEMORY_FIRST = 30,
        BUTTONS = 35
    };

    /** The nine titled groups. */
    enum PanelIndex : int
    {
        BANK_MEMORIES_PANEL,
        PLAYER_PANEL,
        MELODY_PANEL,
        CHORDS_PANEL,
        TEMPO_PANEL,
        TRANSPOSE_PANEL,
        OCTAVE_PANEL,
        PADS_PANEL,
        STYLE_MEMORIES_PANEL,
        PANELS
    };

    static constexpr int MELODY_BUTTONS = 4;
    static constexpr int PADS = 4;
    static constexpr int STYLE_MEMORIES = 4;
    static constexpr int BANK_MEMORIES = 16;
    static constexpr int TEMPO_MIN = 40;
    static constexpr int TEMPO_MAX = 240;
    static constexpr unsigned int KNOB_STYLE = 6;
    static constexpr juce::uint32 RECORD_LAMP = 0xFFC20A0A;
    static constexpr unsigned int TICKS_PER_CALL = 12;

    // Geometry (see resized()).
    static constexpr int GRID_MAX_WIDTH = 1600;
    static constexpr int GRID_MAX_HEIGHT = 360;
    static constexpr int GAP = 7;
    static constexpr int KEYBOARD_STRIP = 99;
    static constexpr int KEYBOARD_FROM_BOTTOM = 92;
    static constexpr int KEYBOARD_HEIGHT = 85;
    static constexpr int KEYBOARD_MAX_WIDTH = 1920;
    static constexpr int KEYBOARD_MIN_WIDTH = 900;
    static constexpr int CHORDS_SHIFT = 34;

    Controller();
    ~Controller() override;

    ArrangerComponent::Button& button(int position) { return *m_buttons[static_cast<size_t>(position)]; }
    kormi::ui::Panel& panel(PanelIndex index) { return *m_panels[static_cast<size_t>(index)]; }
    kormi::ui::Knob& knob() noexcept { return m_knob; }
    TempoFlash& tempoFlash() noexcept { return *m_pTempoFlash; }
    /** The keys of the virtual keyboard (the main window forwards key states to them). */
    juce::MidiKeyboardComponent& keyboard() noexcept;
    VirtualKeyboard& virtualKeyboard() noexcept { return *m_pKeyboard; }
    ArrangerComponent::Sections& sections() noexcept { return *m_pSections; }
    /** The main grid's area at the last layout. */
    juce::Rectangle<int> gridArea() const noexcept { return m_gridArea; }

    void resized() override;
    void paint(juce::Graphics& g) override;

    // ArrangerComponent::Button::Listener
    void buttonClicked(juce::Button* button, juce::ModifierKeys const& modifiers) override;
    // juce::Slider::Listener: the tempo knob.
    void sliderValueChanged(juce::Slider* slider) override;
    // IComponentResizer: the "PLAYER" and "TEMPO" rows.
    void resized(juce::Component* component) override;
    // IDrawablePool: no icon (the PLAY button shows its caption).
    juce::Drawable* getDrawable(void*) override { return nullptr; }

    // kormi::TimerListener: every 12th page tick.
    void timerCallback() override;
    unsigned int timerMultiplier() const override { return TICKS_PER_CALL; }

    // Arranger::Listener (onPlay, onStop and onTempoChanged: see Threads above)
    void onPlay() override;
    void onStop() override;
    void onSyncroChanged(unsigned int const& syncro) override;
    void onSemiBarChanged(bool const& on) override;
    void onTempoChanged(int const& bpm) override;
    void onTempoLocked(int const& value) override;
    void onTranspositionChanged(int const& semitones) override;
    void onPercussionOnlyChanged(bool const& on) override;
    void onManualBassChanged(bool const& on) override;
    void onChordsLockedChanged(bool const& on) override;
    void onOctaveChanged(int const& octave) override;
    void onSplitNoteNumberChanged(int const& note) override;
    void onPresetChanged(IArranger::Preset const* preset) override;

    // AudioSource::Listener: the melody sources' names and mute flags.
    void sourcePropertyChanged(AudioSource* source, void* property) override;
    void sourceDestructed(AudioSource*) override {}

    /*  ArrangerPads::Listener: the pad buttons (positions 25 to 28) follow their pads.
        Assigned: the file's name in its browser's colour; deassigned: the number again;
        a pending pad flashes with the tempo, any other shows whether it plays. Reports
        from other threads hop to the message thread, except a status report, which only
        marks its pad for the console counter's next tick (see Threads above).
    */
    void onPadAssigned(ArrangerPad* pad) override;
    void onPadDeassigned(ArrangerPad* pad) override;
    void onPadStatusChanged(ArrangerPad* pad) override;

    // Console::Counter::Listener: shows the transport, tempo and pad statuses reported on other threads.
    void consoleCounterTimerCallback() override;

    /*  The style memory buttons (positions 30 to 33, StyleMemoryButton.cpp): n's caption
        and colour from the arranger's style, switched off; -1 does all four.
    */
    void updateStylePresets(int n);
    /** Lights the button of the recalled memory n (a filled one), the others off. */
    void selectStylePreset(int n);

    // Settings::Manager::Listener: option 119 lays the panel out again.
    void onPropertyChanged(unsigned int id, juce::var const& value) override;

private:
    ArrangerComponent::Button& setButtonUp(int position, juce::String const& caption, int toggleMode,
                                           kormi::ui::IDrawablePool* pool = nullptr);
    ArrangerComponent::Buttons& row(PanelIndex index, juce::String const& title);
    /** Runs fn on the message thread while the panel lives (at once when already there). */
    void onMessageThread(std::function<void()> fn);
    /** Repaints the keyboard's split strip on the message thread. */
    void repaintSplitter();
    /** PLAY's caption and steady state after a start or a stop. Message thread. */
    void showTransport(bool playing);
    /** The tempo on the knob, and the flash's period restarted. Message thread. */
    void showTempo(int bpm);
    /** Sets a button (with feedback) on the message thread. */
    void setLater(int position, bool state);
    /** The UP button lit for a positive value, DOWN for a negative one. */
    void showSign(int up, int down, int value);
    /** Blinks: the opposite of the present state. */
    void blink(int position);
    std::vector<AudioSource*> melodySources() const;
    /** Where the pad is in the running pads, or -1 (logged). */
    int padPosition(ArrangerPad const* pad) const;
    /** The status of pad n shown (message thread). */
    void showPadStatus(int n);

    std::array<std::unique_ptr<ArrangerComponent::Button>, BUTTONS> m_buttons;
    kormi::ui::Knob m_knob;
    juce::MidiKeyboardState m_fallbackKeyboardState; // when no controller exists (tests)
    std::unique_ptr<VirtualKeyboard> m_pKeyboard;
    std::unique_ptr<ArrangerComponent::Sections> m_pSections;
    std::array<std::unique_ptr<kormi::ui::Panel>, PANELS> m_panels;
    std::unique_ptr<TempoFlash> m_pTempoFlash;
    std::vector<AudioSource*> m_melody; // listened to; not owned
    ArrangerPads* m_pPads = nullptr; // listened to; not owned
    /*  What was reported on another thread and waits for the console's tick: bit n pad n's
        status, then a report for a pad not in the list, the transport, the tempo. A report
        on the message thread clears its bit, so an older one waiting is not shown after it.
    */
    static constexpr uint32_t PENDING_UNKNOWN_PAD = 1u << PADS;
    static constexpr uint32_t PENDING_TRANSPORT = 1u << (PADS + 1);
    static constexpr uint32_t PENDING_TEMPO = 1u << (PADS + 2);
    std::atomic<uint32_t> m_pending { 0 };
    std::atomic<bool> m_playingReported { false }; // stored before PENDING_TRANSPORT is set
    std::atomic<int> m_tempoReported { 0 }; // stored before PENDING_TEMPO is set
    juce::Rectangle<int> m_gridArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Controller)
};

/*  Blinks the buttons in its list once per beat while the arranger is stopped (lit for
    half a beat, 60000 / (2 x tempo) ms, dark as long) and keeps them lit while it plays.
    Message thread only.
*/
class ArrangerComponent::Controller::TempoFlash : public juce::Timer
{
public:
    TempoFlash() = default;
    ~TempoFlash() override { stopTimer(); }

    /** Appends (no duplicate check: callers check), lights it, then resetTimer(). */
    void push(ArrangerComponent::Button* button);
    bool contains(ArrangerComponent::Button const* button) const;
    /** Forgets a button; the caller sets its steady state and calls resetTimer(). */
    void erase(ArrangerComponent::Button const* button);
    void resetTimer();
    void timerCallback() override;

    /** The half-beat period of a tempo, at least 1 ms. */
    static int periodFor(int bpm);

    std::vector<ArrangerComponent::Button*> m_buttons; // not owned
    bool m_phase = true;
    /** Flashes since the last resetTimer (for those who wait for blinking). */
    int m_flashes = 0;
};
} // namespace vantelo::ui
