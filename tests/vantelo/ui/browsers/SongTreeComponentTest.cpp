#include "vantelo/ui/browsers/SongTreeComponent.h"

#include "kormi/Deleter.h"
#include "kormi/InMemory.h"
#include "vantelo/ui/main/ConfirmFileOverwrite.h"
#include "vantelo/arranger/AudioRenderer.h"
#include "vantelo/arranger/Banks.h"
#include "vantelo/arranger/Song.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/plugins/SFInstrument.h"
#include "vantelo/style/SectionNames.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/progress/RenderComponents.h"

#include "support/FakeProgressFront.h"
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/XServer.h"
#include "support/arranger/BankFolders.h"
#include "support/arranger/StyleBuilder.h"
#include "support/audio/FakeAudioDeviceType.h"
#include "support/audio/SineSoundfont.h"
#include "support/ui/BrowserDriver.h"
#include "support/ui/RecordingExplorerHost.h"
#include "support/ui/RecordingSongEditor.h"

#include <gtest/gtest.h>

namespace
{
namespace song_browser_test
{
using vantelo::Arranger;
using vantelo::AudioEngine;
using vantelo::AudioRenderer;
using vantelo::Resource;
using vantelo::Song;
using vantelo::ui::IExplorerHost;
using vantelo::ui::RenderInstructionsComponent;
using vantelo::ui::SongTreeComponent;
namespace Id = vantelo::Settings::Id;

/** Counts the arranger's stops and starts. */
struct Transport : Arranger::Listener
{
    void onPlay() override { ++plays; }
    void onStop() override { ++stops; }
    int plays = 0, stops = 0;
};

/*  The songs of a performer's home: a style "Test" whose one track plays a C-E-G bar
    through a SoundFont instrument on the test kit's sine font, songs that use it in the
    songs folder, a bank whose slot 2 names "My Song.yaml", the real arranger and audio
    engine (with a fake open device when asked), the preload slot, a progress front that
    records its windows, the main window's and the song editor's stand-ins, and the
    browser. The calling thread is the message thread.
*/
struct SongStudio
{
    explicit SongStudio(bool withDevice)
    {
        juce::MessageManager::getInstance();
        SongTreeComponent::m_deviceSettleSeconds = 0.0; // the fake device has nothing to settle
        m_arranger->addListener(&m_transport);
        EXPECT_TRUE(testing_support::writeSineSoundfont(m_font));
        if (withDevice)
        {
            m_engine->deviceManager().addAudioDeviceType(std::make_unique<testing_support::FakeAudioDeviceType>(
                "Fake", juce::StringArray { "Out" }, true, 0, 2));
            m_engine->initialise();
            EXPECT_TRUE(m_engine->isInitialised());
        }
        m_arranger->initialise();

        m_builder.section("Main A", vantelo::SectionNames::KIND_MAIN, 1);
        auto& track = m_builder.track("Piano");
        for (int key : { 60, 64, 67 })
            m_builder.note(track, 0, m_builder.barTicks() - 48, key, 100);
        m_style = m_builder.build();
        m_style->m_file = m_folders.m_styles.getChildFile("Test.mid");
        EXPECT_TRUE(m_style->write(m_style->m_file));
        m_instrument = mtd::make_shared<vantelo::SFInstrument>();
        m_instrument->set(&m_font, 0, 0);
        track.setInstrument(m_instrument, true);
        EXPECT_TRUE(m_arranger->setStyle(m_style, m_style->m_sections.front()));

        m_songs.createDirectory();
        m_audio.createDirectory();
        m_mySong = song("My Song", "C(4), F(4), G(4), C(4)");
        m_other = song("Other", "G(4)");
        m_folders.bankWith("Bank 1", 2, Resource::Song, "/My Song.yaml");
        m_banks = std::make_unique<vantelo::Banks>();
        m_browser.initialise();
    }

    ~SongStudio()
    {
        SongTreeComponent::m_deviceSettleSeconds = 2.0;
        vantelo::setOverwriteQuestion(nullptr);
        if (m_arranger->isPlaying())
            m_arranger->stop();
        m_arranger->removeListener(&m_transport);
        m_arranger.reset();
        m_engine->releaseResources();
        m_engine.reset();
        testing_support::pumpMessages(1);
    }

