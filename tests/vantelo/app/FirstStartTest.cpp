/*
 * Runs the start-up chain from the settings step to the finishing step inside a temporary home and
 * checks what a user would find afterwards. The fixture lays out a resources folder, opens a
 * settings manager and hands out a chain whose progress front and message sink record into
 * members, so the tests read results from those members once the chain has run. A test calls
 * openStartSettings() before chain(), because the chain borrows the manager's properties. Without
 * a catalogue the chain ends inside Chain::run; with one it stops at the download window and goes
 * on when that is closed.
 */
#include "vantelo/app/LocalContent.h"
#include "vantelo/app/StartupChain.h"

#include "../resources/ResourceFixture.h"
#include "support/BuildPaths.h"
#include "support/FakeProgressFront.h"
#include "support/MessageLoop.h"
#include "support/TempHome.h"
#include "support/XServer.h"
#include "support/arranger/StyleBuilder.h"
#include "support/net/HttpServer.h"
#include "vantelo/engine/Lib.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/arranger/Banks.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/plugins/FluidSynth.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/plugins/SFInstrument.h"
#include "vantelo/settings/FreeKeys.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/progress/DownloadManager.h"

#include <gtest/gtest.h>

#include <optional>

namespace vantelo::testing
{
namespace
{
using startup::Chain;
using startup::LocalContent;
using ui::DownloadManager;

// Passed to the application's steps as the SoundFont to link to. It is a path of the machine and
// not of the temporary home, so the first test asserts that it exists before it relies on it.
constexpr char const* kTestSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

/*  A machine before its first start: an empty home and the resources a build carries
    (one factory style, its version, the first bank's source, the sampler's factory
    library and its bundle).
    The chain runs with the application's own content steps; the finishing step builds
    the engines as the main initialisation does. Message boxes are recorded, not shown.
*/
class FirstStartTest : public ::testing::Test
{
protected:
    // Member initialisers have already set VANTELO_RESOURCES_DIR to m_resources when this runs;
    // here the folder gets its content. A failed ASSERT in SetUp() makes GoogleTest skip the test
    // body, so a half-built resources folder is not tested, while TearDown() still runs.
    void SetUp() override
    {
        auto const content = m_resources.getChildFile("Content");
        auto const styles = content.getChildFile("styles/factory");
        ASSERT_TRUE(styles.createDirectory().wasOk());
        testing_support::OneMainStyle style;
        ASSERT_TRUE(style.builder.build()->write(styles.getChildFile("Test Beat.sty")));
        ASSERT_TRUE(styles.getChildFile("version.txt").replaceWithText("1.0.0.0"));
        // The second memory gives no tempo, so that the default can be checked: the first must
        // read back as 90 and the second as 120. A voice is a pair of bank and program, so [0, 48]
        // is program 48 of bank 0.
        ASSERT_TRUE(content.getChildFile("first-bank.json").replaceWithText(R"({ "name": "First Bank", "memories": [
            { "name": "Piano", "style": "factory/Test Beat.sty", "tempo": 90, "voices": { "Right 1": [0, 0] } },
            { "name": "Strings", "style": "factory/Test Beat.sty", "voices": { "Right 1": [0, 48] } } ] })"));
        // The sampler's factory library the build made.
        ASSERT_TRUE(content.getChildFile("ombrix").createDirectory().wasOk());
        // The built files are linked rather than copied. In createSymbolicLink() the object is the
        // target and the argument is the link to create, so the links appear in the content folder
        // and point at the build's output.
        for (auto const* name : { "Factory.onzp", "version.txt" })
            ASSERT_TRUE(juce::File(testing_support::build::factoryLibraryFolder())
                            .getChildFile(name)
                            .createSymbolicLink(content.getChildFile("ombrix").getChildFile(name), true));
        ASSERT_TRUE(m_resources.getChildFile("VST3").createDirectory().wasOk());
        ASSERT_TRUE(juce::File(testing_support::build::ombrixVst3Bundle())
                        .createSymbolicLink(m_resources.getChildFile("VST3/ombrix.vst3"), true));

        // The sink captures this fixture, so TearDown() has to take it away before the fixture is
        // destroyed. Only titles are kept, which is enough for the tests to require that no box
        // came up.
        DownloadManager::setMessageSink(
            [this](juce::String const& title, juce::String const&, int, int) { m_messages.add(title); });
    }

