// A sampler voice runs its chain once per block: pitch ratios, then filter and
// amplifier with their modulators. Measures one voice for one 128-sample block at
// 48 kHz and prints how many such voices fit in the block's real-time budget (2.67 ms).
//
// Then a released voice's amplifier (its envelope going through a curved
// release) beside the plain voice's release applied to a block.
//
// Then a whole voice beside a plain one (bench/PlainVoicesPeer.h): 64 voices resample a
// 10 s stereo sample in memory (linear, or the Catmull-Rom cubic) and run the chain
// (amplifier only, the default chain, or the chain a new instrument's layer gets), against 64 plain voices doing the same
// resampling with a per-sample ADSR. The two sides alternate in rounds of 8 blocks;
// printed: the median ns per voice-frame of each, the median of the rounds' ratios, and the voices that
// fit in one block's budget at that cost.
//
// With --dump file it only writes the engine side's output (both interpolators, both
// chains) into file, for comparing the output of two builds byte for byte; --dump-all
// file writes the new layer's chain (12 dB) and the default chain with voices that
// start at different times (so that paired voices' coefficients differ) as well. With
// --engine kind interpolator it only renders the engine side of one configuration (kind
// 0-2 as in EngineVoices, interpolator 0 linear or 2 Catmull-Rom) for a few seconds, for
// a profiler.
#include "PlainVoicesPeer.h"
#include "ombrix/Chain.h"
#include "ombrix/EntityDefaults.h"
#include "ombrix/Instrument.h"
#include "ombrix/Interpolator.h"
#include "ombrix/Simd.h"
#include "ombrix/modulator/AHDSR.h"
#include "ombrix/modulator/Oscillator.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/Pitch.h"
#include "ombrix/processor/StateVariable.h"

#include "JuceBenchmarkMain.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
constexpr int BLOCK = 128;
constexpr double BLOCK_SECONDS = BLOCK / 48000.0;

template <typename M>
void attach(ombrix::Entity* owner, unsigned parameter)
{
    owner->addModulator(new M(owner, owner->floatParameter(parameter)));
}

/** The default layer's chain (pitch with LFO, filter with envelope, amplifier with
    envelope and velocity) or an amplifier alone. */
void buildChain(ombrix::Chain& chain, bool full)
{
    using namespace ombrix;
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
}

/** Arg 0: a plain amplifier; 1: filter, envelopes, LFO and velocity as well. */
void voiceBlock(benchmark::State& state)
{
    using namespace ombrix;
    bool const full = state.range(0) == 1;
    Chain chain(nullptr, true, false);
    buildChain(chain, full);
    chain.prepareToPlay(48000.0, BLOCK);
    auto* voice = chain.noteOn(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)));

    // The chain works in place: every block starts from the same noise again, or the
    // filter would feed on its own output, decaying into denormals block after block.
    juce::AudioBuffer<float> input(2, BLOCK), buffer(2, BLOCK);
    juce::Random random(5);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < BLOCK; ++i)
            input.setSample(ch, i, random.nextFloat() - 0.5f);
    FlexArray ratios;
    ratios.prepare(BLOCK);
    for (auto _ : state)
    {
        buffer.makeCopyOf(input, true);
        ratios.setSingle(1.0f);
        for (int p = 0; p < chain.numProcessors(); ++p)
            chain.processor(p)->processFirstPitchRatio(voice, ratios, BLOCK);
        chain.process(voice, buffer, BLOCK);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.SetLabel(full ? "filter, envelopes, LFO, velocity" : "amplifier only");
}
BENCHMARK(voiceBlock)->Arg(0)->Arg(1);

/** A released voice's amplifier: its envelope (a 3 s release on the default curve) steps
    sample by sample, as it does for every note after its key is up. The note starts again
    whenever the release has ended. Beside it, the plain voice's per-sample release
    (releasingPlainEnvelope). */