    juce::File song(juce::String const& name, juce::String const& chords) const
    {
        auto const file = m_songs.getChildFile(name + ".yaml");
        EXPECT_TRUE(file.replaceWithText(
            "song:\n  tempo: 120\n  style: [/Test, Main A]\n  segments: [a]\na:\n  chords: [" + chords + "]\n"));
        return file;
    }

    Song* running() const { return dynamic_cast<Song*>(m_arranger->m_spInstructions.get()); }
    juce::String activeMemory() const { return testing_support::BankFolders::activeMemoryPath(*m_banks); }

    testing_support::LogCapture m_log;
    testing_support::BankFolders m_folders;
    juce::File m_songs = m_folders.m_home.folder().getChildFile("songs");
    juce::File m_audio = m_folders.m_home.folder().getChildFile("audio");
    juce::File m_font = m_folders.m_home.folder().getChildFile("fonts/sine.sf2");
    vantelo::Settings::AutoReinstate m_songsDirectory { Id::songs_directory, m_songs.getFullPathName() };
    vantelo::Settings::AutoReinstate m_audioDirectory { Id::audio_directory, m_audio.getFullPathName() };
    vantelo::Settings::AutoReinstate m_format { Id::recordings_audio_format, ".wav" };
    vantelo::Settings::AutoReinstate m_device {
        AudioEngine::kOptionState,
        "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Out\" audioDeviceRate=\"44100\"/>"
    };
    std::unique_ptr<AudioEngine> m_engine = std::make_unique<AudioEngine>();
    std::unique_ptr<Arranger> m_arranger = std::make_unique<Arranger>();
    testing_support::StyleBuilder m_builder;
    std::shared_ptr<vantelo::Style> m_style;
    std::shared_ptr<vantelo::SFInstrument> m_instrument;
    juce::File m_mySong, m_other;
    std::unique_ptr<vantelo::Banks> m_banks;
    kormi::InMemory m_slot;
    testing_support::FakeProgressFront m_front;
    testing_support::RecordingExplorerHost m_host;
    testing_support::RecordingSongEditor m_editor;
    Transport m_transport;
    SongTreeComponent m_browser;
};

/** The stops, starts and the running song after a load with each page in front, from a
    stopped arranger or one playing its style. */
TEST(SongBrowser, ALoadStartsTheSongOnlyWithTheArrangerPageInFront)
{
    struct Case
    {
        IExplorerHost::Page page;
        bool playing;
        int stops, plays;
        bool songRuns;
    };
    using P = IExplorerHost::Page;
    for (auto const& c : { Case { P::Arranger, true, 1, 1, true }, Case { P::Arranger, false, 0, 1, true },
                           Case { P::SongEditor, true, 0, 0, false }, Case { P::SongEditor, false, 0, 0, false },
                           Case { P::StyleEditor, false, 0, 0, false } })
    {
        SCOPED_TRACE(::testing::Message() << "page " << (int) c.page << (c.playing ? " playing" : " stopped"));
        SongStudio studio(false);
        studio.m_host.m_frontPage = c.page;
        if (c.playing)
        {
            ASSERT_TRUE(studio.m_arranger->play());
        }
        studio.m_transport.plays = 0;
        studio.m_transport.stops = 0;

        studio.m_browser.setFile(studio.m_mySong, false);
        EXPECT_EQ(studio.m_editor.take(), std::vector<std::string> { "setFile My Song.yaml" });
        EXPECT_EQ(studio.activeMemory(), "/My Song.yaml");
        EXPECT_EQ(studio.m_transport.stops, c.stops);
        EXPECT_EQ(studio.m_transport.plays, c.plays);
        EXPECT_EQ(studio.m_arranger->isPlaying(), c.playing || c.songRuns);
        auto* running = studio.running();
        EXPECT_EQ(running != nullptr && running->m_path == studio.m_mySong.getFullPathName(), c.songRuns);
    }
}

/** The editor's save question: a cancel loads nothing, a no or a save loads; a song that does not parse changes nothing. */
TEST(SongBrowser, TheSaveQuestionAndABrokenSong)
{
    SongStudio studio(false);
    studio.m_editor.m_unsaved = true;
    studio.m_editor.m_saveAnswer = -1;
    studio.m_browser.setFile(studio.m_mySong, false);
    EXPECT_EQ(studio.m_editor.take(), std::vector<std::string> { "promptForSave" });
    EXPECT_EQ(studio.running(), nullptr);
    EXPECT_EQ(studio.activeMemory(), "none");

    studio.m_editor.m_saveAnswer = 0;
    studio.m_browser.setFile(studio.m_mySong, false);
    EXPECT_EQ(studio.m_editor.take(), (std::vector<std::string> { "promptForSave", "setFile My Song.yaml" }));
    ASSERT_NE(studio.running(), nullptr);
    auto* before = studio.running();

    studio.m_editor.m_unsaved = false;
    auto const broken = studio.m_songs.getChildFile("Broken.yaml");
    ASSERT_TRUE(broken.replaceWithText("song: [unclosed"));
    for (bool preload : { true, false })
    {
        studio.m_browser.setFile(broken, preload);
        EXPECT_TRUE(studio.m_editor.take().empty()) << preload;
        EXPECT_EQ(studio.running(), before) << preload;
        EXPECT_EQ(studio.activeMemory(), "/My Song.yaml") << preload;
        EXPECT_TRUE(studio.m_slot.isEmpty()) << preload;
    }
    auto const texts = studio.m_log.texts(spdlog::level::critical);
    auto const said = "Failed to parse " + broken.getFullPathName().toStdString();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [&](std::string const& t) { return t.rfind(said, 0) == 0; }), 2)
        << "one parser record for each attempt";
}

