// The built-in effects' cost per block: reverb, chorus, delay, equaliser and compressor
// at 64, 256 and 1024 samples, stereo, 48 kHz, on one thread. Reports per block:
//   budget = block time / real-time budget (block / 48 kHz); 1.0 uses all of it;
//   x_bare = block time / the bare JUCE object doing the same work (a plain circular
//            delay loop for the delay): the cost of the effect frame around it; both
//            warmed alike, then timed block by block in turn (totals, and the median of
//            the per-block ratios as x_bare_median). The reverb computes JUCE's reverb
//            sample for sample without its division per delay line and sample: below 1.

#include "kormi/dsp/ChorusProcessor.h"
#include "kormi/dsp/CompressorProcessor.h"
#include "kormi/dsp/DelayProcessor.h"
#include "kormi/dsp/EqProcessor.h"
#include "kormi/dsp/Presets.h"
#include "kormi/dsp/ReverbProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>
#include "JuceBenchmarkMain.h"

namespace
{
// The processors, their bare peers and the budget all use this rate: a 64-sample block lasts 64 /
// 48000 s, about 1.33 ms. The bare delay spells out its line length and its 14400-sample delay for
// 48 kHz, so those have to change along with it.
constexpr double kRate = 48000.0;
using Clock = std::chrono::steady_clock;

// Picks the case in both makeEffect and makeBare. A new value needs a case in each, since
// BM_Effect uses both results without checking them.
enum Effect
{
    reverb,
    chorus,
    delay,
    equaliser,
    compressor
};

// Takes the value in the parameter's own units; convertTo0to1 maps it to the normalised range that
// setValueNotifyingHost expects. An id that matches no ranged parameter changes nothing and
// reports nothing, so a misspelt id leaves the default in place.
void setValue(juce::AudioProcessor& processor, juce::String const& id, float value)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
            ranged != nullptr && ranged->getParameterID() == id)
            ranged->setValueNotifyingHost(ranged->convertTo0to1(value));
}

// The processor comes back with its parameters set but not yet prepared; BM_Effect calls
// prepareToPlay with the block size.
std::unique_ptr<juce::AudioProcessor> makeEffect(Effect effect)
{
    // No preset folders: every effect starts from its defaults, made audible here.
    kormi::dsp::Presets::m_workingDirectory_S[0] = juce::File();
    std::unique_ptr<juce::AudioProcessor> processor;
    switch (effect)
    {
        case reverb: processor = std::make_unique<kormi::dsp::ReverbProcessor>(); break;
        // Rate 1, depth 0.5 and mix 0.5 on both sides repeat what makeBare gives its two choruses;
        // change them together or x_bare compares different work.
        case chorus:
            processor = std::make_unique<kormi::dsp::ChorusProcessor>();
            for (auto const* id : { "rate_l", "rate_r" })
                setValue(*processor, id, 1.0f);
            for (auto const* id : { "depth_l", "depth_r", "mix" })
                setValue(*processor, id, 0.5f);
            break;
        case delay:
            // Only the mix is set. Delay time and feedback stay at the processor's defaults, while
            // the bare loop fixes them at 14400 samples and 0.5.
            processor = std::make_unique<kormi::dsp::DelayProcessor>();
            setValue(*processor, "mix", 0.5f);
            break;
        case equaliser: processor = std::make_unique<kormi::dsp::EqProcessor>(); break;
        case compressor: processor = std::make_unique<kormi::dsp::CompressorProcessor>(); break;
    }
    return processor;
}

