// Reading and writing a style file of 16 tracks and 12 sections, against JUCE's own
// reader of the same MIDI tracks as the baseline: juce::MidiFile::readFrom of the file
// without the style's own chunks, then updateMatchedPairs on every track, which is what
// a style needs of its tracks too. Time per iteration is time per file; x_juce_read is
// that time over the baseline's, x_style_read the time over Style::read's, both at the
// same density.
// Two densities of the same style: one note per beat in every track (the style document,
// ~27 KB of JSON, weighs as much as the MIDI) and four (sixteenth notes in every track,
// the MIDI outweighs the document). The baseline reads only the MIDI.

#include "kormi/SuppressLogger.h"
#include "vantelo/music/Scale.h"
#include "vantelo/style/MidiFile.h"
#include "vantelo/style/Style.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include "JuceBenchmarkMain.h"

namespace
{
constexpr int TRACKS = 16;
constexpr int SECTIONS = 12;
constexpr int BARS_PER_SECTION = 4;

std::unique_ptr<vantelo::Style> makeStyle(int notesPerBeat)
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
        double const step = 768.0 / notesPerBeat;
        for (int b = 0; b < beats * notesPerBeat; ++b)
        {
            auto on = juce::MidiMessage::noteOn(track->m_channel, 36 + (b * 7 + t) % 48, (juce::uint8) (60 + b % 60));
            on.setTimeStamp(b * step);
            auto off = juce::MidiMessage::noteOff(track->m_channel, 36 + (b * 7 + t) % 48);
            off.setTimeStamp(b * step + step * 0.9);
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
    explicit Fixture(int notesPerBeat)
    {
        if (vantelo::Scale::m_pScales == nullptr)
            vantelo::Scale::createScales();
        folder = juce::File::createTempFile("stylebench");
        folder.createDirectory();
        file = folder.getChildFile("bench.mid");
        style = makeStyle(notesPerBeat);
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

Fixture& fixture(int notesPerBeat)
{
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    auto& f = fixtures[notesPerBeat];
    if (f == nullptr)
        f = std::make_unique<Fixture>(notesPerBeat);
    return *f;
}

// Time per file of the baseline and of Style::read per density, measured by the benchmarks
// that run first.
std::map<int, double> baselineSeconds;
std::map<int, double> styleReadSeconds;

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
    int const notesPerBeat = static_cast<int>(state.range(0));
    auto& f = fixture(notesPerBeat);
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state)
        body(f);
    auto const perFile = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / (double) state.iterations();
    state.counters["ms_per_file"] = perFile * 1000.0;
    if (role == Role::baseline)
        baselineSeconds[notesPerBeat] = perFile;
    if (role == Role::styleRead)
        styleReadSeconds[notesPerBeat] = perFile;
    double const baseline = baselineSeconds[notesPerBeat];
    double const styleRead = styleReadSeconds[notesPerBeat];
    state.counters["x_juce_read"] = baseline > 0 ? perFile / baseline : 0.0;
    state.counters["x_style_read"] = styleRead > 0 ? perFile / styleRead : 0.0;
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
BENCHMARK(BM_JuceMidiFileReadBaseline)->ArgName("notes_per_beat")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StyleReadFile)->ArgName("notes_per_beat")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StyleWriteMemory)->ArgName("notes_per_beat")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StyleWriteFile)->ArgName("notes_per_beat")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    kormi::SuppressLogger quiet;
    return runBenchmarksWithJuce(argc, argv);
}
