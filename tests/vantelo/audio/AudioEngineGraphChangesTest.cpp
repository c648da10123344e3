#include "vantelo/audio/AudioEngine.h"
#include "vantelo/audio/AudioEngineTesting.h"

#include "support/audio/TestInstrument.h"
#include "support/engine/EngineGraph.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/audio/PlaybackAudioSource.h"
#include "vantelo/audio/Returns.h"
#include "vantelo/settings/AutoReinstate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

/*  The engine keeps what its walk of the tree gathered (the nodes of every layer, their
    bypass and alive answers) from one block to the next, and walks again only after a
    change is announced. Each change below is made between two blocks, on the thread it
    is made on in the application; the block after it must render exactly the nodes a
    fresh walk renders, each in its layer, and sound as the graph does after a fresh walk.
*/
namespace
{
using vantelo::AudioEngine;
using vantelo::AudioSource;
using AutoReinstate = vantelo::Settings::AutoReinstate;

constexpr int kChangesBlock = 64;
constexpr double kChangesRate = 48000.0;
// Enough blocks for every ramp a change starts (mute, solo: 0.5 ms worth of blocks) to settle.
constexpr int kChangesSettle = 30;

std::atomic<int64_t> g_changesTick { 0 };

/** A node that counts its renders and notes when, on one clock shared by all of them. */
class CountedNode : public engine_graph::GroupSource
{
public:
    using GroupSource::GroupSource;

    bool processNextAudioBlock(InputBuffer const* input) noexcept override
    {
        m_tick.store(g_changesTick.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return GroupSource::processNextAudioBlock(input);
    }

    std::atomic<int64_t> m_tick { 0 };
};

/*  A leaf of a layer the test may change, as a shared pool's node does: its layer is
    stored and announced. It plays the same exact signal, of its id, in every block, so
    a settled graph sounds the same in every block.
*/
class LayerProbe : public CountedNode
{
public:
    LayerProbe(int id, Proc layer) : CountedNode("Probe " + juce::String(id)), m_id(id), m_layer(layer) {}

    bool isByPass() const override { return isByPassFlag(); }
    Proc proc() const override { return m_layer.load(std::memory_order_relaxed); }
    void moveToLayer(Proc layer)
    {
        m_layer.store(layer, std::memory_order_relaxed);
        graphChanged();
    }

    bool processNextAudioBlock(InputBuffer const* input) noexcept override
    {
        CountedNode::processNextAudioBlock(input);
        auto& buffer = getOutputBuffer();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample(c, i, static_cast<float>((m_id * 37 + i * 3 + c * 5) % 64 - 32) / 1024.0f);
        if (auto const hook = m_onRender.load())
            hook();
        return true;
    }

    int m_id;
    std::atomic<Proc> m_layer;
    std::atomic<void (*)()> m_onRender { nullptr };
};

/** Writes a short stereo WAV of a constant level; the path, or an empty file on failure. */
juce::File writeChangesWav(juce::String const& name)
{
    auto const file =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getChildFile("vantelo-graph-changes-" + juce::String(juce::Time::currentTimeMillis()) + "-" + name);
    juce::AudioBuffer<float> samples(2, 4 * kChangesBlock * kChangesSettle);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(samples.getWritePointer(c), 1.0f / 64.0f, samples.getNumSamples());
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    if (stream == nullptr)
        return {};
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), kChangesRate, 2, 16, {}, 0));
    if (writer == nullptr)
        return {};
    stream.release();
    writer->writeFromAudioSampleBuffer(samples, 0, samples.getNumSamples());
    return file;
}

