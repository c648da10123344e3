#include "support/arranger/PlaybackRig.h"
#include "support/arranger/StyleBuilder.h"
#include "support/audio/SineSoundfont.h"
#include "kormi/Deleter.h"
#include "vantelo/plugins/SFInstrument.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <utility>

using namespace vantelo;
using testing_support::chord;
using testing_support::NearestRootRule;
using testing_support::kSamplesPerTick;
using testing_support::PlaybackRig;
using testing_support::renderUntil;
using testing_support::sampleOf;
using testing_support::StyleBuilder;

namespace
{

std::vector<PlaybackRig::Event> notes(std::vector<PlaybackRig::Event> const& events, int key)
{
    std::vector<PlaybackRig::Event> result;
    for (auto const& e : events)
        if (e.message.isNoteOnOrOff() && e.message.getNoteNumber() == key)
            result.push_back(e);
    return result;
}

// Per track and key: how many note-ons sound; a note-off with none sounding is a fault.
struct SoundingCheck
{
    void feed(std::vector<PlaybackRig::Event> const& events)
    {
        for (auto const& e : events)
        {
            auto const& m = e.message;
            if (!m.isNoteOnOrOff())
                continue;
            auto& count = sounding[{ e.track, m.getNoteNumber() }];
            if (m.isNoteOn())
                ++count;
            else if (count == 0)
                ++strayOffs;
            else
                --count;
        }
    }
    int stillSounding() const
    {
        int n = 0;
        for (auto const& [key, count] : sounding)
            n += count;
        return n;
    }
    std::map<std::pair<int, int>, int> sounding;
    int strayOffs = 0;
};
} // namespace

TEST(ArrangerFrames, HeldKeysMergeRetriggerAndAreCutAtTheWrap)
{
    StyleBuilder builder;
    builder.section("Main A", 100, 2);
    auto& track = builder.track("Bass");
    builder.note(track, 0, 768, 48); // two notes on one key: one sounding note
    builder.note(track, 384, 768, 48);
    builder.note(track, 768, 768, 50); // off then on at one sample
    builder.note(track, 1536, 768, 50);
    builder.note(track, 6144, 100, 52); // a note-on on the section end
    builder.note(track, 5376, 1536, 55); // crosses the end of the section
    for (int i = 0; i < 33; ++i) // 33 holders of one key
        builder.note(track, 2000 + i, 2000, 60);
    PlaybackRig rig(builder);
    rig.m_arranger.m_preset.setChord(chord("C"));
    rig.play();
    rig.render(380); // just past the wrap at block 375
    auto const events = rig.take();

    auto const k48 = notes(events, 48);
    ASSERT_GE(k48.size(), 2u);
    EXPECT_TRUE(k48[0].message.isNoteOn());
    EXPECT_NEAR(0, (double) k48[0].sample, 1);
    EXPECT_TRUE(k48[1].message.isNoteOff());
    EXPECT_NEAR((double) sampleOf(1152), (double) k48[1].sample, 1);

    auto const k50 = notes(events, 50);
    ASSERT_GE(k50.size(), 4u);
    EXPECT_TRUE(k50[1].message.isNoteOff());
    EXPECT_TRUE(k50[2].message.isNoteOn());
    EXPECT_EQ(k50[1].sample, k50[2].sample);
    EXPECT_NEAR((double) sampleOf(1536), (double) k50[1].sample, 1);

    EXPECT_TRUE(notes(events, 52).empty()) << "a note-on on the section end is not played";

    auto const k55 = notes(events, 55);
    ASSERT_EQ(2u, k55.size());
    EXPECT_TRUE(k55[1].message.isNoteOff());
    EXPECT_NEAR((double) sampleOf(6144), (double) k55[1].sample, 1) << "cut at the wrap";

    auto const k60 = notes(events, 60);
    ASSERT_EQ(2u, k60.size());
    EXPECT_TRUE(k60[0].message.isNoteOn());
    EXPECT_TRUE(k60[1].message.isNoteOff());
    EXPECT_NEAR((double) sampleOf(2032 + 2000), (double) k60[1].sample, 1) << "the last of 33 holders ends the key";
}

