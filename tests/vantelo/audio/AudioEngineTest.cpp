#include "vantelo/audio/AudioEngine.h"
#include "vantelo/audio/AudioEngineTesting.h"

#include "kormi/audio/LoadMeasurement.h"
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/audio/AllocationHook.h"
#include "support/audio/BlockLockProbe.h"
#include "support/audio/TestInstrument.h"
#include "support/engine/EngineGraph.h"
#include "vantelo/audio/AudioRecorder.h"
#include "vantelo/audio/MetronomeAudioSource.h"
#include "vantelo/settings/AutoReinstate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#if defined(__linux__)
#include <sched.h>
#endif

namespace
{
using vantelo::AudioEngine;
using vantelo::AudioEngineTesting;
using vantelo::AudioSource;
using AutoReinstate = vantelo::Settings::AutoReinstate;

constexpr int kEngineBlock = 256;
constexpr double kEngineRate = 48000.0;

/** What a test asks of an engine's threading before the engine starts its threads. */
struct Threading
{
    bool refuseRealtime = false;
    int64_t wakeCost = -1;
    bool keepSpreading = false;

    void applyTo(AudioEngine& engine) const
    {
        AudioEngineTesting testing(engine);
        testing.refuseRealtime(refuseRealtime);
        testing.setWakeCost(wakeCost);
        testing.keepSpreading(keepSpreading);
    }
};

/*  An engine prepared offline, as on a machine without a sound device: every block is
    rendered on the calling thread through the device callback.
*/
class OfflineEngine
{
public:
    OfflineEngine(int blockSize = kEngineBlock, double rate = kEngineRate, Threading const& threading = {})
    {
        threading.applyTo(m_engine);
        m_engine.prepareToPlay(blockSize, rate);
        m_out.setSize(4, blockSize);
    }

    AudioEngine& operator*() { return m_engine; }
    AudioEngine* operator->() { return &m_engine; }

    /** Runs one device callback of n samples (default: one block) into m_out. */
    juce::AudioBuffer<float> const& render(int n = -1)
    {
        if (n < 0)
            n = m_engine.getBlockSize();
        m_out.setSize(4, n, false, false, true);
        m_out.clear();
        juce::AudioIODeviceCallbackContext context;
        m_engine.audioDeviceIOCallbackWithContext(nullptr, 0, m_out.getArrayOfWritePointers(), 4, n, context);
        return m_out;
    }

    AudioEngine m_engine;
    juce::AudioBuffer<float> m_out;
};

std::vector<float> renderMaster(int threads, int mask, int blocks, bool& onceEach, int& stale,
                                Threading const& threading = {})
{
    AutoReinstate threadCount(AudioEngine::kOptionThreadsCount, threads);
    AutoReinstate layers(AudioEngine::kOptionLayers, mask);
    AudioEngine engine;
    threading.applyTo(engine);
    // Every track has a pass-through insert that halves it: exact, and it proves the
    // post chains run once per block.
    engine_graph::Graph graph(engine, [] { return testing_support::makeSpyInsert({ 0.5f }).plugin; });
    engine.prepareToPlay(kEngineBlock, kEngineRate);
    std::vector<float> master;
    master.reserve(static_cast<size_t>(blocks * kEngineBlock * 2));
    for (int b = 0; b < blocks; ++b)
    {
        engine.createNextAudioBlock(nullptr);
        auto const& out = engine.getOutputBuffer();
        for (int c = 0; c < 2; ++c)
            master.insert(master.end(), out.getReadPointer(c), out.getReadPointer(c) + kEngineBlock);
    }
    onceEach = graph.renderedOncePerBlock(blocks);
    stale = graph.consumer->m_stale;
    engine.releaseResources();
    return master;
}

// ---- One output for every threading set-up ---------------------------------------

TEST(AudioEngineThreads, SameMasterForEveryThreadCountAndLayerMask)
{
    bool onceEach = false;
    int stale = -1;
    auto const reference = renderMaster(1, 0, 200, onceEach, stale);
    ASSERT_TRUE(onceEach);
    ASSERT_EQ(stale, 0);
    float peak = 0.0f;
    for (float v : reference)
        peak = std::max(peak, std::abs(v));
    ASSERT_GT(peak, 0.01f) << "the reference graph must be audible";

    for (int threads : { 1, 2, 4, 8 })
        for (int mask : { 0, 7 })
        {
            SCOPED_TRACE(::testing::Message() << threads << " threads, layer mask " << mask);
            auto const master = renderMaster(threads, mask, 200, onceEach, stale);
            EXPECT_TRUE(onceEach);
            EXPECT_EQ(stale, 0) << "the consumer read a producer block late";
            ASSERT_EQ(master.size(), reference.size());
            EXPECT_EQ(std::memcmp(master.data(), reference.data(), master.size() * sizeof(float)), 0);
        }
}

TEST(AudioEngineThreads, LayersSpreadOverEveryThreadGiveTheSameMaster)
{
    // With wakes taken as free every layer of more than one node is spread over all
    // threads (as many as the cores allow), whatever this machine's wake cost: the
    // spread render must still equal the serial one bit for bit.
    bool onceEach = false;
    int stale = -1;
    auto const reference = renderMaster(1, 0, 50, onceEach, stale);
    for (int threads : { 2, 4, 8 })
        for (int mask : { 0, 7 })
        {
            SCOPED_TRACE(::testing::Message() << threads << " threads, layer mask " << mask);
            auto const master =
                renderMaster(threads, mask, 50, onceEach, stale, { .wakeCost = 0, .keepSpreading = true });
            EXPECT_TRUE(onceEach);
            EXPECT_EQ(stale, 0);
            ASSERT_EQ(master.size(), reference.size());
            EXPECT_EQ(std::memcmp(master.data(), reference.data(), master.size() * sizeof(float)), 0);
        }
}

TEST(AudioEngineThreads, ThreadCountTable)
{
    struct Case
    {
        int maximum, setting, expected;
    };
    for (auto const& c : { Case { 8, 4, 4 }, Case { 2, 4, 2 }, Case { 8, 1, 1 }, Case { 8, 0, 1 }, Case { 1, 8, 1 },
                           Case { 0, 4, 1 }, Case { 16, 8, 8 }, Case { 4, 8, 4 }, Case { 8, -3, 1 } })
        EXPECT_EQ(AudioEngine::computeNumAudioThreads(c.maximum, c.setting), c.expected)
            << "maximum " << c.maximum << ", setting " << c.setting;

    AutoReinstate threadCount(AudioEngine::kOptionThreadsCount, 3);
    AudioEngine engine;
    int maximum = 0;
    int const expected = std::max(1, std::min(juce::SystemStats::getNumCpus(), 3));
    EXPECT_EQ(engine.getNumAudioThreads(maximum, false), expected);
    EXPECT_EQ(maximum, juce::SystemStats::getNumCpus());
}

TEST(AudioEngineThreads, WorkersAreNamedAndTheDeviceSlotIsLast)
{
    AutoReinstate threadCount(AudioEngine::kOptionThreadsCount, 4);
    testing_support::LogCapture log;
    OfflineEngine engine;
    auto const& threads = engine->audioThreads();
    int const n = std::min(4, juce::SystemStats::getNumCpus());
    ASSERT_EQ(static_cast<int>(threads.size()), n);
    for (int i = 0; i + 1 < n; ++i)
    {
        EXPECT_EQ(threads[(size_t) i]->getThreadName(), "Audio Thread " + juce::String(i + 1));
        EXPECT_TRUE(threads[(size_t) i]->isThreadRunning());
    }
    EXPECT_EQ(threads.back()->audioThreadIndex(), 0);
    EXPECT_FALSE(threads.back()->isThreadRunning());
    EXPECT_EQ(engine->numAudioThreads(), n);
    EXPECT_TRUE(
        log.contains("Audio engine has started - Sample rate: 48000Hz, Buffer size: 256 samples, Threads count: "
                         + std::to_string(n),
                     spdlog::level::info));
}

TEST(AudioEngineThreads, OneThreadRendersEverythingOnTheDeviceThread)
{
    AutoReinstate threadCount(AudioEngine::kOptionThreadsCount, 1);
    testing_support::LogCapture log;
    OfflineEngine engine;
    ASSERT_EQ(engine->audioThreads().size(), 1u);
    EXPECT_EQ(engine->audioThreads().front()->audioThreadIndex(), 0);
    EXPECT_TRUE(
        log.contains("Audio engine has started - Sample rate: 48000Hz, Buffer size: 256 samples, Threads count: 1",
                     spdlog::level::info));
}

TEST(AudioEngineThreads, RefusedRealtimeStartFallsBackAndTheBlockCompletes)
{
    AutoReinstate threadCount(AudioEngine::kOptionThreadsCount, 4);
    bool onceEach = false;
    int stale = -1;
    auto const master = renderMaster(4, 7, 20, onceEach, stale, { .refuseRealtime = true });
    EXPECT_TRUE(onceEach);
    EXPECT_EQ(stale, 0);

    // The fallback threads really run: the workers are alive and not real-time.
    AutoReinstate again(AudioEngine::kOptionThreadsCount, 4);
    OfflineEngine engine(kEngineBlock, kEngineRate, { .refuseRealtime = true });
    for (auto const& thread : engine->audioThreads())
        if (thread->audioThreadIndex() != 0)
        {
            EXPECT_TRUE(thread->isThreadRunning());
            EXPECT_FALSE(thread->isRealtime());
        }
}

/** A leaf that records which audio thread rendered it, by slot index. */
class ThreadProbe : public engine_graph::ToneSource
{
public:
    using ToneSource::ToneSource;

