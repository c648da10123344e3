// The style playback engine's cost per audio block (48 kHz, 512 samples, 120 bpm) on a
// 16-track style of eighth notes with a chord change every 50 blocks, against the
// real-time budget of one block (10.67 ms). budget_share is the engine's share of it.
#include "vantelo/arranger/ArrangerEngine.h"
#include "vantelo/music/Scale.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "JuceBenchmarkMain.h"

namespace
{
using namespace vantelo;

constexpr int kBlock = 512;
constexpr double kRate = 48000.0;

// Gives the engine a fixed rate and block size and owns the mutex it hands out. Nothing here fires
// by itself; the benchmark calls the engine's timer callback directly.
struct Clock : kormi::audio::Timer::Interrupt
{
    Clock() { pthread_mutex_init(&mutex, nullptr); }
    ~Clock() override { pthread_mutex_destroy(&mutex); }
    pthread_mutex_t& csTimerInterrupt() override { return mutex; }
    double interruptSampleRate() const override { return kRate; }
    int interruptSamplesPerBlock() const override { return kBlock; }
    pthread_mutex_t mutex;
};

// Supplies the preset and answers yes to each request without acting on it, so the host side adds
// next to no time.
struct Player : IArranger
{
    Preset* preset() override { return &m_preset; }
    bool play() override { return true; }
    void stop() override {}
    bool setSection(Style::Section const*, unsigned) override { return true; }
    void updateManualBass(Preset*) override {}
    bool prepareTimerCallback() override { return true; }
    bool trySwitchSuccessor() override { return true; }
    Preset m_preset;
};

// At 768 ticks per quarter, 3072 ticks are four quarters and the section is 12288 ticks long. A
// step of 384 gives 32 eighth notes per track, 512 over the 16 tracks.
std::shared_ptr<Style> makeStyle()
{
    auto style = std::make_shared<Style>();
    style->m_ppq = 768;
    auto* section = new Style::Section(style.get(), nullptr);
    section->m_name = "Main A";
    section->m_start = 0;
    section->m_end = 4 * 3072;
    style->m_sections.push_back(section);
    for (int t = 0; t < 16; ++t)
    {
        auto* track = new Track();
        style->addTrack(track, true);
        for (int tick = 0; tick < 4 * 3072; tick += 384)
        {
            // Keys stay within 36 to 83: track 15 at step 31 gives 36 + 106 % 48 = 46.
            auto const key = 36 + (t * 5 + tick / 384) % 48;
            track->m_events.addEvent(
                juce::MidiMessage::noteOn(track->m_channel, key, (juce::uint8) 100).withTimeStamp(tick));
            // Ending after 300 of the 384 ticks, each note is over before the next begins.
            track->m_events.addEvent(
                juce::MidiMessage::noteOff(track->m_channel, key, (juce::uint8) 0).withTimeStamp(tick + 300));
        }
        // Needs all the events in place, since it links each note-on to its note-off.
        track->m_events.updateMatchedPairs();
    }
    style->createInstructions();
    style->updateSectionIterators(nullptr);
    return style;
}

void EngineBlock(benchmark::State& state)
{
    Scale::createScales();
    {
        // This inner scope destroys the engine, player and style before the scales are deleted.
        // Clock and player are declared ahead of the engine, so they outlive it.
        Clock clock;
        Player player;
        auto style = makeStyle();
        player.m_preset.m_pStyle = style;
        player.m_preset.m_pSection = style->m_sections[0];
        Chord c;
        Chord f;
        c.parse("C");
        f.parse("F");
        player.m_preset.setChord(c);
        IArranger::Engine engine;
        engine.initialise(&player, &clock);
        engine.start();
        long blocks = 0;
        auto const started = std::chrono::steady_clock::now();
        for (auto _ : state)
        {
            // F comes at block 50, C at 100, F at 150, so each change is to a different chord. The
            // changes are part of the measured time.
            if (++blocks % 50 == 0)
                player.m_preset.setChord(blocks % 100 == 0 ? c : f);
            engine.timerCallback();
        }
        auto const elapsed =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - started).count();
        engine.stop();
        // 512 / 48000 s is about 10,666,667 ns; a block taking 106,667 ns would show a share of
        // 0.01.
        auto const budgetNs = kBlock / kRate * 1e9;
        // The lower bound of 1 avoids a division by zero when no iteration ran.
        auto const perBlock = elapsed / (double) std::max<benchmark::IterationCount>(1, state.iterations());
        state.counters["ns_per_block"] = perBlock;
        state.counters["budget_share"] = perBlock / budgetNs;
    }
    Scale::deleteScales();
}
BENCHMARK(EngineBlock)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithJuce(argc, argv);
}
