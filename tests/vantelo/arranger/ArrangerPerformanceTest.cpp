/*
 * Drives an arranger through its public calls and checks the outcome in the preset, the audio
 * fade, the MIDI outputs and the listener callbacks. Each test builds a one-section style and a
 * rig around it, with a new rig per table row, so no playback state carries over. Time moves in
 * two ways: rendering blocks advances the engine, while pumping the message loop lets timers fire.
 * Settings are changed through scoped objects and internal members are written directly, usually
 * after play() or setChord() has put the arranger in its starting state. The order of those writes
 * is therefore part of each scenario.
 */
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/audio/AllocationHook.h"
#include "support/arranger/ArrangerRig.h"
#include "support/arranger/FakeClock.h"
#include "support/arranger/StyleBuilder.h"
#include "support/midi/ManualMidiTime.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/midi/MidiEngine.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace vantelo;
using testing_support::ArrangerRig;
using testing_support::chord;
using testing_support::LogCapture;
using testing_support::StyleBuilder;

namespace
{
using OneMain = testing_support::OneMainStyle;

// Counts or records the callbacks a test wants to see. It is declared after the rig and so
// destroyed before it, which is why the tests remove it from the arranger before they end.
class Journal : public Arranger::Listener
{
public:
    void onChordChanged(Chord const&) override { ++chords; }
    void onTempoChanged(int const& bpm) override { tempos.push_back(bpm); }
    void onSyncroChanged(unsigned const& bits) override { syncro.push_back(bits); }
    void onMidiPanic() override { ++panics; }
    int chords = 0;
    std::vector<int> tempos;
    std::vector<unsigned> syncro;
    int panics = 0;
};
} // namespace

TEST(ArrangerChords, DetectedChordsReachThePresetUnlessAModeHoldsThem)
{
    OneMain style;
    struct Case
    {
        char const* name;
        bool ownChord; // play-mode bit 16
        bool playing;
        bool preserve; // option 57
        size_t keys;
        bool locked;
        bool percussionOnly;
        bool manualBass;
        char const* detected; // null: the empty chord
        bool taken;
    };
    // The three "empty while playing" rows differ only in keys and lock: two held keys, or the
    // lock with no keys, keep G, while neither lets the empty chord through. The "option off" row
    // has both keys and lock and still takes it, so the option decides first.
    Case const cases[] = {
        { "plain", false, false, false, 2, false, false, false, "F", true },
        { "editor plays its own chord", true, false, false, 2, false, false, false, "F", false },
        { "empty while playing, keys held", false, true, true, 2, false, false, false, nullptr, false },
        { "empty while playing, chords locked", false, true, true, 0, true, false, false, nullptr, false },
        { "empty while playing, released, unlocked", false, true, true, 0, false, false, false, nullptr, true },
        { "empty while stopped, keys held", false, false, true, 2, false, false, false, nullptr, true },
        { "empty, option off", false, true, false, 2, true, false, false, nullptr, true },
        { "percussion only", false, false, false, 2, false, true, false, "F", false },
        { "manual bass", false, false, false, 2, false, false, true, "F", false },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        ArrangerRig rig(style.builder);
        auto& arranger = rig.arranger();
        Settings::AutoReinstate preserve(Settings::Id::chord_seek_preserve_valid_v2, c.preserve);
        // G goes in before the lock, percussion and manual bass flags are set, so every row starts
        // from a known chord that "not taken" can be compared with.
        arranger.setChord(chord("G"));
        rig.preset().m_chordsLocked = c.locked;
        rig.preset().m_percussionOnly = c.percussionOnly;
        rig.preset().m_manualBass = c.manualBass;
        if (c.playing)
        {
            ASSERT_TRUE(arranger.play());
        }
        // Written after play() so that the flags onChordDetect() sees are exactly the row's,
        // whatever starting playback did to them.
        arranger.m_playFlags = c.ownChord ? Arranger::PLAY_OWN_CHORD : Arranger::PLAY_NO_SUCCESSORS;
        // An empty chord still has a root note; it is the null scale pointer that marks it as
        // empty.
        auto const detected = c.detected != nullptr ? chord(c.detected) : Chord(Note(24), nullptr);
        arranger.onChordDetect(detected, c.keys);
        auto const expected = c.taken ? detected : chord("G");
        // Scales are compared by pointer and roots by pitch class, so an octave difference in the
        // root would not fail a row. For a taken empty chord the expected scale is null.
        EXPECT_EQ(expected.m_pScale, rig.preset().m_chord.m_pScale);
        EXPECT_EQ(expected.m_root.pitchClass(), rig.preset().m_chord.m_root.pitchClass());
    }
}