    void TearDown() override
    {
        // The engines exist only if the finishing step built them, hence the check. They go down
        // before the settings are put back to their defaults, so they do not run on settings that
        // change under them.
        if (Highlander<lib>::instance() != nullptr)
            lib::shutdown();
        // Does nothing when the finishing step has already released the manager; it matters for
        // the tests that run chain(false).
        m_startSettings.reset();
        Settings::resetToDefaults();
        DownloadManager::setMessageSink(nullptr);
    }

    /** The opening steps of the main role: the start-up settings manager. No sound device is opened. */
    void openStartSettings(juce::String const& endpoint = {})
    {
        // A test may call this more than once to act out several starts in the same home. With an
        // empty endpoint the key is not written, which is how a start without a catalogue is set
        // up.
        Settings::resetToDefaults();
        m_startSettings = Settings::Manager::create();
        m_startSettings->setValue(AudioEngine::kOptionState, "null");
        if (endpoint.isNotEmpty())
            m_startSettings->getProperties().setValue(Settings::FreeKey::download_endpoint, endpoint);
    }

    // Needs openStartSettings() first, since m_startSettings is dereferenced here. With
    // buildEngines false the finishing step just records that it ran, which keeps the tests that
    // need no engines short.
    std::shared_ptr<Chain> chain(bool buildEngines)
    {
        auto c = std::make_shared<Chain>();
        // Nothing in the fixture creates this file, so the chain sees a home without the marker.
        c->marker = m_home.folder().getChildFile("no legacy marker");
        // Points into the manager owned by m_startSettings, so it is good only until that manager
        // is released. With buildEngines the finishing step does that as the chain's last act.
        c->settings = &m_startSettings->getProperties();
        Chain::useApplicationSteps(*c, m_front, juce::File(kTestSoundFont));
        // Assigned after useApplicationSteps(), so this finishing step stands whatever that call
        // put there. It records the flag before anything else, so m_finished has a value even if a
        // later line fails.
        c->finish = [this, buildEngines](bool downloadsShown) {
            m_finished = downloadsShown;
            if (!buildEngines)
                return;
            // The order counts: the settings are written out while their manager still exists,
            // then the manager is released, and only then are the engines initialised. A failed
            // ASSERT leaves just this lambda, so the test itself also checks that the engines
            // exist.
            ASSERT_TRUE(m_startSettings->save());
            m_startSettings.reset();
            lib::initialise(nullptr, m_ports);
        };
        return c;
    }

    juce::StringArray shownTitles() const
    {
        juce::StringArray titles;
        for (auto const& shown : m_front.m_shown)
            titles.add(shown.title);
        return titles;
    }

