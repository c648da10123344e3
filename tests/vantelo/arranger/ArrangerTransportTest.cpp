/*
 * Plays small generated styles through an ArrangerRig and checks which section sounds in which
 * bar, and how the arranger starts, stops and notifies. Most tests build a Sections fixture, wrap
 * its builder in a rig, choose a section, start, and render a number of blocks; no real audio
 * clock is involved, so musical time advances with the blocks rendered, or with hand-fed clock
 * pulses when following. Results are read from the rig's bar names, the preset's section, the play
 * flags, and listeners that count calls. The last tests add a second thread and use gates to hold
 * a start or a stop halfway. A section has to be chosen before play, and listeners on the stack
 * have to be removed before they go out of scope.
 */
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/arranger/ArrangerRig.h"
#include "support/midi/MidiSpies.h"
#include "support/arranger/StyleBuilder.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/audio/PlaybackAudioSource.h"
#include "vantelo/arranger/control/MidiControllerFunctional.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace vantelo;
using testing_support::ArrangerRig;
using testing_support::LogCapture;
using testing_support::StyleBuilder;

namespace
{
// Ticks in one beat. Note positions and lengths in Sections are multiples of it, so it has to
// agree with the resolution StyleBuilder uses by default.
constexpr unsigned kArrangerTransportBeat = 768;

/*  One-bar sections in this order: Intro A (→ Main A), Main A, Main B, Fill A (→ Main A),
    Fill B (→ Main B), Ending A (stop after it). The bass plays a note each beat.
*/
struct Sections
{
    // The key tells the section: 40 + s gives 40 for Intro A, 41 for Main A and so on up to 45 for
    // Ending A, so a test can recognise a section from the MIDI output alone.
    Sections()
    {
        auto& bass = builder.track("Bass");
        char const* names[] = { "Intro A", "Main A", "Main B", "Fill A", "Fill B", "Ending A" };
        int const kinds[] = { 0, 100, 100, 200, 200, 300 };
        for (int s = 0; s < 6; ++s)
        {
            auto& section = builder.section(names[s], kinds[s], 1);
            for (unsigned beat = 0; beat < 4; ++beat)
                builder.note(bass, section.m_start + beat * kArrangerTransportBeat, kArrangerTransportBeat / 2, 40 + s);
        }
        // Indices follow the order of names above: 0 is Intro A, 1 Main A, 2 Main B, 3 Fill A, 4
        // Fill B, 5 Ending A. The main sections get no successor here and therefore repeat.
        // Reordering the names breaks these links and the tests that index m_sections directly.
        auto& list = builder.style().m_sections;
        list[0]->m_pSuccessor = list[1];
        list[3]->m_pSuccessor = list[1];
        list[4]->m_pSuccessor = list[2];
        list[5]->m_flags = Style::Section::FLAG_STOP;
    }
    StyleBuilder builder;
};

using Bars = std::vector<juce::String>;

// Blocks of one bar at 120 bpm, 48 kHz, 512 samples.
constexpr int kBarBlocks = 188;

/** Starts playing from section with the arranger page's successor mode (bit 4 clear). */
void playFrom(ArrangerRig& rig, char const* section, unsigned flags = Arranger::SWITCH_AUTO_FILL)
{
    // The flags are cleared after the section is chosen and before the start, because a stop
    // leaves PLAY_NO_SUCCESSORS set, and with it an intro would not move on to its main section. A
    // failing ASSERT returns from this helper only; the calling test carries on.
    rig.arranger().setSection(rig.section(section), flags);
    rig.arranger().m_playFlags = 0;
    ASSERT_TRUE(rig.arranger().play());
}

// Counts transport callbacks and lets a test veto a start through allow. The counters are plain
// values without locking, so when another thread can notify, read them after that thread has been
// joined.
class TransportRecorder : public Arranger::Listener
{
public:
    bool onPreparePlay() override
    {
        // Counted before the answer is given, so a vetoed start still shows up in prepares while
        // plays stays unchanged.
        ++prepares;
        return allow;
    }
    void onPlay() override { ++plays; }
    void onStop() override { ++stops; }
    void onLiveMidiInput(bool on) override { live.push_back(on); }
    void onSectionChanged(Style::Section const* s) override { sections.push_back(s); }
    bool allow = true;
    int prepares = 0;
    int plays = 0;
    int stops = 0;
    std::vector<bool> live;
    std::vector<Style::Section const*> sections;
};
} // namespace

