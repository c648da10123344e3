// How many sampler voices one core plays. Four 30 s stereo samples are generated into a
// monolithic container whose pages are evicted from the cache before each run, so the
// read-ahead thread streams from disk. One layer plays N notes at 48 kHz in blocks of
// 128 frames, with the default layer's chain (amplifier with velocity and envelope,
// filter with envelope, pitch with LFO) or with no processor.
//
// Prints, per interpolator and chain: the largest N whose 99th-percentile block time
// on one thread stays under the 2.667 ms period with no underrun (voices per core); the
// CPU time per voice and output frame; the memory per loaded sample and per voice.
#include "ombrix/Ahead_v2.h"
#include "ombrix/Monolithic.h"
#include "ombrix/Sound.h"
#include "ombrix/Synth.h"
#include "ombrix/modulator/AHDSR.h"
#include "ombrix/modulator/Oscillator.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/Pitch.h"
#include "ombrix/processor/StateVariable.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using namespace ombrix;

constexpr double RATE = 48000.0;
constexpr int BLOCK = 128;
constexpr double PERIOD_MS = 1000.0 * BLOCK / RATE; // 2.667 ms
constexpr int SAMPLE_SECONDS = 30;
constexpr int RUN_BLOCKS = 750; // 2 s of audio per trial
const int ROOTS[] = { 36, 60, 84, 108 };

struct Header : MonolithicHeaderInfo
{
    std::vector<juce::String> names;
    int getChunksSize() const override { return static_cast<int>(names.size()); }
    juce::String const& getChunkId(int index) const override { return names[static_cast<size_t>(index)]; }
    int getChunkAfmt(int) const override { return 0; } // WAV
};

/** Writes the four samples (16-bit stereo WAV) into one container and returns it. */
juce::File makeContainer(juce::File const& folder)
{
    folder.createDirectory();
    auto container = folder.getChildFile("voices.ospl");
    if (container.existsAsFile())
        return container;
    Header header;
    std::vector<juce::File> wavs;
    juce::Random random(11);
    const int frames = SAMPLE_SECONDS * static_cast<int>(RATE);
    for (int root : ROOTS)
    {
        auto wav = folder.getChildFile("root" + juce::String(root) + ".wav");
        juce::AudioBuffer<float> audio(2, frames);
        const double f = 440.0 * std::pow(2.0, (root - 69) / 12.0);
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < 2; ++c)
                audio.setSample(c, i, 0.4f * static_cast<float>(std::sin(2.0 * M_PI * f * i / RATE))
                                          + 0.05f * (random.nextFloat() - 0.5f));
        wav.deleteFile();
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format.createWriterFor(wav.createOutputStream().release(), RATE, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer(audio, 0, frames);
        writer.reset();
        header.names.push_back(wav.getFileName());
        wavs.push_back(wav);
    }
    juce::FileOutputStream out(container);
    out.truncate();
    Monolithic::Builder::writeMaginAndHeader(out, &header);
    for (auto const& wav : wavs)
    {
        const auto in = wav.createInputStream(); // the builder does not take the input
        Monolithic::Builder::writeChunk(out, in.get(), nullptr);
    }
    out.flush();
    for (auto const& wav : wavs)
        wav.deleteFile();
    return container;
}

