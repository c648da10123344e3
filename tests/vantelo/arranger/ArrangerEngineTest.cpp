#include "support/arranger/PlaybackRig.h"
#include "support/arranger/StyleBuilder.h"
#include "support/audio/AllocationHook.h"
#include "support/midi/ManualMidiTime.h"
#include "support/midi/MidiSpies.h"
#include "vantelo/audio/Returns.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/midi/MidiClock.h"
#include "vantelo/midi/MidiEngine.h"
#include "vantelo/midi/MidiInputDevices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace vantelo;
using testing_support::chord;
using testing_support::NearestRootRule;
using testing_support::kSamplesPerTick;
using testing_support::PlaybackRig;
using testing_support::renderUntil;
using testing_support::sampleOf;
using testing_support::StyleBuilder;

namespace
{
namespace arranger_engine_test
{
constexpr unsigned kBar = 3072;
constexpr unsigned kBeat = 768;

// Intro, two mains, a fill and an ending; the bass plays key 36 + section index on
// every beat, for half a beat.
struct EightBarsStyle
{
    EightBarsStyle() { testing_support::addEightBars(builder); }
    StyleBuilder builder;
};

TEST(ArrangerEngine, EightBarsFollowSectionsAndChords)
{
    EightBarsStyle song;
    PlaybackRig rig(song.builder);
    auto& preset = rig.m_arranger.m_preset;
    auto const& sections = rig.m_style->m_sections;
    preset.setChord(chord("C"));
    rig.play(sections[0]);

    // Timeline: the bar each section starts on, and chord requests in mid-beat.
    int const sectionAtBar[] = { 0, 1, 1, 2, 2, 3, 4, 4 };
    struct Request
    {
        double tick;
        char const* chord; // null: no chord
        int section; // -1: none
    };
    Request const requests[] = {
        { 0 * kBar + 3 * kBeat + 384, nullptr, 1 }, { 1 * kBar + 1 * kBeat + 384, "F", -1 },
        { 2 * kBar + 2 * kBeat + 384, "G7", 2 },    { 3 * kBar + 1 * kBeat + 384, "", -1 },
        { 4 * kBar + 1 * kBeat + 384, "C/E", -1 },  { 4 * kBar + 3 * kBeat + 384, nullptr, 3 },
        { 5 * kBar + 3 * kBeat + 384, nullptr, 4 },
    };
    std::vector<std::pair<double, Chord>> chords { { 0.0, chord("C") } };
    for (auto const& r : requests)
    {
        renderUntil(rig, r.tick);
        if (r.chord != nullptr)
        {
            auto const c = juce::String(r.chord).isEmpty() ? Chord(Note(24), nullptr) : chord(r.chord);
            preset.setChord(c);
            chords.emplace_back(r.tick, c);
        }
        if (r.section >= 0)
            preset.m_pSection = sections[(size_t) r.section];
    }
    renderUntil(rig, 8 * kBar);
    auto const events = rig.take();

    std::vector<PlaybackRig::Event> ons;
    for (auto const& e : events)
        if (e.message.isNoteOn())
            ons.push_back(e);
    ASSERT_EQ(32u, ons.size());
    for (size_t i = 0; i < ons.size(); ++i)
    {
        auto const tick = (double) i * kBeat;
        auto const bar = (int) (i / 4);
        Chord const* current = nullptr;
        for (auto const& [at, c] : chords)
            if (at <= tick)
                current = &c;
        auto const expectedKey =
            NearestRootRule::expected(36 + sectionAtBar[bar], chord("C"), current->isChord() ? current : nullptr, 0);
        EXPECT_NEAR((double) sampleOf(tick), (double) ons[i].sample, 1) << "beat " << i;
        EXPECT_EQ(expectedKey, ons[i].message.getNoteNumber()) << "beat " << i;
    }
}

TEST(ArrangerEngine, CountInClicksBeforeTheStyle)
{
    testing_support::ManualMidiTime time { 1000.0 };
    LoopbackMidiPorts ports(time);
    auto const id = ports.addOutput("Clicks");
    MidiEngine midi(ports);
    midi.openDevice(id);

    EightBarsStyle song;
    PlaybackRig rig(song.builder);
    rig.m_engine.m_countIn = 4;
    rig.play(rig.m_style->m_sections[1]);
    rig.render(4 * 47 + 2);
    auto const events = rig.take();
    ASSERT_FALSE(events.empty());
    EXPECT_NEAR((double) sampleOf(4 * kBeat), (double) events.front().sample, 1) << "no style note during the count-in";

    int clicks = 0;
    for (auto const& sent : ports.output(id)->sent())
        if (sent.message.isNoteOn() && sent.message.getChannel() == 10 && sent.message.getNoteNumber() == 33)
            ++clicks;
    EXPECT_EQ(4, clicks);
    rig.m_engine.stop();
}

TEST(ArrangerEngine, InstructionStateSetsTheMixerOfThePlayingStyle)
{
    StyleBuilder builder;
    builder.section("Main A", 100, 2);
    auto& piano = builder.track("Piano");
    builder.controller(piano, 0, 7, 100);
    builder.controller(piano, 0, 10, 0);
    builder.controller(piano, 0, 91, 64);
    builder.controller(piano, 0, 93, 30);
    builder.controller(piano, 0, 107, 127);
    builder.program(piano, 0, 5);
    builder.controller(piano, kBeat, 7, 0);
    builder.controller(piano, kBeat, 10, 64);
    builder.controller(piano, 2 * kBeat, 10, 127);
    builder.style().m_pOwnReturns = AudioSource::Returns::createDefault("Returns (S)");
    builder.style().m_structureFlags |= Style::STRUCTURE_OWN_RETURNS;
    PlaybackRig rig(builder);
    rig.play();
    rig.render(10);
    rig.m_engine.applyPendingSends(); // new sends are made on the message thread

    auto const gain = [](int v) { return IArranger::Engine::volumeGain(v); };
    EXPECT_NEAR(gain(100), piano.getGain(), 1e-6);
    EXPECT_LT(gain(100), 1.0f);
    EXPECT_FLOAT_EQ(-1.0f, piano.getPan());
    auto level = [&](char const* name) {
        for (auto const& send : piano.getSends())
            if (send->m_pReturn != nullptr && send->m_pReturn->getName() == name)
                return send->m_level;
        return -1.0f;
    };
    EXPECT_NEAR(gain(64), level("Reverb 1"), 1e-6);
    EXPECT_NEAR(gain(30), level("Chorus"), 1e-6);
    EXPECT_NEAR(1.0f, level("Delay"), 1e-6);
    EXPECT_EQ(-1.0f, level("Reverb 2"));
    bool program = false;
    for (auto const& e : rig.take())
        program = program || (e.message.isProgramChange() && e.message.getProgramChangeNumber() == 5);
    EXPECT_TRUE(program) << "the program change reaches the instrument";

    renderUntil(rig, kBeat + 100);
    EXPECT_EQ(0.0f, piano.getGain()) << "volume 0 is silence";
    EXPECT_FLOAT_EQ(0.0f, piano.getPan());
    renderUntil(rig, 2 * kBeat + 100);
    EXPECT_FLOAT_EQ(1.0f, piano.getPan());
}

TEST(ArrangerEngine, ClockStepsDoNotAllocate)
{
    StyleBuilder builder;
    builder.section("Main A", 100, 1);
    for (int t = 0; t < 8; ++t)
    {
        auto& track = builder.track("Track", t % 2 == 0 ? CTA::RTR_HARD_RETRIGGER : CTA::RTR_PITCH_SHIFT);
        for (unsigned tick = 0; tick < kBar; tick += 384)
            builder.note(track, tick, 500, 40 + t + (int) (tick / 384));
        builder.controller(track, 0, 64, 127);
        builder.controller(track, kBar - 10, 64, 0);
    }
    PlaybackRig rig(builder);
    for (auto* track : rig.m_style->m_tracks)
        track->setInstrument(nullptr, false); // the engine alone is measured
    auto& preset = rig.m_arranger.m_preset;
    Chord const c = chord("C");
    Chord const f = chord("F");
    preset.setChord(c);
    rig.play();
    auto step = [&](int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            if (b % 40 == 20)
                preset.setChord(b % 80 == 20 ? f : c);
            rig.m_engine.timerCallback();
        }
    };
    step(400); // the first wrap and chord switches
    size_t allocations = 0;
    {
        testing_support::ScopedAllocationCheck check;
        step(2000);
        allocations = check.count();
    }
    EXPECT_EQ(0u, allocations);
}

/*  The first chord switch an engine makes, with notes held on every track, takes nothing
    from the heap on the clock thread: the list of held notes it moves is the engine's,
    reserved when the engine was made. Its own suite, so that it runs in a process of its
    own (ctest runs one per suite) where no earlier engine has switched a chord.
*/
TEST(ArrangerChordSwitch, TheFirstSwitchOfAnEngineDoesNotAllocate)
{
    using arranger_engine_test::kBar;
    StyleBuilder builder;
    builder.section("Main A", 100, 2);
    for (int t = 0; t < 8; ++t)
    {
        auto& track = builder.track("Track", t % 2 == 0 ? CTA::RTR_HARD_RETRIGGER : CTA::RTR_PITCH_SHIFT);
        for (int n = 0; n < 4; ++n)
            builder.note(track, 0, 2 * kBar - 10, 40 + t + 5 * n);
    }
    PlaybackRig rig(builder);
    for (auto* track : rig.m_style->m_tracks)
        track->setInstrument(nullptr, false); // the engine alone is measured
    auto& preset = rig.m_arranger.m_preset;
    preset.setChord(chord("C"));
    rig.play();
    for (int b = 0; b < 40; ++b)
        rig.m_engine.timerCallback();
    preset.setChord(chord("F"));
    size_t allocations = 0;
    size_t firstSize = 0;
    {
        testing_support::ScopedAllocationCheck check;
        for (int b = 0; b < 40; ++b)
            rig.m_engine.timerCallback();
        allocations = check.count();
        firstSize = check.firstSize();
    }
    EXPECT_EQ(0u, allocations) << "first of " << firstSize << " bytes";
}

TEST(ArrangerEngine, MidiClockPulsesPlayTheSameEventsInTicks)
{
    EightBarsStyle song;
    PlaybackRig rig(song.builder);
    rig.m_arranger.m_preset.setChord(chord("F"));
    // Clocked by pulses instead of blocks: one frame per pulse, offsets in ticks.
    rig.m_engine.m_cursor.setImpl(std::make_unique<Cursor::Midi>(rig.m_engine.m_cursor));
    rig.play(rig.m_style->m_sections[1]);
    rig.m_engine.kormi::audio::Timer::stop();
    std::vector<std::pair<long, int>> ons;
    for (int pulse = 0; pulse < 24 * 8; ++pulse)
    {
        rig.m_engine.midiClockInterrupt();
        rig.render(1);
        for (auto const& e : rig.take())
            if (e.message.isNoteOn())
                ons.emplace_back(pulse * 32L + (e.sample - pulse * 512L), e.message.getNoteNumber());
    }
    ASSERT_EQ(8u, ons.size());
    for (size_t i = 0; i < ons.size(); ++i)
    {
        EXPECT_EQ((long) (i * kBeat), ons[i].first) << "beat " << i;
        EXPECT_EQ(37 + 5, ons[i].second);
    }
}

TEST(ArrangerEngine, SwitchesWaitForTheBarOrTheBeatAndCountDown)
{
    struct Case
    {
        int to; // section requested in bar 1, beat 1, mid-beat
        double starts; // tick the new section sounds from
    };
    // A main waits for the bar line; a fill takes the next beat and keeps its beat.
    for (auto const c : { Case { 2, 2.0 * kBar }, Case { 3, 1.0 * kBar + 2 * kBeat } })
    {
        SCOPED_TRACE(c.to);
        EightBarsStyle song;
        PlaybackRig rig(song.builder);
        rig.m_arranger.m_preset.setChord(chord("C"));
        rig.play(rig.m_style->m_sections[1]);
        renderUntil(rig, 1 * kBar + kBeat + 384);
        rig.take();
        rig.m_arranger.m_preset.m_pSection = rig.m_style->m_sections[(size_t) c.to];
        rig.render(1);
        auto const first = rig.m_engine.m_samplesToSwitch;
        EXPECT_NEAR((double) (sampleOf(c.starts) - rig.renderedSamples() + 512), first, 513);
        rig.render(1);
        if (rig.renderedSamples() < sampleOf(c.starts) - 512)
        {
            EXPECT_NEAR(first - 512, rig.m_engine.m_samplesToSwitch, 2) << "counts down every block";
        }
        renderUntil(rig, c.starts + kBeat);
        long firstNew = -1;
        for (auto const& e : rig.take())
            if (e.message.isNoteOn() && e.message.getNoteNumber() == 36 + c.to && firstNew < 0)
                firstNew = e.sample;
        EXPECT_NEAR((double) sampleOf(c.starts), (double) firstNew, 1);
    }
}

// As clock master the engine brackets playback with Start and Stop on every clock
// output, announces the song position first when asked to, and leaves the clock's
// sending timer running only while another engine still plays on it.
TEST(ArrangerEngine, MidiClockMasterStartsAndStopsTheOutputs)
{
    using Bytes = std::vector<std::vector<uint8_t>>;
    struct Case
    {
        char const* what;
        char const* mode;
        int position; // the song position the clock's listener reports, -1: unknown
        bool otherPlaying; // another engine on the clock stays active
        Bytes atStart;
        Bytes atStop;
        bool timerAfterStop;
    };
    Case const cases[] = {
        { "master", "2", 130, false, { { 0xFA } }, { { 0xFC } }, false },
        { "master with SPP", "18", 130, false, { { 0xF2, 0x02, 0x01 }, { 0xFA } }, { { 0xFC } }, false },
        { "master with SPP, 14 bits", "18", 0x3FFF, false, { { 0xF2, 0x7F, 0x7F }, { 0xFA } }, { { 0xFC } }, false },
        { "master with SPP, position unknown", "18", -1, false, { { 0xFA } }, { { 0xFC } }, false },
        { "silent master", "26", 130, false, {}, {}, false },
        { "master, another engine playing", "2", -1, true, { { 0xFA } }, { { 0xFC } }, true },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        testing_support::ManualMidiTime time { 1000.0 }; // stands still: the timer never ticks
        LoopbackMidiPorts ports(time);
        auto const id = ports.addOutput("Sync Out");
        MidiEngine midi(ports);
        midi.openDevice(id);
        std::vector<std::string> journal;
        testing_support::ArrangerSpy listener(journal);
        listener.m_position = c.position;
        MidiClock clock(&listener, time);
        {
            Settings::AutoReinstate option(
                MidiClock::OPTION_ID, juce::String("<lib::midi_clock mode=\"") + c.mode
                                          + "\"><output_device id=\"Sync Out\" name=\"Sync Out\"/></lib::midi_clock>");
            clock.fromXml();
        }
        testing_support::TimerSpy other(c.otherPlaying);
        clock.addTimer(&other);

        EightBarsStyle song;
        PlaybackRig rig(song.builder);
        ASSERT_TRUE(rig.m_arranger.play());
        EXPECT_EQ(c.atStart, ports.output(id)->bytes());
        EXPECT_TRUE(rig.m_engine.m_bActive.load());
        EXPECT_TRUE(clock.isTimerRunning());
        EXPECT_DOUBLE_EQ(60000.0 / (120.0 * 24.0), clock.getTimerInterval());

        ports.output(id)->clear();
        rig.m_arranger.stop();
        EXPECT_EQ(c.atStop, ports.output(id)->bytes());
        EXPECT_FALSE(rig.m_engine.m_bActive.load());
        EXPECT_EQ(c.timerAfterStop, clock.isTimerRunning());
        clock.removeTimer(&other);
    }
}

// A style requested in mid-bar waits for the bar line; until then the old style plays on
// and its own instructions keep setting its own tracks, not the waiting style's.
TEST(ArrangerEngine, StyleSwitchWaitsForTheBarAndTheOldStyleKeepsItsMixer)
{
    StyleBuilder first;
    first.section("Main A", 100, 2);
    auto& organ = first.track("Organ");
    for (unsigned beat = 0; beat < 8; ++beat)
        first.note(organ, beat * kBeat, kBeat / 2, 40);
    first.controller(organ, 0, 7, 100);
    first.controller(organ, 2 * kBeat, 7, 20);
    StyleBuilder second;
    second.section("Main A", 100, 2);
    auto& strings = second.track("Strings");
    for (unsigned beat = 0; beat < 8; ++beat)
        second.note(strings, beat * kBeat, kBeat / 2, 50);
    second.controller(strings, 0, 7, 90);

    PlaybackRig rig(first, second);
    auto& preset = rig.m_arranger.m_preset;
    preset.setChord(chord("C"));
    rig.play();
    auto const waitingGain = strings.getGain();
    renderUntil(rig, kBeat + 384);
    preset.m_pStyle = rig.m_other;
    preset.m_pSection = rig.m_other->m_sections[0];
    rig.render(1);
    EXPECT_NEAR((double) (sampleOf(kBar) - rig.renderedSamples() + 512), rig.m_engine.m_samplesToSwitch, 513)
        << "the switch waits for the bar end";

    renderUntil(rig, 2 * kBeat + 100);
    auto const gain = [](int v) { return IArranger::Engine::volumeGain(v); };
    EXPECT_NEAR(gain(20), organ.getGain(), 1e-6) << "the playing style takes its instruction";
    EXPECT_EQ(waitingGain, strings.getGain()) << "the waiting style is left alone";

    renderUntil(rig, 2 * kBar);
    EXPECT_NEAR(gain(90), strings.getGain(), 1e-6) << "the new style's state at its start";
    std::vector<std::pair<long, int>> ons;
    for (auto const& e : rig.take())
        if (e.message.isNoteOn())
            ons.emplace_back(e.sample, e.message.getNoteNumber());
    ASSERT_EQ(8u, ons.size());
    for (size_t i = 0; i < ons.size(); ++i)
    {
        EXPECT_NEAR((double) sampleOf((double) i * kBeat), (double) ons[i].first, 1) << "beat " << i;
        EXPECT_EQ(i < 4 ? 40 : 50, ons[i].second) << "beat " << i;
    }
}

// A position set while playing takes effect at the next block: what sounds is released
// and the style goes on from the new position, in the same or another section.
TEST(ArrangerEngine, SetCursorPosWhilePlayingJumpsAtTheNextBlock)
{
    struct Case
    {
        char const* what;
        int section; // the section jumped to
        double target; // tick in that section (between its beat notes)
    };
    Case const cases[] = {
        { "back within the section", 1, 1 * kBar + 500 },
        { "into another section", 2, 3 * kBar + 2 * kBeat + 500 },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        EightBarsStyle song;
        PlaybackRig rig(song.builder);
        auto const& sections = rig.m_style->m_sections;
        rig.m_arranger.m_preset.setChord(chord("C"));
        rig.play(sections[1]);
        renderUntil(rig, 2 * kBar + kBeat + 100); // the beat's note (37) sounds
        rig.take();
        auto const at = rig.renderedSamples();
        rig.m_arranger.m_preset.m_pSection = sections[(size_t) c.section];
        rig.m_engine.setCursorPos((unsigned) c.target, sections[(size_t) c.section]);
        rig.render(40);

        long released = -1;
        long firstOn = -1;
        int firstKey = -1;
        for (auto const& e : rig.take())
        {
            if (e.message.isNoteOff() && e.message.getNoteNumber() == 37 && released < 0)
                released = e.sample;
            if (e.message.isNoteOn() && firstOn < 0)
            {
                firstOn = e.sample;
                firstKey = e.message.getNoteNumber();
            }
        }
        EXPECT_GE(released, at);
        EXPECT_LT(released, at + 512) << "the sounding note ends at the jump";
        auto const nextBeat = (std::floor(c.target / kBeat) + 1) * kBeat;
        // The cursor lands on the first frame at or after the tick: up to one block early.
        auto const latest = (double) at + (nextBeat - c.target) * kSamplesPerTick;
        EXPECT_LE((double) firstOn, latest + 1);
        EXPECT_GT((double) firstOn, latest - 512 - 1);
        EXPECT_EQ(36 + c.section, firstKey);
    }
}

// Following an external clock, the tempo is the clock's: the style's tempo instruction is
// not reported to the owner and a requested tempo is not taken.
TEST(ArrangerEngine, SlaveClockKeepsTheTempoOfTheClock)
{
    struct Case
    {
        char const* what;
        uint32_t mode;
        int playingTempo; // after the request of 90
        std::vector<int> reportedTempi; // the style's tempo instruction, to the owner
    };
    Case const cases[] = {
        { "audio clock", MidiClock::AUDIO_CLOCK, 90, { 100 } },
        { "slave", MidiClock::SLAVE, 120, {} },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        testing_support::ManualMidiTime time { 1000.0 };
        LoopbackMidiPorts ports(time);
        MidiInputDevices devices(ports);
        MidiEngine midi(ports);
        std::vector<std::string> journal;
        testing_support::ArrangerSpy listener(journal);
        MidiClock clock(&listener, time);
        clock.m_mode = c.mode;

        StyleBuilder builder(768, 4, 4, 100);
        builder.section("Main A", 100, 1);
        builder.note(builder.track("Bass"), 0, kBeat, 36);
        PlaybackRig rig(builder);
        rig.m_arranger.m_preset.m_tempo = 120;
        rig.play();
        auto step = [&](int count) {
            for (int i = 0; i < count; ++i)
            {
                if (c.mode == MidiClock::SLAVE)
                    rig.m_engine.midiClockInterrupt(); // one pulse
                rig.render(1);
            }
        };
        step(8);
        rig.m_arranger.m_preset.m_tempo = 90;
        step(8);
        ASSERT_NE(nullptr, rig.m_engine.playing());
        EXPECT_EQ(c.playingTempo, rig.m_engine.playing()->m_tempo);
        EXPECT_EQ(c.reportedTempi, rig.m_arranger.m_tempoReports);
        rig.m_engine.stop();
    }
}

// Effect sends from the style's instructions: the clock thread sets an existing send's
// level at once and leaves creating and removing sends (which allocate and free) to
// the message thread, so no clock step allocates.
TEST(ArrangerEngine, SendInstructionsDoNotAllocateOnTheClockThread)
{
    StyleBuilder builder;
    builder.section("Main A", 100, 1);
    auto& piano = builder.track("Piano");
    builder.controller(piano, kBeat, 91, 64);
    builder.controller(piano, 2 * kBeat, 91, 0);
    builder.controller(piano, 3 * kBeat, 91, 100);
    builder.controller(piano, 3 * kBeat, 93, 30);
    builder.style().m_pOwnReturns = AudioSource::Returns::createDefault("Returns (S)");
    builder.style().m_structureFlags |= Style::STRUCTURE_OWN_RETURNS;
    PlaybackRig rig(builder);
    for (auto* track : rig.m_style->m_tracks)
        track->setInstrument(nullptr, false); // the engine alone is measured
    auto const gain = [](int v) { return IArranger::Engine::volumeGain(v); };
    auto level = [&](char const* name) {
        for (auto const& send : piano.getSends())
            if (send->m_pReturn != nullptr && send->m_pReturn->getName() == name)
                return send->m_level;
        return -1.0f;
    };
    rig.play();
    constexpr double kTicksPerBlock = 512.0 / kSamplesPerTick;
    long blocks = 0;
    auto stepTo = [&](double tick) {
        size_t allocations = 0;
        testing_support::ScopedAllocationCheck check;
        while ((double) blocks * kTicksPerBlock < tick)
        {
            rig.m_engine.timerCallback();
            ++blocks;
        }
        allocations = check.count();
        return allocations;
    };
    while ((double) blocks * kTicksPerBlock < 100) // the first steps size the state for the style
    {
        rig.m_engine.timerCallback();
        ++blocks;
    }

    struct Step
    {
        char const* what;
        double tick;
        char const* send;
        float before; // the level after the clock steps (-1: no send)
        int pending; // changes left for the message thread
        float after; // the level once the message thread applied them
    };
    Step const steps[] = {
        { "a new send waits", kBeat + 100, "Reverb 1", -1.0f, 1, gain(64) },
        { "0 silences at once, removal waits", 2 * kBeat + 100, "Reverb 1", 0.0f, 1, -1.0f },
        { "a new send again", 3 * kBeat + 100, "Reverb 1", -1.0f, 2, gain(100) },
        { "another return, in the same step", 3 * kBeat + 100, "Chorus", gain(30), 0, gain(30) },
        // The section restart sets 0 (removal queued); the later level set in place wins.
        { "next pass: an existing send is set in place", 5 * kBeat + 100, "Reverb 1", gain(64), 1, gain(64) },
    };
    for (auto const& step : steps)
    {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(0u, stepTo(step.tick));
        EXPECT_EQ(step.before, level(step.send));
        EXPECT_EQ(step.pending, rig.m_engine.pendingSends());
        rig.m_engine.applyPendingSends();
        EXPECT_EQ(0, rig.m_engine.pendingSends());
        EXPECT_NEAR(step.after, level(step.send), 1e-6);
    }
}
} // namespace arranger_engine_test
} // namespace

