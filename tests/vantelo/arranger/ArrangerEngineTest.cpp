#include "support/arranger/PlaybackRig.h"
#include "support/arranger/StyleBuilder.h"
#include "support/audio/AllocationHook.h"
#include "support/midi/ManualMidiTime.h"
#include "vantelo/audio/Returns.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/midi/MidiEngine.h"

#include <gtest/gtest.h>

#include <cmath>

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
constexpr unsigned kBar = 3072;
constexpr unsigned kBeat = 768;

// Intro, two mains, a fill and an ending; the bass plays key 36 + section index on
// every beat, for half a beat.
struct Song
{
    Song()
    {
        char const* names[] = { "Intro A", "Main A", "Main B", "Fill A", "Ending A" };
        int const kinds[] = { 0, 100, 100, 200, 300 };
        int const bars[] = { 1, 2, 2, 1, 1 };
        auto& bass = builder.track("Bass");
        for (int s = 0; s < 5; ++s)
        {
            auto& section = builder.section(names[s], kinds[s], bars[s]);
            for (unsigned beat = 0; beat < (unsigned)bars[s] * 4; ++beat)
                builder.note(bass, section.m_start + beat * kBeat, kBeat / 2, 36 + s);
        }
    }
    StyleBuilder builder;
};
} // namespace

TEST(ArrangerEngine, EightBarsFollowSectionsAndChords)
{
    Song song;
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
        int section;       // -1: none
    };
    Request const requests[] = {
        { 0 * kBar + 3 * kBeat + 384, nullptr, 1 },
        { 1 * kBar + 1 * kBeat + 384, "F", -1 },
        { 2 * kBar + 2 * kBeat + 384, "G7", 2 },
        { 3 * kBar + 1 * kBeat + 384, "", -1 },
        { 4 * kBar + 1 * kBeat + 384, "C/E", -1 },
        { 4 * kBar + 3 * kBeat + 384, nullptr, 3 },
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
            preset.m_pSection = sections[(size_t)r.section];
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
        auto const tick = (double)i * kBeat;
        auto const bar = (int)(i / 4);
        Chord const* current = nullptr;
        for (auto const& [at, c] : chords)
            if (at <= tick)
                current = &c;
        auto const expectedKey = NearestRootRule::expected(36 + sectionAtBar[bar], chord("C"),
                                                           current->isChord() ? current : nullptr, 0);
        EXPECT_NEAR(sampleOf(tick), ons[i].sample, 1) << "beat " << i;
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

    Song song;
    PlaybackRig rig(song.builder);
    rig.m_engine.m_countIn = 4;
    rig.play(rig.m_style->m_sections[1]);
    rig.render(4 * 47 + 2);
    auto const events = rig.take();
    ASSERT_FALSE(events.empty());
    EXPECT_NEAR(sampleOf(4 * kBeat), events.front().sample, 1) << "no style note during the count-in";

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
            builder.note(track, tick, 500, 40 + t + (int)(tick / 384));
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

TEST(ArrangerEngine, MidiClockPulsesPlayTheSameEventsInTicks)
{
    Song song;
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
        EXPECT_EQ((long)(i * kBeat), ons[i].first) << "beat " << i;
        EXPECT_EQ(37 + 5, ons[i].second);
    }
}

TEST(ArrangerEngine, SwitchesWaitForTheBarOrTheBeatAndCountDown)
{
    struct Case
    {
        int to;        // section requested in bar 1, beat 1, mid-beat
        double starts; // tick the new section sounds from
    };
    // A main waits for the bar line; a fill takes the next beat and keeps its beat.
    for (auto const c : { Case { 2, 2.0 * kBar }, Case { 3, 1.0 * kBar + 2 * kBeat } })
    {
        SCOPED_TRACE(c.to);
        Song song;
        PlaybackRig rig(song.builder);
        rig.m_arranger.m_preset.setChord(chord("C"));
        rig.play(rig.m_style->m_sections[1]);
        renderUntil(rig, 1 * kBar + kBeat + 384);
        rig.take();
        rig.m_arranger.m_preset.m_pSection = rig.m_style->m_sections[(size_t)c.to];
        rig.render(1);
        auto const first = rig.m_engine.m_samplesToSwitch;
        EXPECT_NEAR(sampleOf(c.starts) - rig.renderedSamples() + 512, first, 513);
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
        EXPECT_NEAR(sampleOf(c.starts), firstNew, 1);
    }
}
