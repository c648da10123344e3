// The sampler's factory library as a musician meets it: the package the build made,
// imported by the built plug-in into an empty home, each instrument played through the
// plug-in in a host, offline.

#include "LibraryFixture.h"
#include "PluginKit.h"

#include "ombrix/Instrument.h"
#include "ombrix/Sound.h"
#include "ombrix/Synth.h"
#include "ombrix/ipc/ipc.h"
#include "support/BuildPaths.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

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
    { "(1) Pianos/Grand Piano.oinst", 21, 108, true },     { "(1) Pianos/Electric Piano.oinst", 28, 103, true },
    { "(2) Organs/Drawbar Organ.oinst", 36, 96, true },    { "(3) Strings/String Ensemble.oinst", 28, 96, true },
    { "(4) Pads/Warm Pad.oinst", 36, 96, true },           { "(5) Choirs/Choir.oinst", 48, 84, true },
    { "(6) Guitars/Nylon Guitar.oinst", 40, 84, true },    { "(6) Guitars/Steel Guitar.oinst", 40, 84, true },
    { "(7) Basses/Finger Bass.oinst", 28, 60, true },      { "(8) Brass/Brass Section.oinst", 34, 84, true },
    { "(9) Winds/Alto Sax.oinst", 49, 81, true },          { "(10) Drums/Standard Kit.oinst", 35, 81, false },
};

juce::File package()
{
    return juce::File(testing_support::build::factoryLibraryFolder()).getChildFile("Factory.onzp");
}

juce::MemoryBlock hostState(juce::MemoryBlock const& component)
{
    juce::XmlElement state("VST3PluginState");
    state.createNewChildElement("IComponent")->addTextElement(component.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(state, block);
    return block;
}

/*  The normalised difference of x against itself lag frames later, over n frames: 0 for
    a signal that repeats after lag, about 1 for one unrelated to its delayed self. */
double difference(float const* x, int n, int lag)
{
    double d = 0.0, e = 0.0;
    for (int i = 0; i < n; ++i)
    {
        double const a = x[i], b = x[i + lag];
        d += (a - b) * (a - b);
        e += a * a + b * b;
    }
    return e > 0.0 ? d / e : 1.0;
}

struct Pitch
{
    double frequency = 0.0;
    double aperiodicity = 1.0; // the difference at the period found
    double halfPeriod = 1.0;   // the difference half a period on: low for a note an octave up
    bool atEdge = true;        // the best lag lies at the end of the search: the pitch is farther off
};

/*  The pitch of x near expected, from the lag at which the signal repeats best: the lag
    that spans the whole periods closest to 512 frames (more periods, finer a measure),
    searched within 3 % and refined by a parabola through the three best lags. */
Pitch pitchOf(std::vector<float> const& x, double expected)
{
    Pitch p;
    double const period = kRate / expected;
    int const periods = std::max(1, static_cast<int>(512.0 / period));
    double const centre = periods * period;
    int const low = static_cast<int>(std::floor(centre * 0.97)), high = static_cast<int>(std::ceil(centre * 1.03));
    int const n = static_cast<int>(x.size()) - high - 2;
    if (n < 256 || low < 2)
        return p;
    std::vector<double> d;
    for (int lag = low; lag <= high; ++lag)
        d.push_back(difference(x.data(), n, lag));
    auto const best = static_cast<int>(std::min_element(d.begin(), d.end()) - d.begin());
    p.aperiodicity = d[static_cast<size_t>(best)];
    p.atEdge = best == 0 || best == static_cast<int>(d.size()) - 1;
    double offset = 0.0;
    if (!p.atEdge)
    {
        double const a = d[static_cast<size_t>(best - 1)], b = d[static_cast<size_t>(best)],
                     c = d[static_cast<size_t>(best + 1)];
        double const curve = a - 2.0 * b + c;
        offset = curve > 0.0 ? 0.5 * (a - c) / curve : 0.0;
    }
    p.frequency = kRate * periods / (low + best + offset);
    int const half = static_cast<int>(std::lround(period / 2.0));
    if (half >= 2)
    {
        p.halfPeriod = 1.0;
        for (int lag = std::max(1, static_cast<int>(half * 0.97)); lag <= static_cast<int>(std::ceil(half * 1.03)); ++lag)
            p.halfPeriod = std::min(p.halfPeriod, difference(x.data(), n, lag));
    }
    return p;
}

double cents(double frequency, double reference)
{
    return 1200.0 * std::log2(frequency / reference);
}

double rms(std::vector<float> const& x, size_t from = 0)
{
    double e = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        e += double(x[i]) * x[i];
    return x.size() > from ? std::sqrt(e / double(x.size() - from)) : 0.0;
}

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
        host.client->import_native(package().getFullPathName().toRawUTF8(), folder(0).getFullPathName().toRawUTF8(),
                                   &progress);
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
        auto const state = hostState(juce::MemoryBlock(&block, sizeof block));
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
        auto const state = hostState(bytes);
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

    /** One note of blocks, cut at its end (no tail into the next note); mono. */
    std::vector<float> note(int key, int velocity, int blocks)
    {
        auto const out = render(*instance, blocks + 1,
                                { { 0, juce::MidiMessage::noteOn(1, key, juce::uint8(velocity)) },
                                  { blocks, juce::MidiMessage::noteOff(1, key) },
                                  { blocks, juce::MidiMessage::allSoundOff(1) } });
        std::vector<float> mono(static_cast<size_t>(blocks * kBlock));
        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] = 0.5f * (out[0][i] + out[1][i]);
        return mono;
    }

    juce::VST3PluginFormat format;
    ombrix_testing::FakeHost host;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

