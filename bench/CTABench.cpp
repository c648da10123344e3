// Chord-transposition rules run on the audio thread for every style note the engine
// plays, and again for every held note at a chord switch. Measures one mapped note
// per rule class and prints the share of a 128-sample block at 48 kHz (2.67 ms) that a
// dense chord switch (16 tracks x 32 held notes, note-off and note-on each) would use.
#include "kormi/midi/EventHolder.h"
#include "vantelo/cta/CTA.h"
#include "vantelo/music/Scale.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double BLOCK_SECONDS = 128.0 / 48000.0;
constexpr double NOTES_PER_SWITCH = 16.0 * 32.0 * 2.0;

struct Inputs
{
    Inputs()
    {
        vantelo::Scale::createScales();
        std::vector<vantelo::Scale const*> types;
        for (auto const& [name, scale] : *vantelo::Scale::m_pScales)
            types.push_back(scale);
        juce::Random random(3);
        for (int i = 0; i < 1024; ++i)
        {
            chords.emplace_back(vantelo::Note(random.nextInt(128)), types[(size_t) random.nextInt((int) types.size())]);
            holders.emplace_back(juce::MidiMessage::noteOn(1, random.nextInt(128), (juce::uint8) 100));
        }
    }
    std::vector<vantelo::Chord> chords;
    std::vector<kormi::midi::EventHolder> holders;
};

Inputs& inputs()
{
    static Inputs in;
    return in;
}

void processNote(benchmark::State& state)
{
    auto rule = vantelo::CTA::create((int) state.range(0));
    rule->m_kind = (int) state.range(1);
    auto& in = inputs();
    vantelo::Chord const source(vantelo::Note(60), vantelo::Scale::find(""));
    vantelo::CTA::KeyNote const key(vantelo::Note(60), vantelo::CTA::Direction::Near);
    size_t i = 0;
    for (auto _ : state)
    {
        auto out = rule->process(&in.holders[i & 1023], source, key, &in.chords[(i * 7) & 1023], 0);
        benchmark::DoNotOptimize(out);
        ++i;
    }
    state.SetLabel(rule->name().toStdString() + " " + vantelo::CTA::kindName(rule->m_kind).toStdString());
}
BENCHMARK(processNote)->ArgsProduct({ { 4, 5, 7, 8, 9, 10 }, { 0, 8 } });

// Prints the share of the block budget after the timings.
class BudgetReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(std::vector<Run> const& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (auto const& run : runs)
        {
            auto const seconds = run.GetAdjustedCPUTime() * 1e-9; // per note (ns time unit)
            GetOutputStream() << "  " << run.report_label << ": a dense chord switch uses "
                              << 100.0 * seconds * NOTES_PER_SWITCH / BLOCK_SECONDS << "% of a block\n";
        }
    }
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BudgetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    vantelo::Scale::deleteScales();
    return 0;
}