    // The home is declared first because the resources path and the environment variable are
    // computed from it. Members are destroyed in reverse order, so the variable's scope ends
    // before the home goes away.
    testing_support::TempHome m_home;
    juce::File m_resources = m_home.folder().getChildFile("res");
    ScopedEnv m_resourcesEnv { "VANTELO_RESOURCES_DIR", m_resources.getFullPathName() };
    testing_support::FakeProgressFront m_front;
    LoopbackMidiPorts m_ports;
    std::unique_ptr<Settings::Manager> m_startSettings;
    juce::StringArray m_messages;
    std::optional<bool> m_finished; // the finishing step ran, and whether the download manager was shown
};

/** The instrument of a strip as a SoundFont program: file, bank, program. */
std::optional<std::tuple<juce::File, int, int>> soundFontProgram(Track const* strip)
{
    // A missing strip, an empty one and one with another kind of instrument all come out as a null
    // pointer, since dynamic_cast passes null through. The caller then gets nullopt, which
    // compares unequal to any expected program instead of crashing.
    auto const* instrument =
        strip != nullptr ? dynamic_cast<SFInstrument const*>(strip->getInstrument().get()) : nullptr;
    if (instrument == nullptr)
        return std::nullopt;
    return std::tuple { juce::File(instrument->m_path), instrument->m_program.bank, instrument->m_program.program };
}

// No endpoint is set, so the chain installs from the resources and finishes before Chain::run
// returns; the checks follow directly, without pumping messages. This is the one test here that
// builds the engines, and it looks at the result through them.
TEST_F(FirstStartTest, WithoutACatalogueTheLocalContentIsInstalledAndTheBankPlays)
{
    ASSERT_TRUE(juce::File(kTestSoundFont).existsAsFile()) << "timgm6mb-soundfont (scripts/setup.sh)";
    openStartSettings();
    Chain::run(chain(true), 0);

    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.joinIntoString("|"); // no "Query Failed"
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ(shownTitles(), juce::StringArray { "Installing Content" });
    // The value false says two things: the finishing step ran, and the download window was not
    // shown. An empty optional would mean that the chain had not reached its end.
    ASSERT_EQ(m_finished, std::optional<bool>(false));
    ASSERT_NE(Highlander<lib>::instance(), nullptr);

    // The sampler imported its factory library into its own folders, its version last.
    auto const factory = ui::getOmbrixWorkingDirectory().getChildFile("Library/(0) Polvane Audio/(0) Factory");
    EXPECT_TRUE(factory.getChildFile("(1) Pianos/Grand Piano.oinst").existsAsFile());
    EXPECT_FALSE(DownloadManager::Descr(DownloadManager::Descr::SamplerLibrary).m_localVersion.isNone());

    // The GM SoundFont is listed, and its presets can be read.
    auto const link = LocalContent::soundFontLink();
    auto* plugins = PluginsManager::instance();
    ASSERT_NE(plugins, nullptr);
    bool listed = false;
    for (auto const& entry : plugins->m_soundfonts)
        listed = listed || entry.file == link;
    EXPECT_TRUE(listed);
    {
        FluidSynth node(link);
        ASSERT_TRUE(node.loadForListing());
        ASSERT_FALSE(node.info()->banks.empty());
        // General MIDI defines 128 melodic programs, so a complete first bank has that many
        // presets.
        EXPECT_EQ(node.info()->banks.front().presets.size(), 128u);
    }

    // The sampler's folder is where the first scan looks.
    auto const folders = Settings::Manager::instance()->getXmlValueWithDefault(Settings::Id::vst3_directories);
    ASSERT_NE(folders, nullptr);
    bool searched = false;
    // A VST3 plug-in is a folder on this platform, so the test asks for a directory. The fixture
    // put a link there, and isDirectory() follows it.
    for (auto* folder : folders->getChildIterator())
        searched = searched || juce::File(folder->getStringAttribute("val")).getChildFile("ombrix.vst3").isDirectory();
    EXPECT_TRUE(searched);
    // ... and the scan finds it there (through the tests' scanning worker).
    ASSERT_NE(plugins->m_scanner.getCustomScanner(), nullptr);
    plugins->m_scanner.getCustomScanner()->setWorkerExecutable(juce::File(testing_support::build::scanTestWorker()));
    plugins->scan("VST3", false);
    bool sampler = false;
    for (auto const& description : plugins->m_descriptions)
        sampler = sampler
                  || (description.pluginFormatName == "VST3" && description.isInstrument
                      && description.uniqueId == (int) PluginsManager::samplerUniqueId);
    EXPECT_TRUE(sampler);

    // The first bank is the one the banks open, and its memories recall a style with a voice.
    auto* banks = Banks::instance();
    ASSERT_NE(banks, nullptr);
    ASSERT_NE(banks->getBank(), nullptr);
    EXPECT_EQ(banks->getBank()->getFile().getFileName(), "First Bank.json");
    struct Case
    {
        size_t slot;
        int program, tempo;
    };
    // Slot 0 is the piano with its given tempo of 90. Slot 1 is the strings, program 48, where 120
    // is the tempo a preset gets when the source names none.
    for (auto const& c : { Case { 0, 0, 90 }, Case { 1, 48, 120 } })
    {
        SCOPED_TRACE(c.slot);
        auto const memory = banks->getBank()->getMemory(c.slot);
        ASSERT_NE(memory, nullptr);
        ASSERT_EQ(memory->m_type, Resource::Preset);
        IArranger::Preset preset;
        ASSERT_TRUE(preset.read(memory->getFile(), nullptr));
        ASSERT_NE(preset.m_pStyle, nullptr);
        EXPECT_EQ(preset.m_pStyle->m_file.getFileName(), "Test Beat.sty");
        EXPECT_EQ(preset.m_tempo, c.tempo);
        ASSERT_NE(preset.m_pMelody, nullptr);
        // Track 1 is the strip "Right 1", and track 0 is the one to its left that the source gives
        // no voice.
        EXPECT_EQ(soundFontProgram(preset.m_pMelody->track(1)), std::tuple(link, 0, c.program));
        auto const* right1 = preset.m_pMelody->track(1);
        EXPECT_EQ(right1->getName(), "Right 1");
        EXPECT_EQ(right1->getGain(), 1.0f);
        EXPECT_FALSE(right1->isMuted());
        EXPECT_TRUE(preset.m_pMelody->track(0)->isMuted()); // no voice given: not sounding
    }

    // A new user's strips start with a piano.
    auto* arranger = Highlander<Arranger>::instance();
    ASSERT_NE(arranger, nullptr);
    // These are the strips of the live arranger and not those of a bank memory. The call must
    // report that it changed something, and afterwards each strip plays bank 0, program 0, the
    // piano of General MIDI.
    auto& melody = *arranger->preset()->m_pMelody;
    EXPECT_TRUE(LocalContent::givePianoToEmptyStrips(melody.m_tracks, *plugins));
    for (int strip = 0; strip < ArrangerMelody::TRACKS; ++strip)
        EXPECT_EQ(soundFontProgram(melody.track(strip)), std::tuple(link, 0, 0)) << strip;
}

// Two starts share one home, so the second finds what the first installed. The engines are not
// built, because only the chain's own decisions matter here.
TEST_F(FirstStartTest, ANextStartWithEverythingInPlaceShowsNothing)
{
    openStartSettings();
    Chain::run(chain(false), 0);
    ASSERT_EQ(shownTitles(), juce::StringArray { "Installing Content" });
    // The front keeps adding to its list, so the first start's entry has to go or it would count
    // against the second. m_messages is left alone, so the last check covers both starts.
    m_front.m_shown.clear();
    m_finished.reset();

    openStartSettings();
    Chain::run(chain(false), 0);
    EXPECT_TRUE(m_front.m_shown.empty());
    EXPECT_EQ(m_finished, std::optional<bool>(false));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.joinIntoString("|");
}

TEST_F(FirstStartTest, WithACatalogueTheDownloadManagerOffersTheMissingContent)
{
    testing_support::withDesktopWindows([this] {
        // Answers the catalogue request with three entries and everything else with 404. The
        // server lives until the end of the lambda, so it is still there while the window is open.
        testing_support::HttpServer server([](testing_support::HttpServer::Request const& request) {
            testing_support::HttpServer::Reply reply;
            if (!request.path.startsWith("/downloads/manager_v5"))
                reply.status = 404;
            else
                reply.body = R"([ { "type": 0, "title": "Vantelo", "version": "5.1.7" },
                                  { "type": 2, "title": "Factory Styles", "version": "1.0.0.0",
                                    "url_download": "https://127.0.0.1/styles.zip" },
                                  { "type": 3, "title": "General MIDI SoundFont", "version": "1.0.0.0",
                                    "url_download": "https://127.0.0.1/gm.sf2" } ])";
            return reply;
        });
        openStartSettings(server.url());
        Chain::run(chain(false), 0);
        EXPECT_TRUE(m_messages.isEmpty()) << m_messages.joinIntoString("|");
        // With a catalogue at hand the content is not installed behind the window's back: no
        // installing step was shown and the SoundFont link does not exist.
        EXPECT_FALSE(shownTitles().contains("Installing Content"));
        EXPECT_FALSE(LocalContent::soundFontLink().exists());
        EXPECT_FALSE(m_finished.has_value()); // the chain waits for the window

        auto* window = DownloadManager::instance();
        ASSERT_NE(window, nullptr);
        // The entry of type 0 becomes the header, type 2 the factory styles and type 3 the
        // SoundFont, in the catalogue's order.
        ASSERT_EQ(window->getNumRows(), 3); // the header in the application's place, then the two items
        EXPECT_EQ(window->m_descriptions[0]->m_type, DownloadManager::Descr::Header);
        EXPECT_EQ(window->m_descriptions[1]->m_type, DownloadManager::Descr::FactoryStyles);
        EXPECT_EQ(window->m_descriptions[2]->m_type, DownloadManager::Descr::SoundFont);

        // Closing the window lets the chain go on. That need not happen inside this call, so
        // messages are pumped until the finishing step has left its value, which is true because
        // the window was shown.
        window->closeButtonPressed();
        testing_support::pumpUntil([this] { return m_finished.has_value(); }, 2000);
        EXPECT_EQ(m_finished, std::optional<bool>(true));
        EXPECT_EQ(DownloadManager::instance(), nullptr);
    });
}
} // namespace
} // namespace vantelo::testing
