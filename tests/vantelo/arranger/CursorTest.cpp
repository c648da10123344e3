/*
 * Walks a Cursor over small styles and checks where each step leaves it. A step moves the cursor
 * by one clock increment, and a step that would cross a beat is cut there, so that beats, bars and
 * section wraps begin on the exact tick. CursorRig puts together a fake audio clock, a style of
 * two sections and the cursor; some tests then replace the clocking with a MIDI pulse or a
 * hand-made step. The later tests jump with reset and set, and check who is notified and how
 * often.
 */
#include "support/Watchdog.h"
#include "support/arranger/FakeClock.h"
#include "support/arranger/StyleBuilder.h"
#include "vantelo/arranger/Cursor.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantelo;
using testing_support::FakeClock;
using testing_support::StyleBuilder;
namespace Id = vantelo::Settings::Id;

namespace
{
struct CursorCountingListener : Cursor::Listener
{
    void onCursorChanged(Cursor const*) override { ++calls; }
    int calls = 0;
};

// A cursor over a one-section style, clocked by a fake device.
struct CursorRig
{
    CursorRig(double rate, int block, int bpm, unsigned ppq, int numerator, int denominator, int bars = 2)
        : clock(rate, block), builder(ppq, numerator, denominator, bpm)
    {
        builder.section("Main A", 100, bars);
        builder.section("Main B", 100, bars);
        style = builder.build();
        cursor.setImpl(std::make_unique<Cursor::Audio>(cursor, &clock));
        // The order matters from here on: reset places the cursor on the first section, the tempo
        // then sets the step, and the first frame's end is worked out from that step.
        cursor.reset(style.get(), style->m_sections[0], 0);
        cursor.m_pImpl->setTempo((unsigned) bpm);
        cursor.m_frameRange = { 0, block };
        cursor.m_frameEnd = cursor.m_frameStart + cursor.getIncrement();
    }

    // One block as the engine walks it: one step, two when the block was split.
    int block()
    {
        // The remainder is what is left of a block cut at a beat, and a second step walks it. One
        // extra step is enough while a beat is longer than a block.
        ++cursor;
        int frames = 1;
        if (cursor.m_remainder > 0.0)
        {
            ++cursor;
            ++frames;
        }
        return frames;
    }

    // Declared before the cursor, whose clocking is given its address, so that it outlives the
    // cursor.
    FakeClock clock;
    StyleBuilder builder;
    std::shared_ptr<Style> style;
    Cursor cursor;
};

struct ClockCase
{
    double rate;
    int block;
    int bpm;
    unsigned ppq;
    int numerator;
    int denominator;
};

class CursorClockTest : public ::testing::TestWithParam<ClockCase>
{};
} // namespace

TEST(CursorTest, StandardRatesGiveTheDocumentedStep)
{
    CursorRig rig(48000.0, 512, 120, 768, 4, 4);
    auto const* audio = dynamic_cast<Cursor::Audio*>(rig.cursor.impl());
    ASSERT_NE(nullptr, audio);
    // 48000 / 512 gives 93.75 blocks a second and 120 bpm two beats a second, so 46.875 blocks a
    // beat; 768 ticks spread over those make 16.384 a step.
    EXPECT_DOUBLE_EQ(46.875, audio->m_blocksPerBeat);
    EXPECT_DOUBLE_EQ(16.384, rig.cursor.getIncrement());
    EXPECT_EQ(512, rig.cursor.getFrameSize());
}

