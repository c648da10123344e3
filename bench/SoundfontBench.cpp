// The SoundFont node against the bare synthesis library, on the same music: eight GM
// instruments play chords on TimGM6mb (a new chord every quarter second, notes placed
// inside blocks), dense enough for about 64 to 256 sounding voices.
//   BM_SoundfontRender: every block rendered twice, interleaved: by the library alone
//     (notes at once or through its sequencer, fluid_synth_process into 16 stereo
//     pairs) and by the node with its eight instruments (MIDI through the instruments'
//     queues, the node's render, each instrument's copy of its pair). Blocks 64, 256
//     and 1024; effects off and on. Reports the median time per block of each against
//     the real-time budget, node/raw (median of the per-block ratios; the target is at
//     most 1.10), the voices sounding, and the allocations per block the hook sees in
//     each path: the library's own (its sequencer queue grows with many notes inside
//     one block; under the sanitizer also its OpenMP team) show in both alike.
//   BM_StylePeakVoices: a dense 16-track General MIDI style on TimGM6mb: the most voices
//     it sounds at once (bare library, 4096 allowed) against the node's polyphony, and
//     whether the node ever ran out of voices.
//   BM_OneStyleTrack: one style track on a node against a plain stereo synthesiser on
//     the same events, interleaved (node/stereo, goal at most 1.10); also a light song
//     (drums, bass, piano and strings together) on one node, its instruments added to a
//     running root as the application adds them, against the same stereo synthesiser.
//   BM_LibraryGroups: one voice on the bare library made with 1 to 16 output groups: what
//     the group count alone costs (the node is made with the fewest of 1, 2, 4, 8 and 16
//     that give each channel held its own group: one for a single instrument).
//   BM_SoundfontLoad: preparing a node, which loads the file: plain, then protected.
//   BM_SoundfontResetFx: switching a channel's reverb on and off again, each switch
//     rebuilding the synthesiser and reloading the file.

#include "support/TempHome.h"
#include "support/audio/AllocationHook.h"
#include "support/audio/OfflineRender.h"
#include "support/audio/SineSoundfont.h"

#include "kormi/Deleter.h"
#include "kormi/crypto/AESOutputStream.h"
#include "vantelo/plugins/FluidSynth.h"
#include "vantelo/plugins/SFInstrument.h"
#include "vantelo/resources/AESDeffaultStreamHandler.h"
#include "vantelo/resources/ContentKeys.h"

#include <benchmark/benchmark.h>
#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <utility>
#include <chrono>
#include <memory>
#include <numeric>
#include <vector>

#include "JuceBenchmarkMain.h"

