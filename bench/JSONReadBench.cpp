// Reading a large JSON document (0.9 MB on one line, 1.8 MB multi-line: a memory
// pool's, a program's or a preset's form, many objects of names, numbers and nested
// arrays) with the project's reader (kormi::parseJSON) against JUCE's parser of the same
// text as the peer. The reader once ran after two scans of the text and before JUCE's
// parser, so a ratio reader/juce of at most 1.0 is no dearer than before. Both start
// from the same juce::String in memory.
//   text 0: JUCE's multi-line writer; text 1: the same on one line.
// BM_ReadVsJuce reads both, alternating which goes first, and prints reader/juce: the
// median of the per-pair ratios, with the median times per text.

#include "kormi/JSON.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int ENTRIES = 2000;

juce::var makeDocument()
{
    juce::Array<juce::var> entries;
    for (int i = 0; i < ENTRIES; ++i)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty("name", juce::String::fromUTF8("Grand Piano \xc3\xa9 ") + juce::String(i) + " \"stage\"");
        entry->setProperty("uid", i * 7919);
        entry->setProperty("uniqueId", (juce::int64) i * 4294967311LL);
        entry->setProperty("gain", 0.5 + i * 0.001);
        entry->setProperty("pan", -0.25);
        entry->setProperty("enabled", (i % 3) != 0);
        entry->setProperty("state", juce::String::repeatedString("00ff", 16));
        juce::Array<juce::var> routes;
        for (int r = 0; r < 4; ++r)
        {
            auto* route = new juce::DynamicObject();
            route->setProperty("midi_output_channel", r + 1);
            route->setProperty("levels", juce::Array<juce::var> { 0.1 * r, 1.0e-3, 127 });
            routes.add(juce::var(route));
        }
        entry->setProperty("routes", routes);
        entries.add(juce::var(entry));
    }
    auto* root = new juce::DynamicObject();
    root->setProperty("version", 2);
    root->setProperty("prototypes", entries);
    return juce::var(root);
}

juce::String const& text(int form)
{
    static juce::String const texts[] = { juce::JSON::toString(makeDocument(), false),
                                          juce::JSON::toString(makeDocument(), true) };
    return texts[form];
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double readWithReader(juce::String const& t)
{
    auto const start = Clock::now();
    juce::var value;
    benchmark::DoNotOptimize(kormi::parseJSON(t, value).wasOk());
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double readWithJuce(juce::String const& t)
{
    auto const start = Clock::now();
    juce::var value;
    benchmark::DoNotOptimize(juce::JSON::parse(t, value).wasOk());
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ReadVsJuce(benchmark::State& state)
{
    auto const& t = text(static_cast<int>(state.range(0)));
    for (int warm = 0; warm < 3; ++warm)
    {
        readWithReader(t);
        readWithJuce(t);
    }
    std::vector<double> readerTimes, juceTimes, ratios;
    size_t pair = 0;
    for (auto _ : state)
    {
        double r = 0.0, j = 0.0;
        if ((pair++ & 1) != 0)
        {
            r = readWithReader(t);
            j = readWithJuce(t);
        }
        else
        {
            j = readWithJuce(t);
            r = readWithReader(t);
        }
        readerTimes.push_back(r);
        juceTimes.push_back(j);
        ratios.push_back(r / j);
    }
    state.counters["reader_ms"] = median(readerTimes) * 1000.0;
    state.counters["juce_ms"] = median(juceTimes) * 1000.0;
    state.counters["reader/juce"] = median(ratios);
    state.counters["KB"] = (double) t.getNumBytesAsUTF8() / 1024.0;
}
} // namespace

BENCHMARK(BM_ReadVsJuce)->ArgName("one_line")->Arg(0)->Arg(1)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
