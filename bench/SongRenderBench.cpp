// Offline song render speed: a song of 8 bars (16 s at 120 bpm, a chord per bar) played
// by the arranger through SoundFont instruments into a WAV file, as a multiple of real
// time, with the engine's block budget (128 samples at 48 kHz = 2.67 ms). Two styles:
// one track on a tiny sine font (the render test's fixture) and 16 tracks on the
// TimGM6mb General MIDI font, one program per track.
#include "kormi/Deleter.h"
#include "support/TempHome.h"
#include "support/audio/SineSoundfont.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/AudioRenderer.h"
#include "vantelo/arranger/Song.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/music/Scale.h"
#include "vantelo/plugins/SFInstrument.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Track.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include "JuceBenchmarkMain.h"

namespace
{
using namespace vantelo;

constexpr double kRate = 48000.0;
// Nothing computes this from the song. It must match the tempo and chord list in renderSongBench:
// 8 chords of 4 beats are 32 beats, at half a second each 16 s. Both speed counters go wrong if
// only one side changes.
constexpr double kSongSeconds = 16.0;

std::shared_ptr<Style> makeStyle(int tracks)
{
    auto style = std::make_shared<Style>();
    // Ticks per quarter note, so the section's end at 3072 is 4 * 768, one bar of 4/4.
    style->m_ppq = 768;
    auto* section = new Style::Section(style.get(), nullptr);
    section->m_name = "Main A";
    section->m_kind = 100;
    section->m_start = 0;
    section->m_end = 3072;
    style->m_sections.push_back(section);
    for (int t = 0; t < tracks; ++t)
    {
        auto* track = new Track();
        style->addTrack(track, true);
        // A chord starts every 384 ticks, an eighth note, so 8 per bar. Each is released after 360
        // ticks, 24 before the next strikes the same keys; the last ends at 2688 + 360 = 3048,
        // inside the section.
        for (int tick = 0; tick < 3072; tick += 384)
            for (int key : { 48, 52, 55 })
            {
                // Tracks cycle through three octaves: track 0 plays 48, 52, 55, track 1 60, 64,
                // 67, track 2 72, 76, 79, and track 3 is back at 48.
                auto const note = key + 12 * (t % 3);
                track->m_events.addEvent(
                    juce::MidiMessage::noteOn(track->m_channel, note, (juce::uint8) 100).withTimeStamp(tick));
                track->m_events.addEvent(
                    juce::MidiMessage::noteOff(track->m_channel, note, (juce::uint8) 0).withTimeStamp(tick + 360));
            }
        track->m_events.updateMatchedPairs();
    }
    style->createInstructions();
    style->updateSectionIterators(nullptr);
    return style;
}

void renderSongBench(benchmark::State& state, int tracks, bool generalMidi)
{
    // Declared first so that it is destroyed last, after the settings and everything else that
    // refers to its folder.
    testing_support::TempHome home;
    auto const styles = home.folder().getChildFile("styles");
    Settings::AutoReinstate stylesDirectory { Settings::Id::styles_directory, styles.getFullPathName() };
    Settings::AutoReinstate noDevice { AudioEngine::kOptionState, "null" };
    auto font = generalMidi ? testing_support::timGM6mbFile() : home.folder().getChildFile("sine.sf2");
    if (!generalMidi)
        testing_support::writeSineSoundfont(font);
    // Checked before the scales exist, so this early return has nothing to undo. SkipWithError
    // does not leave the function by itself.
    if (!font.existsAsFile())
    {
        state.SkipWithError("no SoundFont");
        return;
    }
    Scale::createScales();
    {
        // The inner block makes the engine, arranger, style and instruments go away before
        // deleteScales runs.
        AudioEngine engine;
        auto arranger = std::make_unique<Arranger>();
        arranger->initialise();
        auto style = makeStyle(tracks);
        auto const file = styles.getChildFile("Bench.mid");
        styles.createDirectory();
        style->write(file);
        style->m_file = file;
        std::vector<std::shared_ptr<SFInstrument>> instruments;
        for (int t = 0; t < tracks; ++t)
        {
            instruments.push_back(mtd::make_shared<SFInstrument>());
            // Programs step by 8, from 0 on track 0 to 120 on track 15, which stays within the
            // MIDI limit of 127.
            instruments.back()->set(&font, 0, generalMidi ? t * 8 : 0);
            style->m_tracks[(size_t) t]->setInstrument(instruments.back(), true);
        }
        arranger->setStyle(style, style->m_sections.front());
        auto const out = home.folder().getChildFile("render.wav");
        // The style entry repeats the file name Bench.mid and the section name set in makeStyle;
        // rename them together.
        std::string const text = "song:\n  tempo: 120\n  style: [/Bench, Main A]\n  segments: [a]\na:\n"
                                 "  chords: [C(4), F(4), G(4), Am(4), Dm(4), G(4), C(4), C(4)]\n";
        double seconds = 0.0;
        for (auto _ : state)
        {
            auto song = std::make_shared<Song>();
            song->parse(text.c_str());
            // The clock starts after parsing, so the counters cover renderSong alone, while the
            // benchmark's own time per iteration includes the parse.
            auto const started = std::chrono::steady_clock::now();
            renderSong(song, std::make_shared<juce::WavAudioFormat>(), kRate, out, nullptr);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        }
        auto const runs = (double) std::max<benchmark::IterationCount>(1, state.iterations());
        state.counters["realtime_multiple"] = kSongSeconds * runs / seconds;
        state.counters["block_budget_us"] = 128.0 / kRate * 1e6;
        // One run is 16 * 48000 / 128 = 6000 blocks, so a render taking 0.3 s gives 50 us per
        // block, to hold against the budget of about 2667 us.
        state.counters["us_per_block"] = seconds / runs / (kSongSeconds * kRate / 128.0) * 1e6;
        arranger.reset();
        engine.releaseResources();
    }
    Scale::deleteScales();
}

void FixtureSong(benchmark::State& state)
{
    renderSongBench(state, 1, false);
}
void SixteenTracksGeneralMidi(benchmark::State& state)
{
    renderSongBench(state, 16, true);
}

// The fixed count keeps the library from choosing its own number of iterations, each of which
// renders the whole song.
BENCHMARK(FixtureSong)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SixteenTracksGeneralMidi)->Unit(benchmark::kMillisecond)->Iterations(2);
} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithJuce(argc, argv);
}