TEST_P(CursorClockTest, BlocksSplitAtBeatsAndSumExactly)
{
    auto const c = GetParam();
    CursorRig rig(c.rate, c.block, c.bpm, c.ppq, c.numerator, c.denominator);
    auto& cursor = rig.cursor;
    auto const increment = cursor.getIncrement();
    // PPQ counts the ticks of a quarter note, so a 6/8 beat at 480 has 480 * 4 / 8 = 240.
    auto const beat = c.ppq * 4.0 / c.denominator;
    // One sample's length in ticks, 16.384 / 512 = 0.032 in the first case.
    auto const oneSample = increment / c.block;
    int splits = 0;
    for (int b = 0; b < 10000; ++b)
    {
        auto const positionBefore = cursor.m_posInBeat;
        auto const ticksToBeat = beat - positionBefore;
        // The range of the frame about to be processed, before the block is walked.
        if (b > 0 && cursor.m_frameRange.getStart() == 0 && cursor.m_frameRange.getEnd() < c.block)
        {
            auto const n = (int) std::round(ticksToBeat * c.block / increment);
            EXPECT_EQ(n, cursor.m_frameRange.getEnd()) << "block " << b;
        }
        auto const frames = rig.block();
        if (frames == 2)
        {
            ++splits;
            // The second part of the split block continues where the first stopped.
            EXPECT_GT(ticksToBeat, oneSample);
        }
        EXPECT_LE(cursor.m_frameEnd - cursor.m_frameStart, increment + 1e-9);
        ASSERT_FALSE(cursor.m_frameRange.isEmpty()) << "block " << b;
    }
    // The two parts of a split must add up to a whole step, or the total would drift: 10000 steps
    // of 16.384 make 163840 ticks.
    EXPECT_NEAR(10000 * increment, cursor.m_totalTicks, 1e-6);
    // A beat boundary splits its block unless it lies within one sample of a block edge.
    int expectedSplits = 0;
    for (double boundary = beat; boundary < 10000 * increment - oneSample; boundary += beat)
    {
        // The boundary's distance from the start of its block: for 768, 46 whole steps make
        // 753.664, which leaves 14.336. The 1e-9 keeps a boundary that sits on a block edge from
        // being rounded into the block before.
        auto const inBlock = boundary - std::floor(boundary / increment + 1e-9) * increment;
        if (inBlock > oneSample && increment - inBlock > oneSample)
            ++expectedSplits;
    }
    EXPECT_EQ(expectedSplits, splits);
}

INSTANTIATE_TEST_SUITE_P(Rates, CursorClockTest,
                         ::testing::Values(ClockCase { 48000.0, 512, 120, 768, 4, 4 },
                                           ClockCase { 44100.0, 256, 97, 480, 3, 4 },
                                           ClockCase { 48000.0, 480, 90, 480, 6, 8 }));

TEST(CursorTest, SplitFramesCoverTheBlock)
{
    CursorRig rig(48000.0, 512, 120, 768, 4, 4);
    auto& cursor = rig.cursor;
    // 46 whole blocks, then the block that reaches the first beat boundary.
    for (int b = 0; b < 45; ++b)
        rig.block();
    ++cursor; // now the frame that ends on the boundary
    ASSERT_EQ(0, cursor.m_frameRange.getStart());
    auto const n = cursor.m_frameRange.getEnd();
    // The cursor stands 46 steps in, at 753.664, with 14.336 ticks to go: 14.336 * 512 / 16.384 =
    // 448 samples.
    EXPECT_EQ((int) std::round((768.0 - cursor.m_posInBeat) * 512 / 16.384), n);
    ++cursor;
    EXPECT_EQ(n, cursor.m_frameRange.getStart());
    EXPECT_EQ(512, cursor.m_frameRange.getEnd());
    // Compared exactly: at a beat the position is 0 itself, with no rounding carried over from the
    // steps before.
    EXPECT_EQ(0.0, cursor.m_posInBeat);
    EXPECT_EQ(1u, cursor.m_beat);
}

namespace
{
// Steps of exactly a twelfth of a beat plus less than a sample: the twelfth step ends
// within one sample of the boundary.
struct NearlyExact : Cursor::Impl
{
    using Impl::Impl;
    // Twelve steps make 768.012, past the beat by 0.012 tick, while one sample is about 0.125
    // tick.
    double getIncrement() const override { return 64.0 + 0.001; }
    void setTempo(unsigned) override {}
    int getFrameSize() const override { return 512; }
};
} // namespace

