/*
 * Checks what choosing, editing and renaming files in the audio and pattern explorers does to
 * playback and to the arranger's pattern, and which files they refuse to delete. The recordings
 * fixture pulls blocks from the engine by hand: setFile() starts a recording, sounding() renders
 * until it is heard, and the peak tells which file plays, as the files differ in level. The
 * pattern fixture follows activePattern() while the browser acts on it. Both fixtures point the
 * folder setting at a temporary home before the browser is built, so the order of their members
 * matters.
 */
#include "vantelo/ui/browsers/AudioTreeComponent.h"
#include "vantelo/ui/browsers/PatternTreeComponent.h"

#include "vantelo/arranger/ChordSeeker.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/audio/PlaybackAudioSource.h"
#include "vantelo/music/Chord.h"
#include "vantelo/music/Pattern.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

#include "support/LogCapture.h"
#include "support/TempHome.h"
#include "support/arranger/PresetFiles.h"
#include "support/arranger/SimpleArranger.h"
#include "support/audio/ProtectedAudio.h"
#include "support/ui/RecordingExplorerHost.h"

#include <gtest/gtest.h>

namespace
{
namespace audio_pattern_browsers_test
{
using vantelo::AudioEngine;
using vantelo::Pattern;
using vantelo::PlaybackAudioSource;
using vantelo::ui::AudioTreeComponent;
using vantelo::ui::PatternTreeComponent;
namespace Id = vantelo::Settings::Id;

// Shared by prepareToPlay() and the peak reading in block(), which must agree on the number of
// samples.
constexpr int BLOCK = 256;

/** The real arranger, an audio engine prepared at 48 kHz, the playback source and the
    audio folder with A.wav (0.25 at 44.1 kHz) and B.wav (0.5 at 48 kHz). */
class RecordingsBrowserTest : public ::testing::Test
{
protected:
    RecordingsBrowserTest()
    {
        m_audio.createDirectory();
        // Both files last one second. Their levels, 0.25 and 0.5, identify them in the output, and
        // their rates make A pass through the resampler while B already matches the engine.
        testing_support::writeWav(m_a, 44100, 0.25f, 44100.0);
        testing_support::writeWav(m_b, 48000, 0.5f);
        // Has to come before a file is chosen: setFile() on an engine that is not prepared logs an
        // error and plays nothing new.
        m_engine.prepareToPlay(BLOCK, 48000.0);
        m_browser.initialise();
    }
    ~RecordingsBrowserTest() override
    {
        // Runs before the members go: the playback source loses its parent first, then the engine
        // releases its resources. m_playback is declared after m_engine and so is destroyed before
        // it.
        m_playback.setAudioParent(nullptr, -1);
        m_engine.releaseResources();
    }

    /** The master's left-channel peak over one block. */
    float block()
    {
        m_engine.createNextAudioBlock(nullptr);
        return m_engine.getOutputBuffer().getMagnitude(0, 0, BLOCK);
    }
    /** The peak a few blocks after the first non-silent one (the read-ahead fills first,
        and the resampler rings at the onset). */
    float sounding()
    {
        // Bounds the wait: 200 blocks of 256 samples are 51200 samples, about 1.07 seconds at 48
        // kHz. If nothing is heard by then the result is 0, which fails the level check instead of
        // hanging.
        for (int n = 0; n < 200; ++n)
            if (block() > 0.0f)
            {
                // Three blocks after the first audible one are thrown away and the next is
                // measured, so the peak returned is that of the fifth audible block.
                for (int settle = 0; settle < 3; ++settle)
                    block();
                return block();
            }
        return 0.0f;
    }
    bool protectedAndShown(juce::File const& file)
    {
        // Starts empty on each call, so a match means that this canDelete() filled it in. The
        // result is false as soon as one of the three conditions fails, so a false does not tell
        // which.
        juce::String reason;
        return !m_browser.canDelete(file, reason)
               && reason == "You may not delete the recorging that is currently playing"
               && m_browser.m_filter.isSelected(file);
    }