TEST(ArrangerChords, SetChordComparesTheBassByNoteNumber)
{
    OneMain style;
    ArrangerRig rig(style.builder);
    Journal journal;
    rig.arranger().addListener(&journal);
    auto const cOverE = chord("C/E");
    auto lower = cOverE;
    // Twelve semitones down leaves the pitch class at E, so only a comparison of full note numbers
    // can tell the two chords apart.
    lower.setBass(Note(cOverE.m_bass.m_number - 12));
    rig.arranger().setChord(cOverE);
    rig.arranger().setChord(cOverE);
    EXPECT_EQ(1, journal.chords) << "the same chord again is no change";
    rig.arranger().setChord(lower);
    EXPECT_EQ(2, journal.chords) << "another octave of the bass is a change";
    EXPECT_EQ(lower.m_bass.m_number, rig.preset().m_chord.m_bass.m_number);
    // Going from a slash chord to plain C must also clear the bass flag; otherwise the old E would
    // stay in force.
    rig.arranger().setChord(chord("C"));
    EXPECT_EQ(3, journal.chords);
    EXPECT_FALSE(rig.preset().m_chord.m_hasBass);
    rig.arranger().removeListener(&journal);
}

TEST(ArrangerChords, SyncroStartsAfterTheTimerAndStopsOnTheLastKey)
{
    OneMain style;
    ArrangerRig rig(style.builder);
    auto& arranger = rig.arranger();
    Journal journal;
    arranger.addListener(&journal);
    Settings::AutoReinstate autoReset(Settings::Id::syncro_play_auto_reset, true);
    // The two bits together make 3. When the start bit resets itself only the stop bit, 2, is
    // left, which gives the recorded sequence 3, 2.
    arranger.toggleSyncro(Arranger::SYNCRO_START | Arranger::SYNCRO_STOP);
    EXPECT_EQ(3, rig.preset().m_syncro);

    // Not started in the call: the timer starts it (JUCE's timers may fire a few
    // milliseconds early, so the time it took is not checked).
    arranger.onChordDetect(chord("C"), 3);
    EXPECT_FALSE(arranger.isPlaying()) << "the start waits for the timer";
    // The timer needs the message loop, so the loop is pumped here with a one second limit instead
    // of sleeping.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return arranger.isPlaying(); }, 1000));
    EXPECT_EQ(Arranger::SYNCRO_STOP, rig.preset().m_syncro) << "syncro start resets itself";
    EXPECT_EQ((std::vector<unsigned> { 3, 2 }), journal.syncro);

    // Releasing one of three keys must not stop playback; only a count of zero does.
    arranger.onChordStateChanged(2);
    EXPECT_TRUE(arranger.isPlaying());
    arranger.onChordStateChanged(0);
    EXPECT_FALSE(arranger.isPlaying()) << "syncro stop on the last key";

    // Only the stop bit is set at this point. A plain exclusive-or with 3 would leave 1 and arm
    // syncro start again, whereas the expected result is 0.
    arranger.toggleSyncro(3);
    EXPECT_EQ(0, rig.preset().m_syncro) << "any of the bits set clears them all";
    arranger.removeListener(&journal);
}

