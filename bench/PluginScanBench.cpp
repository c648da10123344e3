// Plug-in scanning through the scanning worker (the test worker of tests/vst3), on the
// message thread, over bundles of the test VST3 instrument:
//   BM_ExamineInWorker  = examining one bundle in a worker that is already running: the
//                         baseline (examine_ms, measured once before the runs).
//   BM_ScanPass/<files> = one rescan pass over that many bundles, one worker for the pass;
//                         files_per_s = files examined per second, x_examine = one file of
//                         the pass against the baseline.
//   BM_WorkerRelaunch   = what a crashed plug-in costs the next file: starting a worker,
//                         one round trip, ending it; x_examine against the baseline.
#include "support/BuildPaths.h"
#include "support/TempHome.h"
#include "support/plugins/TestVst3.h"

#include "kormi/XmlHelpers.h"
#include "vantelo/plugins/PluginScanner.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"

#include <benchmark/benchmark.h>

#include <sys/utsname.h>

#include <chrono>
#include <cstdio>

namespace
{
using Clock = std::chrono::steady_clock;
using vantelo::PluginScanner;

const juce::File g_worker(testing_support::build::scanTestWorker());
constexpr int kTimeoutMs = 20000;
double g_examineSeconds = 0.0;

struct Registry
{
    std::unique_ptr<vantelo::Settings::Manager> settings = vantelo::Settings::Manager::create();
    std::unique_ptr<vantelo::PluginsManager> plugins = std::make_unique<vantelo::PluginsManager>();
};
std::unique_ptr<Registry> g_registry;

juce::File folderOf(int files)
{
    return juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("scan-bench-" + juce::String(files));
}

/** A plug-in folder of `files` bundles "SynthN.vst3", each linking to the test instrument. */
juce::File makeFolder(int files)
{
    struct utsname machine
    {};
    uname(&machine);
    auto const folder = folderOf(files);
    folder.deleteRecursively();
    for (int i = 0; i < files; ++i)
    {
        auto const name = "Synth" + juce::String(i);
        auto const binary =
            folder.getChildFile(name + ".vst3/Contents/" + juce::String(machine.machine) + "-linux/" + name + ".so");
        binary.getParentDirectory().createDirectory();
        juce::File(testing_support::build::testVst3Binary()).createSymbolicLink(binary, true);
    }
    return folder;
}

bool roundTrip(PluginScanner::Superprocess& worker, juce::String const& format, juce::String const& file)
{
    return worker.send(format, file)
           && worker.wait(kTimeoutMs, {}).state == PluginScanner::Superprocess::State::gotResult;
}

void BM_ExamineInWorker(benchmark::State& state)
{
    PluginScanner::Superprocess worker;
    auto const bundle = testing_support::testVst3Bundle().getFullPathName();
    if (!worker.launch(g_worker))
        return state.SkipWithError("the worker did not start");
    for (auto _ : state)
        if (!roundTrip(worker, "VST3", bundle))
            return state.SkipWithError("no answer");
}

void BM_ScanPass(benchmark::State& state)
{
    auto const files = (int) state.range(0);
    auto const folder = makeFolder(files);
    auto xml = kormi::toXmlElement(vantelo::Settings::gSettingsOptions[vantelo::Settings::Id::vst3_directories].key,
                                   "directory", { folder.getFullPathName() });
    g_registry->settings->setValue(vantelo::Settings::Id::vst3_directories, xml.get());
    auto& scanner = g_registry->plugins->m_scanner;
    double seconds = 0.0;
    for (auto _ : state)
    {
        auto const start = Clock::now();
        scanner.scan("VST3", true, nullptr);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    if (scanner.getKnownList().getNumTypes() != files)
        state.SkipWithError("not every bundle was listed");
    state.counters["files_per_s"] = benchmark::Counter((double) files, benchmark::Counter::kIsIterationInvariantRate);
    if (g_examineSeconds > 0.0 && state.iterations() > 0)
        state.counters["x_examine"] = seconds / (double) state.iterations() / files / g_examineSeconds;
    folder.deleteRecursively();
}

void BM_WorkerRelaunch(benchmark::State& state)
{
    double seconds = 0.0;
    for (auto _ : state)
    {
        auto const start = Clock::now();
        PluginScanner::Superprocess worker;
        // A format the worker does not have: an answer without loading anything.
        if (!worker.launch(g_worker) || !roundTrip(worker, "NONE", "none"))
            return state.SkipWithError("the worker did not answer");
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    if (g_examineSeconds > 0.0 && state.iterations() > 0)
        state.counters["x_examine"] = seconds / (double) state.iterations() / g_examineSeconds;
}
} // namespace

BENCHMARK(BM_ExamineInWorker)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanPass)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorkerRelaunch)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // The registry reads and writes its files in the application-support folder: keep
    // them out of the user's home.
    testing_support::TempHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    g_registry = std::make_unique<Registry>();
    g_registry->plugins->initialise(true);
    g_registry->plugins->m_scanner.getCustomScanner()->setWorkerExecutable(g_worker);

    {
        PluginScanner::Superprocess worker;
        auto const bundle = testing_support::testVst3Bundle().getFullPathName();
        if (!worker.launch(g_worker) || !roundTrip(worker, "VST3", bundle))
        {
            std::fprintf(stderr, "The scanning worker did not answer: %s\n", g_worker.getFullPathName().toRawUTF8());
            return 1;
        }
        constexpr int rounds = 5;
        auto const start = Clock::now();
        for (int i = 0; i < rounds; ++i)
            roundTrip(worker, "VST3", bundle);
        g_examineSeconds = std::chrono::duration<double>(Clock::now() - start).count() / rounds;
        std::printf("examine_ms = %.2f\n", g_examineSeconds * 1000.0);
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_registry.reset();
    return 0;
}