    testing_support::SimpleArranger m_arranger;
    testing_support::TempHome m_home;
    juce::File m_audio = m_home.folder().getChildFile("audio");
    // Members are built in order of declaration: the home gives the folder, the folder gives the
    // setting's value, and m_browser comes last, when the setting already names the test folder.
    vantelo::Settings::AutoReinstate m_directory { Id::audio_directory, m_audio.getFullPathName() };
    juce::File m_a = m_audio.getChildFile("A.wav"), m_b = m_audio.getChildFile("B.wav");
    AudioEngine m_engine;
    PlaybackAudioSource m_playback;
    testing_support::RecordingExplorerHost m_host;
    AudioTreeComponent m_browser;
};

TEST_F(RecordingsBrowserTest, EachChoicePlaysFromTheStart)
{
    EXPECT_EQ(m_browser.getName(), "Audio Explorer");
    EXPECT_EQ(m_browser.fileTypeName(true, true), "Recording");
    EXPECT_EQ(m_browser.fileTypeName(false, false), "audio");
    m_browser.newFile(m_audio);
    EXPECT_EQ(m_host.take(), std::vector<std::string>({ "newRecording audio 0" }));

    m_browser.setFile(m_a, false);
    EXPECT_NEAR(sounding(), 0.25f, 2e-3f) << "44.1 kHz resampled to the engine's 48 kHz keeps its level";
    EXPECT_TRUE(protectedAndShown(m_a));
    for (int round = 0; round < 2; ++round)
    {
        m_browser.setFile(m_b, false); // B, then B again: the old reader goes while nothing plays it
        // No block is rendered between setFile() and this check, so the position must be exactly
        // 0. In the second round B had already been playing, which shows that choosing the same
        // file again starts it over.
        EXPECT_EQ(m_playback.elapsedMilliseconds(), 0.0) << round;
        EXPECT_EQ(m_playback.transport().getCurrentPosition(), 0.0) << round;
        EXPECT_NEAR(sounding(), 0.5f, 2e-3f) << round;
        EXPECT_TRUE(protectedAndShown(m_b));
        EXPECT_FALSE(protectedAndShown(m_a));
    }
}

TEST_F(RecordingsBrowserTest, AFailedChoiceKeepsThePlayingRecording)
{
    m_browser.setFile(m_a, false);
    // Makes sure that A is heard before the failures start, or "A still plays" would prove
    // nothing.
    ASSERT_NEAR(sounding(), 0.25f, 2e-3f);

    // Carries the .wav extension but no audio, so the failure comes from its contents and not from
    // its name or absence.
    auto const text = m_audio.getChildFile("Notes.wav");
    text.replaceWithText("not audio at all");
    struct Case
    {
        char const* what;
        juce::File file;
        bool engineReady;
        char const* log;
    };
    // Last: releasing the engine releases the playback source's reader too.
    for (auto const& c : { Case { "missing file", m_audio.getChildFile("Gone.wav"), true, "Failed to read file" },
                           Case { "not audio", text, true, "Failed to read file" },
                           Case { "engine not initialised", m_b, false,
                                  "Cannot playback without the Audio Engine has been initialised" } })
    {
        // Taken down before the choice, so that setFile() itself meets the unprepared engine.
        if (!c.engineReady)
            m_engine.releaseResources();
        testing_support::LogCapture log;
        m_browser.setFile(c.file, false);
        bool logged = false;
        // One error line with the expected beginning is enough; other lines, and the rest of the
        // text, are ignored.
        for (auto const& line : log.texts(spdlog::level::err))
            logged = logged || juce::String(line).startsWith(c.log);
        EXPECT_TRUE(logged) << c.what;
        // Not required once the engine is released, since A no longer has a reader then. The check
        // of getFile() below holds in all three cases.
        EXPECT_TRUE(protectedAndShown(m_a) || !c.engineReady) << c.what;
        EXPECT_EQ(m_playback.getFile(), m_a) << c.what;
        if (!c.engineReady)
            m_engine.prepareToPlay(BLOCK, 48000.0);
        else
            EXPECT_NEAR(sounding(), 0.25f, 2e-3f) << c.what << ": A still plays";
    }
}

TEST_F(RecordingsBrowserTest, AProtectedRecordingPlays)
{
    // Stays in scope while the protected file is written and while it is played.
    testing_support::TestContentKeys keys;
    auto const locked = m_audio.getChildFile("Locked.wav");
    testing_support::writeProtectedWav(locked, 48000, 0.75f);
    m_browser.setFile(m_a, false);
    ASSERT_NEAR(sounding(), 0.25f, 2e-3f);
    m_browser.setFile(locked, false);
    // 0.75 differs from the level of A, so the sound heard is that of the protected file.
    EXPECT_NEAR(sounding(), 0.75f, 2e-3f);
    EXPECT_TRUE(protectedAndShown(locked));
    EXPECT_FALSE(protectedAndShown(m_a));
}

TEST_F(RecordingsBrowserTest, AChoiceStopsThePlayingArranger)
{
    auto& arranger = m_arranger.arranger();
    ASSERT_TRUE(arranger.play());
    ASSERT_TRUE(arranger.isPlaying());
    // No audio block is rendered here, so the arranger is stopped by the choice itself.
    m_browser.setFile(m_b, false);
    EXPECT_FALSE(arranger.isPlaying());
    EXPECT_TRUE(protectedAndShown(m_b));
}

//==============================================================================
/** The patterns folder with C.json (key C, C major in slot 0) and the chord seeker. */
class PatternBrowserTest : public ::testing::Test
{
protected:
    PatternBrowserTest()
    {
        m_patterns.createDirectory();
        // Key numbers 24 and 28 leave 0 and 4 when divided by 12, the pitch classes of C and E.
        m_c = write("C", 24);
        m_e = write("E", 28);
        m_browser.initialise();
    }
    // m_keyAdapt is static and outlives the fixture, so the value saved before the test is put
    // back for the tests that follow.
    ~PatternBrowserTest() override { Pattern::m_keyAdapt = m_keyAdapt; }