TEST(ArrangerChords, MidiPanicSilencesEveryChannelOfEveryOutput)
{
    testing_support::ManualMidiTime time { 1000.0 };
    LoopbackMidiPorts ports(time);
    auto const a = ports.addOutput("A");
    auto const b = ports.addOutput("B");
    MidiEngine midi(ports);
    // Both ports are opened before the panic so that each has its own list of sent messages to
    // check.
    midi.openDevice(a);
    midi.openDevice(b);

    OneMain style;
    ArrangerRig rig(style.builder);
    Journal journal;
    rig.arranger().addListener(&journal);
    rig.arranger().midiPanic();
    EXPECT_EQ(1, journal.panics);
    for (auto const& id : { a, b })
    {
        SCOPED_TRACE(id);
        int offs = 0;
        int pedals = 0;
        // MIDI channels run from 1 to 16 in JUCE, so 17 rows allow indexing by channel number
        // directly; row 0 stays unused.
        std::array<std::array<bool, 128>, 17> seen {};
        for (auto const& sent : ports.output(id)->sent())
        {
            auto const& m = sent.message;
            // Passing false makes JUCE reject a note-on with velocity 0, so only real note-off
            // messages count.
            if (m.isNoteOff(false) && m.getVelocity() == 0)
            {
                ++offs;
                seen[(size_t) m.getChannel()][(size_t) m.getNoteNumber()] = true;
            }
            else if (m.isController() && m.getControllerNumber() == 64 && m.getControllerValue() == 0)
                ++pedals;
        }
        // The total of 2048 and the check of every channel and note work together: the total alone
        // could hide a duplicate and a gap, and the flags alone could hide repeats.
        EXPECT_EQ(16 * 128, offs);
        for (int channel = 1; channel <= 16; ++channel)
            for (int note = 0; note < 128; ++note)
                ASSERT_TRUE(seen[(size_t) channel][(size_t) note]) << channel << "/" << note;
        EXPECT_EQ(16 * 2, pedals) << "each channel's pedal-off goes to every output, once per output";
    }
    rig.arranger().removeListener(&journal);
}

//==============================================================================

TEST(ArrangerTempo, TheRatioFollowsStyleTempoChangesOnlyWhileUnlocked)
{
    OneMain style;
    ArrangerRig rig(style.builder);
    auto& arranger = rig.arranger();
    ASSERT_NE(nullptr, arranger.m_pEngine->m_cursor.m_instructions.m_pTempo) << "the style's tempo at the cursor";
    // The ratio is the set tempo over the style's own: 90 / 120 = 0.75. Later style changes are
    // multiplied by it.
    ASSERT_TRUE(arranger.setTempo(90));
    EXPECT_FLOAT_EQ(0.75f, arranger.m_tempoRatio);
    EXPECT_EQ(90, arranger.m_pEngine->m_position.getBpm().orFallback(0.0));

    // The cursor passes the style's change to 160 bpm.
    kormi::midi::EventHolder faster(juce::MidiMessage::tempoMetaEvent(375000));
    // The cursor holds a bare pointer to this local event, so it is set back to null at the end,
    // before the event goes out of scope.
    arranger.m_pEngine->m_cursor.m_instructions.m_pTempo = &faster;
    // 375000 µs per quarter is 160 bpm, and 160 x 0.75 = 120. The ratio itself must not move, or
    // the next change would be scaled wrongly.
    arranger.onCursorTempoChanged(160);
    EXPECT_EQ(120, rig.preset().m_tempo) << "unlocked: the style's change, scaled";
    EXPECT_FLOAT_EQ(0.75f, arranger.m_tempoRatio);
    {
        // The arranger is stopped throughout this test, so the mask with 2 holds the tempo and the
        // mask with 4 below does not: there 100 x 0.75 = 75 is applied.
        Settings::AutoReinstate lock(Settings::Id::tempo_lock, 1 | 2);
        arranger.onCursorTempoChanged(100);
        EXPECT_EQ(120, rig.preset().m_tempo) << "locked while stopped: the tempo stays";
    }
    {
        Settings::AutoReinstate lock(Settings::Id::tempo_lock, 1 | 4);
        arranger.onCursorTempoChanged(100);
        EXPECT_EQ(75, rig.preset().m_tempo) << "locked only while playing";
    }
    arranger.m_pEngine->m_cursor.m_instructions.m_pTempo = nullptr;
}

