// The audio engine's block on two graphs, at 64, 128 and 256 samples with 2, 4, 6 and 8
// audio threads and the layer masks 0 and 7, each against one thread in the same run:
//   heavy: 64 leaves in 4 groups, each leaf's sound costing a calibrated ~20 us per
//          block, with a send to one of two returns;
//   light: the reference graph of the engine tests (a shared producer read by a
//          consumer, 24 cheap tracks under 2 groups with sends to "Returns (M)").
// One engine renders the graph; it is prepared in turn with one thread and with n
// threads, and each preparation renders a short slice of blocks. A row is many rounds
// (41 on the light graph, 11 on the heavy one) of one slice of each, which goes first
// alternating, so both sides of a round see the same machine load. On the heavy graph
// a plain pool (n - 1 workers and the calling thread taking the leaves' work from one
// atomic counter, then the calling thread mixing) does the same work in the same
// rounds, with n threads and alone. Each ratio is taken per round from the medians of
// its slices; a row prints the median of the rounds and, as _q1 and _q3, its quartiles:
//   median/budget, p99/budget: the n-thread engine's block time over the real-time
//          budget (block / sample rate), over every round's blocks;
//   Tn/T1: n-thread median over the one-thread median of the same graph and block;
//   efficiency: T1 / (n * Tn) of the engine; pool_efficiency the same for the pool;
//   of_pool: efficiency / pool_efficiency, the engine and the pool of the same round.
// BM_FixedCost splits the one-thread block of the light graph into a cost per block
// and a cost per sample from 64- and 512-sample blocks rendered in turn: 15 rounds of
// 200 blocks of each (which goes first alternating), one estimate per round; prints the
// median of the rounds with its quartiles.
//
// BM_SilentMaster times the master protection on a block of silence at 256 samples: at
// rest (the detector fallen to zero, the block left clear) against compressing every
// sample of the same block as it does while it sounds, 21 rounds of 2000 blocks of each
// (which goes first alternating); prints each side's median over the real-time budget
// and the median per-round ratio with its quartiles. Measured (Release, the loaded
// 15-core machine): compressing 6.2e-4 of the budget (3.3 us a block), at rest 9.2e-7.
//
// BM_LoudMaster times the master protection on hot blocks at 256 samples (a sine 12 dB
// over full scale with noise): the whole protection against the compressor and make-up
// alone, 21 rounds of 2000 blocks of each (which goes first alternating); prints each
// side's median over the real-time budget, the ceiling's share of the budget and the
// median per-round ratio with its quartiles. Measured (Release, the loaded 15-core
// machine): the whole protection 1.7e-3 of the budget, the compressor alone 1.0e-3, the
// ceiling 7.0e-4 (3.7 us a block), 1.6 times the compressor alone.
//
// With --dump file it only renders both graphs with 1, 2 and 4 threads at 64 and 512
// samples and writes the engine's output as raw floats into file, for comparing the
// output of two builds byte for byte (the light graph's sums are exact in any order).
// With --render block n it only renders n blocks of the light graph on one thread, for
// an instruction counter (valgrind --tool=callgrind): two sizes give the cost per block.
#include "support/engine/EngineGraph.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/audio/MasterProtection.h"
#include "vantelo/settings/AutoReinstate.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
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

    bool processNextAudioBlock(InputBuffer const* input) noexcept override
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

constexpr int kLightRounds = 41;
constexpr int kLightSliceBlocks = 200;
constexpr int kHeavyRounds = 11;
constexpr int kHeavySliceBlocks = 100;
constexpr int kWarmBlocks = 50;

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double percentile99(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[std::min(times.size() - 1, times.size() * 99 / 100)];
}

/** The engine prepared with a thread count and layer mask; renders timed slices. */
struct EngineSide
{
    vantelo::AudioEngine& engine;
    int blockSize;
    int mask;