TEST(ArrangerTransport, IntroGoesToItsMainSection)
{
    Sections s;
    ArrangerRig rig(s.builder);
    playFrom(rig, "Intro A");
    // One bar is 96000 samples, or 187.5 blocks, and kBarBlocks rounds that up to 188. Three times
    // 188 blocks therefore end slightly past the third bar line, never short of it.
    rig.render(3 * kBarBlocks);
    EXPECT_EQ((Bars { "Intro A", "Main A", "Main A" }), rig.bars(3));
}

// The count-in walks the one-bar intro; its wrap is no end of the intro, so bar 1 after
// the count-in is the intro the performer started, then its successor.
TEST(ArrangerTransport, ACountInLeavesTheIntroToBeHeard)
{
    Sections s;
    ArrangerRig rig(s.builder);
    playFrom(rig, "Intro A");
    // Set after play() and before the first block, so the count-in takes up the first rendered bar
    // and the intro begins with the second.
    rig.arranger().m_pEngine->m_countIn = 4; // one bar of clicks
    // One bar of count-in, one of intro and one of Main A make three; the extra half bar ensures
    // the eighth note has been rendered. Later notes are cut off by the resize, whose min() keeps
    // a shorter result from being padded with zeros.
    rig.render(3 * kBarBlocks + kBarBlocks / 2);
    std::vector<int> keys;
    for (auto const& e : rig.take())
        if (e.message.isNoteOn())
            keys.push_back(e.message.getNoteNumber());
    // Intro A plays key 40, Main A key 41, each on every beat.
    keys.resize(std::min<size_t>(keys.size(), 8));
    EXPECT_EQ((std::vector<int> { 40, 40, 40, 40, 41, 41, 41, 41 }), keys);
    // The counter rests at -1 after the count-in, not at 0.
    EXPECT_EQ(rig.arranger().m_pEngine->m_countIn.load(), -1);
}

// A section that is not one of the running style's (a button still showing the previous
// style's list) is refused and changes nothing.
TEST(ArrangerTransport, ASectionOutsideTheRunningStyleIsRefused)
{
    StyleBuilder next;
    next.section("Main A", 100, 1);
    next.section("Main B", 100, 1);
    // Built before the rig exists and thus destroyed after it, so the section pointers used in the
    // cases stay valid for the whole test. Its names repeat those of the rig's style, which means
    // a match by name alone would wrongly accept the stale section.
    auto const nextStyle = next.build();
    Sections s;
    ArrangerRig rig(s.builder);
    auto& arranger = rig.arranger();
    // Taken while the rig's own style is still set; after the switch below it points into a style
    // that is no longer running.
    auto const* stale = rig.section("Main B");
    ASSERT_TRUE(arranger.setStyle(nextStyle, nextStyle->m_sections.front()));
    auto const* running = arranger.preset()->m_pSection;
    auto const* successor = arranger.m_pSuccessors->next;

    struct Case
    {
        char const* what;
        Style::Section const* section;
        bool accepted;
    };
    // The accepted case has to come last: it changes the current section, and the refused cases
    // compare against the section and successor recorded before the loop.
    Case const cases[] = {
        { "the previous style's section", stale, false },
        { "the previous style's section, with auto fill", rig.section("Main A"), false },
        { "none", nullptr, false },
        { "a section of the running style", nextStyle->m_sections[1], true },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(arranger.setSection(c.section, Arranger::SWITCH_AUTO_FILL), c.accepted);
        if (!c.accepted)
        {
            EXPECT_EQ(arranger.preset()->m_pSection, running);
            EXPECT_EQ(arranger.m_pSuccessors->next, successor);
        }
        else
        {
            EXPECT_EQ(arranger.preset()->m_pSection, c.section);
        }
    }
    // Puts the rig's own style back before the rig is torn down.
    ASSERT_TRUE(arranger.setStyle(rig.m_style, rig.section("Main A")));
}