/** Drops the file's pages from the page cache, so the next reads go to the disk. */
void evict(juce::File const& file)
{
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

template <typename M>
void attach(Entity* owner, unsigned parameter)
{
    owner->addModulator(new M(owner, owner->floatParameter(parameter)));
}

/** The default layer's chain: pitch with LFO, filter with envelope, amplifier with
    envelope and velocity. */
void addDefaultChain(Chain& chain)
{
    auto* pitch = new Processor::Pitch();
    attach<Modulator::Oscillator>(pitch, 0);
    chain.addProcessor(pitch);
    auto* filter = new Processor::Filter::StateVariable();
    filter->setValueOf(Processor::Filter::StateVariable::Decibels, 1, juce::dontSendNotification);
    attach<Modulator::AHDSR>(filter, 0);
    chain.addProcessor(filter);
    auto* amp = new Processor::AMP();
    attach<Modulator::AHDSR>(amp, Processor::AMP::Gain);
    attach<Modulator::Velocity>(amp, Processor::AMP::Gain);
    chain.addProcessor(amp);
}

struct Result
{
    double p99Ms = 0.0;
    double nsPerVoiceFrame = 0.0;
    std::uint32_t underruns = 0;
};

/** Plays voices notes for RUN_BLOCKS blocks paced at real time. */
Result run(juce::File const& container, int voices, int interpolator, bool chain)
{
    evict(container);
    Monolithic samples(container);
    if (samples.initialise().failed())
        return {};
    Ahead_v2::Thread thread;
    thread.startThread(juce::Thread::Priority::high);
    Result result;
    {
        Synth layer(false, voices);
        layer.setValueOf(Synth::InterMode, interpolator, juce::dontSendNotification);
        if (chain)
            addDefaultChain(*layer.chains[0]);
        layer.prepareToPlay(RATE, BLOCK);
        auto map = std::make_shared<Sounds::Map>();
        juce::WavAudioFormat wav;
        for (int i = 0; i < samples.getChunksSize(); ++i)
        {
            int afmt = 0;
            auto* reader = wav.createReaderFor(samples.createInputStream(i, afmt), true);
            auto* region = new Region();
            region->rootKey = ROOTS[i];
            region->lowKey = i == 0 ? 0 : ROOTS[i] - 12;
            region->highKey = i == 3 ? 127 : ROOTS[i] + 11;
            region->end = reader->lengthInSamples;
            map->sounds.push_back(std::make_shared<Sound::Sample>(reader, region, &thread));
            map->sounds.back()->prepareToPlay(RATE, BLOCK);
        }
        layer.sounds.add(map);

        for (int n = 0; n < voices; ++n)
            layer.handleMidiEvent(juce::MidiMessage::noteOn(1, 24 + (n * 7) % 96, static_cast<juce::uint8>(100)));

        juce::AudioBuffer<float> out(10, BLOCK);
        std::vector<double> times;
        times.reserve(RUN_BLOCKS);
        double total = 0.0;
        auto deadline = std::chrono::steady_clock::now();
        for (int b = 0; b < RUN_BLOCKS; ++b)
        {
            const auto start = std::chrono::steady_clock::now();
            for (auto& buffer : layer.insertBuffers)
                buffer->clear();
            out.clear();
            if (layer.renderVoices(0, BLOCK))
                layer.postProcess(out);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            times.push_back(ms);
            total += ms;
            deadline += std::chrono::microseconds(static_cast<int>(PERIOD_MS * 1000.0));
            std::this_thread::sleep_until(deadline);
        }
        std::sort(times.begin(), times.end());
        result.p99Ms = times[static_cast<size_t>(0.99 * (times.size() - 1))];
        result.nsPerVoiceFrame = total * 1.0e6 / (static_cast<double>(RUN_BLOCKS) * BLOCK * voices);
        result.underruns = layer.underrunBlocks.load();
    }
    thread.stopThread(1000);
    return result;
}

bool fits(Result const& r)
{
    return r.p99Ms < PERIOD_MS && r.underruns == 0;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("ombrix-voices-bench");
    const auto container = makeContainer(folder);
    std::printf("Ombrix voices at %.0f Hz, blocks of %d frames (period %.3f ms), %d s stereo samples from %s\n",
                RATE, BLOCK, PERIOD_MS, SAMPLE_SECONDS, container.getFullPathName().toRawUTF8());

    const char* names[] = { "linear", "Lagrange", "Catmull-Rom" };
    for (int chain = 0; chain < 2; ++chain)
        for (int interpolator = 0; interpolator < 3; ++interpolator)
        {
            // Doubling, then halving the step between the last fit and the first miss.
            int good = 0, bad = 0;
            Result atGood, atBad;
            for (int n = 16; n <= 1024; n *= 2)
            {
                const auto r = run(container, n, interpolator, chain == 1);
                if (!fits(r))
                {
                    bad = n;
                    atBad = r;
                    break;
                }
                good = n;
                atGood = r;
            }
            while (bad != 0 && bad - good > 8)
            {
                const int n = (good + bad) / 2;
                const auto r = run(container, n, interpolator, chain == 1);
                if (fits(r))
                    good = n, atGood = r;
                else
                    bad = n, atBad = r;
            }
            std::printf("  %-12s %-14s voices per core: %4d%s   p99 block %.3f ms   CPU %.1f ns per voice-frame",
                        names[interpolator], chain == 1 ? "default chain" : "no chain", good,
                        bad == 0 ? "+" : "", atGood.p99Ms, atGood.nsPerVoiceFrame);
            if (bad != 0)
                std::printf("   (%d voices: p99 %.3f ms, %u underrun blocks)", bad, atBad.p99Ms, atBad.underruns);
            std::printf("\n");
        }

    const double readyBytes = Ahead_v2::Buffer::kReadyFrames * 2.0 * sizeof(float);
    const double loopBytes = Ahead_v2::Buffer::kReadyFrames * 2.0 * sizeof(float);
    const double voiceBytes = sizeof(Voice) + Ahead_v2::Buffer::Subscriber::kRingFrames * 2.0 * sizeof(float)
                            + Ahead_v2::Buffer::Subscriber::kStagingFrames * 2.0 * sizeof(float)
                            + BLOCK * 2.0 * sizeof(float) + BLOCK * sizeof(float);
    std::printf("Memory per loaded stereo sample: ready frames %.0f KiB, loop copy up to %.0f KiB (loops of at most "
                "8192 frames)\n",
                readyBytes / 1024.0, loopBytes / 1024.0);
    std::printf("Memory per voice: %.0f KiB (rings, staging, block buffer, pitch array)\n", voiceBytes / 1024.0);
    return 0;
}
