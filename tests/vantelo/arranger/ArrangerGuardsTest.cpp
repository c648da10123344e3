/*
 * Exercises the scoped guard that marks a style as being edited, and what the arranger does while
 * one is alive. Guards nest through a static instance count, and the static m_validateCursor flag
 * tells the last one to go whether to move the cursor back onto a section. The first test places
 * the cursor by hand and lets nested guards expire; the second calls setStyle and setSection
 * before, during and after a guard. Both work on a stopped arranger with the same five-section
 * style.
 */
#include "vantelo/arranger/ArrangerGuards.h"

#include "support/arranger/ArrangerRig.h"
#include "support/arranger/StyleBuilder.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantelo;
using testing_support::ArrangerRig;
using testing_support::StyleBuilder;

namespace
{
struct CountingCursorListener : Cursor::Listener
{
    void onCursorChanged(Cursor const*) override { ++m_calls; }
    int m_calls = 0;
};

/*  Intro A (1 bar), Main A (2 bars, an echo of 1 bar), Main B (2 bars), Fill A (1 bar),
    EvBase (1 bar, the events base) on one track, the arranger's running style.
*/
struct GuardedStyle
{
    GuardedStyle()
    {
        builder.track("Bass");
        builder.section("Intro A", 0, 1);
        builder.section("Main A", 100, 2, 1);
        builder.section("Main B", 100, 2);
        builder.section("Fill A", 200, 1);
        builder.section("EvBase", 99999, 1);
        rig = std::make_unique<ArrangerRig>(builder);
        style = rig->m_style;
    }
    Cursor& cursor() { return rig->arranger().m_pEngine->m_cursor; }
    // Indices follow the order of the builder calls: 0 Intro A, 1 Main A, 2 Main B, 3 Fill A, 4
    // EvBase.
    Style::Section const* section(size_t index) const { return style->m_sections[index]; }

    StyleBuilder builder;
    std::unique_ptr<ArrangerRig> rig;
    std::shared_ptr<Style> style;
};
} // namespace

TEST(ArrangerGuards, TheLastInstructionsResetBringsTheCursorInLineWithTheStyle)
{
    GuardedStyle s;
    auto const bar = s.builder.barTicks();
    auto const* mainA = s.section(1);
    auto const* mainB = s.section(2);
    struct Case
    {
        char const* what;
        double frameStart;
        bool validate;
        Style::Section const* section; // where the cursor ends; null: it is not moved
        double expectedStart;
    };
    Case const cases[] = {
        { "inside a section: restarts it", mainB->m_start + 100.0, true, mainB, (double) mainB->m_start },
        { "inside an echo: its section's start", mainA->m_pEcho->m_start + 10.0, true, mainA, (double) mainA->m_start },
        { "beyond every section: the last that is not the events base", 40.0 * bar, true, s.section(3),
          (double) s.section(3)->m_start },
        { "without validation the position stays", mainB->m_start + 100.4, false, nullptr, mainB->m_start + 100.4 },
    };
    for (auto const& c : cases)
    {
        auto& cursor = s.cursor();
        cursor.reset(s.style.get(), s.section(0), 0);
        // Writing the position directly leaves m_pSection at Intro A, which creates the mismatch
        // the guard has to resolve.
        cursor.m_frameStart = c.frameStart;
        CountingCursorListener listener;
        // Added after the reset above, so that only calls caused by the guards are counted.
        cursor.addListener(&listener);
        {
            Arranger::AutoInstructionsReset outer;
            {
                Arranger::AutoInstructionsReset inner;
                EXPECT_TRUE(Arranger::AutoInstructionsReset::isAlive());
                // The flag is static: set inside the inner scope, it outlives that guard and is
                // used, then cleared, when the outer one ends.
                Arranger::AutoInstructionsReset::m_validateCursor = c.validate;
            }
            EXPECT_EQ(listener.m_calls, 0) << c.what << ": only the last guard does the work";
            EXPECT_EQ(Arranger::AutoInstructionsReset::m_instances, 1u);
            EXPECT_DOUBLE_EQ(cursor.m_frameStart, c.frameStart) << c.what;
        }
        EXPECT_FALSE(Arranger::AutoInstructionsReset::isAlive());
        EXPECT_FALSE(Arranger::AutoInstructionsReset::m_validateCursor) << c.what;
        EXPECT_GE(listener.m_calls, 1) << c.what << ": the instruction state is applied again";
        EXPECT_DOUBLE_EQ(cursor.m_frameStart, c.expectedStart) << c.what;
        if (c.section != nullptr)
        {
            EXPECT_EQ(cursor.m_pSection, c.section) << c.what;
            auto const position = s.rig->arranger().m_pEngine->getPosition();
            ASSERT_TRUE(position.hasValue());
            // The host position is in quarter notes, with 768 ticks to each: tick 3072 would read
            // as 4.0.
            EXPECT_DOUBLE_EQ(*position->getPpqPosition(), c.expectedStart / 768.0) << c.what;
        }
        else
        {
            auto const& state = cursor.m_instructions;
            // The instruction state holds whole ticks, so an offset of 100.4 is reported as 100
            // while the cursor keeps its fraction.
            EXPECT_EQ(state.tick(), (unsigned) std::lround(c.frameStart)) << c.what;
            EXPECT_TRUE(state.m_changed && state.m_tempoChanged && state.m_timeSignatureChanged) << c.what;
        }
        cursor.removeListener(&listener);
    }
}

TEST(ArrangerGuards, WhileAStyleIsEditedSetStyleLeavesTheCursorAndTheTempoRatio)
{
    GuardedStyle s;
    Settings::AutoReinstate const lock(Settings::Id::tempo_lock, 1 | 2); // the lock applies while stopped
    auto& arranger = s.rig->arranger();
    // With the tempo lock the preset's tempo is held against the style's, which gives the ratio 90
    // / 120 = 0.75.
    arranger.preset()->m_tempo = 90; // the style says 120
    ASSERT_TRUE(arranger.setStyle(s.style, s.section(1)));
    EXPECT_EQ(s.cursor().m_pSection, s.section(1));
    EXPECT_FLOAT_EQ(arranger.m_tempoRatio, 0.75f);
    {
        Arranger::AutoInstructionsReset const guard;
        // Set away from 0.75 on purpose: if setSection applied the lock, the ratio would go back
        // to 0.75 and show it.
        arranger.m_tempoRatio = 1.0f;
        ASSERT_TRUE(arranger.setSection(s.section(2), 0));
        EXPECT_EQ(arranger.preset()->m_pSection, s.section(2));
        EXPECT_EQ(s.cursor().m_pSection, s.section(1)) << "the stopped cursor is not reset";
        EXPECT_FLOAT_EQ(arranger.m_tempoRatio, 1.0f) << "no tempo lock on a style under edit";
    }
    // The guard is gone, so the same kind of call moves the stopped cursor and applies the lock
    // again.
    ASSERT_TRUE(arranger.setSection(s.section(0), 0));
    EXPECT_EQ(s.cursor().m_pSection, s.section(0));
    EXPECT_FLOAT_EQ(arranger.m_tempoRatio, 0.75f);
}
