#pragma once

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

/** Runs the registered benchmarks with JUCE's message manager started, as the engine
    and the file code expect. Returns the program's exit code. */
inline int runBenchmarksWithJuce(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
