/*
 * Checks the arranger's controller panel in both directions: clicks and knob turns must reach the
 * arranger, and the arranger's reports must show on the buttons and the knob. PanelRig holds the
 * panel and, if asked, a console whose counter tick is given by hand. Play, stop and tempo reports
 * from another thread wait for that tick; reports made on the message thread show at once. The
 * remaining tests cover the lamps that blink, the layout and the drawn pixels.
 */
#include "vantelo/ui/arranger/ArrangerControllerComponent.h"

#include "kormi/ui/uidef.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/audio/AllocationHook.h"
#include "vantelo/ui/main/CommandTestKit.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/audio/AudioRecorder.h"
#include "vantelo/arranger/MidiRecorder.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/arranger/ArrangerConsoleComponent.h"
#include "vantelo/ui/arranger/ArrangerSections.h"
#include "vantelo/ui/arranger/ArrangerVirtualKeyboard.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
namespace arranger_controller_test
{
using Controller = vantelo::ui::ArrangerComponent::Controller;
using P = Controller::Position;

/*  The controller panel alone over the real arranger, offline; with a console (made
    first, as the page makes it), the panel follows its counter's ticks, given by tick().
*/
struct PanelRig : testing_support::ArrangerAtHome
{
    explicit PanelRig(bool withConsole = false) : ArrangerAtHome(2)
    {
        // The console is optional: without one, tick() does nothing, and a test sees just what the
        // panel does by itself.
        if (withConsole)
            m_console = std::make_unique<vantelo::ui::ArrangerComponent::Console>();
        m_panel = std::make_unique<Controller>();
    }
    ~PanelRig()
    {
        // The panel follows the console's counter, so it is taken down while the counter still
        // exists.
        m_panel.reset();
        m_console.reset();
    }

    /** The console counter's tick (every 16 ms on the page, whose timer does not run here). */
    void tick()
    {
        if (m_console != nullptr)
            m_console->counter().timerCallback();
    }

    vantelo::Arranger& arranger() { return m_rig->arranger(); }
    vantelo::IArranger::Preset& preset() { return m_rig->preset(); }
    vantelo::ui::ArrangerComponent::Button& button(int p) { return m_panel->button(p); }
    bool lit(int p) { return button(p).getToggleState(); }
    // State 1 is stopped; any other value counts as not stopped, which is how the "play" click
    // below is recognised.
    bool stopped() { return arranger().m_state.load() == 1; }

    /** A real click on the button, waited for until what it asked for shows (or a second). */
    bool click(int p, std::function<bool()> const& done)
    {
        // A condition that already holds makes the click fail, so the order of a test's clicks
        // matters: each one has to change something.
        if (done())
            return false; // it would prove nothing
        // triggerClick() delivers the click later, through the message loop, so the result can
        // show only while messages are pumped.
        button(p).inner()->triggerClick();
        return testing_support::pumpUntil(done, 1000);
    }