    bool processNextAudioBlock(InputBuffer const* input) noexcept override
    {
        auto const* thread = getAssignedThread();
        m_lastIndex.store(thread != nullptr ? thread->audioThreadIndex() : -1);
        return ToneSource::processNextAudioBlock(input);
    }

    std::atomic<int> m_lastIndex { -2 };
};

TEST(AudioEngineThreads, ALoneNodeOfALayerStaysOnTheDeviceThread)
{
    // One worker-eligible node per layer: waking a worker for it would only add the
    // wake to the block, whatever the node's cost.
    AutoReinstate threadCount(AudioEngine::kOptionThreadsCount, 4);
    AutoReinstate layers(AudioEngine::kOptionLayers, 7);
    AudioEngine engine;
    ThreadProbe shared(1, AudioSource::procShared);
    ThreadProbe track(2, AudioSource::procSources);
    shared.setAudioParent(&engine, -1);
    track.setAudioParent(&engine, -1);
    engine.prepareToPlay(kEngineBlock, kEngineRate);
    for (int b = 0; b < 20; ++b)
    {
        engine.createNextAudioBlock(nullptr);
        EXPECT_EQ(shared.m_lastIndex.load(), 0) << "block " << b;
        EXPECT_EQ(track.m_lastIndex.load(), 0) << "block " << b;
    }
    engine.releaseResources();
    track.setAudioParent(nullptr, -1);
    shared.setAudioParent(nullptr, -1);
}

#if defined(__linux__)
/** A leaf with some work that counts its renders on a worker on the device thread's core. */
class CoreProbe : public engine_graph::ToneSource
{
public:
    CoreProbe(int id, std::atomic<int> const& deviceCore)
        : ToneSource(id, AudioSource::procSources), m_deviceCore(deviceCore)
    {
    }

    bool processNextAudioBlock(InputBuffer const* input) noexcept override
    {
        auto const* thread = getAssignedThread();
        if (thread != nullptr && thread->audioThreadIndex() != 0)
        {
            m_onWorker.fetch_add(1);
            if (sched_getcpu() == m_deviceCore.load())
                m_onDeviceCore.fetch_add(1);
        }
        // Long enough that a worker woken at the layer's start finds nodes left.
        float x = 0.5f;
        for (int i = 0; i < 20000; ++i)
            x = x * 0.999f + 0.001f;
        m_sink = x;
        return ToneSource::processNextAudioBlock(input);
    }