    juce::File write(juce::String const& name, int key)
    {
        Pattern p;
        p.m_key = vantelo::Note(key);
        vantelo::Chord chord;
        // The chord is parsed from the key's own name, so its root equals the key and a later
        // shift of both can be compared with one value.
        EXPECT_TRUE(chord.parse(vantelo::Note(key).toString()));
        p.setSlot(0, &chord);
        auto const file = m_patterns.getChildFile(name + ".json");
        EXPECT_TRUE(p.write(file));
        return file;
    }
    std::shared_ptr<Pattern> active() { return PatternTreeComponent::activePattern(); }

    testing_support::SimpleArranger m_arranger;
    testing_support::TempHome m_home;
    juce::File m_patterns = m_home.folder().getChildFile("patterns");
    vantelo::Settings::AutoReinstate m_directory { Id::patterns_directory, m_patterns.getFullPathName() };
    bool const m_keyAdapt = Pattern::m_keyAdapt;
    // Makes a chord seeker only if none exists yet; otherwise the pointer stays null and the
    // existing instance serves.
    std::unique_ptr<vantelo::ChordSeeker> m_seeker =
        vantelo::ChordSeeker::instance() == nullptr ? std::make_unique<vantelo::ChordSeeker>() : nullptr;
    testing_support::RecordingExplorerHost m_host;
    PatternTreeComponent m_browser;
    juce::File m_c, m_e;
};

TEST_F(PatternBrowserTest, KeyAdaptation)
{
    struct Case
    {
        bool activeInE, adapt;
        bool inE; // the pattern set is in E, else in C
    };
    // Three cases: with E active and adaptation on, C is moved to E; with adaptation off it stays
    // in C; with no active pattern there is no key to adapt to, so it stays in C as well.
    for (auto const& c : { Case { true, true, true }, Case { true, false, false }, Case { false, true, false } })
    {
        // Drops the pattern of the case before, so that E is set with nothing active. The value of
        // m_keyAdapt left from that case then has no effect on it, as the third case shows.
        m_arranger.arranger().setPattern(nullptr);
        if (c.activeInE)
            m_browser.setFile(m_e, false);
        Pattern::m_keyAdapt = c.adapt;
        m_browser.setFile(m_c, false);
        ASSERT_NE(active(), nullptr);
        // The pattern belongs to C.json even when its key has been moved to E.
        EXPECT_EQ(active()->m_file, m_c);
        auto const key = vantelo::Note(c.inE ? 28 : 24).pitchClass();
        EXPECT_EQ(active()->m_key.pitchClass(), key) << c.activeInE << c.adapt;
        EXPECT_EQ(active()->slot(0)->m_root.pitchClass(), key) << "the chords move with the key";
    }

    // Kept as a pointer: the check below asks for the very same object, not for an equal pattern.
    auto const before = active();
    m_browser.setFile(m_patterns.getChildFile("Gone.json"), false);
    EXPECT_EQ(active(), before) << "an unreadable pattern is not set";
}

TEST_F(PatternBrowserTest, EditDeleteAndRename)
{
    m_browser.setFile(m_c, false);
    auto const first = active();
    juce::String reason;
    EXPECT_FALSE(m_browser.canDelete(m_c, reason));
    EXPECT_EQ(reason, "You may not delete the active pattern");
    EXPECT_TRUE(m_browser.canDelete(m_e, reason));
    EXPECT_TRUE(m_browser.m_filter.isSelected(m_c));

    // Cancel keeps the active pattern; OK on the active one sets the edited pattern; OK on another does not.
    m_host.m_onEditPattern = [](std::shared_ptr<Pattern> const& p) { p->m_key = vantelo::Note(31); };
    // An answer of 0 cancels the dialog and 1 accepts it.
    m_host.m_patternAnswer = 0;
    m_browser.editFile(m_c);
    EXPECT_EQ(active(), first);
    m_host.m_patternAnswer = 1;
    m_browser.editFile(m_e);
    EXPECT_EQ(active(), first);
    m_browser.editFile(m_c);
    // Accepting the edit puts another object in place of the old one, so the pointers must differ
    // before the new key, 31, is read.
    ASSERT_NE(active(), first);
    EXPECT_EQ(active()->m_key.m_number, 31);
    EXPECT_EQ(m_host.take(), std::vector<std::string>({ "editPattern", "editPattern", "editPattern" }));

    auto const renamed = m_patterns.getChildFile("Renamed.json");
    // The browser is only told of the rename; no file is moved here. News about E leaves the
    // active pattern's file alone, while the same news about C changes it.
    m_browser.onFileRenamed(m_e, renamed);
    EXPECT_EQ(active()->m_file, m_c);
    m_browser.onFileRenamed(m_c, renamed);
    EXPECT_EQ(active()->m_file, renamed);
    EXPECT_TRUE(m_browser.m_filter.isSelected(renamed));
    // Protection goes with the active pattern's file, so the old path may be deleted once the
    // pattern has its new one.
    EXPECT_TRUE(m_browser.canDelete(m_c, reason));
    m_browser.newFile(m_patterns);
    EXPECT_EQ(m_host.take(), std::vector<std::string>({ "newPattern patterns" }));
}
} // namespace audio_pattern_browsers_test
} // namespace
