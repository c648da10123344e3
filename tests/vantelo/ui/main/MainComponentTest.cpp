/*
 * Exercises the assembled main window against engines that run offline. Each test builds an
 * Engines first and a MainComponent after it, so the window is destroyed while the engines it
 * registered with still exist. The window and its parts are looked up through single-instance
 * registries (Highlander and the classes' own instance()), which is why many tests use an inner
 * scope and then check that the registries answer null. Work the window defers from other threads
 * runs only when a test pumps the message loop. Tests that touch the working folders create a
 * TempHome, then the settings manager, then the window, and undo them in the opposite order.
 */
#include "vantelo/ui/main/MainComponent.h"

#include "kormi/dsp/EffectProcessor.h"
#include "vantelo/midi/MidiInstrument.h"
#include "vantelo/audio/AudioPlugin.h"
#include "vxc/VexaCompressorProcessor.h"

#include "kormi/InMemory.h"
#include "vantelo/audio/AudioSource.h"
#include "kormi/ui/uidef.h"
#include "support/ui/RecordingServices.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/midi/ManualMidiTime.h"
#include "vantelo/midi/LoopbackMidiPorts.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/ui/main/AuxiliaryWindow.h"
#include "vantelo/ui/main/ModuleBaseComponent.h"
#include "vantelo/ui/arranger/MelodyRangesWindow.h"
#include "kormi/ui/OutputComponent.h"
#include "kormi/ui/Toast.h"
#include "support/TempHome.h"
#include "support/XServer.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/search/SearchResourcesComponent.h"
#include "vantelo/ui/browsers/AudioTreeComponent.h"
#include "vantelo/ui/browsers/BankTreeComponent.h"
#include "vantelo/ui/browsers/InstrumentTreeComponent.h"
#include "vantelo/ui/browsers/LyricsTreeComponent.h"
#include "vantelo/ui/browsers/PadTreeComponent.h"
#include "vantelo/ui/browsers/PresetTreeComponent.h"
#include "vantelo/ui/browsers/SongTreeComponent.h"
#include "vantelo/ui/browsers/StyleTreeComponent.h"
#include "vantelo/ui/browsers/PatternTreeComponent.h"
#include "vantelo/ui/arranger/PatternsComponent.h"
#include "vantelo/music/Pattern.h"
#include "vantelo/plugins/MemoryPoolExclusive.h"
#include "vantelo/ui/mixer/MemoryPoolComponent.h"
#include "support/ui/DefinitionDialogKit.h"
#include "vantelo/ui/browsers/IExplorerHost.h"
#include "vantelo/ui/definitions/NewResourceDefinitions.h"
#include "vantelo/ui/definitions/PatternDefinitionComponent.h"
#include "vantelo/ui/definitions/PresetDefinitionComponent.h"
#include "vantelo/ui/style/StyleDefinitionComponent.h"
#include "vantelo/ui/style/StyleEditorComponent.h"
#include "vantelo/ui/song/SongEditorComponent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace
{
namespace main_component_test
{
using vantelo::ui::CommandTarget;
using vantelo::ui::MainComponent;

// The engines a main component registers with, offline: no device, loopback MIDI.
struct Engines
{
    // Runs after every member is built, so m_ports can already take the output. The returned id is
    // kept because a test later opens that same device through m_midi.
    Engines() { m_outputId = m_ports.addOutput("Synth"); }
    // A destructor's body runs before the members are destroyed, so the pump still finds m_audio,
    // m_midi and m_cache alive. The main component is already gone by then, since tests declare it
    // after the Engines or in an inner scope.
    ~Engines()
    {
        // What the main component's going posted runs while the engines are still there. Its
        // focus request, when still waiting, needs no wait: it goes with JUCE's shut-down objects.
        testing_support::pumpPostedMessages();
    }

    // Member order matters in this struct, because members are built top to bottom and destroyed
    // bottom to top. The thread count is set to 1 before m_audio is constructed and stays in force
    // until after m_audio is destroyed.
    vantelo::Settings::AutoReinstate m_threads { vantelo::AudioEngine::kOptionThreadsCount, 1 };
    // m_ports takes this clock and m_midi takes m_ports, so the three must stay in this order for
    // each to outlive its user.
    testing_support::ManualMidiTime m_time { 1000.0 };
    vantelo::LoopbackMidiPorts m_ports { m_time };
    vantelo::MidiEngine m_midi { m_ports };
    vantelo::AudioEngine m_audio;
    kormi::InMemory m_cache;
    juce::String m_outputId;
    // The main component's views: the desktop's services, the screen saver's switches recorded.
    testing_support::QuietDesktop m_desktop;
    // Built over m_desktop, so it has to follow it. Tests hand this object to the MainComponent
    // constructor.
    testing_support::ServicesViews m_views { m_desktop };
    // An alias into m_desktop, not a copy: a test reads the switches recorded so far, in order, at
    // whatever moment it looks.
    std::vector<bool>& m_screenSaver = m_desktop.m_switched;
};

// A cache entry that reports the thread it is destroyed on. With the caller's int starting at -1,
// the result has three readings: -1 for not destroyed yet, 0 for another thread, 1 for the message
// thread.
struct Dropped
{
    explicit Dropped(int* onMessageThread) : m_onMessageThread(onMessageThread) {}
    // Destroying a copy would also write to the int, and the test could then read the thread of a
    // temporary instead of that of the cached object.
    Dropped(Dropped const&) = delete;
    Dropped& operator=(Dropped const&) = delete;
    ~Dropped() { *m_onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread() ? 1 : 0; }
    // Not owned; the int must outlive the object, since the destructor writes through it.
    int* m_onMessageThread;
};

// Button texts in the order getTabs gives, so comparing with a list checks both the names and the
// positions.
juce::StringArray captions(kormi::ui::TabsComponent const& tabs)
{
    juce::StringArray names;
    for (auto* tab : tabs.getTabs())
        names.add(tab->getButtonText());
    return names;
}

// The pool page is the fourth main tab, index 3. The cast yields null if that tab holds something
// other than a Panel, and select(nullptr) leaves the front tab as it is, so a caller that selects
// the result without a check sees its next expectation fail.
kormi::ui::Panel* poolPanel(MainComponent& main)
{
    return dynamic_cast<kormi::ui::Panel*>(main.m_tabs.getTabs()[3]->m_pContent);
}

// Tabs, registration, select/selected and the pool panel's title.
TEST(MainComponentTest, TabsSelectionAndRegistration)
{
    Engines engines;
    // Held outside the scope so the address can still be compared after the window is gone. The
    // conversion to the listener base is made while the object is alive; afterwards the pointer
    // only goes to hasListener.
    vantelo::AudioEngine::Listener* listener = nullptr;
    {
        MainComponent main(&engines.m_views);
        listener = &main;
        // One object is registered under three types. Each registration is checked again after the
        // scope, because each could be left behind on its own.
        EXPECT_EQ(Highlander<MainComponent>::instance(), &main);
        EXPECT_EQ(Highlander<vantelo::IMainComponent>::instance()->ptr(), &main);
        EXPECT_EQ(Highlander<CommandTarget>::instance(), &main);
        auto* repainter = Highlander<kormi::ui::Leds::Repainter>::instance();
        ASSERT_NE(repainter, nullptr);
        // Its locker is the main component, whose enter and exit take the block lock.
        EXPECT_EQ(repainter->m_pLocker, static_cast<kormi::ui::Leds::Repainter::ILocker*>(&main));
        EXPECT_EQ(Highlander<kormi::ui::TooltipWindow>::instance(), &main.m_tooltipWindow);
        EXPECT_EQ(captions(main.m_tabs),
                  juce::StringArray({ "ARRANGER", "STYLE EDITOR", "SONG EDITOR", "MEMORY POOL" }));
        // No size has been set by the test, so 1280 by 750 is what the constructor chose. The
        // layout test relies on the same numbers.
        EXPECT_EQ(main.getWidth(), 1280);
        EXPECT_EQ(main.getHeight(), 750);
        EXPECT_TRUE(engines.m_audio.hasListener(&main));

        // The first tab is in front from the start. For the arranger, selected() returns the tab's
        // content itself, unlike the module pages below.
        auto* arranger = MainComponent::selected();
        ASSERT_NE(arranger, nullptr);
        EXPECT_EQ(arranger, main.m_tabs.getTabs()[0]->m_pContent);

        auto* styleModule = dynamic_cast<vantelo::ui::ModuleBaseComponent*>(main.m_tabs.getTabs()[1]->m_pContent);
        ASSERT_NE(styleModule, nullptr);
        // A module page is selected through its upper component and not through the tab's content.
        // select() has to find the tab that belongs to it, and selected() then reports upper()
        // again.
        main.select(styleModule->upper());
        EXPECT_EQ(main.m_tabs.getSelected(), main.m_tabs.getTabs()[1]);
        EXPECT_EQ(MainComponent::selected(), styleModule->upper());

        // A component that belongs to no tab, and null, are both ignored: the style editor's tab
        // must still be in front after the two calls.
        juce::Component foreign;
        main.select(&foreign);
        main.select(nullptr);
        EXPECT_EQ(main.m_tabs.getSelected(), main.m_tabs.getTabs()[1]);
        main.select(arranger);
        EXPECT_EQ(MainComponent::selected(), arranger);

        auto* panel = poolPanel(main);
        ASSERT_NE(panel, nullptr);
        // The title names the pool page in front. Page 0 gives "Singleton" here, and switching the
        // inner tabs to page 1 changes it to "Exclusive" without touching the main tabs.
        EXPECT_EQ(panel->m_title.m_title, "Singleton");
        main.select(panel);
        EXPECT_EQ(MainComponent::selected(), panel);
        main.m_pPoolTabs->setSelected(main.m_pPoolTabs->getTabs()[1]);
        EXPECT_EQ(panel->m_title.m_title, "Exclusive");
        EXPECT_FLOAT_EQ(main.m_pPoolTabs->getTabs()[1]->m_marginLeft, 7.0f);
    }
    // Leaving the scope destroyed the window, so each registry it filled must be empty again; a
    // stale entry would hand out a dangling pointer.
    EXPECT_EQ(Highlander<MainComponent>::instance(), nullptr);
    EXPECT_EQ(Highlander<vantelo::IMainComponent>::instance(), nullptr);
    EXPECT_EQ(Highlander<CommandTarget>::instance(), nullptr);
    EXPECT_EQ(Highlander<kormi::ui::Leds::Repainter>::instance(), nullptr);
    EXPECT_FALSE(engines.m_audio.hasListener(listener));
    // A listener left behind would be called on freed memory here.
    EXPECT_NE(engines.m_midi.openDevice(engines.m_outputId), nullptr);
}

// The memory-pool tab's pages view the engine's two pools and follow the main tabs: the
// shared pool's page plays a soloed preview under the audio engine only while its tab is
// in front; the exclusive pool's page has none.
// The main window's LED strips refresh while the audio engine's block lock is held
// elsewhere (the audio thread holds it for every block): the Repainter's tick never
// waits for it, so a slow message thread cannot hold up the audio, nor the audio the meters.
// The engine opens editors and plug-in windows through factories that the views fill:
// the application's main component fills every one of them, with no other call.
TEST(MainComponentTest, TheEditorsTheEngineOpensAreInstalledByTheMainComponent)
{
    Engines engines;
    // These factories are static and may still be filled from an earlier test in the same process.
    // Clearing them first means that a set value below can only come from the constructor that
    // follows.
    vantelo::AudioPlugin::m_openWindow_S = nullptr;
    vantelo::MidiInstrument::m_createEditor_S = nullptr;
    kormi::dsp::EffectProcessor::m_editorFactory_S = nullptr;
    VexaCompressorProcessor::m_editorFactory_S = nullptr;
    // Has to come after the four resets, since building the window is the step under test.
    MainComponent main(&engines.m_views);
    EXPECT_TRUE(vantelo::AudioPlugin::m_openWindow_S) << "plug-in windows";
    EXPECT_TRUE(vantelo::MidiInstrument::m_createEditor_S) << "the MIDI device instrument's editor";
    EXPECT_TRUE(kormi::dsp::EffectProcessor::m_editorFactory_S) << "the effects' editors";
    EXPECT_TRUE(VexaCompressorProcessor::m_editorFactory_S) << "the compressor's editor";
}

// The helper thread plays the audio thread and holds the block lock while this thread runs one
// tick. In the good case the tick returns at once, ticked is set, the wait reports ready and the
// flag stays false. If the tick blocked, the wait would run out after 2 s, the flag would become
// true, the lock would be released and the test would end with a failure.
TEST(MainComponentTest, LedStripsRepaintWhileTheBlockLockIsHeld)
{
    Engines engines;
    MainComponent main(&engines.m_views);
    auto* repainter = Highlander<kormi::ui::Leds::Repainter>::instance();
    ASSERT_NE(repainter, nullptr);
    // With no strips registered the tick would have nothing to repaint, and the test would pass
    // without having tried anything.
    ASSERT_FALSE(repainter->m_leds.empty()) << "the arranger page's mixers hold strips";

    // Two one-shot signals order the threads: held says the lock is taken, ticked says the tick
    // has returned.
    std::promise<void> held;
    std::promise<void> ticked;
    auto tickedFuture = ticked.get_future();
    std::atomic<bool> releasedByTimeout { false };
    std::thread audio([&] {
        // Held until the lambda returns, which is after the wait below and therefore spans the
        // whole tick.
        vantelo::AudioSource::AudioBlock::Lock block(true);
        held.set_value();
        // Let go after 2 s at the latest, so a tick that waits fails instead of hanging.
        releasedByTimeout = tickedFuture.wait_for(std::chrono::seconds(2)) != std::future_status::ready;
    });
    // Without this wait the tick could run before the other thread has the lock and would prove
    // nothing.
    held.get_future().wait();
    // Called directly instead of through the timer, so the tick happens exactly here, on the
    // test's own thread.
    repainter->timerCallback();
    ticked.set_value();
    // The flag is final only once the thread has ended, so the join must come before the check.
    audio.join();
    EXPECT_FALSE(releasedByTimeout.load()) << "the strips' tick waited for the block lock";
}

TEST(MainComponentTest, MemoryPoolPagesViewThePools)
{
    using vantelo::ui::MemoryPoolComponent;
    Engines engines;
    // The pools are made before the window and outside its scope, so the pages find them when they
    // are built and never outlive them.
    vantelo::MemoryPool::Shared shared;
    vantelo::MemoryPool::Exclusive exclusive;
    {
        MainComponent main(&engines.m_views);
        auto const& pages = main.m_pPoolTabs->getTabs();
        ASSERT_EQ(pages.size(), 2u);
        // Index 0 is the shared pool's page and index 1 the exclusive one's; the checks that
        // follow pin the names, the pools viewed and the flags to those positions.
        auto* sharedPage = dynamic_cast<MemoryPoolComponent*>(pages[0]->m_pContent);
        auto* exclusivePage = dynamic_cast<MemoryPoolComponent*>(pages[1]->m_pContent);
        ASSERT_NE(sharedPage, nullptr);
        ASSERT_NE(exclusivePage, nullptr);
        EXPECT_EQ(sharedPage->getName(), "Shared");
        EXPECT_EQ(exclusivePage->getName(), "Exclusive");
        EXPECT_EQ(sharedPage->m_pool.get(), &shared);
        EXPECT_TRUE(sharedPage->m_shared);
        EXPECT_EQ(exclusivePage->m_pool.get(), &exclusive);
        EXPECT_TRUE(exclusivePage->m_exclusive);
        // The arranger is in front after construction, so the shared page has not started its
        // preview yet.
        EXPECT_EQ(sharedPage->m_pPreview, nullptr);

        // Bringing the main tab to the front is what creates the preview; the inner tabs are not
        // touched. It becomes a child of the audio engine and is soloed.
        main.select(poolPanel(main));
        ASSERT_NE(sharedPage->m_pPreview, nullptr) << "the pool tab in front starts the preview";
        EXPECT_EQ(sharedPage->m_pPreview->getAudioParent(), &engines.m_audio);
        EXPECT_TRUE(sharedPage->m_pPreview->isSoloed());
        EXPECT_EQ(exclusivePage->m_pPreview, nullptr);

        main.select(main.m_tabs.getTabs()[0]->m_pContent);
        EXPECT_EQ(sharedPage->m_pPreview, nullptr) << "leaving the tab removes it";
        // The preview is started once more on purpose, so that the window is destroyed while one
        // is running. The check after the scope would otherwise have nothing to catch.
        main.select(poolPanel(main));
        ASSERT_NE(sharedPage->m_pPreview, nullptr);
    }
    // The engine outlives the window, so a preview that stayed among its children would still be
    // soloed and show up here.
    for (auto* child : engines.m_audio.getChildren())
        EXPECT_FALSE(child->isSoloed()) << "the main component's teardown leaves no soloed preview";
}

// An area with no tabs has a null m_pTabs and gives an empty list, so it can be compared with an
// empty StringArray like any other case.
juce::StringArray lowerCaptions(vantelo::ui::ModuleBaseComponent::Lower::Panel const& panel)
{
    juce::StringArray names;
    if (panel.m_pTabs != nullptr)
        for (auto* tab : panel.m_pTabs->getTabs())
            names.add(tab->getButtonText());
    return names;
}

// The panels are made once, placed by the pages, and deleted with the main component.
TEST(MainComponentTest, PanelsPlacedByThePages)
{
    using vantelo::ui::MainViews;
    using P = MainViews::Panel;
    Engines engines;
    // SafePointers turn null when their component is deleted, so the loop after the scope can ask
    // about each panel without touching freed memory.
    std::vector<juce::Component::SafePointer<juce::Component>> made;
    {
        MainComponent main(&engines.m_views);
        // The factory's whole set of twelve panels. Each must exist as soon as the window does,
        // whether or not a page shows it.
        for (auto p : { P::stylesExplorer, P::padsExplorer, P::instrumentsExplorer, P::banksExplorer,
                        P::presetsExplorer, P::songsExplorer, P::audioExplorer, P::lyricsExplorer, P::patternsPanel,
                        P::performanceView, P::eventsWatcher, P::searchWindow })
        {
            auto* panel = MainComponent::panel(p);
            ASSERT_NE(panel, nullptr);
            EXPECT_EQ(panel->getName(), MainViews::nameOf(p));
            made.emplace_back(panel);
        }
        // One name is checked against literal text, because the loop only proves that the panel
        // and nameOf agree with each other.
        EXPECT_EQ(MainComponent::panel(P::stylesExplorer)->getName(), "Styles Explorer");
        ASSERT_NE(vantelo::ui::LyricsViewer::instance(), nullptr);
        ASSERT_NE(Highlander<kormi::ui::PropertiesTree>::instance(), nullptr);
        // These two have no entry in the panel list above, so they are added by hand to have their
        // deletion watched as well.
        made.emplace_back(vantelo::ui::LyricsViewer::instance());
        made.emplace_back(Highlander<kormi::ui::PropertiesTree>::instance());
        EXPECT_TRUE(Highlander<kormi::ui::PropertiesTree>::instance()->areItemsOpenByDefault());

        // The arranger page is the lyrics viewer's home and shows the styles explorer.
        auto* arranger = main.m_tabs.getTabs()[0]->m_pContent;
        // Home is not a Component by its own type, so the cast goes across to the component side
        // of the same object before comparing addresses.
        EXPECT_EQ(dynamic_cast<juce::Component*>(vantelo::ui::LyricsViewer::Home::instance()), arranger);
        EXPECT_TRUE(arranger->isParentOf(vantelo::ui::LyricsViewer::instance()));
        EXPECT_TRUE(arranger->isParentOf(MainComponent::panel(P::stylesExplorer)));

        // The style editor fills the shared lower area with its browsers, mixer and MIDI editor, the song editor
        // with its own; back on the arranger page the explorer returns there.
        main.m_tabs.setSelected(main.m_tabs.getTabs()[1]);
        auto* lower = vantelo::ui::ModuleBaseComponent::Lower::instance();
        ASSERT_NE(lower, nullptr);
        // The lower area has two halves. The style editor fills the first with five tabs and
        // leaves the second empty.
        EXPECT_EQ(lowerCaptions(*lower->m_pFirst),
                  juce::StringArray({ "STYLES", "PADS", "INSTRUMENTS", "MIXER", "MIDI EDITOR" }));
        EXPECT_EQ(lowerCaptions(*lower->m_pSecond), juce::StringArray());
        EXPECT_TRUE(main.m_tabs.getTabs()[1]->m_pContent->isParentOf(MainComponent::panel(P::stylesExplorer)));
        // The same Lower object moves to the song page and gets new tabs: "SONGS" and "STYLES"
        // replace the five from the style editor, and there is no splitter.
        main.m_tabs.setSelected(main.m_tabs.getTabs()[2]);
        EXPECT_EQ(lowerCaptions(*lower->m_pFirst), juce::StringArray({ "SONGS", "STYLES" }));
        EXPECT_EQ(lower->m_pSplit, nullptr);
        EXPECT_TRUE(main.m_tabs.getTabs()[2]->m_pContent->isParentOf(lower));
        auto* styles = vantelo::ui::StyleTreeComponent::instance();
        ASSERT_NE(styles, nullptr);
        // The styles browser is one instance shared by the pages, so this filter flag travels with
        // it. The song page turns it on, and going back to the arranger has to turn it off.
        EXPECT_TRUE(styles->m_filter.m_showSections) << "the song page lists the styles' sections";
        main.m_tabs.setSelected(main.m_tabs.getTabs()[0]);
        EXPECT_FALSE(styles->m_filter.m_showSections);
        EXPECT_TRUE(arranger->isParentOf(MainComponent::panel(P::stylesExplorer)));

        // The command's caption follows the detached lyrics window.
        juce::ApplicationCommandInfo info(CommandTarget::lyricsViewerWindow);
        main.getCommandInfo(CommandTarget::lyricsViewerWindow, info);
        EXPECT_EQ(info.shortName, "Detach Lyrics Viewer");
    }
    // The window is gone, so each watched panel must have been deleted with it, including those no
    // page was showing.
    for (auto const& panel : made)
        EXPECT_EQ(panel.getComponent(), nullptr);
    EXPECT_EQ(vantelo::ui::LyricsViewer::instance(), nullptr);
    EXPECT_EQ(vantelo::ui::ModuleBaseComponent::Child::instance(), nullptr);
    // panel() is static and can be called without a window; it then returns null.
    EXPECT_EQ(MainComponent::panel(MainViews::Panel::stylesExplorer), nullptr);
}

// The views factory as the main component calls it: every call in order, the real views made
// (the screen saver left alone).
struct OrderedViews : vantelo::ui::MainViews
{
    // Notes the request, then lets the base make the real panel. The test compares the full list,
    // so a missing, repeated or reordered request fails.
    juce::Component* panel(Panel which) override
    {
        m_order.push_back(which);
        return MainViews::panel(which);
    }
    vantelo::ui::ViewServices& services() override { return m_desktop; }
    std::vector<Panel> m_order;
    testing_support::QuietDesktop m_desktop;
};

// The real browsers, each registered as its class's single instance, with its kind's filter;
// the search window indexes the working folders without ever being shown; nothing is left
// listening once the main component is gone.
TEST(MainComponentTest, ExplorersAndSearchWindowSetUp)
{
    using vantelo::Resource;
    using vantelo::ui::MainViews;
    using P = MainViews::Panel;
    namespace Id = vantelo::Settings::Id;
    // The order counts: the temporary home comes first, then the manager, then the file, and only
    // then the window. The search window indexes when it is set up, so "Samba Lenta.sty" has to be
    // on disk by that time.
    testing_support::TempHome home;
    auto manager = vantelo::Settings::Manager::create();
    vantelo::Resource::workingDirectory(Resource::Style).getChildFile("Samba Lenta.sty").replaceWithText("x");
    // One expectation per browser: the panel key, the registered instance, and the kind, filter
    // text, colour and name it must carry.
    struct Row
    {
        P panel;
        vantelo::ui::FileTreeComponentBase* registered;
        Resource::Type kind;
        char const* description;
        juce::uint32 colour;
        char const* name;
    };
    Engines engines;
    // Takes the place of engines.m_views for this window. It is declared outside the scope, so it
    // outlives the window that calls it.
    OrderedViews views;
    {
        MainComponent main(&views);
        using namespace vantelo::ui;
        // Has to be filled after the window is built, because instance() is read while the table
        // is made and the browsers exist only from then on.
        Row const rows[] = {
            { P::stylesExplorer, StyleTreeComponent::instance(), Resource::Style, "vantelo style files filter",
              0xff6495ed, "Styles Explorer" },
            { P::padsExplorer, PadTreeComponent::instance(), Resource::Pad, "vantelo pad files filter", 0xff9b76a7,
              "Pads Explorer" },
            { P::instrumentsExplorer, InstrumentTreeComponent::instance(), Resource::Program,
              "vantelo instrument files filter", 0xff99e6cd, "Instruments Explorer" },
            { P::banksExplorer, BankTreeComponent::instance(), Resource::Bank, "vantelo bank files filter", 0xffd4c878,
              "Banks Explorer" },
            { P::presetsExplorer, PresetTreeComponent::instance(), Resource::Preset, "vantelo preset files filter",
              0xff90ee90, "Presets Explorer" },
            { P::songsExplorer, SongTreeComponent::instance(), Resource::Song, "vantelo song files filter", 0xffee82ee,
              "Songs Explorer" },
            { P::audioExplorer, AudioTreeComponent::instance(), Resource::Audio, "vantelo audio files filter",
              0xffcd5c5c, "Audio Explorer" },
            { P::lyricsExplorer, LyricsTreeComponent::instance(), Resource::Lyrics, "vantelo lyrics files filter",
              0xff898cc9, "Lyrics Explorer" },
        };
        for (auto const& row : rows)
        {
            ASSERT_NE(row.registered, nullptr) << row.name;
            // The panel handed out and the class's registered instance must be the same object,
            // not two browsers of the same kind.
            EXPECT_EQ(MainComponent::panel(row.panel), row.registered) << row.name;
            EXPECT_EQ(row.registered->getName(), row.name);
            EXPECT_EQ(row.registered->type(), row.kind) << row.name;
            auto& filter = row.registered->fileFilter();
            EXPECT_EQ(filter.getDescription(), row.description);
            // The table's colours are ARGB values; the leading ff makes them fully opaque.
            EXPECT_EQ(filter.m_colour, juce::Colour(row.colour)) << row.name;
            EXPECT_NE(filter.m_pIcon, nullptr) << row.name;
            juce::StringArray extensions;
            // The expected extensions come from Resource itself, so the filter is checked against
            // the same source and this test need not change when a kind gains an extension.
            Resource::supportedFileExtensions(row.kind, extensions);
            EXPECT_EQ(filter.m_extensions, extensions) << row.name;
            // Initialised: the tree lists the kind's working folder.
            EXPECT_NE(row.registered->m_pTreeView, nullptr) << row.name;
            EXPECT_NE(row.registered->getParentComponent(), &main)
                << row.name << " is placed by the pages, not the main window";
        }
        // The chord-patterns panel holds the patterns explorer and shows the key flag.
        auto* patterns = dynamic_cast<PatternsComponent*>(MainComponent::panel(P::patternsPanel));
        ASSERT_NE(patterns, nullptr);
        ASSERT_NE(PatternTreeComponent::instance(), nullptr);
        // The patterns browser is not handed out as a panel of its own. PatternsComponent holds
        // it, and the registry must name that same object.
        EXPECT_EQ(patterns->m_pBrowser.get(), PatternTreeComponent::instance());
        EXPECT_EQ(PatternTreeComponent::instance()->getName(), "Patterns Explorer");
        EXPECT_EQ(PatternTreeComponent::instance()->type(), Resource::Pattern);
        EXPECT_NE(PatternTreeComponent::instance()->m_pTreeView, nullptr) << "initialised";
        EXPECT_EQ(patterns->m_keyAdapt.getButtonText(), "Adapt Key");
        // Compared with the static flag's current value instead of a fixed one, since the flag is
        // shared by the whole process.
        EXPECT_EQ(patterns->m_keyAdapt.getToggleState(), vantelo::Pattern::m_keyAdapt);

        // Twelve requests in this exact order. The many MainComponent::panel lookups made above
        // added none, so a lookup returns the panel already made and does not go back to the
        // factory.
        EXPECT_EQ(views.m_order,
                  std::vector<P>({ P::stylesExplorer, P::padsExplorer, P::instrumentsExplorer, P::banksExplorer,
                                   P::presetsExplorer, P::songsExplorer, P::audioExplorer, P::lyricsExplorer,
                                   P::patternsPanel, P::performanceView, P::eventsWatcher, P::searchWindow }));

        // The engine measures while the performance view lives.
        EXPECT_TRUE(engines.m_audio.performance().m_viewOpen.load());

        // The styles explorer opens a file through the commands' interface.
        EXPECT_NE(dynamic_cast<MainViews::Explorer*>(MainComponent::panel(P::stylesExplorer)), nullptr);

        auto* search = Highlander<SearchResourcesComponent>::instance();
        ASSERT_NE(search, nullptr);
        EXPECT_EQ(MainComponent::panel(P::searchWindow), search);
        // Registered under its own class and under the Search interface; both entries must name
        // one object and both must be cleared later.
        EXPECT_EQ(Highlander<Resource::Search>::instance(), search);
        EXPECT_EQ(search->getThreadName(), "Search Resources");
        EXPECT_EQ(search->getBounds().getWidth(), 380);
        EXPECT_EQ(search->getBounds().getHeight(), 520);
        // Indexing runs apart from this code, so the loop pumps messages for at most 400 rounds.
        // The assertion after it turns an index that never finishes into a failure instead of a
        // hang.
        for (int n = 0; n < 400 && search->isIndexing(); ++n)
            testing_support::pumpMessages(10);
        ASSERT_FALSE(search->isIndexing());
        EXPECT_FALSE(search->isShowing());
        EXPECT_EQ(search->getParentComponent(), nullptr);
        // The query is run directly after the text is set, so the result does not depend on the
        // box reporting a change. "Samba" matches the one file written at the top, "Samba
        // Lenta.sty".
        search->m_searchBox->setText("Samba", false);
        search->runQuery();
        EXPECT_EQ(search->m_matches.size(), 1u);
    }
    EXPECT_EQ(vantelo::ui::StyleTreeComponent::instance(), nullptr);
    EXPECT_EQ(Highlander<vantelo::ui::SearchResourcesComponent>::instance(), nullptr);
    EXPECT_EQ(Highlander<Resource::Search>::instance(), nullptr);
    EXPECT_FALSE(engines.m_audio.performance().m_viewOpen.load());
    // A browser left listening would be called on freed memory here (ASan).
    for (unsigned id : { Id::styles_directory, Id::programs_directory, Id::songs_directory, Id::bundles_directory })
        manager->setValue(id, home.folder().getFullPathName());
    // The manager goes first and the defaults are restored after it, so the folders set here do
    // not carry over into later tests.
    manager.reset();
    vantelo::Settings::resetToDefaults();
}

// The style editor's page as the performer sees it: its explorers in the lower area.
TEST(MainComponentTest, StyleEditorSnapshot)
{
    // The files and the folder are put on disk before the window is built, so the styles explorer
    // has rows to draw.
    testing_support::TempHome home;
    auto manager = vantelo::Settings::Manager::create();
    auto const styles = vantelo::Resource::workingDirectory(vantelo::Resource::Style);
    for (auto const* name : { "Bossa Nova.sty", "Pop Ballad.sty", "Swing.sty" })
        styles.getChildFile(name).replaceWithText("x");
    styles.getChildFile("Latin").createDirectory();
    {
        Engines engines;
        MainComponent main(&engines.m_views);
        // Must come before the pump, because switching the tab is what places and resizes the
        // explorers.
        main.m_tabs.setSelected(main.m_tabs.getTabs()[1]);
        // The explorers' trees lay their rows out on the message loop after a resize.
        testing_support::pumpMessages(100);
        auto const image = testing_support::snapshotOf(main, "vantelo/ui/main_style_editor.png");
        auto* lower = vantelo::ui::ModuleBaseComponent::Lower::instance();
        ASSERT_NE(lower, nullptr);
        // Subtracting the window's screen position turns screen coordinates into image
        // coordinates. The result is the top 36 pixels of the lower area, where its tab captions
        // are.
        auto const strip = lower->m_pFirst->m_pTabs->getScreenBounds().withHeight(36) - main.getScreenPosition();
        // The reference colour is taken 3 pixels in from the strip's top right corner; pixels that
        // differ enough from it count as ink.
        auto const background = image.getPixelAt(strip.getRight() - 3, strip.getY() + 3);
        EXPECT_GT(testing_support::countWhere(
                      image, strip, [background](juce::Colour c) { return testing_support::isInk(c, background); }),
                  40)
            << "STYLES and PADS captions";
        // Same conversion for the explorer. Only its top 60 pixels are counted, and a pixel counts
        // when its brightness is above 0.6, so an empty dark list would stay under the threshold.
        auto const rows = (MainComponent::panel(vantelo::ui::MainViews::Panel::stylesExplorer)->getScreenBounds()
                           - main.getScreenPosition());
        EXPECT_GT(testing_support::countWhere(image, rows.withHeight(60),
                                              [](juce::Colour c) { return c.getBrightness() > 0.6f; }),
                  100)
            << "the first rows of the explorer";
    }
    manager.reset();
    vantelo::Settings::resetToDefaults();
}

// Menu bar above the tabs; it takes the whole height when the window is shorter than it.
TEST(MainComponentTest, Layout)
{
    Engines engines;
    MainComponent main(&engines.m_views);
    // Asked from the look and feel instead of written as a number. If it were 24, the tabs would
    // start at y 24 and be 726 high.
    auto const bar = juce::LookAndFeel::getDefaultLookAndFeel().getDefaultMenuBarHeight();
    EXPECT_EQ(main.m_pMenuBar->getBounds(), juce::Rectangle<int>(0, 0, 1280, bar));
    EXPECT_EQ(main.m_tabs.getBounds(), juce::Rectangle<int>(0, bar, 1280, 750 - bar));
    // Ten pixels are meant to be less than the bar's height: the bar is cut to 10 and the tabs get
    // a height of 0, not a negative one.
    main.setSize(1280, 10);
    EXPECT_EQ(main.m_pMenuBar->getBounds(), juce::Rectangle<int>(0, 0, 1280, 10));
    EXPECT_EQ(main.m_tabs.getBounds(), juce::Rectangle<int>(0, 10, 1280, 0));
}

// The screen saver is on exactly when the option does not disable it, and on again once the window goes.
TEST(MainComponentTest, ScreenSaverFollowsTheOption)
{
    for (bool const disable : { true, false })
    {
        Engines engines;
        // Set before the window is built, because the switch is already expected right after
        // construction.
        vantelo::Settings::AutoReinstate option(vantelo::Settings::Id::disable_screensaver, disable ? 1 : 0);
        {
            MainComponent main(&engines.m_views);
            // Comparing the whole list also proves there was just one switch. With disable true it
            // is { false } now and { false, true } after the scope; with disable false it is {
            // true } and then { true, true }.
            EXPECT_EQ(engines.m_screenSaver, std::vector<bool>({ !disable }));
        }
        EXPECT_EQ(engines.m_screenSaver, std::vector<bool>({ !disable, true }));
    }
}

// Key states reach the virtual keyboard only with the option on and the arranger in front.
TEST(MainComponentTest, KeyStatesReachTheKeyboardOnlyOnTheArrangerWithTheOption)
{
    Engines engines;
    MainComponent main(&engines.m_views);
    int calls = 0;
    // Stands in for the keyboard's own handler. It returns true, so keyStateChanged can only
    // answer true when the call was passed on and its result handed back.
    main.m_virtualKeyboardKeyState = [&calls](bool) {
        ++calls;
        return true;
    };
    struct Case
    {
        bool option;
        int tab;
        bool expected;
    };
    // Only the first case meets both conditions. The second lacks the option, and the last two
    // have the option but another page in front.
    for (auto const c :
         { Case { true, 0, true }, Case { false, 0, false }, Case { true, 1, false }, Case { true, 3, false } })
    {
        // Lives for one round of the loop, so each case starts from the setting as it was before.
        vantelo::Settings::AutoReinstate hook(vantelo::Settings::Id::keyboard_pseudo_hook, c.option ? 1 : 0);
        main.m_tabs.setSelected(main.m_tabs.getTabs()[static_cast<size_t>(c.tab)]);
        calls = 0;
        EXPECT_EQ(main.keyStateChanged(true), c.expected) << c.option << " " << c.tab;
        EXPECT_EQ(calls, c.expected ? 1 : 0);
    }
}

// Engine callbacks from other threads: the cache is emptied later, on the message thread.
TEST(MainComponentTest, EngineCallbacksFromOtherThreads)
{
    Engines engines;
    MainComponent main(&engines.m_views);
    // Stays -1 until the cached object is destroyed, which tells "still cached" from "dropped on
    // the wrong thread".
    int onMessageThread = -1;
    // The test keeps no reference of its own to the object, so it is destroyed when the cache lets
    // go of it, on the thread that does so.
    engines.m_cache.set(juce::File::getSpecialLocation(juce::File::currentExecutableFile),
                        std::make_shared<Dropped>(&onMessageThread));
    ASSERT_FALSE(engines.m_cache.isEmpty());
    // The three callbacks run on a thread that is not the message thread, as a device's would.
    std::thread device([&main] {
        main.onPreparedToPlay(512, 48000.0);
        main.onMidiOutputDeviceOpened({});
        main.onReleasedResources();
    });
    device.join();
    // The thread has finished but no message has been pumped, so the cache must still be full;
    // emptying it inside a callback would fail here.
    EXPECT_FALSE(engines.m_cache.isEmpty());
    EXPECT_TRUE(testing_support::pumpUntil([&] { return engines.m_cache.isEmpty(); }, 1000));
    EXPECT_EQ(onMessageThread, 1);
}

// Commands read the page in front of the real main component.
TEST(MainComponentTest, CommandsFollowTheFrontTab)
{
    Engines engines;
    MainComponent main(&engines.m_views);
    // Asks the window afresh on each call, so the same command can be compared before and after
    // the tab changes.
    auto info = [&main](int id) {
        juce::ApplicationCommandInfo i(id);
        main.getCommandInfo(id, i);
        return i;
    };
    EXPECT_EQ(info(13).shortName, "Save Preset...");
    // A result of 0 means the disabled bit is clear, so the command is available.
    EXPECT_EQ(info(7).flags & juce::ApplicationCommandInfo::isDisabled, 0);
    EXPECT_EQ(info(CommandTarget::settings).flags & juce::ApplicationCommandInfo::isDisabled, 0)
        << "the main component opens the settings window";
    main.m_tabs.setSelected(main.m_tabs.getTabs()[3]);
    // With the pool page in front command 13 loses its page-specific caption and is disabled, and
    // so is command 7. No refresh call is needed, because the answer is worked out from the front
    // tab when asked.
    EXPECT_EQ(info(13).shortName, "Save");
    EXPECT_NE(info(13).flags & juce::ApplicationCommandInfo::isDisabled, 0);
    EXPECT_NE(info(7).flags & juce::ApplicationCommandInfo::isDisabled, 0);
    // The fixed commands and the 72 keys of the default keyboard map.
    EXPECT_EQ(main.m_commandManager.getNumCommands(), 38 + 72);
    EXPECT_EQ(main.m_commandManager.getFirstCommandTarget(0), &main);
}

// The window as the performer first sees it.
TEST(MainComponentTest, Snapshot)
{
    Engines engines;
    MainComponent main(&engines.m_views);
    auto const image = testing_support::snapshotOf(main, "vantelo/ui/main_component.png");
    auto const bar = juce::LookAndFeel::getDefaultLookAndFeel().getDefaultMenuBarHeight();
    // The menu bar is painted in the header colour of the tabs below it.
    EXPECT_EQ(image.getPixelAt(640, bar / 2), kormi::ui::Constants::Color::TAB_HEADER);
    // Each caption is inked inside its tab button.
    for (auto* tab : main.m_tabs.getTabs())
    {
        // The button's bounds are relative to the tabs, which start below the menu bar; moving
        // them down by the bar's height gives image coordinates.
        auto area = tab->getBounds().translated(0, bar);
        auto const background = image.getPixelAt(area.getX() + 2, area.getY() + 2);
        // The 4 pixel inset keeps the button's edges out of the count, so the ink found comes from
        // the caption.
        EXPECT_GT(
            testing_support::countWhere(image, area.reduced(4),
                                        [background](juce::Colour c) { return testing_support::isInk(c, background); }),
            20)
            << tab->getButtonText();
    }
}
} // namespace main_component_test
} // namespace