namespace
{
constexpr double kRate = 48000.0;
constexpr int kInstruments = 8;
constexpr int kChordSamples = 12000;
constexpr int kBlocksPerRun = 400;
constexpr int kPrograms[kInstruments] = { 0, 24, 33, 48, 56, 73, 80, 88 };

using Clock = std::chrono::steady_clock;

struct Event
{
    int instrument;
    juce::MidiMessage message;
    int offset;
};

/*  The events of one block: every kChordSamples each instrument releases its chord and
    starts the next one (notesPerChord notes), a little later than the one before it.
*/
void eventsForBlock(int64_t block, int blockSize, int notesPerChord, std::vector<Event>& out)
{
    out.clear();
    int64_t const start = block * blockSize;
    int64_t const end = start + blockSize;
    for (int k = 0; k < kInstruments; ++k)
    {
        int64_t const shift = 37 * k;
        int64_t first = (start - shift + kChordSamples - 1) / kChordSamples;
        for (int64_t n = std::max<int64_t>(0, first); n * kChordSamples + shift < end; ++n)
        {
            int64_t const at = n * kChordSamples + shift;
            if (at < start)
                continue;
            int const offset = static_cast<int>(at - start);
            int const base = 36 + 6 * k + static_cast<int>(n % 5) * 2;
            int const previous = 36 + 6 * k + static_cast<int>((n + 4) % 5) * 2;
            for (int i = 0; i < notesPerChord && n > 0; ++i)
                out.push_back({ k, juce::MidiMessage::noteOff(1, previous + 3 * i, (juce::uint8) 0), offset });
            for (int i = 0; i < notesPerChord; ++i)
                out.push_back({ k, juce::MidiMessage::noteOn(1, base + 3 * i, (juce::uint8) 100), offset });
        }
    }
}

/** The library alone, set up as the node sets it up. */
class RawSynth
{
public:
    /*  stereo: one audio group (a plain stereo synthesiser) instead of the node's 16;
        programs: bank and program of channel k+1 (the eight GM instruments by default);
        pairs: the channels (from 0) whose stereo pairs the library mixes into, the others
        handed as null (it skips them); all 16 when empty.
    */
    RawSynth(int blockSize, bool effects, bool stereo = false, int polyphony = vantelo::FluidSynth::kPolyphony,
             std::vector<std::pair<int, int>> programs = defaultPrograms(), std::vector<int> const& pairs = {})
        : m_dry(stereo ? 2 : 32, blockSize), m_fx(64, blockSize)
    {
        for (int c = 0; c < m_dry.getNumChannels(); ++c)
            m_out.push_back(m_dry.getWritePointer(c));
        if (!stereo && !pairs.empty())
            for (int c = 0; c < m_dry.getNumChannels(); ++c)
                if (std::find(pairs.begin(), pairs.end(), c / 2) == pairs.end())
                    m_out[(size_t) c] = nullptr;
        m_settings = new_fluid_settings();
        fluid_settings_setnum(m_settings, "synth.sample-rate", kRate);
        fluid_settings_setnum(m_settings, "synth.gain", 1.0);
        fluid_settings_setint(m_settings, "synth.polyphony", polyphony);
        if (!stereo)
        {
            fluid_settings_setint(m_settings, "synth.audio-channels", 16);
            fluid_settings_setint(m_settings, "synth.audio-groups", 16);
        }
        if (effects)
            fluid_settings_setint(m_settings, "synth.effects-groups", 16);
        m_effects = effects;
        m_synth = new_fluid_synth(m_settings);
        m_sequencer = new_fluid_sequencer2(0);
        m_seqId = fluid_sequencer_register_fluidsynth(m_sequencer, m_synth);
        m_event = new_fluid_event();
        int const id = fluid_synth_sfload(m_synth, testing_support::timGM6mbFile().getFullPathName().toRawUTF8(), 1);
        for (int k = 0; k < (int) programs.size(); ++k)
            fluid_synth_program_select(m_synth, k, id, programs[(size_t) k].first, programs[(size_t) k].second);
        // As the node has them: the played channels' units on with effects, every other unit off.
        for (int k = 0; k < fluid_synth_count_effects_groups(m_synth); ++k)
        {
            fluid_synth_reverb_on(m_synth, k, effects && k < (int) programs.size() ? 1 : 0);
            fluid_synth_chorus_on(m_synth, k, effects && k < (int) programs.size() ? 1 : 0);
        }
    }

    static std::vector<std::pair<int, int>> defaultPrograms()
    {
        std::vector<std::pair<int, int>> programs;
        for (int program : kPrograms)
            programs.emplace_back(0, program);
        return programs;
    }

    ~RawSynth()
    {
        delete_fluid_event(m_event);
        delete_fluid_sequencer(m_sequencer);
        delete_fluid_synth(m_synth);
        delete_fluid_settings(m_settings);
    }

    void render(std::vector<Event> const& events)
    {
        for (auto const& e : events)
        {
            auto const* data = e.message.getRawData();
            // Controllers and pitch bend act at once, as the node hands them over.
            if ((data[0] & 0xF0) == 0xB0)
            {
                fluid_synth_cc(m_synth, e.instrument, data[1], data[2]);
                continue;
            }
            if ((data[0] & 0xF0) == 0xE0)
            {
                fluid_synth_pitch_bend(m_synth, e.instrument, data[1] + 128 * data[2]);
                continue;
            }
            bool const on = (data[0] & 0xF0) == 0x90 && data[2] > 0;
            if (e.offset == 0)
            {
                if (on)
                    fluid_synth_noteon(m_synth, e.instrument, data[1], data[2]);
                else
                    fluid_synth_noteoff(m_synth, e.instrument, data[1]);
                continue;
            }
            fluid_event_set_source(m_event, -1);
            fluid_event_set_dest(m_event, m_seqId);
            if (on)
                fluid_event_noteon(m_event, e.instrument, data[1], data[2]);
            else
                fluid_event_noteoff(m_event, e.instrument, data[1]);
            fluid_sequencer_send_at(m_sequencer, m_event, (unsigned int) (e.offset / kRate * 1000.0), 0);
        }
        for (int c = 0; c < m_dry.getNumChannels(); ++c)
            if (m_out[(size_t) c] != nullptr)
                juce::FloatVectorOperations::clear(m_out[(size_t) c], m_dry.getNumSamples());
        if (m_effects)
        {
            m_fx.clear();
            fluid_synth_process(m_synth, m_dry.getNumSamples(), 64, const_cast<float**>(m_fx.getArrayOfWritePointers()),
                                m_dry.getNumChannels(), m_out.data());
        }
        else
        {
            fluid_synth_process(m_synth, m_dry.getNumSamples(), 0, nullptr, m_dry.getNumChannels(), m_out.data());
        }
    }