TEST(ArrangerFrames, PedalsAreReleasedOnStop)
{
    StyleBuilder builder;
    builder.section("Main A", 100, 2);
    auto& track = builder.track("Piano");
    builder.controller(track, 100, 64, 127);
    builder.controller(track, 100, 66, 127);
    builder.controller(track, 100, 67, 127);
    builder.note(track, 100, 300, 60);
    PlaybackRig rig(builder);
    rig.play();
    rig.render(20);
    rig.take();
    rig.m_engine.stop();
    rig.render(1);
    std::map<int, int> released;
    for (auto const& e : rig.take())
        if (e.message.isController() && e.message.getControllerValue() == 0)
            ++released[e.message.getControllerNumber()];
    EXPECT_EQ(1, released[64]);
    EXPECT_EQ(1, released[66]);
    EXPECT_EQ(1, released[67]);
}

namespace
{
struct SwitchCase
{
    int rtr;
    char const* to;
    bool mute;
    int offs;
    int ons;
    int newKey;
};
} // namespace

TEST(ArrangerFrames, ChordSwitchFollowsTheRetriggerRule)
{
    // A held C (key 48) when the chord moves from C at block 100 (mid-beat).
    SwitchCase const cases[] = {
        { CTA::RTR_STOP, "Cm", false, 0, 0, 48 },
        { CTA::RTR_STOP, "F", false, 1, 0, 53 },
        { CTA::RTR_STOP, "F", true, 1, 0, 53 },
        { CTA::RTR_ROOT_RETRIGGER, "Cm", false, 1, 1, 48 },
        { CTA::RTR_ROOT_RETRIGGER, "F", false, 1, 1, 53 },
        { CTA::RTR_ROOT_RETRIGGER, "F", true, 1, 0, 53 },
        { CTA::RTR_HARD_RETRIGGER, "Cm", false, 1, 1, 48 },
        { CTA::RTR_HARD_RETRIGGER, "F", false, 1, 1, 53 },
        { CTA::RTR_HARD_RETRIGGER, "F", true, 1, 0, 53 },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "rtr " << c.rtr << " to " << c.to << (c.mute ? " muted" : ""));
        StyleBuilder builder;
        builder.section("Main A", 100, 2);
        auto& track = builder.track("Pad", c.rtr);
        builder.note(track, 0, 6000, 48);
        auto const target = chord(c.to);
        if (c.mute)
            static_cast<NearestRootRule*>(track.m_pCTA.get())->m_mutedRoots.set((size_t) target.m_root.pitchClass());
        PlaybackRig rig(builder);
        rig.m_arranger.m_preset.setChord(chord("C"));
        rig.play();
        rig.render(100);
        ASSERT_EQ(1u, rig.take().size());
        rig.m_arranger.m_preset.setChord(target);
        rig.render(60);
        auto const events = rig.take();
        int offs = 0;
        int ons = 0;
        for (auto const& e : events)
        {
            if (e.message.isNoteOff())
            {
                ++offs;
                EXPECT_EQ(48, e.message.getNoteNumber());
            }
            else if (e.message.isNoteOn())
            {
                ++ons;
                EXPECT_EQ(c.newKey, e.message.getNoteNumber());
            }
        }
        EXPECT_EQ(c.offs, offs);
        EXPECT_EQ(c.ons, ons);
    }
}