namespace
{
namespace main_component_toast_test
{
// Engine status changes reported on other threads repaint the menu bar, on the message thread.
TEST(MainComponentTest, MenuBarRepaintsOnTheMessageThread)
{
    testing_support::withDesktopWindows([] {
        // Counts how often the menu bar paints its background, and how many of those paints were
        // off the message thread. The base class still does the drawing.
        struct Recorder : juce::LookAndFeel_V4
        {
            void drawMenuBarBackground(juce::Graphics& g, int w, int h, bool over, juce::MenuBarComponent& bar) override
            {
                ++paints;
                offThread += juce::MessageManager::getInstance()->isThisTheMessageThread() ? 0 : 1;
                juce::LookAndFeel_V4::drawMenuBarBackground(g, w, h, over, bar);
            }
            std::atomic<int> paints { 0 };
            std::atomic<int> offThread { 0 };
        } recorder;
        // Both this and the window come after the recorder, so the recorder outlives the menu bar
        // that uses it.
        main_component_test::Engines engines;
        vantelo::ui::MainComponent main(&engines.m_views);
        main.m_pMenuBar->setLookAndFeel(&recorder);
        // Only a component on the desktop and visible gets real paint calls, which the recorder
        // depends on.
        main.addToDesktop(0);
        main.setVisible(true);
        // Waits for the first paint, so the opening of the window is not mistaken for a repaint
        // asked for by a callback.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return recorder.paints > 0; }, 1000));
        // Step 0 reports a prepared audio device and step 1 an opened MIDI output; each has to
        // cause a repaint of its own.
        for (int step = 0; step < 2; ++step)
        {
            // Lets paints that are already due happen before the count is taken, so a later rise
            // comes from the callback.
            testing_support::pumpMessages(50);
            int const before = recorder.paints;
            std::thread device([&main, step] {
                if (step == 0)
                    main.onPreparedToPlay(512, 48000.0);
                else
                    main.onMidiOutputDeviceOpened({});
            });
            // The callback has returned before the loop is pumped again, so the repaint is carried
            // out by the message loop and not inside the call.
            device.join();
            EXPECT_TRUE(testing_support::pumpUntil([&] { return recorder.paints > before; }, 1000)) << step;
        }
        EXPECT_EQ(recorder.offThread, 0);
        // Gives the bar its usual look back, so it no longer points at the recorder when the
        // window is taken down.
        main.m_pMenuBar->setLookAndFeel(&main.m_menuBarLookAndFeel);
        main.removeFromDesktop();
    });
}

// A click on a toast opens the auxiliary window on the log console.
TEST(MainComponentTest, ToastClickShowsTheLog)
{
    testing_support::withDesktopWindows([] {
        main_component_test::Engines engines;
        // Toast and console exist before the window, which adopts the toast as a child and sets
        // its onClick while being built. Both outlive the window, so the toast must be let go
        // again at the end.
        kormi::ui::Toast toast;
        kormi::ui::OutputComponent console;
        {
            vantelo::ui::MainComponent main(&engines.m_views);
            EXPECT_EQ(toast.getParentComponent(), &main);
            ASSERT_TRUE(toast.onClick != nullptr);
            auto* watcher = vantelo::ui::MainComponent::panel(vantelo::ui::MainViews::Panel::eventsWatcher);
            ASSERT_NE(watcher, nullptr);
            // Opens the auxiliary window on another tab first. Without this the later "LOG" check
            // could not tell a switch from the initial state.
            vantelo::ui::AuxiliaryWindow::show(watcher);
            auto* window = vantelo::ui::AuxiliaryWindow::instance();
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->m_tabs.getSelected()->getButtonText(), "M.EVENTS");
            // Calls the handler directly in place of a mouse click. The window already open is
            // reused and only its tab changes.
            toast.onClick();
            EXPECT_EQ(vantelo::ui::AuxiliaryWindow::instance(), window);
            EXPECT_EQ(window->m_tabs.getSelected()->getButtonText(), "LOG");
        }
        EXPECT_EQ(vantelo::ui::AuxiliaryWindow::instance(), nullptr) << "goes with the main component";
        // The toast belongs to the test, so the window's end must detach it and not delete it.
        EXPECT_EQ(toast.getParentComponent(), nullptr);
    });
}
} // namespace main_component_toast_test
} // namespace