TEST(CursorTest, BlockEndingWithinOneSampleOfTheBeatIsNotSplit)
{
    CursorRig rig(48000.0, 512, 120, 768, 4, 4);
    auto& cursor = rig.cursor;
    cursor.setImpl(std::make_unique<NearlyExact>(cursor));
    for (int b = 0; b < 11; ++b)
        EXPECT_EQ(1, rig.block());
    EXPECT_EQ(1, rig.block()) << "the step ends on the boundary";
    EXPECT_EQ(0.0, cursor.m_posInBeat);
    EXPECT_EQ(0.0, cursor.m_remainder);
    EXPECT_EQ(1u, cursor.m_beat);
}

TEST(CursorTest, MidiStepIsOnePulse)
{
    CursorRig rig(48000.0, 512, 120, 768, 4, 4);
    rig.cursor.setImpl(std::make_unique<Cursor::Midi>(rig.cursor));
    // MIDI clock sends 24 pulses a quarter note: 768 / 24 = 32 ticks. The frame size follows the
    // pulse, not the audio block of 512.
    EXPECT_DOUBLE_EQ(32.0, rig.cursor.getIncrement());
    EXPECT_EQ(32, rig.cursor.getFrameSize());
    for (int pulse = 0; pulse < 24; ++pulse)
        EXPECT_EQ(1, rig.block());
    EXPECT_EQ(1u, rig.cursor.m_beat);
    EXPECT_EQ(0, rig.cursor.m_frameRange.getStart());
    EXPECT_EQ(32, rig.cursor.m_frameRange.getEnd());
}

TEST(CursorTest, ChordPointsPerBeatFollowThePrecision)
{
    for (int precision : { 0, 1, 3, 4 })
    {
        Settings::AutoReinstate const option(Id::arranger_chord_precision, precision);
        CursorRig rig(48000.0, 512, 120, 768, 4, 4);
        rig.cursor.setImpl(std::make_unique<Cursor::Midi>(rig.cursor)); // 24 steps a beat
        int hits = 0;
        for (int pulse = 0; pulse < 24 * 4; ++pulse)
        {
            ++rig.cursor;
            hits += rig.cursor.m_chordPoint.m_hit ? 1 : 0;
        }
        // At 0 each step is a chord point, 96 in four beats. Otherwise the option is the number of
        // points a beat, so 3 gives 12 in four beats. The values tried divide the 24 pulses
        // evenly.
        EXPECT_EQ(precision == 0 ? 24 * 4 : precision * 4, hits) << "precision " << precision;
    }
}

TEST(CursorTest, SectionWrapsOnlyAtBeats)
{
    // Sections of one bar, 3 * 480 = 1440 ticks, wrap often: with steps of about 4.5 ticks, 3000
    // of them go round about nine times.
    CursorRig rig(44100.0, 256, 97, 480, 3, 4, 1);
    auto& cursor = rig.cursor;
    uint32_t loops = 0;
    for (int b = 0; b < 3000; ++b)
    {
        ++cursor;
        if (cursor.m_loops != loops)
        {
            EXPECT_EQ(0.0, cursor.m_posInBeat);
            EXPECT_EQ(0u, cursor.m_bar);
            EXPECT_EQ(0u, cursor.m_beat);
            EXPECT_NEAR(rig.style->m_sections[0]->m_start, cursor.m_frameStart, 1e-9);
            loops = cursor.m_loops;
        }
        EXPECT_LT(cursor.m_frameStart, rig.style->m_sections[0]->m_end);
    }
    EXPECT_GT(loops, 2u);
}