/*  A preload parses into the slot and touches nothing else; the next load of that file
    plays the very song held and empties the slot; a second load parses again.
*/
TEST(SongBrowser, APreloadParsesOnce)
{
    SongStudio studio(false);
    studio.m_browser.setFile(studio.m_mySong, true);
    auto* holder = dynamic_cast<kormi::InMemory::Object<Song>*>(studio.m_slot.m_pObject.get());
    ASSERT_NE(holder, nullptr);
    auto* held = holder->m_spObject.get();
    EXPECT_TRUE(studio.m_editor.take().empty()) << "a preload leaves the editor alone";
    EXPECT_EQ(studio.activeMemory(), "none");
    EXPECT_EQ(studio.running(), nullptr);

    studio.m_browser.setFile(studio.m_mySong, false);
    EXPECT_EQ(studio.running(), held) << "the held song, not a new parse";
    EXPECT_TRUE(studio.m_slot.isEmpty());

    studio.m_browser.setFile(studio.m_mySong, false);
    ASSERT_NE(studio.running(), nullptr);
    EXPECT_NE(studio.running(), held) << "parsed again";

    // A preload of another file replaces the held one, which the first file's load does not take.
    studio.m_browser.setFile(studio.m_other, true);
    studio.m_browser.setFile(studio.m_mySong, false);
    EXPECT_FALSE(studio.m_slot.isEmpty());
    EXPECT_EQ(studio.running()->m_path, studio.m_mySong.getFullPathName());
}

