#include "vantelo/ui/main/MainComponent.h"

#include "vantelo/app/Application.h"

#include "kormi/InMemory.h"
#include "support/BuildPaths.h"
#include "kormi/ui/ModalWindow.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "support/XServer.h"
#include "support/arranger/PresetFiles.h"
#include "support/net/HttpServer.h"
#include "support/ui/BrowserDriver.h"
#include "support/ui/RecordingServices.h"
#include "vantelo/arranger/ArrangerInstructions.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/audio/PlaybackAudioSource.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/FreeKeys.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/main/MainAtHome.h"
#include "vantelo/ui/progress/DownloadManager.h"
#include "vantelo/ui/main/PerformanceComponent.h"
#include "vantelo/ui/search/SearchResourcesComponent.h"
#include "vantelo/ui/arranger/ArrangerConsoleComponent.h"
#include "vantelo/ui/arranger/ArrangerControllerComponent.h"
#include "vantelo/ui/arranger/ArrangerLower.h"
#include "vantelo/ui/arranger/ArrangerNavigation.h"
#include "vantelo/ui/arranger/ArrangerUpper.h"
#include "vantelo/ui/mixer/MixerComponent.h"
#include "vantelo/ui/arranger/PadButton.h"
#include "vantelo/ui/song/SongEditorComponent.h"
#include "vantelo/ui/style/StyleEditorComponent.h"
#include "vantelo/ui/style/StyleTracksComponent.h"
#include "vantelo/ui/midieditor/MidiEditorCentral.h"
#include "vantelo/ui/midieditor/MidiEditorParts.h"
#include "vantelo/ui/browsers/StyleTreeComponent.h"
#include "vantelo/arranger/control/MidiControllerFunctional.h"
#include "vantelo/ui/main/ModuleBaseComponent.h"
#include "vantelo/ui/style/UndoStyle.h"

#include <gtest/gtest.h>

#include <optional>

#include <map>
#include <set>

namespace
{
namespace main_commands_test
{
using vantelo::ui::CommandTarget;
using vantelo::ui::MainComponent;
using C = CommandTarget;

/*  The application's main window over the real arranger with a style loaded, stopped,
    offline (no audio device), with the playback source the audio browser plays through.
    Each test makes its own; the tests are grouped by concern into suites that run as
    tests of their own (the commands, the views they open, the page's controls, the keys,
    each mixer), so that none waits for all the others' windows.
*/
/** The application's main window at 1280 x 750 on the desktop with its own flags, shown; its
    main component, or null. */
MainComponent* showOnDesktop(vanteloApplication::MainWindow& window)
{
    window.setSize(1280, 750);
    window.addToDesktop(window.getDesktopWindowStyleFlags());
    window.setVisible(true);
    testing_support::pumpMessages(150);
    return dynamic_cast<MainComponent*>(window.getContentComponent());
}

/** The application's services, but for the file choosers once a file is set: they answer it at once, noting their titles. */
struct Choosers : testing_support::QuietDesktop
{
    void chooseFile(FileRequest const& request, std::function<void(juce::File const&)> done) override
    {
        if (!m_file.has_value())
            return ViewServices::chooseFile(request, std::move(done));
        m_titles.add(request.title);
        done(*m_file);
    }
    std::optional<juce::File> m_file;
    juce::StringArray m_titles;
};

struct Application : testing_support::MainAtHome
{
    Application()
    {
        m_rig->preset().m_pStyle->m_file = m_home.folder().getChildFile("Pop.mid");
        makeMain(&m_chooserViews);
    }
    ~Application() { m_main.reset(); } // before the views it was given

    /** Every item of every menu of the bar: its command and whether it is enabled. */
    std::map<int, bool> menuItems()
    {
        std::map<int, bool> items;
        auto const names = m_main->getMenuBarNames();
        for (int i = 0; i < names.size(); ++i)
        {
            auto const menu = m_main->getMenuForIndex(i, names[i]);
            juce::PopupMenu::MenuItemIterator it(menu, true);
            while (it.next())
                if (it.getItem().commandManager != nullptr)
                    items[it.getItem().itemID] = it.getItem().isEnabled;
        }
        return items;
    }
    void front(size_t tab) { m_main->m_tabs.setSelected(m_main->m_tabs.getTabs()[tab]); }
    vantelo::ui::ArrangerComponent& page()
    {
        front(0);
        return dynamic_cast<vantelo::ui::ArrangerComponent&>(*MainComponent::selected());
    }
    /** Answers the next file dialog with file, noting its title. */
    void choose(juce::File const& file) { m_choosers.m_file = file; }