TEST(CursorTest, MalformedValuesAreRefused)
{
    CursorRig rig(48000.0, 512, 120, 768, 4, 4);
    auto& cursor = rig.cursor;
    auto* audio = dynamic_cast<Cursor::Audio*>(cursor.impl());
    // The step is worked out by dividing by the tempo, so 0 is dropped and the old value stays.
    audio->setTempo(0);
    EXPECT_DOUBLE_EQ(46.875, audio->m_blocksPerBeat) << "tempo 0 is refused";

    // A PPQ below 24 and a signature of 0/0 must not stall or divide by zero.
    rig.style->m_ppq = 3;
    cursor.m_instructions.m_timeSignature = kormi::midi::TimeSignature(0, 0);
    for (int b = 0; b < 500; ++b)
        rig.block();
    EXPECT_EQ(768.0, cursor.m_ticksPerBeat);
    EXPECT_GT(cursor.m_beat + cursor.m_bar, 0u);
    cursor.m_instructions.m_timeSignature = kormi::midi::TimeSignature(4, 100000);
    for (int b = 0; b < 100; ++b)
        rig.block();
    // 768 * 4 / 100000 would be about 0.03 tick a beat; a beat is kept at one tick or more so that
    // the walk gets on.
    EXPECT_GE(cursor.m_ticksPerBeat, 1.0);
}

namespace
{
// Beats count from 0. In the cases below mode 0 starts the section afresh, mode 1 keeps the beat,
// and mode 2 keeps it too except that beat 1 moves to 3.
struct SeekCase
{
    int mode;
    uint32_t beatBefore;
    uint32_t beatAfter;
};
} // namespace

TEST(CursorTest, ResetModesKeepOrMoveTheBeat)
{
    for (auto const c : { SeekCase { 0, 1, 0 }, SeekCase { 1, 1, 1 }, SeekCase { 1, 2, 2 }, SeekCase { 2, 1, 3 },
                          SeekCase { 2, 2, 2 }, SeekCase { 2, 3, 3 } })
    {
        CursorRig rig(48000.0, 512, 120, 768, 4, 4);
        auto& cursor = rig.cursor;
        // Goes at least 100 ticks into the beat, so that a kept position cannot be mistaken for a
        // restart at 0.
        while (cursor.m_beat != c.beatBefore || cursor.m_posInBeat < 100.0)
            rig.block();
        auto const position = cursor.m_posInBeat;
        auto const total = cursor.m_totalTicks;
        CursorCountingListener listener;
        cursor.addListener(&listener);
        // Added twice on purpose: the single call below shows both that it is kept once and that
        // reset notifies once.
        cursor.addListener(&listener);
        cursor.reset(rig.style.get(), rig.style->m_sections[1], c.mode);
        EXPECT_EQ(1, listener.calls) << "mode " << c.mode;
        EXPECT_EQ(rig.style->m_sections[1], cursor.m_pSection);
        EXPECT_EQ(c.beatAfter, cursor.m_beat) << "mode " << c.mode << " from beat " << c.beatBefore;
        EXPECT_EQ(rig.style->m_sections[1]->m_start, cursor.m_startTick);
        if (c.mode != 0)
        {
            // The position may shift by half a step at most, here 8.192 ticks.
            EXPECT_NEAR(position, cursor.m_posInBeat, cursor.getIncrement() / 2 + 1e-9);
            EXPECT_DOUBLE_EQ(total, cursor.m_totalTicks);
        }
        else
            EXPECT_EQ(0.0, cursor.m_posInBeat);
        // The listener is destroyed before the rig's cursor, so it has to leave first.
        cursor.removeListener(&listener);
    }
}