class EveryInstrument : public FactoryLibrary, public ::testing::WithParamInterface<Expected>
{
};

constexpr int kVelocities[] = { 30, 80, 127 };

TEST_P(EveryInstrument, EveryKeyOfItsRangeSoundsInTuneAndLouderWithVelocity)
{
    auto const& e = GetParam();
    play(*instance, instrumentFile(e));
    // The attack is skipped: pitch is measured once the note has settled.
    constexpr size_t kSettle = 3 * kBlock;
    for (int key = e.lowKey; key <= e.highKey; ++key)
    {
        SCOPED_TRACE("key " + std::to_string(key));
        double const expected = 440.0 * std::pow(2.0, (key - 69) / 12.0);
        int const blocks = e.pitched ? 3 + static_cast<int>(std::ceil((3.3 * kRate / expected + 1100.0) / kBlock)) : 8;
        std::vector<double> loudness;
        for (int velocity : kVelocities)
        {
            SCOPED_TRACE("velocity " + std::to_string(velocity));
            auto const x = note(key, velocity, blocks);
            ASSERT_GT(peak(x, 0, x.size()), 1e-3f) << "the note sounds";
            loudness.push_back(rms(x));
            if (!e.pitched)
                continue;
            std::vector<float> const settled(x.begin() + static_cast<long>(kSettle), x.end());
            auto const p = pitchOf(settled, expected);
            EXPECT_FALSE(p.atEdge) << "pitch more than 50 cents off";
            EXPECT_LT(p.aperiodicity, 0.3) << "a clear pitch";
            EXPECT_GT(p.halfPeriod, p.aperiodicity + 0.05) << "not an octave up";
            EXPECT_NEAR(cents(p.frequency, expected), 0.0, 10.0) << "measured " << p.frequency << " Hz";
        }
        EXPECT_LT(loudness[0], loudness[1]) << "velocity 80 louder than 30";
        EXPECT_LT(loudness[1], loudness[2]) << "velocity 127 louder than 80";
    }
}

INSTANTIATE_TEST_SUITE_P(FactoryLibrary, EveryInstrument, ::testing::ValuesIn(kInstruments),
                         [](::testing::TestParamInfo<Expected> const& instrument) {
                             auto name = juce::File::createFileWithoutCheckingPath(instrument.param.path)
                                             .getFileNameWithoutExtension()
                                             .removeCharacters(" -");
                             return name.toStdString();
                         });
} // namespace