    std::atomic<int> const& m_deviceCore;
    std::atomic<int> m_onWorker { 0 };
    std::atomic<int> m_onDeviceCore { 0 };
    volatile float m_sink = 0.0f;
};

TEST(AudioEngineThreads, WorkersNeverRenderOnTheDeviceThreadsCore)
{
    // A real-time worker woken on the core of the device thread (here an ordinary
    // thread, as offline) takes that core from it for its whole share, and the
    // scheduler wakes it there again whenever it last ran there. The device thread
    // moves between two cores; the workers must keep off whichever it renders on.
    cpu_set_t original;
    CPU_ZERO(&original);
    ASSERT_EQ(sched_getaffinity(0, sizeof(original), &original), 0);
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE && cores.size() < 2; ++c)
        if (CPU_ISSET((size_t) c, &original))
            cores.push_back(c);
    if (cores.size() < 2)
        GTEST_SKIP() << "needs two cores";
    auto pin = [](std::vector<int> const& to) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int c : to)
            CPU_SET((size_t) c, &set);
        return sched_setaffinity(0, sizeof(set), &set) == 0;
    };
    // The worker may use both cores.
    ASSERT_TRUE(pin(cores));
    {
        AutoReinstate threadCount(AudioEngine::kOptionThreadsCount, 2);
        AutoReinstate layers(AudioEngine::kOptionLayers, 7);
        AudioEngine engine;
        Threading { .wakeCost = 0, .keepSpreading = true }.applyTo(engine);
        std::atomic<int> deviceCore { -1 };
        std::vector<std::unique_ptr<CoreProbe>> probes;
        for (int k = 0; k < 8; ++k)
        {
            probes.push_back(std::make_unique<CoreProbe>(k, deviceCore));
            probes.back()->setAudioParent(&engine, -1);
        }
        engine.prepareToPlay(kEngineBlock, kEngineRate);
        for (int turn = 0; turn < 4; ++turn)
        {
            int const core = cores[static_cast<size_t>(turn % 2)];
            ASSERT_TRUE(pin({ core }));
            deviceCore = core;
            for (int b = 0; b < 10; ++b)
                engine.createNextAudioBlock(nullptr);
        }
        engine.releaseResources();
        int onWorker = 0, onDeviceCore = 0;
        for (auto& probe : probes)
        {
            onWorker += probe->m_onWorker.load();
            onDeviceCore += probe->m_onDeviceCore.load();
            probe->setAudioParent(nullptr, -1);
        }
        EXPECT_EQ(onDeviceCore, 0) << "of " << onWorker << " renders on the worker";
    }
    sched_setaffinity(0, sizeof(original), &original);
}
#endif

/** Tones of the tracks' layer under the engine while it lives; detached at its end. */
struct EngineTracks
{
    EngineTracks(AudioEngine& engine, int count)
    {
        for (int k = 0; k < count; ++k)
        {
            tones.push_back(std::make_unique<engine_graph::ToneSource>(k, AudioSource::procSources));
            tones.back()->setAudioParent(&engine, -1);
        }
    }
    ~EngineTracks()
    {
        for (auto& tone : tones)
            tone->setAudioParent(nullptr, -1);
    }
    std::vector<std::unique_ptr<engine_graph::ToneSource>> tones;
};

/*  Prepares the engine, renders 200 blocks and releases it: of the last kJudgedBlocks,
    those in which a worker was woken for the tracks' layer.
*/
constexpr int kJudgedBlocks = 150;
int spreadBlocks(AudioEngine& engine, int blockSize)
{
    engine.prepareToPlay(blockSize, kEngineRate);
    EXPECT_GE(engine.audioThreads().size(), 2u);
    int spread = 0;
    // A worker woken for the layer has the layer's start as its wake time.
    auto const& wakeTime = engine.audioThreads().front()->m_wakeTime[AudioSource::procSources];
    for (int b = 0, blocks = 200; b < blocks; ++b)
    {
        auto const before = wakeTime.load();
        engine.createNextAudioBlock(nullptr);
        if (b >= blocks - kJudgedBlocks && wakeTime.load() != before)
            ++spread;
    }
    engine.releaseResources();
    return spread;
}

TEST(AudioEngineThreads, ALightLayerWhoseSpreadDoesNotPayReturnsToTheDeviceThread)
{
    // Wakes taken as free spread every layer; two short tones render in a fraction of
    // a wake, so spreading them never pays and the layer must go back to the device
    // thread, trying a spread again only now and then. (A light layer's loads, measured
    // on cold cores, would otherwise keep it spread.)
    AutoReinstate threadCount(AudioEngine::kOptionThreadsCount, 4);
    AutoReinstate layers(AudioEngine::kOptionLayers, 7);
    AudioEngine engine;
    AudioEngineTesting(engine).setWakeCost(0);
    EngineTracks tracks(engine, 2);
    // Short blocks: the tones cost less than a wake in any build.
    EXPECT_LT(spreadBlocks(engine, 16), kJudgedBlocks / 2);
}

/*  Holds the device thread after its wakes until the worker has rendered every node of
    the layer (their renders reach g_heldRenders) and gone back to sleep, up to two
    seconds; keeps the span it held in host ticks. Device thread only.
*/
std::vector<engine_graph::ToneSource*> g_heldTracks;
AudioEngine::ProcessThread const* g_heldWorker = nullptr;
int g_heldRenders = 0;
int64_t g_heldTicks = 0;
bool g_workersRenderedAll = false;