/** The same DSP without the effect frame: the bare JUCE objects with the same settings. */
std::function<void(juce::AudioBuffer<float>&)> makeBare(Effect effect, int blockSize)
{
    // Each case holds its DSP state in a shared_ptr captured by the lambda: std::function needs a
    // copyable callable, and the state has to outlive this call and carry over from block to
    // block.
    switch (effect)
    {
        case reverb:
        {
            auto r = std::make_shared<juce::Reverb>();
            r->setSampleRate(kRate);
            return [r](juce::AudioBuffer<float>& b) {
                r->processStereo(b.getWritePointer(0), b.getWritePointer(1), b.getNumSamples());
            };
        }
        case chorus:
        {
            // One mono chorus per channel, hence the channel count of 1 in the spec, matching the
            // effect's separate left and right parameters.
            auto choruses = std::make_shared<std::array<juce::dsp::Chorus<float>, 2>>();
            for (auto& c : *choruses)
            {
                c.prepare({ kRate, (juce::uint32) blockSize, 1 });
                c.setRate(1.0f);
                c.setDepth(0.5f);
                c.setMix(0.5f);
            }
            return [choruses](juce::AudioBuffer<float>& b) {
                juce::dsp::AudioBlock<float> block(b);
                for (size_t c = 0; c < 2; ++c)
                {
                    // Named because ProcessContextReplacing takes its block by non-const
                    // reference, which a temporary can't bind to.
                    auto channel = block.getSingleChannelBlock(c);
                    (*choruses)[c].process(juce::dsp::ProcessContextReplacing<float>(channel));
                }
            };
        }
        case delay:
        {
            struct Line
            {
                // 97024 samples, a little over two seconds. It must stay longer than the delay d
                // for the read index below to be right.
                std::vector<float> samples = std::vector<float>(2 * 48000 + 1024);
                size_t write = 0;
            };
            auto lines = std::make_shared<std::array<Line, 2>>();
            return [lines](juce::AudioBuffer<float>& b) {
                size_t const d = 14400; // 300 ms
                for (int c = 0; c < 2; ++c)
                {
                    auto& line = (*lines)[(size_t) c];
                    auto const n = line.samples.size();
                    auto* data = b.getWritePointer(c);
                    for (int i = 0; i < b.getNumSamples(); ++i)
                    {
                        // Adding n before subtracting d keeps the unsigned index from wrapping
                        // below zero: with write = 0 it reads 97024 - 14400 = 82624, and with
                        // write = 14400 it reads 0, the sample stored 14400 steps earlier.
                        auto const delayed = line.samples[(line.write + n - d) % n];
                        // Stored before data[i] is overwritten, so the line receives the dry input
                        // plus feedback. A single 1.0 comes out as 0.5 at once, 0.5 after 14400
                        // samples and 0.25 after 28800.
                        line.samples[line.write] = data[i] + 0.5f * delayed;
                        line.write = (line.write + 1) % n;
                        data[i] = 0.5f * data[i] + 0.5f * delayed;
                    }
                }
            };
        }
        case equaliser:
        {
            using C = juce::dsp::IIR::Coefficients<float>;
            auto filters = std::make_shared<std::vector<std::unique_ptr<juce::dsp::IIR::Filter<float>>>>();
            // Gain 1.0 leaves each band flat, but the filter arithmetic still runs. Both channels
            // share a band's coefficients, while each has its own filter and so its own history.
            for (auto const& set :
                 { C::makeLowShelf(kRate, 200.0f, 1.0f, 1.0f), C::makePeakFilter(kRate, 500.0f, 1.0f, 1.0f),
                   C::makePeakFilter(kRate, 1000.0f, 1.0f, 1.0f), C::makeHighShelf(kRate, 5000.0f, 1.0f, 1.0f) })
                for (int c = 0; c < 2; ++c)
                    filters->push_back(std::make_unique<juce::dsp::IIR::Filter<float>>(set));
            return [filters](juce::AudioBuffer<float>& b) {
                juce::dsp::AudioBlock<float> block(b);
                for (size_t f = 0; f < filters->size(); ++f)
                {
                    // Filters were added band by band, left then right, so an even f is left and
                    // an odd f is right, and each channel passes its four bands in order.
                    auto channel = block.getSingleChannelBlock(f % 2);
                    (*filters)[f]->process(juce::dsp::ProcessContextReplacing<float>(channel));
                }
            };
        }
        case compressor:
        {
            auto c = std::make_shared<juce::dsp::Compressor<float>>();
            c->prepare({ kRate, (juce::uint32) blockSize, 2 });
            // The test noise peaks near 0.5, about -6 dB, which lies above this threshold, so gain
            // reduction is at work; at ratio 2 a steady -6 dB would come out near -9 dB.
            c->setThreshold(-12.0f);
            c->setRatio(2.0f);
            c->setAttack(2.0f);
            c->setRelease(100.0f);
            return [c](juce::AudioBuffer<float>& b) {
                juce::dsp::AudioBlock<float> block(b);
                c->process(juce::dsp::ProcessContextReplacing<float>(block));
            };
        }
    }
    return {};
}

