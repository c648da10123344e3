#include "vantelo/arranger/ArrangerInstructions.h"

#include "support/arranger/SongRig.h"
#include "support/arranger/StyleBuilder.h"

#include <gtest/gtest.h>

using namespace vantelo;
using testing_support::chord;
using testing_support::SongRig;
using testing_support::StyleBuilder;

namespace
{
using Instruction = Arranger::Instruction;

/** Counts its destructions. */
struct Probe final : Instruction
{
    explicit Probe(uint32_t time, int& deaths) : Instruction(time), m_deaths(deaths) {}
    ~Probe() override { ++m_deaths; }
    bool execute(Arranger*) const override { return true; }
    int type() const override { return 99; }
    int& m_deaths;
};
} // namespace

TEST(ArrangerInstructions, KindsAndOwnership)
{
    StyleBuilder builder;
    builder.section("Main A", 100, 1);
    auto style = builder.build();
    auto const sharedChord = std::make_shared<Chord const>(chord("G7"));
    auto const owners = style.use_count(); // the builder holds it too
    int deaths = 0;
    {
        Arranger::Instructions list;
        list.add(std::make_unique<Instruction::SetStyle>(0, style, style->m_sections[0]));
        list.add(std::make_unique<Instruction::SetTempo>(0, 90));
        list.add(std::make_unique<Instruction::SetKeyNote>(0, CTA::KeyNote(Note(50), CTA::KeyNote::Up)));
        list.add(std::make_unique<Instruction::SetChord>(10, sharedChord));
        list.add(std::make_unique<Instruction::Counter>(10, 4));
        list.add(std::make_unique<Probe>(5, deaths)); // added out of order: kept where added
        list.add(std::make_unique<Probe>(20, deaths));
        list.add(std::make_unique<Instruction::Stop>(20));
        std::vector<int> types;
        std::vector<uint32_t> times;
        for (auto const& item : list.m_items)
        {
            types.push_back(item->type());
            times.push_back(item->m_time);
        }
        EXPECT_EQ(types, (std::vector<int> { 0, 1, 3, 4, 5, 99, 99, 6 }));
        EXPECT_EQ(times, (std::vector<uint32_t> { 0, 0, 0, 10, 10, 5, 20, 20 }));
        EXPECT_EQ(list.m_next, 0u);
        EXPECT_EQ(style.use_count(), owners + 1);
        EXPECT_EQ(sharedChord.use_count(), 2);
    }
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(style.use_count(), owners);
    EXPECT_EQ(sharedChord.use_count(), 1);
    EXPECT_EQ(style->m_sections.size(), 1u);
}

TEST(ArrangerInstructions, ATransposedChordMovesItsRootAndItsBass)
{
    StyleBuilder tables; // the chord-type table
    struct Case
    {
        int root;
        int bass; // -1: no bass
        int transposition;
        bool moved;
        int expectedRoot;
        int expectedBass;
    };
    Case const cases[] = {
        { 50, -1, -14, true, 48, -1 },   { 50, -1, 14, true, 52, -1 },    { 50, 55, 14, true, 52, 57 },
        { 48, 52, 2, true, 50, 54 },     { 50, 55, -14, true, 48, 53 },   { 50, -1, 0, true, 50, -1 },
        { 50, -1, 24, true, 50, -1 },    { 120, -1, 11, false, 120, -1 }, { 2, -1, -3, false, 2, -1 },
        { 100, 126, 2, false, 100, 126 }, { 10, 1, -2, false, 10, 1 },     { 127, -1, -1, true, 126, -1 },
    };
    for (auto const& c : cases)
    {
        auto written = chord("C");
        written.m_root.m_number = c.root;
        if (c.bass >= 0)
            written.setBass(Note(c.bass));
        auto moved = written;
        EXPECT_EQ(Instruction::SetChord::transpose(moved, c.transposition), c.moved) << c.root << " " << c.transposition;
        EXPECT_EQ(moved.m_root.m_number, c.expectedRoot) << c.root << " " << c.transposition;
        EXPECT_EQ(moved.m_hasBass, c.bass >= 0);
        if (c.bass >= 0)
        {
            EXPECT_EQ(moved.m_bass.m_number, c.expectedBass) << c.root << "/" << c.bass << " " << c.transposition;
        }
        EXPECT_EQ(moved.m_pScale, written.m_pScale);
    }
}

TEST(ArrangerInstructions, ANegativeCountMeansNoCountIn)
{
    SongRig rig;
    auto& countIn = rig.m_arranger->m_pEngine->m_countIn;
    struct Case
    {
        int count;
        int expected;
    };
    for (auto const c : { Case { 4, 4 }, Case { 0, 0 }, Case { -1, -1 }, Case { -7, -1 } })
    {
        countIn = 2;
        EXPECT_TRUE(Instruction::Counter(0, c.count).execute(rig.m_arranger.get()));
        EXPECT_EQ(countIn.load(), c.expected) << c.count;
    }
    countIn = -1;
}