    Choosers m_choosers;
    testing_support::ServicesViews m_chooserViews { m_choosers };
    juce::StringArray& m_titles = m_choosers.m_titles;
};

// Every command of every menu is enabled exactly as its rule says on each page, in a fresh
// application with a style loaded: no command is left greyed for want of a handler.
TEST(MainCommandsTest, EveryMenuCommandFollowsItsRuleOnEveryPage)
{
    Application app;
    // The menus hold every fixed command.
    // The menus hold every fixed command but Open Recording (registered, on no menu) and,
    // on the arranger page, Save As.
    auto const items = app.menuItems();
    for (int id = 1; id <= C::lastFixedCommand; ++id)
        EXPECT_EQ(items.count(id), id == C::openRecording || id == C::saveAs ? 0u : 1u) << "command " << id;

    auto const initialised = app.m_rig->m_audio.isInitialised();
    // Commands that every page offers while the arranger is stopped.
    std::set<int> const everywhere { C::search,
                                     C::bundleCreate,
                                     C::bundleImport,
                                     C::downloadsManager,
                                     C::exitApp,
                                     C::auxiliaryWindow,
                                     C::lyricsViewerWindow,
                                     C::arrangerController,
                                     C::arrangerVirtualKeyboard,
                                     C::arrangerMixer,
                                     C::playStop,
                                     C::scanFast,
                                     C::rescanSlow,
                                     C::rescanSoundFonts,
                                     C::replaceInstruments,
                                     C::midiPanic,
                                     C::settings,
                                     C::documentation,
                                     C::quickStartGuide,
                                     C::about };
    struct Page
    {
        char const* name;
        size_t tab;
        std::set<int> alsoEnabled;
        std::set<int> notJudged; // decided by handlers this window does not fill yet
    };
    Page const pages[] = {
        { "arranger",
          0,
          { C::newStyle, C::newProgram, C::newPreset, C::newBank, C::newSong, C::newLyrics, C::newAudio, C::newMidi,
            C::newPattern, C::openStyle, C::openSong, C::openRecording, C::save, C::saveAs, C::melodyRanges },
          {} },
        // The style is unchanged, so Save is off; Save As belongs to the style editor's saving.
        { "style editor", 1, { C::newStyle, C::openStyle }, { C::saveAs } },
        // No song is open: Save and Save As are off.
        { "song editor", 2, { C::newSong, C::openSong }, {} },
        { "memory pool", 3, {}, {} },
    };
    for (auto const& page : pages)
    {
        SCOPED_TRACE(page.name);
        app.front(page.tab);
        auto const shown = app.menuItems();
        for (int id = 1; id <= C::lastFixedCommand; ++id)
        {
            if (page.notJudged.count(id) != 0)
                continue;
            bool expected = everywhere.count(id) != 0 || page.alsoEnabled.count(id) != 0;
            if (id == C::audioReset)
                expected = initialised;
            juce::ApplicationCommandInfo info(id);
            app.m_main->getCommandInfo(id, info);
            EXPECT_EQ((info.flags & juce::ApplicationCommandInfo::isDisabled) == 0, expected) << "command " << id;
            // A command on a menu shows there as its rule says.
            if (auto const found = shown.find(id); found != shown.end())
                EXPECT_EQ(found->second, expected) << "menu item of command " << id;
            else
                EXPECT_TRUE(id == C::openRecording || (id == C::saveAs && page.tab == 0))
                    << "command " << id << " is on no menu";
        }
    }
}

// Search, Open Song and Open Recording run their handlers and open their views.
TEST(MainCommandViewsTest, SearchAndTheOpenCommandsReachTheirViews)
{
    testing_support::withDesktopWindows([] {
        Application app;
        app.m_main->setVisible(true);
        app.m_main->addToDesktop(0);
        auto& commands = app.m_main->m_commandManager;

        ASSERT_TRUE(commands.invokeDirectly(C::search, false));
        auto* popUp = Highlander<kormi::ui::PopUpWindow>::instance();
        ASSERT_NE(popUp, nullptr);
        EXPECT_EQ(popUp->getContentComponent(), Highlander<vantelo::ui::SearchResourcesComponent>::instance());
        EXPECT_EQ(Highlander<vantelo::ui::SearchResourcesComponent>::instance()->m_available,
                  vantelo::ui::SearchResourcesComponent::ARRANGER_KINDS);
        Highlander<vantelo::ui::SearchResourcesComponent>::instance()->hidePopUp();

        // A song chosen in the dialog opens in the song editor (over a style of the styles folder).
        auto const styles = app.m_home.folder().getChildFile("Styles");
        ASSERT_TRUE(styles.createDirectory());
        vantelo::Settings::AutoReinstate stylesFolder(vantelo::Settings::Id::styles_directory,
                                                      styles.getFullPathName());
        ASSERT_TRUE(app.m_builder.build()->write(styles.getChildFile("Rock.mid")));
        auto const song = app.m_home.folder().getChildFile("Encore.yaml");
        ASSERT_TRUE(song.replaceWithText(
            "song:\n  segments: [intro]\nintro:\n  style: [/Rock.mid, Main A]\n  chords: [C(4)]\n"));
        app.choose(song);
        ASSERT_TRUE(commands.invokeDirectly(C::openSong, false));
        auto* editor = vantelo::ui::SongEditorComponent::instance();
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(testing_support::pumpUntil([&] { return editor->openFile() == song; }, 1000));

        // A recording chosen in the dialog plays back.
        auto const take = app.m_home.folder().getChildFile("Take 1.wav");
        testing_support::writeWav(take, 4800, 0.1f);
        app.choose(take);
        ASSERT_TRUE(commands.invokeDirectly(C::openRecording, false));
        EXPECT_EQ(app.m_playback.getFile(), take);
        EXPECT_EQ(app.m_titles, juce::StringArray({ "Open Song", "Open Audio" }));
        app.m_main->removeFromDesktop();
    });
}

// The downloads command queries the catalogue and opens the downloads window over it.
TEST(MainCommandViewsTest, DownloadsManagerOpensItsWindow)
{
    testing_support::withDesktopWindows([] {
        Application app;
        testing_support::HttpServer server([](testing_support::HttpServer::Request const&) {
            return testing_support::HttpServer::Reply { 200, R"([{"type":3,"title":"Strings","version":"1.0"}])",
                                                        "application/json" };
        });
        app.m_manager->getProperties().setValue(vantelo::Settings::FreeKey::download_endpoint, server.url());
        ASSERT_TRUE(app.m_main->m_commandManager.invokeDirectly(C::downloadsManager, false));
        auto* window = vantelo::ui::DownloadManager::instance();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->m_descriptions.size(), 1);
        EXPECT_EQ(window->m_descriptions[0]->m_title, "Strings");
        window->closeButtonPressed();
        EXPECT_EQ(vantelo::ui::DownloadManager::instance(), nullptr);
    });
}

// The page's own controls read the application's objects: the console's load figure the
// performance view's snapshot, the SONG button the song editor's file, a pad's "Edit" the
// style editor.
TEST(MainPageControlsTest, PageControlsReachTheApplicationsViews)
{
    Application app;
    auto& page = app.page();
    auto* console = Highlander<vantelo::ui::ArrangerComponent::Console>::instance();
    ASSERT_NE(console, nullptr);

    // The load figure: the performance view the window made, once it holds a snapshot.
    auto* view = vantelo::ui::PerformanceComponent::instance();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view, MainComponent::panel(vantelo::ui::MainViews::Panel::performanceView));
    EXPECT_FALSE(console->load().has_value());
    view->m_snapshotValid = true;
    view->m_data.m_engine.m_value = 1000;
    EXPECT_TRUE(console->load().has_value() || app.m_rig->m_audio.getSampleRate() <= 0.0);