    int voices() const { return fluid_synth_get_active_voice_count(m_synth); }

private:
    fluid_settings_t* m_settings;
    fluid_synth_t* m_synth;
    fluid_sequencer_t* m_sequencer;
    fluid_event_t* m_event;
    short m_seqId;
    bool m_effects;
    juce::AudioBuffer<float> m_dry, m_fx;
    std::vector<float*> m_out;
};

/*  One node with eight instruments under a root rendered offline. live: the root is
    prepared first and the instruments are added to it, as the application adds them while
    the engine runs (the node is then prepared before any instrument listens to it);
    otherwise the instruments exist before the root is prepared.
*/
class NodeRig
{
public:
    NodeRig(int blockSize, bool effects, juce::File const& file = testing_support::timGM6mbFile(),
            std::vector<std::pair<int, int>> const& programs = RawSynth::defaultPrograms(), bool live = false)
        : m_render(m_root), m_out(2, blockSize)
    {
        if (live)
            m_render.prepare(blockSize, kRate);
        for (auto const& [bank, program] : programs)
        {
            auto instrument = mtd::make_shared<vantelo::SFInstrument>();
            instrument->set(&file, bank, program);
            m_instruments.push_back(instrument);
        }
        if (!live)
            m_render.prepare(blockSize, kRate);
        for (auto& instrument : m_instruments)
            instrument->prepareToPlay(kRate, blockSize);
        if (effects)
            for (auto& instrument : m_instruments)
            {
                instrument->getSynth()->setEffect(instrument->getChannel(), sf::Reverb { 1, 0.6f, 0.3f, 1.0f, 0.7f },
                                                  nullptr);
                instrument->getSynth()->setEffect(instrument->getChannel(), sf::Chorus { 1, 3, 1.2f, 0.3f, 8.0f, 0 },
                                                  nullptr);
            }
    }

    ~NodeRig()
    {
        m_instruments.clear();
        m_render.release();
    }

    void render(std::vector<Event> const& events)
    {
        for (auto const& e : events)
            m_instruments[(size_t) e.instrument]->send(e.message, 0, e.offset, nullptr);
        auto& node = *m_instruments.front()->getSynth();
        node.createNextAudioBlock(nullptr);
        m_out.clear();
        for (auto& instrument : m_instruments)
            instrument->processBlock(m_out);
    }

    int voices() const { return fluid_synth_get_active_voice_count(m_instruments.front()->getSynth()->synth()); }