    /** Prepares with `threads` and appends the time of each of `blocks` blocks. */
    int slice(int threads, int blocks, std::vector<double>& times)
    {
        {
            vantelo::Settings::AutoReinstate threadCount(vantelo::AudioEngine::kOptionThreadsCount, threads);
            vantelo::Settings::AutoReinstate layers(vantelo::AudioEngine::kOptionLayers, mask);
            engine.prepareToPlay(blockSize, kRate);
        }
        for (int i = 0; i < kWarmBlocks; ++i)
            engine.createNextAudioBlock(nullptr);
        for (int i = 0; i < blocks; ++i)
        {
            auto const start = Clock::now();
            engine.createNextAudioBlock(nullptr);
            times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
        int const running = static_cast<int>(engine.audioThreads().size());
        engine.releaseResources();
        return running;
    }
};

/*  The heavy graph's work without the engine: each of 64 leaves spins as a HeavyLeaf
    and writes the same tone into its own buffer, taken by n threads from one atomic
    counter; the calling thread then sums the leaves into their groups and the groups
    into the output. The workers sleep between blocks (atomic wait).
*/
class PlainPool
{
public:
    PlainPool(int threads, int blockSize) : m_blockSize(blockSize), m_rounds(calibratedRounds())
    {
        for (int t = 0; t < kHeavyLeaves; ++t)
            m_leaves.emplace_back(2, blockSize);
        for (int g = 0; g < 4; ++g)
            m_groups.emplace_back(2, blockSize);
        m_out.setSize(2, blockSize);
        m_sinks.assign(kHeavyLeaves, 0.5f);
        for (int k = 1; k < threads; ++k)
            m_workers.emplace_back([this] { work(); });
    }

    ~PlainPool()
    {
        m_exit.store(true);
        m_generation.fetch_add(1);
        m_generation.notify_all();
        for (auto& worker : m_workers)
            worker.join();
    }

    void block()
    {
        m_next.store(0, std::memory_order_relaxed);
        m_done.store(0, std::memory_order_relaxed);
        m_generation.fetch_add(1, std::memory_order_release);
        m_generation.notify_all();
        takeJobs();
        while (m_done.load(std::memory_order_acquire) < kHeavyLeaves)
            std::this_thread::yield();
        for (int g = 0; g < 4; ++g)
        {
            m_groups[(size_t) g].clear();
            for (int t = g; t < kHeavyLeaves; t += 4)
                for (int c = 0; c < 2; ++c)
                    m_groups[(size_t) g].addFrom(c, 0, m_leaves[(size_t) t], c, 0, m_blockSize, 0.25f);
        }
        m_out.clear();
        for (auto const& group : m_groups)
            for (int c = 0; c < 2; ++c)
                m_out.addFrom(c, 0, group, c, 0, m_blockSize);
        ++m_block;
        benchmark::DoNotOptimize(m_out.getReadPointer(0));
    }

private:
    void takeJobs()
    {
        for (int t = m_next.fetch_add(1, std::memory_order_acq_rel); t < kHeavyLeaves;
             t = m_next.fetch_add(1, std::memory_order_acq_rel))
        {
            m_sinks[(size_t) t] = spin(m_rounds, m_sinks[(size_t) t]);
            auto& buffer = m_leaves[(size_t) t];
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < m_blockSize; ++i)
                    buffer.setSample(c, i, engine_graph::ToneSource::sample(t, m_block, i, c));
            m_done.fetch_add(1, std::memory_order_acq_rel);
        }
    }

    void work()
    {
        uint64_t seen = 0;
        for (;;)
        {
            m_generation.wait(seen, std::memory_order_acquire);
            seen = m_generation.load(std::memory_order_acquire);
            if (m_exit.load())
                return;
            takeJobs();
        }
    }

    int m_blockSize;
    int m_rounds;
    int64_t m_block = 0;
    std::vector<juce::AudioBuffer<float>> m_leaves, m_groups;
    juce::AudioBuffer<float> m_out;
    std::vector<float> m_sinks;
    std::atomic<uint64_t> m_generation { 0 };
    std::atomic<int> m_next { 0 };
    std::atomic<int> m_done { 0 };
    std::atomic<bool> m_exit { false };
    std::vector<std::thread> m_workers;
};