void holdUntilTheWorkersRenderedAll()
{
    using Clock = kormi::audio::LoadMeasurement;
    int64_t const start = Clock::now();
    auto const renders = [] {
        int sum = 0;
        for (auto* track : g_heldTracks)
            sum += track->m_renders.load();
        return sum;
    };
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (renders() < g_heldRenders && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    // Asleep again: the worker has finished its share, not only rendered the nodes.
    while (renders() >= g_heldRenders && !g_heldWorker->asleep() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    g_workersRenderedAll = renders() >= g_heldRenders && g_heldWorker->asleep();
    g_heldTicks = Clock::now() - start;
}

TEST(AudioEngineThreads, ALayerTheWorkersRenderedWholeIsTimedToItsEnd)
{
    // The device thread may find every node of a light layer taken by the workers it
    // woke. The layer then ends when the device thread sees them finished, not where it
    // began: a layer timed at nothing would be judged a spread that paid.
    AutoReinstate threadCount(AudioEngine::kOptionThreadsCount, 2);
    AutoReinstate layers(AudioEngine::kOptionLayers, 7);
    {
        AudioEngine engine;
        Threading { .wakeCost = 0, .keepSpreading = true }.applyTo(engine);
        EngineTracks tracks(engine, 2);
        g_heldTracks.clear();
        for (auto& tone : tracks.tones)
            g_heldTracks.push_back(tone.get());
        engine.prepareToPlay(64, kEngineRate);
        ASSERT_EQ(engine.audioThreads().size(), 2u);
        // The first blocks give the nodes loads: from then on the layer is spread.
        for (int b = 0; b < 4; ++b)
            engine.createNextAudioBlock(nullptr);
        g_heldRenders = tracks.tones[0]->m_renders.load() + tracks.tones[1]->m_renders.load() + 2;
        g_heldWorker = engine.audioThreads().front().get();
        AudioEngineTesting(engine).setAfterWakes(&holdUntilTheWorkersRenderedAll);
        engine.createNextAudioBlock(nullptr);
        AudioEngineTesting(engine).setAfterWakes(nullptr);
        auto const measured = engine.audioThreads().back()->m_measured[AudioSource::procSources].load();
        engine.releaseResources();
        g_heldTracks.clear();
        ASSERT_TRUE(g_workersRenderedAll);
        EXPECT_GE(measured, g_heldTicks);
    }
}

/*  Layer times for the spread check as a machine gives them: the tracks' layer takes
    `spread` ticks when spread, `alone` alone, and `cold` in the first block alone after
    a spread (its nodes' buffers are then in other cores' caches). Device thread only.
*/
struct LayerTimes
{
    int64_t spread, alone, cold;
};
LayerTimes g_layerTimes {};
bool g_lastSpread = false;

int64_t givenLayerTime(int layer, size_t used, int64_t measured)
{
    if (layer != AudioSource::procSources)
        return measured;
    bool const wasSpread = std::exchange(g_lastSpread, used > 1);
    return used > 1 ? g_layerTimes.spread : wasSpread ? g_layerTimes.cold : g_layerTimes.alone;
}

TEST(AudioEngineThreads, TheTimeAloneASpreadIsJudgedByIsNotTheColdBlockAfterIt)
{
    // Wakes taken as free spread every layer the check allows. The first block alone
    // after a spread is slow; a spread compared with that block alone would look as if
    // it paid and stay, even when it is slower than the layer's usual time alone.
    struct Case
    {
        char const* name;
        LayerTimes times;
        bool spreadPays;
    };
    Case const cases[] = {
        { "spread slower than alone, faster than the cold block", { 100000, 60000, 130000 }, false },
        { "spread faster than alone", { 40000, 60000, 130000 }, true },
        // Alone past a quarter of the 64-sample block: never held, judged by that time.
        { "heavy alone, spread faster", { 150000, 400000, 400000 }, true },
    };
    AutoReinstate threadCount(AudioEngine::kOptionThreadsCount, 4);
    AutoReinstate layers(AudioEngine::kOptionLayers, 7);
    for (auto const& c : cases)
    {
        g_layerTimes = c.times;
        g_lastSpread = false;
        AudioEngine engine;
        AudioEngineTesting testing(engine);
        testing.setWakeCost(0);
        testing.setLayerTime(&givenLayerTime);
        EngineTracks tracks(engine, 4);
        int const spread = spreadBlocks(engine, 64);
        if (c.spreadPays)
            EXPECT_GT(spread, kJudgedBlocks * 9 / 10) << c.name;
        else
            EXPECT_LT(spread, kJudgedBlocks / 10) << c.name;
    }
}

// ---- Master protection -------------------------------------------------------------------

class LoudSource : public AudioSource
{
public:
    explicit LoudSource(float amplitude) : m_amplitude(amplitude) {}
    bool isByPass() const override { return isByPassFlag(); }
    bool processNextAudioBlock(InputBuffer const*) noexcept override
    {
        auto& buffer = getOutputBuffer();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample(c, i,
                                 (float) (m_amplitude
                                          * std::sin(2.0 * juce::MathConstants<double>::pi * 375.0
                                                     * (double) (m_frame + i) / kEngineRate)));
        m_frame += buffer.getNumSamples();
        return true;
    }
    float m_amplitude;
    int64_t m_frame = 0;
};

struct ProtectionCase
{
    char const* name;
    char const* limiter;
    float amplitude;
    float expectedPeak;
    float tolerance;
};

void PrintTo(ProtectionCase const& c, std::ostream* os)
{
    *os << c.name;
}

class AudioEngineProtection : public ::testing::TestWithParam<ProtectionCase>
{};

TEST_P(AudioEngineProtection, ShapesTheMasterOutput)
{
    auto const& param = GetParam();
    AutoReinstate limiter(AudioEngine::kOptionLimiter, juce::String(param.limiter));
    OfflineEngine engine;
    LoudSource source(param.amplitude);
    source.setAudioParent(&*engine, -1);
    float peak = 0.0f;
    for (int b = 0; b < 200; ++b)
        peak = engine.render().getMagnitude(0, 0, kEngineBlock);
    EXPECT_NEAR(peak, param.expectedPeak, param.tolerance);
    EXPECT_FALSE(engine->isMuted());
}

INSTANTIATE_TEST_SUITE_P(
    Limiter, AudioEngineProtection,
    ::testing::Values(ProtectionCase { "NoElement", "", 2.0f, 2.0f, 1e-3f },
                      ProtectionCase { "Defaults", "<L/>", 1.0f, 0.978f, 0.005f },
                      ProtectionCase { "Disabled", "<L enabled=\"0\" make_up=\"-12\"/>", 1.0f, 1.0f, 1e-3f },
                      ProtectionCase { "MakeUpSilences", "<L make_up=\"-150\"/>", 1.0f, 0.0f, 0.0f }),
    [](auto const& testInfo) { return std::string(testInfo.param.name); });

TEST(AudioEngineProtectionOverload, UnprotectedOverloadSilencesFromTheNextBlockAndMutesMaster)
{
    AutoReinstate limiter(AudioEngine::kOptionLimiter, juce::String());
    OfflineEngine engine;
    // Two sources of +7 dB each stay below a node's +12 dB limit; their sum, +13 dB,
    // overloads only the master.
    LoudSource first(std::pow(10.0f, 13.0f / 20.0f) / 2.0f);
    LoudSource second(std::pow(10.0f, 13.0f / 20.0f) / 2.0f);
    first.setAudioParent(&*engine, -1);
    second.setAudioParent(&*engine, -1);
    EXPECT_GT(engine.render().getMagnitude(0, 0, kEngineBlock), 4.0f);
    for (int b = 0; b < 5; ++b)
        EXPECT_EQ(engine.render().getMagnitude(0, 0, kEngineBlock), 0.0f) << "block " << b + 2;
    testing_support::pumpUntil([&] { return engine->isMuted(); }, 2000);
    EXPECT_TRUE(engine->isMuted());
}

// ---- The block -----------------------------------------------------------------------------

TEST(AudioEngineBlock, CallbackBeforePrepareOutputsSilence)
{
    AudioEngine engine;
    juce::AudioBuffer<float> out(3, 128);
    for (int c = 0; c < 3; ++c)
        juce::FloatVectorOperations::fill(out.getWritePointer(c), 0.5f, 128);
    juce::AudioIODeviceCallbackContext context;
    engine.audioDeviceIOCallbackWithContext(nullptr, 0, out.getArrayOfWritePointers(), 3, 128, context);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(out.getMagnitude(c, 0, 128), 0.0f);
}

TEST(AudioEngineBlock, AnyCallbackSizeIsServedWithoutLoss)
{
    // Reference: callbacks of exactly one block.
    std::vector<float> reference;
    {
        OfflineEngine engine;
        engine_graph::ToneSource tone(7, AudioSource::procSources);
        tone.setAudioParent(&*engine, -1);
        for (int b = 0; b < 8; ++b)
        {
            auto const& out = engine.render();
            reference.insert(reference.end(), out.getReadPointer(0), out.getReadPointer(0) + kEngineBlock);
            EXPECT_EQ(out.getMagnitude(2, 0, kEngineBlock), 0.0f);
            EXPECT_EQ(out.getMagnitude(3, 0, kEngineBlock), 0.0f);
        }
    }
    // The same stream through callbacks of odd sizes.
    OfflineEngine engine;
    engine_graph::ToneSource tone(7, AudioSource::procSources);
    tone.setAudioParent(&*engine, -1);
    std::vector<float> odd;
    for (int n : { 100, 300, 256, 17, 500, 875 })
    {
        auto const& out = engine.render(n);
        odd.insert(odd.end(), out.getReadPointer(0), out.getReadPointer(0) + n);
    }
    ASSERT_EQ(odd.size(), reference.size());
    EXPECT_EQ(odd, reference);
}

// A stereo device input of distinct values, delivered by callbacks of the given sizes;
// returns the left master output of the first `total` samples.
std::vector<float> renderInput(std::vector<int> const& sizes, int total)
{
    OfflineEngine engine;
    AudioSource input;
    input.setInputChannels(0, 1);
    input.setAudioParent(&*engine, -1);
    auto value = [](int p) { return static_cast<float>(p % 997 + 1) * 1.0e-4f; };
    std::vector<float> out;
    juce::AudioBuffer<float> in(2, 1);
    juce::AudioIODeviceCallbackContext context;
    for (size_t k = 0; static_cast<int>(out.size()) < total; ++k)
    {
        int const n = sizes[k % sizes.size()];
        int const start = static_cast<int>(out.size());
        in.setSize(2, n, false, false, true);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                in.setSample(c, i, value(start + i));
        engine.m_out.setSize(4, n, false, false, true);
        engine.m_out.clear();
        engine->audioDeviceIOCallbackWithContext(in.getArrayOfReadPointers(), 2, engine.m_out.getArrayOfWritePointers(),
                                                 4, n, context);
        out.insert(out.end(), engine.m_out.getReadPointer(0), engine.m_out.getReadPointer(0) + n);
    }
    input.setAudioParent(nullptr, -1);
    out.resize(static_cast<size_t>(total));
    return out;
}

TEST(AudioEngineBlock, DeviceInputOfAnyCallbackSizeArrivesWhole)
{
    constexpr int kTotal = 12 * kEngineBlock;
    auto const reference = renderInput({ kEngineBlock }, kTotal);
    ASSERT_GT(reference[0], 0.0f) << "whole blocks pass the input straight through";
    struct Case
    {
        std::vector<int> sizes;
        int latency;
    };
    for (auto const& c : { Case { { 2 * kEngineBlock }, 0 }, Case { { 100 }, kEngineBlock },
                           Case { { 1000 }, kEngineBlock }, Case { { 17, 300, 100 }, kEngineBlock } })
    {
        auto const out = renderInput(c.sizes, kTotal);
        for (int p = 0; p < kTotal; ++p)
        {
            float const expected = p < c.latency ? 0.0f : reference[static_cast<size_t>(p - c.latency)];
            ASSERT_EQ(out[static_cast<size_t>(p)], expected) << "callback size " << c.sizes[0] << ", sample " << p;
        }
    }
}

struct OrderTimer : kormi::audio::Timer
{
    OrderTimer(char const* name, std::vector<std::string>& log, std::function<void()> action = {})
        : Timer(name), m_log(log), m_action(std::move(action))
    {
    }
    void timerCallback() override
    {
        m_log.push_back(name());
        if (m_action)
            m_action();
    }
    std::vector<std::string>& m_log;
    std::function<void()> m_action;
};

TEST(AudioEngineBlock, TimersRunInRegistrationOrderBeforeTheGraph)
{
    OfflineEngine engine;
    std::vector<std::string> log;
    log.reserve(64);
    engine_graph::ToneSource tone(3, AudioSource::procSources);
    tone.setAudioParent(&*engine, -1);
    OrderTimer second("second", log, [&] { log.push_back("renders " + std::to_string(tone.m_renders.load())); });
    OrderTimer first("first", log);
    OrderTimer stopped("stopped", log);
    engine->addTimer(&first);
    engine->addTimer(&second);
    engine->addTimer(&stopped);
    first.start();
    second.start();
    engine.render();
    engine.render();
    EXPECT_EQ(log, (std::vector<std::string> { "first", "second", "renders 0", "first", "second", "renders 1" }));
    EXPECT_GE(first.m_load.last.load(), 1);
    engine->removeTimer(&first);
    engine->removeTimer(&second);
    engine->removeTimer(&stopped);
}

TEST(AudioEngineBlock, MidiSentByATimerReachesTheInstrumentInTheSameBlock)
{
    AutoReinstate threadCount(AudioEngine::kOptionThreadsCount, 4);
    OfflineEngine engine;
    auto test = testing_support::makeTestInstrument();
    AudioSource track;
    track.setName("Track");
    track.setInstrument(test.instrument, false);
    track.setAudioParent(&*engine, -1);

    std::vector<std::string> log;
    log.reserve(16);
    auto const noteOn = juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100);
    bool sent = false;
    OrderTimer timer("arranger", log, [&] {
        if (!sent)
            sent = track.send(noteOn, 37);
    });
    engine->addTimer(&timer);
    timer.start();

    int const before = test.processor->blocksProcessed();
    engine.render();
    ASSERT_TRUE(sent);
    ASSERT_EQ(test.processor->events().size(), 1u);
    EXPECT_EQ(test.processor->events()[0].offset, 37);
    EXPECT_TRUE(test.processor->events()[0].message.isNoteOn());
    EXPECT_EQ(test.processor->blocksProcessed(), before + 1) << "the instrument rendered once in that block";

    engine->removeTimer(&timer);
    track.setAudioParent(nullptr, -1);
}

TEST(AudioEngineBlock, TheDeviceThreadDoesNotAllocate)
{
    // With the measured wake cost, and with wakes taken as free so that every layer is
    // spread and claimed by the workers too.
    for (int64_t const wakeCost : { int64_t { -1 }, int64_t { 0 } })
    {
        SCOPED_TRACE(::testing::Message() << "wake cost " << wakeCost);
        AutoReinstate threadCount(AudioEngine::kOptionThreadsCount, 4);
        AutoReinstate layers(AudioEngine::kOptionLayers, 7);
        AudioEngine engine;
        AudioEngineTesting(engine).setWakeCost(wakeCost);
        engine_graph::Graph graph(engine, [] { return testing_support::makeSpyInsert({ 0.5f }).plugin; });
        engine.prepareToPlay(kEngineBlock, kEngineRate);
        engine.performance().m_viewOpen = true;
        juce::AudioBuffer<float> out(2, kEngineBlock);
        juce::AudioIODeviceCallbackContext context;
        for (int b = 0; b < 4; ++b) // settle the worker threads and the smoothed loads
            engine.audioDeviceIOCallbackWithContext(nullptr, 0, out.getArrayOfWritePointers(), 2, kEngineBlock,
                                                    context);

        size_t allocations = 0, frees = 0;
        {
            testing_support::ScopedAllocationCheck check;
            for (int b = 0; b < 20; ++b)
                engine.audioDeviceIOCallbackWithContext(nullptr, 0, out.getArrayOfWritePointers(), 2, kEngineBlock,
                                                        context);
            allocations = check.count();
            frees = check.frees();
        }
        EXPECT_EQ(allocations, 0u);
        EXPECT_EQ(frees, 0u);
        engine.performance().m_viewOpen = false;
        engine.releaseResources();
    }
}

TEST(AudioEngineBlock, TheRecorderReceivesTheDeviceOutput)
{
    OfflineEngine engine;
    engine_graph::ToneSource tone(5, AudioSource::procSources);
    tone.setAudioParent(&*engine, -1);
    auto const file = juce::File::createTempFile(".wav");
    juce::WavAudioFormat wav;
    ASSERT_TRUE(engine->recorder().start(wav, file));
    for (int b = 0; b < 10; ++b)
        engine.render();
    engine->recorder().stop();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->lengthInSamples, 10 * kEngineBlock);
    EXPECT_EQ(reader->sampleRate, kEngineRate);
    reader.reset();
    file.deleteFile();
}

