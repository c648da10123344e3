// How many sampler voices one core plays, beside a plain sampler voice doing the same
// work (bench/PlainVoicesPeer.h). Four 30 s stereo samples are generated into a
// monolithic container. One layer plays N notes at 48 kHz in blocks of 128 frames, with
// the default layer's chain (amplifier with velocity and envelope, filter with
// envelope, pitch with LFO) or with no processor. The container is either in memory
// (its pages read into the page cache before each run) or on disk (its pages evicted
// before each run, so the read-ahead thread streams from the disk).
//
// The plain voices play the same notes on the same decoded material, held whole in
// memory as floats, with the same interpolation and a per-sample ADSR; each trial of
// the engine is followed by one of the plain voices, so both searches run interleaved
// in the same process and see the same machine.
//
// Prints, per storage, interpolator and chain: the largest N whose 99th-percentile
// block time on one thread stays under the 2.667 ms period with no underrun (voices per
// core), for the engine and the plain voices, and their ratio; the CPU time per voice
// and output frame of both, measured alternately at the smaller of the two N, and its
// ratio (render thread CPU time, so time the shared core gave to other processes is not
// counted there; for the p99 block time see below); then the memory per loaded sample and
// per voice.
//
// The render loops of both sides run as a host's audio thread does: SCHED_FIFO at priority 50
// (the priority JUCE gives a real-time thread of priority 5 of 10), for the paced blocks only,
// so no normal thread (the read-ahead, other processes) takes their core in the middle of a
// block. The first line says whether the system allowed it. --normal-priority keeps them at
// the normal policy, as the benchmark ran before, so the two can be compared. The kernel's
// real-time throttling stays as it is; a trial stops as soon as enough of its blocks were
// late for its p99 to miss the period, so a render thread that cannot keep up does not hold
// the core for the rest of the trial.
//
// A block's time is judged as the engine's: the render thread's CPU time when it kept its core
// through the block, else the block's wall time (see Trial); --wall-time judges the wall time
// alone, as the benchmark did before. Each row also prints the wall-time p99, the blocks in which
// the render thread lost its core and the host's steal time on the core.
//
// With --disk only the rows streamed from the disk run; with --cubic-only only those of the cubic
// interpolator.
//
// With --polyphony the searches are left out: every side's cost per voice-frame at 64, 128 and 256
// voices, per storage, interpolator and chain (the polyphony players use), trials alternating.
// With --per-note the engine plays a per-note layer (a chain and an insert chain per key, as a
// percussion instrument's), the default chain on every key's chain.
//
// With --profile N only the engine plays, N voices from memory (from the disk with --disk) with the
// cubic interpolator, five trials without a chain and five with the default one, for a profiler to
// look at; with --disk --with-peer each trial is followed by one of the streamed plain voices.
//
// From the disk, the plain voices also play streamed (bench/PlainStreamPeer.h): a head per sample in
// memory, a ring per voice filled by pread() from the same container by one read-ahead thread
// scheduled as the engine's, the engine's ring and fill sizes. Their search is judged as the
// engine's and interleaved with it; the row prints their voices, the ratio engine/streamed plain
// and both read-aheads' CPU time per second of audio.
//
// With --dump file the engine renders voices streamed from the disk offline (the read-ahead served
// after every block), cubic (--linear: linear), writes the samples into file (comparable between
// builds), and checks that the streamed plain voices play the same samples as the plain voices in
// memory.
//
// With --count N the engine renders N voices from memory (--disk: evicted first), cubic (--linear: linear),
// without a chain (--chain: the default one), COUNT_BLOCKS blocks unpaced, the read-ahead served after every
// block as with --dump: the same work in every run, for callgrind to count instructions per voice-block
// (--instr-atstart=no, collect ombrix::Synth::renderVoices and ombrix::Synth::postProcess, divide by
// N x COUNT_BLOCKS). It also prints the render thread's CPU time per voice-frame over those blocks (the
// read-ahead's work left out, as it is served between them); --blocks B renders B blocks instead.
//
// With --sfz file the samples come from an SFZ instrument instead, imported into a
// samples map first and played over its key and velocity layers with the same figures.
// When file does not exist, an SFZ of 24 keys x 4 velocity layers of 10 s stereo
// samples is generated there first, so another SFZ engine can play the same file; the
// plain voices assume that generated layout.
#include "ombrix/Ahead_v2.h"
#include "ombrix/Monolithic.h"
#include "ombrix/Ombrix.h"
#include "ombrix/Packages.h"
#include "ombrix/Sound.h"
#include "ombrix/Synth.h"
#include "ombrix/modulator/AHDSR.h"
#include "ombrix/modulator/Oscillator.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/Pitch.h"
#include "ombrix/processor/StateVariable.h"
#include "support/TempHome.h"

#include "PlainStreamPeer.h"
#include "PlainVoicesPeer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