// A style's bank and program set-up reaches each instrument once at the start; chord
// changes after it (on a beat, in mid-beat, to no chord and back) send none again.
TEST(ArrangerEngine, AChordChangeSendsNoProgramSetUp)
{
    using arranger_engine_test::kBar;
    using arranger_engine_test::kBeat;
    StyleBuilder builder;
    builder.section("Main A", 100, 4);
    auto& drums = builder.track("Drums", CTA::RTR_STOP);
    drums.m_channel = 10;
    builder.controller(drums, 0, 0, 127);
    builder.program(drums, 0, 0);
    auto& pad = builder.track("Pad", CTA::RTR_PITCH_SHIFT);
    builder.controller(pad, 0, 0, 0);
    builder.program(pad, 0, 48);
    for (unsigned beat = 0; beat < 16; ++beat)
        builder.note(drums, beat * kBeat, kBeat / 4, 42);
    builder.note(pad, 0, 4 * kBar - 10, 60);
    builder.note(pad, 0, 4 * kBar - 10, 64);
    PlaybackRig rig(builder);
    auto& preset = rig.m_arranger.m_preset;
    preset.setChord(chord("C"));
    rig.play();
    rig.render(4);
    auto const setUp = [](std::vector<PlaybackRig::Event> const& events) {
        std::map<int, int> sent; // per track: bank selects and program changes
        for (auto const& e : events)
            if (e.message.isProgramChange() || e.message.isControllerOfType(0) || e.message.isControllerOfType(32))
                ++sent[e.track];
        return sent;
    };
    auto const first = setUp(rig.take());
    EXPECT_EQ(3, first.count(0) != 0 ? first.at(0) : 0) << "the drums' bank (both bytes) and kit";
    EXPECT_EQ(3, first.count(1) != 0 ? first.at(1) : 0) << "the pad's bank (both bytes) and program";

    char const* chords[] = { "F", "G7", "Am", "", "C", "Dm7" };
    double tick = kBeat;
    for (auto const* symbol : chords)
    {
        SCOPED_TRACE(symbol);
        if (*symbol == 0)
            preset.setChord(Chord(Note(24), nullptr));
        else
            preset.setChord(chord(symbol));
        tick += kBeat + 300;
        renderUntil(rig, tick);
        EXPECT_TRUE(setUp(rig.take()).empty()) << "a program set-up sent at the chord change";
    }
}