// ---- Life cycle ------------------------------------------------------------------------------

struct EngineCountingListener : AudioEngine::Listener
{
    void onInitialised() override { ++initialised; }
    void onPreparedToPlay(int blockSize, double sampleRate) override
    {
        ++prepared;
        lastBlock = blockSize;
        lastRate = sampleRate;
    }
    void onDisposed() override { ++disposed; }
    void onReleasedResources() override { ++released; }
    int initialised = 0, prepared = 0, disposed = 0, released = 0, lastBlock = 0;
    double lastRate = 0.0;
};

TEST(AudioEngineLifeCycle, ListenerChangesWaitForABlockAndMayHappenInsideACall)
{
    AudioEngine engine;
    EngineCountingListener first, second;
    // Prepare and release notify inside the block lock: a change of the list waits.
    EXPECT_TRUE(testing_support::waitsForTheBlockLock([&] { engine.addListener(&first); },
                                                      [&] { return !engine.hasListener(&first); }));
    EXPECT_TRUE(testing_support::waitsForTheBlockLock([&] { engine.removeListener(&first); },
                                                      [&] { return engine.hasListener(&first); }));

    // A listener may change the list from its own call.
    struct Swapper : EngineCountingListener
    {
        AudioEngine* engine = nullptr;
        EngineCountingListener* other = nullptr;
        void onPreparedToPlay(int blockSize, double sampleRate) override
        {
            EngineCountingListener::onPreparedToPlay(blockSize, sampleRate);
            engine->removeListener(this);
            engine->addListener(other);
        }
    } swapper;
    swapper.engine = &engine;
    swapper.other = &second;
    engine.addListener(&swapper);
    engine.prepareToPlay(kEngineBlock, kEngineRate);
    EXPECT_EQ(swapper.prepared, 1);
    EXPECT_FALSE(engine.hasListener(&swapper));
    EXPECT_TRUE(engine.hasListener(&second));
    engine.releaseResources();
    EXPECT_EQ(second.released, 1);
    engine.removeListener(&second);
}