TEST(ArrangerTempo, FollowingAClockRefusesTempoAndTaps)
{
    OneMain style;
    ArrangerRig rig(style.builder);
    auto& arranger = rig.arranger();
    Journal journal;
    arranger.addListener(&journal);
    arranger.m_midiClock.m_mode = MidiClock::SLAVE;
    {
        LogCapture log;
        EXPECT_FALSE(arranger.setTempo(100));
        EXPECT_TRUE(log.contains("Midi Clock (Slave): Cannot set tempo", spdlog::level::err));
        arranger.tapTempoReset();
        EXPECT_TRUE(log.contains("Midi Clock (Slave): Cannot tap tempo", spdlog::level::err));
        // The refusal comes before the tap is stored, so no stale taps are left to count once the
        // mode changes.
        EXPECT_TRUE(arranger.m_pTapTempoReset->m_taps.empty());
    }
    // The clock's own path may still set the tempo in slave mode. The negative value is ignored:
    // the tempo stays at 130 and listeners hear of one change, not two.
    arranger.midiClockTempo(130);
    arranger.midiClockTempo(-1);
    EXPECT_EQ(130, rig.preset().m_tempo);
    EXPECT_EQ((std::vector<int> { 130 }), journal.tempos);
    arranger.m_midiClock.m_mode = MidiClock::AUDIO_CLOCK;
    arranger.removeListener(&journal);
}

TEST(ArrangerTempo, TapTempo)
{
    OneMain style;
    struct Case
    {
        char const* name;
        int denominator;
        std::vector<double> taps; // ms
        int bpm;
        int interval;
    };
    // A tap is one beat of the time signature: 250 ms eighths are 500 ms quarters, hence 120 bpm.
    // In the gap row the taps at 0 and 500 are dropped and the four from 2100 on give 500 ms;
    // averaging all six would give 720 ms, about 83 bpm.
    std::vector<Case> const cases {
        { "4/4 at 500 ms", 4, { 0, 500, 1000, 1500 }, 120, 500 },
        { "4/8 at 250 ms", 8, { 0, 250, 500, 750 }, 120, 250 },
        { "a 1.6 s gap starts anew", 4, { 0, 500, 2100, 2600, 3100, 3600 }, 120, 500 },
        { "capped at 240", 4, { 0, 100, 200, 300 }, 240, 100 },
        { "taps in one millisecond", 4, { 0, 0, 0, 0 }, 240, 1 },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        ArrangerRig rig(style.builder);
        auto& arranger = rig.arranger();
        double now = 0.0;
        // The lambda reads the variable by reference at each tap, so the test sets the time
        // without waiting.
        arranger.m_pTapTempoReset->m_now = [&now] { return 10000.0 + now; };
        arranger.m_pEngine->m_cursor.m_instructions.m_timeSignature = { 4, c.denominator };
        for (size_t i = 0; i < c.taps.size(); ++i)
        {
            now = c.taps[i];
            arranger.tapTempoReset();
            // Only the last tap of a row is the fourth in its run, so the timer must still be idle
            // after each earlier one, including those before the gap.
            if (i + 1 < c.taps.size())
            {
                EXPECT_FALSE(arranger.m_pTapTempoReset->isTimerRunning());
            }
        }
        EXPECT_EQ(c.bpm, rig.preset().m_tempo);
        EXPECT_TRUE(arranger.m_pTapTempoReset->m_taps.empty());
        EXPECT_TRUE(arranger.m_pTapTempoReset->isTimerRunning());
        // The timer waits one measured tap interval, not one beat of the capped tempo: at 240 bpm
        // a beat is 250 ms, yet the row expects 100. Taps without any distance still get 1 ms.
        EXPECT_EQ(c.interval, arranger.m_pTapTempoReset->getTimerInterval());
        arranger.m_pTapTempoReset->stopTimer();
    }
}