/*  Under the engine: a marker leaf for each layer first (the layers render in order on
    one thread, so a node rendered after marker L and before marker L+1 rendered in layer
    L), two groups of tracks that send to two returns, a node for instruments and input
    channels, a pad container whose first pad is filled, a probe whose layer moves,
    and a probe outside the tree to add.
*/
class GraphChanges : public ::testing::TestWithParam<int>
{
public:
    void SetUp() override
    {
        m_threads = std::make_unique<AutoReinstate>(AudioEngine::kOptionThreadsCount, GetParam());
        m_layers = std::make_unique<AutoReinstate>(AudioEngine::kOptionLayers, 7);
        m_engine = std::make_unique<AudioEngine>();
        if (GetParam() > 1)
        {
            // Every layer of more than one node is spread: the workers read the lists the
            // device thread publishes in every block.
            vantelo::AudioEngineTesting testing(*m_engine);
            testing.setWakeCost(0);
            testing.keepSpreading(true);
        }
        for (auto layer : { AudioSource::procShared, AudioSource::procSources, AudioSource::procReturns })
        {
            m_markers.push_back(std::make_unique<LayerProbe>(900 + (int) layer, layer));
            m_markers.back()->setAudioParent(m_engine.get(), -1);
        }
        m_returns = std::make_unique<AudioSource::Returns>();
        m_returns->setName("Returns");
        for (int r = 0; r < 2; ++r)
        {
            m_returnNodes.push_back(std::make_unique<AudioSource::Return>());
            m_returnNodes.back()->setName("Return " + juce::String(r + 1));
            m_returnNodes.back()->setAudioParent(m_returns.get(), -1);
        }
        for (int g = 0; g < 2; ++g)
        {
            m_groups.push_back(std::make_unique<CountedNode>("Group " + juce::String(g + 1)));
            m_groups.back()->setAudioParent(m_engine.get(), -1);
        }
        for (int t = 0; t < 5; ++t)
        {
            m_tracks.push_back(std::make_unique<LayerProbe>(t, AudioSource::procSources));
            m_tracks.back()->setAudioParent(m_groups[t < 3 ? 0 : 1].get(), -1);
            m_tracks.back()->send(m_returnNodes[(size_t) (t % 2)].get(), 0.5f);
        }
        m_host = std::make_unique<CountedNode>("Host");
        m_host->setAudioParent(m_engine.get(), -1);
        m_pads = std::make_unique<vantelo::ArrangerPads>();
        m_pads->setAudioParent(m_engine.get(), -1);
        m_mover = std::make_unique<LayerProbe>(60, AudioSource::procSources);
        m_mover->setAudioParent(m_engine.get(), -1);
        m_spare = std::make_unique<LayerProbe>(70, AudioSource::procSources);
        m_returns->setAudioParent(m_engine.get(), -1);
        m_engine->prepareToPlay(kChangesBlock, kChangesRate);
        m_playback = std::make_unique<vantelo::PlaybackAudioSource>();
        // Muted: its file is read ahead on a thread of its own, so what it plays in a block
        // is not fixed; its renders are counted from what it played.
        m_playback->setMute(true);
    }

    void TearDown() override
    {
        m_engine->releaseResources();
        m_playback.reset();
        m_spare.reset();
        m_mover.reset();
        m_pads.reset();
        m_host.reset();
        m_tracks.clear();
        m_groups.clear();
        m_returnNodes.clear();
        m_returns.reset();
        m_markers.clear();
        m_engine.reset();
        for (auto const& file : m_files)
            file.deleteFile();
    }

    /** Every counted node of the fixture, by name. */
    std::vector<CountedNode*> counted() const
    {
        std::vector<CountedNode*> nodes;
        for (auto* list : { &m_markers, &m_tracks })
            for (auto const& node : *list)
                nodes.push_back(node.get());
        for (auto const& group : m_groups)
            nodes.push_back(group.get());
        for (auto* node : { static_cast<CountedNode*>(m_host.get()), static_cast<CountedNode*>(m_mover.get()),
                            static_cast<CountedNode*>(m_spare.get()) })
            nodes.push_back(node);
        return nodes;
    }

    /*  What one block rendered: per node, how often and in which layer (-1: not rendered
        or unknown); the first pad, whose renders show in its load figure, without its layer.
    */
    struct Rendered
    {
        std::map<std::string, std::pair<int, int>> m_nodes;
        int64_t m_playbackSamples = 0;

        bool operator==(Rendered const& other) const = default;
    };

    Rendered renderOne()
    {
        auto const nodes = counted();
        std::vector<int> before;
        for (auto* node : nodes)
            before.push_back(node->m_renders.load());
        auto const played = m_playback->m_played.load();
        auto& pad = *m_pads->pad(0);
        pad.load().last.store(0);
        m_engine->createNextAudioBlock(nullptr);
        Rendered rendered;
        rendered.m_playbackSamples = static_cast<int64_t>(m_playback->m_played.load() - played);
        for (size_t k = 0; k < nodes.size(); ++k)
        {
            int const renders = nodes[k]->m_renders.load() - before[k];
            rendered.m_nodes[nodes[k]->getName().toStdString()] = { renders, renders > 0 ? layerOf(*nodes[k]) : -1 };
        }
        // Every render leaves at least one tick there.
        rendered.m_nodes[pad.getName().toStdString()] = { pad.load().last.load() > 0 ? 1 : 0, -1 };
        return rendered;
    }

    /** The layer a node rendered in, from the markers; -1 unknown (layers spread over threads). */
    int layerOf(CountedNode const& node) const
    {
        if (GetParam() > 1)
            return -1;
        int layer = -1;
        for (int l = 0; l < 3; ++l)
            if (m_markers[(size_t) l]->m_tick.load() <= node.m_tick.load())
                layer = l;
        return layer;
    }

