// Reading and writing a style file of 16 tracks and 12 sections, against JUCE's own
// reader of the same MIDI tracks as the peer: juce::MidiFile::readFrom of the file without
// the style's own chunks, then updateMatchedPairs on every track, which is what a style
// needs of its tracks too. Both readers start from bytes in memory (Style::readImage and
// a MemoryInputStream), so no file system is timed.
// Three contents of the same style, one note per beat in every track:
//   content 0: notes only;
//   content 1: the notes and one expression controller (CC 11) per beat per track;
//   content 2: as 1, with a pitch-bend curve of four values per beat per track.
// BM_StyleReadVsJuce reads both, alternating which goes first, and prints
// style/juce: the median of the per-pair ratios (the goal is at most 1.0), with the
// median times per file. The write benchmarks print their time per file.

#include "kormi/SuppressLogger.h"
#include "vantelo/music/Scale.h"
#include "vantelo/style/MidiFile.h"
#include "vantelo/style/Style.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <vector>
#include "JuceBenchmarkMain.h"

namespace
{
constexpr int TRACKS = 16;
constexpr int SECTIONS = 12;
constexpr int BARS_PER_SECTION = 4;

using Clock = std::chrono::steady_clock;

enum Content
{
    NOTES = 0,
    EXPRESSION = 1,
    PITCH_BEND = 2
};

std::unique_ptr<vantelo::Style> makeStyle(int content)
{
    auto style = std::make_unique<vantelo::Style>();
    auto tempo = juce::MidiMessage::tempoMetaEvent(500000);
    style->m_events.addEvent(tempo);
    for (int s = 0; s < SECTIONS; ++s)
        style->addSection("Main " + juce::String::charToString('A' + s), 1 + s * BARS_PER_SECTION, BARS_PER_SECTION,
                          { 4, 4 });
    style->ensureLastSectionEcho();
    auto const beats = SECTIONS * BARS_PER_SECTION * 4;
    for (int t = 0; t < TRACKS; ++t)
    {
        auto* track = new vantelo::Track();
        style->addTrack(track, true);
        for (int b = 0; b < beats; ++b)
        {
            double const tick = b * 768.0;
            auto on = juce::MidiMessage::noteOn(track->m_channel, 36 + (b * 7 + t) % 48, (juce::uint8)(60 + b % 60));
            on.setTimeStamp(tick);
            auto off = juce::MidiMessage::noteOff(track->m_channel, 36 + (b * 7 + t) % 48);
            off.setTimeStamp(tick + 700.0);
            track->m_events.addEvent(on);
            track->m_events.addEvent(off);
            if (content >= EXPRESSION)
            {
                auto cc = juce::MidiMessage::controllerEvent(track->m_channel, 11, 64 + (b * 5 + t) % 64);
                cc.setTimeStamp(tick);
                track->m_events.addEvent(cc);
            }
            if (content >= PITCH_BEND)
                for (int step = 0; step < 4; ++step)
                {
                    auto bend = juce::MidiMessage::pitchWheel(track->m_channel, 8192 + ((b + step + t) % 9 - 4) * 512);
                    bend.setTimeStamp(tick + step * 192.0);
                    track->m_events.addEvent(bend);
                }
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
    explicit Fixture(int content)
    {
        if (vantelo::Scale::m_pScales == nullptr)
            vantelo::Scale::createScales();
        folder = juce::File::createTempFile("stylebench");
        folder.createDirectory();
        file = folder.getChildFile("bench.mid");
        style = makeStyle(content);
        {
            juce::MemoryOutputStream out(image, false);
            style->write(out);
        }

        // The same MIDI tracks without the style's chunks, for JUCE's reader.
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
    juce::MemoryBlock image; // the style file's bytes
    juce::MemoryBlock plain; // its MIDI tracks only
};

Fixture& fixture(int content)
{
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    auto& f = fixtures[content];
    if (f == nullptr)
        f = std::make_unique<Fixture>(content);
    return *f;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double readStyle(Fixture& f)
{
    auto const start = Clock::now();
    vantelo::Style style;
    bool const ok = style.readImage(f.image, f.file, nullptr);
    benchmark::DoNotOptimize(ok);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double readWithJuce(Fixture& f)
{
    auto const start = Clock::now();
    juce::MemoryInputStream in(f.plain, false);
    juce::MidiFile midi;
    benchmark::DoNotOptimize(midi.readFrom(in));
    for (int t = 0; t < midi.getNumTracks(); ++t)
        const_cast<juce::MidiMessageSequence*>(midi.getTrack(t))->updateMatchedPairs();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_StyleReadVsJuce(benchmark::State& state)
{
    auto& f = fixture(static_cast<int>(state.range(0)));
    for (int warm = 0; warm < 3; ++warm)
    {
        readStyle(f);
        readWithJuce(f);
    }
    std::vector<double> styleTimes, juceTimes, ratios;
    size_t pair = 0;
    for (auto _ : state)
    {
        double s = 0.0, j = 0.0;
        if ((pair++ & 1) != 0)
        {
            s = readStyle(f);
            j = readWithJuce(f);
        }
        else
        {
            j = readWithJuce(f);
            s = readStyle(f);
        }
        styleTimes.push_back(s);
        juceTimes.push_back(j);
        ratios.push_back(s / j);
    }
    state.counters["style_ms"] = median(styleTimes) * 1000.0;
    state.counters["juce_ms"] = median(juceTimes) * 1000.0;
    state.counters["style/juce"] = median(ratios);
    state.counters["KB"] = (double) f.image.getSize() / 1024.0;
}

template <class Body>
void timePerFile(benchmark::State& state, Body&& body)
{
    auto& f = fixture(static_cast<int>(state.range(0)));
    auto const start = Clock::now();
    for (auto _ : state)
        body(f);
    auto const perFile = std::chrono::duration<double>(Clock::now() - start).count() / (double) state.iterations();
    state.counters["ms_per_file"] = perFile * 1000.0;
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
} // namespace

BENCHMARK(BM_StyleReadVsJuce)
    ->ArgName("content")
    ->Arg(NOTES)
    ->Arg(EXPRESSION)
    ->Arg(PITCH_BEND)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StyleWriteMemory)->ArgName("content")->Arg(NOTES)->Arg(PITCH_BEND)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StyleWriteFile)->ArgName("content")->Arg(NOTES)->Arg(PITCH_BEND)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    kormi::SuppressLogger quiet;
    return runBenchmarksWithJuce(argc, argv);
}