void releasingVoiceBlock(benchmark::State& state)
{
    using namespace ombrix;
    Chain chain(nullptr, true, false);
    auto* amp = new Processor::AMP();
    auto* envelope = new Modulator::AHDSR(amp, amp->floatParameter(Processor::AMP::Gain));
    envelope->setValueOf(Modulator::AHDSR::Release, 3.0f, juce::dontSendNotification);
    amp->addModulator(envelope);
    chain.addProcessor(amp);
    chain.prepareToPlay(48000.0, BLOCK);
    auto const note = juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100));
    juce::AudioBuffer<float> buffer(2, BLOCK);
    Chain::Subscriber* voice = nullptr;
    // The note up to its sustain (a block), then released; once every release, 1125 blocks.
    auto play = [&] {
        if (voice != nullptr)
            voice->busy = false; // the same subscriber again
        voice = chain.noteOn(note);
        chain.process(voice, buffer, BLOCK);
        chain.noteOff(voice);
    };
    play();
    auto* context = static_cast<Modulator::AHDSR::Cxt*>(voice->context(envelope->index));
    for (auto _ : state)
    {
        if (context->stage == Modulator::AHDSR::Idle)
            play();
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 0.25f, BLOCK);
        chain.process(voice, buffer, BLOCK);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.SetLabel("released amplifier, 3 s curved release");
}
BENCHMARK(releasingVoiceBlock);

void releasingPlainEnvelope(benchmark::State& state)
{
    plain_peer::Envelope envelope;
    std::vector<float> levels(BLOCK);
    juce::AudioBuffer<float> buffer(2, BLOCK);
    for (auto _ : state)
    {
        if (envelope.stage == plain_peer::Envelope::Done)
        {
            envelope.start(48000.0, 0.001f, 0.0f, 1.0f, 3.0f);
            envelope.level = 1.0f;
            envelope.release();
        }
        envelope.fill(levels.data(), BLOCK);
        for (int ch = 0; ch < 2; ++ch)
        {
            juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 0.25f, BLOCK);
            juce::FloatVectorOperations::multiply(buffer.getWritePointer(ch), levels.data(), BLOCK);
        }
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.SetLabel("plain voice's release (per-sample exponential), applied");
}
BENCHMARK(releasingPlainEnvelope);

constexpr int VOICES = 64;
// Short rounds, many of them: the machine's speed drifts (other work, clock changes) on
// the scale of a tenth of a second, so each pair of rounds sees nearly the same speed.
constexpr int ROUND_BLOCKS = 8;
constexpr int ROUNDS = 181;
constexpr int SAMPLE_FRAMES = 10 * 48000;

/** A 10 s stereo tone with a little noise, as the voices benchmark generates. */
plain_peer::Sample makeSample()
{
    plain_peer::Sample s;
    s.left.resize(SAMPLE_FRAMES);
    s.right.resize(SAMPLE_FRAMES);
    juce::Random random(5);
    for (int i = 0; i < SAMPLE_FRAMES; ++i)
    {
        const auto tone =
            0.4f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * 261.6 * i / 48000.0));
        s.left[static_cast<size_t>(i)] = tone + 0.02f * (random.nextFloat() - 0.5f);
        s.right[static_cast<size_t>(i)] = tone + 0.02f * (random.nextFloat() - 0.5f);
    }
    return s;
}

/** The speed of voice v: spread over a fifth around the root. */
double speedOf(int v)
{
    return std::pow(2.0, ((v * 5) % 15 - 7) / 12.0);
}