    // SONG: the song editor's file while the arranger has a song.
    auto const song = app.m_home.folder().getChildFile("Encore.yaml");
    ASSERT_TRUE(song.replaceWithText("song:\n  segments: [intro]\n"));
    vantelo::ui::SongEditorComponent::instance()->setFile(&song);
    auto& songButton = console->navigation().button(4);
    console->navigation().timerCallback();
    EXPECT_EQ(songButton.getButtonText(), "") << "no song in the arranger yet";
    app.m_rig->arranger().setInstructions(std::make_shared<vantelo::Arranger::Instructions>());
    console->navigation().timerCallback();
    EXPECT_EQ(songButton.getButtonText(), "Encore");
    app.m_rig->arranger().setInstructions(nullptr);

    // A MIDI pad's "Edit": the style editor in front, in pad mode.
    auto const padFile = app.m_home.folder().getChildFile("Strings.mid");
    testing_support::writePadStyle(padFile, { { "Loop", 100 } }, 1);
    auto& pads = *app.m_rig->preset().m_pPads;
    pads.assign(0, vantelo::ArrangerPad::MIDI, padFile, nullptr);
    auto& controller = page.lower().controller();
    auto& button =
        dynamic_cast<vantelo::ui::PadButton&>(controller.button(vantelo::ui::ArrangerComponent::Controller::PAD_FIRST));
    bool chosen = false;
    auto const menu = button.menu();
    juce::PopupMenu::MenuItemIterator it(menu);
    while (it.next())
        if (it.getItem().text == "Edit")
        {
            ASSERT_TRUE(it.getItem().isEnabled);
            it.getItem().action();
            chosen = true;
        }
    ASSERT_TRUE(chosen);
    auto* styleEditor = vantelo::ui::StyleEditorComponent::instance();
    EXPECT_EQ(MainComponent::selected(), styleEditor);
    EXPECT_EQ(styleEditor->m_editType, vantelo::Resource::Pad);
}
// Selecting a track brings up the MIDI editor in the style editor's lower area; removing
// the selected track leaves it out of the selection.
TEST(MainPageControlsTest, TrackSelectionBringsUpTheMidiEditor)
{
    Application app;
    app.front(1);
    auto* tracks = Highlander<vantelo::ui::StyleTracksComponent>::instance();
    ASSERT_NE(tracks, nullptr);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !tracks->m_headers.empty(); }, 2000));
    auto* lower = vantelo::ui::ModuleBaseComponent::Lower::instance();
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(lower->m_pFirst, nullptr);
    ASSERT_TRUE(lower->m_pFirst->hasTabs());
    auto& tabs = *lower->m_pFirst->m_pTabs;
    auto const selectedCaption = [&tabs] {
        return tabs.getSelected() != nullptr ? tabs.getSelected()->getButtonText() : juce::String();
    };
    tabs.setSelected(tabs.getTabs().front());
    ASSERT_NE(selectedCaption(), "MIDI EDITOR");

    tracks->selectOnly(tracks->m_headers.front());
    EXPECT_EQ(selectedCaption(), "MIDI EDITOR");

    tabs.setSelected(tabs.getTabs().front());
    auto* header = tracks->m_headers.front();
    tracks->removeTrack(header);
    EXPECT_EQ(tracks->getNumSelected(), 0) << "no removed header stays selected";
    EXPECT_EQ(selectedCaption(), "MIDI EDITOR");
}

