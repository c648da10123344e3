// The plug-in factory with the test VST3 instrument (tests/vst3), at the message thread:
//   BM_ColdCreate       = creating the instrument from its description and destroying it;
//                         scan_ms = reading the bundle's description (the first load of it),
//                         first_ms = the process's first creation after that, both once;
//                         x_reuse_1k = one creation / one JSON read that reuses the instance
//                         with an equal 1 kB state.
//   BM_JsonReuse/<bytes> = reading the plug-in JSON object into the slot that already holds
//                         the plug-in with an equal state of that many bytes (the state is
//                         read back and compared, not applied).
#include "support/plugins/TestVst3.h"

#include "vantelo/audio/Absent.h"
#include "vantelo/plugins/PluginsManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "JuceBenchmarkMain.h"

namespace
{
using Clock = std::chrono::steady_clock;

double g_scanSeconds = 0.0;
double g_firstCreateSeconds = 0.0;
double g_reuse1kSeconds = 0.0;

// Made after JUCE starts and destroyed before it stops (main).
std::unique_ptr<vantelo::PluginsManager> g_manager;

vantelo::PluginsManager& manager()
{
    return *g_manager;
}

juce::PluginDescription const& description()
{
    static const juce::PluginDescription d = [] {
        auto found = testing_support::testVst3Description();
        auto& registry = manager();
        registry.initialise(true);
        registry.m_scanner.getKnownList().addType(found);
        registry.populatePluginsDescriptions();
        return found;
    }();
    return d;
}

/** Gives a hosted VST3 a component state of `bytes` bytes, in the host's state form. */
void setComponentState(vantelo::VInstrument& instrument, size_t bytes)
{
    juce::MemoryBlock component(bytes);
    for (size_t i = 0; i < bytes; ++i)
        static_cast<char*>(component.getData())[i] = (char) (i * 7 + 1);
    juce::XmlElement state("VST3PluginState");
    state.createNewChildElement("IComponent")->addTextElement(component.toBase64Encoding());
    juce::MemoryBlock host;
    juce::AudioProcessor::copyXmlToBinary(state, host);
    instrument.setStateInformation(host.getData(), (int) host.getSize());
}

void BM_ColdCreate(benchmark::State& state)
{
    auto const& d = description();
    double seconds = 0.0;
    int64_t creations = 0;
    for (auto _ : state)
    {
        auto const start = Clock::now();
        auto made = manager().createInstance<vantelo::VInstrument>(d, false);
        benchmark::DoNotOptimize(made.get());
        made.reset();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++creations;
    }
    state.counters["scan_ms"] = g_scanSeconds * 1000.0;
    state.counters["first_ms"] = g_firstCreateSeconds * 1000.0;
    if (g_reuse1kSeconds > 0.0 && creations > 0)
        state.counters["x_reuse_1k"] = seconds / (double) creations / g_reuse1kSeconds;
}

void BM_JsonReuse(benchmark::State& state)
{
    auto const bytes = (size_t) state.range(0);
    std::shared_ptr<vantelo::VInstrument> current =
        manager().createInstance<vantelo::VInstrument>(description(), false);
    setComponentState(*current, bytes);
    auto const object = vantelo::PluginsManager::toObject(current.get());

    double seconds = 0.0;
    int64_t reads = 0;
    for (auto _ : state)
    {
        auto const start = Clock::now();
        auto read = manager().createInstance<vantelo::VInstrument>(*object, current);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        if (read != current)
            state.SkipWithError("the instance was not reused");
        ++reads;
    }
    if (bytes == 1024 && reads > 0)
        g_reuse1kSeconds = seconds / (double) reads;
}
} // namespace

BENCHMARK(BM_JsonReuse)->Arg(1024)->Arg(1024 * 1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColdCreate)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The registry reads and creates its files in the application-support folder: keep
    // them out of the user's home.
    auto const home = juce::File::createTempFile("bench-home");
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI juce;
    g_manager = std::make_unique<vantelo::PluginsManager>();
    auto const scanStart = Clock::now();
    description();
    g_scanSeconds = std::chrono::duration<double>(Clock::now() - scanStart).count();
    auto const start = Clock::now();
    {
        auto first = manager().createInstance<vantelo::VInstrument>(description(), false);
        if (vantelo::isAbsent(first.get()))
        {
            std::fprintf(stderr, "The test VST3 did not load: %s\n",
                         testing_support::testVst3Bundle().getFullPathName().toRawUTF8());
            g_manager.reset();
            return 1;
        }
    }
    g_firstCreateSeconds = std::chrono::duration<double>(Clock::now() - start).count();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_manager.reset();
    home.deleteRecursively();
    return 0;
}
