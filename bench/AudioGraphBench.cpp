// Rendering of the audio-source tree: 16, 64 and 256 leaves in groups of 16, each leaf
// a test instrument with 0 or 2 insert effects and 0 or 2 sends to effect returns, at
// 64, 128 and 256 samples per block, on one thread. Reports per block:
//   budget  = block time / real-time budget (block / 48 kHz); 1.0 uses all of it;
//   x_plain = block time / a plain loop making the same signals, gains and sums
//             (the overhead of the node machinery over bare vector arithmetic).

#include "support/audio/OfflineRender.h"
#include "support/audio/TestInstrument.h"

#include "vantelo/audio/Returns.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <memory>
#include <vector>
#include "JuceBenchmarkMain.h"

namespace
{
using testing_support::makeSpyInsert;
using testing_support::makeTestInstrument;
using testing_support::OfflineRender;
using testing_support::TestProcessor;
using vantelo::AudioSource;

constexpr double kRate = 48000.0;
constexpr int kGroupSize = 16;

struct Graph
{
    Graph(int leaves, int extras)
    {
        returns = AudioSource::Returns::createDefault("Returns (M)");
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
                leaf->setInstrument(makeTestInstrument(options).instrument, false);
                leaf->setGain(0.8f, false);
                leaf->setPan(0.25f);
                for (int k = 0; k < extras; ++k)
                    leaf->pushEffect(AudioSource::chainPost, makeSpyInsert().plugin);
                leaf->setAudioParent(group.get(), -1);
                nodes.push_back(std::move(leaf));
            }
            nodes.push_back(std::move(group));
        }
        returns->setAudioParent(&root, -1);
        for (auto const& node : nodes)
            if (node->getChildren().empty())
                for (int k = 0; k < extras; ++k)
                    node->send(dynamic_cast<AudioSource::Return*>(returns->getChildren()[(size_t) k]), 0.25f);
    }

    AudioSource root;
    std::unique_ptr<AudioSource::Returns> returns;
    std::vector<std::unique_ptr<AudioSource>> nodes;
};

/*  The same work without nodes: generate each leaf, scale and pan it, add it into its
    group with the sends, scale the groups into the mix, add the returns.
*/
struct PlainLoop
{
    PlainLoop(int leaves, int extras, int blockSize)
        : m_leaves(leaves), m_extras(extras), m_leaf(2, blockSize), m_render(2, blockSize), m_group(2, blockSize),
          m_mix(2, blockSize)
    {
        for (int k = 0; k < extras; ++k)
            m_returns.emplace_back(2, blockSize);
    }

    void run()
    {
        const int n = m_mix.getNumSamples();
        m_mix.clear();
        for (auto& r : m_returns)
            r.clear();
        for (int g = 0; g < m_leaves / kGroupSize; ++g)
        {
            m_group.clear();
            for (int i = 0; i < kGroupSize; ++i)
            {
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill(m_render.getWritePointer(c), 1.0f / (float) m_leaves, n);
                m_leaf.clear();
                for (int c = 0; c < 2; ++c)
                    m_leaf.addFrom(c, 0, m_render, c, 0, n);
                m_leaf.applyGain(0, 0, n, 0.8f * 0.75f);
                m_leaf.applyGain(1, 0, n, 0.8f);
                for (int k = 0; k < m_extras; ++k)
                    for (int c = 0; c < 2; ++c)
                        m_returns[(size_t) k].addFrom(c, 0, m_leaf, c, 0, n, 0.25f * 0.5f);
                for (int c = 0; c < 2; ++c)
                    m_group.addFrom(c, 0, m_leaf, c, 0, n);
            }
            for (int c = 0; c < 2; ++c)
                m_mix.addFrom(c, 0, m_group, c, 0, n, 0.5f);
        }
        for (auto& r : m_returns)
            for (int c = 0; c < 2; ++c)
                m_mix.addFrom(c, 0, r, c, 0, n);
        benchmark::DoNotOptimize(m_mix.getReadPointer(0));
    }

    int m_leaves, m_extras;
    juce::AudioBuffer<float> m_leaf, m_render, m_group, m_mix;
    std::vector<juce::AudioBuffer<float>> m_returns;
};

using Clock = std::chrono::steady_clock;

void BM_RenderTree(benchmark::State& state)
{
    const int leaves = (int) state.range(0);
    const int extras = (int) state.range(1);
    const int blockSize = (int) state.range(2);

    Graph graph(leaves, extras);
    OfflineRender render(graph.root);
    render.prepare(blockSize, kRate);
    render.renderBlocks(50); // settle ramps and load figures

    double renderSeconds = 0.0;
    int64_t blocks = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        render.renderBlock();
        renderSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++blocks;
    }

    PlainLoop plain(leaves, extras, blockSize);
    for (int i = 0; i < 50; ++i)
        plain.run();
    const auto start = Clock::now();
    for (int64_t i = 0; i < blocks; ++i)
        plain.run();
    const double plainSeconds = std::chrono::duration<double>(Clock::now() - start).count();

    const double perBlock = renderSeconds / (double) blocks;
    state.counters["budget"] = perBlock / (blockSize / kRate);
    state.counters["x_plain"] = plainSeconds > 0.0 ? renderSeconds / plainSeconds : 0.0;
    state.counters["us_block"] = perBlock * 1.0e6;
    render.release();
}

BENCHMARK(BM_RenderTree)
    ->ArgNames({ "leaves", "extras", "block" })
    ->ArgsProduct({ { 16, 64, 256 }, { 0, 2 }, { 64, 128, 256 } })
    ->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithJuce(argc, argv);
}