    std::unique_ptr<vantelo::ui::ArrangerComponent::Console> m_console;
    std::unique_ptr<Controller> m_panel;
};

// A panel made while the lock is off shows LOCK off.
TEST(ArrangerControllerTest, LockShowsTheStoredSwitchFromTheStart)
{
    PanelRig rig;
    // The rig's own panel was made with the switch as it was. It is dropped and a new one made
    // after the setting changes, because the test is about what a panel reads at construction.
    rig.m_panel.reset();
    // Bit 0 is the lock: 4 has it clear and another bit set, so a panel that merely asked for "not
    // zero" would wrongly light LOCK.
    vantelo::Settings::AutoReinstate unlocked(vantelo::Settings::Id::tempo_lock, 4);
    rig.m_panel = std::make_unique<Controller>();
    EXPECT_FALSE(rig.lit(P::LOCK));
}

// Clicks go to the arranger; the state table of a fresh panel.
TEST(ArrangerControllerTest, ClicksReachTheArranger)
{
    PanelRig rig;
    // Right after construction: the chord options lit, melody by mute, the rest off.
    for (auto p : { P::ARRANGER, P::MEMORY, P::BASS, P::MELODY_FIRST })
        EXPECT_TRUE(rig.lit(p)) << p;
    for (auto p : { P::PLAY, P::SYNCRO_START, P::TRANSPOSE_UP, P::RECORD })
        EXPECT_FALSE(rig.lit(p)) << p;
    // LOCK shows the stored switch (on at a first start) from the start.
    EXPECT_EQ(vantelo::Settings::getInt(vantelo::Settings::Id::tempo_lock), 5);
    EXPECT_TRUE(rig.lit(P::LOCK));
    EXPECT_EQ(rig.button(P::MELODY_FIRST).getText(), "LEFT");
    EXPECT_EQ(rig.button(P::MELODY_FIRST + 3).getText(), "RIGHT 3");
    // The starting tempo, from which the tempo clicks below go to 121 and back to 120.
    EXPECT_EQ(rig.m_panel->knob().getValue(), 120.0);

    auto& preset = rig.preset();
    struct Case
    {
        char const* name;
        int position;
        std::function<bool()> done;
    };
    // Reads the setting anew on each call, so the conditions below see the value after the click
    // and not a stored one.
    auto const lockBit = [] { return vantelo::Settings::getInt(vantelo::Settings::Id::tempo_lock) & 1; };
    auto const locked = lockBit();
    auto const otherBits = vantelo::Settings::getInt(vantelo::Settings::Id::tempo_lock) & ~1;
    // The cases build on one another and cannot be reordered freely. PLAY starts and then stops
    // the arranger, and up and down undo each other. The click on syncro stop adds 2 to the 1
    // already set by syncro start, hence 3.
    std::vector<Case> const cases {
        { "play", P::PLAY, [&] { return !rig.stopped(); } },
        { "stop", P::PLAY, [&] { return rig.stopped(); } },
        { "syncro start", P::SYNCRO_START, [&] { return preset.m_syncro == 1; } },
        { "syncro stop", P::SYNCRO_STOP, [&] { return preset.m_syncro == 3; } },
        { "semi bar", P::SEMI_BAR, [&] { return preset.m_semiBar; } },
        { "lock flips bit 0", P::LOCK, [&] { return lockBit() != locked; } },
        { "and back", P::LOCK, [&] { return lockBit() == locked; } },
        { "tempo up", P::TEMPO_UP, [&] { return preset.m_tempo == 121; } },
        { "tempo down", P::TEMPO_DOWN, [&] { return preset.m_tempo == 120; } },
        { "transpose up", P::TRANSPOSE_UP, [&] { return preset.m_transposition == 1; } },
        { "transpose down", P::TRANSPOSE_DOWN, [&] { return preset.m_transposition == 0; } },
        { "octave down", P::OCTAVE_DOWN, [&] { return preset.m_octave == -1; } },
        { "octave up", P::OCTAVE_UP, [&] { return preset.m_octave == 0; } },
        { "arranger", P::ARRANGER, [&] { return preset.m_percussionOnly; } },
        { "memory", P::MEMORY, [&] { return !preset.m_chordsLocked; } },
        { "bass", P::BASS, [&] { return preset.m_manualBass; } },
        { "melody mute", P::MELODY_FIRST + 1, [&] { return preset.m_pMelody->track(1)->isMuted(); } },
    };
    // Waits for one click to take effect before making the next, so a later case finds the state
    // it counts on.
    for (auto const& c : cases)
        EXPECT_TRUE(rig.click(c.position, c.done)) << c.name;
    EXPECT_EQ(vantelo::Settings::getInt(vantelo::Settings::Id::tempo_lock) & ~1, otherBits) << "the other bits stay";
    // The reports lit what the clicks asked for.
    EXPECT_TRUE(rig.lit(P::SYNCRO_START));
    // Some lamps show the opposite of their flag: ARRANGER is dark for percussion only, BASS for a
    // manual bass, and a melody button for a muted track. MEMORY is lit while the chords are
    // locked.
    EXPECT_TRUE(rig.lit(P::SEMI_BAR));
    EXPECT_FALSE(rig.lit(P::ARRANGER));
    EXPECT_FALSE(rig.lit(P::MEMORY));
    EXPECT_FALSE(rig.lit(P::BASS));
    EXPECT_FALSE(rig.lit(P::MELODY_FIRST + 1));
    // The octave went to -1 and back to 0, and at 0 neither direction is lit.
    EXPECT_TRUE(rig.lit(P::OCTAVE_DOWN) == false && rig.lit(P::OCTAVE_UP) == false);
}

/** A report to the panel, and what the panel shows after it. */
struct Report
{
    char const* name;
    // The call made on the panel, kept apart from the check so that a test can run it on a thread
    // of its choice.
    std::function<void(Controller&)> report;
    std::function<bool(PanelRig&)> shown;
};

/** Reports the clock thread makes; each shows something the one before did not (first: PLAY, the knob at 120). */
std::vector<Report> clockReports()
{
    // "Stop" has to follow "play": its check wants the text PLAY, which a fresh panel shows
    // already, so by itself it would prove nothing.
    return {
        { "play", [](Controller& c) { c.onPlay(); },
          [](PanelRig& r) { return r.button(P::PLAY).getText() == "STOP" && r.lit(P::PLAY); } },
        { "stop", [](Controller& c) { c.onStop(); },
          [](PanelRig& r) { return r.button(P::PLAY).getText() == "PLAY" && !r.lit(P::PLAY); } },
        { "tempo 97", [](Controller& c) { c.onTempoChanged(97); },
          [](PanelRig& r) { return r.m_panel->knob().getValue() == 97.0; } },
    };
}

// The reports set the buttons, from the message thread or from any other (shown on the
// console's next tick, or hopping to the message thread).
TEST(ArrangerControllerTest, ReactionsFromAnyThread)
{
    PanelRig rig(true);
    vantelo::IArranger::Preset second;
    // The style memories are numbered from 1, so preset 2 has to light the second button, k = 1,
    // and leave the other three dark.
    second.m_stylePresetNumber = 2;
    auto cases = clockReports();
    // These reports extend the clock's three. Unlike those they need not wait for the console's
    // tick and may reach the message thread as messages.
    cases.insert(cases.end(), {
                                  { "transposition -3", [](Controller& c) { c.onTranspositionChanged(-3); },
                                    [](PanelRig& r) { return r.lit(P::TRANSPOSE_DOWN) && !r.lit(P::TRANSPOSE_UP); } },
                                  { "transposition 0", [](Controller& c) { c.onTranspositionChanged(0); },
                                    [](PanelRig& r) { return !r.lit(P::TRANSPOSE_DOWN) && !r.lit(P::TRANSPOSE_UP); } },
                                  { "octave +1", [](Controller& c) { c.onOctaveChanged(1); },
                                    [](PanelRig& r) { return r.lit(P::OCTAVE_UP) && !r.lit(P::OCTAVE_DOWN); } },
                                  { "percussion only", [](Controller& c) { c.onPercussionOnlyChanged(true); },
                                    [](PanelRig& r) { return !r.lit(P::ARRANGER); } },
                                  { "manual bass", [](Controller& c) { c.onManualBassChanged(true); },
                                    [](PanelRig& r) { return !r.lit(P::BASS); } },
                                  { "chords unlocked", [](Controller& c) { c.onChordsLockedChanged(false); },
                                    [](PanelRig& r) { return !r.lit(P::MEMORY); } },
                                  { "tempo locked", [](Controller& c) { c.onTempoLocked(3); },
                                    [](PanelRig& r) { return r.lit(P::LOCK); } },
                                  { "semi bar", [](Controller& c) { c.onSemiBarChanged(true); },
                                    [](PanelRig& r) { return r.lit(P::SEMI_BAR); } },
                                  { "syncro stop", [](Controller& c) { c.onSyncroChanged(2); },
                                    [](PanelRig& r) { return r.lit(P::SYNCRO_STOP) && !r.lit(P::SYNCRO_START); } },
                                  { "style memory 2", [&second](Controller& c) { c.onPresetChanged(&second); },
                                    [](PanelRig& r) {
                                        for (int k = 0; k < 4; ++k)
                                            if (r.lit(P::STYLE_MEMORY_FIRST + k) != (k == 1))
                                                return false;
                                        return true;
                                    } },
                              });
    // The same reports twice, first on the message thread and then from another one, with the same
    // result expected.
    for (bool const fromThread : { false, true })
        for (auto const& c : cases)
        {
            // Start from the opposite: the neutral state of each button this case shows.
            for (int p = 0; p < P::BUTTONS; ++p)
                rig.button(p).setToggleState(p == P::ARRANGER || p == P::BASS || p == P::MEMORY, false);
            // Set without a notification, as a knob that reports its change would set the
            // arranger's tempo.
            rig.m_panel->knob().setValue(120.0, juce::dontSendNotification);
            if (fromThread)
            {
                std::thread engine([&] { c.report(*rig.m_panel); });
                // The thread has ended before the tick, so the report is complete when the panel
                // looks for it.
                engine.join();
                // The tick shows what the clock reports left behind, and the pumping after it
                // delivers those that come as messages; a case needs one or the other.
                rig.tick();
                EXPECT_TRUE(testing_support::pumpUntil([&] { return c.shown(rig); }, 1000)) << c.name << " (thread)";
            }
            else
            {
                c.report(*rig.m_panel);
                // No tick and no pumping in between: on the message thread the report has to show
                // before it returns.
                EXPECT_TRUE(c.shown(rig)) << c.name;
            }
        }
}

// A start, a stop or a tempo reported on the clock thread (which can be the audio thread)
// allocates and frees nothing there and posts nothing: the console's next tick shows it.
// A report on the message thread in between is the newer one, and the tick leaves it.
TEST(ArrangerControllerTest, ClockThreadReportsWaitForTheConsoleTick)
{
    PanelRig rig(true);
    auto& panel = *rig.m_panel;
    auto cases = clockReports();
    // A second tempo after 97, so a panel that took up just the first waiting tempo would be
    // caught.
    cases.push_back({ "tempo 180", [](Controller& c) { c.onTempoChanged(180); },
                      [](PanelRig& r) { return r.m_panel->knob().getValue() == 180.0; } });
    for (auto const& c : cases)
    {
        // What the case is about to show must not be there yet, or the checks before and after the
        // tick would say nothing.
        ASSERT_FALSE(c.shown(rig)) << c.name;
        // Both start at 1, so the zeros expected below must really have been written by the
        // thread.
        size_t allocations = 1, frees = 1;
        std::thread clock([&] {
            // Opened inside the thread and read before the lambda ends, so what creating and
            // ending the thread allocates or frees stays outside the count.
            testing_support::ScopedAllocationCheck check;
            c.report(panel);
            allocations = check.count();
            frees = check.frees();
        });
        clock.join();
        EXPECT_EQ(allocations, 0u) << c.name;
        EXPECT_EQ(frees, 0u) << c.name;
        // Gives a posted message 20 ms to arrive; the panel must still show the old state
        // afterwards.
        testing_support::pumpMessages(20);
        EXPECT_FALSE(c.shown(rig)) << c.name << ": nothing posted";
        rig.tick();
        EXPECT_TRUE(c.shown(rig)) << c.name << ": shown on the tick";
    }

    // The stop and the tempo of 60 are left waiting: no tick is given before the newer start and
    // tempo come in on the message thread.
    std::thread([&] {
        panel.onStop();
        panel.onTempoChanged(60);
    }).join();
    panel.onPlay();
    panel.onTempoChanged(150);
    EXPECT_EQ(rig.button(P::PLAY).getText(), "STOP") << "at once on the message thread";
    EXPECT_EQ(panel.knob().getValue(), 150.0);
    // This tick finds the older reports and has to drop them. Otherwise PLAY would change back and
    // the knob would jump from 150 to 60.
    rig.tick();
    EXPECT_EQ(rig.button(P::PLAY).getText(), "STOP") << "the older stop is not shown after the start";
    EXPECT_TRUE(rig.lit(P::PLAY));
    EXPECT_EQ(panel.knob().getValue(), 150.0) << "nor the older tempo";
}

// The knob shows 40 to 240; a tempo outside stays the arranger's.
TEST(ArrangerControllerTest, TempoOutsideTheKnobIsNotRewritten)
{
    PanelRig rig;
    struct Case
    {
        int tempo;
        double shown;
    };
    // 30 is drawn at the knob's low end, 40, and 250 at its high end, 240, while the preset keeps
    // 30 and 250. 97 lies inside and is shown as it is.
    for (auto const c : { Case { 30, 40.0 }, Case { 250, 240.0 }, Case { 97, 97.0 } })
    {
        ASSERT_TRUE(rig.arranger().setTempo(c.tempo, false));
        // Leaves time for any late message, so a knob that sent its clamped value back would have
        // overwritten the tempo by the check below.
        testing_support::pumpMessages(30);
        EXPECT_EQ(rig.m_panel->knob().getValue(), c.shown) << c.tempo;
        EXPECT_EQ(rig.preset().m_tempo, c.tempo);
    }
    // Turning the knob sets the tempo.
    rig.m_panel->knob().setValue(150.0, juce::sendNotificationSync);
    EXPECT_EQ(rig.preset().m_tempo, 150);
}

// Armed syncro start blinks PLAY once per beat while stopped; playing makes it steady.
TEST(ArrangerControllerTest, TempoFlashBlinksPlayWhileArmed)
{
    PanelRig rig;
    auto& flash = rig.m_panel->tempoFlash();
    rig.arranger().toggleSyncro(vantelo::Arranger::SYNCRO_START);
    EXPECT_TRUE(flash.contains(&rig.button(P::PLAY)));
    EXPECT_TRUE(flash.isTimerRunning());
    // At 120 a beat lasts 500 ms. The timer runs at half of that because one flash flips the lamp
    // once, and on and off together make a beat.
    EXPECT_EQ(flash.getTimerInterval(), 250);
    // Waits for the flash's own timer through the message loop, so this part checks that the
    // blinking really runs and not just its settings.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return flash.m_flashes >= 3; }, 2000));
    // Each flash flips the lamp: after an odd count it is dark, then lit.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return flash.m_flashes % 2 == 1; }, 1000));
    // Compares the drawn lamp with the flash's phase, so the two cannot drift apart.
    EXPECT_EQ(rig.lit(P::PLAY), flash.m_phase);

    ASSERT_TRUE(rig.arranger().setTempo(60, false));
    EXPECT_EQ(flash.getTimerInterval(), 500) << "a tempo change restarts the period";
    // No messages are pumped after the tempo change, so the count is still at its new start.
    EXPECT_EQ(flash.m_flashes, 0);
    // The period is 30000 / tempo in milliseconds, with a least value of 1. A tempo of 0 must not
    // divide, and 100000 would round down to 0.
    EXPECT_EQ(Controller::TempoFlash::periodFor(0), 1);
    EXPECT_EQ(Controller::TempoFlash::periodFor(100000), 1);
    EXPECT_EQ(Controller::TempoFlash::periodFor(120), 250);

    ASSERT_TRUE(rig.arranger().play());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return rig.button(P::PLAY).getText() == "STOP"; }, 1000));
    // Starting takes PLAY out of the blinking but leaves syncro start armed, which is why the
    // flash runs again after the stop below.
    EXPECT_FALSE(flash.isTimerRunning());
    EXPECT_TRUE(rig.lit(P::PLAY)) << "steady while playing";
    rig.arranger().stop();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return rig.button(P::PLAY).getText() == "PLAY"; }, 1000));
    EXPECT_TRUE(flash.isTimerRunning());

    // The second toggle disarms syncro start; the button must leave the flash and end up dark,
    // whichever phase it was in.
    rig.arranger().toggleSyncro(vantelo::Arranger::SYNCRO_START);
    EXPECT_FALSE(flash.contains(&rig.button(P::PLAY)));
    EXPECT_FALSE(flash.isTimerRunning());
    EXPECT_FALSE(rig.lit(P::PLAY));
}

