// The MIDI output frame on the clock thread: four open outputs, each given four timed
// notes of its own and two messages sent to every output, then endFrame(). Two engines
// run side by side, frame after frame in the same loop: one whose first output's
// sender thread stays blocked inside its driver write for the whole run (a fake port
// that holds, as ALSA can), and one whose drivers return at once. Reports the clock
// thread's cost of a frame in microseconds and as a share of the block budget
// (512 samples at 48 kHz: 10.67 ms), the mean and each engine's worst frame; the goal is
// a mean under 1 % with the blocked driver.
// 500 frames a repetition keep the blocked port's queue from filling (a full queue
// drops, which would flatter the figure); the drops are reported and should be 0.
#include "support/midi/SlowMidiPorts.h"
#include "vantelo/midi/MidiEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>
#include "JuceBenchmarkMain.h"

namespace
{
constexpr double kBlockBudgetUs = 512.0 * 1e6 / 48000.0;
constexpr int kFrames = 500;

/** An engine over four outputs of a fake driver. */
struct Outputs
{
    explicit Outputs(bool blocked) : ports(vantelo::MidiTime::system(), { "A", "B", "C", "D" }), engine(ports)
    {
        for (auto const* name : { "A", "B", "C", "D" })
            devices.push_back(engine.openDevice(name));
        if (blocked)
        {
            ports.hold("A");
            engine.send(devices[0], juce::MidiMessage::noteOn(1, 1, (juce::uint8) 1), 0);
            output(0).waitUntilBlocked();
        }
    }

    ~Outputs()
    {
        ports.release("A");
        for (auto* device : devices)
            engine.closeDevice(device->output->getIdentifier());
    }

    testing_support::SlowMidiPorts::Output& output(int i)
    {
        return static_cast<testing_support::SlowMidiPorts::Output&>(*devices[(size_t) i]->output);
    }

    /** One frame as the clock thread plays it; its duration in microseconds. */
    double frame(int index)
    {
        auto const start = std::chrono::steady_clock::now();
        int const note = 36 + index % 48;
        for (int d = 0; d < 4; ++d)
            for (int n = 0; n < 4; ++n)
                engine.send(devices[(size_t) d], juce::MidiMessage::noteOn(1 + d, note + n, (juce::uint8) 100),
                            1 + 100 * n);
        engine.send(nullptr, juce::MidiMessage::controllerEvent(1, 64, 127), 50);
        engine.send(nullptr, juce::MidiMessage::noteOff(1, note), 450);
        engine.endFrame(512.0);
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }

    uint64_t dropped()
    {
        uint64_t total = 0;
        for (int i = 0; i < 4; ++i)
            total += output(i).droppedMessages();
        return total;
    }

    testing_support::SlowMidiPorts ports;
    vantelo::MidiEngine engine;
    std::vector<vantelo::MidiEngine::Device*> devices;
};

void BM_MidiOutputFrame(benchmark::State& state)
{
    for (auto _ : state)
    {
        Outputs blocked(true), free(false);
        double blockedUs = 0.0, freeUs = 0.0, worstBlockedUs = 0.0, worstFreeUs = 0.0;
        for (int f = 0; f < kFrames; ++f)
        {
            // Interleaved, the order alternating, so both meet the same machine.
            double b = 0.0, u = 0.0;
            if (f % 2 == 0)
            {
                b = blocked.frame(f);
                u = free.frame(f);
            }
            else
            {
                u = free.frame(f);
                b = blocked.frame(f);
            }
            blockedUs += b;
            freeUs += u;
            worstBlockedUs = std::max(worstBlockedUs, b);
            // A preempted frame shows in either engine: the worst free frame says how much
            // of the worst blocked one is the machine's.
            worstFreeUs = std::max(worstFreeUs, u);
        }
        state.counters["blocked_frame_us"] = blockedUs / kFrames;
        state.counters["free_frame_us"] = freeUs / kFrames;
        state.counters["blocked_budget_pct"] = 100.0 * blockedUs / kFrames / kBlockBudgetUs;
        state.counters["free_budget_pct"] = 100.0 * freeUs / kFrames / kBlockBudgetUs;
        state.counters["worst_blocked_budget_pct"] = 100.0 * worstBlockedUs / kBlockBudgetUs;
        state.counters["worst_free_budget_pct"] = 100.0 * worstFreeUs / kBlockBudgetUs;
        state.counters["blocked_vs_free"] = blockedUs / freeUs;
        state.counters["dropped"] = (double) (blocked.dropped() + free.dropped());
    }
}

BENCHMARK(BM_MidiOutputFrame)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithJuce(argc, argv);
}