TEST(ArrangerTransport, IntroPressedAgainPlaysOnceMoreAndDoublePressHolds)
{
    Sections s;
    {
        ArrangerRig rig(s.builder);
        playFrom(rig, "Intro A");
        rig.render(kBarBlocks / 2);
        // Pressed in the middle of the intro's first pass, this request adds one more pass instead
        // of restarting at once: bar 2 is the intro again, and bar 3 goes on to Main A.
        rig.arranger().setSection(rig.section("Intro A"), Arranger::SWITCH_AUTO_FILL);
        rig.render(4 * kBarBlocks);
        EXPECT_EQ((Bars { "Intro A", "Intro A", "Main A", "Main A" }), rig.bars(4));
    }
    {
        ArrangerRig rig(s.builder);
        // With SWITCH_HOLD the intro ignores its successor and repeats until something else is
        // requested. The request for Main B comes halfway through bar 4, so bar 4 still finishes
        // as the intro and Main B begins in bar 5.
        playFrom(rig, "Intro A", Arranger::SWITCH_HOLD);
        rig.render(3 * kBarBlocks + kBarBlocks / 2);
        rig.arranger().setSection(rig.section("Main B"), 0);
        rig.render(2 * kBarBlocks);
        EXPECT_EQ((Bars { "Intro A", "Intro A", "Intro A", "Intro A", "Main B" }), rig.bars(5));
    }
}

TEST(ArrangerTransport, AutoFillLeadsToTheMainAndStoppedSelectsTheMain)
{
    Sections s;
    vantelo::Settings::AutoReinstate autoFill(Settings::Id::section_auto_fill, 1);
    {
        ArrangerRig rig(s.builder);
        playFrom(rig, "Main A", 0);
        rig.render(kBarBlocks / 2);
        rig.arranger().setSection(rig.section("Main B"), Arranger::SWITCH_AUTO_FILL);
        // The preset shows the requested section immediately, while Main A is still sounding.
        EXPECT_EQ(rig.section("Fill B"), rig.preset().m_pSection) << "the fill leading to Main B is requested";
        // The request comes at block 94, sample 48128, just after beat 3 began at 48000. The fill
        // therefore starts on beat 4 at sample 72000, about block 141, and block 169, checked
        // below, lies inside it. The first bar is still reported as Main A.
        rig.render(3 * kBarBlocks);
        // A fill starts at the next beat and plays to its end, at the bar line.
        EXPECT_EQ(rig.section("Fill B"), rig.m_played[kBarBlocks * 9 / 10]);
        EXPECT_EQ((Bars { "Main A", "Main B", "Main B" }), rig.bars(3));
    }
    {
        ArrangerRig rig(s.builder);
        rig.arranger().setSection(rig.section("Fill B"), 0);
        // While stopped there is nothing to fill, so the same flag selects Main B directly and
        // leaves no successor pending.
        rig.arranger().setSection(rig.section("Main B"), Arranger::SWITCH_AUTO_FILL);
        EXPECT_EQ(rig.section("Main B"), rig.preset().m_pSection);
        EXPECT_EQ(nullptr, rig.arranger().m_pSuccessors->next);
    }
}

TEST(ArrangerTransport, EndingStopsAndStandsOnThePreviousMain)
{
    Sections s;
    ArrangerRig rig(s.builder);
    playFrom(rig, "Main B");
    rig.render(kBarBlocks / 2);
    rig.arranger().setSection(rig.section("Ending A"), 0);
    auto const blocks = rig.renderUntilStopped(5 * kBarBlocks);
    EXPECT_FALSE(rig.arranger().isPlaying());
    // The count starts after the half bar already rendered, so that half is added back. Two bars
    // are exactly 375 blocks while 2 * kBarBlocks is 376; the tolerance of 2 covers this rounding.
    EXPECT_NEAR(2 * kBarBlocks, blocks + kBarBlocks / 2, 2) << "stops at the end of the ending";
    EXPECT_EQ((Bars { "Main B", "Ending A" }), rig.bars(2));
    // The ending does not remain selected: the main section that ran before it is current again,
    // ready for the next start.
    EXPECT_EQ(rig.section("Main B"), rig.preset().m_pSection);
    EXPECT_EQ(Arranger::PLAY_NO_SUCCESSORS, rig.arranger().m_playFlags.load());
}