TEST(AudioEngineLifeCycle, NullStateOpensNoDeviceAndLogsNothing)
{
    AutoReinstate state(AudioEngine::kOptionState, juce::String("null"));
    testing_support::LogCapture log;
    AudioEngine engine;
    EngineCountingListener listener;
    engine.addListener(&listener);
    engine.initialise();
    EXPECT_TRUE(engine.hasNoDevice());
    EXPECT_FALSE(engine.isInitialised());
    EXPECT_TRUE(log.records().empty());
    EXPECT_EQ(listener.initialised, 0);
    engine.removeListener(&listener);
}

TEST(AudioEngineLifeCycle, FailedOpenIsLoggedAndTheEngineStillRendersOffline)
{
    AutoReinstate state(
        AudioEngine::kOptionState,
        juce::String("<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"vantelo-no-such-device\" "
                     "audioInputDeviceName=\"vantelo-no-such-input\" audioDeviceInChans=\"0\"/>"));
    testing_support::LogCapture log;
    AudioEngine engine;
    engine.initialise();
    EXPECT_FALSE(engine.isInitialised());
    EXPECT_FALSE(engine.hasNoDevice());
    // The device asked for, then why it failed.
    auto const critical = log.texts(spdlog::level::critical);
    ASSERT_EQ(critical.size(), 1u);
    EXPECT_EQ(critical[0].rfind("Failed to open audio device ALSA: vantelo-no-such-device - ", 0), 0u) << critical[0];
    EXPECT_GT(critical[0].size(), std::string("Failed to open audio device ALSA: vantelo-no-such-device - ").size());

    engine.prepareToPlay(kEngineBlock, kEngineRate);
    engine_graph::ToneSource tone(2, AudioSource::procSources);
    tone.setAudioParent(&engine, -1);
    engine.createNextAudioBlock(nullptr);
    EXPECT_GT(engine.getOutputBuffer().getMagnitude(0, 0, kEngineBlock), 0.0f);
    tone.setAudioParent(nullptr, -1);
}