// The fixed seed gives the same noise in every run, in the range -0.5 to just under 0.5.
void fillNoise(juce::AudioBuffer<float>& buffer)
{
    juce::Random random(1);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(c, i, random.nextFloat() - 0.5f);
}

// Takes a copy because it sorts. For an even count it returns the upper of the two middle values:
// 1, 2, 3, 4 gives 3.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

/*  The effect and its bare peer both warmed on the same blocks, then timed on every
    block in turn, which of them goes first alternating, so that the machine's drift
    and the caches treat both alike.
*/
void BM_Effect(benchmark::State& state, Effect effect)
{
    auto const blockSize = (int) state.range(0);

    auto processor = makeEffect(effect);
    processor->prepareToPlay(kRate, blockSize);
    auto bare = makeBare(effect, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize), input(2, blockSize);
    fillNoise(input);
    juce::MidiBuffer midi;

    auto runEffect = [&] {
        // Processing is in place, so the input is restored before each call; otherwise one side
        // would work on the other's output. The copy stays outside the timed span, and true avoids
        // reallocating the buffer.
        buffer.makeCopyOf(input, true);
        auto const start = Clock::now();
        processor->processBlock(buffer, midi);
        auto const seconds = std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        return seconds;
    };
    auto runBare = [&] {
        buffer.makeCopyOf(input, true);
        auto const start = Clock::now();
        bare(buffer);
        auto const seconds = std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        return seconds;
    };
    for (int i = 0; i < 50; ++i)
    {
        runEffect();
        runBare();
    }

    double seconds = 0.0, bareSeconds = 0.0;
    std::vector<double> ratios;
    int64_t blocks = 0;
    // The time the library itself reports covers both sides and the copies; the effect's own cost
    // is in the counters.
    for (auto _ : state)
    {
        double e = 0.0, b = 0.0;
        if ((blocks & 1) == 0)
        {
            e = runEffect();
            b = runBare();
        }
        else
        {
            b = runBare();
            e = runEffect();
        }
        seconds += e;
        bareSeconds += b;
        // A reading of zero from the clock would make the ratio infinite; such a block still
        // counts in the totals.
        if (b > 0.0)
            ratios.push_back(e / b);
        ++blocks;
    }

    auto const perBlock = seconds / (double) blocks;
    // At 64 samples, 20 us per block gives 20 / 1333, about 0.015.
    state.counters["budget"] = perBlock / (blockSize / kRate);
    state.counters["x_bare"] = bareSeconds > 0.0 ? seconds / bareSeconds : 0.0;
    // A few interrupted blocks can shift the ratio of totals, but hardly move the median.
    state.counters["x_bare_median"] = median(ratios);
    state.counters["us_block"] = perBlock * 1.0e6;
    state.counters["us_bare"] = bareSeconds / (double) blocks * 1.0e6;
}

BENCHMARK_CAPTURE(BM_Effect, Reverb, reverb)
    ->ArgName("block")
    ->Arg(64)
    ->Arg(256)
    ->Arg(1024)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Effect, Chorus, chorus)
    ->ArgName("block")
    ->Arg(64)
    ->Arg(256)
    ->Arg(1024)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Effect, Delay, delay)
    ->ArgName("block")
    ->Arg(64)
    ->Arg(256)
    ->Arg(1024)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Effect, EQ, equaliser)
    ->ArgName("block")
    ->Arg(64)
    ->Arg(256)
    ->Arg(1024)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Effect, Compressor, compressor)
    ->ArgName("block")
    ->Arg(64)
    ->Arg(256)
    ->Arg(1024)
    ->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithJuce(argc, argv);
}