/** The style-memory recalls the arranger asks for: (memory, on the message thread). */
struct StyleMemoryRecalls : MidiController::Functional::ISelection
{
    void selectView(int) override {}
    void encoderNavigation(int, int) override {}
    void selectFile(int) override {}
    void selectPage(int) override {}
    void selectMelodyTrack(int) override {}
    void selectStylePreset(int index) override
    {
        // Records the thread along with the index, so a recall made on the wrong thread shows up
        // as false in the pair.
        m_calls.emplace_back(index, juce::MessageManager::existsAndIsCurrentThread());
    }
    void selectPad(int, bool) override {}
    void scrollLyrics(bool) override {}
    std::vector<std::pair<int, bool>> m_calls;
};

// A section with a style memory recalls it on the message thread: at once when chosen
// there, and for a successor taken on the clock thread (which can be the audio thread)
// through the arranger's message-thread requests, never on the clock thread itself.
TEST(ArrangerTransport, AStyleMemoryOfASectionIsRecalledOnTheMessageThread)
{
    using Calls = std::vector<std::pair<int, bool>>;
    struct Case
    {
        char const* name;
        bool clockThread;
    };
    for (auto const c : { Case { "chosen", false }, Case { "successor", true } })
    {
        Sections s;
        s.builder.style().m_sections[1]->m_preset = 2; // Main A
        ArrangerRig rig(s.builder);
        // Nothing passes this object to the arranger; constructing it is enough for it to receive
        // the recalls, so it has to exist before the section is chosen.
        StyleMemoryRecalls recalls;
        if (!c.clockThread)
        {
            // Going to Main B first makes the choice of Main A a real change of section. Main B
            // was given no memory here, so a single recall is expected, carrying the value 2 set
            // on Main A.
            rig.arranger().setSection(rig.section("Main B"), 0);
            rig.arranger().setSection(rig.section("Main A"), 0);
            EXPECT_EQ(recalls.m_calls, (Calls { { 2, true } })) << c.name;
            continue;
        }
        playFrom(rig, "Intro A");
        // The extra thread plays the part of the clock thread. While the test thread waits in
        // join() it dispatches no messages, so a recall posted to it is still pending afterwards,
        // and the list has to be empty until pumpUntil runs the loop.
        std::thread([&] { rig.render(2 * kBarBlocks); }).join();
        ASSERT_EQ(rig.arranger().preset()->m_pSection, rig.section("Main A")) << c.name;
        EXPECT_TRUE(recalls.m_calls.empty()) << c.name << ": not on the clock thread";
        EXPECT_TRUE(testing_support::pumpUntil([&] { return !recalls.m_calls.empty(); }, 2000)) << c.name;
        EXPECT_EQ(recalls.m_calls, (Calls { { 2, true } })) << c.name;
        rig.arranger().stop();
    }
}

TEST(ArrangerTransport, TimelineStopsAfterTheLastSection)
{
    Sections s;
    ArrangerRig rig(s.builder);
    rig.arranger().setSection(rig.section("Main B"), 0);
    // In timeline mode sections follow in list order and their successors are ignored: Fill A goes
    // to Fill B, although its successor is Main A. The fifth bar reads "-" because nothing plays
    // after the ending.
    rig.arranger().m_playFlags = Arranger::PLAY_TIMELINE;
    EXPECT_TRUE(rig.arranger().isPlayTimeline());
    ASSERT_TRUE(rig.arranger().play());
    rig.renderUntilStopped(10 * kBarBlocks);
    EXPECT_FALSE(rig.arranger().isPlaying());
    EXPECT_EQ((Bars { "Main B", "Fill A", "Fill B", "Ending A", "-" }), rig.bars(5));
    EXPECT_FALSE(rig.arranger().isPlayTimeline());
}