// RECORD follows the recorders on the panel's tick; the fades follow the master fader.
TEST(ArrangerControllerTest, PollingTimerFollowsRecordersAndFades)
{
    PanelRig rig;
    auto& panel = *rig.m_panel;
    vantelo::MidiRecorder midi;
    // The panel's timer callback is called by hand, so one call is one poll and the blinking can
    // be counted exactly.
    panel.timerCallback();
    EXPECT_FALSE(rig.lit(P::RECORD)) << "not armed";
    ASSERT_TRUE(midi.enable(true));
    // Lit by hand here and dark by hand below: the poll has to leave both as they are, which shows
    // that it does not touch the lamp while no file is set.
    rig.button(P::RECORD).setToggleState(true, false);
    panel.timerCallback();
    EXPECT_TRUE(rig.lit(P::RECORD)) << "armed without a file: unchanged";
    rig.button(P::RECORD).setToggleState(false, false);
    panel.timerCallback();
    EXPECT_FALSE(rig.lit(P::RECORD));
    // With a file set the armed recorder starts the blinking, one change per poll, starting from
    // the dark lamp left above.
    midi.setOutputFile(rig.m_home.folder().getChildFile("take.mid"));
    std::vector<bool> blinks;
    for (int i = 0; i < 4; ++i)
    {
        panel.timerCallback();
        blinks.push_back(rig.lit(P::RECORD));
    }
    EXPECT_EQ(blinks, (std::vector<bool> { true, false, true, false }));

    vantelo::AudioRecorder audio(rig.m_rig->m_audio);
    juce::WavAudioFormat wav;
    ASSERT_TRUE(audio.start(wav, rig.m_home.folder().getChildFile("take.wav")));
    panel.timerCallback();
    // Two polls tell steady from blinking: the lamp was dark, so a blinking one would be lit after
    // the first and dark again after the second.
    panel.timerCallback();
    EXPECT_TRUE(rig.lit(P::RECORD)) << "an audio recording runs";
    audio.stop(false);
    // Both recorders are off by now, and a single poll has to turn the lamp off, not just stop its
    // blinking.
    midi.enable(false);
    panel.timerCallback();
    EXPECT_FALSE(rig.lit(P::RECORD));

    struct Case
    {
        int mode;
        std::vector<bool> fadeIn;
        std::vector<bool> fadeOut;
    };
    // Mode 1 blinks FADE IN and mode 2 FADE OUT, from dark to lit on the first poll. In mode 0
    // both stay dark.
    for (auto const& c : { Case { 1, { true, false, true }, { false, false, false } },
                           Case { 2, { false, false, false }, { true, false, true } },
                           Case { 0, { false, false, false }, { false, false, false } } })
    {
        rig.button(P::FADE_IN).setToggleState(false, false);
        // For mode 1 the other lamp starts lit, so the first poll must turn it off; starting dark
        // would hide a lamp left on.
        rig.button(P::FADE_OUT).setToggleState(c.mode == 1, false);
        // Works on a copy of the current fade and changes just the mode, so its other values go
        // back as they were.
        auto fade = rig.m_rig->m_audio.getFade();
        fade.m_mode = c.mode;
        rig.m_rig->m_audio.setFade(fade);
        std::vector<bool> in, out;
        for (int i = 0; i < 3; ++i)
        {
            panel.timerCallback();
            in.push_back(rig.lit(P::FADE_IN));
            out.push_back(rig.lit(P::FADE_OUT));
        }
        EXPECT_EQ(in, c.fadeIn) << c.mode;
        EXPECT_EQ(out, c.fadeOut) << c.mode;
    }
    EXPECT_EQ(panel.timerMultiplier(), 12u);
}

