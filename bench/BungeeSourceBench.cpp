// The time-stretching source. Two measures:
//  - BM_StretchPipeline: the stretch worker's grain pipeline (grain buffer fill, the
//    function table's preroll / specify / analyse / synthesise / next, the lead-in drop
//    and the ring append) over 10 s of stereo audio at speed 1.1 and +2 semitones, for
//    both editions, against Rubber Band driven directly (process / retrieve) on the same
//    audio and settings. Reports the real-time factor (CPU time / audio time; below 1 is
//    faster than real time) and x_direct = pipeline / direct (goal <= 1.1).
//  - BM_AudioThreadBlock: getNextAudioBlock paced at real time (512 frames at 44.1 kHz)
//    with a restart every 40 blocks (tempo, transposition, source); reports the median
//    and worst call as a fraction of the block budget.

#include "kormi/audio/BungeeSource.h"

#include <benchmark/benchmark.h>
#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>
#include <vector>
#include "JuceBenchmarkMain.h"

namespace
{
constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kFrames = kRate * 10;
constexpr double kSpeed = 1.1;
constexpr int kSemitones = 2;

std::vector<float> const& material()
{
    static std::vector<float> audio = [] {
        std::vector<float> out((size_t)kFrames * kChannels);
        for (int i = 0; i < kFrames; ++i)
            for (int c = 0; c < kChannels; ++c)
                out[(size_t)(c * kFrames + i)] = 0.3f * (float)std::sin(2.0 * M_PI * (220.0 + 110 * c) * i / kRate)
                                                 + 0.1f * (float)std::sin(2.0 * M_PI * 1330.0 * i / kRate);
        return out;
    }();
    return audio;
}

double pitch()
{
    return std::pow(2.0, kSemitones / 12.0);
}

std::map<bool, double> directFactor_S; // by edition (true = Basic), from BM_RubberBandDirect

void BM_StretchPipeline(benchmark::State& state)
{
    bool const basic = state.range(0) == 1;
    auto const& input = material();
    constexpr int G = kormi::BungeeSource::GRAIN_FRAMES_S;
    std::vector<float> grain((size_t)kChannels * G);
    kormi::CircularBufferArray<float> rings(kChannels, 1 << 20);
    double seconds = 0;
    for (auto _ : state)
    {
        kormi::BungeeStretcher stretcher(basic, kRate, kChannels);
        auto const& table = stretcher.functions();
        auto* instance = stretcher.instance();
        rings.empty();
        auto const started = std::chrono::steady_clock::now();
        kormi::stretch::Request request;
        request.speed = kSpeed;
        request.pitch = pitch();
        table.preroll(instance, request);
        int previousEnd = 0;
        for (;;)
        {
            auto const chunk = table.specifyGrain(instance, request, 0.0);
            auto const fresh = std::clamp(chunk.end - std::max(previousEnd, chunk.begin), 0, G);
            for (int c = 0; c < kChannels; ++c)
            {
                auto* data = grain.data() + (size_t)c * G;
                std::memmove(data, data + fresh, sizeof(float) * (size_t)(G - fresh));
                for (int k = 0; k < fresh; ++k)
                {
                    auto const at = chunk.end - fresh + k;
                    data[G - fresh + k] = at >= 0 && at < kFrames ? input[(size_t)(c * kFrames + at)] : 0.0f;
                }
            }
            previousEnd = chunk.end;
            auto const frames = std::clamp(chunk.end - chunk.begin, 0, G);
            table.analyseGrain(instance, grain.data() + (G - frames), G, 0, 0);
            kormi::stretch::OutputChunk out;
            table.synthesiseGrain(instance, out);
            table.next(instance, request);
            auto const begin = out.request[0]->position;
            if (std::isnan(begin) || out.frameCount == 0)
                continue;
            auto const end = out.request[1]->position;
            auto const drop = (int)std::round(out.frameCount / std::abs(end - begin) * std::max(0.0, std::round(-begin)));
            auto const keep = out.frameCount - std::min(drop, out.frameCount);
            for (int c = 0; c < kChannels; ++c)
                if (keep > 0)
                    rings[c].write(out.data + c * out.channelStride + drop, (uint64_t)keep);
            if (begin >= kFrames)
                break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    auto const factor = seconds / state.iterations() / (double)kFrames * kRate;
    state.counters["rt_factor"] = factor;
    if (directFactor_S.count(basic) != 0 && directFactor_S[basic] > 0)
        state.counters["x_direct"] = factor / directFactor_S[basic];
}

void BM_RubberBandDirect(benchmark::State& state)
{
    using RubberBand::RubberBandStretcher;
    bool const basic = state.range(0) == 1;
    auto const& input = material();
    std::vector<float> out((size_t)kChannels * 16384);
    double seconds = 0;
    for (auto _ : state)
    {
        RubberBandStretcher stretcher(kRate, kChannels,
                                      RubberBandStretcher::OptionProcessRealTime
                                          | RubberBandStretcher::OptionPitchHighConsistency
                                          | RubberBandStretcher::OptionChannelsTogether
                                          | (basic ? RubberBandStretcher::OptionEngineFaster
                                                   : RubberBandStretcher::OptionEngineFiner));
        stretcher.setMaxProcessSize(4096);
        auto const started = std::chrono::steady_clock::now();
        stretcher.setTimeRatio(1.0 / kSpeed);
        stretcher.setPitchScale(pitch());
        std::vector<float> pad(4096, 0.0f);
        float const* inputs[kChannels];
        float* outputs[kChannels] = { out.data(), out.data() + 16384 };
        for (int done = -(int)stretcher.getPreferredStartPad(); done < kFrames;)
        {
            auto const n = std::max<int>(256, (int)stretcher.getSamplesRequired());
            auto const count = std::min({ n, 4096, kFrames - done });
            for (int c = 0; c < kChannels; ++c)
                inputs[c] = done < 0 ? pad.data() : input.data() + (size_t)(c * kFrames + done);
            stretcher.process(inputs, (size_t)std::min(count, done < 0 ? -done : count), false);
            done += std::min(count, done < 0 ? -done : count);
            while (stretcher.available() > 0)
                stretcher.retrieve(outputs, (size_t)std::min(stretcher.available(), 16384));
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    directFactor_S[basic] = seconds / state.iterations() / (double)kFrames * kRate;
    state.counters["rt_factor"] = directFactor_S[basic];
}

// Material in memory with its own tempo, read at its own speed.
class Tone : public kormi::BungeeInputSource
{
public:
    explicit Tone(int tempo) : m_tempo(tempo) {}
    void prepareToPlay(int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock(juce::AudioSourceChannelInfo const& info) override
    {
        auto const& audio = material();
        for (int i = 0; i < info.numSamples; ++i, m_read = (m_read + 1) % kFrames)
            for (int c = 0; c < std::min(kChannels, info.buffer->getNumChannels()); ++c)
                info.buffer->setSample(c, info.startSample + i, audio[(size_t)(c * kFrames + m_read)]);
    }
    int getTempo() const override { return m_tempo; }
    juce::int64 getLengthInSamples() const override { return kFrames; }
    int getNumChannels() const override { return 2; }
    double getSampleRateRatio() const override { return 1.0; }
    juce::int64 getNextReadPosition() const override { return m_read; }
    void setNextReadPosition(juce::int64 position) override { m_read = position % kFrames; }
    void setNextReadPPQPosition(double beats) override { setNextReadPosition(std::llround(kRate * 60.0 / m_tempo * beats)); }
    void setLooping(bool) override {}
    juce::AudioPlayHead::LoopPoints getLoopPoints() const override { return {}; }
    juce::int64 getLoopLengthInSamples() const override { return kFrames; }
    bool triggerResetsPosition() const override { return false; }
    int readBridge(double beats, juce::AudioBuffer<float>& dest, int frames) override
    {
        auto const& audio = material();
        auto const start = std::llround(kRate * 60.0 / m_tempo * beats) % kFrames;
        auto const n = (int)std::min<juce::int64>(frames, kFrames - start);
        for (int c = 0; c < 2; ++c)
            dest.copyFrom(c, 0, audio.data() + (size_t)(c * kFrames + start), n);
        return n;
    }

private:
    int m_tempo;
    juce::int64 m_read = 0;
};

void BM_AudioThreadBlock(benchmark::State& state)
{
    constexpr int kBlock = 512;
    double const budget = (double)kBlock / kRate;
    std::vector<double> times;
    for (auto _ : state)
    {
        kormi::BungeeSource source;
        source.prepareToPlay(kBlock, kRate);
        auto const a = std::make_shared<Tone>(100);
        auto const b = std::make_shared<Tone>(90);
        source.m_spSource = a;
        source.m_playing = true;
        source.m_tempo = 110;
        source.m_startMode = (int)state.range(0);
        juce::AudioBuffer<float> out(2, kBlock);
        auto next = std::chrono::steady_clock::now();
        for (int block = 0; block < 320; ++block)
        {
            if (block % 40 == 39)
            {
                switch ((block / 40) % 3)
                {
                    case 0: source.m_tempo = source.m_tempo == 110 ? 120 : 110; break;
                    case 1: source.m_semitones = (source.m_semitones + 1) % 3; break;
                    default: source.m_spSource = source.m_spSource == a ? b : a; break;
                }
            }
            auto const started = std::chrono::steady_clock::now();
            source.getNextAudioBlock(juce::AudioSourceChannelInfo(out));
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
            next += std::chrono::microseconds((int)(budget * 1e6));
            std::this_thread::sleep_until(next);
        }
        source.releaseResources();
    }
    std::sort(times.begin(), times.end());
    state.counters["median_of_budget"] = times[times.size() / 2] / budget;
    state.counters["worst_of_budget"] = times.back() / budget;
}
} // namespace

// Direct first: the pipeline reports its ratio against it.
BENCHMARK(BM_RubberBandDirect)->Arg(1)->Arg(0)->ArgName("basic")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StretchPipeline)->Arg(1)->Arg(0)->ArgName("basic")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AudioThreadBlock)->Arg(0)->Arg(1)->Arg(2)->ArgName("start_mode")->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    return runBenchmarksWithJuce(argc, argv);
}
