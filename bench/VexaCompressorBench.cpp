// The Vexa compressor's cost per block at 64, 256 and 1024 samples, stereo, 48 kHz,
// with look-ahead and automatic timing off, then on. Reports per block:
//   budget    = block time / real-time budget (block / 48 kHz); 1.0 uses all of it;
//   x_bare    = (only for the wrapped runs) block time through the native plug-in
//               instance / block time of the bare processor: the wrapper's overhead.

#include "vantelo/plugins/NativePluginFormat.h"
#include "vantelo/audio/NativePluginInstance.h"
#include "vxc/VexaCompressorProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include "JuceBenchmarkMain.h"

namespace
{
constexpr double kRate = 48000.0;
using Clock = std::chrono::steady_clock;

// The value is in the parameter's own range; setValueNotifyingHost expects 0 to 1, hence the
// conversion. The id must name an existing parameter.
void setValue(VexaCompressorProcessor& processor, const char* id, float value)
{
    auto* p = processor.parameters.getParameter(id);
    p->setValueNotifyingHost(p->convertTo0to1(value));
}

void configure(VexaCompressorProcessor& processor, bool allOn)
{
    setValue(processor, "threshold", -24.0f);
    setValue(processor, "ratio", 4.0f);
    for (auto* id : { "lookahead", "autoattack", "autorelease", "automakeup" })
        setValue(processor, id, allOn ? 1.0f : 0.0f);
}

// The fixed seed gives every configuration the same samples, so their times compare. Values run
// from -0.5 to just under 0.5.
void fillNoise(juce::AudioBuffer<float>& buffer)
{
    juce::Random random(1);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(c, i, random.nextFloat() - 0.5f);
}

// Returns the summed seconds of the processBlock calls alone. The input is copied back before each
// block, outside the clock, because processing overwrites the buffer and the next block would
// otherwise start from processed audio.
double timeBlocks(juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                  juce::AudioBuffer<float> const& input, int64_t blocks)
{
    juce::MidiBuffer midi;
    double seconds = 0.0;
    for (int64_t i = 0; i < blocks; ++i)
    {
        buffer.makeCopyOf(input, true);
        auto const start = Clock::now();
        processor.processBlock(buffer, midi);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    return seconds;
}

void BM_Vexa(benchmark::State& state, bool allOn, bool wrapped)
{
    auto const blockSize = (int) state.range(0);
    auto* bare = new VexaCompressorProcessor();
    vantelo::NativePluginInstance instance(bare, vantelo::NativePluginFormat::getPluginDescription(8));
    configure(*bare, allOn);
    juce::AudioProcessor& subject = wrapped ? (juce::AudioProcessor&) instance : (juce::AudioProcessor&) *bare;
    // Only the subject is prepared, so in a wrapped run the later timing of bare depends on the
    // instance passing this call on.
    subject.prepareToPlay(kRate, blockSize);

    juce::AudioBuffer<float> buffer(2, blockSize), input(2, blockSize);
    fillNoise(input);
    // Twenty blocks run first and their time is dropped, keeping start-up costs such as cold
    // caches out of the result.
    timeBlocks(subject, buffer, input, 20);

    double seconds = 0.0;
    int64_t blocks = 0;
    juce::MidiBuffer midi;
    // The framework's own time includes the copy, so the counters use this separate sum.
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        auto const start = Clock::now();
        subject.processBlock(buffer, midi);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        ++blocks;
    }

    double const perBlock = seconds / (double) blocks;
    // At 64 samples the real-time budget is 64 / 48000 s = 1.333 ms, so a block taking 0.0133 ms
    // reports 0.01.
    state.counters["budget"] = perBlock / (blockSize / kRate);
    // The bare processor is timed over the same number of blocks: 12 us wrapped against 10 us bare
    // gives 1.2.
    if (wrapped)
        state.counters["x_bare"] = perBlock / (timeBlocks(*bare, buffer, input, blocks) / (double) blocks);
}
} // namespace

BENCHMARK_CAPTURE(BM_Vexa, plain, false, false)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK_CAPTURE(BM_Vexa, lookahead_auto, true, false)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK_CAPTURE(BM_Vexa, wrapped_plain, false, true)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK_CAPTURE(BM_Vexa, wrapped_lookahead_auto, true, true)->Arg(64)->Arg(256)->Arg(1024);

int main(int argc, char** argv)
{
    return runBenchmarksWithJuce(argc, argv);
}