    std::vector<float> master() const
    {
        auto const& out = m_engine->getOutputBuffer();
        std::vector<float> samples;
        for (int c = 0; c < 2; ++c)
            samples.insert(samples.end(), out.getReadPointer(c), out.getReadPointer(c) + kChangesBlock);
        return samples;
    }

    juce::File wav(juce::String const& name)
    {
        m_files.push_back(writeChangesWav(name));
        return m_files.back();
    }

    std::unique_ptr<AutoReinstate> m_threads, m_layers;
    std::unique_ptr<AudioEngine> m_engine;
    std::vector<std::unique_ptr<LayerProbe>> m_markers;
    std::unique_ptr<AudioSource::Returns> m_returns;
    std::vector<std::unique_ptr<AudioSource::Return>> m_returnNodes;
    std::vector<std::unique_ptr<CountedNode>> m_groups;
    std::vector<std::unique_ptr<LayerProbe>> m_tracks;
    std::unique_ptr<CountedNode> m_host;
    std::unique_ptr<vantelo::ArrangerPads> m_pads;
    std::unique_ptr<LayerProbe> m_mover, m_spare;
    std::unique_ptr<vantelo::PlaybackAudioSource> m_playback;
    std::shared_ptr<vantelo::VInstrument> m_instrument;
    std::vector<juce::File> m_files;
};