    vantelo::AudioSource m_root;
    testing_support::OfflineRender m_render;
    std::vector<std::shared_ptr<vantelo::SFInstrument>> m_instruments;
    juce::AudioBuffer<float> m_out;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

/*  Both paths render the same blocks, interleaved (their order alternating), so that
    the machine's load drifts alike for both; node/raw is the median of the per-block
    ratios.
*/
void BM_SoundfontRender(benchmark::State& state)
{
    int const blockSize = static_cast<int>(state.range(0));
    int const notesPerChord = static_cast<int>(state.range(1));
    bool const effects = state.range(2) != 0;

    RawSynth raw(blockSize, effects);
    NodeRig node(blockSize, effects);
    std::vector<Event> events;
    events.reserve(256);
    int64_t block = 0;
    for (; block < 100; ++block)
    {
        eventsForBlock(block, blockSize, notesPerChord, events);
        raw.render(events);
        node.render(events);
    }

    std::vector<double> rawTimes, nodeTimes, ratios;
    size_t rawAllocations = 0, nodeAllocations = 0;
    int64_t voices = 0;
    auto timed = [](auto& path, std::vector<Event> const& e, size_t& allocations) {
        testing_support::ScopedAllocationCheck check;
        auto const start = Clock::now();
        path.render(e);
        double const seconds = std::chrono::duration<double>(Clock::now() - start).count();
        allocations += check.count();
        return seconds;
    };
    for (auto _ : state)
    {
        for (int b = 0; b < kBlocksPerRun; ++b, ++block)
        {
            eventsForBlock(block, blockSize, notesPerChord, events);
            double r = 0.0, n = 0.0;
            if ((block & 1) != 0)
            {
                r = timed(raw, events, rawAllocations);
                n = timed(node, events, nodeAllocations);
            }
            else
            {
                n = timed(node, events, nodeAllocations);
                r = timed(raw, events, rawAllocations);
            }
            rawTimes.push_back(r);
            nodeTimes.push_back(n);
            ratios.push_back(n / r);
            voices += node.voices();
        }
    }
    double const budget = blockSize / kRate;
    double const blocks = static_cast<double>(ratios.size());
    state.counters["raw/budget"] = median(rawTimes) / budget;
    state.counters["node/budget"] = median(nodeTimes) / budget;
    state.counters["node/raw"] = median(ratios);
    state.counters["voices"] = static_cast<double>(voices) / blocks;
    state.counters["raw allocs/block"] = static_cast<double>(rawAllocations) / blocks;
    state.counters["node allocs/block"] = static_cast<double>(nodeAllocations) / blocks;
}

BENCHMARK(BM_SoundfontRender)
    ->ArgNames({ "block", "notes", "fx" })
    ->ArgsProduct({ { 64, 256, 1024 }, { 2, 4, 8 }, { 0, 1 } })
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

/*  BM_SoundfontControllers: the controller path. Every instrument holds a chord while each
    block brings it an expression swell, a modulation and a pitch bend step (three events per
    instrument and block, far more than a style sends); the node against the bare library
    given the same events, interleaved as BM_SoundfontRender is. node/raw is the median of the
    per-block ratios.
*/
void BM_SoundfontControllers(benchmark::State& state)
{
    int const blockSize = static_cast<int>(state.range(0));
    RawSynth raw(blockSize, false);
    NodeRig node(blockSize, false);
    std::vector<Event> events;
    for (int k = 0; k < kInstruments; ++k)
        for (int key : { 48, 55, 64 })
            events.push_back({ k, juce::MidiMessage::noteOn(1, key + k, (juce::uint8) 90), 0 });
    raw.render(events);
    node.render(events);
    auto controllersFor = [&](int64_t block) {
        events.clear();
        for (int k = 0; k < kInstruments; ++k)
        {
            auto const phase = (int) ((block + 7 * k) % 128);
            events.push_back({ k, juce::MidiMessage::controllerEvent(1, 11, 64 + phase / 2), 0 });
            events.push_back({ k, juce::MidiMessage::controllerEvent(1, 1, phase), 0 });
            events.push_back({ k, juce::MidiMessage::pitchWheel(1, 8192 + 32 * (phase - 64)), 0 });
        }
    };
    int64_t block = 0;
    for (; block < 100; ++block)
    {
        controllersFor(block);
        raw.render(events);
        node.render(events);
    }
    std::vector<double> rawTimes, nodeTimes, ratios;
    auto timed = [](auto& path, std::vector<Event> const& e) {
        auto const start = Clock::now();
        path.render(e);
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    for (auto _ : state)
        for (int b = 0; b < kBlocksPerRun; ++b, ++block)
        {
            controllersFor(block);
            double r = 0.0, n = 0.0;
            if ((block & 1) != 0)
            {
                r = timed(raw, events);
                n = timed(node, events);
            }
            else
            {
                n = timed(node, events);
                r = timed(raw, events);
            }
            rawTimes.push_back(r);
            nodeTimes.push_back(n);
            ratios.push_back(n / r);
        }
    double const budget = blockSize / kRate;
    state.counters["raw/budget"] = median(rawTimes) / budget;
    state.counters["node/budget"] = median(nodeTimes) / budget;
    state.counters["node/raw"] = median(ratios);
}

BENCHMARK(BM_SoundfontControllers)->ArgName("block")->Arg(64)->Arg(256)->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- A 16-track style on a General MIDI SoundFont ----------------------------------------------

/*  Sixteen style tracks at 120 bpm on TimGM6mb, dense on purpose: drums and percussion in
    sixteenths, bass in eighths, chords struck in eighths and sixteenths, held organ,
    strings, pad, choir and synth strings (long releases), brass stabs, an arpeggio, two
    melodies and a harp whose notes overlap. A new chord every bar.
*/
struct StyleTrack
{
    int bank;
    int program;
    int stepsPerBar; // note starts per bar
    int lengthSteps; // note length in steps
    int notes; // notes per start (chord tones, or drum keys)
    int strumSamples; // delay between the notes of one start
};

constexpr double kBarSamples = 2.0 * kRate; // 4/4 at 120 bpm
constexpr StyleTrack kStyle[16] = {
    { 128, 0, 16, 1, 3, 0 }, // drums: kick / snare / hat
    { 128, 0, 8, 1, 2, 0 }, // percussion
    { 0, 33, 8, 1, 1, 0 }, // bass
    { 0, 0, 8, 1, 4, 0 }, // piano
    { 0, 24, 16, 1, 5, 480 }, // guitar strum
    { 0, 16, 1, 1, 4, 0 }, // organ, a bar
    { 0, 48, 1, 2, 4, 0 }, // strings, two bars
    { 0, 61, 4, 1, 3, 0 }, // brass stabs
    { 0, 89, 1, 4, 4, 0 }, // pad, four bars
    { 0, 81, 16, 1, 1, 0 }, // arpeggio
    { 0, 73, 8, 1, 1, 0 }, // flute
    { 0, 65, 8, 1, 1, 0 }, // saxophone
    { 0, 4, 4, 1, 4, 0 }, // electric piano
    { 0, 52, 1, 1, 3, 0 }, // choir
    { 0, 46, 16, 4, 1, 0 }, // harp, overlapping
    { 0, 50, 1, 1, 4, 0 }, // synth strings
};

std::vector<std::pair<int, int>> styleProgramsOf(std::vector<int> const& tracks)
{
    std::vector<std::pair<int, int>> programs;
    for (int t : tracks)
        programs.emplace_back(kStyle[t].bank, kStyle[t].program);
    return programs;
}

/** The events of the listed style tracks (instrument i plays tracks[i]) over bars bars, by sample. */
std::vector<std::pair<int64_t, Event>> styleEvents(std::vector<int> const& tracks, int bars)
{
    static constexpr int kChordRoots[4] = { 48, 53, 55, 45 }; // C F G Am
    std::vector<std::pair<int64_t, Event>> out;
    for (int i = 0; i < (int) tracks.size(); ++i)
    {
        auto const& t = kStyle[tracks[(size_t) i]];
        double const step = kBarSamples / t.stepsPerBar;
        for (int bar = 0; bar < bars; ++bar)
            for (int s = 0; s < t.stepsPerBar; ++s)
            {
                if (t.lengthSteps > 1 && ((bar * t.stepsPerBar + s) % t.lengthSteps) != 0 && t.stepsPerBar == 1)
                    continue; // held over several bars: a start every lengthSteps bars
                auto const start = (int64_t) ((bar + (double) s / t.stepsPerBar) * kBarSamples);
                auto const end = start + (int64_t) (step * t.lengthSteps * 0.95);
                int const root = kChordRoots[bar % 4];
                for (int n = 0; n < t.notes; ++n)
                {
                    int key = 0;
                    if (t.bank == 128)
                        key = std::array<int, 3> { 36 + 2 * (s % 2), 42, 49 }[(size_t) n] + (i == 1 ? 24 : 0);
                    else if (t.notes == 1)
                        key = root + 12 + ((s * 5 + bar) % 7) * 2 + (t.program == 33 ? -24 : 0);
                    else
                        key = root + std::array<int, 5> { 0, 4, 7, 12, 16 }[(size_t) n];
                    auto const at = start + n * t.strumSamples;
                    out.push_back({ at, { i, juce::MidiMessage::noteOn(1, key, (juce::uint8) 100), 0 } });
                    out.push_back(
                        { end + n * t.strumSamples, { i, juce::MidiMessage::noteOff(1, key, (juce::uint8) 0), 0 } });
                }
            }
    }
    std::stable_sort(out.begin(), out.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
    return out;
}

/** Hands out the events of one block after another, with their offsets. */
class EventCursor
{
public:
    explicit EventCursor(std::vector<std::pair<int64_t, Event>> events) : m_events(std::move(events)) {}

    void next(int blockSize, std::vector<Event>& out)
    {
        out.clear();
        int64_t const end = m_position + blockSize;
        for (; m_next < m_events.size() && m_events[m_next].first < end; ++m_next)
        {
            auto e = m_events[m_next].second;
            e.offset = (int) (m_events[m_next].first - m_position);
            out.push_back(e);
        }
        m_position = end;
    }

    bool done() const { return m_next >= m_events.size(); }

private:
    std::vector<std::pair<int64_t, Event>> m_events;
    size_t m_next = 0;
    int64_t m_position = 0;
};

/*  BM_StylePeakVoices: the 16-track style for 16 bars through the node (its polyphony) and
    through the bare library allowed 4096 voices (the style's own peak). Reports both
    peaks, the node's polyphony, how often the node found every voice in use (0: it never
    stole a note) and the peak as a share of the polyphony.
*/
void BM_StylePeakVoices(benchmark::State& state)
{
    constexpr int kBlock = 256;
    std::vector<int> tracks(16);
    for (int t = 0; t < 16; ++t)
        tracks[(size_t) t] = t;
    auto const programs = styleProgramsOf(tracks);
    int nodePeak = 0, rawPeak = 0;
    uint32_t exhausted = 0;
    for (auto _ : state)
    {
        RawSynth raw(kBlock, false, false, 4096, programs);
        NodeRig node(kBlock, false, testing_support::timGM6mbFile(), programs);
        EventCursor cursor(styleEvents(tracks, 16));
        std::vector<Event> events;
        while (!cursor.done())
        {
            cursor.next(kBlock, events);
            raw.render(events);
            node.render(events);
            rawPeak = std::max(rawPeak, raw.voices());
        }
        auto& synth = *node.m_instruments.front()->getSynth();
        nodePeak = std::max(nodePeak, synth.m_peakVoices.load());
        exhausted += synth.m_voicesExhausted.load();
    }
    state.counters["style_peak_voices"] = rawPeak;
    state.counters["node_peak_voices"] = nodePeak;
    state.counters["polyphony"] = vantelo::FluidSynth::kPolyphony;
    state.counters["peak/polyphony"] = (double) rawPeak / vantelo::FluidSynth::kPolyphony;
    state.counters["voices_exhausted"] = exhausted;
}

BENCHMARK(BM_StylePeakVoices)->Iterations(1)->Unit(benchmark::kMillisecond);

/*  BM_OneStyleTrack: style tracks on a node against a plain stereo synthesiser (one audio
    group, the same polyphony, programs and effects units) on the same events, every block
    timed on each side, their order rotating. Range 1: one track (2 bass, 3 piano,
    6 strings, 0 drums), or -1 a light song: drums, bass, piano and strings together, each
    on its own instrument of the one node and its own channel of the bare library. Reports
    node/stereo (median of the per-block ratios; the goal is at most 1.10), the same for
    the bare library with 16 groups mixed into all 16 pairs (groups16/stereo) and into
    the played tracks' pairs only, the others null (floor16/stereo: what the library
    itself costs with 16 groups however few sound, its clearing of every group's buffer),
    the node against that floor (node/floor16: below 1 once the node has fewer groups),
    and the median times against the budget. Range 2 (live) 1: the instruments are added
    to a running root, as the application adds them; the song is played only so.
*/
void BM_OneStyleTrack(benchmark::State& state)
{
    int const blockSize = static_cast<int>(state.range(0));
    auto const tracks =
        state.range(1) < 0 ? std::vector<int> { 0, 2, 3, 6 } : std::vector<int> { static_cast<int>(state.range(1)) };
    auto const programs = styleProgramsOf(tracks);
    std::vector<int> pairs(tracks.size()); // channel i plays tracks[i]
    std::iota(pairs.begin(), pairs.end(), 0);
    RawSynth stereo(blockSize, false, true, vantelo::FluidSynth::kPolyphony, programs);
    RawSynth groups(blockSize, false, false, vantelo::FluidSynth::kPolyphony, programs);
    RawSynth floor(blockSize, false, false, vantelo::FluidSynth::kPolyphony, programs, pairs);
    NodeRig node(blockSize, false, testing_support::timGM6mbFile(), programs, state.range(2) != 0);
    auto const events = styleEvents(tracks, 64);
    EventCursor cursor(events);
    std::vector<Event> block;
    for (int b = 0; b < 200; ++b)
    {
        cursor.next(blockSize, block);
        stereo.render(block);
        groups.render(block);
        floor.render(block);
        node.render(block);
    }
    std::vector<double> stereoTimes, nodeTimes, nodeRatios, groupRatios, floorRatios, nodeOverFloor;
    auto timed = [](auto& path, std::vector<Event> const& e) {
        auto const start = Clock::now();
        path.render(e);
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    int64_t n = 0;
    for (auto _ : state)
    {
        for (int b = 0; b < kBlocksPerRun; ++b, ++n)
        {
            if (cursor.done())
                cursor = EventCursor(events);
            cursor.next(blockSize, block);
            double s = 0.0, g = 0.0, f = 0.0, d = 0.0;
            switch (n % 4)
            {
                case 0:
                    s = timed(stereo, block);
                    d = timed(node, block);
                    g = timed(groups, block);
                    f = timed(floor, block);
                    break;
                case 1:
                    d = timed(node, block);
                    f = timed(floor, block);
                    s = timed(stereo, block);
                    g = timed(groups, block);
                    break;
                case 2:
                    g = timed(groups, block);
                    s = timed(stereo, block);
                    f = timed(floor, block);
                    d = timed(node, block);
                    break;
                default:
                    f = timed(floor, block);
                    g = timed(groups, block);
                    d = timed(node, block);
                    s = timed(stereo, block);
                    break;
            }
            stereoTimes.push_back(s);
            nodeTimes.push_back(d);
            nodeRatios.push_back(d / s);
            groupRatios.push_back(g / s);
            floorRatios.push_back(f / s);
            nodeOverFloor.push_back(d / f);
        }
    }
    double const budget = blockSize / kRate;
    state.counters["stereo/budget"] = median(stereoTimes) / budget;
    state.counters["node/budget"] = median(nodeTimes) / budget;
    state.counters["node/stereo"] = median(nodeRatios);
    state.counters["groups16/stereo"] = median(groupRatios);
    state.counters["floor16/stereo"] = median(floorRatios);
    state.counters["node/floor16"] = median(nodeOverFloor);
    state.counters["voices"] = node.voices();
}

BENCHMARK(BM_OneStyleTrack)
    ->ArgNames({ "block", "track", "live" })
    ->ArgsProduct({ { 64, 256 }, { 2, 3, 6, 0 }, { 0, 1 } })
    ->ArgsProduct({ { 64, 256 }, { -1 }, { 1 } })
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

/*  BM_LibraryGroups: the bare library's cost of its output groups with one voice (the bass
    of BM_OneStyleTrack's one-voice case held): synthesisers made with 1, 2, 4, 8 and 16
    audio groups, the first pair handed and the others null, every block timed on each,
    their order rotating. Reports each one's median time per block over the one-group
    synthesiser's (g<N>/g1): what the group count alone costs a lone voice, whichever
    pairs are handed.
*/
void BM_LibraryGroups(benchmark::State& state)
{
    int const blockSize = static_cast<int>(state.range(0));
    constexpr int kGroups[] = { 1, 2, 4, 8, 16 };
    constexpr int kSides = (int) std::size(kGroups);
    struct Side
    {
        fluid_settings_t* settings = nullptr;
        fluid_synth_t* synth = nullptr;
        std::vector<double> times;
    };
    std::array<Side, kSides> sides;
    juce::AudioBuffer<float> pair(2, blockSize);
    for (int i = 0; i < kSides; ++i)
    {
        auto& side = sides[(size_t) i];
        side.settings = new_fluid_settings();
        fluid_settings_setnum(side.settings, "synth.sample-rate", kRate);
        fluid_settings_setnum(side.settings, "synth.gain", 1.0);
        fluid_settings_setint(side.settings, "synth.polyphony", vantelo::FluidSynth::kPolyphony);
        fluid_settings_setint(side.settings, "synth.audio-channels", kGroups[i]);
        fluid_settings_setint(side.settings, "synth.audio-groups", kGroups[i]);
        side.synth = new_fluid_synth(side.settings);
        fluid_synth_reverb_on(side.synth, -1, 0);
        fluid_synth_chorus_on(side.synth, -1, 0);
        int const id = fluid_synth_sfload(side.synth, testing_support::timGM6mbFile().getFullPathName().toRawUTF8(), 1);
        fluid_synth_program_select(side.synth, 0, id, 0, kStyle[2].program);
        fluid_synth_noteon(side.synth, 0, 36, 100);
    }
    std::vector<float*> out(32, nullptr);
    out[0] = pair.getWritePointer(0);
    out[1] = pair.getWritePointer(1);
    int64_t n = 0;
    for (auto _ : state)
        for (int b = 0; b < kBlocksPerRun; ++b, ++n)
            for (int k = 0; k < kSides; ++k)
            {
                auto& side = sides[(size_t) ((k + n) % kSides)];
                int const groups = kGroups[(size_t) ((k + n) % kSides)];
                if (n % 200 == 0)
                {
                    fluid_synth_noteoff(side.synth, 0, 36);
                    fluid_synth_noteon(side.synth, 0, 36, 100);
                }
                pair.clear();
                auto const start = Clock::now();
                fluid_synth_process(side.synth, blockSize, 0, nullptr, 2 * groups, out.data());
                side.times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            }
    double const one = median(sides[0].times);
    constexpr const char* kNames[] = { "g1/g1", "g2/g1", "g4/g1", "g8/g1", "g16/g1" };
    for (int i = 1; i < kSides; ++i)
        state.counters[kNames[i]] = median(sides[(size_t) i].times) / one;
    state.counters["g1/budget"] = one / (blockSize / kRate);
    for (auto& side : sides)
    {
        delete_fluid_synth(side.synth);
        delete_fluid_settings(side.settings);
    }
}

BENCHMARK(BM_LibraryGroups)->ArgName("block")->Arg(64)->Arg(256)->Iterations(5)->Unit(benchmark::kMillisecond);

/** A protected copy of TimGM6mb, written once with made-up content keys in a temporary home. */
struct ProtectedCopy
{
    ProtectedCopy()
    {
        auto const keyFile = vantelo::ContentKeys::file();
        keyFile.getParentDirectory().createDirectory();
        juce::StringArray keys;
        for (int i = 0; i < 49; ++i)
            keys.add("bench-" + juce::String(i));
        keyFile.replaceWithText(keys.joinIntoString("\n"));
        vantelo::ContentKeys::reload();
        juce::MemoryBlock plain;
        testing_support::timGM6mbFile().loadFileAsData(plain);
        file = home.folder().getChildFile("TimGM6mb.psf2");
        kormi::crypto::AESOutputStream out(new juce::FileOutputStream(file),
                                           new vantelo::Resource::AESHandler(vantelo::Resource::Program));
        out.write(plain.getData(), plain.getSize());
    }
    ~ProtectedCopy() { vantelo::ContentKeys::reload(); }

    testing_support::TempHome home;
    juce::File file;
};

void BM_SoundfontLoad(benchmark::State& state)
{
    std::unique_ptr<ProtectedCopy> copy;
    juce::File file = testing_support::timGM6mbFile();
    if (state.range(0) != 0)
    {
        copy = std::make_unique<ProtectedCopy>();
        file = copy->file;
    }
    for (auto _ : state)
    {
        vantelo::FluidSynth node(file);
        node.prepareToPlay(256, kRate);
        if (!node.isLoaded())
            state.SkipWithError("the SoundFont did not load");
        node.releaseResources();
    }
}

BENCHMARK(BM_SoundfontLoad)->ArgName("protected")->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_SoundfontResetFx(benchmark::State& state)
{
    NodeRig rig(256, false);
    auto& first = *rig.m_instruments.front();
    for (auto _ : state)
    {
        sf::Reverb reverb = first.m_reverb;
        reverb.on = reverb.on != 0 ? 0 : 1;
        first.getSynth()->setEffect(first.getChannel(), reverb, &reverb.on);
    }
}

BENCHMARK(BM_SoundfontResetFx)->Iterations(6)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithJuce(argc, argv);
}