// "Melody Ranges" on the arranger page opens its dialog modally.
TEST(MainComponentTest, MelodyRangesCommandOpensItsWindow)
{
    testing_support::withDesktopWindows([] {
        main_component_test::Engines engines;
        vantelo::ui::MainComponent main(&engines.m_views);
        // The false asks for a synchronous call, so the dialog is already open when the next line
        // looks for it.
        ASSERT_TRUE(main.m_commandManager.invokeDirectly(vantelo::ui::CommandTarget::melodyRanges, false));
        // The modal component is the host that wraps the dialog; the dialog itself is reached
        // through m_pWindow.
        auto* host = dynamic_cast<kormi::ui::ModalWindow::Parent*>(juce::Component::getCurrentlyModalComponent());
        ASSERT_NE(host, nullptr);
        auto* window = dynamic_cast<vantelo::ui::ArrangerComponent::MelodyRangesWindow*>(host->m_pWindow);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(host->getName(), "Melody Ranges");
        // triggerClick only posts the click, so the dialog closes once messages are pumped, within
        // 2000 ms at most.
        window->m_cancel.triggerClick();
        EXPECT_TRUE(
            testing_support::pumpUntil([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 2000));
    });
}

namespace
{
namespace main_component_host_test
{
using vantelo::Resource;
using vantelo::ui::IExplorerHost;

/** The folder a captured definition dialog was opened over; empty when it is not a Dialog. */
template <class Dialog>
juce::File dialogFolder(kormi::ui::ModalWindow* window)
{
    // A dialog of another class gives an empty File, which differs from the expected folder, so a
    // wrong dialog fails the comparison instead of crashing.
    auto* dialog = dynamic_cast<Dialog*>(window);
    return dialog != nullptr ? dialog->m_file : juce::File();
}

// Styles and pads share one dialog class, so the cast alone cannot tell them apart and m_type has
// to match as well. The folder sits on the style being edited, not on the dialog.
juce::File styleDialogFolder(kormi::ui::ModalWindow* window, Resource::Type kind)
{
    auto* dialog = dynamic_cast<vantelo::ui::StyleDefinitionComponent*>(window);
    return dialog != nullptr && dialog->m_type == kind ? dialog->m_pStyle->m_file : juce::File();
}

// Each browser's New entry opens its kind's definition dialog over the browser's folder, through
// the main window; the window also reports and fronts its pages, and stops answering once gone.
TEST(MainComponentTest, BrowsersNewEntriesOpenTheirDialogs)
{
    using namespace vantelo::ui;
    testing_support::TempHome home;
    auto manager = vantelo::Settings::Manager::create();
    testing_support::DefinitionDialogHome seams(false);
    // A dialog kept with its completion, which holds what the dialog edits: the dialog goes first.
    struct Shown
    {
        std::function<void(int)> done;
        std::unique_ptr<kormi::ui::ModalWindow> window;
    };
    // Declared before the services whose callback captures it by reference, so it outlives that
    // callback.
    std::vector<Shown> shown;
    testing_support::RecordingServices services; // the application's views over them
    // Takes over both the dialog and its completion. Nothing is shown, and the dialog stays
    // available for inspection after newFile returns.
    services.onDialog = [&shown](testing_support::RecordingServices::Dialog& dialog) {
        shown.push_back({ std::move(dialog.done), std::move(dialog.window) });
    };
    testing_support::ServicesViews views(services);
    {
        main_component_test::Engines engines;
        // Built over the recording views instead of engines.m_views; dialogs opened by the
        // browsers therefore reach onDialog.
        MainComponent main(&views);
        auto* host = Highlander<IExplorerHost>::instance();
        ASSERT_NE(host, nullptr);
        struct Row
        {
            char const* name;
            FileTreeComponentBase* browser;
            Resource::Type kind;
            // Returns the folder the dialog was opened over. The dialogs keep it in different
            // places, so each row brings its own way to read it.
            std::function<juce::File(kormi::ui::ModalWindow*)> folderOf;
        };
        Row const rows[] = {
            { "styles", StyleTreeComponent::instance(), Resource::Style,
              [](kormi::ui::ModalWindow* w) { return styleDialogFolder(w, Resource::Style); } },
            { "pads", PadTreeComponent::instance(), Resource::Pad,
              [](kormi::ui::ModalWindow* w) { return styleDialogFolder(w, Resource::Pad); } },
            { "presets", PresetTreeComponent::instance(), Resource::Preset, dialogFolder<PresetDefinitionComponent> },
            { "banks", BankTreeComponent::instance(), Resource::Bank, dialogFolder<BankDefinitionComponent> },
            { "lyrics", LyricsTreeComponent::instance(), Resource::Lyrics, dialogFolder<LyricsDefinitionComponent> },
            { "songs", SongTreeComponent::instance(), Resource::Song, dialogFolder<SongDefinitionComponent> },
            { "patterns", PatternTreeComponent::instance(), Resource::Pattern,
              [](kormi::ui::ModalWindow* w) {
                  auto* dialog = dynamic_cast<PatternDefinitionComponent*>(w);
                  return dialog != nullptr ? dialog->m_pPattern->m_file : juce::File();
              } },
        };
        for (auto const& row : rows)
        {
            SCOPED_TRACE(row.name);
            ASSERT_NE(row.browser, nullptr);
            // A subfolder, not the kind's root, so a dialog that ignored the folder passed in and
            // used the default one would be noticed.
            auto const folder = testing_support::DefinitionDialogHome::folderOf(row.kind).getChildFile("Live");
            ASSERT_TRUE(folder.createDirectory());
            // Drops the previous row's dialog, so the count of 1 and front() below refer to this
            // row alone.
            shown.clear();
            row.browser->newFile(folder);
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(row.folderOf(shown.front().window.get()), folder);
        }
        // The last captured dialog is destroyed here, while the window and the engines are still
        // alive.
        shown.clear();

        struct PageRow
        {
            size_t tab;
            IExplorerHost::Page page;
        };
        // The arranger comes last on purpose: selectStyleEditor below then starts from another
        // page and has to change the tab.
        for (auto const& row :
             { PageRow { 1, IExplorerHost::Page::StyleEditor }, PageRow { 2, IExplorerHost::Page::SongEditor },
               PageRow { 3, IExplorerHost::Page::Other }, PageRow { 0, IExplorerHost::Page::Arranger } })
        {
            main.m_tabs.setSelected(main.m_tabs.getTabs()[row.tab]);
            EXPECT_EQ(host->frontPage(), row.page) << row.tab;
            EXPECT_EQ(host->isStyleEditorSelected(), row.page == IExplorerHost::Page::StyleEditor) << row.tab;
        }
        host->selectStyleEditor();
        EXPECT_EQ(MainComponent::selected(), StyleEditorComponent::instance());
        EXPECT_EQ(host->frontPage(), IExplorerHost::Page::StyleEditor);
    }
    // After the window is gone the host entry is null, so a browser asking for it finds none
    // instead of a dead window.
    EXPECT_EQ(Highlander<IExplorerHost>::instance(), nullptr);
    manager.reset();
    vantelo::Settings::resetToDefaults();
}
} // namespace main_component_host_test
} // namespace