TEST_P(GraphChanges, TheBlockAfterAChangeRendersWhatAFreshWalkRenders)
{
    auto& g = *this;
    struct Case
    {
        const char* what;
        std::function<void(GraphChanges&)> apply;
        // The node the change concerns, how often it must render in the next block and in
        // which layer (-1: none, or not known); none for the playback node, counted apart.
        const char* node;
        int renders;
        int layer;
    };
    using vantelo::ArrangerPad;
    using testing_support::TestProcessor;
    const std::vector<Case> cases = {
        { "a track added to a group", [](GraphChanges& f) { f.m_spare->setAudioParent(f.m_groups[0].get(), -1); },
          "Probe 70", 1, 1 },
        { "a track removed", [](GraphChanges& f) { f.m_tracks[1]->setAudioParent(nullptr, -1); }, "Probe 1", 0, -1 },
        { "a track moved to the other group",
          [](GraphChanges& f) { f.m_tracks[2]->setAudioParent(f.m_groups[1].get(), -1); }, "Probe 2", 1, 1 },
        { "the removed track back", [](GraphChanges& f) { f.m_tracks[1]->setAudioParent(f.m_groups[0].get(), 0); },
          "Probe 1", 1, 1 },
        { "a group bypassed", [](GraphChanges& f) { f.m_groups[0]->setByPass(true); }, "Probe 0", 0, -1 },
        { "its bypass cleared", [](GraphChanges& f) { f.m_groups[0]->setByPass(false); }, "Probe 0", 1, 1 },
        { "a track bypassed", [](GraphChanges& f) { f.m_tracks[3]->setByPass(true); }, "Probe 3", 0, -1 },
        { "its bypass cleared", [](GraphChanges& f) { f.m_tracks[3]->setByPass(false); }, "Probe 3", 1, 1 },
        // A muted or silenced group still renders; its tracks' sends stop reaching the returns.
        { "a group muted", [](GraphChanges& f) { f.m_groups[1]->setMute(true); }, "Group 2", 1, 1 },
        { "its mute cleared", [](GraphChanges& f) { f.m_groups[1]->setMute(false); }, "Group 2", 1, 1 },
        { "a group soloed", [](GraphChanges& f) { f.m_groups[0]->setSolo(true, false); }, "Group 2", 1, 1 },
        { "its solo cleared", [](GraphChanges& f) { f.m_groups[0]->setSolo(false, false); }, "Group 2", 1, 1 },
        // A node with nothing to render is left out; an instrument or an input gives it something.
        { "an instrument set",
          [](GraphChanges& f) {
              f.m_instrument =
                  testing_support::makeTestInstrument({ TestProcessor::Wave::dc, 1.0f / 128.0f }).instrument;
              f.m_host->setInstrument(f.m_instrument, false);
          },
          "Host", 1, 1 },
        { "its echo on", [](GraphChanges& f) { f.m_host->echoInstrument(true); }, "Host", 1, 1 },
        { "the instrument cleared, the echo sounding", [](GraphChanges& f) { f.m_host->setInstrument(nullptr, false); },
          "Host", 1, 1 },
        { "the echo ended", [](GraphChanges& f) { f.m_host->echoInstrument(false); }, "Host", 0, -1 },
        { "input channels set", [](GraphChanges& f) { f.m_host->setInputChannels(0, 1); }, "Host", 1, 1 },
        { "input channels cleared", [](GraphChanges& f) { f.m_host->setInputChannels(-1, -1); }, "Host", 0, -1 },
        { "the pad emptied", [](GraphChanges& f) { f.m_pads->pad(0)->deassign(); }, "Pad 1", 0, -1 },
        { "the pad filled", [](GraphChanges& f) { f.m_pads->assign(0, ArrangerPad::KEEP, juce::File(), nullptr); },
          "Pad 1", 1, -1 },
        // On the thread that starts the device, as a shared pool's node takes its layer when prepared.
        { "a node's layer changed", [](GraphChanges& f) { f.m_mover->moveToLayer(AudioSource::procShared); },
          "Probe 60", 1, 0 },
        { "and back", [](GraphChanges& f) { f.m_mover->moveToLayer(AudioSource::procSources); }, "Probe 60", 1, 1 },
        { "a file played", [](GraphChanges& f) { ASSERT_TRUE(f.m_playback->load(f.wav("a.wav"))); }, nullptr, 0, -1 },
        { "another file played", [](GraphChanges& f) { ASSERT_TRUE(f.m_playback->load(f.wav("b.wav"))); }, nullptr, 0,
          -1 },
    };

    g.m_pads->assign(0, vantelo::ArrangerPad::KEEP, juce::File(), nullptr);
    for (int b = 0; b < kChangesSettle; ++b)
        renderOne();
    bool const layersKnown = GetParam() == 1;
    for (auto const& testCase : cases)
    {
        SCOPED_TRACE(testCase.what);
        bool const playing = m_playback->getAudioParent() != nullptr;
        testCase.apply(g);
        auto const after = renderOne();
        if (testCase.node != nullptr)
        {
            auto const& [renders, layer] = after.m_nodes.at(testCase.node);
            EXPECT_EQ(renders, testCase.renders) << testCase.node;
            if (layersKnown && testCase.layer >= 0)
            {
                EXPECT_EQ(layer, testCase.layer) << testCase.node;
            }
        }
        for (auto const& [name, rendered] : after.m_nodes)
            EXPECT_LE(rendered.first, 1) << name << " rendered twice in one block";
        EXPECT_EQ(after.m_playbackSamples, m_playback->getAudioParent() != nullptr || playing ? kChangesBlock : 0);
        for (int b = 0; b < kChangesSettle; ++b)
            renderOne();
        auto const settled = master();
        // Whatever the engine kept is dropped: the next block walks the tree afresh.
        AudioSource::graphChanged();
        auto const fresh = renderOne();
        EXPECT_EQ(after.m_nodes, fresh.m_nodes)
            << "the block after the change and a fresh walk render other nodes or layers";
        EXPECT_EQ(std::memcmp(settled.data(), master().data(), settled.size() * sizeof(float)), 0)
            << "the graph sounds otherwise after a fresh walk";
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, GraphChanges, ::testing::Values(1, 4),
                         [](auto const& testInfo) { return std::to_string(testInfo.param) + "Threads"; });

// ---- A change announced while a block renders ---------------------------------------

std::binary_semaphore g_changesRendering { 0 };
std::binary_semaphore g_changesMade { 0 };
std::atomic<bool> g_changesHold { false };

TEST_P(GraphChanges, AChangeAnnouncedWhileABlockRendersCountsFromTheNextBlock)
{
    for (int b = 0; b < 4; ++b)
        renderOne();
    // The first track holds its render until the change is made; the change needs no
    // block lock, as a pool node's layer set on the thread that prepares it.
    g_changesHold = true;
    m_tracks[0]->m_onRender = [] {
        if (!g_changesHold.exchange(false))
            return;
        g_changesRendering.release();
        g_changesMade.acquire();
    };
    Rendered during;
    std::thread device([&] { during = renderOne(); });
    g_changesRendering.acquire();
    m_mover->moveToLayer(AudioSource::procShared);
    g_changesMade.release();
    device.join();
    m_tracks[0]->m_onRender = nullptr;
    EXPECT_EQ(during.m_nodes.at("Probe 60").first, 1) << "the block under way renders it once";
    auto const next = renderOne();
    EXPECT_EQ(next.m_nodes.at("Probe 60").first, 1);
    if (GetParam() == 1)
    {
        EXPECT_EQ(next.m_nodes.at("Probe 60").second, 0) << "the next block renders it in its new layer";
    }
    AudioSource::graphChanged();
    EXPECT_EQ(renderOne().m_nodes, next.m_nodes);
}
} // namespace
