// The audio engine's block for the reference graph (a shared producer read by a
// consumer, 24 tracks under 2 groups with sends to "Returns (M)") at 64, 128 and 256
// samples with 1, 2, 4 and 8 audio threads. Reports per block: median, p99 and maximum
// time as a fraction of the real-time budget (block / sample rate), and the threading
// efficiency T1 / (n * Tn) against the one-thread median of the same block size.

#include "support/engine/EngineGraph.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/settings/AutoReinstate.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <vector>
#include "JuceBenchmarkMain.h"

namespace
{
constexpr double kRate = 48000.0;

/*  A track with a fixed amount of DSP per sample (a one-pole filter chain), standing in
    for an instrument, so that threads have something to share.
*/
class BusyTrack : public engine_graph::ToneSource
{
public:
    using ToneSource::ToneSource;

    bool processNextAudioBlock(InputBuffer const* input) override
    {
        ToneSource::processNextAudioBlock(input);
        auto& buffer = getOutputBuffer();
        for (int c = 0; c < 2; ++c)
        {
            float* data = buffer.getWritePointer(c);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                float x = data[i];
                for (int k = 0; k < kStages; ++k)
                {
                    m_state[c][k] += 0.05f * (x - m_state[c][k]);
                    x = m_state[c][k];
                }
                data[i] = x;
            }
        }
        return true;
    }

    static constexpr int kStages = 24;
    float m_state[2][kStages] {};
};

std::map<int, double> oneThreadMedian_S;

void BM_EngineBlock(benchmark::State& state)
{
    int const blockSize = static_cast<int>(state.range(0));
    int const threads = static_cast<int>(state.range(1));
    vantelo::Settings::AutoReinstate threadCount(vantelo::AudioEngine::kOptionThreadsCount, threads);
    vantelo::Settings::AutoReinstate layers(vantelo::AudioEngine::kOptionLayers, 7);

    vantelo::AudioEngine engine;
    engine_graph::Graph graph(engine);
    // Swap the plain tracks for busy ones with the same routing.
    std::vector<std::unique_ptr<BusyTrack>> busy;
    for (auto& track : graph.tracks)
    {
        auto* parent = track->getAudioParent();
        auto replacement = std::make_unique<BusyTrack>(track->m_id, vantelo::AudioSource::procSources);
        replacement->setGain(track->getGain(), false);
        for (auto const& send : track->getSends())
            replacement->send(send->m_pReturn, send->m_level);
        track->setAudioParent(nullptr, -1);
        replacement->setAudioParent(parent, -1);
        busy.push_back(std::move(replacement));
    }
    engine.prepareToPlay(blockSize, kRate);
    int const running = static_cast<int>(engine.audioThreads().size());

    for (int i = 0; i < 200; ++i)
        engine.createNextAudioBlock(nullptr);

    std::vector<double> times;
    times.reserve(1 << 16);
    for (auto _ : state)
    {
        auto const start = std::chrono::steady_clock::now();
        engine.createNextAudioBlock(nullptr);
        auto const end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double>(end - start).count());
    }
    engine.releaseResources();
    busy.clear();

    std::sort(times.begin(), times.end());
    double const budget = blockSize / kRate;
    double const median = times[times.size() / 2];
    double const p99 = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    double const maximum = times.back();
    if (running == 1)
        oneThreadMedian_S[blockSize] = median;

    state.counters["threads"] = running;
    state.counters["median/budget"] = median / budget;
    state.counters["p99/budget"] = p99 / budget;
    state.counters["max/budget"] = maximum / budget;
    auto const t1 = oneThreadMedian_S.find(blockSize);
    if (t1 != oneThreadMedian_S.end())
        state.counters["efficiency"] = t1->second / (running * median);
}

// One-thread runs come first for each block size: they are the efficiency baseline.
BENCHMARK(BM_EngineBlock)
    ->ArgNames({ "block", "threads" })
    ->ArgsProduct({ { 64, 128, 256 }, { 1, 2, 4, 8 } })
    ->Iterations(3000)
    ->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithJuce(argc, argv);
}
