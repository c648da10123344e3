// A sampler voice runs its chain once per block: pitch ratios, then filter and
// amplifier with their modulators. Measures one voice for one 128-sample block at
// 48 kHz and prints how many such voices fit in the block's real-time budget (2.67 ms).
#include "ombrix/Chain.h"
#include "ombrix/modulator/AHDSR.h"
#include "ombrix/modulator/Oscillator.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/Pitch.h"
#include "ombrix/processor/StateVariable.h"

#include "JuceBenchmarkMain.h"

namespace
{
constexpr int BLOCK = 128;
constexpr double BLOCK_SECONDS = BLOCK / 48000.0;

template <typename M>
void attach(ombrix::Entity* owner, unsigned parameter)
{
    owner->addModulator(new M(owner, owner->floatParameter(parameter)));
}

/** Arg 0: a plain amplifier; 1: filter, envelopes, LFO and velocity as well. */
void voiceBlock(benchmark::State& state)
{
    using namespace ombrix;
    bool const full = state.range(0) == 1;
    Chain chain(nullptr, true, false);
    if (full)
    {
        auto* pitch = new Processor::Pitch();
        attach<Modulator::Oscillator>(pitch, 0);
        chain.addProcessor(pitch);
        auto* filter = new Processor::Filter::StateVariable();
        filter->setValueOf(Processor::Filter::StateVariable::Decibels, 1, juce::dontSendNotification);
        attach<Modulator::AHDSR>(filter, 0);
        chain.addProcessor(filter);
    }
    auto* amp = new Processor::AMP();
    amp->setValueOf(Processor::AMP::Pan, 0.25f, juce::dontSendNotification);
    if (full)
    {
        attach<Modulator::AHDSR>(amp, 0);
        attach<Modulator::Velocity>(amp, 0);
    }
    chain.addProcessor(amp);
    chain.prepareToPlay(48000.0, BLOCK);
    auto* voice = chain.noteOn(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)));

    juce::AudioBuffer<float> buffer(2, BLOCK);
    juce::Random random(5);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < BLOCK; ++i)
            buffer.setSample(ch, i, random.nextFloat() - 0.5f);
    FlexArray ratios;
    ratios.prepare(BLOCK);
    for (auto _ : state)
    {
        ratios.setSingle(1.0f);
        for (int p = 0; p < chain.numProcessors(); ++p)
            chain.processor(p)->processPitchRatios(voice, ratios, BLOCK);
        chain.process(voice, buffer, BLOCK);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.SetLabel(full ? "filter, envelopes, LFO, velocity" : "amplifier only");
}
BENCHMARK(voiceBlock)->Arg(0)->Arg(1);

class BudgetReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(std::vector<Run> const& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (auto const& run : runs)
        {
            auto const seconds = run.GetAdjustedCPUTime() * 1e-9;
            GetOutputStream() << "  " << run.report_label << ": " << BLOCK_SECONDS / seconds
                              << " voices fit in one block's budget\n";
        }
    }
};
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    BudgetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
