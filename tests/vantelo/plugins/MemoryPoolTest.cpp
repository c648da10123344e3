/*
 * A shared pool keeps prototypes, each with a tag and routes, and lends one loaded instance to
 * many tracks. A reference such as "Grand|Strings" or a bank and program choice picks the route;
 * creating an instrument loads the plug-in into a node if needed, and the pool itself hangs under
 * the graph root while it hosts such a node. Most tests use an offline graph and a plug-in format
 * that counts loads, while the last one renders a real VST3 inside an AudioEngine. Tracks hold
 * pool instruments, so they let go of them before the pool is destroyed.
 */
#include "PluginsFixture.h"

#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/audio/AllocationHook.h"
#include "support/audio/OfflineRender.h"
#include "support/audio/TestInstrument.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/plugins/MemoryPool.h"
#include "vantelo/settings/AutoReinstate.h"

#include <gtest/gtest.h>

#include <future>
#include <regex>
#include <thread>

using namespace vantelo;
using Pool = MemoryPool::Base;

namespace
{
// The default change of 127/127/127 is what a route has when no bank or program was chosen for it.
// Tests that select by bank and program pass their own.
Pool::Route route(juce::String const& name, int midi, int audio,
                  kormi::midi::InstrumentChange change = { 127, 127, 127 })
{
    Pool::Route r;
    r.m_name = name;
    r.m_midiOutputChannel = midi;
    r.m_audioInputChannel = audio;
    r.m_instrumentChange = change;
    return r;
}

// Gives null for an empty pointer as well as for a placeholder, so callers check the result before
// using it. The pointer is borrowed: it is good only while some shared pointer keeps the
// instrument alive.
Pool::Instrument* poolInstrument(std::shared_ptr<VInstrument> const& instrument)
{
    return dynamic_cast<Pool::Instrument*>(instrument.get());
}

/*  A shared pool over the counting format ("COUNT", loads counted) under the root of an
    offline graph, which stands for the engine root the pool node joins.
*/
class MemoryPoolTest : public vantelo::testing::PluginsFixture
{
protected:
    void SetUp() override
    {
        PluginsFixture::SetUp();
        makeManager();
        m_render = std::make_unique<testing_support::OfflineRender>(m_root);
        m_pool = std::make_unique<MemoryPool::Shared>();
        // The name appears in the pool's error messages, and the test with the unloadable plug-in
        // looks for it there.
        m_pool->setName("Memory Pool (Shared)");
    }

    void TearDown() override
    {
        // Order matters here: the tracks hold instruments made by the pool and go first, then the
        // pool leaves the root, and only then does the render go. Messages are pumped last, while
        // the base fixture is still up.
        m_tracks.clear();
        m_pool.reset();
        m_render.reset();
        testing_support::pumpMessages(1);
        PluginsFixture::TearDown();
    }

    static juce::PluginDescription counted(juce::String const& name, int uniqueId)
    {
        return vantelo::testing::describe(vantelo::testing::CountingFormat::formatName, name, 0, uniqueId);
    }

    /** A new track under the root. */
    AudioSource& addTrack()
    {
        // Tracks are held by unique_ptr so that a returned reference stays valid when a later call
        // makes the vector grow.
        m_tracks.push_back(std::make_unique<AudioSource>());
        m_tracks.back()->setName("Track " + juce::String((int) m_tracks.size()));
        m_tracks.back()->setAudioParent(&m_root, -1);
        return *m_tracks.back();
    }

    // Looks only at the direct children of m_root, comparing addresses, so it answers for the
    // offline graph and not for an AudioEngine.
    bool poolInGraph() const
    {
        auto const& children = m_root.getChildren();
        return std::find(children.begin(), children.end(), m_pool.get()) != children.end();
    }

