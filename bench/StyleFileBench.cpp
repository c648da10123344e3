// Reading and writing a style file of 16 tracks and 12 sections, against JUCE's own
// reader of the same MIDI tracks as the baseline: juce::MidiFile::readFrom of the file
// without the style's own chunks, then updateMatchedPairs on every track, which is what
// a style needs of its tracks too. Time per iteration is time per file; x_juce_read is
// that time over the baseline's, x_style_read the time over Style::read's.

#include "kormi/SuppressLogger.h"
#include "vantelo/music/Scale.h"
#include "vantelo/style/MidiFile.h"
#include "vantelo/style/Style.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include "JuceBenchmarkMain.h"

namespace
{
constexpr int TRACKS = 16;
constexpr int SECTIONS = 12;
constexpr int BARS_PER_SECTION = 4;

std::unique_ptr<vantelo::Style> makeStyle()
{
    auto style = std::make_unique<vantelo::Style>();
    auto tempo = juce::MidiMessage::tempoMetaEvent(500000);
    style->m_events.addEvent(tempo);
    for (int s = 0; s < SECTIONS; ++s)
        style->addSection("Main " + juce::String::charToString('A' + s), 1 + s * BARS_PER_SECTION, BARS_PER_SECTION, { 4, 4 });
    style->ensureLastSectionEcho();
    auto const beats = SECTIONS * BARS_PER_SECTION * 4;
    for (int t = 0; t < TRACKS; ++t)
    {
        auto* track = new vantelo::Track();
        style->addTrack(track, true);
        for (int b = 0; b < beats; ++b)
        {
            auto on = juce::MidiMessage::noteOn(track->m_channel, 36 + (b * 7 + t) % 48, (juce::uint8) (60 + b % 60));
            on.setTimeStamp(b * 768.0);
            auto off = juce::MidiMessage::noteOff(track->m_channel, 36 + (b * 7 + t) % 48);
            off.setTimeStamp(b * 768.0 + 700);
            track->m_events.addEvent(on);
            track->m_events.addEvent(off);
        }
        track->m_events.updateMatchedPairs();
        for (auto* section : style->m_sections)
            if ((t + (int) section->m_start) % 3 == 0)
                track->setCTA(vantelo::CTA::create(vantelo::CTA::TYPE_FIXED).release(), section);
    }
    style->createInstructions();
    return style;
}

struct Fixture
{
    Fixture()
    {
        if (vantelo::Scale::m_pScales == nullptr)
            vantelo::Scale::createScales();
        folder = juce::File::createTempFile("stylebench");
        folder.createDirectory();
        file = folder.getChildFile("bench.mid");
        style = makeStyle();
        style->write(file);

        // The same MIDI tracks without the style's chunks, for JUCE's reader.
        juce::MemoryBlock image;
        file.loadFileAsData(image);
        vantelo::MidiFile parsed;
        parsed.read(image.getData(), image.getSize());
        parsed.m_chunks.clear();
        {
            juce::MemoryOutputStream out(plain, false);
            parsed.write(out);
        }

    }
    ~Fixture() { folder.deleteRecursively(); }

    juce::File folder, file;
    std::unique_ptr<vantelo::Style> style;
    juce::MemoryBlock plain;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Time per file of the baseline and of Style::read, measured by the benchmarks that run first.
double baselineSeconds = 0.0;
double styleReadSeconds = 0.0;

/** Time per file, and the same as a multiple of JUCE reading the bare MIDI tracks. */
enum class Role
{
    other,
    baseline,
    styleRead
};

template <class Body>
void timePerFile(benchmark::State& state, Body&& body, Role role = Role::other)
{
    auto& f = fixture();
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state)
        body(f);
    auto const perFile = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / (double) state.iterations();
    state.counters["ms_per_file"] = perFile * 1000.0;
    if (role == Role::baseline)
        baselineSeconds = perFile;
    if (role == Role::styleRead)
        styleReadSeconds = perFile;
    state.counters["x_juce_read"] = baselineSeconds > 0 ? perFile / baselineSeconds : 0.0;
    state.counters["x_style_read"] = styleReadSeconds > 0 ? perFile / styleReadSeconds : 0.0;
}

void BM_StyleWriteFile(benchmark::State& state)
{
    timePerFile(state, [](Fixture& f) { benchmark::DoNotOptimize(f.style->write(f.file)); });
}

// The same without the file system: the style encoded into memory.
void BM_StyleWriteMemory(benchmark::State& state)
{
    timePerFile(state, [](Fixture& f) {
        juce::MemoryOutputStream out;
        benchmark::DoNotOptimize(f.style->write(out));
    });
}

void BM_StyleReadFile(benchmark::State& state)
{
    timePerFile(state, [](Fixture& f) {
        vantelo::Style style;
        benchmark::DoNotOptimize(style.read(f.file, nullptr));
    }, Role::styleRead);
}

void BM_JuceMidiFileReadBaseline(benchmark::State& state)
{
    timePerFile(state, [](Fixture& f) {
        juce::MemoryInputStream in(f.plain, false);
        juce::MidiFile midi;
        benchmark::DoNotOptimize(midi.readFrom(in));
        for (int t = 0; t < midi.getNumTracks(); ++t)
            const_cast<juce::MidiMessageSequence*>(midi.getTrack(t))->updateMatchedPairs();
    }, Role::baseline);
}
} // namespace

// The baseline first: the others report their ratio to it.
BENCHMARK(BM_JuceMidiFileReadBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StyleReadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StyleWriteMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StyleWriteFile)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    kormi::SuppressLogger quiet;
    return runBenchmarksWithJuce(argc, argv);
}