TEST(ArrangerTransport, FollowingWithSongPositionTakesTheNextSectionAndRefusesRequests)
{
    Sections s;
    ArrangerRig rig(s.builder);
    auto& arranger = rig.arranger();
    arranger.setSection(rig.section("Fill B"), 0);
    arranger.m_midiClock.m_mode = MidiClock::SLAVE | MidiClock::SPP;
    // The clock mode was changed directly in the field, so the engine has to pick a cursor to
    // match before the start.
    arranger.m_pEngine->resetCursorType();
    ASSERT_TRUE(arranger.play());

    LogCapture log;
    std::vector<juce::String> played;
    // MIDI clock sends 24 pulses per quarter note, so a 4/4 bar is 96 pulses and the loop covers
    // three bars. No blocks are rendered; these pulses alone move the position.
    for (int pulse = 0; pulse < 24 * 4 * 3; ++pulse)
    {
        arranger.m_pEngine->midiClockInterrupt();
        // Samples the middle of each bar, at pulses 48, 144 and 240, well away from the bar lines
        // where sections change.
        if (pulse % 96 == 48)
            played.push_back(arranger.m_pEngine->playing()->m_pSection->m_name);
        // Pulse 100 is just inside the second bar. The refused request must leave the order
        // untouched, so the third bar is still the section that follows by position. Ending A's
        // stop flag does not end playback in this mode either.
        if (pulse == 100)
        {
            arranger.setSection(rig.section("Main A"), 0);
            EXPECT_TRUE(log.contains("Midi Clock (Slave + SPP): Cannot switch to section Main A", spdlog::level::err));
        }
    }
    EXPECT_EQ((Bars { "Fill B", "Ending A", "Intro A" }), played) << "after the last section comes the first";
    arranger.stop();
    arranger.m_midiClock.m_mode = MidiClock::AUDIO_CLOCK;
}

TEST(ArrangerTransport, PlayAndStop)
{
    Sections s;
    ArrangerRig rig(s.builder);
    auto& arranger = rig.arranger();
    TransportRecorder listener;
    arranger.addListener(&listener);
    // The second registration must have no effect: otherwise prepares would be 2 after one start,
    // and the single removal at the end would leave a pointer to a dead listener.
    arranger.addListener(&listener);

    listener.allow = false;
    EXPECT_FALSE(arranger.play()) << "a listener vetoes";
    EXPECT_EQ(1, listener.prepares) << "registered once";
    EXPECT_EQ(0, listener.plays);
    EXPECT_FALSE(arranger.isPlaying());

    listener.allow = true;
    ASSERT_TRUE(arranger.play());
    EXPECT_EQ(1, listener.plays);
    EXPECT_FALSE(arranger.play()) << "already playing";
    EXPECT_EQ(1, listener.plays);

    // Refused without any notification, so the listener's list stays empty; the same call succeeds
    // below once the arranger has stopped.
    arranger.setLiveMidiInput(true);
    EXPECT_TRUE(listener.live.empty()) << "refused while playing";
    arranger.stop();
    EXPECT_EQ(1, listener.stops);
    arranger.stop();
    EXPECT_EQ(1, listener.stops) << "already stopped";

    arranger.setLiveMidiInput(true);
    EXPECT_EQ(Arranger::PLAY_NO_SUCCESSORS | Arranger::PLAY_LIVE_MIDI_INPUT, arranger.m_playFlags.load());
    ASSERT_TRUE(arranger.play());
    arranger.stop();
    EXPECT_EQ(Arranger::PLAY_NO_SUCCESSORS, arranger.m_playFlags.load()) << "live input is off after a stop";

    // Without a style both starting and switching to live input are refused, and each leaves its
    // own error in the log.
    arranger.setStyle(nullptr, nullptr);
    {
        LogCapture log;
        EXPECT_FALSE(arranger.play());
        EXPECT_TRUE(log.contains("Cannot start playing without a style or song has been set", spdlog::level::err));
        arranger.setLiveMidiInput(true);
        EXPECT_TRUE(log.contains("Cannot switch to recording without a style has been set", spdlog::level::err));
    }
    arranger.removeListener(&listener);
}

