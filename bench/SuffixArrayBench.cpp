// The resource search indexes every file name of the library and answers each key
// typed into the search box. Prints the time to build an index of N names, and the
// time of one query against a plain scan of every name (the ratio is the index's gain).
#include "kormi/SuffixArray.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

namespace
{
struct Name : kormi::SuffixArray::IObject
{
    explicit Name(std::string t) : text(std::move(t)) {}
    const char* str() const override { return text.c_str(); }
    std::string text;
};

std::vector<std::string> makeNames(int count)
{
    static const char* words[] = { "pop",   "rock",  "ballad", "8beat",       "16beat", "swing",
                                   "jazz",  "latin", "bossa",  "waltz",       "piano",  "strings",
                                   "brass", "organ", "guitar", "caf\xC3\xA9", "live" };
    std::mt19937 random(11);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(std::string(words[random() % 17]) + " " + words[random() % 17] + " " + std::to_string(i));
    return names;
}

void build(benchmark::State& state)
{
    const auto names = makeNames(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        kormi::SuffixArray index;
        for (auto const& n : names)
            index.addObject(new Name(n));
        index.build();
        benchmark::DoNotOptimize(index.getNumObjects());
    }
}

void queryAgainstScan(benchmark::State& state)
{
    const auto names = makeNames(static_cast<int>(state.range(0)));
    kormi::SuffixArray index;
    for (auto const& n : names)
        index.addObject(new Name(n));
    index.build();
    const std::string query = "swing jaz";

    // Baseline: the plain scan of every name, timed once per run.
    auto const start = std::chrono::steady_clock::now();
    size_t scanned = 0;
    for (int r = 0; r < 20; ++r)
        for (auto const& n : names)
            scanned += n.find(query) != std::string::npos;
    const double scanSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 20.0;
    benchmark::DoNotOptimize(scanned);

    std::vector<const kormi::SuffixArray::IObject*> out;
    for (auto _ : state)
    {
        index.findMatches(query, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["scan_us"] = scanSeconds * 1e6;
    state.counters["matches"] = static_cast<double>(out.size());
}
} // namespace

BENCHMARK(build)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(queryAgainstScan)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