TEST(ArrangerFrames, RandomChordsNeverHangANote)
{
    StyleBuilder builder;
    builder.section("Main A", 100, 2);
    auto& bass = builder.track("Bass", CTA::RTR_PITCH_SHIFT);
    auto& pad = builder.track("Pad", CTA::RTR_HARD_RETRIGGER);
    auto& stop = builder.track("Stop", CTA::RTR_STOP);
    std::mt19937 random(17);
    for (auto* track : { &bass, &pad, &stop })
        for (int i = 0; i < 60; ++i)
            builder.note(*track, random() % 6000, 50 + random() % 1500, 36 + (int) (random() % 48));
    builder.note(bass, 0, 6144 + 500, 126); // transposed past 127: dropped, never wrapped
    PlaybackRig rig(builder);
    auto& preset = rig.m_arranger.m_preset;
    preset.setChord(chord("C"));
    rig.play();
    char const* chords[] = { "C", "F", "G7", "Am", "C/E", "D", "Bb" };
    SoundingCheck check;
    for (int step = 0; step < 250; ++step)
    {
        switch (random() % 4)
        {
            case 0: preset.setChord(chord(chords[random() % 7])); break;
            case 1: preset.m_transposition = (int) (random() % 13) - 6; break;
            case 2: preset.m_keyNote = CTA::KeyNote(Note(21 + (int) (random() % 12)), (int) (random() % 3)); break;
            default: preset.setChord(Chord(Note(24), nullptr)); break;
        }
        rig.render(20);
        check.feed(rig.take());
    }
    rig.m_engine.stop();
    rig.render(1);
    check.feed(rig.take());
    EXPECT_EQ(0, check.strayOffs);
    EXPECT_EQ(0, check.stillSounding()) << "nothing sounds after stop";
}

TEST(ArrangerFrames, KeysTransposedOutOfRangeAreDropped)
{
    StyleBuilder builder;
    builder.section("Main A", 100, 1);
    auto& track = builder.track("Lead");
    builder.note(track, 0, 700, 126);
    builder.note(track, 0, 700, 60);
    PlaybackRig rig(builder);
    rig.m_arranger.m_preset.m_transposition = 6; // 126 + 6 = 132
    rig.play();
    rig.render(60);
    auto const events = rig.take();
    ASSERT_EQ(2u, events.size());
    for (auto const& e : events)
        EXPECT_EQ(66, e.message.getNoteNumber()) << "only 60 + 6 sounds; 132 is not wrapped to 4";
}

TEST(ArrangerFrames, AnEchoSoundsOnceOverTheNextPassAndEndsItsNotes)
{
    StyleBuilder builder;
    auto& section = builder.section("Main A", 100, 1, 1);
    auto& track = builder.track("Strings");
    builder.note(track, 0, 384, 60);
    auto const echoStart = (double) section.m_pEcho->m_start;
    builder.note(track, echoStart, 3072, 64); // ends exactly on the echo's end
    builder.note(track, echoStart + 768, 384, 67); // inside the echo
    PlaybackRig rig(builder);
    rig.play();
    rig.render(188 * 3 + 10); // three passes of one bar and the start of a fourth
    rig.m_engine.stop();
    rig.render(1);
    SoundingCheck check;
    auto const events = rig.take();
    check.feed(events);
    EXPECT_EQ(0, check.strayOffs);
    EXPECT_EQ(0, check.stillSounding());
    auto const k64 = notes(events, 64);
    // The echo sounds over the start of every pass after the first.
    ASSERT_EQ(6u, k64.size());
    EXPECT_NEAR((double) sampleOf(3072), (double) k64[0].sample, 1);
    EXPECT_TRUE(k64[1].message.isNoteOff());
    EXPECT_NEAR((double) sampleOf(6144), (double) k64[1].sample, 1);
    EXPECT_TRUE(k64[2].message.isNoteOn());
    EXPECT_NEAR((double) sampleOf(6144), (double) k64[2].sample, 1);
    EXPECT_EQ(4u, notes(events, 67).size());
    EXPECT_EQ(8u, notes(events, 60).size());
}