TEST(CursorTest, SetLandsOnTheTickWithOneNotification)
{
    CursorRig rig(48000.0, 512, 120, 768, 4, 4);
    auto& cursor = rig.cursor;
    CursorCountingListener listener;
    cursor.addListener(&listener);
    auto const bar = rig.builder.barTicks();
    auto const* second = rig.style->m_sections[1];
    // One bar of 3072, two beats of 768 and 100 more: 4708 ticks into the section, so bar 1, beat
    // 2.
    auto const tick = second->m_start + bar + 2 * 768 + 100;

    cursor.set(tick);
    EXPECT_EQ(1, listener.calls);
    EXPECT_EQ(second, cursor.m_pSection);
    EXPECT_EQ(1u, cursor.m_bar);
    EXPECT_EQ(2u, cursor.m_beat);
    // The frame starts at the tick or less than one step after it, while m_startTick keeps the
    // tick asked for.
    EXPECT_GE(cursor.m_frameStart, tick);
    EXPECT_LT(cursor.m_frameStart, tick + cursor.getIncrement());
    EXPECT_EQ(tick, cursor.m_startTick);

    // With a section given, the tick is checked against that one; without, its section is looked
    // up in the style.
    cursor.set(second->m_end + 10, second);
    EXPECT_EQ(1, listener.calls) << "a tick outside the given section changes nothing";
    cursor.set(999999);
    EXPECT_EQ(1, listener.calls) << "a tick in no section changes nothing";
    cursor.removeListener(&listener);
}

// A listener that leaves (or adds another) from its own callback, as the MIDI recorder
// does when it stops: the walk goes on without it and nothing spins on the lock.
TEST(CursorTest, AListenerMayLeaveFromItsOwnCallback)
{
    vantelo::Cursor cursor;
    struct Leaver : vantelo::Cursor::Listener
    {
        void onCursorChanged(vantelo::Cursor const*) override
        {
            ++calls;
            // The second listener asks for the same removal in both walks, so removing one that is
            // already gone must do no harm.
            if (leave != nullptr)
                cursor->removeListener(leave);
            if (join != nullptr)
                cursor->addListener(join);
        }
        vantelo::Cursor* cursor = nullptr;
        vantelo::Cursor::Listener* leave = nullptr;
        vantelo::Cursor::Listener* join = nullptr;
        int calls = 0;
    };
    Leaver first, second, third, late;
    first.cursor = &cursor;
    first.leave = &first;
    first.join = &late;
    second.cursor = &cursor;
    second.leave = &third; // a later one, before its turn
    for (auto* l : { &first, &second, &third })
        cursor.addListener(l);
    {
        testing_support::Watchdog watchdog("a cursor listener leaving from its callback", 5000);
        // In this walk first leaves and brings in late, second removes third, and late is called.
        // The next walk reaches only second and late.
        cursor.notify();
        cursor.notify();
    }
    EXPECT_EQ(1, first.calls);
    EXPECT_EQ(2, second.calls);
    EXPECT_EQ(0, third.calls);
    EXPECT_EQ(2, late.calls) << "joined during the first walk, called in it and the next";
    cursor.removeListener(&second);
    cursor.removeListener(&late);
}

// A new style's tempo stands at its first tick (where a standard style file has it): a
// full restart on any of its sections reports it as changed, so the engine's listener
// hands it to the arranger.
TEST(CursorTest, ANewStyleReportsItsTempoWhicheverSectionItStartsOn)
{
    struct TempoListener : Cursor::Listener
    {
        void onCursorChanged(Cursor const* c) override
        {
            changed = c->m_instructions.m_tempoChanged;
            tempo = c->m_instructions.m_tempo;
        }
        bool changed = false;
        int tempo = 0;
    };
    for (int const sectionIndex : { 0, 1 })
    {
        StyleBuilder ninety(768, 4, 4, 90);
        ninety.section("Main A", 100, 1);
        ninety.section("Main B", 100, 1);
        // Built before the cursor, which keeps a pointer into it, so that it is destroyed after
        // it.
        auto const style = ninety.build();
        Cursor cursor;
        TempoListener listener;
        cursor.addListener(&listener);
        cursor.reset(style.get(), style->m_sections[(size_t) sectionIndex], 0);
        EXPECT_TRUE(listener.changed) << "section " << sectionIndex;
        EXPECT_EQ(listener.tempo, 90) << "section " << sectionIndex;
        cursor.removeListener(&listener);
    }
}
