/*
 * Checks a metronome click generator by rendering it offline in blocks of 256 samples and
 * comparing the results exactly. A test obtains an instance from prepared(), calls trigger() with
 * true for the high click or false for the low one, and pulls audio through render(). The expected
 * samples come from the wav file or from a second instance driven through the same calls, so both
 * must have rendered the same number of blocks. Tests that need missing or damaged files work in a
 * temporary folder, and the last one reaches the metronome through the engine and its gain
 * setting.
 */
#include "vantelo/audio/MetronomeAudioSource.h"

#include "support/BuildPaths.h"
#include "support/LogCapture.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/settings/AutoReinstate.h"

#include <gtest/gtest.h>

namespace
{
using vantelo::MetronomeAudioSource;

// Serves both as the prepared block size and as the number of samples render() copies per block,
// so the two uses must stay equal.
constexpr int kMetronomeAudioSourceBlock = 256;
constexpr double kMetronomeRate = 48000.0;

// The build must have put high.wav and low.wav here. The folder is shared between tests, so one
// that alters a click copies it to m_folder first.
juce::File generatedClicks()
{
    return juce::File(testing_support::build::buildFolder())
        .getChildFile("Resources")
        .getChildFile("Media")
        .getChildFile("Metronome");
}

class MetronomeTest : public ::testing::Test
{
protected:
    void TearDown() override { m_folder.deleteRecursively(); }

    /** Renders blocks of a prepared metronome; returns channel 0 of each, concatenated. */
    static std::vector<float> render(MetronomeAudioSource& metronome, int blocks)
    {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            metronome.createNextAudioBlock(nullptr);
            auto const& buffer = metronome.getOutputBuffer();
            // Appended before the next block is rendered, so block b starts at index b * 256 of
            // the result.
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kMetronomeAudioSourceBlock);
        }
        return out;
    }

    static std::unique_ptr<MetronomeAudioSource> prepared(juce::File const& folder)
    {
        auto metronome = MetronomeAudioSource::create(folder);
        // A failed create() is passed on as null, which lets the caller assert on it.
        if (metronome != nullptr)
            metronome->prepareToPlay(kMetronomeAudioSourceBlock, kMetronomeRate);
        return metronome;
    }

    // createTempFile picks an unused name but creates nothing, so a test that needs the folder
    // calls createDirectory() itself.
    juce::File m_folder = juce::File::createTempFile("clicks");
};

TEST_F(MetronomeTest, TwoTriggersBeforeABlockStartOneClickAtItsFirstSample)
{
    auto once = prepared(generatedClicks());
    auto twice = prepared(generatedClicks());
    ASSERT_NE(once, nullptr);
    ASSERT_TRUE(once->hasClick(true));
    ASSERT_TRUE(once->hasClick(false));
    EXPECT_EQ(once->getName(), "Metronome");

    EXPECT_EQ(render(*once, 2), std::vector<float>(2 * kMetronomeAudioSourceBlock, 0.0f)) << "silent until triggered";
    // The result is dropped; this keeps both instances at the same block count before they are
    // triggered.
    render(*twice, 2);

    once->trigger(true);
    twice->trigger(true);
    twice->trigger(true);
    auto const a = render(*once, 4);
    auto const b = render(*twice, 4);
    EXPECT_EQ(a, b);

    // One click, from its first sample at the start of the block, not restarted by the
    // second trigger: the output is the file itself.
    juce::WavAudioFormat wav;
    // The released stream passes to the reader, and the final true deletes it if the reader cannot
    // be made.
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(generatedClicks().getChildFile("high.wav").createInputStream().release(), true));
    ASSERT_NE(reader, nullptr);
    juce::AudioBuffer<float> file(2, 4 * kMetronomeAudioSourceBlock);
    // Samples past the end of the file are read as zeros, so the 1024 compared samples also cover
    // the silence after a shorter click.
    reader->read(&file, 0, 4 * kMetronomeAudioSourceBlock, 0, true, true);
    for (int i = 0; i < 4 * kMetronomeAudioSourceBlock; ++i)
        ASSERT_EQ(a[(size_t) i], file.getSample(0, i)) << "sample " << i;
    // Without this a silent file would match a silent metronome and the test would prove nothing.
    EXPECT_GT(file.getMagnitude(0, 0, kMetronomeAudioSourceBlock), 0.01f);
}

TEST_F(MetronomeTest, RetriggerRestartsTheClick)
{
    auto metronome = prepared(generatedClicks());
    ASSERT_NE(metronome, nullptr);
    metronome->trigger(false);
    auto const first = render(*metronome, 1);
    // 20 blocks are 5120 samples, about 107 ms at 48 kHz. With the first click over, the next
    // trigger has to start again from sample 0 to match.
    render(*metronome, 20); // well past the end of the click
    metronome->trigger(false);
    EXPECT_EQ(render(*metronome, 1), first);
}

TEST_F(MetronomeTest, ClicksAreHeldInMemoryOnceLoaded)
{
    // Rendering must not read the files (the disk is off limits to the audio thread):
    // truncate them in place after loading and the clicks still sound as they did.
    auto reference = prepared(generatedClicks());
    ASSERT_NE(reference, nullptr);
    ASSERT_TRUE(m_folder.createDirectory());
    for (auto const* name : { "high.wav", "low.wav" })
        ASSERT_TRUE(generatedClicks().getChildFile(name).copyFileTo(m_folder.getChildFile(name)));
    auto metronome = prepared(m_folder);
    ASSERT_NE(metronome, nullptr);
    for (auto const* name : { "high.wav", "low.wav" })
    {
        juce::FileOutputStream out(m_folder.getChildFile(name));
        ASSERT_TRUE(out.openedOk());
        // An existing file is opened with the position at its end, and truncate() cuts at the
        // current position, so without this step the file would keep its length.
        ASSERT_TRUE(out.setPosition(0));
        ASSERT_TRUE(out.truncate().wasOk());
    }

    for (bool accent : { true, false })
    {
        reference->trigger(accent);
        metronome->trigger(accent);
        auto const expected = render(*reference, 4);
        EXPECT_EQ(render(*metronome, 4), expected) << (accent ? "high" : "low");
        EXPECT_GT(*std::max_element(expected.begin(), expected.end()), 0.01f);
    }
}