TEST(ArrangerFrames, RootRetriggerMarksHeldAndComingNotesPlayed)
{
    StyleBuilder builder;
    builder.section("Main A", 100, 2);
    auto& track = builder.track("Guitar", CTA::RTR_ROOT_RETRIGGER);
    builder.note(track, 0, 6000, 48);
    builder.note(track, 3300, 100, 55); // within a quarter note of the switch
    builder.note(track, 3400, 100, 55); // same pitch again: not marked
    builder.note(track, 4500, 100, 57); // later than a quarter note
    PlaybackRig rig(builder);
    rig.m_arranger.m_preset.setChord(chord("C"));
    rig.play();
    renderUntil(rig, 3072 + 100);
    rig.m_arranger.m_preset.setChord(chord("F"));
    rig.render(14); // past the next chord point
    auto const& events = rig.m_style->m_tracks[0]->m_events;
    auto played = [&](double tick) {
        for (auto* e : events)
            if (e->m_message.isNoteOn() && e->tick() == tick)
                return e->isPlayed();
        return false;
    };
    EXPECT_TRUE(played(0));
    EXPECT_TRUE(played(3300));
    EXPECT_FALSE(played(3400));
    EXPECT_FALSE(played(4500));
}

namespace
{
// A drum part at PPQ 192: the closed hat (key 42) on every 16th for eight bars, each note
// one tick long, so at most tempos its note-on falls just before a frame's end somewhere.
constexpr unsigned kHatPpq = 192;
constexpr int kHatBars = 8;
constexpr int kHatKey = 42;
constexpr int kHats = kHatBars * 16;

void addOneTickHats(StyleBuilder& builder)
{
    builder.section("Main A", 100, kHatBars);
    auto& drums = builder.track("Drums", CTA::RTR_STOP);
    drums.m_channel = 10;
    for (int i = 0; i < kHats; ++i)
        builder.note(drums, i * (kHatPpq / 4.0), 1, kHatKey);
}
} // namespace

/*  Every tempo from 60 to 200 BPM at each block size, in bands of neighbouring tempos: one
    test a band (its own ctest test, run side by side). A band holds as many tempos as keep
    its work near kHatBandWork: the engine's work goes by the block and, less, by the
    sample (a block costs about what 600 samples do), so eight bars at 60 BPM in
    blocks of 64 (24,000 blocks) are a band to themselves. */
struct HatRun
{
    int blockSize;
    int firstBpm;
    int lastBpm;
};

class OneTickHats : public ::testing::TestWithParam<HatRun>
{};

TEST_P(OneTickHats, AreEachStruckAndReleasedInTheirOrder)
{
    auto const [blockSize, firstBpm, lastBpm] = GetParam();
    for (int bpm = firstBpm; bpm <= lastBpm; ++bpm)
    {
        SCOPED_TRACE(::testing::Message() << bpm << " BPM, blocks of " << blockSize);
        StyleBuilder builder(kHatPpq, 4, 4, bpm);
        addOneTickHats(builder);
        PlaybackRig rig(builder, blockSize);
        rig.m_arranger.m_preset.m_tempo = bpm;
        rig.play();
        auto const samplesPerTick = 60.0 / (bpm * (double) kHatPpq) * 48000.0;
        // Up to half a 16th before the loop's first hat comes again.
        auto const end = (long) ((kHats * (kHatPpq / 4.0) - kHatPpq / 8.0) * samplesPerTick);
        rig.render((int) (end / blockSize) + 1);
        int ons = 0;
        int offs = 0;
        long struck = -1;
        bool faultShown = false;
        for (auto const& e : rig.take())
        {
            if (e.sample >= end || !e.message.isNoteOnOrOff())
                continue;
            ASSERT_EQ(kHatKey, e.message.getNoteNumber());
            if (e.message.isNoteOn())
            {
                ++ons;
                if (struck >= 0 && !std::exchange(faultShown, true))
                    ADD_FAILURE() << "hat " << ons << " struck while the one before still sounds";
                struck = e.sample;
                continue;
            }
            ++offs;
            if (struck < 0 && !std::exchange(faultShown, true))
                ADD_FAILURE() << "a release with no hat sounding, after hat " << ons;
            else if (struck >= 0 && std::abs((double) (e.sample - struck) - samplesPerTick) > 2.0
                     && !std::exchange(faultShown, true))
                ADD_FAILURE() << "hat " << ons << " sounds " << e.sample - struck << " samples, not one tick ("
                              << samplesPerTick << ")";
            struck = -1;
        }
        EXPECT_EQ(kHats, ons) << "hats struck";
        EXPECT_EQ(kHats, offs) << "hats released";
        EXPECT_LT(struck, 0) << "the last hat still sounds";
        if (::testing::Test::HasFailure())
            return;
    }
}

