// The sampler's factory library as a musician meets it: the package the build made,
// imported by the built plug-in into an empty home, each instrument played through the
// plug-in in a host, offline.

#include "LibraryFixture.h"
#include "PluginKit.h"

#include "ombrix/Instrument.h"
#include "ombrix/Sound.h"
#include "ombrix/Synth.h"
#include "ombrix/ipc/ipc.h"
#include "ombrix/tools/Pitch.h"
#include "support/BuildPaths.h"
#include "support/plugins/Vst3State.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>

namespace
{
constexpr double kRate = 48000.0;
// Long blocks: a block's own cost is most of a short note's in a sanitized build.
constexpr int kBlock = 2048;
/** The block that stops a note: short, its audio is not looked at. */
constexpr int kCutFrames = 32;

/** An instrument of the library as the musician looks for it, and the keys it plays. */
struct Expected
{
    char const* path; // below the factory folder
    int lowKey, highKey;
    bool pitched;
};

// Each instrument's range: the instrument's real one (a piano's 88 keys, a guitar's
// E2 up), the drum kit's the General MIDI kit's keys 35..81.
constexpr Expected kInstruments[] = {
    { "(1) Pianos/Grand Piano.oinst", 21, 108, true },  { "(1) Pianos/Electric Piano.oinst", 28, 103, true },
    { "(2) Organs/Drawbar Organ.oinst", 36, 96, true }, { "(3) Strings/String Ensemble.oinst", 28, 96, true },
    { "(4) Pads/Warm Pad.oinst", 36, 96, true },        { "(5) Choirs/Choir.oinst", 48, 84, true },
    { "(6) Guitars/Nylon Guitar.oinst", 40, 84, true }, { "(6) Guitars/Steel Guitar.oinst", 40, 84, true },
    { "(7) Basses/Finger Bass.oinst", 28, 60, true },   { "(8) Brass/Brass Section.oinst", 34, 84, true },
    { "(9) Winds/Alto Sax.oinst", 49, 81, true },       { "(10) Drums/Standard Kit.oinst", 35, 81, false },
};

juce::File package()
{
    return juce::File(testing_support::build::factoryLibraryFolder()).getChildFile("Factory.onzp");
}

using testing_support::vst3HostState;

float peak(std::vector<float> const& x, size_t from, size_t to)
{
    float m = 0.0f;
    for (size_t i = from; i < std::min(to, x.size()); ++i)
        m = std::max(m, std::abs(x[i]));
    return m;
}

/** The share of x's energy below cutoff (two one-pole low passes). */
double lowShare(std::vector<float> const& x, double cutoff)
{
    double const k = 1.0 - std::exp(-2.0 * juce::MathConstants<double>::pi * cutoff / kRate);
    double s1 = 0.0, s2 = 0.0, low = 0.0, all = 0.0;
    for (float v : x)
    {
        s1 += k * (v - s1);
        s2 += k * (s1 - s2);
        low += s2 * s2;
        all += double(v) * v;
    }
    return all > 0.0 ? low / all : 0.0;
}

/*  The built plug-in in a host, linked as the arranger links it, with the factory
    package imported through its own package import into this test's empty home. */
class FactoryLibrary : public ombrix_testing::LibraryFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(package().existsAsFile()) << package().getFullPathName();
        instance = load();
        ASSERT_NE(instance, nullptr);
        link(*instance);
        ASSERT_NE(host.client, nullptr);
        double progress = 0.0;
        EXPECT_TRUE(host.client->import_native(package().getFullPathName().toRawUTF8(),
                                               folder(0).getFullPathName().toRawUTF8(), &progress));
        EXPECT_EQ(progress, 1.0);
        instance->setNonRealtime(true);
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
        instance.reset();
    }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::OwnedArray<juce::PluginDescription> found;
        auto const bundle = std::filesystem::weakly_canonical(testing_support::build::ombrixVst3Bundle()).string();
        format.findAllTypesForFile(found, bundle);
        if (found.size() != 1)
            return nullptr;
        juce::String error;
        return format.createInstanceFromDescription(*found[0], kRate, kBlock, error);
    }

    void link(juce::AudioPluginInstance& plugin)
    {
        auto const block = ombrix_testing::connectBlock(host, ombrix_testing::kLinkToken);
        auto const state = vst3HostState(juce::MemoryBlock(&block, sizeof block));
        plugin.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    }

    /** The plug-in's folder of a resource code (0 library, 1 samples, 2 maps). */
    juce::File folder(int code) const
    {
        char path[2048] = {};
        host.client->get_directory_of(code, path, sizeof path);
        return juce::File(juce::String::fromUTF8(path));
    }

    juce::File instrumentFile(Expected const& e) const
    {
        return folder(0).getChildFile("(0) Polvane Audio/(0) Factory").getChildFile(e.path);
    }

    /** Makes the library's instrument the plug-in's, as a host's saved state would. */
    void play(juce::AudioPluginInstance& plugin, juce::File const& file)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE(file.loadFileAsData(bytes)) << file.getFullPathName();
        auto const state = vst3HostState(bytes);
        plugin.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        plugin.prepareToPlay(kRate, kBlock);
    }

    /** Renders blocks, the events at their blocks' starts; returns both channels. */
    std::array<std::vector<float>, 2> render(juce::AudioPluginInstance& plugin, int blocks,
                                             std::vector<std::pair<int, juce::MidiMessage>> const& events)
    {
        std::array<std::vector<float>, 2> out;
        juce::AudioBuffer<float> buffer(std::max(2, plugin.getTotalNumOutputChannels()), kBlock);
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            for (auto const& [at, m] : events)
                if (at == b)
                    midi.addEvent(m, 0);
            buffer.clear();
            plugin.processBlock(buffer, midi);
            for (int c = 0; c < 2; ++c)
                out[static_cast<size_t>(c)].insert(out[static_cast<size_t>(c)].end(), buffer.getReadPointer(c),
                                                   buffer.getReadPointer(c) + kBlock);
        }
        return out;
    }

    /** A note as rendered: both channels' mean, and its loudness over both channels. */
    struct Note
    {
        std::vector<float> mono;
        double loudness = 0.0;
    };

    /** One note of frames (whole blocks), then cut in a short block of its own so that
        no tail sounds into the next note. */
    Note note(int key, int velocity, int frames)
    {
        int const blocks = (frames + kBlock - 1) / kBlock;
        juce::AudioBuffer<float> buffer(std::max(2, instance->getTotalNumOutputChannels()), kBlock);
        Note n;
        n.mono.reserve(static_cast<size_t>(blocks * kBlock));
        double energy = 0.0;
        for (int b = 0; b <= blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, key, juce::uint8(velocity)), 0);
            if (b == blocks)
            {
                midi.addEvent(juce::MidiMessage::noteOff(1, key), 0);
                midi.addEvent(juce::MidiMessage::allSoundOff(1), 0);
            }
            juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                                           b == blocks ? kCutFrames : kBlock);
            block.clear();
            instance->processBlock(block, midi);
            if (b < blocks)
                for (int i = 0; i < kBlock; ++i)
                {
                    float const l = block.getSample(0, i), r = block.getSample(1, i);
                    n.mono.push_back(0.5f * (l + r));
                    energy += 0.5 * (double(l) * l + double(r) * r);
                }
        }
        n.loudness = std::sqrt(energy / double(blocks * kBlock));
        n.mono.resize(static_cast<size_t>(frames));
        return n;
    }

    juce::VST3PluginFormat format;
    ombrix_testing::FakeHost host;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

