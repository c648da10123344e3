#include "../plugins/PluginsFixture.h"

#include "support/MessageLoop.h"
#include "support/audio/AllocationHook.h"
#include "support/arranger/PlaybackRig.h"
#include "support/arranger/StyleBuilder.h"
#include "vantelo/plugins/MemoryPool.h"

#include <gtest/gtest.h>

#include <future>

using namespace vantelo;
using Pool = MemoryPool::Base;
using testing_support::PlaybackRig;
using testing_support::StyleBuilder;

namespace
{
// Plug-ins of the counting format (loads counted), for the pools' prototypes.
class ArrangerMemoryPool : public vantelo::testing::PluginsFixture
{
protected:
    void SetUp() override
    {
        PluginsFixture::SetUp();
        makeManager();
    }

    void TearDown() override
    {
        testing_support::pumpMessages(1);
        PluginsFixture::TearDown();
    }

    /** A prototype with one route named `name`, answering bank 8/1 and `program`. */
    static void addRoute(Pool& pool, juce::String const& name, int uniqueId, int program)
    {
        auto* prototype =
            pool.add(vantelo::testing::describe(vantelo::testing::CountingFormat::formatName, name, 0, uniqueId));
        Pool::Route route;
        route.m_name = name;
        route.m_midiOutputChannel = 2;
        route.m_instrumentChange = { 8, 1, program };
        prototype->m_routes = { route };
    }
};
} // namespace

// The style's bank 8/1 program 5 on a track: the style's pool answers first, then the
// shared pool; only without a route in either does the track's own instrument get the
// bank select and program change.
TEST_F(ArrangerMemoryPool, ABankAndProgramChangeAsksTheStylePoolThenTheSharedPoolThenTheInstrument)
{
    struct Case
    {
        char const* what;
        int styleProgram; // the program the style pool's route answers
        int sharedProgram; // the program the shared pool's route answers
        char const* format; // the pool whose route the track plays; null: its own instrument
        char const* route;
    };
    Case const cases[] = {
        { "both pools answer: the style's wins", 5, 5, Style::MemoryPool::FORMAT, "Style grand" },
        { "only the shared pool answers", 6, 5, MemoryPool::Shared::formatName, "Shared grand" },
        { "neither answers", 6, 7, nullptr, nullptr },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        StyleBuilder builder;
        builder.section("Main A", 100, 1);
        auto& piano = builder.track("Piano");
        builder.controller(piano, 0, 0, 8);
        builder.controller(piano, 0, 32, 1);
        builder.program(piano, 0, 5);
        PlaybackRig rig(builder);
        auto const own = piano.getInstrument();
        ASSERT_NE(own, nullptr);

        auto stylePool = std::make_shared<Style::MemoryPool>();
        stylePool->setName("Memory Pool (Style)");
        addRoute(*stylePool, "Style grand", 201, c.styleProgram);
        rig.m_style->m_spMemoryPool = stylePool;
        MemoryPool::Shared shared;
        shared.setName("Memory Pool (Shared)");
        addRoute(shared, "Shared grand", 202, c.sharedProgram);

        rig.play();
        for (int i = 0; i < 4; ++i)
            rig.m_engine.timerCallback();
        rig.render(2);

        bool program = false, bank = false;
        for (auto const& e : rig.take())
        {
            program = program || (e.message.isProgramChange() && e.message.getProgramChangeNumber() == 5);
            bank = bank || (e.message.isController() && e.message.getControllerNumber() == 0);
        }
        auto const playing = piano.getInstrument();
        if (c.format == nullptr)
        {
            EXPECT_EQ(playing, own) << "the track keeps its own instrument";
            EXPECT_TRUE(program) << "the program change reaches the track's own instrument";
            EXPECT_TRUE(bank) << "and so does the bank select";
        }
        else
        {
            auto* played = dynamic_cast<Pool::Instrument*>(playing.get());
            ASSERT_NE(played, nullptr) << "the track plays a pool instrument";
            EXPECT_EQ(played->getPluginDescription().pluginFormatName, c.format);
            EXPECT_EQ(played->getRouteName(), c.route);
            EXPECT_EQ(played->getMidiOutputChannel(), 2);
            EXPECT_FALSE(program) << "the own instrument gets no program change";
            EXPECT_FALSE(bank) << "nor the bank select";
        }
        rig.m_engine.stop();
        piano.setInstrument(nullptr, true);
        rig.m_style->m_spMemoryPool.reset();
    }
}

// On the clock thread the pools only queue the change: the step allocates nothing and
// loads nothing, and the message thread gives the track its pool instrument shortly after.
TEST_F(ArrangerMemoryPool, TheClockThreadOnlyQueuesThePoolChange)
{
    constexpr unsigned kBeat = 768;
    StyleBuilder builder;
    builder.section("Main A", 100, 1);
    auto& piano = builder.track("Piano");
    builder.controller(piano, kBeat, 0, 8);
    builder.controller(piano, kBeat, 32, 1);
    builder.program(piano, kBeat, 5);
    PlaybackRig rig(builder);
    auto const own = piano.getInstrument();
    MemoryPool::Shared shared;
    shared.setName("Memory Pool (Shared)");
    addRoute(shared, "Shared grand", 202, 5);

    rig.play();
    constexpr double kTicksPerBlock = 512.0 / testing_support::kSamplesPerTick;
    long blocks = 0;
    while ((double) blocks * kTicksPerBlock < 100) // the first steps size the state for the style
    {
        rig.m_engine.timerCallback();
        ++blocks;
    }
    size_t allocations = 1;
    auto done = std::async(std::launch::async, [&] {
        testing_support::ScopedAllocationCheck check;
        while ((double) blocks * kTicksPerBlock < kBeat + 100)
        {
            rig.m_engine.timerCallback();
            ++blocks;
        }
        allocations = check.count();
    });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(m_counting->m_loads, 0) << "nothing loads on the clock thread";
    EXPECT_EQ(piano.getInstrument(), own) << "the change waits for the message thread";

    ASSERT_TRUE(testing_support::pumpUntil([&] { return piano.getInstrument() != own; }, 1000));
    auto* played = dynamic_cast<Pool::Instrument*>(piano.getInstrument().get());
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(played->getRouteName(), "Shared grand");
    EXPECT_EQ(m_counting->m_loads, 1);
    rig.render(1);
    for (auto const& e : rig.take())
        EXPECT_FALSE(e.message.isProgramChange()) << "the own instrument gets no program change";
    rig.m_engine.stop();
    piano.setInstrument(nullptr, true);
}