static std::vector<HatRun> hatRuns()
{
    constexpr double kHatBandWork = 30000.0;
    auto const workAt = [](int bpm, int blockSize) {
        double const samples = kHatBars * 4 * 60.0 / bpm * 48000.0;
        return samples / blockSize + samples / 600.0;
    };
    std::vector<HatRun> runs;
    for (int const blockSize : { 64, 128, 256, 480, 1024 })
        for (int bpm = 60; bpm <= 200;)
        {
            int last = bpm;
            double work = workAt(bpm, blockSize);
            while (last < 200 && work + workAt(last + 1, blockSize) <= kHatBandWork)
                work += workAt(++last, blockSize);
            runs.push_back({ blockSize, bpm, last });
            bpm = last + 1;
        }
    return runs;
}

INSTANTIATE_TEST_SUITE_P(EveryTempo, OneTickHats, ::testing::ValuesIn(hatRuns()),
                         [](::testing::TestParamInfo<HatRun> const& hatRun) {
                             auto const& run = hatRun.param;
                             return "Blocks" + std::to_string(run.blockSize) + "At" + std::to_string(run.firstBpm)
                                    + "To" + std::to_string(run.lastBpm);
                         });

namespace
{
/*  A chord-table voicing, worked out apart from the engine: each note of the style moves
    up to the nearest tone of the chord played (C E G under F: C F A; under G7: D F G;
    under Am: C E A). Only the four chords of the test are known, by their roots. */
class ChordToneRule : public NearestRootRule
{
public:
    ChordToneRule() : NearestRootRule(CTA::RTR_PITCH_SHIFT) {}
    std::unique_ptr<CTA> clone() const override { return std::make_unique<ChordToneRule>(*this); }
    int processNote(int note, Chord const&, KeyNote const&, Chord const* chord, int transposition) const override
    {
        if (chord == nullptr || !chord->isChord())
            return note + transposition;
        std::vector<int> tones;
        switch ((chord->m_root.pitchClass() + 9) % 12) // pitch classes count from A
        {
            case 0: tones = { 0, 4, 7 }; break;
            case 5: tones = { 5, 9, 0 }; break;
            case 7: tones = { 7, 11, 2, 5 }; break;
            case 9: tones = { 9, 0, 4 }; break;
            default: return note + transposition;
        }
        for (int up = 0; up < 12; ++up)
            if (std::find(tones.begin(), tones.end(), (note + up) % 12) != tones.end())
                return note + up + transposition;
        return note + transposition;
    }
};

// Every note-on and note-off a track's instrument is sent, as the track's listeners hear them.
struct NoteListener : AudioSource::Listener
{
    void sourcePropertyChanged(AudioSource*, void*) override {}
    void sourceDestructed(AudioSource*) override {}
    void sourceMidiEvent(AudioSource*, juce::MidiMessage const& message) override
    {
        if (message.isNoteOnOrOff())
            notes.push_back(message);
    }
    std::vector<juce::MidiMessage> notes;
};

double hz(int key)
{
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

/*  The frequency of the strongest partial within 40 cents of near in x (Hann window,
    parabolic interpolation of the log magnitudes), and its level in dB. */
std::pair<double, double> peakNear(std::vector<float> const& x, double rate, double near)
{
    constexpr int order = 15;
    constexpr int size = 1 << order;
    juce::dsp::FFT fft(order);
    std::vector<float> data(2 * size, 0.0f);
    auto const n = std::min<size_t>(x.size(), size);
    for (size_t i = 0; i < n; ++i)
        data[i] = x[i] * (0.5f - 0.5f * std::cos(2.0f * juce::MathConstants<float>::pi * (float) i / (float) (n - 1)));
    fft.performFrequencyOnlyForwardTransform(data.data());
    auto const binHz = rate / size;
    auto const low = (int) std::floor(near * std::pow(2.0, -40.0 / 1200.0) / binHz);
    auto const high = (int) std::ceil(near * std::pow(2.0, 40.0 / 1200.0) / binHz);
    int best = low;
    for (int b = low; b <= high; ++b)
        if (data[(size_t) b] > data[(size_t) best])
            best = b;
    auto const level = [&](int b) { return std::log(std::max(1e-12f, data[(size_t) b])); };
    auto const a = level(best - 1), m = level(best), c = level(best + 1);
    auto const offset = (a - 2 * m + c) != 0.0f ? 0.5 * (a - c) / (a - 2 * m + c) : 0.0;
    return { (best + offset) * binHz, 20.0 * std::log10(std::max(1e-12f, data[(size_t) best])) };
}
} // namespace

/*  A chord held on one channel of the SoundFont instrument (General MIDI recorder of
    TimGM6mb, near a sine) under Pitch Shift, through C, F, G7 and Am with a chord-table voicing that
    moves its notes by different intervals: no note is struck again, and each bar sounds
    the new chord's voicing within 10 cents, the notes it left gone. */
TEST(ArrangerFrames, PitchShiftMovesEachHeldNoteOfTheSoundfontWithoutANewAttack)
{
    StyleBuilder builder;
    builder.section("Main A", 100, 4);
    auto& pad = builder.track("Recorder", CTA::RTR_PITCH_SHIFT);
    pad.m_pCTA = std::make_unique<ChordToneRule>();
    for (int key : { 60, 64, 67 })
        builder.note(pad, 0, 4 * builder.barTicks() - 48, key, 100);
    auto instrument = mtd::make_shared<SFInstrument>();
    PlaybackRig rig(
        [&] {
            auto style = builder.build();
            auto font = testing_support::timGM6mbFile();
            instrument->set(&font, 0, 74);
            style->m_tracks[0]->setInstrument(instrument, true);
            return style;
        },
        true);
    NoteListener listener;
    rig.m_style->m_tracks[0]->addListener(&listener);
    rig.m_keepAudio = true;
    auto& preset = rig.m_arranger.m_preset;
    preset.setChord(chord("C"));
    rig.play();

    struct Bar
    {
        char const* chord;
        std::vector<int> sounding;
        std::vector<int> gone;
    };
    Bar const bars[] = {
        { "C", { 60, 64, 67 }, {} },
        { "F", { 60, 65, 69 }, { 64, 67 } },
        { "G7", { 62, 65, 67 }, { 60, 69 } },
        { "Am", { 60, 64, 69 }, { 62, 65, 67 } },
    };
    constexpr double rate = 48000.0;
    auto const barSamples = (long) (2.0 * rate); // 4/4 at 120 BPM
    for (int b = 0; b < 4; ++b)
    {
        SCOPED_TRACE(bars[b].chord);
        preset.setChord(chord(bars[b].chord));
        while (rig.renderedSamples() < (b + 1) * barSamples)
            rig.render(1);
        // The bar's second half, well after the chord's change at its first beat.
        std::vector<float> x(rig.m_audioOut[0].begin() + b * barSamples + barSamples / 2,
                             rig.m_audioOut[0].begin() + (b + 1) * barSamples - barSamples / 8);
        auto const loudest = peakNear(x, rate, hz(bars[b].sounding.front())).second;
        for (auto const key : bars[b].sounding)
        {
            auto const [frequency, level] = peakNear(x, rate, hz(key));
            auto const cents = 1200.0 * std::log2(frequency / hz(key));
            EXPECT_NEAR(0.0, cents, 10.0) << "key " << key << " sounds at " << frequency << " Hz";
            EXPECT_GT(level, loudest - 20.0) << "key " << key << " is not heard";
        }
        for (auto const key : bars[b].gone)
            EXPECT_LT(peakNear(x, rate, hz(key)).second, loudest - 20.0) << "key " << key << " still sounds";
    }
    rig.m_style->m_tracks[0]->removeListener(&listener);
    int ons = 0;
    for (auto const& m : listener.notes)
        ons += m.isNoteOn() ? 1 : 0;
    EXPECT_EQ(3, ons) << "held notes struck again at a chord change";
}

namespace
{
// A recording instrument that can move one held note: it keeps the moves it is asked for.
class ShiftingInstrument : public VInstrument
{
public:
    explicit ShiftingInstrument(std::unique_ptr<testing_support::TestProcessor> processor)
        : VInstrument(std::move(processor))
    {
        moves.reserve(64);
    }
    bool canShiftNotes() const noexcept override { return true; }
    void shiftNote(int from, int to, int) noexcept override
    {
        if (moves.size() < moves.capacity())
            moves.push_back({ from, to });
    }
    std::vector<std::pair<int, int>> moves;
};

struct ShiftCase
{
    char const* what;
    bool chordTones; // the chord-table voicing, else every note by the root's interval
    std::vector<int> held;
    std::vector<int> after; // the keys held under F
    bool moved; // moved without a note event, else struck again
};
} // namespace

TEST(ArrangerFrames, PitchShiftMovesHeldKeysAloneOnlyWhereEachCanMove)
{
    ShiftCase const cases[] = {
        { "a chord-table voicing", true, { 60, 64, 67 }, { 60, 65, 69 }, true },
        { "every note up a fourth", false, { 60, 64, 67 }, { 65, 69, 72 }, true },
        { "two keys onto one", true, { 64, 65 }, { 65 }, false },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.what);
        StyleBuilder builder;
        builder.section("Main A", 100, 2);
        auto& pad = builder.track("Pad", CTA::RTR_PITCH_SHIFT);
        if (c.chordTones)
            pad.m_pCTA = std::make_unique<ChordToneRule>();
        for (auto const key : c.held)
            builder.note(pad, 0, 6000, key);
        PlaybackRig rig(builder);
        auto processor = std::make_unique<testing_support::TestProcessor>(testing_support::TestProcessor::Options {});
        auto* recording = processor.get();
        auto instrument = std::make_shared<ShiftingInstrument>(std::move(processor));
        rig.m_style->m_tracks[0]->setInstrument(instrument, false);
        rig.m_arranger.m_preset.setChord(chord("C"));
        rig.play();
        rig.render(100);
        recording->clearEvents();
        rig.m_arranger.m_preset.setChord(chord("F"));
        rig.render(60);

        std::set<int> sounding(c.held.begin(), c.held.end());
        for (auto const& [from, to] : instrument->moves)
        {
            EXPECT_EQ(1u, sounding.erase(from)) << "moved " << from << ", which does not sound";
            EXPECT_TRUE(sounding.insert(to).second) << "moved onto " << to << ", which sounds";
        }
        int ons = 0, offs = 0;
        for (auto const& e : recording->events())
        {
            if (e.message.isNoteOn())
            {
                ++ons;
                sounding.insert(e.message.getNoteNumber());
            }
            else if (e.message.isNoteOff())
            {
                ++offs;
                sounding.erase(e.message.getNoteNumber());
            }
        }
        EXPECT_EQ(c.after, std::vector<int>(sounding.begin(), sounding.end()));
        EXPECT_EQ(c.moved, !instrument->moves.empty());
        EXPECT_EQ(c.moved, ons == 0 && offs == 0) << ons << " note-ons, " << offs << " note-offs";
        rig.m_engine.stop();
        rig.render(1);
    }
}