TEST(ArrangerTempo, TheTapTimerStartsPlaybackAndTapsWhilePlayingRestartTheSection)
{
    OneMain style;
    ArrangerRig rig(style.builder);
    auto& arranger = rig.arranger();
    double now = 0.0;
    arranger.m_pTapTempoReset->m_now = [&now] { return now; };
    // Taps 20 ms apart keep the timer's wait short, as it equals the tap interval.
    for (double t : { 0.0, 20.0, 40.0, 60.0 })
    {
        now = 1000.0 + t;
        arranger.tapTempoReset();
    }
    ASSERT_TRUE(testing_support::pumpUntil([&] { return arranger.isPlaying(); }, 1000));
    EXPECT_FALSE(arranger.m_pTapTempoReset->isTimerRunning());
    // Moves playback away from the section start, so a restart is a real jump.
    rig.render(100);
    arranger.tapTempoReset();
    // While playing, a single tap is enough and is not collected for a tempo. What is checked is
    // the position requested from the engine, before any further block is rendered.
    EXPECT_EQ((int64_t) rig.section("Main A")->m_start, arranger.m_pEngine->playing()->m_positionRequest);
    EXPECT_TRUE(arranger.m_pTapTempoReset->m_taps.empty());
}

//==============================================================================

namespace
{
/** Fade lengths in blocks of 512 at 48 kHz (10.667 ms each). */
struct Fades
{
    // Each length is held by its own scoped setting, so a Fades object must live as long as the
    // fades under test and is declared before the rig.
    Fades(int inMs, int outMs, int resetMs)
        : in(Settings::Id::arragner_fade_in_duration, inMs), out(Settings::Id::arragner_fade_out_duration, outMs),
          reset(Settings::Id::arragner_fade_out_reset_duration, resetMs)
    {
    }
    Settings::AutoReinstate in;
    Settings::AutoReinstate out;
    Settings::AutoReinstate reset;
};
} // namespace

TEST(ArrangerFades, InOutCancelAndStop)
{
    OneMain style;
    Fades fades(1000, 500, 0);
    ArrangerRig rig(style.builder);
    auto& arranger = rig.arranger();
    auto fade = [&] { return rig.m_audio.getFade(); };

    {
        LogCapture log;
        arranger.fadeOut();
        EXPECT_TRUE(log.contains("Cannot fade out while the arranger is stopped", spdlog::level::err));
    }
    // A fade-in from standstill also starts playback. Modes are 1 for in, 2 for out and 0 for
    // none.
    arranger.fadeIn();
    ASSERT_TRUE(arranger.isPlaying());
    EXPECT_EQ(1, fade().m_mode);
    EXPECT_EQ(93, fade().m_length) << "1000 ms in blocks of 10.667 ms, truncated";
    rig.render(10);
    EXPECT_EQ(10, fade().m_position);
    arranger.fadeIn();
    EXPECT_EQ(0, fade().m_mode) << "a second fade-in cancels";
    {
        LogCapture log;
        // Cancelling left the arranger playing at mode 0, and from there a fade-in has nothing to
        // start or reverse, so it is refused.
        arranger.fadeIn();
        EXPECT_TRUE(log.contains("Cannot fade in while the arranger is playing", spdlog::level::err));
    }

    arranger.fadeOut();
    EXPECT_EQ(2, fade().m_mode);
    // 500 / 10.667 = 46.9, truncated to 46.
    EXPECT_EQ(46, fade().m_length);
    EXPECT_EQ(0, fade().m_position);
    arranger.fadeOut();
    EXPECT_EQ(0, fade().m_mode) << "a second fade-out cancels";

    arranger.fadeOut();
    auto const blocks = rig.renderUntilStopped(200);
    EXPECT_FALSE(arranger.isPlaying()) << "stops when the fade-out has run out";
    // One block more than the fade's 46: the stop comes in the block after the last fade step.
    EXPECT_EQ(47, blocks);
    EXPECT_EQ(0, fade().m_mode);
}