class EveryInstrument : public FactoryLibrary, public ::testing::WithParamInterface<Expected>
{};

/** The keys of one instrument's register: the every-key test takes an instrument's
    range an octave at a time, each in a test case of its own; below middle C, where each
    note is measured over its longest span, half an octave at a time. */
struct Register
{
    Expected instrument;
    int lowKey, highKey;
};

std::vector<Register> registers()
{
    std::vector<Register> all;
    for (auto const& e : kInstruments)
        for (int low = e.lowKey, size = 0; low <= e.highKey; low += size)
        {
            size = low < 60 ? 6 : 12;
            all.push_back({ e, low, std::min(low + size - 1, e.highKey) });
        }
    return all;
}

class EveryKey : public FactoryLibrary, public ::testing::WithParamInterface<Register>
{};

constexpr int kVelocities[] = { 30, 80, 127 };

TEST_P(EveryKey, SoundsInTuneAndLouderWithVelocity)
{
    auto const& e = GetParam().instrument;
    play(*instance, instrumentFile(e));
    for (int key = GetParam().lowKey; key <= GetParam().highKey; ++key)
    {
        SCOPED_TRACE("key " + std::to_string(key));
        double const expected = 440.0 * std::pow(2.0, (key - 69) / 12.0);
        std::vector<double> loudness;
        for (int velocity : kVelocities)
        {
            SCOPED_TRACE("velocity " + std::to_string(velocity));
            // The pitch over the span of the held note the build tuned its recording by.
            auto const span = ombrix::tools::heldSpan(expected, kRate);
            // Long enough for its loudness to tell the velocities apart past the attack.
            auto const played = note(
                key, velocity, e.pitched ? std::max(3 * kBlock, static_cast<int>(span.from + span.count)) : 2 * kBlock);
            auto const& x = played.mono;
            ASSERT_GT(peak(x, 0, x.size()), 1e-3f) << "the note sounds";
            loudness.push_back(played.loudness);
            if (!e.pitched)
                continue;
            auto const p = ombrix::tools::measurePitch(x.data() + span.from, span.count, kRate, expected);
            // A piano's lowest strings sound their partials, hardly their fundamental: the
            // fit of their partials gives their pitch.
            if (expected >= 40.0)
            {
                EXPECT_FALSE(p.atEdge) << "pitch more than 90 cents off";
                EXPECT_GT(p.fundamental, 0.01 * p.harmonics) << "the key's fundamental sounds";
                EXPECT_LT(p.octaveBelow, p.fundamental) << "not an octave down";
            }
            EXPECT_NEAR(ombrix::tools::centsBetween(p.frequency, expected), 0.0, 10.0)
                << "measured " << p.frequency << " Hz";
        }
        EXPECT_LT(loudness[0], loudness[1]) << "velocity 80 louder than 30";
        EXPECT_LT(loudness[1], loudness[2]) << "velocity 127 louder than 80";
    }
}