// Runs the different ways playback can end against one common final state: not playing, engine
// stopped, no instructions, and PLAY_NO_SUCCESSORS as the sole flag. A new way to stop belongs in
// this table.
TEST(ArrangerTransport, EveryStopLeavesTheFlagsAtFour)
{
    Sections s;
    struct Case
    {
        char const* name;
        std::function<void(ArrangerRig&)> stop;
    };
    std::vector<Case> const cases {
        { "user", [](ArrangerRig& rig) { rig.arranger().stop(); } },
        { "clock stop", [](ArrangerRig& rig) { rig.arranger().midiClockStopped(); } },
        { "ending",
          [](ArrangerRig& rig) {
              // Leaves out PLAY_TIMELINE, so the ending is reached through the request and not
              // through list order.
              rig.arranger().m_playFlags = Arranger::PLAY_LIVE_MIDI_INPUT | Arranger::PLAY_OWN_CHORD;
              rig.arranger().setSection(rig.section("Ending A"), 0);
              rig.renderUntilStopped(3 * kBarBlocks);
          } },
        { "timeline end",
          [](ArrangerRig& rig) {
              // Ending A is the last section in the list, so the timeline runs out within the
              // three bars allowed.
              rig.arranger().setSection(rig.section("Ending A"), 0);
              rig.arranger().m_playFlags = Arranger::PLAY_TIMELINE | Arranger::PLAY_OWN_CHORD;
              rig.renderUntilStopped(3 * kBarBlocks);
          } },
        { "no style",
          [](ArrangerRig& rig) {
              rig.arranger().stop();
              rig.arranger().m_playFlags = Arranger::PLAY_TIMELINE;
              ASSERT_TRUE(rig.arranger().play());
              // The style is taken away while playing; one more block has to be enough for the
              // stop to be complete.
              rig.arranger().setStyle(nullptr, nullptr);
              rig.render(1);
          } },
        { "fade end",
          [](ArrangerRig& rig) {
              // Both settings objects live until the lambda returns, so the durations apply during
              // the whole rendering. Twenty blocks are 10240 samples, about 213 ms, and the fade
              // has to finish within them.
              vantelo::Settings::AutoReinstate out(Settings::Id::arragner_fade_out_duration, 100);
              vantelo::Settings::AutoReinstate reset(Settings::Id::arragner_fade_out_reset_duration, 0);
              rig.arranger().fadeOut();
              rig.renderUntilStopped(20);
          } },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        ArrangerRig rig(s.builder);
        rig.arranger().setSection(rig.section("Main A"), 0);
        ASSERT_TRUE(rig.arranger().play());
        // Raised after the start, with PLAY_NO_SUCCESSORS left out, so the final value can't be a
        // leftover: the stop has to clear these three and set that one.
        rig.arranger().m_playFlags =
            Arranger::PLAY_TIMELINE | Arranger::PLAY_LIVE_MIDI_INPUT | Arranger::PLAY_OWN_CHORD;
        rig.render(10);
        c.stop(rig);
        EXPECT_FALSE(rig.arranger().isPlaying());
        EXPECT_FALSE(rig.arranger().m_pEngine->isStarted());
        EXPECT_EQ(Arranger::PLAY_NO_SUCCESSORS, rig.arranger().m_playFlags.load());
        EXPECT_EQ(nullptr, rig.arranger().m_spInstructions);
    }
}

TEST(ArrangerTransport, DefaultSectionByStyleSwitchOption)
{
    Sections s;
    ArrangerRig rig(s.builder);
    auto& arranger = rig.arranger();
    auto* style = rig.m_style.get();
    // Written in lower case while the sections are called "Fill A" and "Fill B": the match ignores
    // case and takes the first hit in list order, Fill A.
    vantelo::Settings::AutoReinstate prefix(Settings::Id::section_name_match, "fill");
    // Differs from the first section and from the current one in the first case, so each rule
    // gives a result that can be told apart.
    style->m_pLastSection = style->m_sections[2];
    struct Case
    {
        int option;
        char const* current;
        char const* pending; // the successor waiting, or null
        char const* expected;
    };
    // The option is a set of bits, and 0 means the style's last section. With 4 | 1 and no current
    // section, bit 4 finds no name and bit 1 decides, giving Intro A. With 8 | 4, bit 4 finds Main
    // B before the prefix is considered.
    Case const cases[] = {
        { 0, "Main A", nullptr, "Main B" }, // the style's last section
        { 1, "Main A", nullptr, "Intro A" }, // the first playable section
        { 4, "Fill A", nullptr, "Fill A" }, // the current section's name
        { 4, "Fill A", "Main A", "Main A" }, // a pending successor's name
        { 4 | 1, nullptr, nullptr, "Intro A" }, // no current section
        { 8, "Main A", nullptr, "Fill A" }, // the first name with the prefix
        { 8 | 4, "Main B", nullptr, "Main B" }, // bit 4 first
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.option);
        vantelo::Settings::AutoReinstate option(Settings::Id::style_switch, c.option);
        // Section and successor are written straight into the fields, so the switching rules of
        // setSection cannot alter the starting point of a case.
        rig.preset().m_pSection = c.current != nullptr ? rig.section(c.current) : nullptr;
        arranger.m_pSuccessors->next = c.pending != nullptr ? rig.section(c.pending) : nullptr;
        auto const* found = arranger.getDefaultSection(style);
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(juce::String(c.expected), found->m_name);
    }
    EXPECT_EQ(nullptr, arranger.getDefaultSection(nullptr));
}