// The nine groups on a grid of at most 1600 x 360, centred above the keyboard strip.
TEST(ArrangerControllerTest, LayoutTable)
{
    PanelRig rig;
    auto& panel = *rig.m_panel;
    using I = Controller::PanelIndex;
    struct Case
    {
        int width;
        int height;
        bool keyboard;
        juce::Rectangle<int> grid;
        juce::Rectangle<int> keys;
    };
    // The strip takes 99 px: 85 for the keys and 7 above and below. Of 463 px 364 remain, and the
    // 360 px grid is centred in them at y = 2. At a width of 2000 both parts reach their maximum
    // and are centred: (2000 - 1600) / 2 = 200 and (2000 - 1920) / 2 = 40. At 800 the keys keep
    // 900 px and run past the panel's edge. Without the strip the grid may fill the height.
    for (auto const& c : { Case { 1600, 463, true, { 0, 2, 1600, 360 }, { 0, 371, 1600, 85 } },
                           Case { 2000, 463, true, { 200, 2, 1600, 360 }, { 40, 371, 1920, 85 } },
                           Case { 800, 463, true, { 0, 2, 800, 360 }, { 0, 371, 900, 85 } },
                           Case { 1280, 300, false, { 0, 0, 1280, 300 }, {} } })
    {
        // Set before the layout, which depends on whether the strip is shown.
        vantelo::Settings::AutoReinstate keys(vantelo::Settings::Id::arranger_controller_visible, c.keyboard ? 1 : 0);
        panel.setSize(c.width, c.height);
        // In JUCE setSize() lays out only when the size really changes; the direct call makes sure
        // the setting above is taken into account.
        panel.resized();
        auto const name = std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_EQ(panel.gridArea(), c.grid) << name;
        auto const transpose = panel.panel(I::TRANSPOSE_PANEL).getBounds();
        auto const bank = panel.panel(I::BANK_MEMORIES_PANEL).getBounds();
        auto const sections = panel.sections().getBounds();
        EXPECT_EQ(transpose.getTopLeft(), c.grid.getTopLeft()) << name;
        // The grid rounds its fractional tracks to whole pixels.
        EXPECT_NEAR(bank.getRight(), c.grid.getRight(), 1) << name;
        EXPECT_EQ(sections.getX(), c.grid.getX()) << name;
        EXPECT_NEAR(sections.getRight(), c.grid.getRight(), 1) << name;
        EXPECT_NEAR(sections.getBottom(), c.grid.getBottom(), 1) << name;
        EXPECT_EQ(panel.virtualKeyboard().isVisible(), c.keyboard) << name;
        // The keyboard's bounds mean nothing while it is hidden, so the last case leaves them
        // unchecked.
        if (c.keyboard)
        {
            EXPECT_EQ(panel.virtualKeyboard().getBounds(), c.keys) << name;
        }

        // Melody 34 px narrower and chords 34 px wider than their cells, chords' right edge kept.
        auto const fr = (c.grid.getWidth() - 12.0 * 7.0) / 24.0;
        // At 1600 px one column unit is (1600 - 84) / 24 = 63.17 px. The melody panel should then
        // be 379 + 14 - 34 = 359 px wide and the chords panel about 252.7 + 7 + 34 = 293.7 px. The
        // tolerance of 2 px takes up the rounding of the tracks.
        auto const melody = panel.panel(I::MELODY_PANEL).getBounds();
        auto const chords = panel.panel(I::CHORDS_PANEL).getBounds();
        EXPECT_NEAR(melody.getWidth(), 6 * fr + 14 - 34, 2.0) << name;
        EXPECT_NEAR(chords.getWidth(), 4 * fr + 7 + 34, 2.0) << name;
        EXPECT_EQ(chords.getRight(), bank.getRight()) << name;
        // The melody panel gives up its 34 px on the right, so its left edge still lines up with
        // the bank's.
        EXPECT_EQ(melody.getX(), bank.getX()) << name;
    }

    // The PLAYER row: 7 px margins but none below; PLAY two rows high on the right.
    panel.setSize(1600, 463);
    // The buttons' bounds are relative to the group's content, not to the panel, so right and
    // bottom edges are compared with the content's own size.
    auto& player = *panel.panel(I::PLAYER_PANEL).m_pChild;
    auto const play = rig.button(P::PLAY).getBounds();
    auto const record = rig.button(P::RECORD).getBounds();
    EXPECT_EQ(rig.button(P::SEMI_BAR).getX(), 7);
    EXPECT_EQ(rig.button(P::SYNCRO_START).getY(), 7);
    EXPECT_EQ(play.getRight(), player.getWidth() - 7);
    EXPECT_EQ(record.getBottom(), player.getHeight());
    EXPECT_EQ(play.getBottom(), rig.button(P::SYNCRO_STOP).getBottom());
    auto& tempo = *panel.panel(I::TEMPO_PANEL).m_pChild;
    EXPECT_EQ(panel.knob().getBounds().getTopLeft(), juce::Point<int>(7, 7));
    // The knob reaches down to the bottom edge, where the row has no margin; one pixel is allowed
    // for rounding.
    EXPECT_NEAR(panel.knob().getBottom(), tempo.getHeight(), 1);
    EXPECT_EQ(rig.button(P::TAP_RESET).getRight(), tempo.getWidth() - 7);
}

