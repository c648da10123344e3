// Rendering of the audio-source tree against a plain loop doing the same per-node work:
// 16, 64 and 256 leaves in groups of 16, each leaf a test instrument with 2 sends to
// effect returns, with 0 or 2 insert effects, at 64, 128 and 256 samples per block, on
// one thread. Reports per block:
//   budget  = block time / real-time budget (block / 48 kHz); 1.0 uses all of it;
//   x_plain = block time / the equal-work loop's (the overhead of the node machinery).
// The loop does, for every leaf, group, return and the root, what a node must do: time
// itself (one clock read each, in a run, as the renderers time their nodes), clear, take the MIDI queue and render the instrument (the same test
// instrument) into its output, run the inserts (the same spy inserts) when the case has them, follow
// the alive and gain ramps and the pan, add into the parent and the sends into the
// returns, and meter the peak.
//
// With --dump file it only renders the graph of every size in the table (with distinct
// gains and pans, and gain ramps, a mute, a solo, a bypass and a fade on the way) and
// writes the root's output and every node's meter levels, block by block, as raw floats
// into file, for comparing the output of two builds byte for byte.

#include "support/audio/OfflineRender.h"
#include "support/audio/TestInstrument.h"

#include "kormi/audio/LoadMeasurement.h"
#include "kormi/audio/MeasurementRun.h"
#include "vantelo/audio/Returns.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>
#include "JuceBenchmarkMain.h"

namespace
{
using testing_support::makeSpyInsert;
using testing_support::makeTestInstrument;
using testing_support::OfflineRender;
using testing_support::SpyProcessor;
using testing_support::TestProcessor;
using vantelo::AudioSource;

constexpr double kRate = 48000.0;
constexpr int kGroupSize = 16;
constexpr int kSends = 2;

struct Graph
{
    Graph(int leaves, int inserts, TestProcessor::Wave wave = TestProcessor::Wave::dc)
    {
        // Returns without effects: their inserts would be work the loop does not do.
        returns = std::make_unique<AudioSource::Returns>();
        returns->setName("Returns (M)");
        for (int k = 0; k < kSends; ++k)
        {
            auto ret = std::make_unique<AudioSource::Return>();
            ret->setAudioParent(returns.get(), -1);
            returnNodes.push_back(std::move(ret));
        }
        for (int g = 0; g < leaves / kGroupSize; ++g)
        {
            auto group = std::make_unique<AudioSource>();
            group->setGain(0.5f, false);
            group->setAudioParent(&root, -1);
            for (int i = 0; i < kGroupSize; ++i)
            {
                auto leaf = std::make_unique<AudioSource>();
                TestProcessor::Options options;
                options.level = 1.0f / (float) leaves;
                options.wave = wave;
                leaf->setInstrument(makeTestInstrument(options).instrument, false);
                leaf->setGain(0.8f, false);
                leaf->setPan(0.25f);
                for (int k = 0; k < inserts; ++k)
                    leaf->pushEffect(AudioSource::chainPost, makeSpyInsert().plugin);
                leaf->setAudioParent(group.get(), -1);
                nodes.push_back(std::move(leaf));
            }
            nodes.push_back(std::move(group));
        }
        returns->setAudioParent(&root, -1);
        for (auto const& node : nodes)
            if (node->getChildren().empty())
                for (int k = 0; k < kSends; ++k)
                    node->send(returnNodes[(size_t) k].get(), 0.25f);
    }

    ~Graph()
    {
        nodes.clear();
        returnNodes.clear();
    }

    AudioSource root;
    std::unique_ptr<AudioSource::Returns> returns;
    std::vector<std::unique_ptr<AudioSource::Return>> returnNodes;
    std::vector<std::unique_ptr<AudioSource>> nodes;
};

using Clock = kormi::audio::LoadMeasurement;

/** A node's own bookkeeping in the plain loop: output, load figure, ramps, peak. */
struct PlainNode
{
    explicit PlainNode(int blockSize) : out(2, blockSize) {}

    juce::AudioBuffer<float> out;
    kormi::audio::LoadFigure load;
    float alive = 1.0f, gain = 1.0f;
    std::atomic<float> peak[2] {};