    // Declared first and therefore destroyed last, as the render, the pool and the tracks refer to
    // it.
    AudioSource m_root;
    std::unique_ptr<testing_support::OfflineRender> m_render;
    std::unique_ptr<MemoryPool::Shared> m_pool;
    std::vector<std::unique_ptr<AudioSource>> m_tracks;
};
} // namespace

TEST_F(MemoryPoolTest, ReferencesResolveToRoutesOrToPlaceholdersThatKeepThem)
{
    auto* grand = m_pool->add(counted("Grand", 101));
    // Assigning the list replaces the default route that add() supplied, so "Main" here really
    // means 3/2 and not 1/0.
    grand->m_routes = { route("Main", 3, 2), route("Strings", 5, 4) };
    // The quotes are part of the tag. They keep the separator inside it from splitting the
    // reference, so "a|b" in quotes is one field and Main the next.
    m_pool->add("\"a|b\"", counted("Quoted", 102))->m_routes = { route("Main", 7, 6) };

    struct Case
    {
        char const* reference;
        int midi, audio; // -1: a placeholder
    };
    for (auto const& c : { Case { "Grand|Main", 3, 2 }, Case { "Grand|Strings", 5, 4 },
                           Case { "Grand", 1, 0 }, // a tag alone plays a fresh default route
                           Case { "Grand|a|b", 1, 0 }, // so do three fields, the first being the tag
                           Case { "Missing|Main", -1, -1 }, Case { "Grand|Missing", -1, -1 },
                           Case { "\"a|b\"|Main", 7, 6 } }) // a quoted field keeps its separator
    {
        SCOPED_TRACE(c.reference);
        auto const instrument = m_pool->createInstrument(juce::String(c.reference));
        ASSERT_NE(instrument, nullptr);
        if (c.midi < 0)
        {
            ASSERT_EQ(vantelo::testing::kindOf(instrument.get()), "Absent");
            auto const description = instrument->getPluginDescription();
            // The placeholder carries the complete reference as its name, so an unresolved
            // "Grand|Missing" is not lost when the track is stored.
            EXPECT_EQ(description.name, c.reference);
            EXPECT_EQ(description.pluginFormatName, "MPVT");
            EXPECT_EQ(description.uniqueId, 0);
            continue;
        }
        auto* played = poolInstrument(instrument);
        ASSERT_NE(played, nullptr);
        EXPECT_EQ(played->getMidiOutputChannel(), c.midi);
        EXPECT_EQ(played->getAudioInputChannel(), c.audio);
        EXPECT_EQ(played->getPluginDescription().pluginFormatName, "MPVT");
    }
    // Five of the seven references play, four of them on Grand and one on Quoted. The instrument
    // of one turn is gone before the next, so two loads also show that the prototypes stay loaded
    // in between.
    EXPECT_EQ(m_counting->m_loads, 2) << "one instance per prototype, however many references";

    // A track stores the reference and the factory resolves it again to the same route.
    auto const object = PluginsManager::toObject(m_pool->createInstrument(juce::String("Grand|Strings")).get());
    EXPECT_EQ(object->getProperty("format").toString(), "MPVT");
    // The stored name is the reference text and not the plug-in's own name; it is what leads the
    // manager back to the route with MIDI channel 5.
    EXPECT_EQ(object->getProperty("name").toString(), "Grand|Strings");
    auto const again = m_plugins->createInstance<VInstrument>(*object, nullptr);
    ASSERT_NE(poolInstrument(again), nullptr);
    EXPECT_EQ(poolInstrument(again)->getRouteName(), "Strings");
    EXPECT_EQ(again->getMidiOutputChannel(), 5);
}