void poolSlice(PlainPool& pool, int blocks, std::vector<double>& times)
{
    for (int i = 0; i < kWarmBlocks; ++i)
        pool.block();
    for (int i = 0; i < blocks; ++i)
    {
        auto const start = Clock::now();
        pool.block();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

/** The value a quarter, half and three quarters of the way through `values` (sorted here). */
struct Quartiles
{
    double q1 = 0.0, median = 0.0, q3 = 0.0;

    explicit Quartiles(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        q1 = values[values.size() / 4];
        median = values[values.size() / 2];
        q3 = values[values.size() * 3 / 4];
    }
};

/*  One row: many short rounds, each timing the engine with one thread and with n
    threads on the same graph one right after the other (which goes first alternating),
    and on the heavy graph the plain pool alone and with n threads in the same round.
    Every figure comparing two sides is taken per round and the rows print the median
    of the rounds with its quartiles, so a load change on the machine moves the rounds
    it falls in, not the row.
*/
template <typename Graph>
void measure(benchmark::State& state, int kind, int blockSize, int threads, int mask)
{
    vantelo::AudioEngine engine;
    Graph graph(engine);
    EngineSide side { engine, blockSize, mask };

    // The heavy graph's one-thread slice costs about 1.3 ms a block: fewer, shorter rounds.
    int const rounds = kind == heavy ? kHeavyRounds : kLightRounds;
    int const blocks = kind == heavy ? kHeavySliceBlocks : kLightSliceBlocks;
    std::vector<double> allOne, allMany, ratios, ofPool, efficiencies, poolEfficiencies;
    int running = 0;
    for (auto _ : state)
    {
        for (int round = 0; round < rounds; ++round)
        {
            std::vector<double> one, many, poolOne, poolMany;
            bool const oneFirst = (round & 1) == 0;
            for (int turn = 0; turn < 2; ++turn)
            {
                if ((turn == 0) == oneFirst)
                    side.slice(1, blocks, one);
                else
                    running = side.slice(threads, blocks, many);
            }
            double const t1 = median(one), tn = median(many);
            ratios.push_back(tn / t1);
            efficiencies.push_back(t1 / (running * tn));
            allOne.insert(allOne.end(), one.begin(), one.end());
            allMany.insert(allMany.end(), many.begin(), many.end());
            if (kind == heavy)
            {
                for (int turn = 0; turn < 2; ++turn)
                {
                    PlainPool pool((turn == 0) == oneFirst ? 1 : running, blockSize);
                    poolSlice(pool, blocks, (turn == 0) == oneFirst ? poolOne : poolMany);
                }
                double const poolEfficiency = median(poolOne) / (running * median(poolMany));
                poolEfficiencies.push_back(poolEfficiency);
                ofPool.push_back(efficiencies.back() / poolEfficiency);
            }
        }
    }

    double const budget = blockSize / kRate;
    Quartiles const ratio(ratios);
    state.counters["threads"] = running;
    state.counters["rounds"] = rounds;
    state.counters["median/budget"] = median(allMany) / budget;
    state.counters["p99/budget"] = percentile99(allMany) / budget;
    state.counters["T1/budget"] = median(allOne) / budget;
    state.counters["Tn/T1"] = ratio.median;
    state.counters["Tn/T1_q1"] = ratio.q1;
    state.counters["Tn/T1_q3"] = ratio.q3;
    state.counters["efficiency"] = Quartiles(efficiencies).median;
    if (kind == heavy)
    {
        Quartiles const share(ofPool);
        state.counters["pool_efficiency"] = Quartiles(poolEfficiencies).median;
        state.counters["of_pool"] = share.median;
        state.counters["of_pool_q1"] = share.q1;
        state.counters["of_pool_q3"] = share.q3;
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

BENCHMARK(BM_EngineBlock)
    ->ArgNames({ "light", "block", "mask", "threads" })
    ->ArgsProduct({ { heavy, light }, { 64, 128, 256 }, { 0, 7 }, { 2, 4, 6, 8 } })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

/*  The one-thread block of the light graph at 64 and 512 samples, prepared in turn: the
    cost paid per block whatever its length, and per sample, from the two medians.
*/
void BM_FixedCost(benchmark::State& state)
{
    // Many short rounds, 64 then 512 samples in each, and one estimate per round: a load
    // change on the machine moves the rounds it falls in, not the median of all of them.
    constexpr int kFixedRounds = 15;
    constexpr int kFixedSliceBlocks = 200;
    vantelo::AudioEngine engine;
    engine_graph::Graph graph(engine);
    std::vector<double> perBlock, perSample, ratio;
    for (auto _ : state)
    {
        for (int round = 0; round < kFixedRounds; ++round)
        {
            std::vector<double> small, large;
            bool const smallFirst = (round & 1) == 0;
            for (int side = 0; side < 2; ++side)
            {
                if ((side == 0) == smallFirst)
                    EngineSide { engine, 64, 7 }.slice(1, kFixedSliceBlocks, small);
                else
                    EngineSide { engine, 512, 7 }.slice(1, kFixedSliceBlocks, large);
            }
            double const t64 = median(small), t512 = median(large);
            double const sample = (t512 - t64) / (512 - 64);
            perSample.push_back(sample);
            perBlock.push_back(t64 - 64 * sample);
            // CPU per second of audio of a 64-sample block over that of a 512-sample block.
            ratio.push_back((t64 / 64) / (t512 / 512));
        }
    }
    std::sort(perBlock.begin(), perBlock.end());
    state.counters["us_per_block"] = median(perBlock) * 1.0e6;
    state.counters["us_per_block_q1"] = perBlock[perBlock.size() / 4] * 1.0e6;
    state.counters["us_per_block_q3"] = perBlock[perBlock.size() * 3 / 4] * 1.0e6;
    state.counters["us_per_sample"] = median(perSample) * 1.0e6;
    state.counters["x64_vs_512"] = median(ratio);
}

BENCHMARK(BM_FixedCost)->Iterations(1)->Unit(benchmark::kMillisecond);

/*  The master protection on silence: one side leaves a clear block to a protection at
    rest, the other compresses every sample of a block of zeros with the same compressor
    and make-up, as the protection does for a block that sounds.
*/
void BM_SilentMaster(benchmark::State& state)
{
    constexpr int kSilentRounds = 21;
    constexpr int kSilentBlocks = 2000;
    constexpr int kSilentBlock = 256;
    juce::XmlElement const element("L"); // no attributes: the defaults
    vantelo::MasterProtection protection;
    protection.setup(&element, kRate, kSilentBlock);
    juce::dsp::Compressor<float> compressor;
    compressor.setThreshold(vantelo::MasterProtection::kDefaultThreshold);
    compressor.setRatio(vantelo::MasterProtection::kDefaultRatio);
    compressor.setAttack(vantelo::MasterProtection::kDefaultAttack);
    compressor.setRelease(vantelo::MasterProtection::kDefaultRelease);
    compressor.prepare({ kRate, static_cast<juce::uint32>(kSilentBlock), 2 });
    float const makeUp = vantelo::MasterProtection::decibelsToGain(vantelo::MasterProtection::kDefaultMakeUp);
    juce::AudioBuffer<float> buffer(2, kSilentBlock);
    buffer.clear();

    auto const atRest = [&] {
        auto const start = Clock::now();
        for (int b = 0; b < kSilentBlocks; ++b)
        {
            buffer.clear();
            protection.process(buffer);
            benchmark::DoNotOptimize(buffer.getReadPointer(0));
        }
        return std::chrono::duration<double>(Clock::now() - start).count() / kSilentBlocks;
    };
    auto const compressing = [&] {
        auto const start = Clock::now();
        for (int b = 0; b < kSilentBlocks; ++b)
        {
            buffer.clear();
            for (int c = 0; c < 2; ++c)
            {
                float* data = buffer.getWritePointer(c);
                for (int i = 0; i < kSilentBlock; ++i)
                    data[i] = compressor.processSample(c, data[i]);
                juce::FloatVectorOperations::multiply(data, makeUp, kSilentBlock);
            }
            benchmark::DoNotOptimize(buffer.getReadPointer(0));
        }
        return std::chrono::duration<double>(Clock::now() - start).count() / kSilentBlocks;
    };

    std::vector<double> rest, full, ratio;
    for (auto _ : state)
    {
        for (int round = 0; round < kSilentRounds; ++round)
        {
            double a = 0.0, b = 0.0;
            if ((round & 1) == 0)
            {
                a = atRest();
                b = compressing();
            }
            else
            {
                b = compressing();
                a = atRest();
            }
            rest.push_back(a);
            full.push_back(b);
            ratio.push_back(a / b);
        }
    }
    double const budget = kSilentBlock / kRate;
    Quartiles const share(ratio);
    state.counters["at_rest/budget"] = median(rest) / budget;
    state.counters["compressing/budget"] = median(full) / budget;
    state.counters["rest/compressing"] = share.median;
    state.counters["rest/compressing_q1"] = share.q1;
    state.counters["rest/compressing_q3"] = share.q3;
    state.counters["at_rest"] = protection.isAtRest() ? 1.0 : 0.0;
}

BENCHMARK(BM_SilentMaster)->Iterations(1)->Unit(benchmark::kMillisecond);

/*  The master protection on a hot block (a sine 12 dB over full scale with noise on top)
    at 256 samples: the whole protection (compressor, ceiling, make-up) against the
    compressor and make-up alone, as the protection was before its ceiling, on the same
    blocks in the same rounds (which goes first alternating). Prints each side's median
    over the real-time budget, the ceiling's own share of the budget (the difference of
    the medians) and the median per-round ratio with its quartiles.
*/
void BM_LoudMaster(benchmark::State& state)
{
    constexpr int kLoudRounds = 21;
    constexpr int kLoudBlocks = 2000;
    constexpr int kLoudBlock = 256;
    juce::XmlElement const element("L"); // no attributes: the defaults
    vantelo::MasterProtection protection;
    protection.setup(&element, kRate, kLoudBlock);
    juce::dsp::Compressor<float> compressor;
    compressor.setThreshold(vantelo::MasterProtection::kDefaultThreshold);
    compressor.setRatio(vantelo::MasterProtection::kDefaultRatio);
    compressor.setAttack(vantelo::MasterProtection::kDefaultAttack);
    compressor.setRelease(vantelo::MasterProtection::kDefaultRelease);
    compressor.prepare({ kRate, static_cast<juce::uint32>(kLoudBlock), 2 });
    float const makeUp = vantelo::MasterProtection::decibelsToGain(vantelo::MasterProtection::kDefaultMakeUp);

    // A second of hot input, played block after block from the start again.
    constexpr int kSourceBlocks = 188;
    juce::AudioBuffer<float> source(2, kSourceBlocks * kLoudBlock);
    juce::Random random(3);
    for (int i = 0; i < source.getNumSamples(); ++i)
    {
        auto const sine =
            3.98f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * 220.0 * i / kRate));
        source.setSample(0, i, sine + 0.5f * (random.nextFloat() - 0.5f));
        source.setSample(1, i, -0.7f * sine + 0.5f * (random.nextFloat() - 0.5f));
    }
    juce::AudioBuffer<float> buffer(2, kLoudBlock);
    auto const load = [&](int b) {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, source, c, (b % kSourceBlocks) * kLoudBlock, kLoudBlock);
    };

    auto const whole = [&] {
        double spent = 0.0;
        for (int b = 0; b < kLoudBlocks; ++b)
        {
            load(b);
            auto const start = Clock::now();
            protection.process(buffer);
            spent += std::chrono::duration<double>(Clock::now() - start).count();
            benchmark::DoNotOptimize(buffer.getReadPointer(0));
        }
        return spent / kLoudBlocks;
    };
    auto const compressorOnly = [&] {
        double spent = 0.0;
        for (int b = 0; b < kLoudBlocks; ++b)
        {
            load(b);
            auto const start = Clock::now();
            for (int c = 0; c < 2; ++c)
            {
                float* data = buffer.getWritePointer(c);
                for (int i = 0; i < kLoudBlock; ++i)
                    data[i] = compressor.processSample(c, data[i]);
                juce::FloatVectorOperations::multiply(data, makeUp, kLoudBlock);
            }
            spent += std::chrono::duration<double>(Clock::now() - start).count();
            benchmark::DoNotOptimize(buffer.getReadPointer(0));
        }
        return spent / kLoudBlocks;
    };

    std::vector<double> withCeiling, without, ratio;
    float peak = 0.0f;
    for (auto _ : state)
    {
        for (int round = 0; round < kLoudRounds; ++round)
        {
            double a = 0.0, b = 0.0;
            if ((round & 1) == 0)
            {
                a = whole();
                peak = std::max(peak, buffer.getMagnitude(0, kLoudBlock));
                b = compressorOnly();
            }
            else
            {
                b = compressorOnly();
                a = whole();
                peak = std::max(peak, buffer.getMagnitude(0, kLoudBlock));
            }
            withCeiling.push_back(a);
            without.push_back(b);
            ratio.push_back(a / b);
        }
    }
    double const budget = kLoudBlock / kRate;
    Quartiles const share(ratio);
    state.counters["protection/budget"] = median(withCeiling) / budget;
    state.counters["compressor_only/budget"] = median(without) / budget;
    state.counters["ceiling/budget"] = (median(withCeiling) - median(without)) / budget;
    state.counters["protection/compressor"] = share.median;
    state.counters["protection/compressor_q1"] = share.q1;
    state.counters["protection/compressor_q3"] = share.q3;
    state.counters["latency_samples"] = protection.latencySamples();
    state.counters["peak_of_last_blocks"] = peak;
}

BENCHMARK(BM_LoudMaster)->Iterations(1)->Unit(benchmark::kMillisecond);

template <typename Graph>
void dumpGraph(std::FILE* file)
{
    vantelo::AudioEngine engine;
    Graph graph(engine);
    for (int threads : { 1, 2, 4 })
        for (int blockSize : { 64, 512 })
        {
            {
                vantelo::Settings::AutoReinstate threadCount(vantelo::AudioEngine::kOptionThreadsCount, threads);
                vantelo::Settings::AutoReinstate layers(vantelo::AudioEngine::kOptionLayers, 7);
                engine.prepareToPlay(blockSize, kRate);
            }
            for (int b = 0; b < 200; ++b)
            {
                engine.createNextAudioBlock(nullptr);
                auto const& out = engine.getOutputBuffer();
                for (int c = 0; c < 2; ++c)
                    std::fwrite(out.getReadPointer(c), sizeof(float), (size_t) blockSize, file);
            }
            engine.releaseResources();
        }
}

int dumpAll(char const* path)
{
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return 1;
    dumpGraph<engine_graph::Graph>(file);
    dumpGraph<HeavyGraph>(file);
    return std::fclose(file) == 0 ? 0 : 1;
}

int renderLight(int blockSize, int blocks)
{
    vantelo::AudioEngine engine;
    engine_graph::Graph graph(engine);
    {
        vantelo::Settings::AutoReinstate threadCount(vantelo::AudioEngine::kOptionThreadsCount, 1);
        vantelo::Settings::AutoReinstate layers(vantelo::AudioEngine::kOptionLayers, 7);
        engine.prepareToPlay(blockSize, kRate);
    }
    for (int b = 0; b < blocks; ++b)
        engine.createNextAudioBlock(nullptr);
    engine.releaseResources();
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--render") == 0)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        return renderLight(std::atoi(argv[2]), std::atoi(argv[3]));
    }
    if (argc == 3 && std::strcmp(argv[1], "--dump") == 0)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        return dumpAll(argv[2]);
    }
    return runBenchmarksWithJuce(argc, argv);
}