/** The largest step from one frame to the next within [from, to). */
float largestStep(std::vector<float> const& x, long from, long to)
{
    float step = 0.0f;
    for (long i = std::max(from, 0L); i + 1 < std::min(to, static_cast<long>(x.size())); ++i)
        step = std::max(step, std::abs(x[static_cast<size_t>(i + 1)] - x[static_cast<size_t>(i)]));
    return step;
}

TEST_P(EveryInstrument, AHeldNoteLoopsWithoutAClickAndEndsAfterItsRelease)
{
    auto const& e = GetParam();
    if (!e.pitched)
        GTEST_SKIP() << "drum hits play once to their end";
    play(*instance, instrumentFile(e));
    // Where the loops lie: the library's own maps, read in this process from the
    // plug-in's folders (the plug-in keeps the samples folder its first library chose).
    startLibrary().setSamplesDirectory(folder(1));
    ombrix::Instrument instrument;
    instrument.options = ombrix::Instrument::noReadAhead;
    instrument.initialise();
    ASSERT_TRUE(instrument.read(instrumentFile(e)));
    struct Loop
    {
        int key;
        double start, end; // output frames at the host's rate, the note played on its root key
    };
    std::vector<Loop> loops;
    for (auto const& layer : instrument.layers)
        for (auto const& map : layer->sounds.maps)
            for (auto const& sound : map->sounds)
                if (auto const* r = sound->region(); r != nullptr && r->loop.mode == ombrix::Region::Loop::continuous
                                                     && r->rootKey >= e.lowKey && r->rootKey <= e.highKey)
                {
                    double const scale = kRate / sound->sampleRateOfSource();
                    loops.push_back({ r->rootKey, double(r->loop.start) * scale, double(r->loop.end) * scale });
                }
    ASSERT_FALSE(loops.empty()) << "the instrument's sounds loop";
    // The loop reached first, and one from the middle of the range.
    std::sort(loops.begin(), loops.end(), [](Loop const& a, Loop const& b) { return a.end < b.end; });
    std::vector<Loop> chosen { loops.front() };
    auto middle = std::min_element(loops.begin(), loops.end(), [&](Loop const& a, Loop const& b) {
        return std::abs(a.key - (e.lowKey + e.highKey) / 2) < std::abs(b.key - (e.lowKey + e.highKey) / 2);
    });
    if (middle->key != chosen.front().key && middle->end < 3.0 * kRate)
        chosen.push_back(*middle);
    for (auto const& loop : chosen)
    {
        SCOPED_TRACE("key " + std::to_string(loop.key));
        double const length = loop.end - loop.start;
        ASSERT_GT(length, 16.0);
        int const held = static_cast<int>((loop.end + 3.0 * length) / kBlock) + 2;
        int const released = static_cast<int>(4.0 * kRate / kBlock);
        auto const out = render(*instance, held + released,
                                { { 0, juce::MidiMessage::noteOn(1, loop.key, juce::uint8(100)) },
                                  { held, juce::MidiMessage::noteOff(1, loop.key) } });
        for (auto const& x : out)
        {
            // A seam steps no farther than the loop's own sound does on its first pass.
            auto const body = largestStep(x, static_cast<long>(loop.start) + 16, static_cast<long>(loop.end) - 16);
            ASSERT_GT(body, 0.0f);
            for (int k = 0; k < 3; ++k)
            {
                auto const seam = static_cast<long>(loop.end + k * length);
                EXPECT_LE(largestStep(x, seam - 16, seam + 16), 1.5f * body) << "seam " << k + 1;
            }
            // The release sounds on after the key is let go, then the note ends.
            auto const off = static_cast<size_t>(held * kBlock);
            EXPECT_GT(peak(x, off, off + 480), 0.05f * peak(x, off - 480, off)) << "the release is no cut";
            EXPECT_EQ(peak(x, x.size() - kBlock, x.size()), 0.0f) << "the note has ended";
        }
    }
}