TEST(ArrangerFades, AReversedFadeKeepsItsLevel)
{
    OneMain style;
    struct Case
    {
        int inMs;
        int outMs;
    };
    for (auto const& c : { Case { 500, 500 }, Case { 1000, 500 }, Case { 300, 2000 } })
    {
        SCOPED_TRACE(::testing::Message() << c.inMs << "/" << c.outMs);
        Fades fades(c.inMs, c.outMs, 0);
        ArrangerRig rig(style.builder);
        auto& arranger = rig.arranger();
        ASSERT_TRUE(arranger.play());
        arranger.fadeOut();
        rig.render(17);
        // A copy, not a reference, so it keeps the state from before the reversal.
        auto const before = rig.m_audio.getFade();
        arranger.fadeIn();
        auto const after = rig.m_audio.getFade();
        EXPECT_EQ(1, after.m_mode);
        if (c.inMs == c.outMs)
        {
            // With equal lengths the position is simply mirrored: 46 - 17 = 29. With different
            // lengths the remaining share has to be rescaled to the other length, which is where
            // rounding comes in.
            EXPECT_EQ(before.m_length - before.m_position, after.m_position);
        }
        // The level follows progress^2.665: rounding to half a block of the shorter fade
        // moves it by at most 2.7 x 0.5 / length.
        auto const step = 1.35f / (float) std::min(before.m_length, after.m_length);
        EXPECT_NEAR(before.factor(), after.factor(), step) << "no jump in level";

        // Reverses a second time from a new point, so the level must also hold on the way from in
        // to out. The two lengths are the same pair, hence the same tolerance.
        rig.render(5);
        auto const inFade = rig.m_audio.getFade();
        arranger.fadeOut();
        auto const back = rig.m_audio.getFade();
        EXPECT_EQ(2, back.m_mode);
        EXPECT_NEAR(inFade.factor(), back.factor(), step);
        arranger.stop();
    }
}

TEST(ArrangerFades, NoBlockSizeMakesAnEmptyFade)
{
    OneMain style;
    Fades fades(1000, 1000, 0);
    ArrangerRig rig(style.builder);
    // A clock that reports a block size of 0, so a duration cannot be turned into a number of
    // blocks by division.
    testing_support::FakeClock none(48000.0, 0);
    rig.arranger().m_pAudioClock = &none;
    ASSERT_TRUE(rig.arranger().play());
    rig.arranger().fadeOut();
    EXPECT_EQ(0, rig.m_audio.getFade().m_length);
    // Detached before rendering, and before the local clock is destroyed ahead of the rig. The
    // zero-length fade must then end playback within a few blocks.
    rig.arranger().m_pAudioClock = nullptr;
    rig.renderUntilStopped(3);
    EXPECT_FALSE(rig.arranger().isPlaying());
}