TEST_F(MemoryPoolTest, FormatsTagsAndChoiceByBankAndProgram)
{
    Pool* none = nullptr;
    // The three pool format names find the shared pool even when the second argument is null.
    // Further down, a foreign name gives null even when a pool is passed, so the argument is no
    // general fallback.
    EXPECT_EQ(Pool::getByFormat("MPVT", none), m_pool.get());
    EXPECT_EQ(Pool::getByFormat("MPST", none), m_pool.get());
    EXPECT_EQ(Pool::getByFormat("MPSL", none), m_pool.get());
    EXPECT_EQ(Pool::getByFormat("VST3", none), nullptr);
    EXPECT_EQ(Pool::getByFormat("VST3", m_pool.get()), nullptr);
    EXPECT_EQ(Pool::getByFormat("MXYZ", m_pool.get()), nullptr);

    auto* first = m_pool->add(counted("Grand", 101));
    auto* second = m_pool->add(counted("Grand", 102));
    EXPECT_EQ(first->m_tag, "Grand");
    // A tag has to be unique, so the second Grand gets digits appended. Their value is not fixed,
    // hence the pattern of one to five digits.
    EXPECT_TRUE(std::regex_match(second->m_tag.toStdString(), std::regex("^Grand\\d{1,5}$"))) << second->m_tag;

    // Two routes answer 0/1/5 in each prototype: the earliest prototype wins, then its earliest route.
    first->m_routes = { route("A", 1, 0, { 0, 1, 4 }), route("B", 2, 0, { 0, 1, 5 }), route("C", 3, 0, { 0, 1, 5 }) };
    second->m_routes = { route("D", 4, 0, { 0, 1, 5 }), route("E", 5, 0, { 0, 1, 6 }) };
    auto& track = addTrack();
    EXPECT_TRUE(m_pool->setInstrument(&track, { 0, 1, 5 }));
    ASSERT_NE(poolInstrument(track.getInstrument()), nullptr);
    EXPECT_EQ(poolInstrument(track.getInstrument())->getRouteName(), "B");
    // No route of the first prototype has program 6, so the search moves on to the second and
    // stops at E. On the message thread the track has its new instrument as soon as the call
    // returns.
    EXPECT_TRUE(m_pool->setInstrument(&track, { 0, 1, 6 }));
    EXPECT_EQ(poolInstrument(track.getInstrument())->getRouteName(), "E");

    auto const before = track.getInstrument();
    EXPECT_FALSE(m_pool->setInstrument(&track, { 9, 9, 9 }));
    EXPECT_EQ(track.getInstrument(), before) << "no route answers: the track keeps its instrument";
}

TEST_F(MemoryPoolTest, SetInstrumentAwayFromTheMessageThreadOnlyQueuesTheChange)
{
    auto* grand = m_pool->add(counted("Grand", 101));
    grand->m_routes = { route("Main", 4, 2, { 0, 0, 3 }) };
    auto& track = addTrack();
    m_render->prepare();

    // The arranger asks from its audio thread while a block holds the block lock: the
    // call neither waits for that lock, nor allocates, nor loads the plug-in.
    size_t allocations = 1;
    // The results start out as the opposite of what is expected, so a worker that never ran could
    // not pass for a success.
    bool taken = false, refused = true;
    {
        // The test thread holds the block lock for the whole exchange, so a call on the worker
        // that needed it could not finish within the two seconds allowed below.
        AudioSource::AudioBlock::Lock block(true);
        auto done = std::async(std::launch::async, [&] {
            // The check is opened on the worker itself and read after both calls, so it covers the
            // accepted and the refused request.
            testing_support::ScopedAllocationCheck check;
            taken = m_pool->setInstrument(&track, { 0, 0, 3 });
            refused = m_pool->setInstrument(&track, { 1, 1, 1 });
            allocations = check.count();
        });
        ASSERT_EQ(done.wait_for(std::chrono::seconds(2)), std::future_status::ready) << "waited for the block lock";
    }
    EXPECT_TRUE(taken);
    // The answer comes at once from matching the routes: 0/0/3 belongs to Main, and 1/1/1 belongs
    // to none, so nothing is queued for it.
    EXPECT_FALSE(refused);
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(m_counting->m_loads, 0);
    // Even with the lock released nothing has changed yet, as the queued work waits for the
    // message loop to run.
    EXPECT_EQ(track.getInstrument(), nullptr);

    // The message thread makes the pool instrument shortly after.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return track.getInstrument() != nullptr; }, 1000));
    auto* played = poolInstrument(track.getInstrument());
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(played->getMidiOutputChannel(), 4);
    EXPECT_EQ(played->getAudioInputChannel(), 2);
    EXPECT_EQ(m_counting->m_loads, 1);
}