// The rule checked is that once removeListener() has returned, the listener receives no further
// call and may be destroyed, even while another thread is notifying.
TEST(ArrangerTransport, ListenersMayComeAndGoWhileAnotherThreadNotifies)
{
    Sections s;
    ArrangerRig rig(s.builder);
    auto& arranger = rig.arranger();
    struct Counting : Arranger::Listener
    {
        void onOctaveChanged(int const&) override
        {
            if (gone.load())
                called_after_removal.store(true);
            calls.fetch_add(1);
        }
        std::atomic<bool> gone { false };
        std::atomic<bool> called_after_removal { false };
        std::atomic<int> calls { 0 };
    };
    std::atomic<bool> done { false };
    std::thread notifier([&] {
        // Alternating between 0 and 1 gives each call a different value from the one before, so
        // there is a change to report.
        for (int i = 0; !done.load(); ++i)
            arranger.setOctave(i % 2);
    });
    for (int round = 0; round < 200; ++round)
    {
        auto listener = std::make_unique<Counting>();
        arranger.addListener(listener.get());
        // The first five rounds wait for a call, which proves that the notifier is running and
        // reaches new listeners. Later rounds skip the wait, so adding and removing fall at
        // arbitrary moments of a notification.
        while (listener->calls.load() == 0 && round < 5)
            std::this_thread::yield();
        arranger.removeListener(listener.get());
        // Set only after the removal has returned; a call that sees it true has come too late. The
        // listener is destroyed at the end of the round.
        listener->gone.store(true);
        std::this_thread::yield();
        EXPECT_FALSE(listener->called_after_removal.load());
    }
    // Must come before join(), since the notifier loops until it sees this flag.
    done.store(true);
    notifier.join();
}

TEST(ArrangerTransport, StopEndsAPlayingFileWithoutTouchingTheStyle)
{
    Sections s;
    ArrangerRig rig(s.builder);
    auto& arranger = rig.arranger();
    auto const file = juce::File::createTempFile(".wav");
    {
        juce::WavAudioFormat wav;
        // The writer takes over the released stream. The enclosing block destroys the writer
        // before the file is loaded, which completes the WAV header and closes the file: 48000
        // silent frames, one second of stereo.
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(file.createOutputStream().release(), 48000.0, 2, 16, {}, 0));
        ASSERT_NE(nullptr, writer);
        juce::AudioBuffer<float> samples(2, 48000);
        samples.clear();
        writer->writeFromAudioSampleBuffer(samples, 0, samples.getNumSamples());
    }
    TransportRecorder listener;
    arranger.addListener(&listener);
    ASSERT_TRUE(arranger.m_spPlayback->load(file));
    // Called by hand because JUCE delivers change messages through the message loop, which this
    // test does not run.
    arranger.changeListenerCallback(&arranger.m_spPlayback->transport());
    ASSERT_TRUE(arranger.isPlaying()) << "the transport started";
    EXPECT_EQ(1, listener.plays);
    // The arranger counts as playing because of the file alone; the style engine never started, so
    // the stop below has to work without it.
    EXPECT_FALSE(arranger.m_pEngine->isStarted());
    arranger.m_playFlags = Arranger::PLAY_TIMELINE | Arranger::PLAY_LIVE_MIDI_INPUT;

    arranger.stop();
    EXPECT_FALSE(arranger.isPlaying());
    EXPECT_EQ(1, listener.stops);
    EXPECT_TRUE(arranger.m_spPlayback->isByPassFlag());
    EXPECT_EQ(nullptr, arranger.m_spPlayback->getAudioParent());
    EXPECT_FALSE(arranger.m_spPlayback->transport().isPlaying());
    EXPECT_EQ(Arranger::PLAY_NO_SUCCESSORS, arranger.m_playFlags.load());
    arranger.removeListener(&listener);
    file.deleteFile();
}