namespace
{
using namespace ombrix;

constexpr double RATE = 48000.0;
constexpr int BLOCK = 128;
constexpr double PERIOD_MS = 1000.0 * BLOCK / RATE; // 2.667 ms
constexpr int SAMPLE_SECONDS = 30;
constexpr int RUN_BLOCKS = 750; // 2 s of audio per trial
/** Late blocks after which a trial's p99 is past the period whatever the rest give. */
constexpr int LATE_BLOCKS_FOR_A_MISS = RUN_BLOCKS - static_cast<int>(0.99 * (RUN_BLOCKS - 1));
constexpr int REAL_TIME_PRIORITY = 50;
// A layer sounds at most this many voices (the synth's polyphony limit): a search stops
// there, for every side, rather than count notes the engine did not play ("1024+").
constexpr int MOST_VOICES = 1024;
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
                audio.setSample(c, i,
                                0.4f * static_cast<float>(std::sin(2.0 * M_PI * f * i / RATE))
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

/** What a layer's chain holds in a trial. */
enum class Processing
{
    none,
    amplifier, // a plain amplifier, no modulator
    full // the default layer's chain (addDefaultChain)
};

void addChain(Chain& chain, Processing processing)
{
    if (processing == Processing::full)
        addDefaultChain(chain);
    else if (processing == Processing::amplifier)
        chain.addProcessor(new Processor::AMP());
}

const char* nameOf(Processing processing)
{
    return processing == Processing::full        ? "default chain"
           : processing == Processing::amplifier ? "amplifier"
                                                 : "no chain";
}

/** The calling thread's CPU time in ms: time the core gave to other processes (the
    machine is shared) does not count in the cost per voice-frame. */
double threadCpuMs()
{
    timespec t {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

struct Result
{
    /** The 99th percentile of the blocks' engine times (see Trial), the figure a trial is
        judged by (of the wall times with --wall-time). */
    double p99Ms = 0.0;
    /** The 99th percentile of the blocks' wall times: what the deadline saw. */
    double wallP99Ms = 0.0;
    double nsPerVoiceFrame = 0.0;
    std::uint32_t underruns = 0;
    /** The blocks rendered: fewer than RUN_BLOCKS when the trial stopped at a sure miss. */
    int blocks = RUN_BLOCKS;
    /** Blocks in which the render thread lost its core (a context switch or a major fault). */
    int blocksThatLostTheCore = 0;
    /** Time the hypervisor took from the render thread's core during the trial. */
    double stealMs = 0.0;
    /** The read-ahead thread's CPU time per second of audio rendered, in ms (streamed trials). */
    double readAheadMsPerSecond = 0.0;
};

/** The blocks of one paced trial. A block's engine time is the render thread's CPU time
    when the thread kept its core through the block, else its wall time: on a virtual
    machine the host may take the core away from the whole guest for milliseconds (steal
    time), which no thread of the guest sees, which the guest's kernel leaves out of the
    thread's CPU time, and which says nothing about the engine; a block in which the
    thread waited, was preempted or faulted a page in counts whole. */
struct Trial
{
    std::vector<double> wall, engine;
    /** Per block, with --trace: the minor page faults taken in it. */
    std::vector<long> minorFaults;
    double cpuMs = 0.0;
    int lostTheCore = 0;
    double stealMs = 0.0;
};

/** Judge trials by the blocks' wall times (--wall-time), as the benchmark did before. */
bool judgeByWallTime = false;
/** --trace: every block of a trial is played (no stop at a sure miss) and its faults kept. */
bool tracing = false;

/** The steal time of the calling thread's core so far, in ms (0 when unknown). */
double coreStealMs()
{
    const int cpu = ::sched_getcpu();
    double steal = 0.0;
    if (FILE* f = std::fopen("/proc/stat", "r"))
    {
        char name[32] = {};
        unsigned long long v[8] = {};
        char line[512];
        while (std::fgets(line, sizeof line, f) != nullptr)
        {
            if (std::sscanf(line, "%31s %llu %llu %llu %llu %llu %llu %llu %llu", name, &v[0], &v[1], &v[2], &v[3],
                            &v[4], &v[5], &v[6], &v[7])
                    == 9
                && std::strcmp(name, ("cpu" + std::to_string(cpu)).c_str()) == 0)
            {
                steal = static_cast<double>(v[7]) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
                break;
            }
        }
        std::fclose(f);
    }
    return steal;
}

/** How the render loops run; set from the command line. */
bool normalPriority = false;
/** --per-note: the engine's trials play a per-note layer (a chain and an insert chain per key). */
bool perNoteLayer = false;
/** Set when the system refused the real-time policy to a render loop. */
bool realTimeRefused = false;

/** The calling thread as a host's audio thread while it lives (SCHED_FIFO), then back at the
    normal policy; nothing with --normal-priority. */
class RenderPriority
{
public:
    RenderPriority()
    {
        if (normalPriority)
            return;
        sched_param param {};
        param.sched_priority = REAL_TIME_PRIORITY;
        realTime = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) == 0;
        realTimeRefused = realTimeRefused || !realTime;
    }
    ~RenderPriority()
    {
        if (!realTime)
            return;
        const sched_param param {};
        ::pthread_setschedparam(::pthread_self(), SCHED_OTHER, &param);
    }
    RenderPriority(RenderPriority const&) = delete;
    RenderPriority& operator=(RenderPriority const&) = delete;

    bool realTime = false;
};

/** The paced loop of a trial: render(b) for each block, one period apart, timing each; stops
    once the trial's p99 cannot stay under the period any more. */
template <typename Render>
Trial paced(Render&& render)
{
    return paced(render, [](int) {});
}

/** The same, calling aside(b) before each block, outside its time (what a trace records
    about the time between blocks). */
template <typename Render, typename Aside>
Trial paced(Render&& render, Aside&& aside)
{
    Trial trial;
    trial.wall.reserve(RUN_BLOCKS);
    trial.engine.reserve(RUN_BLOCKS);
    int late = 0;
    const double stealBefore = coreStealMs();
    {
        const RenderPriority priority;
        // As the plug-in renders: a filter fed silence (a voice that ran dry) would otherwise
        // decay into denormals and cost many times its usual time.
        const juce::ScopedNoDenormals noDenormals;
        auto deadline = std::chrono::steady_clock::now();
        for (int b = 0; b < RUN_BLOCKS && (tracing || late < LATE_BLOCKS_FOR_A_MISS); ++b)
        {
            aside(b);
            rusage before {}, after {};
            ::getrusage(RUSAGE_THREAD, &before);
            const auto start = std::chrono::steady_clock::now();
            const double cpu = threadCpuMs();
            render(b);
            const double cpuMs = threadCpuMs() - cpu;
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            ::getrusage(RUSAGE_THREAD, &after);
            const bool lost = after.ru_nvcsw != before.ru_nvcsw || after.ru_nivcsw != before.ru_nivcsw
                              || after.ru_majflt != before.ru_majflt;
            trial.cpuMs += cpuMs;
            trial.lostTheCore += lost ? 1 : 0;
            trial.wall.push_back(ms);
            trial.engine.push_back(lost ? ms : std::min(ms, cpuMs));
            if (tracing)
                trial.minorFaults.push_back(after.ru_minflt - before.ru_minflt);
            late += (judgeByWallTime ? ms : trial.engine.back()) >= PERIOD_MS ? 1 : 0;
            deadline += std::chrono::microseconds(static_cast<int>(PERIOD_MS * 1000.0));
            std::this_thread::sleep_until(deadline);
        }
    }
    trial.stealMs = coreStealMs() - stealBefore;
    return trial;
}

/** The CPU time a running thread has used so far, in ms (0 when unknown). */
double threadCpuMs(juce::Thread const& thread)
{
    clockid_t clock {};
    timespec t {};
    if (::pthread_getcpuclockid(static_cast<pthread_t>(reinterpret_cast<std::uintptr_t>(thread.getThreadId())), &clock)
            != 0
        || ::clock_gettime(clock, &t) != 0)
        return 0.0;
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

/** The read-ahead's CPU time over a trial of blocks, per second of audio. */
double perSecondOfAudio(double ms, int blocks)
{
    return blocks > 0 ? ms * RATE / (static_cast<double>(blocks) * BLOCK) : 0.0;
}

/** The built-in source's container, whose mapping its readers use during a run. */
std::shared_ptr<Monolithic> keepAlive;

/** What a run plays: the container whose pages are evicted first, how the layer gets
    its sounds, and which note the n-th voice plays. */
struct Source
{
    juce::File container;
    std::function<void(Synth&, Ahead_v2::Thread&)> load;
    std::function<juce::MidiMessage(int)> note;
    /** The plain voices' material and, for the n-th note, its sample and speed. */
    std::vector<plain_peer::Sample> material;
    std::function<std::pair<int, double>(int)> peerNote;
    /** The same material streamed from the container by the streamed plain voices (empty when
        the container does not hold it as 16-bit stereo PCM), and the container's descriptor. */
    std::vector<plain_peer::StreamedSample> streamed;
    std::shared_ptr<int> fd;
};

/** Reads a whole stereo (or mono, doubled) file into memory as floats. */
plain_peer::Sample decode(juce::AudioFormatReader* reader)
{
    plain_peer::Sample s;
    if (reader == nullptr)
        return s;
    const auto frames = static_cast<int>(reader->lengthInSamples);
    juce::AudioBuffer<float> audio(2, frames);
    reader->read(&audio, 0, frames, 0, true, true);
    s.left.assign(audio.getReadPointer(0), audio.getReadPointer(0) + frames);
    s.right.assign(audio.getReadPointer(1), audio.getReadPointer(1) + frames);
    return s;
}

/** The four generated samples, read straight from their container. */
Source builtInSource(juce::File const& container)
{
    Source source;
    source.container = container;
    source.load = [container](Synth& layer, Ahead_v2::Thread& thread) {
        auto samples = std::make_shared<Monolithic>(container);
        if (samples->initialise().failed())
            return;
        auto map = std::make_shared<Sounds::Map>();
        juce::WavAudioFormat wav;
        for (int i = 0; i < samples->getChunksSize(); ++i)
        {
            int afmt = 0;
            auto* reader = wav.createReaderFor(samples->createInputStream(i, afmt), true);
            auto* region = new Region();
            region->rootKey = ROOTS[i];
            region->lowKey = i == 0 ? 0 : ROOTS[i] - 12;
            region->highKey = i == 3 ? 127 : ROOTS[i] + 11;
            region->end = reader->lengthInSamples;
            map->sounds.push_back(std::make_shared<Sound::Sample>(reader, region, &thread));
            map->sounds.back()->prepareToPlay(RATE, BLOCK);
        }
        layer.sounds.add(map);
        keepAlive = samples;
    };
    source.note = [](int n) { return juce::MidiMessage::noteOn(1, 24 + (n * 7) % 96, static_cast<juce::uint8>(100)); };
    {
        Monolithic samples(container);
        if (samples.initialise().wasOk())
        {
            juce::WavAudioFormat wav;
            for (int i = 0; i < samples.getChunksSize(); ++i)
            {
                int afmt = 0;
                std::unique_ptr<juce::AudioFormatReader> reader(
                    wav.createReaderFor(samples.createInputStream(i, afmt), true));
                source.material.push_back(decode(reader.get()));
            }
        }
    }
    source.peerNote = [](int n) {
        const int note = 24 + (n * 7) % 96;
        int i = 0;
        while (i < 3 && note > ROOTS[i] + 11)
            ++i;
        return std::make_pair(i, std::pow(2.0, (note - ROOTS[i]) / 12.0));
    };
    return source;
}

/** The 16-bit stereo PCM WAV files stored one after the other in the container, in the order
    found: where each one's frames start and how many there are. */
std::vector<std::pair<std::int64_t, std::int64_t>> storedPcm(int fd)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> found;
    std::vector<char> window(1 << 16);
    std::int64_t at = 0;
    for (;;)
    {
        const auto got = ::pread(fd, window.data(), window.size(), static_cast<off_t>(at));
        if (got < 12)
            return found;
        std::int64_t riff = -1;
        for (ssize_t i = 0; i + 12 <= got && riff < 0; ++i)
            if (std::memcmp(window.data() + i, "RIFF", 4) == 0 && std::memcmp(window.data() + i + 8, "WAVE", 4) == 0)
                riff = at + i;
        if (riff < 0)
        {
            at += got - 11;
            continue;
        }
        char word[8];
        if (::pread(fd, word, 8, static_cast<off_t>(riff)) != 8)
            return found;
        const std::int64_t riffEnd = riff + 8 + static_cast<std::uint32_t>(juce::ByteOrder::littleEndianInt(word + 4));
        bool pcm16Stereo = false;
        for (std::int64_t chunk = riff + 12; chunk + 8 <= riffEnd;)
        {
            char head[24];
            if (::pread(fd, head, sizeof head, static_cast<off_t>(chunk)) < 8)
                return found;
            const auto size =
                static_cast<std::int64_t>(static_cast<std::uint32_t>(juce::ByteOrder::littleEndianInt(head + 4)));
            if (std::memcmp(head, "fmt ", 4) == 0)
                pcm16Stereo = juce::ByteOrder::littleEndianShort(head + 8) == 1
                              && juce::ByteOrder::littleEndianShort(head + 10) == 2
                              && juce::ByteOrder::littleEndianShort(head + 22) == 16;
            else if (std::memcmp(head, "data", 4) == 0 && pcm16Stereo)
                found.emplace_back(chunk + 8, std::min(size, riffEnd - chunk - 8) / 4);
            chunk += 8 + size + (size & 1);
        }
        at = riffEnd;
    }
}

/** Finds each sample of the material among the container's PCM files (its first frames read
    back through pread must equal the decoded ones), for the streamed plain voices. Leaves
    source.streamed empty when one is not found. */
void locateStreamed(Source& source)
{
    const int fd = ::open(source.container.getFullPathName().toRawUTF8(), O_RDONLY);
    if (fd < 0)
        return;
    source.fd = std::shared_ptr<int>(new int(fd), [](int* f) {
        ::close(*f);
        delete f;
    });
    const auto stored = storedPcm(fd);
    const auto headFrames = static_cast<size_t>(Ahead_v2::Buffer::kReadyFrames);
    std::vector<plain_peer::StreamedSample> streamed;
    std::vector<std::int16_t> scratch(headFrames * 2);
    std::vector<float> left(headFrames), right(headFrames);
    for (auto const& m : source.material)
    {
        const auto n = std::min(headFrames, m.left.size());
        plain_peer::StreamedSample s;
        s.fd = fd;
        for (auto const& [offset, frames] : stored)
        {
            s.dataOffset = offset;
            s.frames = frames;
            if (frames == m.frames()
                && plain_peer::readFrames(s, 0, static_cast<int>(n), left.data(), right.data(), scratch.data())
                && std::equal(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(n), m.left.begin())
                && std::equal(right.begin(), right.begin() + static_cast<std::ptrdiff_t>(n), m.right.begin()))
                break;
            s.frames = -1;
        }
        if (s.frames < 0)
            return;
        s.head.left.assign(m.left.begin(), m.left.begin() + static_cast<std::ptrdiff_t>(n));
        s.head.right.assign(m.right.begin(), m.right.begin() + static_cast<std::ptrdiff_t>(n));
        streamed.push_back(std::move(s));
    }
    source.streamed = std::move(streamed);
}

/** Reads the file through, so its pages are in the page cache. */
void warm(juce::File const& file)
{
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY);
    if (fd < 0)
        return;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
    std::vector<char> chunk(1 << 20);
    while (::read(fd, chunk.data(), chunk.size()) > 0)
    {
    }
    ::close(fd);
}

enum class Storage
{
    memory,
    disk
};

/** One trial's figures. */
Result summarise(Trial& trial, int voices)
{
    auto p99 = [](std::vector<double>& times) {
        std::sort(times.begin(), times.end());
        return times[static_cast<size_t>(0.99 * static_cast<double>(times.size() - 1))];
    };
    Result result;
    result.wallP99Ms = p99(trial.wall);
    result.p99Ms = judgeByWallTime ? result.wallP99Ms : p99(trial.engine);
    result.nsPerVoiceFrame = trial.cpuMs * 1.0e6 / (static_cast<double>(trial.wall.size()) * BLOCK * voices);
    result.blocks = static_cast<int>(trial.wall.size());
    result.blocksThatLostTheCore = trial.lostTheCore;
    result.stealMs = trial.stealMs;
    return result;
}

/** The render thread's CPU time the last play() took for its note-ons. */
double lastNoteOnsMs = 0.0;

/** Sets the layer up and starts voices notes on it. */
void play(Synth& layer, Source const& source, Ahead_v2::Thread& thread, int voices, int interpolator,
          Processing processing)
{
    layer.setValueOf(Synth::InterMode, interpolator, juce::dontSendNotification);
    for (auto& chain : layer.chains) // one, or one per key
        addChain(*chain, processing);
    layer.prepareToPlay(RATE, BLOCK);
    source.load(layer, thread);
    std::vector<juce::MidiMessage> notes;
    for (int n = 0; n < voices; ++n)
        notes.push_back(source.note(n));
    const double cpu = threadCpuMs();
    for (auto const& note : notes)
        layer.handleMidiEvent(note);
    lastNoteOnsMs = threadCpuMs() - cpu;
}

/** One block of the layer into out. */
void render(Synth& layer, juce::AudioBuffer<float>& out)
{
    for (auto& buffer : layer.insertBuffers)
        buffer->clear();
    out.clear();
    if (layer.renderVoices(0, BLOCK))
        layer.postProcess(out);
}

/** What --trace keeps of a trial, block by block: the trial itself (unsorted), the read-ahead
    thread's CPU time since the last block began and the underrun blocks counted so far. */
struct Trace
{
    Trial trial;
    std::vector<double> aheadMs;
    std::vector<std::uint32_t> underruns;
};

/** Plays voices notes for RUN_BLOCKS blocks paced at real time (fewer at a sure miss). */
Result run(Source const& source, int voices, int interpolator, Processing processing, Storage storage,
           Trace* trace = nullptr)
{
    if (storage == Storage::disk)
        evict(source.container);
    else
        warm(source.container);
    Ahead_v2::Thread thread;
    thread.startThread(juce::Thread::Priority::high);
    Result result;
    {
        Synth layer(perNoteLayer, voices);
        play(layer, source, thread, voices, interpolator, processing);
        juce::AudioBuffer<float> out(10, BLOCK);
        const double aheadBefore = threadCpuMs(thread);
        double aheadLast = aheadBefore;
        auto trial = paced([&](int) { render(layer, out); },
                           [&](int) {
                               if (trace == nullptr)
                                   return;
                               const double now = threadCpuMs(thread);
                               trace->aheadMs.push_back(now - aheadLast);
                               trace->underruns.push_back(layer.underrunBlocks.load());
                               aheadLast = now;
                           });
        if (trace != nullptr)
            trace->trial = trial;
        result = summarise(trial, voices);
        result.underruns = layer.underrunBlocks.load();
        result.readAheadMsPerSecond = perSecondOfAudio(threadCpuMs(thread) - aheadBefore, result.blocks);
    }
    thread.stopThread(1000);
    keepAlive.reset();
    return result;
}

Result run(Source const& source, int voices, int interpolator, bool chain, Storage storage)
{
    return run(source, voices, interpolator, chain ? Processing::full : Processing::none, storage);
}

/** One block of plain voices (in memory or streamed) into out; returns the voices that could
    not play it (streamed voices whose frames were not filled yet). */
template <typename PlainVoice>
std::uint32_t renderPlain(std::vector<PlainVoice>& voices, int interpolator, juce::AudioBuffer<float>& out,
                          std::vector<float>& envelope)
{
    out.clear();
    std::uint32_t underruns = 0;
    for (auto& v : voices)
    {
        auto* l = out.getWritePointer(0);
        auto* r = out.getWritePointer(1);
        if constexpr (std::is_same_v<PlainVoice, plain_peer::Voice>)
        {
            if (interpolator == Interpolator::linear)
                v.template render<false>(l, r, envelope.data(), BLOCK);
            else
                v.template render<true>(l, r, envelope.data(), BLOCK);
        }
        else
        {
            const bool played = interpolator == Interpolator::linear
                                    ? v.template render<false>(l, r, envelope.data(), BLOCK)
                                    : v.template render<true>(l, r, envelope.data(), BLOCK);
            underruns += played ? 0 : 1;
        }
    }
    return underruns;
}

/** The plain voices playing the same notes as the engine: from memory, or streamed from the
    container by thread. */
void startPlain(Source const& source, std::vector<plain_peer::Voice>& voices, plain_peer::StreamThread*)
{
    for (size_t n = 0; n < voices.size(); ++n)
    {
        const auto [index, speed] = source.peerNote(static_cast<int>(n));
        voices[n].start(source.material[static_cast<size_t>(index)], RATE, speed,
                        source.note(static_cast<int>(n)).getVelocity(), 0.0f);
    }
}

void startPlain(Source const& source, std::vector<plain_peer::StreamedVoice>& voices, plain_peer::StreamThread* thread)
{
    for (size_t n = 0; n < voices.size(); ++n)
    {
        const auto [index, speed] = source.peerNote(static_cast<int>(n));
        voices[n].start(source.streamed[static_cast<size_t>(index)], *thread, RATE, speed,
                        source.note(static_cast<int>(n)).getVelocity(), 0.0f);
    }
}

/** The plain voices playing the same notes for RUN_BLOCKS blocks paced at real time (fewer at a
    sure miss), from memory. */
Result runPeer(Source const& source, int voices, int interpolator, Trace* trace = nullptr)
{
    std::vector<plain_peer::Voice> peers(static_cast<size_t>(voices));
    startPlain(source, peers, nullptr);
    juce::AudioBuffer<float> out(2, BLOCK);
    std::vector<float> envelope(BLOCK);
    auto trial = paced([&](int) { renderPlain(peers, interpolator, out, envelope); });
    if (trace != nullptr)
        trace->trial = trial;
    volatile float sink = out.getSample(0, 0);
    (void) sink;
    return summarise(trial, voices);
}

/** The same, streamed from the container on disk (its pages evicted first, as for the engine)
    by the plain read-ahead thread, started as the engine's is. */
Result runStreamedPeer(Source const& source, int voices, int interpolator, Trace* trace = nullptr)
{
    evict(source.container);
    // The voices before the thread, so the thread stops (and fills no ring) before they go.
    std::vector<plain_peer::StreamedVoice> peers(static_cast<size_t>(voices));
    plain_peer::StreamThread thread;
    thread.startThread(juce::Thread::Priority::high);
    startPlain(source, peers, &thread);
    juce::AudioBuffer<float> out(2, BLOCK);
    std::vector<float> envelope(BLOCK);
    std::uint32_t underruns = 0;
    const double aheadBefore = threadCpuMs(thread);
    double aheadLast = aheadBefore;
    auto trial = paced(
        [&](int) {
            underruns += renderPlain(peers, interpolator, out, envelope);
            thread.wakeIfRequested();
        },
        [&](int) {
            if (trace == nullptr)
                return;
            const double now = threadCpuMs(thread);
            trace->aheadMs.push_back(now - aheadLast);
            trace->underruns.push_back(underruns);
            aheadLast = now;
        });
    if (trace != nullptr)
        trace->trial = trial;
    volatile float sink = out.getSample(0, 0);
    (void) sink;
    auto result = summarise(trial, voices);
    result.underruns = underruns;
    result.readAheadMsPerSecond = perSecondOfAudio(threadCpuMs(thread) - aheadBefore, result.blocks);
    return result;
}

/** --dump: the engine's render of DUMP_VOICES voices streamed from the disk, with interpolator, without a
    chain and then with the default one, DUMP_BLOCKS blocks each, the read-ahead served after
    every block (so nothing underruns), as raw floats (left, right per block) into file: the
    same bytes from every build whose streaming plays the same samples. Then checks that the
    streamed plain voices play what the plain voices in memory play. */
constexpr int DUMP_VOICES = 96;
constexpr int DUMP_BLOCKS = 1500; // 4 s: through the hand-over to the rings and their wrap

/** --count: see the top of the file. Prints the blocks and voices that rendered. */
constexpr int COUNT_BLOCKS = 200;

int count(Source const& source, int voices, int interpolator, bool chain, Storage storage, int blocks)
{
    if (storage == Storage::disk)
        evict(source.container);
    else
        warm(source.container);
    Ahead_v2::Thread thread;
    thread.startThread(juce::Thread::Priority::high);
    std::uint32_t underruns = 0;
    double renderMs = 0.0;
    {
        Synth layer(perNoteLayer, voices);
        play(layer, source, thread, voices, interpolator, chain ? Processing::full : Processing::none);
        thread.waitUntilIdle(2000);
        juce::AudioBuffer<float> out(10, BLOCK);
        // Under callgrind --instr-atstart=no, only the blocks are instrumented: making the material
        // costs minutes there.
        CALLGRIND_START_INSTRUMENTATION;
        for (int b = 0; b < blocks; ++b)
        {
            const double before = threadCpuMs();
            render(layer, out);
            renderMs += threadCpuMs() - before;
            thread.waitUntilIdle(2000);
        }
        CALLGRIND_STOP_INSTRUMENTATION;
        underruns = layer.underrunBlocks.load();
    }
    thread.stopThread(1000);
    keepAlive.reset();
    std::printf("Engine, %d voices from %s, %s, %s: %d blocks, %u underrun blocks, %.2f ns per voice-frame\n", voices,
                storage == Storage::disk ? "the disk" : "memory",
                interpolator == Interpolator::linear ? "linear" : "cubic", chain ? "default chain" : "no chain", blocks,
                underruns, renderMs * 1.0e6 / (static_cast<double>(blocks) * BLOCK * voices));
    return underruns == 0 ? 0 : 1;
}

int dump(Source const& source, juce::File const& file, int engineInterpolator)
{
    file.deleteFile();
    juce::FileOutputStream stream(file);
    if (stream.failedToOpen())
        return 1;
    std::uint32_t underruns = 0;
    for (bool chain : { false, true })
    {
        evict(source.container);
        Ahead_v2::Thread thread;
        thread.startThread(juce::Thread::Priority::high);
        {
            Synth layer(false, DUMP_VOICES);
            play(layer, source, thread, DUMP_VOICES, engineInterpolator, chain ? Processing::full : Processing::none);
            juce::AudioBuffer<float> out(10, BLOCK);
            for (int b = 0; b < DUMP_BLOCKS; ++b)
            {
                render(layer, out);
                thread.waitUntilIdle(2000);
                for (int c = 0; c < 2; ++c)
                    stream.write(out.getReadPointer(c), sizeof(float) * BLOCK);
            }
            underruns += layer.underrunBlocks.load();
        }
        thread.stopThread(1000);
        keepAlive.reset();
    }
    stream.flush();
    std::printf("Engine, %d voices streamed from the disk, %s, no chain then the default chain, %d blocks each: "
                "%lld bytes into %s, %u underrun blocks\n",
                DUMP_VOICES, engineInterpolator == Interpolator::linear ? "linear" : "cubic", DUMP_BLOCKS,
                static_cast<long long>(stream.getPosition()), file.getFullPathName().toRawUTF8(), underruns);

    if (source.streamed.empty())
        return underruns == 0 ? 0 : 1;
    for (int interpolator : { Interpolator::linear, Interpolator::catmullRom })
    {
        evict(source.container);
        std::vector<plain_peer::Voice> memory(DUMP_VOICES);
        std::vector<plain_peer::StreamedVoice> streamed(DUMP_VOICES); // outlives the thread
        plain_peer::StreamThread thread;
        thread.startThread(juce::Thread::Priority::high);
        startPlain(source, memory, nullptr);
        startPlain(source, streamed, &thread);
        juce::AudioBuffer<float> a(2, BLOCK), b(2, BLOCK);
        std::vector<float> envelope(BLOCK);
        int firstDifferent = -1;
        std::uint32_t streamedUnderruns = 0;
        for (int k = 0; k < DUMP_BLOCKS; ++k)
        {
            renderPlain(memory, interpolator, a, envelope);
            streamedUnderruns += renderPlain(streamed, interpolator, b, envelope);
            thread.wakeIfRequested();
            thread.waitUntilIdle();
            for (int c = 0; c < 2 && firstDifferent < 0; ++c)
                if (std::memcmp(a.getReadPointer(c), b.getReadPointer(c), sizeof(float) * BLOCK) != 0)
                    firstDifferent = k;
        }
        std::printf("Streamed plain voices (%s) against the plain voices in memory: %s, %u underrun blocks\n",
                    interpolator == Interpolator::linear ? "linear" : "cubic",
                    firstDifferent < 0 ? "the same samples"
                                       : ("differ from block " + std::to_string(firstDifferent)).c_str(),
                    streamedUnderruns);
        if (firstDifferent >= 0 || streamedUnderruns > 0)
            return 1;
    }
    return underruns == 0 ? 0 : 1;
}

constexpr int SFZ_KEYS = 24;
constexpr int SFZ_LAYERS = 4;
constexpr int SFZ_SECONDS = 10;

/** Writes an SFZ of SFZ_KEYS keys (every third note from 36, each on three keys) x
    SFZ_LAYERS velocity layers of SFZ_SECONDS s 16-bit stereo samples beside it. */
bool makeSfz(juce::File const& sfz)
{
    auto const folder = sfz.getParentDirectory().getChildFile("samples");
    if (!folder.createDirectory())
        return false;
    juce::String text;
    const int frames = SFZ_SECONDS * static_cast<int>(RATE);
    juce::AudioBuffer<float> audio(2, frames);
    juce::Random random(5);
    for (int k = 0; k < SFZ_KEYS; ++k)
    {
        const int key = 36 + 3 * k;
        const double f = 440.0 * std::pow(2.0, (key - 69) / 12.0);
        for (int v = 0; v < SFZ_LAYERS; ++v)
        {
            const float level = 0.15f * static_cast<float>(v + 1);
            for (int i = 0; i < frames; ++i)
            {
                const float tone = level * static_cast<float>(std::sin(2.0 * M_PI * f * i / RATE));
                audio.setSample(0, i, tone + 0.02f * (random.nextFloat() - 0.5f));
                audio.setSample(1, i, tone + 0.02f * (random.nextFloat() - 0.5f));
            }
            const auto name = "k" + juce::String(key) + "_v" + juce::String(v) + ".wav";
            const auto wav = folder.getChildFile(name);
            wav.deleteFile();
            juce::WavAudioFormat format;
            std::unique_ptr<juce::AudioFormatWriter> writer(
                format.createWriterFor(wav.createOutputStream().release(), RATE, 2, 16, {}, 0));
            if (writer == nullptr || !writer->writeFromAudioSampleBuffer(audio, 0, frames))
                return false;
            text << "<region> sample=samples/" << name << " lokey=" << key - 1 << " hikey=" << key + 1
                 << " pitch_keycenter=" << key << " lovel=" << v * 32 << " hivel=" << v * 32 + 31 << "\n";
        }
    }
    return sfz.replaceWithText(text);
}

/** The resident memory of the process in bytes. */
double residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

/** The imported samples map, played over its keys and velocity layers. */
Source sfzSource(juce::File const& map, juce::File const& sfz)
{
    Source source;
    {
        Sounds probe;
        probe.addSamplesMap(map, nullptr, nullptr);
        if (probe.maps.front()->container != nullptr)
            source.container = probe.maps.front()->container->getFile();
    }
    source.load = [map](Synth& layer, Ahead_v2::Thread& thread) { layer.sounds.addSamplesMap(map, &layer, &thread); };
    source.note = [](int n) {
        return juce::MidiMessage::noteOn(1, 35 + (n * 7) % 72, static_cast<juce::uint8>(1 + (n * 37) % 127));
    };
    // The plain voices: the generated layout's samples, by key and velocity layer.
    auto const folder = sfz.getParentDirectory().getChildFile("samples");
    juce::WavAudioFormat wav;
    for (int k = 0; k < SFZ_KEYS; ++k)
        for (int v = 0; v < SFZ_LAYERS; ++v)
        {
            const auto file = folder.getChildFile("k" + juce::String(36 + 3 * k) + "_v" + juce::String(v) + ".wav");
            std::unique_ptr<juce::AudioFormatReader> reader(
                wav.createReaderFor(file.createInputStream().release(), true));
            source.material.push_back(decode(reader.get()));
        }
    source.peerNote = [](int n) {
        const int note = 35 + (n * 7) % 72;
        const int velocity = 1 + (n * 37) % 127;
        const int k = std::clamp((note - 35) / 3, 0, SFZ_KEYS - 1);
        const int v = std::clamp(velocity / 32, 0, SFZ_LAYERS - 1);
        return std::make_pair(k * SFZ_LAYERS + v, std::pow(2.0, (note - (36 + 3 * k)) / 12.0));
    };
    return source;
}

bool fits(Result const& r)
{
    return r.p99Ms < PERIOD_MS && r.underruns == 0;
}

/** --note-ons: what a note-on costs the audio thread as the voices already sounding grow. A layer
    of polyphony P (default chain, in memory) plays a chord of `sounding` notes, renders 100 blocks,
    then takes 64 note-ons, one per block, each followed by that block's render: with a free voice
    left (sounding < P) or stealing one (sounding = P). Prints the chord's cost per note and the
    median and largest single note-on (handleMidiEvent alone, wall time). */
int noteOns(Source const& source)
{
    std::printf("Note-ons, default chain, in memory: the chord's cost per note, then single note-ons (median, "
                "largest) among voices already sounding\n");
    auto us = [](auto from) {
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - from).count();
    };
    for (int polyphony : { 128, 256, 512, 1024 })
        for (bool steal : { false, true })
        {
            warm(source.container);
            Ahead_v2::Thread thread;
            thread.startThread(juce::Thread::Priority::high);
            std::vector<double> single;
            double chordUs = 0.0;
            const int sounding = steal ? polyphony : polyphony - 64;
            {
                Synth layer(false, polyphony);
                play(layer, source, thread, 0, Interpolator::catmullRom, Processing::full);
                juce::AudioBuffer<float> out(10, BLOCK);
                std::vector<juce::MidiMessage> notes;
                for (int n = 0; n < sounding + 64; ++n)
                    notes.push_back(source.note(n));
                const auto chord = std::chrono::steady_clock::now();
                for (int n = 0; n < sounding; ++n)
                    layer.handleMidiEvent(notes[static_cast<size_t>(n)]);
                chordUs = us(chord);
                for (int b = 0; b < 100; ++b)
                {
                    render(layer, out);
                    thread.waitUntilIdle(2000);
                }
                for (int k = 0; k < 64; ++k)
                {
                    const auto one = std::chrono::steady_clock::now();
                    layer.handleMidiEvent(notes[static_cast<size_t>(sounding + k)]);
                    single.push_back(us(one));
                    render(layer, out);
                    thread.waitUntilIdle(2000);
                }
            }
            thread.stopThread(1000);
            keepAlive.reset();
            std::sort(single.begin(), single.end());
            std::printf("  polyphony %4d, %4d sounding, %s: chord %.2f us per note; single note-on median %.2f us, "
                        "largest %.2f us\n",
                        polyphony, sounding, steal ? "steals" : "a free voice", chordUs / sounding, single[32],
                        single.back());
            std::fflush(stdout);
        }
    return 0;
}

/** --trace N: each side plays N voices (cubic) for a whole trial, in turn, three rounds: the
    engine without a chain, with a plain amplifier and with the default chain, then the plain
    voices in memory (and streamed, from the disk). Prints per trial the mean and the p99 of the
    blocks' engine times and their ratio, and the slowest blocks with what came with them (minor
    page faults in the block, the read-ahead's CPU time since the block before, underruns);
    with --trace-file F every block of every trial into F, one line each. */
int traceBlocks(Source const& source, int voices, Storage storage, juce::File const& file)
{
    tracing = true;
    std::unique_ptr<juce::FileOutputStream> out;
    if (file != juce::File())
    {
        file.deleteFile();
        out = std::make_unique<juce::FileOutputStream>(file);
        *out << "side\tround\tblock\tengine_ms\twall_ms\tminor_faults\tread_ahead_ms\tunderruns\n";
    }
    const bool streamedPeer = storage == Storage::disk && !source.streamed.empty();
    std::printf("Block trace, %d voices, cubic, %s; per trial: mean and p99 of the engine times (ms), p99/mean, then "
                "the slowest blocks as block:ms(minor faults, read-ahead ms before, new underruns)\n",
                voices, storage == Storage::memory ? "in memory" : "streamed from the disk");
    for (int round = 0; round < 3; ++round)
        for (int side = 0; side < (streamedPeer ? 5 : 4); ++side)
        {
            Trace trace;
            const char* name = nullptr;
            if (side < 3)
            {
                const auto processing = side == 0   ? Processing::none
                                        : side == 1 ? Processing::amplifier
                                                    : Processing::full;
                name = nameOf(processing);
                run(source, voices, Interpolator::catmullRom, processing, storage, &trace);
            }
            else if (side == 3)
            {
                name = "plain";
                runPeer(source, voices, Interpolator::catmullRom, &trace);
            }
            else
            {
                name = "streamed plain";
                runStreamedPeer(source, voices, Interpolator::catmullRom, &trace);
            }
            const auto& t = trace.trial;
            const size_t n = t.engine.size();
            auto at = [](auto const& v, size_t i) {
                return i < v.size() ? v[i] : typename std::decay_t<decltype(v)>::value_type {};
            };
            auto sorted = t.engine;
            std::sort(sorted.begin(), sorted.end());
            const double p99 = sorted[static_cast<size_t>(0.99 * static_cast<double>(n - 1))];
            double mean = 0.0;
            for (double e : t.engine)
                mean += e / static_cast<double>(n);
            std::vector<size_t> order(n);
            for (size_t i = 0; i < n; ++i)
                order[i] = i;
            std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return t.engine[a] > t.engine[b]; });
            std::printf("  %-15s round %d: mean %.3f p99 %.3f p99/mean %.3f; note-ons %.3f ms; slowest:", name,
                        round + 1, mean, p99, p99 / mean, side < 3 ? lastNoteOnsMs : 0.0);
            for (size_t k = 0; k < std::min<size_t>(10, n); ++k)
            {
                const size_t b = order[k];
                const auto newUnderruns = at(trace.underruns, b + 1) - at(trace.underruns, b);
                std::printf(" %zu:%.3f(%ld,%.2f,%u)", b, t.engine[b], at(t.minorFaults, b), at(trace.aheadMs, b),
                            b + 1 < trace.underruns.size() ? newUnderruns : 0u);
            }
            std::printf("\n");
            std::fflush(stdout);
            if (out != nullptr)
                for (size_t b = 0; b < n; ++b)
                    *out << name << "\t" << round + 1 << "\t" << static_cast<int>(b) << "\t" << t.engine[b] << "\t"
                         << t.wall[b] << "\t" << static_cast<int>(at(t.minorFaults, b)) << "\t" << at(trace.aheadMs, b)
                         << "\t" << static_cast<int>(at(trace.underruns, b)) << "\n";
        }
    return 0;
}
} // namespace