TEST_F(MemoryPoolTest, OnDemandPrototypesLoadWithTheirFirstInstrumentAndUnloadWithTheLast)
{
    auto* grand = m_pool->add(counted("Grand", 101));
    // Condition 0 means loaded on demand: adding the prototype creates no node, and the pool stays
    // out of the graph.
    grand->m_condition = 0;
    auto const prototype = m_pool->findPrototype("Grand");
    EXPECT_FALSE(poolInGraph());

    auto first = m_pool->createInstrument(prototype, grand->m_routes.front());
    EXPECT_EQ(m_counting->m_loads, 1);
    ASSERT_NE(m_pool->findNode("Grand"), nullptr);
    EXPECT_TRUE(poolInGraph()) << "the pool node joins the root with its first hosting node";
    EXPECT_EQ(m_root.getChildren().back(), m_pool.get());

    // The first instrument was made from the prototype directly and this one from a reference, but
    // both count as users of the same node, which therefore survives the first reset.
    auto second = m_pool->createInstrument(juce::String("Grand|Main"));
    EXPECT_EQ(m_counting->m_loads, 1);
    first.reset();
    EXPECT_NE(m_pool->findNode("Grand"), nullptr) << "another pool instrument still plays it";
    second.reset();
    EXPECT_EQ(m_pool->findNode("Grand"), nullptr);
    EXPECT_FALSE(poolInGraph()) << "the pool node leaves with its last hosting node";

    // A kept-loaded prototype stays when its instruments go.
    grand->m_condition = 1;
    // The instrument is made and dropped in one statement; with condition 1 the node must outlive
    // it.
    m_pool->createInstrument(prototype, grand->m_routes.front()).reset();
    EXPECT_NE(m_pool->findNode("Grand"), nullptr);
    // An explicit release unloads the node in spite of condition 1, and the pool, now without a
    // hosting node, leaves the root.
    m_pool->release(m_pool->findNode("Grand"));
    EXPECT_FALSE(poolInGraph());
}

TEST_F(MemoryPoolTest, ReplaceKeepsRoutesAndConditionAndRebindsTheTracks)
{
    auto* grand = m_pool->add(counted("Grand", 101));
    grand->m_condition = 1;
    grand->m_routes = { route("Main", 3, 0), route("Second", 6, 2) };
    auto const old = m_pool->findPrototype("Grand");
    auto& a = addTrack();
    auto& b = addTrack();
    a.setInstrument(m_pool->createInstrument(old, grand->m_routes[0]), true);
    b.setInstrument(m_pool->createInstrument(old, grand->m_routes[1]), true);
    // Remembered to show afterwards that both tracks moved to another instance and were not merely
    // relabelled.
    auto const oldInstance = poolInstrument(a.getInstrument())->getPoolInstance();

    // Index 5 is out of range with a single prototype. The refused call must leave no trace: the
    // tag given below is a plain "Piano", without added digits.
    EXPECT_EQ(m_pool->replace(5, counted("Piano", 103)), nullptr);
    // The new prototype takes over position 0, its tag comes from the new description, and
    // condition and routes carry over from the old one.
    auto* piano = m_pool->replace(0, counted("Piano", 103));
    ASSERT_NE(piano, nullptr);
    EXPECT_EQ(piano->m_tag, "Piano");
    EXPECT_EQ(piano->m_condition, 1);
    ASSERT_EQ(piano->m_routes.size(), 2u);
    EXPECT_EQ(piano->m_routes[1].m_name, "Second");
    EXPECT_EQ(m_pool->getPrototypes().front().get(), piano);
    EXPECT_EQ(m_pool->findNode("Grand"), nullptr);
    ASSERT_NE(m_pool->findNode("Piano"), nullptr);

    // The tracks must keep their own routes across the replacement: a stays on Main with 3/0 and b
    // on Second with 6/2, now both on Piano's instance.
    struct Expect
    {
        AudioSource* track;
        char const* route;
        int midi, audio;
    };
    for (auto const& e : { Expect { &a, "Main", 3, 0 }, Expect { &b, "Second", 6, 2 } })
    {
        auto* played = poolInstrument(e.track->getInstrument());
        ASSERT_NE(played, nullptr) << e.route;
        EXPECT_NE(played->getPoolInstance(), oldInstance);
        EXPECT_EQ(played->getPoolInstance(), m_pool->findNode("Piano")->getInstrument());
        EXPECT_EQ(played->getRouteName(), e.route);
        EXPECT_EQ(played->getMidiOutputChannel(), e.midi);
        EXPECT_EQ(played->getAudioInputChannel(), e.audio);
    }
}