// A stored device state as the device manager is given it: the root it takes, a rate it
// can read with JUCE's number reader, and no input device when no input channel is asked
// for, however often the state names one.
TEST(AudioEngineLifeCycle, StoredDeviceStateTable)
{
    struct StoredDeviceState
    {
        char const* state;
        char const* inputLeft; // the input device the manager reads; null: none
        double rate = 0.0; // the rate the manager reads; 0: none
    };
    StoredDeviceState const storedStates[] = {
        { R"(<devicesetup audioInputDeviceName="In" audioDeviceInChans="1"/>)", "In" },
        { R"(<DEVICESETUP audioInputDeviceName="In"/>)", "In" },
        { R"(<DEVICESETUP audioInputDeviceName="In" audioDeviceInChans="0"/>)", nullptr },
        { R"(<DEVICESETUP audioInputDeviceName="In" audioInputDeviceName="Other" audioDeviceInChans="0"/>)", nullptr },
        { R"(<DEVICESETUP audioInputDeviceName="" audioInputDeviceName="In" audioDeviceInChans="0"/>)", nullptr },
        { R"(<DEVICESETUP audioDeviceRate="48000"/>)", nullptr, 48000.0 },
        { R"(<DEVICESETUP audioDeviceRate="4.41e4" audioDeviceRate="96000"/>)", nullptr, 44100.0 },
        // JUCE's reader overflows its int exponent on this one.
        { R"(<DEVICESETUP audioDeviceRate="1e99999999999"/>)", nullptr },
        { R"(<DEVICESETUP audioDeviceRate="-5" audioDeviceRate="44100"/>)", nullptr },
    };
    for (auto const& row : storedStates)
    {
        SCOPED_TRACE(row.state);
        auto const setup = AudioEngine::deviceSetupFromState(row.state);
        ASSERT_NE(setup, nullptr);
        EXPECT_EQ(setup->getTagName(), "DEVICESETUP");
        if (row.inputLeft == nullptr)
            EXPECT_FALSE(setup->hasAttribute("audioInputDeviceName"));
        else
            EXPECT_EQ(setup->getStringAttribute("audioInputDeviceName"), row.inputLeft);
        if (row.rate == 0.0)
            EXPECT_FALSE(setup->hasAttribute("audioDeviceRate"));
        else
            EXPECT_EQ(setup->getDoubleAttribute("audioDeviceRate"), row.rate);
    }
    EXPECT_EQ(AudioEngine::deviceSetupFromState("not a state"), nullptr);
}

TEST(AudioEngineLifeCycle, ThreadCountChangeAndResetSilenceSoundingNotesFirst)
{
    AutoReinstate state(AudioEngine::kOptionState, juce::String("null"));
    OfflineEngine engine;
    auto test = testing_support::makeTestInstrument();
    AudioSource track;
    track.setInstrument(test.instrument, false);
    track.setAudioParent(&*engine, -1);
    track.send(juce::MidiMessage::noteOn(1, 64, (juce::uint8) 90), 0);
    engine.render();
    test.processor->clearEvents();

    auto countReleases = [&] {
        int noteOffs = 0, sustainOffs = 0;
        for (auto const& event : test.processor->events())
        {
            noteOffs += event.message.isNoteOff() ? 1 : 0;
            sustainOffs += event.message.isSustainPedalOff() ? 1 : 0;
        }
        return std::make_pair(noteOffs, sustainOffs);
    };

    engine->onPropertyChanged(AudioEngine::kOptionThreadsCount, 2);
    EXPECT_TRUE(engine->hasNoDevice()) << "the engine was closed and opened again";
    engine.render();
    EXPECT_EQ(countReleases(), std::make_pair(128, 1));

    test.processor->clearEvents();
    {
        AudioEngine::Reset reset;
        engine.render();
    }
    EXPECT_EQ(countReleases(), std::make_pair(128, 1));
    track.setAudioParent(nullptr, -1);
}

