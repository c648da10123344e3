/*
 * Plays short constant-valued WAV files through a real AudioEngine and reads the result back from
 * the engine's output buffer. Because each file holds a single sample value, the peak of a block
 * tells which file is sounding, and a peak of 0 means silence. The fixture writes two files and
 * prepares the engine. Each test then calls load, which also attaches the playback to the engine,
 * and pulls blocks by hand, so time advances by 256 frames per call rather than by a clock. One
 * test pulls them from a second thread instead.
 */
#include "vantelo/audio/PlaybackAudioSource.h"

#include "support/LogCapture.h"
#include "support/TimeLimit.h"
#include "support/audio/WavBytes.h"
#include "support/TempHome.h"
#include "support/arranger/PresetFiles.h"
#include "support/audio/ProtectedAudio.h"
#include "vantelo/audio/AudioEngine.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using vantelo::AudioEngine;
using vantelo::PlaybackAudioSource;

constexpr int kPlaybackAudioSourceBlock = 256;
constexpr double kPlaybackRate = 48000.0;

class PlaybackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile below only picks an unused name, so the folder has to be made here before
        // files go into it. If that fails, the assertion ends SetUp and the test body does not
        // run.
        ASSERT_TRUE(m_folder.createDirectory());
        m_engine.prepareToPlay(kPlaybackAudioSourceBlock, kPlaybackRate);
        // At 256 frames a block, a.wav ends within its 16th block (4000 / 256 = 15.6), while b.wav
        // lasts 187.5 blocks. Tests that need the end of a file use the first, and those that need
        // lasting sound use the second.
        writeConstant(m_folder.getChildFile("a.wav"), 0.25f, 4000);
        writeConstant(m_folder.getChildFile("b.wav"), 0.5f, 48000);
    }

    void TearDown() override
    {
        // Takes the playback out of the engine's tree while both objects still exist and before
        // the engine gives up its resources.
        m_playback.setAudioParent(nullptr, -1);
        m_engine.releaseResources();
        m_folder.deleteRecursively();
    }

    // A file whose every sample holds one value: easy to recognise after resampling.
    static void writeConstant(juce::File const& file, float value, int frames)
    {
        testing_support::writeWav(file, frames, value, kPlaybackRate);
    }

    /** Peak of the master's left channel over one block. */
    float renderBlock()
    {
        // No destination is passed, so the mix is read from the engine's own output buffer.
        m_engine.createNextAudioBlock(nullptr);
        return m_engine.getOutputBuffer().getMagnitude(0, 0, kPlaybackAudioSourceBlock);
    }

    int attachments() const
    {
        // Counts occurrences instead of testing for presence, so a playback attached twice by
        // repeated loads would show as 2.
        auto const& children = m_engine.getChildren();
        return static_cast<int>(std::count(children.begin(), children.end(), &m_playback));
    }

    juce::File m_folder = juce::File::createTempFile("playback");
    AudioEngine m_engine;
    // Declared after the engine and therefore destroyed before it.
    PlaybackAudioSource m_playback;
};

TEST_F(PlaybackTest, PlaysAFileUnderTheEngineRootAndStaysAttachedAfterItsEnd)
{
    ASSERT_TRUE(m_playback.load(m_folder.getChildFile("a.wav")));
    EXPECT_EQ(attachments(), 1);
    EXPECT_EQ(m_engine.getChildren().back(), &m_playback);
    EXPECT_FALSE(m_playback.isByPassFlag());
    EXPECT_TRUE(m_playback.isAlive(true));

    renderBlock();
    EXPECT_NEAR(renderBlock(), 0.25f, 1e-3f);
    // Two blocks of 256 frames at 48000 Hz are 512 / 48000 s, about 10.67 ms.
    EXPECT_NEAR(m_playback.elapsedMilliseconds(), 2.0 * kPlaybackAudioSourceBlock / kPlaybackRate * 1000.0, 1e-9);

    // With the two blocks above this makes 32 blocks, or 8192 frames, well past the 4000 in a.wav.
    for (int b = 0; b < 30; ++b)
        renderBlock();
    EXPECT_EQ(renderBlock(), 0.0f) << "silence after the end of the file";
    EXPECT_EQ(attachments(), 1);
}

TEST_F(PlaybackTest, LoadingWhileAnotherPlaysRestartsCleanly)
{
    ASSERT_TRUE(m_playback.load(m_folder.getChildFile("a.wav")));
    for (int b = 0; b < 3; ++b)
        renderBlock();
    ASSERT_TRUE(m_playback.load(m_folder.getChildFile("b.wav")));
    EXPECT_EQ(attachments(), 1);
    // The three blocks of a.wav must not count: a successful load sets the elapsed time back to
    // zero.
    EXPECT_EQ(m_playback.elapsedMilliseconds(), 0.0);
    EXPECT_EQ(m_playback.getFile(), m_folder.getChildFile("b.wav"));
    renderBlock();
    EXPECT_NEAR(renderBlock(), 0.5f, 1e-3f);
}