// Manual bass switched on and off while playing: the beat start that finds the binding
// stale allocates, frees and notifies nothing on the clock thread; the message thread
// makes (or drops) the binding afterwards.
TEST(ArrangerManualBass, ABeatStartHandsTheBindingToTheMessageThread)
{
    OneMain style;
    ArrangerRig rig(style.builder);
    auto& arranger = rig.arranger();
    for (auto* track : rig.m_style->m_tracks)
        track->setInstrument(nullptr, false); // the clock thread's own work alone is measured
    ASSERT_TRUE(arranger.play());
    // Calls the engine's timer callback directly on the test's own thread, so the work of each
    // block happens inside the measured scope.
    auto blocks = [&](int count) {
        for (int b = 0; b < count; ++b)
            arranger.m_pEngine->timerCallback();
    };
    // About 2.1 seconds of playback, so that starting up is over before the listener is attached
    // and allocations are counted.
    blocks(200);
    Journal journal;
    arranger.addListener(&journal);
    struct Step
    {
        char const* name;
        bool bound;
    };
    for (auto const& step : { Step { "on", true }, Step { "off", false } })
    {
        SCOPED_TRACE(step.name);
        arranger.toggleManualBass();
        // Taken after the toggle, so a notification sent by the toggle itself would not be blamed
        // on the blocks.
        auto const chordsBefore = journal.chords;
        size_t allocations = 0, frees = 0;
        {
            testing_support::ScopedAllocationCheck check;
            blocks(100); // two beats at 120 bpm in blocks of 512 at 48 kHz
            // The counts are copied out so that the assertions, which may allocate themselves, run
            // after the check has ended.
            allocations = check.count();
            frees = check.frees();
        }
        EXPECT_EQ(0u, allocations);
        EXPECT_EQ(0u, frees);
        EXPECT_EQ(chordsBefore, journal.chords) << "no chord change notified on the clock thread";
        // The old state is still in place: no binding after "on", and the existing one after
        // "off". Only applyClockRequests(), called here in the message thread's place, changes it.
        EXPECT_EQ(!step.bound, arranger.manualBass() != nullptr) << "the binding waits for the message thread";
        arranger.applyClockRequests();
        ASSERT_EQ(step.bound, arranger.manualBass() != nullptr);
        if (step.bound)
        {
            EXPECT_EQ(juce::String("Bass"), arranger.manualBass()->m_pTrack->getName());
        }
    }
    arranger.removeListener(&journal);
    arranger.stop();
}

// A tempo event of 545,455 µs per quarter (110 bpm as common tools write it) is 109.9998
// bpm: the tempo the file gives holds over play and stop, ten times over, and its ratio
// to the style's own stays one.
TEST(ArrangerTempo, ATempoFromAFileHoldsOverStops)
{
    struct Case
    {
        int microseconds;
        int bpm;
    };
    // The values miss whole bpm on both sides: 545455 gives slightly under 110, 833333 slightly
    // over 72. Truncating would turn the first into 109; 500000 is the exact case for comparison.
    for (auto const& c : { Case { 545455, 110 }, Case { 500000, 120 }, Case { 833333, 72 }, Case { 461538, 130 } })
    {
        SCOPED_TRACE(c.bpm);
        OneMain one;
        ArrangerRig rig(one.builder);
        auto& arranger = rig.arranger();
        auto& style = *rig.m_style;
        for (auto* e : style.m_events)
            if (e->m_message.isTempoMetaEvent())
            {
                // A newly made JUCE message has timestamp 0, so the tick is read first and written
                // back afterwards to keep the event in its place.
                auto const tick = e->tick();
                e->m_message = juce::MidiMessage::tempoMetaEvent(c.microseconds);
                e->setTick(tick);
            }
        style.m_tempo = 60.0e6 / c.microseconds;
        // The instructions were built from the old events, so they are cleared and made again
        // after the tempo events and the style's tempo agree.
        style.m_instructions.clear();
        style.createInstructions();

        std::vector<int> tempos;
        // Every run starts from the tempo the last one left behind, so a small rounding loss per
        // stop would add up and show in the list.
        for (int run = 0; run < 10; ++run)
        {
            ASSERT_TRUE(arranger.play());
            rig.render(8);
            arranger.stop();
            rig.renderUntilStopped(400);
            tempos.push_back(rig.preset().m_tempo);
        }
        EXPECT_EQ(tempos, std::vector<int>(10, c.bpm));
        EXPECT_FLOAT_EQ(arranger.m_tempoRatio, 1.0f);
    }
}