TEST(AudioEngineLifeCycle, PreparingTwiceReleasesTheFirstPreparation)
{
    AudioEngine engine;
    EngineCountingListener listener;
    engine.addListener(&listener);
    engine.prepareToPlay(kEngineBlock, kEngineRate);
    auto* firstMetronome = engine.metronome();
    ASSERT_NE(firstMetronome, nullptr) << "the generated clicks must be found in the Resources folder";
    EXPECT_TRUE(firstMetronome->isByPassFlag());
    EXPECT_EQ(engine.getChildren().back(), firstMetronome);

    engine.prepareToPlay(128, 44100.0);
    EXPECT_EQ(listener.prepared, 2);
    EXPECT_EQ(listener.released, 1);
    EXPECT_EQ(listener.lastBlock, 128);
    EXPECT_EQ(listener.lastRate, 44100.0);
    EXPECT_EQ(engine.interruptSamplesPerBlock(), 128);
    EXPECT_EQ(engine.interruptSampleRate(), 44100.0);
    ASSERT_NE(engine.metronome(), nullptr);
    EXPECT_EQ(std::count(engine.getChildren().begin(), engine.getChildren().end(), engine.metronome()), 1);
    EXPECT_EQ(engine.getChildren().size(), 1u);

    engine.releaseResources();
    EXPECT_EQ(listener.released, 2);
    EXPECT_EQ(engine.metronome(), nullptr);
    EXPECT_TRUE(engine.audioThreads().empty());
    engine.removeListener(&listener);
}

struct NodeCountingListener : AudioSource::Listener
{
    void sourcePropertyChanged(AudioSource* source, void* property) override
    {
        if (property == source->addressOf(AudioSource::Property::name))
            ++renamed;
    }
    void sourceDestructed(AudioSource*) override { ++destructed; }
    int renamed = 0, destructed = 0;
};

// One switch silences the engine: its life cycle and its node's changes alike.
TEST(AudioEngineLifeCycle, SuppressedNotificationsSilenceTheEnginesOwnListeners)
{
    AudioEngine engine;
    EngineCountingListener lifeCycle;
    NodeCountingListener node;
    engine.addListener(&lifeCycle);
    engine.AudioSource::addListener(&node);

    engine.suppressNotifications(true);
    engine.prepareToPlay(kEngineBlock, kEngineRate);
    engine.setName("Quiet");
    engine.releaseResources();
    EXPECT_EQ(lifeCycle.prepared, 0);
    EXPECT_EQ(lifeCycle.released, 0);
    EXPECT_EQ(node.renamed, 0);

    engine.suppressNotifications(false);
    engine.prepareToPlay(kEngineBlock, kEngineRate);
    engine.setName("Heard");
    engine.releaseResources();
    EXPECT_EQ(lifeCycle.prepared, 1);
    EXPECT_EQ(lifeCycle.released, 1);
    EXPECT_EQ(node.renamed, 1);
    engine.removeListener(&lifeCycle);
    engine.AudioSource::removeListener(&node);
}

// The release an engine's end makes reaches no life-cycle listener; its node listeners hear of the end.
TEST(AudioEngineLifeCycle, TheEndOfAPreparedEngineTellsOnlyItsNodeListeners)
{
    EngineCountingListener lifeCycle;
    NodeCountingListener node;
    {
        AudioEngine engine;
        engine.addListener(&lifeCycle);
        engine.AudioSource::addListener(&node);
        engine.prepareToPlay(kEngineBlock, kEngineRate);
    }
    EXPECT_EQ(lifeCycle.prepared, 1);
    EXPECT_EQ(lifeCycle.released, 0);
    EXPECT_EQ(node.destructed, 1);
}

// ---- Performance record -----------------------------------------------------------------------

TEST(AudioEnginePerformance, FillsRowsWhileTheViewIsOpen)
{
    AutoReinstate threadCount(AudioEngine::kOptionThreadsCount, 2);
    OfflineEngine engine;
    engine_graph::GroupSource group("Group");
    engine_graph::ToneSource tone(1, AudioSource::procSources);
    group.setAudioParent(&*engine, -1);
    tone.setAudioParent(&group, -1);
    std::vector<std::string> log;
    OrderTimer timer("Style Engine", log);
    log.reserve(16);
    engine->addTimer(&timer);
    timer.start();

    auto& data = engine->performance();
    engine.render();
    EXPECT_EQ(data.m_sourceCount, 0) << "nothing is filled while the view is closed";

    data.m_viewOpen = true;
    std::thread view([&] { EXPECT_TRUE(data.requestAndWait(2000)); });
    while (!data.m_request.load())
        std::this_thread::yield();
    engine.render();
    view.join();

    EXPECT_STREQ(data.m_engine.m_name, "Audio Engine");
    EXPECT_GE(data.m_engine.m_value, 1);
    EXPECT_STREQ(data.m_awakeness.m_name, "Awakeness");
    ASSERT_EQ(data.m_timerCount, 1);
    EXPECT_STREQ(data.m_timers[0].m_name, "Style Engine");
    EXPECT_EQ(data.m_threadCount, static_cast<int>(engine->audioThreads().size()));
    EXPECT_STREQ(data.m_threads[0].m_name, "Audio Thread 1");
    ASSERT_EQ(data.m_sourceCount, 2); // the metronome is bypassed
    EXPECT_STREQ(data.m_sources[0].m_name, "Group");
    EXPECT_EQ(data.m_sources[0].m_depth, 0);
    EXPECT_STREQ(data.m_sources[1].m_name, "Tone 1");
    EXPECT_EQ(data.m_sources[1].m_depth, 1);
    EXPECT_FALSE(data.m_request.load());

    data.clearRows();
    EXPECT_EQ(data.m_sources[0].m_name[0], 0);
    data.m_viewOpen = false;
    engine->removeTimer(&timer);
    tone.setAudioParent(nullptr, -1);
    group.setAudioParent(nullptr, -1);
}

TEST(AudioEnginePerformance, LongNamesAreCutAtACharacterBoundary)
{
    AudioEngine::Performance::Row row;
    std::string name(126, 'a');
    name += "\xC3\xA9\xC3\xA9"; // two two-byte characters straddling the limit
    row.setName(name.c_str());
    EXPECT_EQ(std::strlen(row.m_name), 126u);
    row.setName("short");
    EXPECT_STREQ(row.m_name, "short");
}
} // namespace