/*  The open song is highlighted while the arranger holds a song, cannot be deleted and
    is followed through a rename (paths compared without regard to case); "Edit" and
    "New" go to the song editor.
*/
TEST(SongBrowser, TheEditedSongIsHighlightedKeptAndFollowed)
{
    SongStudio studio(false);
    auto& filter = studio.m_browser.fileFilter();
    juce::String reason;
    EXPECT_TRUE(studio.m_browser.canDelete(studio.m_mySong, reason)) << "no file open";
    studio.m_host.m_frontPage = IExplorerHost::Page::Arranger;
    studio.m_browser.setFile(studio.m_other, false);
    studio.m_editor.take();
    studio.m_editor.m_file = juce::File();
    EXPECT_FALSE(filter.isSelected(studio.m_other)) << "no file open in the editor: nothing highlighted";

    studio.m_editor.m_file = juce::File(studio.m_mySong.getFullPathName().toUpperCase());
    EXPECT_TRUE(filter.isSelected(studio.m_mySong));
    EXPECT_FALSE(filter.isSelected(studio.m_other));
    EXPECT_FALSE(filter.isSelected(studio.m_songs));
    EXPECT_FALSE(studio.m_browser.canDelete(studio.m_mySong, reason));
    EXPECT_EQ(reason, "You may not delete the active song");
    EXPECT_TRUE(studio.m_browser.canDelete(studio.m_other, reason));
    studio.m_arranger->stop();
    studio.m_arranger->setInstructions(nullptr);
    EXPECT_FALSE(filter.isSelected(studio.m_mySong)) << "the arranger holds no song";

    auto const renamed = studio.m_songs.getChildFile("Renamed.yaml");
    studio.m_browser.onFileRenamed(studio.m_other, studio.m_songs.getChildFile("x.yaml"));
    EXPECT_TRUE(studio.m_editor.take().empty()) << "another song: the editor is left alone";
    studio.m_browser.onFileRenamed(studio.m_mySong, renamed);
    EXPECT_EQ(studio.m_editor.take(), std::vector<std::string> { "setFile Renamed.yaml" });

    studio.m_browser.editFile(studio.m_other);
    EXPECT_EQ(studio.m_editor.take(), (std::vector<std::string> { "setFile Other.yaml", "select" }));
    studio.m_editor.m_unsaved = true;
    studio.m_editor.m_saveAnswer = -1;
    studio.m_browser.editFile(studio.m_mySong);
    EXPECT_EQ(studio.m_editor.take(), std::vector<std::string> { "promptForSave" }) << "cancelled: nothing opens";
    studio.m_browser.newFile(studio.m_songs);
    EXPECT_EQ(studio.m_editor.take(), std::vector<std::string> { "newSong songs" });
}

/** The "Render..." item of a row's menu (files and folders alike), by device and playing state. */
TEST(SongBrowser, TheRenderItemNeedsAnOpenDeviceAndSilence)
{
    auto renderItem = [](SongStudio& studio, juce::File const& file) {
        auto menu = studio.m_browser.createMenu(file);
        EXPECT_NE(menu, nullptr);
        juce::PopupMenu::Item last;
        bool separatorBefore = false, previousWasSeparator = false;
        for (juce::PopupMenu::MenuItemIterator it(*menu); it.next();)
        {
            separatorBefore = previousWasSeparator;
            previousWasSeparator = it.getItem().isSeparator;
            last = it.getItem();
        }
        EXPECT_TRUE(separatorBefore);
        EXPECT_EQ(last.text, "Render...");
        return last;
    };
    {
        SongStudio studio(false);
        EXPECT_FALSE(renderItem(studio, studio.m_mySong).isEnabled) << "no device";
    }
    SongStudio studio(true);
    EXPECT_TRUE(renderItem(studio, studio.m_mySong).isEnabled);
    EXPECT_TRUE(renderItem(studio, studio.m_songs).isEnabled) << "a folder's menu has it too";
    ASSERT_TRUE(studio.m_arranger->play());
    EXPECT_FALSE(renderItem(studio, studio.m_mySong).isEnabled) << "the arranger plays";
    studio.m_arranger->stop();
}

/** What an action run inside a desktop window sees: the render window now modal, or null. */
RenderInstructionsComponent* openRenderWindow()
{
    auto* host = dynamic_cast<kormi::ui::ModalWindow::Parent*>(juce::Component::getCurrentlyModalComponent());
    return host != nullptr ? dynamic_cast<RenderInstructionsComponent*>(host->m_pWindow) : nullptr;
}

/** The rate and frame count of a rendered file, its format's name; empty name when unreadable. */
struct ReadBack
{
    juce::String format;
    double rate = 0.0;
    juce::int64 frames = 0;
    float peak = 0.0f;
};

ReadBack readBack(juce::File const& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        return {};
    ReadBack result { reader->getFormatName(), reader->sampleRate, reader->lengthInSamples };
    juce::Range<float> range;
    reader->readMaxLevels(0, reader->lengthInSamples, &range, 1);
    result.peak = std::max(std::abs(range.getStart()), std::abs(range.getEnd()));
    return result;
}

