// Reading a protected file against reading the same bytes plain: protected audio
// (SoundFonts, loops) is streamed through AESInputStream, so the ratio to a plain
// read is the cost of protection. Prints MB/s for both.
#include "kormi/InputMemoryMappedStream.h"
#include "kormi/crypto/AESInputStream.h"
#include "kormi/crypto/AESOutputStream.h"
#include "kormi/crypto/AESStreamHandler.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
// Key texts made for the run; only the cost matters here.
class BenchHandler : public kormi::crypto::AESStreamHandler
{
public:
    juce::String AESKey1() const override { return m_text; }
    juce::String AESKey2() const override { return m_text; }

private:
    juce::String m_text = juce::String::toHexString(juce::Random(7).nextInt64());
};

constexpr int fileSize = 8 * 1024 * 1024;

struct Files
{
    Files()
    {
        juce::MemoryBlock data(fileSize);
        juce::Random random(1);
        random.fillBitsRandomly(data.getData(), data.getSize());
        plain.getFile().replaceWithData(data.getData(), data.getSize());
        kormi::crypto::AESOutputStream out(new juce::FileOutputStream(protectedFile.getFile()), new BenchHandler());
        out.write(data.getData(), data.getSize());
    }
    juce::TemporaryFile plain, protectedFile;
};

Files& files()
{
    static Files f;
    return f;
}

void readAll(juce::InputStream& in, benchmark::State& state)
{
    std::vector<char> buffer(static_cast<size_t>(state.range(0)));
    int64_t total = 0;
    for (int got; (got = in.read(buffer.data(), static_cast<int>(buffer.size()))) > 0;)
        total += got;
    benchmark::DoNotOptimize(total);
}

double secondsForPlainRead(benchmark::State& state)
{
    auto const start = std::chrono::steady_clock::now();
    kormi::InputMemoryMappedStream in(files().plain.getFile());
    readAll(in, state);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void PlainMapped(benchmark::State& state)
{
    for (auto _ : state)
    {
        kormi::InputMemoryMappedStream in(files().plain.getFile());
        readAll(in, state);
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}

// Also prints "x_plain": the time of a protected read over that of a plain read.
void ProtectedMapped(benchmark::State& state)
{
    double protectedSeconds = 0, plainSeconds = 0;
    for (auto _ : state)
    {
        auto const start = std::chrono::steady_clock::now();
        kormi::crypto::AESInputStream in(new kormi::InputMemoryMappedStream(files().protectedFile.getFile()),
                                         new BenchHandler());
        readAll(in, state);
        protectedSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        plainSeconds += secondsForPlainRead(state);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
    state.counters["x_plain"] = plainSeconds > 0 ? protectedSeconds / plainSeconds : 0;
}
} // namespace

BENCHMARK(PlainMapped)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(ProtectedMapped)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
