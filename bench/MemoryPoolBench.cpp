// Memory pools with the test VST3 instrument (tests/vst3), at the message thread, each
// against a cold creation of the instrument from its description (cold_ms, measured once
// before the runs):
//   BM_ExclusiveLend = the exclusive pool lends a free preloaded instance and takes it back;
//                      instancesOf24_ms = filling the pool with 24 instances, once;
//   BM_RouteSwitch   = a track switches to the shared pool's route of a bank and program
//                      (a new pool instrument on the loaded instance, the old one let go).
// x_cold = how many of the operation fit in one cold creation.
#include "support/plugins/TestVst3.h"

#include "vantelo/audio/Absent.h"
#include "vantelo/plugins/MemoryPool.h"
#include "vantelo/plugins/MemoryPoolExclusive.h"
#include "vantelo/plugins/PluginsManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace
{
using Clock = std::chrono::steady_clock;

double g_coldSeconds = 0.0;
double g_instancesOfSeconds = 0.0;
juce::PluginDescription g_description;

// Made after JUCE starts and destroyed before it stops (main).
std::unique_ptr<vantelo::PluginsManager> g_manager;
std::unique_ptr<vantelo::MemoryPool::Exclusive> g_exclusive;
std::unique_ptr<vantelo::MemoryPool::Shared> g_shared;

void report(benchmark::State& state, double seconds, int64_t operations)
{
    state.counters["cold_ms"] = g_coldSeconds * 1000.0;
    if (seconds > 0.0 && operations > 0)
        state.counters["x_cold"] = g_coldSeconds / (seconds / (double) operations);
}

void BM_ExclusiveLend(benchmark::State& state)
{
    double seconds = 0.0;
    int64_t lends = 0;
    for (auto _ : state)
    {
        auto const start = Clock::now();
        auto lent = g_exclusive->createInstrument(g_description);
        const bool lentOne = lent != nullptr;
        lent.reset();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        if (!lentOne)
            state.SkipWithError("nothing was lent");
        ++lends;
    }
    report(state, seconds, lends);
    state.counters["instancesOf24_ms"] = g_instancesOfSeconds * 1000.0;
}

void BM_RouteSwitch(benchmark::State& state)
{
    vantelo::AudioSource track;
    double seconds = 0.0;
    int64_t switches = 0;
    for (auto _ : state)
    {
        const int program = (int) (switches % 16);
        auto const start = Clock::now();
        const bool switched = g_shared->setInstrument(&track, { 0, 0, program });
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        if (!switched)
            state.SkipWithError("no route answered");
        ++switches;
    }
    track.setInstrument(nullptr, true);
    report(state, seconds, switches);
}
} // namespace

BENCHMARK(BM_ExclusiveLend)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RouteSwitch)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The registry and the pools use the application-support folder: keep them out of the user's home.
    auto const home = juce::File::createTempFile("bench-home");
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        g_manager = std::make_unique<vantelo::PluginsManager>();
        g_manager->initialise(true);
        g_description = testing_support::testVst3Description();
        g_manager->m_scanner.getKnownList().addType(g_description);
        g_manager->populatePluginsDescriptions();

        // The first creation loads the bundle; the cold figure is the mean of the next few.
        if (vantelo::isAbsent(g_manager->createInstance<vantelo::VInstrument>(g_description, false).get()))
        {
            std::fprintf(stderr, "The test VST3 did not load: %s\n",
                         testing_support::testVst3Bundle().getFullPathName().toRawUTF8());
            result = 1;
        }
        else
        {
            constexpr int coldRuns = 8;
            auto const coldStart = Clock::now();
            for (int i = 0; i < coldRuns; ++i)
                g_manager->createInstance<vantelo::VInstrument>(g_description, false).reset();
            g_coldSeconds = std::chrono::duration<double>(Clock::now() - coldStart).count() / coldRuns;

            g_exclusive = std::make_unique<vantelo::MemoryPool::Exclusive>();
            auto const fillStart = Clock::now();
            g_exclusive->add(g_description);
            g_exclusive->instancesOf(g_description, 24, nullptr);
            g_instancesOfSeconds = std::chrono::duration<double>(Clock::now() - fillStart).count();

            g_shared = std::make_unique<vantelo::MemoryPool::Shared>();
            auto* synth = g_shared->add(g_description);
            synth->m_routes.clear();
            for (int program = 0; program < 16; ++program)
            {
                vantelo::MemoryPool::Base::Route route;
                route.m_name = "Route " + juce::String(program);
                route.m_midiOutputChannel = program + 1;
                route.m_instrumentChange = { 0, 0, program };
                synth->m_routes.push_back(route);
            }
            g_shared->activate(*synth, nullptr);

            benchmark::Initialize(&argc, argv);
            if (benchmark::ReportUnrecognizedArguments(argc, argv))
                result = 1;
            else
            {
                benchmark::RunSpecifiedBenchmarks();
                benchmark::Shutdown();
            }
        }
        g_shared.reset();
        g_exclusive.reset();
        g_manager.reset();
    }
    home.deleteRecursively();
    return result;
}