TEST_F(MemoryPoolTest, AnUnloadablePlugInLeavesItsReferenceInThePlaceholder)
{
    testing_support::LogCapture log;
    auto* missing = m_pool->add(vantelo::testing::describe("NOWHERE", "Ghost", 0, 7));
    // Renaming the default route makes "Ghost|Lead" a valid reference, so it is the loading that
    // fails and not the lookup.
    missing->m_routes.front().m_name = "Lead";
    auto const instrument = m_pool->createInstrument(juce::String("Ghost|Lead"));
    EXPECT_EQ(vantelo::testing::kindOf(instrument.get()), "Absent");
    EXPECT_EQ(instrument->getPluginDescription().name, "Ghost|Lead");
    EXPECT_TRUE(
        log.contains("Failed to create virtual instrument \"Ghost\" in Memory Pool (Shared)", spdlog::level::err));
    EXPECT_FALSE(poolInGraph());
}

// ---- Rendering with the test VST3 --------------------------------------------------------------

namespace
{
// Checks that the first two channels hold one constant value through the whole buffer. The first
// sample is compared exactly, and an equal minimum and maximum prove the rest. A buffer marked as
// cleared is silent by definition, so the range check is skipped for it.
void expectDc(juce::AudioBuffer<float> const& buffer, float left, float right, char const* what)
{
    ASSERT_GE(buffer.getNumChannels(), 2) << what;
    EXPECT_EQ(testing_support::firstSample(buffer, 0), left) << what;
    EXPECT_EQ(testing_support::firstSample(buffer, 1), right) << what;
    if (!buffer.hasBeenCleared())
    {
        EXPECT_EQ(buffer.findMinMax(0, 0, buffer.getNumSamples()), juce::Range<float>(left, left)) << what;
        EXPECT_EQ(buffer.findMinMax(1, 0, buffer.getNumSamples()), juce::Range<float>(right, right)) << what;
    }
}
} // namespace