/*  The render from the song row's "Render...": the window on the song's name in the
    audio folder, FLAC at 44100 Hz chosen, OK; the progress window runs the task and
    closes; the file reads back as FLAC at 44100 Hz with the song heard, and the device
    is open again. A cancel from the progress window leaves no file and no message; an
    unwritable target and a render asked for during another are refused with a box.
*/
TEST(SongRender, FromTheMenuItemToTheFile)
{
    testing_support::withDesktopWindows([] {
        SongStudio studio(true);
        auto choose = [&studio](juce::File const& song) {
            auto const item = [&] {
                auto menu = studio.m_browser.createMenu(song);
                juce::PopupMenu::Item last;
                for (juce::PopupMenu::MenuItemIterator it(*menu); it.next();)
                    last = it.getItem();
                return last;
            }();
            EXPECT_TRUE(item.isEnabled);
            item.action();
            return openRenderWindow();
        };

        auto* window = choose(studio.m_mySong);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getName(), "Render Song");
        EXPECT_EQ(window->m_file.getText(), studio.m_audio.getChildFile("My Song.wav").getFullPathName());
        EXPECT_EQ(window->m_rate.m_sampleRate, 44100.0) << "the open device's rate";
        window->m_format.m_onResult(2); // FLAC
        window->m_rate.m_onResult(48000);
        auto const flac = studio.m_audio.getChildFile("My Song.flac");
        EXPECT_EQ(window->m_file.getText(), flac.getFullPathName());
        window->m_ok.triggerClick();
        ASSERT_TRUE(testing_support::pumpUntil(
            [&] { return studio.m_front.m_shown.size() == 1 && openRenderWindow() == nullptr; }, 5000));
        EXPECT_EQ(studio.m_front.m_shown[0].title, "Rendering Song...");
        EXPECT_TRUE(studio.m_front.m_shown[0].canCancel);
        EXPECT_FALSE(studio.m_front.m_shown[0].progress.m_values.empty()) << "the task reported progress";
        EXPECT_EQ(testing_support::BrowserDriver::openBox(), nullptr) << "no message after a good render";
        auto const written = readBack(flac);
        EXPECT_EQ(written.format, "FLAC file");
        EXPECT_EQ(written.rate, 48000.0);
        EXPECT_GT(written.frames, 48000 * 4) << "four bars at 120 bpm";
        EXPECT_GT(written.peak, 0.01f) << "the chords are heard";
        EXPECT_TRUE(studio.m_engine->isInitialised()) << "the device is open again";
        EXPECT_FALSE(AudioRenderer::m_currentlyRendering);

        // Cancel from the progress window: no file, no message.
        studio.m_front.m_cancelAfter = 3;
        window = choose(studio.m_mySong);
        ASSERT_NE(window, nullptr);
        window->m_ok.triggerClick();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return studio.m_front.m_shown.size() == 2; }, 5000));
        testing_support::pumpMessages(50);
        EXPECT_FALSE(studio.m_audio.getChildFile("My Song.wav").exists());
        EXPECT_EQ(testing_support::BrowserDriver::openBox(), nullptr);
        studio.m_front.m_cancelAfter = -1;

        // A target whose folder is a file: the box names the file.
        auto const blocker = studio.m_audio.getChildFile("blocker");
        ASSERT_TRUE(blocker.replaceWithText("x"));
        auto const target = blocker.getChildFile("out.wav");
        window = choose(studio.m_mySong);
        ASSERT_NE(window, nullptr);
        window->m_file.setText(target.getFullPathName(), false);
        window->m_ok.triggerClick();
        EXPECT_EQ(testing_support::BrowserDriver::answerBox(1, 5000),
                  "Error|Failed to render the song into " + target.getFullPathName());
        EXPECT_FALSE(AudioRenderer::m_currentlyRendering);

        // A render while one runs is refused, before any window opens.
        AudioRenderer::m_currentlyRendering = true;
        EXPECT_EQ(choose(studio.m_mySong), nullptr);
        EXPECT_EQ(testing_support::BrowserDriver::answerBox(),
                  "Render Song|A song is being rendered. Please wait until it has finished.");
        AudioRenderer::m_currentlyRendering = false;

        // A folder does not parse as a song: no window, only the parser's record.
        EXPECT_EQ(choose(studio.m_songs), nullptr);
        EXPECT_EQ(studio.m_front.m_shown.size(), 3u);
    });
}
} // namespace song_browser_test
} // namespace