// A section made longer on either ruler (the timeline's or the MIDI editor's) lays both
// views out at once: the timeline's lanes and the MIDI editor's grid take the style's new length.
TEST(MainPageControlsTest, SectionLengthChangesWidenBothViews)
{
    using Upper = vantelo::ui::MidiEditorComponent::Upper;
    Application app;
    app.m_main->setSize(1280, 750);
    app.front(1);
    auto* tracks = Highlander<vantelo::ui::StyleTracksComponent>::instance();
    ASSERT_NE(tracks, nullptr);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !tracks->m_headers.empty(); }, 2000));
    tracks->selectOnly(tracks->m_headers.front());
    auto* editor = vantelo::ui::StyleEditorComponent::instance();
    ASSERT_NE(editor, nullptr);
    auto* timeline = editor->timeline();
    ASSERT_NE(timeline, nullptr);
    auto& midi = *editor->m_pMidiEditor;
    auto& grid = midi.central().grid();
    auto* lanes = timeline->m_pScroll != nullptr ? timeline->m_pScroll->getChild() : nullptr;
    ASSERT_NE(lanes, nullptr);
    testing_support::pumpMessages(50);
    auto const inStep = [&] {
        return grid.getWidth() == grid.getFixedWidth() && lanes->getWidth() == lanes->getFixedWidth();
    };
    ASSERT_TRUE(inStep());

    struct Case
    {
        char const* ruler;
        Upper* upper;
    };
    Case const cases[] = { { "timeline ruler", timeline->m_pRuler.get() }, { "MIDI editor ruler", &midi.upper() } };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.ruler);
        auto const gridBefore = grid.getWidth();
        c.upper->m_sectionIndex = 0;
        c.upper->m_measureIndex = 0;
        c.upper->m_selectionKind = -1;
        c.upper->onMenuCommand(Upper::CMD_APPEND_MEASURES + 2);
        // At once: no further layout (window resize, tab change) is needed.
        EXPECT_TRUE(testing_support::pumpUntil(inStep, 1000))
            << "grid " << grid.getWidth() << " of " << grid.getFixedWidth() << ", lanes " << lanes->getWidth() << " of "
            << lanes->getFixedWidth();
        EXPECT_GT(grid.getWidth(), gridBefore);
    }
}

/** The arranger function map, recording the functions it is asked to perform. */
struct RecordingFunctional : vantelo::MidiController::Functional
{
    explicit RecordingFunctional(std::vector<int>& calls) : Functional(nullptr), m_calls(calls) {}
    void process(int id, int value) override
    {
        if (value != 0)
            m_calls.push_back(id);
    }
    std::vector<int>& m_calls;
};

// Clicks on the page's controls leave the keys with the commands: after the console's STYLE
// button F1 and F7 still select their view sets, and after a style picked by mouse Space
// still starts the arranger.
TEST(MainKeysTest, KeysReachTheCommandsAfterClicks)
{
    testing_support::withPrivateDisplay([] {
        Application app;
        // The application's own window around its main component, as a user starts it.
        app.m_main.reset();
        vanteloApplication::MainWindow window("Vantelo", nullptr, nullptr);
        auto* main = dynamic_cast<MainComponent*>(window.getContentComponent());
        ASSERT_NE(main, nullptr);
        std::vector<int> calls;
        main->m_keyboardMap.m_functional = std::make_unique<RecordingFunctional>(calls);
        main->m_tabs.setSelected(main->m_tabs.getTabs()[0]);
        window.setSize(1280, 750);
        window.addToDesktop(0);
        window.setVisible(true);
        testing_support::pumpMessages(150);
        auto* peer = window.getPeer();
        ASSERT_NE(peer, nullptr);
        juce::int64 time = juce::Time::currentTimeMillis();
        auto click = [&](juce::Component& target, juce::Point<int> at) {
            auto const where = window.getLocalPoint(&target, at).toFloat();
            // Clicks a performer makes one by one, never taken for a double click.
            time += 2 * juce::MouseEvent::getDoubleClickTimeout();
            for (auto const mods : { juce::ModifierKeys(), juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                                     juce::ModifierKeys() })
                peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, where, mods,
                                       juce::MouseInputSource::defaultPressure,
                                       juce::MouseInputSource::defaultOrientation, time += 30);
            // The page's focus requests are one-shot timers of 100 ms: they have fired after this.
            testing_support::pumpMessages(150);
        };
        auto focusName = [] {
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            return focused != nullptr ? juce::String(typeid(*focused).name()) : juce::String("none");
        };

        auto* console = Highlander<vantelo::ui::ArrangerComponent::Console>::instance();
        ASSERT_NE(console, nullptr);
        auto& styleButton = console->navigation().button(0);
        click(styleButton, styleButton.getLocalBounds().getCentre());
        for (auto const key : { juce::KeyPress::F1Key, juce::KeyPress::F7Key })
        {
            calls.clear();
            peer->handleKeyPress(juce::KeyPress(key));
            EXPECT_EQ(calls.size(), 1u) << "key " << key << " after the STYLE button; focus on " << focusName();
        }

        // A style picked in the browser by mouse, then Space.
        auto* browser = Highlander<vantelo::ui::StyleTreeComponent>::instance();
        ASSERT_NE(browser, nullptr);
        ASSERT_TRUE(browser->isShowing());
        click(*browser, browser->getLocalBounds().getCentre());
        auto& arranger = app.m_rig->arranger();
        peer->handleKeyPress(juce::KeyPress(' ', 0, ' '));
        EXPECT_TRUE(arranger.isPlaying()) << "Space after a pick in the browser; focus on " << focusName();
        if (arranger.isPlaying())
            peer->handleKeyPress(juce::KeyPress(' ', 0, ' '));
        window.removeFromDesktop();
    });
}

