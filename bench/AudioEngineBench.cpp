// The audio engine's block on two graphs, at 64, 128 and 256 samples with 1, 2, 4 and 8
// audio threads and the layer masks 0 and 7:
//   heavy: 64 leaves in 4 groups, each leaf's sound costing a calibrated ~20 us per
//          block, with a send to one of two returns;
//   light: the reference graph of the engine tests (a shared producer read by a
//          consumer, 24 cheap tracks under 2 groups with sends to "Returns (M)").
// Reports per block: median, p99 and maximum time as a fraction of the real-time budget
// (block / sample rate); the threading efficiency T1 / (n * Tn) and the ratio Tn / T1
// against the one-thread median of the same graph, block size and mask.

#include "support/engine/EngineGraph.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/settings/AutoReinstate.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>
#include "JuceBenchmarkMain.h"

namespace
{
constexpr double kRate = 48000.0;
constexpr int kHeavyLeaves = 64;
constexpr double kHeavyCostSeconds = 20.0e-6;

using Clock = std::chrono::steady_clock;

/** A fixed chain of dependent arithmetic, `rounds` long; returns its result. */
float spin(int rounds, float seed)
{
    float x = seed;
    for (int i = 0; i < rounds; ++i)
        x = x * 0.999f + 0.001f;
    return x;
}

/** Rounds of spin() that take kHeavyCostSeconds: the best of several timings. */
int calibratedRounds()
{
    static int const rounds = [] {
        int const probe = 1 << 16;
        double best = 1.0;
        for (int k = 0; k < 20; ++k)
        {
            auto const start = Clock::now();
            benchmark::DoNotOptimize(spin(probe, 0.5f));
            best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
        }
        return std::max(1, static_cast<int>(probe * kHeavyCostSeconds / best));
    }();
    return rounds;
}

/** A leaf whose instrument stands for a real one: a fixed cost, then a tone. */
class HeavyLeaf : public engine_graph::ToneSource
{
public:
    HeavyLeaf(int id, int rounds) : ToneSource(id, vantelo::AudioSource::procSources), m_rounds(rounds) {}

    bool processNextAudioBlock(InputBuffer const* input) override
    {
        m_sink = spin(m_rounds, m_sink);
        return ToneSource::processNextAudioBlock(input);
    }

    int m_rounds;
    float m_sink = 0.5f;
};

struct HeavyGraph
{
    explicit HeavyGraph(vantelo::AudioSource& root)
    {
        returns = std::make_unique<vantelo::AudioSource::Returns>();
        returns->setName("Returns (M)");
        for (int r = 0; r < 2; ++r)
        {
            returnNodes.push_back(std::make_unique<vantelo::AudioSource::Return>());
            returnNodes.back()->setAudioParent(returns.get(), -1);
        }
        for (int g = 0; g < 4; ++g)
        {
            groups.push_back(std::make_unique<vantelo::AudioSource>());
            groups.back()->setAudioParent(&root, -1);
        }
        int const rounds = calibratedRounds();
        for (int t = 0; t < kHeavyLeaves; ++t)
        {
            auto leaf = std::make_unique<HeavyLeaf>(t, rounds);
            leaf->setGain(0.25f, false);
            leaf->setAudioParent(groups[(size_t) (t % 4)].get(), -1);
            leaf->send(returnNodes[(size_t) (t % 2)].get(), 0.25f);
            leaves.push_back(std::move(leaf));
        }
        returns->setAudioParent(&root, -1);
    }

    ~HeavyGraph()
    {
        leaves.clear();
        returnNodes.clear();
        returns.reset();
        groups.clear();
    }

    std::unique_ptr<vantelo::AudioSource::Returns> returns;
    std::vector<std::unique_ptr<vantelo::AudioSource::Return>> returnNodes;
    std::vector<std::unique_ptr<vantelo::AudioSource>> groups;
    std::vector<std::unique_ptr<HeavyLeaf>> leaves;
};

enum GraphKind
{
    heavy = 0,
    light = 1
};

std::map<std::tuple<int, int, int>, double> oneThreadMedian_S;

template <typename Graph>
void measure(benchmark::State& state, int kind, int blockSize, int threads, int mask)
{
    vantelo::Settings::AutoReinstate threadCount(vantelo::AudioEngine::kOptionThreadsCount, threads);
    vantelo::Settings::AutoReinstate layers(vantelo::AudioEngine::kOptionLayers, mask);

    vantelo::AudioEngine engine;
    Graph graph(engine);
    engine.prepareToPlay(blockSize, kRate);
    int const running = static_cast<int>(engine.audioThreads().size());

    for (int i = 0; i < 200; ++i)
        engine.createNextAudioBlock(nullptr);

    std::vector<double> times;
    times.reserve(1 << 16);
    for (auto _ : state)
    {
        auto const start = Clock::now();
        engine.createNextAudioBlock(nullptr);
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    engine.releaseResources();

    std::sort(times.begin(), times.end());
    double const budget = blockSize / kRate;
    double const median = times[times.size() / 2];
    double const p99 = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    auto const key = std::make_tuple(kind, blockSize, mask);
    if (running == 1)
        oneThreadMedian_S[key] = median;

    state.counters["threads"] = running;
    state.counters["median/budget"] = median / budget;
    state.counters["p99/budget"] = p99 / budget;
    state.counters["max/budget"] = times.back() / budget;
    auto const t1 = oneThreadMedian_S.find(key);
    if (t1 != oneThreadMedian_S.end())
    {
        state.counters["efficiency"] = t1->second / (running * median);
        state.counters["Tn/T1"] = median / t1->second;
    }
}

void BM_EngineBlock(benchmark::State& state)
{
    int const kind = static_cast<int>(state.range(0));
    int const blockSize = static_cast<int>(state.range(1));
    int const mask = static_cast<int>(state.range(2));
    int const threads = static_cast<int>(state.range(3));
    if (kind == heavy)
        measure<HeavyGraph>(state, kind, blockSize, threads, mask);
    else
        measure<engine_graph::Graph>(state, kind, blockSize, threads, mask);
}

// One-thread runs come first for each graph, block size and mask: they are the baseline.
BENCHMARK(BM_EngineBlock)
    ->ArgNames({ "light", "block", "mask", "threads" })
    ->ArgsProduct({ { heavy, light }, { 64, 128, 256 }, { 0, 7 }, { 1, 2, 4, 8 } })
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithJuce(argc, argv);
}
