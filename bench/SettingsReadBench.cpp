// Cost of reading options on the audio thread, alone and while another thread keeps
// writing them (the MIDI thread setting the tempo lock, the settings window). Each
// counter "budget_share" is the share of one 128-sample block at 48 kHz that 100 reads
// take (a sanitized Debug build reads ~1e-3, a Release build far less): options can be
// read freely in a render.
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace
{
using namespace vantelo;

constexpr double kBlockSeconds = 128.0 / 48000.0;

void reportShare(benchmark::State& state)
{
    // (time per read x 100) / block duration.
    state.counters["budget_share"] = benchmark::Counter(
        kBlockSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/** Keeps rewriting two options in place while it lives. */
class Writer
{
public:
    Writer()
        : m_thread([this] {
              int i = 0;
              while (!m_stop.load(std::memory_order_relaxed))
              {
                  Settings::AutoReinstate gain(Settings::Id::metronome_gain, 0.5 + (i & 7) * 0.01);
                  Settings::AutoReinstate lock(Settings::Id::tempo_lock, i++ & 7);
              }
          })
    {
    }
    ~Writer()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

void BM_ReadDouble(benchmark::State& state)
{
    std::unique_ptr<Writer> writer;
    if (state.range(0) != 0)
        writer = std::make_unique<Writer>();
    double sum = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(sum += Settings::getDouble(Settings::Id::metronome_gain));
    reportShare(state);
}
BENCHMARK(BM_ReadDouble)->Arg(0)->Arg(1)->ArgName("concurrent_writer");

void BM_ReadInt(benchmark::State& state)
{
    std::unique_ptr<Writer> writer;
    if (state.range(0) != 0)
        writer = std::make_unique<Writer>();
    int sum = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(sum += Settings::getInt(Settings::Id::tempo_lock));
    reportShare(state);
}
BENCHMARK(BM_ReadInt)->Arg(0)->Arg(1)->ArgName("concurrent_writer");

void BM_ReadTextCopy(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Settings::getString(Settings::Id::recordings_audio_format));
    reportShare(state);
}
BENCHMARK(BM_ReadTextCopy);
} // namespace

BENCHMARK_MAIN();