/** The engine's side: interpolators and a chain subscriber per voice, one shared chain. */
struct EngineVoices
{
    /** kind 0: an amplifier alone; 1: the bench's default chain; 2: the chain a new
        instrument's layer gets (Instrument::createDefaultSynth, with the built-in defaults). */
    EngineVoices(plain_peer::Sample const& s, int kind, int interpolator) : sample(s)
    {
        if (kind == 2)
        {
            ombrix::Entity::Defaults defaults;
            defaults.installBuiltIn();
            layer.reset(ombrix::Instrument::createDefaultSynth(0, false));
            layer->prepareToPlay(48000.0, BLOCK);
            chain = layer->chains.front().get();
        }
        else
        {
            buildChain(*chain, kind == 1);
            chain->prepareToPlay(48000.0, BLOCK);
        }
        for (int v = 0; v < VOICES; ++v)
        {
            Voice voice;
            voice.left.setType(interpolator);
            voice.right.setType(interpolator);
            voice.subscriber = chain->noteOn(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)));
            voice.speed = speedOf(v);
            voices.push_back(std::move(voice));
        }
        for (auto& b : blocks)
            b.setSize(2, BLOCK);
        out.setSize(2, BLOCK);
        ratios.prepare(BLOCK);
    }

    /** Voice v's speed for the block, from the chain's pitch processors. */
    double speedFor(size_t v)
    {
        auto& voice = voices[v];
        ratios.setSingle(1.0f);
        for (int p = 0; p < chain->numProcessors(); ++p)
            chain->processor(p)->processFirstPitchRatio(voice.subscriber, ratios, BLOCK);
        return voice.speed * static_cast<double>(ratios.at(0));
    }

    /** Voices first to first + count - 1 (2 to 4 of them): their speeds, their read
        positions side by side, then their frames into blocks 0 to count - 1, as the voice
        renders its group's sources. */
    void sources(size_t first, size_t count)
    {
        double speeds[4] = {};
        ombrix::Interpolator* lefts[4] = {};
        ombrix::PositionPlan group[4];
        ombrix::PositionPlan* plans[4] = { &group[0], &group[1], &group[2], &group[3] };
        for (size_t k = 0; k < count; ++k)
        {
            speeds[k] = speedFor(first + k);
            lefts[k] = &voices[first + k].left;
        }
        ombrix::Interpolator::planStereo(lefts, plans, speeds, static_cast<int>(count), BLOCK);
        for (size_t k = 0; k < count; ++k)
            resample(first + k, speeds[k], blocks[k]);
    }

    /** Voice v's frames for the block into block b at speed, resampled (as the voice does). */
    void resample(size_t v, double speed, juce::AudioBuffer<float>& b)
    {
        auto& voice = voices[v];
        const auto available = static_cast<int>(std::min<std::int64_t>(sample.frames() - voice.position, 1 << 20));
        if (available < 4 * BLOCK)
            voice.position = 0, voice.left.reset(), voice.right.reset();
        const int used = ombrix::Interpolator::processStereo(
            voice.left, voice.right, speed, sample.left.data() + voice.position, sample.right.data() + voice.position,
            b.getWritePointer(0), b.getWritePointer(1), BLOCK, available, 0); // as the voice does
        voice.position += used;
    }

    /** Voice v starts its note again (envelopes from the start, filter state cleared). */
    void restart(size_t v)
    {
        chain->noteOff(voices[v].subscriber);
        voices[v].subscriber->busy = false;
        voices[v].subscriber = chain->noteOn(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)));
    }

    /** As the layer renders: voices of one chain in fours (then a pair, then one), the
        chain taking their blocks at once; the blocks are added in the voices' order. */
    void render()
    {
        out.clear();
        auto mix = [this](size_t count) {
            for (size_t k = 0; k < count; ++k)
                for (int ch = 0; ch < 2; ++ch)
                    ombrix::Simd::addFrom(out, ch, 0, blocks[k], BLOCK); // as the voice adds its block
        };
        size_t v = 0;
        for (; v + 4 <= voices.size(); v += 4)
        {
            sources(v, 4);
            chain->processQuad(
                { voices[v].subscriber, voices[v + 1].subscriber, voices[v + 2].subscriber, voices[v + 3].subscriber },
                { &blocks[0], &blocks[1], &blocks[2], &blocks[3] }, BLOCK);
            mix(4);
        }
        for (; v + 2 <= voices.size(); v += 2)
        {
            sources(v, 2);
            chain->processPair(voices[v].subscriber, blocks[0], voices[v + 1].subscriber, blocks[1], BLOCK);
            mix(2);
        }
        if (v < voices.size())
        {
            resample(v, speedFor(v), blocks[0]);
            chain->process(voices[v].subscriber, blocks[0], BLOCK);
            mix(1);
        }
    }

    struct Voice
    {
        ombrix::Interpolator left, right;
        ombrix::Chain::Subscriber* subscriber = nullptr;
        double speed = 1.0;
        std::int64_t position = 0;
    };
    plain_peer::Sample const& sample;
    ombrix::Chain ownChain { nullptr, true, false };
    std::unique_ptr<ombrix::Synth> layer;
    ombrix::Chain* chain = &ownChain;
    std::vector<Voice> voices;
    juce::AudioBuffer<float> blocks[4], out;
    ombrix::FlexArray ratios;
};

/** The plain side. */
struct PeerVoices
{
    PeerVoices(plain_peer::Sample const& s, bool cubic) : sample(s), isCubic(cubic)
    {
        voices.resize(VOICES);
        for (int v = 0; v < VOICES; ++v)
            voices[static_cast<size_t>(v)].start(sample, 48000.0, speedOf(v), 100, 0.25f);
        envelope.resize(BLOCK);
        out.setSize(2, BLOCK);
    }

    void render()
    {
        out.clear();
        for (auto& v : voices)
        {
            if (!v.active || v.position > static_cast<double>(sample.frames() - 4 * BLOCK))
                v.start(sample, 48000.0, v.speed, 100, 0.25f);
            if (isCubic)
                v.render<true>(out.getWritePointer(0), out.getWritePointer(1), envelope.data(), BLOCK);
            else
                v.render<false>(out.getWritePointer(0), out.getWritePointer(1), envelope.data(), BLOCK);
        }
    }