TEST_F(PlaybackTest, LoadingAfterTheEndWhileAnotherThreadRendersIsClean)
{
    ASSERT_TRUE(m_playback.load(m_folder.getChildFile("a.wav")));
    for (int b = 0; b < 30; ++b)
        renderBlock(); // past the end: stopped, still attached

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    // From here until the join only this thread renders. The test thread just loads, so each load
    // has to work against a render that may be in progress.
    std::thread device([&] {
        while (running.load())
        {
            m_engine.createNextAudioBlock(nullptr);
            blocks.fetch_add(1);
        }
    });
    // Even rounds load b.wav and odd ones a.wav, so each load changes the file. The short sleep
    // gives the other thread time to render between loads.
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_TRUE(m_playback.load(m_folder.getChildFile(i % 2 == 0 ? "b.wav" : "a.wav")));
        juce::Thread::sleep(2);
    }
    running = false;
    device.join();
    EXPECT_GT(blocks.load(), 0);
    EXPECT_EQ(attachments(), 1);
}

TEST_F(PlaybackTest, AProtectedFilePlaysLikeAPlainOne)
{
    // A WAV stored protected with the "audio" resource key; protected content is written
    // only with content keys installed, made up here inside a temporary home.
    testing_support::TempHome home;
    // Declared after the temporary home, so the keys are destroyed while that home still exists.
    testing_support::TestContentKeys keys;
    auto const file = m_folder.getChildFile("protected.wav");
    auto const plain = testing_support::writeProtectedWav(file, 24000, 0.75f, kPlaybackRate);
    juce::MemoryBlock stored;
    ASSERT_TRUE(file.loadFileAsData(stored));
    ASSERT_NE(stored, plain) << "the file on disk must not be the plain WAV";

    ASSERT_TRUE(m_playback.load(file));
    renderBlock();
    EXPECT_NEAR(renderBlock(), 0.75f, 1e-3f);
}

TEST_F(PlaybackTest, MutedIsNotAliveBypassedIsSkippedButAlive)
{
    ASSERT_TRUE(m_playback.load(m_folder.getChildFile("b.wav")));
    m_playback.setMute(true);
    EXPECT_FALSE(m_playback.isAlive(false));
    m_playback.setMute(false);
    m_playback.setByPass(true);
    EXPECT_TRUE(m_playback.isAlive(false));
    EXPECT_TRUE(m_playback.isByPass());
    // Three blocks are far fewer than the 187 that b.wav lasts, so the silence comes from the
    // bypass and not from the end of the file.
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(renderBlock(), 0.0f);
}

TEST_F(PlaybackTest, BadFilesLeaveThePlaybackAsItWas)
{
    ASSERT_TRUE(m_playback.load(m_folder.getChildFile("b.wav")));
    // Starts capturing after the good load, so the error counts below concern the failed ones.
    testing_support::LogCapture log;

    auto const missing = m_folder.getChildFile("missing.wav");
    EXPECT_FALSE(m_playback.load(missing));
    auto const errors = log.texts(spdlog::level::err);
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 matches at the start only, which makes this a prefix check. The reason
    // after the colon is left open.
    EXPECT_EQ(errors[0].rfind("Failed to read file " + missing.getFullPathName().toStdString() + ": ", 0), 0u);

    auto const text = m_folder.getChildFile("notes.wav");
    ASSERT_TRUE(text.replaceWithText("not audio"));
    EXPECT_FALSE(m_playback.load(text));

    // Files whose sizes make JUCE's reader allocate gigabytes or spin are refused first.
    for (auto const& [name, bytes] : { std::pair { "huge-smpl.wav", testing_support::wav_bytes::hugeSamplerChunk() },
                                       std::pair { "spin.wav", testing_support::wav_bytes::labelListPastTheEnd() } })
    {
        SCOPED_TRACE(name);
        // Drops the errors of the earlier loads, so that exactly one refusal can be expected for
        // this file.
        log.clear();
        auto const hostile = testing_support::wav_bytes::write(m_folder.getChildFile(name), bytes);
        // Starts as true so that the check below passes only if load really ran and returned
        // false.
        bool loaded = true;
        ASSERT_TRUE(testing_support::finishesWithin(5000, [&] { loaded = m_playback.load(hostile); }));
        EXPECT_FALSE(loaded);
        auto const refusals = log.texts(spdlog::level::err);
        ASSERT_EQ(refusals.size(), 1u);
        EXPECT_NE(refusals[0].find(" claims "), std::string::npos) << refusals[0];
    }

    // After four failed loads the earlier file is still the current one, attached once and still
    // sounding.
    EXPECT_EQ(m_playback.getFile(), m_folder.getChildFile("b.wav"));
    EXPECT_EQ(attachments(), 1);
    renderBlock();
    EXPECT_NEAR(renderBlock(), 0.5f, 1e-3f);
}

TEST_F(PlaybackTest, NothingHappensWithoutARunningEngine)
{
    // TearDown releases the engine again, so releaseResources is called twice in this test.
    m_engine.releaseResources();
    EXPECT_FALSE(m_playback.load(m_folder.getChildFile("a.wav")));
    EXPECT_EQ(attachments(), 0);
}
} // namespace