// The styles browser as a performer uses it: the factory folder opened and a style picked on
// the arranger page's tiles, the style saved from the style editor, the folders closed (and
// the top one opened again) in the editor's tree below, the style saved again. Each save
// rebuilds the browser from its watcher, which must not reach for an item the tree's
// closing deleted; the paged view is back in the factory folder on the arranger page.
TEST(MainBrowsersTest, SavesAfterClosingFoldersInTheTreeRebuildTheStylesBrowser)
{
    testing_support::withDesktopWindows([] {
        Application app;
        app.m_main.reset();
        auto const styles = app.m_home.folder().getChildFile("styles");
        auto const factory = styles.getChildFile("factory");
        ASSERT_TRUE(factory.createDirectory());
        for (auto const* name : { "Bossa Nova.sty", "Jazz Waltz.sty" })
            ASSERT_TRUE(juce::File(testing_support::build::factoryStylesFolder())
                            .getChildFile(name)
                            .copyFileTo(factory.getChildFile(name)));
        vantelo::Settings::AutoReinstate directory(vantelo::Settings::Id::styles_directory, styles.getFullPathName());

        // The style editor's history, which the application makes before its window.
        vantelo::ui::UndoStyle history;
        vanteloApplication::MainWindow window("Vantelo", nullptr, nullptr);
        auto* main = dynamic_cast<MainComponent*>(window.getContentComponent());
        ASSERT_NE(main, nullptr);
        main->m_tabs.setSelected(main->m_tabs.getTabs()[0]);
        ASSERT_EQ(showOnDesktop(window), main);
        auto* peer = window.getPeer();
        ASSERT_NE(peer, nullptr);
        juce::int64 time = juce::Time::currentTimeMillis();
        auto click = [&](juce::Component& target, juce::Point<int> at) {
            auto const where = window.getLocalPoint(&target, at).toFloat();
            // Clicks a performer makes one by one, never taken for a double click.
            time += 2 * juce::MouseEvent::getDoubleClickTimeout();
            for (auto const mods : { juce::ModifierKeys(), juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                                     juce::ModifierKeys() })
                peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, where, mods,
                                       juce::MouseInputSource::defaultPressure,
                                       juce::MouseInputSource::defaultOrientation, time += 30);
            testing_support::pumpMessages(50);
        };
        auto* browser = Highlander<vantelo::ui::StyleTreeComponent>::instance();
        ASSERT_NE(browser, nullptr);
        auto& paged = *browser->m_pSoleView;
        auto clickTile = [&](juce::String const& name) {
            auto* tile = testing_support::BrowserDriver::findTile(paged, name);
            ASSERT_NE(tile, nullptr) << name;
            click(*tile, tile->getLocalBounds().getCentre());
        };
        auto currentFolder = [&] {
            auto* item = dynamic_cast<kormi::ui::FileTreeItem*>(paged.m_pCurrentItem);
            return item != nullptr ? item->m_file : juce::File();
        };
        ASSERT_TRUE(paged.isShowing());
        clickTile("factory");
        ASSERT_EQ(currentFolder(), factory);
        auto const bossa = factory.getChildFile("Bossa Nova.sty");
        clickTile(bossa.getFileName());
        ASSERT_TRUE(testing_support::pumpUntil([&] { return app.m_rig->preset().m_pStyle->m_file == bossa; }, 5000));

        main->m_tabs.setSelected(main->m_tabs.getTabs()[1]);
        testing_support::pumpMessages(150);
        auto* editor = vantelo::ui::StyleEditorComponent::instance();
        ASSERT_NE(editor, nullptr);
        auto* save = dynamic_cast<juce::Button*>(editor->toolbarItem("Save"));
        ASSERT_NE(save, nullptr);
        auto& tree = *browser->m_pTreeView;
        ASSERT_TRUE(tree.isShowing());
        // A save writes the style's file; the watcher then rebuilds the browser's items.
        auto saveAndRebuild = [&](char const* when) {
            // The editor's document is in place once the style has been handed to it.
            ASSERT_TRUE(testing_support::pumpUntil([&] { return save->isEnabled(); }, 5000)) << when;
            testing_support::BrowserDriver::markRoot(*browser);
            click(*save, save->getLocalBounds().getCentre());
            EXPECT_TRUE(
                testing_support::pumpUntil([&] { return testing_support::BrowserDriver::rootRebuilt(*browser); }, 5000))
                << when;
        };
        saveAndRebuild("first save");

        // The tree's own open/close buttons, left of each row.
        auto row = [&](juce::File const& folder) -> juce::TreeViewItem* {
            for (int r = 0; r < tree.getNumRowsInTree(); ++r)
                if (auto* item = dynamic_cast<kormi::ui::FileTreeItem*>(tree.getItemOnRow(r));
                    item != nullptr && item->m_file == folder)
                    return item;
            return nullptr;
        };
        auto toggle = [&](juce::File const& folder, bool open) {
            auto* item = row(folder);
            ASSERT_NE(item, nullptr) << folder.getFullPathName();
            // The item's area holds its open children too: its own row is the top one.
            auto const area = item->getItemPosition(true);
            click(tree, { area.getX() - tree.getIndentSize() / 2, area.getY() + item->getItemHeight() / 2 });
            item = row(folder);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->isOpen(), open) << folder.getFileName();
        };
        toggle(factory, true);
        toggle(factory, false);
        toggle(styles, false);
        toggle(styles, true);
        saveAndRebuild("second save");

        main->m_tabs.setSelected(main->m_tabs.getTabs()[0]);
        testing_support::pumpMessages(150);
        ASSERT_TRUE(paged.isShowing());
        EXPECT_EQ(currentFolder(), factory);
        EXPECT_NE(testing_support::BrowserDriver::findTile(paged, "Jazz Waltz.sty"), nullptr);
        auto const image = paged.createComponentSnapshot(paged.getLocalBounds());
        EXPECT_GT(testing_support::countWhere(image, image.getBounds(),
                                              [](juce::Colour c) { return c.getBrightness() > 0.8f; }),
                  100)
            << "the tiles' names";
        window.removeFromDesktop();
    });
}