// A stop on another thread (a song's Stop on the clock thread) is still at work: a play
// meanwhile is refused instead of starting beside it, and one after it starts.
TEST(ArrangerTransport, APlayDuringAStopOnAnotherThreadIsRefused)
{
    Sections style;
    ArrangerRig rig(style.builder);
    auto& arranger = rig.arranger();
    struct HoldStop : Arranger::Listener
    {
        void onInstructionsChanged(Arranger::Instructions const*) override
        {
            // The exchange makes just the first notification wait, so the later start and stop in
            // this test pass through without blocking.
            if (holding.exchange(false))
                gate.hold();
        }
        std::atomic<bool> holding { true };
        testing_support::CallGate gate;
    } hold;
    ASSERT_TRUE(arranger.play());
    // Added after the start, so that a notification during play() cannot use up the one-time hold
    // meant for the stop.
    arranger.addListener(&hold);
    std::thread stopping([&] { arranger.stop(); });
    hold.gate.waitEntered();
    // The stop is now known to be held inside its notification. The result is stored and checked
    // after the join, so the gate is opened and the thread finished whatever the outcome.
    bool const startedMeanwhile = arranger.play();
    hold.gate.open();
    stopping.join();
    arranger.removeListener(&hold);
    EXPECT_FALSE(startedMeanwhile);
    EXPECT_FALSE(arranger.isPlaying());
    EXPECT_TRUE(arranger.play()) << "once the stop is done";
    arranger.stop();
}

// The performer's Stop is never lost: one that comes while play() is still at work (from
// another thread, or from a listener on the same one) stops the style once it has started.
TEST(ArrangerTransport, AStopDuringPlayStopsOnceTheStartIsDone)
{
    Sections style;
    ArrangerRig rig(style.builder);
    auto& arranger = rig.arranger();
    struct HoldPlay : TransportRecorder
    {
        bool onPreparePlay() override
        {
            TransportRecorder::onPreparePlay();
            // Both switches work once: the first start waits at the gate, a later one calls stop()
            // from inside the callback. The answer is true in either case, so allow has no effect
            // in this listener.
            if (holding.exchange(false))
                gate.hold();
            if (stopHere.exchange(false))
                stopper->stop();
            return true;
        }
        std::atomic<bool> holding { true };
        std::atomic<bool> stopHere { false };
        Arranger* stopper = nullptr;
        testing_support::CallGate gate;
    } hold;
    hold.stopper = &arranger;
    arranger.addListener(&hold);

    std::thread stopping([&] {
        hold.gate.waitEntered();
        arranger.stop(); // returns at once: the stop is kept for the start at work
        // The gate opens after stop() has returned. A stop that waited for the start to finish
        // would hang here, as the start is itself waiting for this gate.
        hold.gate.open();
    });
    bool const started = arranger.play();
    stopping.join();
    // play() reports success although the arranger is no longer playing: the start is completed,
    // listeners hear onPlay, and then the kept stop is carried out with its own onStop.
    EXPECT_TRUE(started);
    EXPECT_FALSE(arranger.isPlaying());
    EXPECT_EQ(hold.plays, 1);
    EXPECT_EQ(hold.stops, 1);

    // Now the stop comes from the starting thread itself, inside onPreparePlay, so it must not
    // wait on anything play() holds.
    hold.stopHere = true;
    EXPECT_TRUE(arranger.play());
    EXPECT_FALSE(arranger.isPlaying()) << "a stop from a listener during the start";
    EXPECT_EQ(hold.stops, 2);

    // No stop left over: the next start plays.
    ASSERT_TRUE(arranger.play());
    EXPECT_TRUE(arranger.isPlaying());
    arranger.stop();
    arranger.removeListener(&hold);
}