// The panel as the performer sees it: lamps lit where the arranger's state says so.
TEST(ArrangerControllerTest, Snapshot)
{
    PanelRig rig;
    auto& panel = *rig.m_panel;
    // Prepares one lamp of either kind to compare: the muted track 2 is dark beside the sounding
    // first one, and a transposition of 2 lights up but not down.
    rig.preset().m_pMelody->track(2)->setMute(true);
    rig.button(P::RECORD).setToggleState(true, false);
    rig.arranger().setTransposition(2);
    panel.setSize(1280, 463);
    auto const image =
        testing_support::snapshotOn(panel, juce::Colour(0xFF26374E), "vantelo/ui/arranger/arranger_controller.png");

    auto const lampOf = [&](int p) {
        auto& b = rig.button(p);
        // The buttons sit at different depths of nested components. Subtracting the panel's screen
        // position from the button's gives the place in the image, whatever lies between.
        auto const body = b.inner()->getBounds() + b.getScreenPosition() - panel.getScreenPosition();
        // The lamp is sampled at the middle of the button's body, 8 px under its top edge.
        return image.getPixelAt(body.getCentreX(), body.getY() + 3 + 5);
    };
    auto const lit = kormi::ui::Constants::Color::SELECTION_MENU;
    juce::Colour const off(0xFF787882);
    struct Case
    {
        int position;
        juce::Colour colour;
    };
    // RECORD has a red of its own when lit, while the other lit lamps share the selection colour.
    // PLAY is dark because the arranger is stopped.
    for (auto const c :
         { Case { P::ARRANGER, lit }, Case { P::MEMORY, lit }, Case { P::BASS, lit }, Case { P::MELODY_FIRST, lit },
           Case { P::MELODY_FIRST + 2, off }, Case { P::TRANSPOSE_UP, lit }, Case { P::TRANSPOSE_DOWN, off },
           Case { P::PLAY, off }, Case { P::RECORD, juce::Colour(0xFFC20A0A) }, Case { P::PAD_FIRST, off } })
        EXPECT_EQ(lampOf(c.position), c.colour) << c.position;
    // Titles above the groups.
    auto const title = panel.panel(Controller::PanelIndex::PLAYER_PANEL).getBounds().withHeight(26).reduced(10, 7);
    // The strip is the top 26 px of the group without its margins, 12 px high; more than 20 bright
    // pixels in it mean that a title was drawn.
    EXPECT_GT(testing_support::countWhere(image, title, [](juce::Colour c) { return c.getBrightness() > 0.7f; }), 20);
}
} // namespace arranger_controller_test
} // namespace