    void begin() { out.clear(); }
    void add(PlainNode const& child, float level = 1.0f)
    {
        for (int c = 0; c < 2; ++c)
            out.addFrom(c, 0, child.out, c, 0, out.getNumSamples(), level);
    }
    void finish(float left, float right)
    {
        int const n = out.getNumSamples();
        if (alive != 1.0f)
            out.applyGain(alive);
        if (left != 1.0f)
            out.applyGain(0, 0, n, left);
        if (right != 1.0f)
            out.applyGain(1, 0, n, right);
        for (int c = 0; c < 2; ++c)
        {
            auto const range = juce::FloatVectorOperations::findMinAndMax(out.getReadPointer(c), n);
            float const magnitude = juce::jmax(std::abs(range.getStart()), std::abs(range.getEnd()));
            if (magnitude > peak[c].load(std::memory_order_relaxed))
                peak[c].store(magnitude, std::memory_order_relaxed);
        }
    }
};

struct PlainLoop
{
    PlainLoop(int leaves, int inserts, int blockSize) : m_blockSize(blockSize), m_mix(blockSize)
    {
        for (int g = 0; g < leaves / kGroupSize; ++g)
            m_groups.push_back(std::make_unique<PlainNode>(blockSize));
        for (int i = 0; i < leaves; ++i)
        {
            m_leaves.push_back(std::make_unique<PlainNode>(blockSize));
            TestProcessor::Options options;
            options.level = 1.0f / (float) leaves;
            m_instruments.push_back(std::make_unique<TestProcessor>(options));
            m_instruments.back()->prepareToPlay(kRate, blockSize);
            for (int k = 0; k < inserts; ++k)
            {
                m_inserts.push_back(std::make_unique<SpyProcessor>(SpyProcessor::Options {}));
                m_inserts.back()->prepareToPlay(kRate, blockSize);
            }
        }
        m_insertsPerLeaf = inserts;
        for (int k = 0; k < kSends; ++k)
            m_returns.push_back(std::make_unique<PlainNode>(blockSize));
        m_returnsBus = std::make_unique<PlainNode>(blockSize);
    }

    /** Times a node's work as the renderers do: one after the other, in a run. */
    template <typename Work>
    static void timed(PlainNode& node, Work&& work)
    {
        Clock measurement(node.load);
        work();
    }

    void run()
    {
        kormi::audio::MeasurementRun const timing;
        for (auto& r : m_returns)
            r->out.clear();
        for (size_t g = 0; g < m_groups.size(); ++g)
        {
            for (size_t i = g * kGroupSize; i < (g + 1) * kGroupSize; ++i)
            {
                auto& leaf = *m_leaves[i];
                timed(leaf, [&] {
                    leaf.begin();
                    m_midi.clear();
                    m_instruments[i]->processBlock(leaf.out, m_midi);
                    for (int k = 0; k < m_insertsPerLeaf; ++k)
                        m_inserts[i * (size_t) m_insertsPerLeaf + (size_t) k]->processBlock(leaf.out, m_midi);
                    leaf.finish(0.8f * 0.75f, 0.8f);
                    for (auto& r : m_returns)
                        r->add(leaf, 0.25f * 0.5f);
                });
            }
            auto& group = *m_groups[g];
            timed(group, [&] {
                group.begin();
                for (size_t i = g * kGroupSize; i < (g + 1) * kGroupSize; ++i)
                    group.add(*m_leaves[i]);
                group.finish(0.5f, 0.5f);
            });
        }
        for (auto& r : m_returns)
            timed(*r, [&] { r->finish(1.0f, 1.0f); });
        timed(*m_returnsBus, [&] {
            m_returnsBus->begin();
            for (auto& r : m_returns)
                m_returnsBus->add(*r);
            m_returnsBus->finish(1.0f, 1.0f);
        });
        timed(m_mix, [&] {
            m_mix.begin();
            for (auto& g : m_groups)
                m_mix.add(*g);
            m_mix.add(*m_returnsBus);
            m_mix.finish(1.0f, 1.0f);
        });
        benchmark::DoNotOptimize(m_mix.out.getReadPointer(0));
    }