// A click on the song editor's empty last line gives the editor the keys, also the first
// click after a dialog has gone: the display's focus then reaches the window after the
// click, and the window hands the keys back to what had them before the dialog (the SONG
// EDITOR tab). Typed letters and Space go into the song, and Space starts no playback.
TEST(MainCommandsTest, TheSongEditorTakesTheKeysOnAClick)
{
    testing_support::withPrivateDisplay([] {
        Application app;
        app.m_main.reset();
        vanteloApplication::MainWindow window("Vantelo", nullptr, nullptr);
        auto* main = showOnDesktop(window);
        ASSERT_NE(main, nullptr);
        auto* peer = window.getPeer();
        ASSERT_NE(peer, nullptr);
        main->m_tabs.setSelected(main->m_tabs.getTabs()[2]);
        auto* page = vantelo::ui::SongEditorComponent::instance();
        ASSERT_NE(page, nullptr);
        auto const song = app.m_home.folder().getChildFile("gig.yaml");
        ASSERT_TRUE(song.replaceWithText("song:\r\n"));
        page->setFile(&song);
        testing_support::pumpMessages(150);
        auto& editor = *page->m_pEditor;
        ASSERT_TRUE(editor.isShowing());
        auto focusName = [] {
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            return focused != nullptr ? juce::String(typeid(*focused).name()) : juce::String("none");
        };
        juce::int64 time = juce::Time::currentTimeMillis();
        auto click = [&](juce::Component& target, juce::Point<int> at) {
            auto const where = window.getLocalPoint(&target, at).toFloat();
            // Clicks a performer makes one by one, never taken for a double click.
            time += 2 * juce::MouseEvent::getDoubleClickTimeout();
            for (auto const mods : { juce::ModifierKeys(), juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                                     juce::ModifierKeys() })
                peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, where, mods,
                                       juce::MouseInputSource::defaultPressure,
                                       juce::MouseInputSource::defaultOrientation, time += 30);
            time += 1000; // the next click is no double click
            // The page's focus requests are one-shot timers of 100 ms: they have fired after this.
            testing_support::pumpMessages(150);
        };
        auto& arranger = app.m_rig->arranger();
        for (auto const afterAWindow : { false, true })
        {
            auto const what = afterAWindow ? "after a window closed" : "at once";
            // The SONG EDITOR tab clicked first: the keys are elsewhere (the click ends the
            // watch of the editor's last click as well).
            auto& tab = *main->m_tabs.getTabs()[2];
            click(tab, tab.getLocalBounds().getCentre());
            // A loaded machine may fire the tab's focus request later than the pump above.
            testing_support::pumpUntil([&] { return !editor.hasKeyboardFocus(true); }, 2000);
            ASSERT_FALSE(editor.hasKeyboardFocus(true)) << what << "; focus on " << focusName();
            if (afterAWindow)
                peer->handleFocusLoss(); // a dialog took the display's focus, and has gone since
            click(editor, { editor.getWidth() / 2, editor.getHeight() - 20 });
            if (afterAWindow)
                peer->handleFocusGain(); // the display's focus reaches the window after the click
            testing_support::pumpUntil([&] { return editor.hasKeyboardFocus(true); }, 1000);
            testing_support::pumpMessages(50);
            EXPECT_TRUE(editor.hasKeyboardFocus(true)) << what << "; focus on " << focusName();
            auto const before = page->m_document.getAllContent();
            for (auto const c : { 'a', ' ', 'b' })
                peer->handleKeyPress(juce::KeyPress(c, 0, (juce::juce_wchar) c));
            testing_support::pumpMessages(20);
            EXPECT_FALSE(arranger.isPlaying()) << what << ": Space started playback; focus on " << focusName();
            if (arranger.isPlaying())
                peer->handleKeyPress(juce::KeyPress(' ', 0, ' '));
            EXPECT_EQ(page->m_document.getAllContent(), before + "a b") << what;
        }
        page->setFile(nullptr);
        window.removeFromDesktop();
    });
}

// What a closed file chooser asked for runs once the chooser's window has gone and the main
// window has been asked to paint where it was: a long load started there leaves no picture
// of the chooser on the page. The application's own chooser, closed as by Cancel.
TEST(MainCommandsTest, AClosedFileChooserLeavesThePageRepainted)
{
    // Paints synchronous: a paint still in flight from before (a loaded server answers
    // late) would otherwise hold back the one the answer asks for.
    testing_support::withPrivateDisplay(
        [] {
            Application app;
            app.m_main.reset();
            vanteloApplication::MainWindow window("Vantelo", nullptr, nullptr);
            auto* main = showOnDesktop(window);
            ASSERT_NE(main, nullptr);
            auto* peer = window.getPeer();
            ASSERT_NE(peer, nullptr);
            // Counts the paints of the main window's whole area (it takes no clicks).
            struct PaintWatch : juce::Component
            {
                void paint(juce::Graphics&) override { ++m_paints; }
                int m_paints = 0;
            } watch;
            watch.setInterceptsMouseClicks(false, false);
            main->addAndMakeVisible(watch);
            watch.setBounds(main->getLocalBounds());
            testing_support::pumpMessages(50);

            auto const chooserWindow = []() -> juce::Component* {
                auto& desktop = juce::Desktop::getInstance();
                for (int i = 0; i < desktop.getNumComponents(); ++i)
                    if (auto* c = dynamic_cast<juce::FileChooserDialogBox*>(desktop.getComponent(i)))
                        return c;
                return nullptr;
            };
            bool answered = false, chooserGone = false;
            int paintsBefore = 0, paintsAtAnswer = 0;
            juce::File chosen("/not/answered");
            main->viewServices().chooseFile(
                { "Import Bundle", app.m_home.folder(), "*.vbnl",
                  juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles },
                [&](juce::File const& file) {
                    // As a long load would begin: no return to the message loop from here.
                    answered = true;
                    chosen = file;
                    chooserGone = chooserWindow() == nullptr;
                    peer->performAnyPendingRepaintsNow();
                    paintsAtAnswer = watch.m_paints;
                });
            ASSERT_TRUE(testing_support::pumpUntil([&] { return chooserWindow() != nullptr; }, 2000));
            auto* chooser = chooserWindow();
            EXPECT_TRUE(chooser->isShowing());
            EXPECT_TRUE(chooser->getScreenBounds().intersects(window.getScreenBounds()));
            testing_support::pumpMessages(100);
            paintsBefore = watch.m_paints;
            chooser->exitModalState(0);
            ASSERT_TRUE(testing_support::pumpUntil([&] { return answered; }, 2000));
            EXPECT_EQ(chosen, juce::File()) << "a cancelled chooser answers with no file";
            EXPECT_TRUE(chooserGone) << "the chooser's window is still on the desktop when its answer runs";
            EXPECT_GT(paintsAtAnswer, paintsBefore) << "the main window was not repainted before the answer ran";
            main->removeChildComponent(&watch);
            window.removeFromDesktop();
        },
        testing_support::PrivateDisplay::Paints::synchronous);
}

