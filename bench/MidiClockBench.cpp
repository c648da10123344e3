// The MIDI clock's master timer on the real clock: 10 s at 120 bpm (a tick every
// 60000 / 2880 = 20.833 ms). Reports the period fitted through all ticks (least squares)
// and its ratio to the ideal one (1.0 means no drift), the tempo error against the period
// asked for and against 120 bpm, and the p99 and maximum lateness of a tick against its
// absolute deadline, also as a share of the period. The baseline is JUCE's own
// HighResolutionTimer, which counts whole milliseconds (20 ms: 4 % fast) and measures
// each period from the previous wake-up.
#include "vantelo/midi/HighResolutionTimer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <thread>
#include <vector>
#include "JuceBenchmarkMain.h"

namespace
{
constexpr double kPeriodMs = 60000.0 / (120.0 * 24.0);
constexpr double kSeconds = 10.0;
constexpr size_t kTicks = (size_t) (kSeconds * 1000.0 / kPeriodMs);

/** Tick times of one run, in ms of the high-resolution counter. */
struct Run
{
    std::vector<double> ticks;
    std::atomic<size_t> count { 0 };
    double start = 0.0;

    Run() { ticks.resize(kTicks); }

    /** Returns false once the run is full. */
    bool tick()
    {
        size_t const i = count.load();
        if (i >= kTicks)
            return false;
        ticks[i] = juce::Time::getMillisecondCounterHiRes();
        count.store(i + 1);
        return true;
    }

    void wait() const
    {
        while (count.load() < kTicks)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    void report(benchmark::State& state, double nominalPeriodMs) const
    {
        // The period is the slope of the least-squares line through every tick (tick
        // number against time): the first and last ticks alone carry their own jitter
        // into the estimate.
        double const n = (double) kTicks;
        double const meanK = (n - 1.0) / 2.0;
        double meanT = 0.0;
        for (size_t k = 0; k < kTicks; ++k)
            meanT += ticks[k] - ticks.front();
        meanT /= n;
        double covariance = 0.0, variance = 0.0;
        for (size_t k = 0; k < kTicks; ++k)
        {
            double const dk = (double) k - meanK;
            covariance += dk * (ticks[k] - ticks.front() - meanT);
            variance += dk * dk;
        }
        double const mean = covariance / variance;
        std::vector<double> late;
        for (size_t k = 0; k < kTicks; ++k)
            late.push_back(ticks[k] - (start + (double) (k + 1) * nominalPeriodMs));
        std::sort(late.begin(), late.end());
        double const p99 = late[(size_t) ((double) late.size() * 0.99)];
        state.counters["mean_period_ms"] = mean;
        state.counters["period_ratio"] = mean / kPeriodMs;
        state.counters["tempo_error_pct"] = std::abs(mean / nominalPeriodMs - 1.0) * 100.0;
        state.counters["tempo_error_vs_120bpm_pct"] = std::abs(mean / kPeriodMs - 1.0) * 100.0;
        state.counters["p99_late_ms"] = p99;
        state.counters["max_late_ms"] = late.back();
        state.counters["p99_late_share"] = p99 / kPeriodMs;
    }
};

class ClockTimer final : public vantelo::HighResolutionTimer
{
public:
    explicit ClockTimer(Run& run) : m_run(run) {}
    ~ClockTimer() override { stopTimer(); }
    void hiResTimerCallback() override
    {
        if (!m_run.tick())
            stopTimer();
    }

private:
    Run& m_run;
};

class JuceTimer final : public juce::HighResolutionTimer
{
public:
    explicit JuceTimer(Run& run) : m_run(run) {}
    ~JuceTimer() override { stopTimer(); }
    void hiResTimerCallback() override
    {
        if (!m_run.tick())
            stopTimer();
    }

private:
    Run& m_run;
};

void BM_MidiClockTimer(benchmark::State& state)
{
    for (auto _ : state)
    {
        Run run;
        ClockTimer timer(run);
        run.start = juce::Time::getMillisecondCounterHiRes();
        timer.startTimer(kPeriodMs);
        run.wait();
        timer.stopTimer();
        run.report(state, kPeriodMs);
    }
}

void BM_JuceHighResolutionTimerBaseline(benchmark::State& state)
{
    for (auto _ : state)
    {
        Run run;
        JuceTimer timer(run);
        run.start = juce::Time::getMillisecondCounterHiRes();
        timer.startTimer((int) kPeriodMs); // JUCE takes whole milliseconds
        run.wait();
        timer.stopTimer();
        run.report(state, (double) (int) kPeriodMs);
    }
}

BENCHMARK(BM_MidiClockTimer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_JuceHighResolutionTimerBaseline)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithJuce(argc, argv);
}