    int m_blockSize;
    int m_insertsPerLeaf = 0;
    juce::MidiBuffer m_midi;
    std::vector<std::unique_ptr<PlainNode>> m_leaves, m_groups, m_returns;
    std::unique_ptr<PlainNode> m_returnsBus;
    PlainNode m_mix;
    std::vector<std::unique_ptr<TestProcessor>> m_instruments;
    std::vector<std::unique_ptr<SpyProcessor>> m_inserts;
};

using WallClock = std::chrono::steady_clock;

void BM_RenderTree(benchmark::State& state)
{
    const int leaves = (int) state.range(0);
    const int inserts = (int) state.range(1);
    const int blockSize = (int) state.range(2);

    Graph graph(leaves, inserts);
    OfflineRender render(graph.root);
    render.prepare(blockSize, kRate);
    render.renderBlocks(50); // settle ramps and load figures

    PlainLoop plain(leaves, inserts, blockSize);
    for (int i = 0; i < 50; ++i)
        plain.run();

    // Alternate the two in slices, so that both see the same machine load.
    double renderSeconds = 0.0, plainSeconds = 0.0;
    int64_t blocks = 0;
    constexpr int kSlice = 16;
    for (auto _ : state)
    {
        auto start = WallClock::now();
        for (int i = 0; i < kSlice; ++i)
            render.renderBlock();
        renderSeconds += std::chrono::duration<double>(WallClock::now() - start).count();
        start = WallClock::now();
        for (int i = 0; i < kSlice; ++i)
            plain.run();
        plainSeconds += std::chrono::duration<double>(WallClock::now() - start).count();
        blocks += kSlice;
    }

    const double perBlock = renderSeconds / (double) blocks;
    state.counters["budget"] = perBlock / (blockSize / kRate);
    state.counters["x_plain"] = plainSeconds > 0.0 ? renderSeconds / plainSeconds : 0.0;
    state.counters["us_block"] = perBlock * 1.0e6;
    state.counters["us_plain"] = plainSeconds / (double) blocks * 1.0e6;
    render.release();
}

BENCHMARK(BM_RenderTree)
    ->ArgNames({ "leaves", "inserts", "block" })
    ->ArgsProduct({ { 16, 64, 256 }, { 0, 2 }, { 64, 128, 256 } })
    ->Unit(benchmark::kMicrosecond);

constexpr int kDumpBlocks = 120;

/** One graph of the table rendered through changes of its mixer settings into file. */
void dumpGraph(std::FILE* file, int leaves, int inserts, int blockSize)
{
    Graph graph(leaves, inserts, TestProcessor::Wave::sine);
    std::vector<AudioSource*> leafNodes, groupNodes;
    for (auto const& node : graph.nodes)
        (node->getChildren().empty() ? leafNodes : groupNodes).push_back(node.get());
    for (size_t i = 0; i < leafNodes.size(); ++i)
    {
        leafNodes[i]->setGain(0.25f + 0.75f * (float) ((i * 7) % 13) / 13.0f, false);
        leafNodes[i]->setPan(-1.0f + 2.0f * (float) ((i * 5) % 11) / 10.0f);
    }
    OfflineRender render(graph.root);
    render.prepare(blockSize, kRate);
    auto write = [&](juce::AudioBuffer<float> const& out) {
        for (int c = 0; c < 2; ++c)
        {
            if (out.hasBeenCleared())
            {
                std::vector<float> zeros((size_t) blockSize, 0.0f);
                std::fwrite(zeros.data(), sizeof(float), zeros.size(), file);
            }
            else
            {
                std::fwrite(out.getReadPointer(c), sizeof(float), (size_t) blockSize, file);
            }
        }
        for (auto const& node : graph.nodes)
            for (int c = 0; c < 2; ++c)
            {
                float const level = node->levelMeter().getLevel(c);
                std::fwrite(&level, sizeof(float), 1, file);
            }
    };
    for (int b = 0; b < kDumpBlocks; ++b)
    {
        if (b == 10)
            for (size_t i = 0; i < leafNodes.size(); i += 3)
                leafNodes[i]->setGain(0.1f + (float) (i % 5) * 0.2f, true);
        if (b == 20)
            leafNodes[1]->setMute(true);
        if (b == 30)
            groupNodes[0]->setPan(-0.5f);
        if (b == 40)
            leafNodes[2]->setSolo(true, false);
        if (b == 50)
            leafNodes[2]->setSolo(false, false);
        if (b == 60)
            leafNodes[3]->setByPass(true);
        if (b == 70)
        {
            AudioSource::Fade fade;
            fade.m_mode = 2;
            fade.m_length = 8;
            fade.m_repeats = 2;
            groupNodes.back()->setFade(fade);
        }
        if (b == 80)
            leafNodes[1]->setMute(false);
        if (b == 90)
            groupNodes[0]->setGain(0.75f, true);
        write(render.renderBlock());
    }
    render.release();
}

int dumpAll(char const* path)
{
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return 1;
    for (int leaves : { 16, 64, 256 })
        for (int inserts : { 0, 2 })
            for (int blockSize : { 64, 128, 256 })
                dumpGraph(file, leaves, inserts, blockSize);
    return std::fclose(file) == 0 ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--dump") == 0)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        return dumpAll(argv[2]);
    }
    return runBenchmarksWithJuce(argc, argv);
}