// The lower mixer that View > Arranger > Mixer shows is on the page at every size: at the
// default size the lower pane scrolls (bar and wheel) with every control at its size; at a
// larger one both panels fit at once. Snapshots of both, the default one also scrolled.
TEST(MainLowerMixerTest, TheLowerMixerIsOnThePageAtTheDefaultSizeAndALargerOne)
{
    using Lower = vantelo::ui::ArrangerComponent::Lower;
    Application app;
    auto& lower = app.page().lower();
    ASSERT_TRUE(vantelo::Settings::getBool(vantelo::Settings::Id::arranger_mixer_visible));
    auto* output = Highlander<vantelo::AudioEngine>::instance();
    auto& panel = lower.mixerPanel();
    auto& mixer = dynamic_cast<vantelo::ui::MixerComponent&>(lower.mixer());
    auto const inView = [&](juce::Component& c) {
        auto const area = lower.getLocalArea(&c, c.getLocalBounds());
        return lower.getLocalBounds().contains(area);
    };
    auto const snapshot = [&](juce::String const& name) {
        testing_support::pumpMessages(20);
        auto const image = testing_support::snapshotOf(*app.m_main, "vantelo/ui/arranger_page_" + name + ".png");
        EXPECT_EQ(image.getWidth(), app.m_main->getWidth());
    };

    app.m_main->setSize(1280, 750);
    snapshot("1280x750");
    ASSERT_TRUE(lower.scrollBar().isVisible()) << "lower pane " << lower.getHeight();
    EXPECT_GE(lower.controller().getHeight(), Lower::CONTROLLER_MIN_WITH_KEYBOARD);
    EXPECT_GE(panel.getHeight(), Lower::MIXER_MIN);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_FALSE(inView(panel)) << "below the controller until scrolled";
    for (int notch = 0; notch < 40 && !inView(panel); ++notch)
    {
        auto wheel = juce::MouseWheelDetails {};
        wheel.deltaY = -0.25f;
        lower.mouseWheelMove(testing_support::mouseAt(lower, { 100.0f, 100.0f }, {}), wheel);
        testing_support::pumpMessages(5);
    }
    EXPECT_TRUE(inView(panel)) << "the wheel scrolls the mixer into view: "
                               << lower.getLocalArea(&panel, panel.getLocalBounds()).toString() << " in "
                               << lower.getLocalBounds().toString() << ", scrolled to "
                               << lower.scrollBar().getCurrentRangeStart();
    auto* master = mixer.stripOf(output);
    ASSERT_NE(master, nullptr);
    EXPECT_TRUE(inView(*master));
    snapshot("1280x750_scrolled");

    // The wheel over the on-screen keyboard scrolls the pane as well.
    lower.scrollBar().setCurrentRangeStart(0.0, juce::sendNotificationSync);
    auto& keys = lower.controller().keyboard();
    ASSERT_TRUE(keys.isVisible());
    {
        auto wheel = juce::MouseWheelDetails {};
        wheel.deltaY = -0.25f;
        keys.mouseWheelMove(testing_support::mouseAt(keys, { 50.0f, 20.0f }, {}), wheel);
        testing_support::pumpMessages(5);
    }
    EXPECT_GT(lower.scrollBar().getCurrentRangeStart(), 0.0) << "the wheel over the keys scrolls the pane";

    app.m_main->setSize(1600, 1000);
    snapshot("1600x1000");
    EXPECT_FALSE(lower.scrollBar().isVisible());
    EXPECT_TRUE(inView(lower.controller()));
    EXPECT_TRUE(inView(panel));
    EXPECT_GE(panel.getHeight(), Lower::MIXER_MIN);
    EXPECT_TRUE(inView(*master));

    // A style of eight tracks fills both mixers past their width at ninety pixels a
    // strip: the strips narrow, and every one stays within its mixer.
    bool done = false;
    vantelo::ui::StyleTreeComponent::setStyle(
        juce::File(testing_support::build::factoryStylesFolder()).getChildFile("Funk Street.sty"),
        [&] { done = true; });
    ASSERT_TRUE(testing_support::pumpUntil([&] { return done; }, 2000));
    testing_support::pumpMessages(20);
    for (auto* each : { &mixer, &dynamic_cast<vantelo::ui::MixerComponent&>(app.page().upper().melodyMixer()) })
    {
        auto* strip = each->stripOf(output);
        ASSERT_NE(strip, nullptr);
        // Not cut by the mixer nor by any component between (the group, the scrolled container).
        auto const area = each->getLocalArea(strip, strip->getLocalBounds());
        auto shown = area;
        for (auto* c = strip->getParentComponent(); c != nullptr && c != each; c = c->getParentComponent())
            shown = shown.getIntersection(each->getLocalArea(c, c->getLocalBounds()));
        shown = shown.getIntersection(each->getLocalBounds());
        EXPECT_GE(area.getWidth(), vantelo::ui::MixerComponent::MIN_STRIP_WIDTH) << area.toString();
        EXPECT_GT(area.getHeight(), 0);
        EXPECT_EQ(shown, area) << "Master at " << area.toString() << " in " << each->getLocalBounds().toString()
                               << " with " << each->stripCount() << " strips";
    }
    snapshot("1600x1000_style");
}
// The Melody tab keeps the style's strip and the Master strip, in view, after the settings
// window closes (OK and Cancel) and after a style loads through the browser.
TEST(MainMelodyMixerTest, TheMelodyMixerKeepsItsMasterStripAfterSettingsAndAStyleLoad)
{
    testing_support::withDesktopWindows([] {
        Application app;
        auto& page = app.page();
        app.m_main->setSize(1280, 750);
        testing_support::pumpMessages(20);
        auto& mixer = dynamic_cast<vantelo::ui::MixerComponent&>(page.upper().melodyMixer());
        auto* output = Highlander<vantelo::AudioEngine>::instance();
        ASSERT_NE(output, nullptr);
        auto const inView = [&](juce::String const& when) {
            SCOPED_TRACE(when.toStdString());
            auto const style = app.m_rig->preset().m_pStyle;
            for (vantelo::AudioSource const* source :
                 { (vantelo::AudioSource const*) output, (vantelo::AudioSource const*) style.get() })
            {
                auto* strip = mixer.stripOf(source);
                ASSERT_NE(strip, nullptr) << source->getName();
                bool shown = true; // the main component is not on the desktop: its subtree's own flags
                for (juce::Component* c = strip; c != nullptr && c != app.m_main.get(); c = c->getParentComponent())
                    shown = shown && c->isVisible();
                EXPECT_TRUE(shown) << source->getName();
                auto const area = mixer.getLocalArea(strip, strip->getLocalBounds());
                EXPECT_TRUE(mixer.getLocalBounds().contains(area)) << source->getName() << " at " << area.toString();
            }
        };
        inView("before");
        for (int const result : { 1, 0 })
        {
            ASSERT_TRUE(app.m_main->m_commandManager.invokeDirectly(C::settings, false));
            ASSERT_TRUE(testing_support::pumpUntil(
                [] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 2000));
            juce::Component::getCurrentlyModalComponent()->exitModalState(result);
            ASSERT_TRUE(testing_support::pumpUntil(
                [] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 2000));
            testing_support::pumpMessages(20);
            inView(result == 1 ? "after the settings window's OK" : "after its Cancel");
        }
        auto const file = juce::File(testing_support::build::factoryStylesFolder()).getChildFile("Ballad 6-8.sty");
        ASSERT_TRUE(file.existsAsFile());
        bool done = false;
        vantelo::ui::StyleTreeComponent::setStyle(file, [&] { done = true; });
        ASSERT_TRUE(testing_support::pumpUntil([&] { return done; }, 2000));
        ASSERT_EQ(app.m_rig->preset().m_pStyle->m_file, file);
        testing_support::pumpMessages(20);
        inView("after a style load");
    });
}