TEST_F(MetronomeTest, GainScalesTheClick)
{
    struct Case
    {
        float gain;
        float factor;
    };
    auto reference = prepared(generatedClicks());
    ASSERT_NE(reference, nullptr);
    reference->trigger(true);
    auto const base = render(*reference, 3);

    // Factors 2 and 0.5 change just the exponent of a float, so exact comparison is fair; with
    // gain 0 a negative sample may give -0.0, which still equals 0.0.
    for (auto const& c : { Case { 0.0f, 0.0f }, Case { 2.0f, 2.0f }, Case { 0.5f, 0.5f } })
    {
        // A new instance per case, so neither gain nor click position carries over.
        auto metronome = prepared(generatedClicks());
        metronome->setMetronomeGain(c.gain);
        metronome->trigger(true);
        auto const out = render(*metronome, 3);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], base[i] * c.factor) << "gain " << c.gain << " sample " << i;
    }
}

// The level is the node's own gain, so the mixer's figures (gain, gross gain) are what
// sounds; a change lands whole at the next block, without a glide.
TEST_F(MetronomeTest, AGainChangeWhileAClickSoundsLandsWholeAtTheNextBlock)
{
    auto reference = prepared(generatedClicks());
    auto metronome = prepared(generatedClicks());
    ASSERT_NE(reference, nullptr);
    ASSERT_NE(metronome, nullptr);
    reference->trigger(true);
    metronome->trigger(true);
    auto const base = render(*reference, 2);
    auto const first = render(*metronome, 1);
    metronome->setMetronomeGain(0.5f);
    EXPECT_EQ(metronome->getGain(), 0.5f);
    EXPECT_EQ(metronome->grossGain(), 0.5f);
    auto const second = render(*metronome, 1);
    for (int i = 0; i < kMetronomeAudioSourceBlock; ++i)
    {
        ASSERT_EQ(first[(size_t) i], base[(size_t) i]) << "sample " << i;
        // Sample 0 of the second block must equal base[256] * 0.5. A glide from 1.0 would leave
        // the early samples louder than that.
        ASSERT_EQ(second[(size_t) i], base[(size_t) (kMetronomeAudioSourceBlock + i)] * 0.5f) << "sample " << i;
    }
    // Holds when the click lasts beyond 256 samples; otherwise the comparison above would be
    // between zeros.
    EXPECT_GT(*std::max_element(second.begin(), second.end()), 0.0f);
}

TEST_F(MetronomeTest, AMissingLowClickLeavesTheHighOneWorking)
{
    ASSERT_TRUE(m_folder.createDirectory());
    ASSERT_TRUE(generatedClicks().getChildFile("high.wav").copyFileTo(m_folder.getChildFile("high.wav")));
    // Must exist before prepared() runs, because the error is logged while the clicks are loaded.
    testing_support::LogCapture log;
    auto metronome = prepared(m_folder);
    ASSERT_NE(metronome, nullptr);
    EXPECT_TRUE(log.contains("Failed to create metronome audio from "
                                 + m_folder.getChildFile("low.wav").getFullPathName().toStdString(),
                             spdlog::level::err));
    EXPECT_FALSE(metronome->hasClick(false));

    // Triggering the absent click gives plain silence and must not stop the high click from
    // sounding afterwards.
    metronome->trigger(false);
    EXPECT_EQ(render(*metronome, 2), std::vector<float>(2 * kMetronomeAudioSourceBlock, 0.0f));
    metronome->trigger(true);
    auto const out = render(*metronome, 2);
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 0.01f);
}

TEST_F(MetronomeTest, NoClickAtAllGivesNoMetronome)
{
    testing_support::LogCapture log;
    // m_folder was never created, so neither click can be loaded, and one error is expected for
    // each of the two.
    EXPECT_EQ(MetronomeAudioSource::create(m_folder), nullptr);
    EXPECT_EQ(log.texts(spdlog::level::err).size(), 2u);
}

TEST_F(MetronomeTest, TheEngineKeepsAnAtomicCopyOfTheGainSetting)
{
    // Declared before the engine, so the setting is already 0.25 when the engine is built and
    // outlives it.
    vantelo::Settings::AutoReinstate gain(vantelo::AudioEngine::kOptionMetronomeGain, 0.25);
    vantelo::AudioEngine engine;
    engine.prepareToPlay(kMetronomeAudioSourceBlock, kMetronomeRate);
    ASSERT_NE(engine.metronome(), nullptr);
    EXPECT_FLOAT_EQ(engine.metronome()->getMetronomeGain(), 0.25f);
    // Calls the handler directly, and no block is rendered before the checks: the stored gain and
    // the node's own gain must both be 1.5 at once.
    engine.onPropertyChanged(vantelo::AudioEngine::kOptionMetronomeGain, 1.5);
    EXPECT_FLOAT_EQ(engine.metronome()->getMetronomeGain(), 1.5f);
    EXPECT_FLOAT_EQ(engine.metronome()->getGain(), 1.5f);
}
} // namespace
