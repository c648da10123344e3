// Chord detection runs on "ChordSeekThread" once the keys have settled; its cost adds
// to the delay between the last key and the new chord reaching the arranger. Measures
// one detection (copy of the held keys plus the mode's process) per mode at 3, 5 and
// 9 held keys and prints it against the 2 us goal.
#include "vantelo/arranger/ChordSeekerModes.h"
#include "vantelo/music/Pattern.h"
#include "vantelo/music/Scale.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>

namespace
{
constexpr double GOAL_NS = 2000.0;

// Sorted keys as the thread hands them over: an inverted triad, a left-hand seventh
// chord with two melody keys, and nine keys over two hands.
std::vector<int> keysFor(int count)
{
    switch (count)
    {
        case 3: return { 64, 67, 72 };
        case 5: return { 48, 52, 55, 70, 79 };
        default: return { 40, 48, 52, 55, 58, 64, 67, 72, 76 };
    }
}

struct Seeker
{
    Seeker()
    {
        vantelo::Scale::createScales();
        seeker = std::make_unique<vantelo::ChordSeeker>();
        auto pattern = std::make_shared<vantelo::Pattern>();
        for (int slot = 0; slot < vantelo::Pattern::SLOTS_COUNT_S; ++slot)
        {
            vantelo::Chord chord(vantelo::Note(48 + slot), vantelo::Scale::find("7"));
            pattern->setSlot(slot, &chord);
        }
        seeker->setPattern(pattern);
    }
    std::unique_ptr<vantelo::ChordSeeker> seeker;
};

Seeker& seeker()
{
    static Seeker s;
    return s;
}

void detect(benchmark::State& state)
{
    auto const id = (int) state.range(0);
    auto const held = keysFor((int) state.range(1));
    auto mode = vantelo::ChordSeeker::Mode::create(id, seeker().seeker.get());
    std::array<int, vantelo::ChordSeeker::MAX_KEYS_S> keys {};
    for (auto _ : state)
    {
        std::copy(held.begin(), held.end(), keys.begin());
        auto chord = mode->process(keys.data(), held.size());
        benchmark::DoNotOptimize(chord);
    }
    state.SetLabel(vantelo::ChordSeeker::Mode::displayName(id).toStdString() + ", " + std::to_string(held.size())
                   + " keys");
}
BENCHMARK(detect)->ArgsProduct({ { 0, 1, 2, 3, 4, 5, 6, 7, 8 }, { 3, 5, 9 } });

// Prints each detection against the goal after the timings.
class GoalReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(std::vector<Run> const& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (auto const& run : runs)
        {
            auto const ns = run.GetAdjustedCPUTime(); // per detection (ns time unit)
            GetOutputStream() << "  " << run.report_label << ": " << ns << " ns, " << 100.0 * ns / GOAL_NS
                              << "% of the 2 us goal" << (ns > GOAL_NS ? "  OVER" : "") << "\n";
        }
    }
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    seeker().seeker.reset();
    vantelo::Scale::deleteScales();
    return 0;
}
