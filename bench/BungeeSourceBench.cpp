// The time-stretching source. Two measures:
//  - BM_WorkerVsRubberBand: the stretch worker itself (BungeeSource::Thread, one turn of
//    its loop at a time: parameters, grain fill from the source, the function table's
//    specify / analyse / synthesise / next, the lead-in drop and the ring append) over
//    10 s of stereo audio at speed 1.1 and +2 semitones, for both editions, against
//    Rubber Band driven directly (process / retrieve) with the same options on the same
//    chunks. The two take turns chunk by chunk, which of them goes first alternating.
//    Reports each side's real-time factor (CPU time / audio time; below 1 is faster than
//    real time), x_direct = worker / direct (goal <= 1.1), same_chunks (1 when both
//    handed Rubber Band the same chunk sizes) and same_output (1 when both produced the
//    same samples).
//  - BM_AudioThreadBlock: getNextAudioBlock paced at real time (512 frames at 44.1 kHz)
//    with a restart every 40 blocks (tempo, transposition, source); reports the median
//    and worst call as a fraction of the block budget.

#include "kormi/audio/BungeeSource.h"
#include "kormi/audio/Stretcher.h"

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
        std::vector<float> out((size_t) kFrames * kChannels);
        for (int i = 0; i < kFrames; ++i)
            for (int c = 0; c < kChannels; ++c)
                out[(size_t) (c * kFrames + i)] = 0.3f * (float) std::sin(2.0 * M_PI * (220.0 + 110 * c) * i / kRate)
                                                  + 0.1f * (float) std::sin(2.0 * M_PI * 1330.0 * i / kRate);
        return out;
    }();
    return audio;
}

double pitch()
{
    return std::pow(2.0, kSemitones / 12.0);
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
                info.buffer->setSample(c, info.startSample + i, audio[(size_t) (c * kFrames + m_read)]);
    }
    int getTempo() const override { return m_tempo; }
    juce::int64 getLengthInSamples() const override { return kFrames; }
    int getNumChannels() const override { return 2; }
    double getSampleRateRatio() const override { return 1.0; }
    juce::int64 getNextReadPosition() const override { return m_read; }
    void setNextReadPosition(juce::int64 position) override { m_read = position % kFrames; }
    void setNextReadPPQPosition(double beats) override
    {
        setNextReadPosition(std::llround(kRate * 60.0 / m_tempo * beats));
    }
    void setLooping(bool) override {}
    juce::AudioPlayHead::LoopPoints getLoopPoints() const override { return {}; }
    juce::int64 getLoopLengthInSamples() const override { return kFrames; }
    bool triggerResetsPosition() const override { return false; }
    int readBridge(double beats, juce::AudioBuffer<float>& dest, int frames) override
    {
        auto const& audio = material();
        auto const start = std::llround(kRate * 60.0 / m_tempo * beats) % kFrames;
        auto const n = (int) std::min<juce::int64>(frames, kFrames - start);
        for (int c = 0; c < 2; ++c)
            dest.copyFrom(c, 0, audio.data() + (size_t) (c * kFrames + start), n);
        return n;
    }

private:
    int m_tempo;
    juce::int64 m_read = 0;
};

/*  Rubber Band driven directly, as the stretcher's function table drives it: the start pad
    as silence, chunks of the size it asks for (256 when it asks for none and has no output),
    at most MAX_CHUNK_FRAMES_S, every output frame retrieved at once.
*/
class Direct
{
public:
    explicit Direct(bool basic)
        : m_stretcher(kRate, kChannels,
                      RubberBand::RubberBandStretcher::OptionProcessRealTime
                          | RubberBand::RubberBandStretcher::OptionPitchHighConsistency
                          | RubberBand::RubberBandStretcher::OptionChannelsTogether
                          | (basic ? RubberBand::RubberBandStretcher::OptionEngineFaster
                                         | RubberBand::RubberBandStretcher::OptionTransientsMixed
                                   : RubberBand::RubberBandStretcher::OptionEngineFiner)),
          m_chunk((size_t) kChannels * kormi::stretch::MAX_CHUNK_FRAMES_S), m_out((size_t) kChannels * kOut)
    {
        m_stretcher.setMaxProcessSize(kormi::stretch::MAX_CHUNK_FRAMES_S);
        m_stretcher.reset();
        m_stretcher.setTimeRatio(1.0 / kSpeed);
        m_stretcher.setPitchScale(pitch());
        m_position = -(int) m_stretcher.getPreferredStartPad();
    }

    /** One chunk in, all output out; returns the chunk's size. */
    int step()
    {
        auto required = (int) m_stretcher.getSamplesRequired();
        if (required == 0 && m_stretcher.available() <= 0)
            required = 256;
        int const frames = std::min(required, kormi::stretch::MAX_CHUNK_FRAMES_S);
        auto const& input = material();
        float const* inputs[kChannels];
        for (int c = 0; c < kChannels; ++c)
        {
            auto* data = m_chunk.data() + (size_t) c * kormi::stretch::MAX_CHUNK_FRAMES_S;
            for (int k = 0; k < frames; ++k)
            {
                auto const at = m_position + k;
                data[k] = at >= 0 ? input[(size_t) (c * kFrames + at % kFrames)] : 0.0f;
            }
            inputs[c] = data;
        }
        if (frames > 0)
            m_stretcher.process(inputs, (size_t) frames, false);
        m_position += frames;
        float* outputs[kChannels] = { m_out.data(), m_out.data() + kOut };
        auto const available = std::min(std::max(0, m_stretcher.available()), kOut);
        if (available > 0)
            m_stretcher.retrieve(outputs, (size_t) available);
        m_lastOut = available;
        return frames;
    }