    plain_peer::Sample const& sample;
    bool isCubic;
    std::vector<plain_peer::Voice> voices;
    std::vector<float> envelope;
    juce::AudioBuffer<float> out;
};

/** The calling thread's CPU time in ns: on a shared machine, time taken by other
    processes does not count against either side. */
double threadCpuNs()
{
    timespec t {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

template <typename Side>
double timeRound(Side& side)
{
    const double start = threadCpuNs();
    for (int b = 0; b < ROUND_BLOCKS; ++b)
        side.render();
    const double ns = threadCpuNs() - start;
    benchmark::DoNotOptimize(side.out.getReadPointer(0));
    return ns / (static_cast<double>(ROUND_BLOCKS) * BLOCK * VOICES);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

/** The engine's voices beside the plain ones, alternating round by round. */
void compareWithPeer()
{
    const auto sample = makeSample();
    std::printf("\nWhole voices (resampling, chain) against plain voices (resampling, per-sample ADSR), %d voices, "
                "%d rounds of %d blocks, alternating; median thread CPU ns per voice-frame:\n",
                VOICES, ROUNDS, ROUND_BLOCKS);
    const char* names[] = { "linear", "Lagrange", "Catmull-Rom" };
    const char* chains[] = { "amplifier only", "default chain", "new layer's chain" };
    for (int kind = 0; kind < 3; ++kind)
        for (int interpolator : { 0, 2 })
        {
            EngineVoices engine(sample, kind, interpolator);
            PeerVoices peer(sample, interpolator == 2);
            timeRound(engine); // warm both
            timeRound(peer);
            std::vector<double> e, p, ratios;
            for (int r = 0; r < ROUNDS; ++r)
            {
                e.push_back(timeRound(engine));
                p.push_back(timeRound(peer));
                ratios.push_back(e.back() / p.back()); // two rounds a moment apart: the same machine speed
            }
            const double me = median(e), mp = median(p);
            const double budgetNs = BLOCK_SECONDS * 1e9;
            std::printf("  %-12s %-18s engine %6.1f ns  plain %6.1f ns  ratio %.2f   voices per budget: engine %5.0f  "
                        "plain %5.0f\n",
                        names[interpolator], chains[kind], me, mp, median(ratios), budgetNs / (me * BLOCK),
                        budgetNs / (mp * BLOCK));
        }
}

/** Writes the engine side's output, every configuration for DUMP_BLOCKS blocks, as raw
    floats into file: two builds that must sound the same write the same bytes. */
constexpr int DUMP_BLOCKS = 2000;

int dumpEngine(char const* path, bool all)
{
    const auto sample = makeSample();
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return 1;
    for (int kind = 0; kind < (all ? 4 : 2); ++kind)
        for (int interpolator : { 0, 2 })
        {
            EngineVoices engine(sample, std::min(kind, 2), interpolator);
            for (int b = 0; b < DUMP_BLOCKS; ++b)
            {
                if (kind == 3 && b < static_cast<int>(engine.voices.size()))
                    engine.restart(static_cast<size_t>(b)); // the voices' envelopes apart
                engine.render();
                for (int ch = 0; ch < 2; ++ch)
                    std::fwrite(engine.out.getReadPointer(ch), sizeof(float), BLOCK, file);
            }
        }
    return std::fclose(file) == 0 ? 0 : 1;
}

/** The engine side of one configuration alone, for a profiler. */
int renderEngineOnly(int kind, int interpolator)
{
    if (kind < 0 || kind > 2 || (interpolator != 0 && interpolator != 2))
        return 1;
    const auto sample = makeSample();
    EngineVoices engine(sample, kind, interpolator);
    for (int r = 0; r < 30 * 15 * 100 / ROUND_BLOCKS; ++r)
        timeRound(engine);
    return 0;
}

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
    if (argc == 3 && std::strcmp(argv[1], "--dump") == 0)
        return dumpEngine(argv[2], false);
    if (argc == 3 && std::strcmp(argv[1], "--dump-all") == 0)
        return dumpEngine(argv[2], true);
    if (argc == 4 && std::strcmp(argv[1], "--engine") == 0)
        return renderEngineOnly(std::atoi(argv[2]), std::atoi(argv[3]));
    benchmark::Initialize(&argc, argv);
    BudgetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    compareWithPeer();
    return 0;
}