/** --polyphony: the cost per voice-frame of every side at 64, 128 and 256 voices, per storage, interpolator
    and chain: five rounds, each side's trial in turn, the medians and the median of the rounds' ratios. */
int polyphony(Source const& source, Storage only, bool cubicOnly)
{
    std::printf("ns per voice-frame (render thread CPU time), medians of 5 rounds of alternating trials\n");
    std::printf("  %-7s %-7s %-14s %6s %9s %9s %7s %15s %7s\n", "storage", "interp", "chain", "voices", "engine",
                "plain", "ratio", "streamed plain", "ratio");
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    for (const auto storage : { Storage::memory, Storage::disk })
        for (const int interpolator : { Interpolator::catmullRom, Interpolator::linear })
            for (const bool chain : { false, true })
            {
                if ((only == Storage::disk && storage != Storage::disk)
                    || (cubicOnly && interpolator != Interpolator::catmullRom))
                    continue;
                const bool streamedPeer = storage == Storage::disk && !source.streamed.empty();
                for (const int n : { 64, 128, 256 })
                {
                    std::vector<double> e, p, q, rp, rq;
                    for (int k = 0; k < 5; ++k)
                    {
                        e.push_back(run(source, n, interpolator, chain, storage).nsPerVoiceFrame);
                        p.push_back(runPeer(source, n, interpolator).nsPerVoiceFrame);
                        rp.push_back(e.back() / p.back());
                        if (streamedPeer)
                        {
                            q.push_back(runStreamedPeer(source, n, interpolator).nsPerVoiceFrame);
                            rq.push_back(e.back() / q.back());
                        }
                    }
                    std::printf("  %-7s %-7s %-14s %6d %9.1f %9.1f %7.2f",
                                storage == Storage::memory ? "memory" : "disk",
                                interpolator == Interpolator::linear ? "linear" : "cubic",
                                chain ? "default chain" : "no chain", n, median(e), median(p), median(rp));
                    if (streamedPeer)
                        std::printf(" %15.1f %7.2f", median(q), median(rq));
                    std::printf("\n");
                    std::fflush(stdout);
                }
            }
    return 0;
}

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::File sfz, dumpFile, traceFile;
    int profileVoices = 0, traceVoices = 0, countVoices = 0, countBlocks = COUNT_BLOCKS;
    bool profileWithPeer = false;
    bool countLinear = false, countChain = false;
    bool cubicOnly = false; // --cubic-only: the rows of the cubic interpolator alone
    Storage profileStorage = Storage::memory;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--disk") == 0)
            profileStorage = Storage::disk;
        else if (std::strcmp(argv[i], "--normal-priority") == 0)
            normalPriority = true;
        else if (std::strcmp(argv[i], "--wall-time") == 0)
            judgeByWallTime = true;
        else if (std::strcmp(argv[i], "--with-peer") == 0)
            profileWithPeer = true;
        else if (std::strcmp(argv[i], "--cubic-only") == 0)
            cubicOnly = true;
        else if (std::strcmp(argv[i], "--per-note") == 0)
            perNoteLayer = true;
        else if (std::strcmp(argv[i], "--linear") == 0) // --count and --dump
            countLinear = true;
        else if (std::strcmp(argv[i], "--chain") == 0)
            countChain = true;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--sfz") == 0)
            sfz = juce::File::getCurrentWorkingDirectory().getChildFile(argv[i + 1]);
        else if (std::strcmp(argv[i], "--profile") == 0)
            profileVoices = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--count") == 0)
            countVoices = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--blocks") == 0)
            countBlocks = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--dump") == 0)
            dumpFile = juce::File::getCurrentWorkingDirectory().getChildFile(argv[i + 1]);
        else if (std::strcmp(argv[i], "--trace") == 0)
            traceVoices = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--trace-file") == 0)
            traceFile = juce::File::getCurrentWorkingDirectory().getChildFile(argv[i + 1]);

    testing_support::TempHome home; // the library's folders, for the imported files
    std::unique_ptr<ombrix::lib> library;
    Source source;
    if (sfz == juce::File())
    {
        const auto folder =
            juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("ombrix-voices-bench");
        source = builtInSource(makeContainer(folder));
        std::printf("Ombrix voices at %.0f Hz, blocks of %d frames (period %.3f ms), %d s stereo samples from %s\n",
                    RATE, BLOCK, PERIOD_MS, SAMPLE_SECONDS, source.container.getFullPathName().toRawUTF8());
    }
    else
    {
        if (!sfz.existsAsFile())
        {
            std::printf("Writing %d keys x %d velocity layers of %d s stereo samples to %s\n", SFZ_KEYS, SFZ_LAYERS,
                        SFZ_SECONDS, sfz.getFullPathName().toRawUTF8());
            if (!makeSfz(sfz))
            {
                std::printf("Failed to write %s\n", sfz.getFullPathName().toRawUTF8());
                return 1;
            }
        }
        library = std::make_unique<ombrix::lib>();
        auto map = library->getRoot(Resource::SampleMaps).getChildFile(sfz.getFileNameWithoutExtension() + ".osamp");
        const auto started = std::chrono::steady_clock::now();
        if (!Importer::samplesMapFromSFZ(sfz, map, nullptr))
        {
            std::printf("Failed to import %s (see the log)\n", sfz.getFullPathName().toRawUTF8());
            return 1;
        }
        const double importSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        source = sfzSource(map, sfz);

        // What the loaded samples cost, measured: one layer holding the map, nothing playing.
        double perSample = 0.0;
        size_t count = 0;
        {
            Ahead_v2::Thread thread;
            thread.startThread();
            const double before = residentBytes();
            {
                Synth layer(false, 1);
                layer.prepareToPlay(RATE, BLOCK);
                source.load(layer, thread);
                count = layer.sounds.maps.empty() ? 0 : layer.sounds.maps.front()->sounds.size();
                perSample = count > 0 ? (residentBytes() - before) / static_cast<double>(count) : 0.0;
            }
            thread.stopThread(1000);
        }
        std::printf("Ombrix voices at %.0f Hz, blocks of %d frames (period %.3f ms), SFZ %s: %zu samples imported in "
                    "%.1f s into %s\n",
                    RATE, BLOCK, PERIOD_MS, sfz.getFullPathName().toRawUTF8(), count, importSeconds,
                    source.container.getFullPathName().toRawUTF8());
        std::printf("Memory per loaded sample, measured: %.0f KiB\n", perSample / 1024.0);
    }

    locateStreamed(source);
    if (source.streamed.empty())
        std::printf("The container does not hold the material as 16-bit stereo PCM: no streamed plain voices\n");
    if (dumpFile != juce::File())
        return dump(source, dumpFile, countLinear ? Interpolator::linear : Interpolator::catmullRom);
    if (countVoices > 0)
        return count(source, countVoices, countLinear ? Interpolator::linear : Interpolator::catmullRom, countChain,
                     profileStorage, countBlocks);

    {
        const RenderPriority probe;
        if (normalPriority)
            std::printf("Render threads (engine and plain voices): normal policy (--normal-priority)\n");
        else if (probe.realTime)
            std::printf("Render threads (engine and plain voices): real time, SCHED_FIFO priority %d, during the "
                        "paced blocks\n",
                        REAL_TIME_PRIORITY);
        else
            std::printf("Render threads (engine and plain voices): normal policy, the system refused SCHED_FIFO\n");
    }
    realTimeRefused = false;
    if (judgeByWallTime)
        std::printf("A trial fits when the p99 of its blocks' wall times is under the period (--wall-time)\n");
    else
        std::printf("A trial fits when the p99 of its blocks' engine times is under the period: the render thread's "
                    "CPU time, or the wall time of a block in which it lost its core (the host's steal time on a "
                    "virtual machine left out); the wall-time p99 is printed beside it\n");

    /** One search: doubling, then halving the step between the last fit and the first miss. */
    struct Search
    {
        int good = 0, bad = 0, next = 16;
        Result atGood, atBad;
        bool done() const { return next == 0; }
        void record(int n, Result const& r)
        {
            if (fits(r))
                good = n, atGood = r;
            else
                bad = n, atBad = r;
            if (bad == 0)
                next = n * 2 <= MOST_VOICES ? n * 2 : 0;
            else
                next = bad - good > 8 ? (good + bad) / 2 : 0;
        }
    };

    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--note-ons") == 0)
            return noteOns(source);
    if (traceVoices > 0)
        return traceBlocks(source, traceVoices, profileStorage, traceFile);

    if (profileVoices > 0)
    {
        // For a profiler: the engine alone, the same number of voices in every configuration, five trials each
        // (each followed by a trial of the streamed plain voices with --with-peer).
        for (bool chain : { false, true })
            for (int k = 0; k < 5; ++k)
            {
                const auto r = run(source, profileVoices, Interpolator::catmullRom, chain, profileStorage);
                std::printf("  %s cubic %-14s %d voices: p99 %.3f ms, %.1f ns per voice-frame, %u underrun blocks; "
                            "wall p99 %.3f ms, %d blocks lost the core, steal %.0f ms, read-ahead %.1f ms per s\n",
                            profileStorage == Storage::memory ? "memory" : "disk", chain ? "default chain" : "no chain",
                            profileVoices, r.p99Ms, r.nsPerVoiceFrame, r.underruns, r.wallP99Ms,
                            r.blocksThatLostTheCore, r.stealMs, r.readAheadMsPerSecond);
                if (profileWithPeer && profileStorage == Storage::disk && !source.streamed.empty())
                {
                    const auto q = runStreamedPeer(source, profileVoices, Interpolator::catmullRom);
                    std::printf("  disk cubic streamed plain   %d voices: p99 %.3f ms, %.1f ns per voice-frame, %u "
                                "underrun blocks; wall p99 %.3f ms, %d blocks lost the core, steal %.0f ms, "
                                "read-ahead %.1f ms per s\n",
                                profileVoices, q.p99Ms, q.nsPerVoiceFrame, q.underruns, q.wallP99Ms,
                                q.blocksThatLostTheCore, q.stealMs, q.readAheadMsPerSecond);
                }
                std::fflush(stdout);
            }
        if (realTimeRefused)
            std::printf("The system refused SCHED_FIFO to some trials: they ran at the normal policy\n");
        return 0;
    }

    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--polyphony") == 0)
            return polyphony(source, profileStorage, cubicOnly);

    std::printf("The machine is shared: run it pinned to one core (taskset -c N), three times.\n");
    std::printf("  %-7s %-12s %-14s %-26s %-26s %-7s %s\n", "storage", "interpolator", "chain",
                "engine voices (p99 ms)", "plain voices (p99 ms)", "ratio", "ns per voice-frame at the smaller N");
    struct Config
    {
        Storage storage;
        int interpolator;
        bool chain;
    };
    const Config configs[] = {
        { Storage::memory, Interpolator::catmullRom, false }, { Storage::memory, Interpolator::catmullRom, true },
        { Storage::memory, Interpolator::linear, false },     { Storage::memory, Interpolator::linear, true },
        { Storage::disk, Interpolator::catmullRom, false },   { Storage::disk, Interpolator::catmullRom, true }
    };
    for (auto const& config : configs)
    {
        if ((profileStorage == Storage::disk && config.storage != Storage::disk)
            || (cubicOnly && config.interpolator != Interpolator::catmullRom))
            continue;
        // From the disk, the plain voices also stream (the streamed peer); every side's trials
        // take turns, so all searches see the same machine.
        const bool streamedPeer = config.storage == Storage::disk && !source.streamed.empty();
        Search engine, peer, streamed;
        streamed.next = streamedPeer ? streamed.next : 0;
        while (!engine.done() || !peer.done() || !streamed.done())
        {
            if (!engine.done())
            {
                const int n = engine.next;
                engine.record(n, run(source, n, config.interpolator, config.chain, config.storage));
            }
            if (!streamed.done())
            {
                const int n = streamed.next;
                streamed.record(n, runStreamedPeer(source, n, config.interpolator));
            }
            if (!peer.done())
            {
                const int n = peer.next;
                peer.record(n, runPeer(source, n, config.interpolator));
            }
        }
        // The cost per voice-frame of all sides at the same N, alternating.
        const int common = std::max(16, std::min({ engine.good, peer.good, streamedPeer ? streamed.good : peer.good }));
        // Medians of three; the read-ahead's CPU time per second of audio beside them (streamed).
        std::vector<double> e, p, q, ea, qa;
        for (int k = 0; k < 3; ++k)
        {
            const auto r = run(source, common, config.interpolator, config.chain, config.storage);
            e.push_back(r.nsPerVoiceFrame);
            ea.push_back(r.readAheadMsPerSecond);
            if (streamedPeer)
            {
                const auto rq = runStreamedPeer(source, common, config.interpolator);
                q.push_back(rq.nsPerVoiceFrame);
                qa.push_back(rq.readAheadMsPerSecond);
            }
            p.push_back(runPeer(source, common, config.interpolator).nsPerVoiceFrame);
        }
        for (auto* v : { &e, &p, &q, &ea, &qa })
            std::sort(v->begin(), v->end());
        auto voices = [](Search const& s) {
            return juce::String(s.good) + (s.bad == 0 ? "+" : "") + " (" + juce::String(s.atGood.p99Ms, 3) + ")";
        };
        auto ratio = [](Search const& a, Search const& b) {
            return b.good > 0 ? static_cast<double>(a.good) / b.good : 0.0;
        };
        std::printf("  %-7s %-12s %-14s %-26s %-26s %-7.2f engine %.1f ns, plain %.1f ns at %d voices: ratio %.2f\n",
                    config.storage == Storage::memory ? "memory" : "disk",
                    config.interpolator == Interpolator::linear ? "linear" : "cubic",
                    config.chain ? "default chain" : "no chain", voices(engine).toRawUTF8(), voices(peer).toRawUTF8(),
                    ratio(engine, peer), e[1], p[1], common, e[1] / p[1]);
        if (streamedPeer)
        {
            std::printf("          streamed plain voices %s: engine/streamed plain %.2f (voices); streamed plain "
                        "%.1f ns per voice-frame at %d voices: engine/streamed plain %.2f\n",
                        voices(streamed).toRawUTF8(), ratio(engine, streamed), q[1], common, e[1] / q[1]);
            std::printf("          read-ahead CPU per second of audio at %d voices: engine %.1f ms, streamed plain "
                        "%.1f ms\n",
                        common, ea[1], qa[1]);
        }
        std::printf("          wall p99 at those counts: engine %.3f ms, plain %.3f ms; blocks that lost the core: "
                    "engine %d, plain %d; steal on the core: %.0f ms, %.0f ms\n",
                    engine.atGood.wallP99Ms, peer.atGood.wallP99Ms, engine.atGood.blocksThatLostTheCore,
                    peer.atGood.blocksThatLostTheCore, engine.atGood.stealMs, peer.atGood.stealMs);
        auto misses = [](const char* side, Search const& s) {
            if (s.bad != 0)
                std::printf("          %s misses at %d voices: p99 %.3f ms, %u underrun blocks%s\n", side, s.bad,
                            s.atBad.p99Ms, s.atBad.underruns,
                            s.atBad.blocks < RUN_BLOCKS ? " (stopped early: p99 past the period)" : "");
        };
        misses("engine", engine);
        if (streamedPeer)
            misses("streamed plain", streamed);
        std::fflush(stdout);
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
    if (realTimeRefused)
        std::printf("The system refused SCHED_FIFO to some trials: they ran at the normal policy\n");
    return 0;
}