TEST_F(FactoryLibrary, AnInstrumentSavedAndReloadedPlaysTheSameAudio)
{
    play(*instance, instrumentFile(kInstruments[0]));
    std::vector<std::pair<int, juce::MidiMessage>> const melody {
        { 0, juce::MidiMessage::noteOn(1, 60, juce::uint8(90)) },
        { 1, juce::MidiMessage::noteOn(1, 64, juce::uint8(70)) },
        { 2, juce::MidiMessage::noteOff(1, 60) },
        { 3, juce::MidiMessage::noteOn(1, 67, juce::uint8(110)) },
        { 4, juce::MidiMessage::noteOff(1, 64) },
        { 5, juce::MidiMessage::noteOff(1, 67) },
    };
    auto const first = render(*instance, 10, melody);
    juce::MemoryBlock saved;
    instance->getStateInformation(saved);

    auto again = load();
    ASSERT_NE(again, nullptr);
    ombrix_testing::FakeHost otherHost;
    auto const block = ombrix_testing::connectBlock(otherHost, ombrix_testing::kLinkToken);
    auto const linkState = vst3HostState(juce::MemoryBlock(&block, sizeof block));
    again->setStateInformation(linkState.getData(), static_cast<int>(linkState.getSize()));
    again->setNonRealtime(true);
    again->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    again->prepareToPlay(kRate, kBlock);
    auto const second = render(*again, 10, melody);
    again->releaseResources();
    ASSERT_GT(peak(first[0], 0, first[0].size()), 0.01f);
    for (size_t c = 0; c < 2; ++c)
    {
        float difference = 0.0f;
        for (size_t i = 0; i < first[c].size(); ++i)
            difference = std::max(difference, std::abs(first[c][i] - second[c][i]));
        EXPECT_LE(difference, 1e-6f) << "channel " << c;
    }
}

TEST_F(FactoryLibrary, TheDrumKitsKeysSoundTheGeneralMidiKitsInstruments)
{
    play(*instance, instrumentFile(kInstruments[11]));
    // Where the General MIDI kit puts its drums, and what sets each apart: a bass drum's
    // energy lies low, a snare's and a tom's in the middle, hi-hats' and cymbals' high.
    struct Drum
    {
        int key;
        char const* name;
        double minLow200, maxLow200, maxLow2000;
    };
    constexpr Drum kDrums[] = {
        { 35, "acoustic bass drum", 0.5, 1.0, 1.0 }, { 36, "bass drum", 0.5, 1.0, 1.0 },
        { 38, "acoustic snare", 0.0, 0.5, 1.0 },     { 40, "electric snare", 0.0, 0.5, 1.0 },
        { 42, "closed hi-hat", 0.0, 0.1, 0.45 },     { 44, "pedal hi-hat", 0.0, 0.1, 0.45 },
        { 46, "open hi-hat", 0.0, 0.1, 0.45 },       { 49, "crash cymbal", 0.0, 0.05, 0.5 },
        { 51, "ride cymbal", 0.0, 0.05, 0.5 },       { 57, "crash cymbal 2", 0.0, 0.05, 0.5 },
    };
    for (auto const& drum : kDrums)
    {
        auto const x = note(drum.key, 100, 6 * kBlock).mono;
        auto const low = lowShare(x, 200.0), mid = lowShare(x, 2000.0);
        EXPECT_GE(low, drum.minLow200) << drum.name;
        EXPECT_LE(low, drum.maxLow200) << drum.name;
        EXPECT_LE(mid, drum.maxLow2000) << drum.name;
    }
    // The toms (low floor tom to high tom) sound below the cymbals' band.
    for (int key : { 41, 43, 45, 47, 48, 50 })
        EXPECT_GT(lowShare(note(key, 100, 6 * kBlock).mono, 2000.0), 0.5) << "tom on key " << key;
}

std::string nameOf(Expected const& e)
{
    return juce::File::createFileWithoutCheckingPath(e.path)
        .getFileNameWithoutExtension()
        .removeCharacters(" -")
        .toStdString();
}

INSTANTIATE_TEST_SUITE_P(FactoryLibrary, EveryInstrument, ::testing::ValuesIn(kInstruments),
                         [](::testing::TestParamInfo<Expected> const& i) { return nameOf(i.param); });
INSTANTIATE_TEST_SUITE_P(FactoryLibrary, EveryKey, ::testing::ValuesIn(registers()),
                         [](::testing::TestParamInfo<Register> const& r) {
                             return nameOf(r.param.instrument) + "_" + std::to_string(r.param.lowKey) + "to"
                                    + std::to_string(r.param.highKey);
                         });
} // namespace