// Without an audio device the status says so, Play only waits for the clock, and the quit
// check stops that waiting arranger; one whose clock has run keeps playing and is refused.
TEST(MainCommandsTest, NoAudioDeviceIsSaidAndAWaitingArrangerStopsForQuit)
{
    testing_support::withDesktopWindows([] {
        Application app;
        auto& arranger = app.m_rig->arranger();
        ASSERT_FALSE(app.m_rig->m_audio.isInitialised());
        EXPECT_TRUE(
            vantelo::ui::LookAndFeelMenuBar::status().startsWith(vantelo::ui::LookAndFeelMenuBar::NO_AUDIO_DEVICE));
        EXPECT_FALSE(arranger.stopIfOnlyWaiting()) << "stopped: nothing to do";

        ASSERT_TRUE(app.m_main->m_commandManager.invokeDirectly(C::playStop, false));
        ASSERT_TRUE(arranger.isPlaying(true));
        EXPECT_TRUE(arranger.isWaitingForClock());
        EXPECT_TRUE(arranger.stopIfOnlyWaiting());
        EXPECT_FALSE(arranger.isPlaying(true));
        EXPECT_FALSE(arranger.isWaitingForClock());

        // The clock runs (offline blocks): the arranger plays music and is not stopped for a quit.
        ASSERT_TRUE(arranger.play());
        app.m_rig->render(2);
        EXPECT_FALSE(arranger.isWaitingForClock());
        EXPECT_FALSE(arranger.stopIfOnlyWaiting());
        EXPECT_TRUE(arranger.isPlaying(true));
        arranger.stop();
    });
}
} // namespace main_commands_test
} // namespace