TEST_F(MemoryPoolTest, OneSharedInstanceRendersOncePerBlockForEveryRoute)
{
    auto const description = testing_support::testVst3Description();
    ASSERT_TRUE(description.name.isNotEmpty());
    m_render.reset(); // the engine is the graph here

    // The masks 7 and 6 differ only in bit 0. With it the pool is processed as procShared and its
    // instruments report asyncProcess(); without it the pool runs as procSources. The rendered
    // result must be the same both ways.
    for (int mask : { 7, 6 })
    {
        SCOPED_TRACE(::testing::Message() << "layer mask " << mask);
        // Set before the engine is constructed and, being declared first, destroyed after it, so
        // the engine runs under one mask for its whole life.
        Settings::AutoReinstate layers(AudioEngine::kOptionLayers, mask);
        AudioEngine engine;
        engine.prepareToPlay(64, 48000.0);
        auto pool = std::make_unique<MemoryPool::Shared>();
        auto* synth = pool->add(description);
        synth->m_routes = { route("Main", 1, 0), route("Aux", 2, 2) };
        // The node is activated by hand so that the spy can be put into its chain before any track
        // plays it.
        auto* node = pool->activate(*synth, nullptr);
        ASSERT_NE(node, nullptr);
        auto const instance = node->getInstrument();
        auto const spy = testing_support::makeSpyInsert();
        node->pushEffect(AudioSource::chainPost, spy.plugin);
        EXPECT_EQ(pool->proc(), mask & 1 ? AudioSource::procShared : AudioSource::procSources);

        AudioSource mainTrack, auxTrack;
        for (auto* track : { &mainTrack, &auxTrack })
            track->setAudioParent(&engine, -1);
        auto const prototype = pool->findPrototype(synth->m_tag);
        mainTrack.setInstrument(pool->createInstrument(prototype, synth->m_routes[0]), true);
        auxTrack.setInstrument(pool->createInstrument(prototype, synth->m_routes[1]), true);
        EXPECT_EQ(mainTrack.getInstrument()->asyncProcess(), (mask & 1) != 0);

        // Both notes reach the one instance, each on its route's channel; the tracks read
        // the instance's render of the very same block.
        auxTrack.send(juce::MidiMessage::noteOn(9, 64, (juce::uint8) 50), 0);
        // Both notes are sent on channel 9, but the route decides the channel: note 60 must arrive
        // on 1 and note 64 on 2, and neither may show up on 9.
        mainTrack.send(juce::MidiMessage::noteOn(9, 60, (juce::uint8) 100), 0);
        EXPECT_EQ(instance->m_channels[1].m_counts[60], 1);
        EXPECT_EQ(instance->m_channels[2].m_counts[64], 1);
        EXPECT_EQ(instance->m_channels[9].m_counts[60] + instance->m_channels[9].m_counts[64], 0);
        engine.createNextAudioBlock(nullptr);
        // The main output is the note's velocity as a level, 100/127 on both sides. The Aux route
        // reads from audio channel 2 onwards and gets the plug-in's separate pair of levels.
        expectDc(mainTrack.getOutputBuffer(), 100.0f / 127.0f, 100.0f / 127.0f, "main route");
        expectDc(auxTrack.getOutputBuffer(), testing_support::testVst3AuxLeft, testing_support::testVst3AuxRight,
                 "aux route");
        engine.createNextAudioBlock(nullptr);
        // Two blocks were rendered for two tracks: a count of 4 would mean that each track had
        // rendered the instance for itself.
        EXPECT_EQ(spy.processor->blocks(), 2) << "the instance renders once per block";

        // One route's release leaves the other's note held and releasable.
        mainTrack.getInstrument()->releaseEvents(0);
        EXPECT_EQ(instance->m_channels[2].m_counts[64], 1);
        engine.createNextAudioBlock(nullptr);
        expectDc(auxTrack.getOutputBuffer(), testing_support::testVst3AuxLeft, testing_support::testVst3AuxRight,
                 "aux note still held");
        auxTrack.getInstrument()->releaseEvents(0);
        engine.createNextAudioBlock(nullptr);
        expectDc(auxTrack.getOutputBuffer(), 0.0f, 0.0f, "nothing stays held");
        expectDc(mainTrack.getOutputBuffer(), 0.0f, 0.0f, "nothing stays held");
        // The instance's own tally has to return to zero too, since silence alone would not show a
        // note still counted as held.
        EXPECT_EQ(instance->m_count, 0);

        // The tracks give up their pool instruments first, then the pool goes, and the engine
        // releases its resources last.
        mainTrack.setInstrument(nullptr, true);
        auxTrack.setInstrument(nullptr, true);
        pool.reset();
        engine.releaseResources();
    }
}