    int position() const noexcept { return m_position; }
    float const* out(int channel) const noexcept { return m_out.data() + (size_t) channel * kOut; }
    int lastOut() const noexcept { return m_lastOut; }

private:
    static constexpr int kOut = 16384;
    RubberBand::RubberBandStretcher m_stretcher;
    std::vector<float> m_chunk, m_out;
    int m_position = 0;
    int m_lastOut = 0;
};

/** Tone that keeps the sizes of the reads the worker makes of it. */
class CountedTone : public Tone
{
public:
    CountedTone() : Tone(100) { m_reads.reserve(8192); }
    void getNextAudioBlock(juce::AudioSourceChannelInfo const& info) override
    {
        m_reads.push_back(info.numSamples);
        Tone::getNextAudioBlock(info);
    }
    std::vector<int> m_reads;
};

void BM_WorkerVsRubberBand(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    bool const basic = state.range(0) == 1;
    kormi::BungeeSource::m_settings_S.enablePro = true;
    double workerSeconds = 0.0, directSeconds = 0.0;
    bool sameChunks = true, sameOutput = true;
    for (auto _ : state)
    {
        auto source = std::make_shared<CountedTone>();
        kormi::BungeeSource::Thread worker(kChannels, kRate);
        {
            juce::ScopedLock lock(worker.m_lock);
            worker.m_params.changed = true;
            worker.m_params.tempo = 110; // the source's 100 bpm at speed 1.1
            worker.m_params.semitones = kSemitones;
            worker.m_params.position = 0.0;
            worker.m_params.basic = basic;
            worker.m_params.source = source;
        }
        Direct direct(basic);
        std::vector<float> drained((size_t) kormi::BungeeSource::RING_FRAMES_S);
        std::vector<int> directReads;
        directReads.reserve(8192);
        // The worker's first turn builds its stretcher (no pool here: built at once), so
        // the first turn is left out on both sides.
        for (int turn = 0;; ++turn)
        {
            bool const workerDone = worker.m_request.position >= kFrames;
            bool const directDone = direct.position() >= kFrames;
            if (workerDone && directDone)
                break;
            auto timeWorker = [&] {
                if (workerDone)
                    return;
                auto const started = Clock::now();
                worker.renderGrain();
                if (turn > 0)
                    workerSeconds += std::chrono::duration<double>(Clock::now() - started).count();
            };
            auto timeDirect = [&] {
                if (directDone)
                    return;
                auto const started = Clock::now();
                auto const frames = direct.step();
                if (turn > 0)
                    directSeconds += std::chrono::duration<double>(Clock::now() - started).count();
                if (direct.position() > 0 && frames > 0)
                    directReads.push_back(std::min(frames, direct.position()));
            };
            if ((turn & 1) == 0)
            {
                timeWorker();
                timeDirect();
            }
            else
            {
                timeDirect();
                timeWorker();
            }
            // What the audio thread would take: the rings drained, compared with the
            // direct output while both are in step.
            juce::ScopedLock lock(worker.m_lock);
            auto const ready = (int) worker.m_rings[0].count();
            for (int c = 0; c < kChannels; ++c)
            {
                worker.m_rings[c].read(drained.data(), (uint64_t) ready);
                if (ready == direct.lastOut() && ready > 0)
                    sameOutput = sameOutput && std::equal(drained.begin(), drained.begin() + ready, direct.out(c));
            }
        }
        auto const& reads = source->m_reads;
        sameChunks = sameChunks && reads.size() >= directReads.size()
                     && std::equal(directReads.begin(), directReads.end(), reads.begin());
    }
    double const audio = (double) kFrames / kRate * (double) state.iterations();
    state.counters["worker_rt"] = workerSeconds / audio;
    state.counters["direct_rt"] = directSeconds / audio;
    state.counters["x_direct"] = directSeconds > 0.0 ? workerSeconds / directSeconds : 0.0;
    state.counters["same_chunks"] = sameChunks ? 1.0 : 0.0;
    state.counters["same_output"] = sameOutput ? 1.0 : 0.0;
}

void BM_AudioThreadBlock(benchmark::State& state)
{
    constexpr int kBlock = 512;
    double const budget = (double) kBlock / kRate;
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
        source.m_startMode = (int) state.range(0);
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
            next += std::chrono::microseconds((int) (budget * 1e6));
            std::this_thread::sleep_until(next);
        }
        source.releaseResources();
    }
    std::sort(times.begin(), times.end());
    state.counters["median_of_budget"] = times[times.size() / 2] / budget;
    state.counters["worst_of_budget"] = times.back() / budget;
}
} // namespace

BENCHMARK(BM_WorkerVsRubberBand)->Arg(1)->Arg(0)->ArgName("basic")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AudioThreadBlock)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("start_mode")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char** argv)
{
    return runBenchmarksWithJuce(argc, argv);
}
