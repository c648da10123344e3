#include "vantelo/ui/main/MainComponent.h"

#include "vantelo/plugins/OmbrixInstrument.h"
#include "vantelo/ui/bundles/BundleCreatorWizard.h"

#include "kormi/InMemory.h"
#include "kormi/MessageThread.h"
#include "kormi/ui/OutputComponent.h"
#include "kormi/ui/Toast.h"
#include "kormi/ui/uiUtils.h"
#include "kormi/ui/uidef.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/audio/AudioRecorder.h"
#include "vantelo/arranger/MidiRecorder.h"
#include "vantelo/settings/FreeKeys.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/main/AuxiliaryWindow.h"
#include "vantelo/remote/RemoteModel.h"
#include "vantelo/ui/progress/DownloadManager.h"
#include "vantelo/ui/main/ModuleBaseComponent.h"
#include "vantelo/ui/search/SearchResourcesComponent.h"
#include "vantelo/ui/style/UndoStyle.h"
#include "vantelo/ui/arranger/MelodyRangesWindow.h"
#include "vantelo/ui/mixer/SFEditor.h"
#include "vantelo/ui/plugins/PluginEditors.h"
#include "vantelo/ui/settings/SettingsComponent.h"
#include "vantelo/style/ForeignInstruments.h"
#include "vantelo/style/Style.h"

namespace vantelo::ui
{
namespace
{
namespace main_component
{
kormi::ui::TabsComponent::Tab* insetTab(juce::String const& caption, juce::Component* content, float inset)
{
    auto* tab = new kormi::ui::TabsComponent::Tab(caption, content, true);
    tab->m_marginLeft = tab->m_marginRight = tab->m_marginTop = tab->m_marginBottom = inset;
    return tab;
}

/** Hands a chosen file to an explorer the main component made, as when it is activated there. */
void openIn(MainViews::Panel which, juce::File const& file)
{
    if (auto* explorer = dynamic_cast<MainViews::Explorer*>(MainComponent::panel(which)))
        explorer->setFile(file, false);
}

/** A module page: its tab takes the editor's toolbar, shown while the tab is selected. */
void addModule(kormi::ui::TabsComponent& tabs, char const* caption, ModuleBaseComponent::Upper* upper)
{
    auto* tab = tabs.addTab(new kormi::ui::TabsComponent::Tab(caption, new ModuleBaseComponent(upper), true));
    if (auto* factory = dynamic_cast<kormi::ui::Toolbar::Factory*>(upper))
        if ((tab->m_pToolbar = factory->getToolbar()) != nullptr)
            tabs.addChildComponent(tab->m_pToolbar);
}
} // namespace main_component
} // namespace

MainComponent::MainComponent(MainViews* views_)
    : m_tooltipWindow(this), m_pOwnViews(views_ == nullptr ? std::make_unique<MainViews>() : nullptr),
      m_views(views_ != nullptr ? *views_ : *m_pOwnViews)
{
    using namespace kormi::ui;
    auto& views = m_views;
    // SoundFont instruments open their editor from now on.
    SFEditor::install();
    // And the other plug-ins their windows and editors.
    installPluginEditors();
    // A foreign style's tracks take their instruments through the General MIDI map.
    Style::m_foreignInstrumentResolver = &resolveForeignInstruments;
    m_menuBarLookAndFeel.setColour(juce::PopupMenu::backgroundColourId, Constants::Color::BACKGROUND_MENU);
    m_menuBarLookAndFeel.setColour(juce::PopupMenu::highlightedBackgroundColourId, Constants::Color::SELECTION_MENU);

    m_pMenuBar = std::make_unique<juce::MenuBarComponent>(this);
    m_pMenuBar->setLookAndFeel(&m_menuBarLookAndFeel);
    addAndMakeVisible(*m_pMenuBar);

    // Key presses reach the commands through the keyboard map's normalising step, from
    // this window and, with the shortcuts' modifiers, from the application's others.
    addKeyListener(&m_keyInput);
    m_windowKeys = std::make_unique<WindowKeys>(m_commandManager, *this);
    // And from the sampler's editor, which hands over the keys it leaves unused.
    OmbrixInstrument::m_onUnusedKey_S = [this](juce::KeyPress const& key) {
        return m_windowKeys->keyPressed(key, nullptr);
    };

    fillCommandHandlers();

    // The one repainter of the LED strips, before any view that holds strips; the pages
    // that show strips start its timer.
    m_pRepainter = std::make_unique<Leds::Repainter>(this);
    // The window-wide timers tick in the window's refresh passes: one wake-up for all.
    m_pFrames = std::make_unique<FrameAlignment>(*this);
    m_pRepainter->alignWith(m_pFrames.get(), Leds::Repainter::INTERVAL_MS);
    m_tooltipWindow.alignWith(m_pFrames.get(), TooltipWindow::TIMER_PERIOD_MS);

    createPanels(views);

    addPages(views);

    m_tabs.setSelected(m_tabs.getTabs().front());
    addAndMakeVisible(m_tabs);

    setApplicationCommandManagerToWatch(&m_commandManager);
    m_commandManager.registerAllCommandsForTarget(this);
    // Commands work with no keyboard focus anywhere.
    m_commandManager.setFirstCommandTarget(this);
    m_keyboardMap.m_isArrangerSelected = [this] { return selected() != nullptr && selected() == m_pArrangerPage; };
    m_keyboardMap.load();

    if (auto* toast = Highlander<kormi::ui::Toast>::instance())
    {
        if (auto* settingsManager = Highlander<Settings::Manager>::instance())
            toast->setDelay(settingsManager->getIntValue(Settings::FreeKey::toast_delay, toast->getDelay()));
        toast->onClick = [] { AuxiliaryWindow::show(Highlander<kormi::ui::OutputComponent>::instance()); };
        toast->setParent(this);
    }

    setSize(WIDTH, HEIGHT);

    if (auto* audio = Highlander<AudioEngine>::instance())
        audio->addListener(this);
    if (auto* midi = Highlander<MidiEngine>::instance())
        midi->addListener(this);

    viewServices().setScreenSaverEnabled(!Settings::getBool(Settings::Id::disable_screensaver));
    kormi::ui::grabKeyboardFocus(*this);
}

void MainComponent::fillCommandHandlers()
{
    using namespace kormi::ui;
    using P = MainViews::Panel;
    // The Settings command opens the settings window over the application's engines.
    m_handlers.settings = [] { SettingsComponent::Window::show(); };
    m_handlers.melodyRanges = [] { ModalWindow::show(new ArrangerComponent::MelodyRangesWindow(), {}, false); };
    m_handlers.importBundle = [this] { importBundle(); };
    m_handlers.replaceInstruments = [] { runReplaceInstruments(); };
    m_handlers.createBundle = [] { kormi::ui::WizardWindow::show(new BundleCreatorWizard()); };
    // Save and Save As on the arranger page: the preset dialog.
    m_handlers.savePreset = [] { savePreset(false); };
    // The New commands.
    m_handlers.newStyle = [](juce::File const& folder) { createStyle(folder, Resource::Style); };
    m_handlers.newProgram = [](juce::File const& folder) { createProgram(folder, nullptr); };
    m_handlers.newPreset = [](juce::File const& folder) { createPreset(folder); };
    m_handlers.newBank = [](juce::File const& folder) { createBank(folder); };
    m_handlers.newSong = [](juce::File const& folder) { createSong(folder); };
    m_handlers.newLyrics = [](juce::File const& folder) { createLyrics(folder); };
    m_handlers.newPattern = [](juce::File const& folder) { createPattern(folder); };
    // Undo and Redo on the style editor step the application's one style history.
    m_handlers.styleHistory.canUndo = [] {
        return UndoStyle::instance() != nullptr && UndoStyle::instance()->canUndo();
    };
    m_handlers.styleHistory.canRedo = [] {
        return UndoStyle::instance() != nullptr && UndoStyle::instance()->canRedo();
    };
    m_handlers.styleHistory.undo = [] {
        if (auto* history = UndoStyle::instance())
            history->undo();
    };
    m_handlers.styleHistory.redo = [] {
        if (auto* history = UndoStyle::instance())
            history->redo();
    };
    // Search, the downloads window and the open commands of songs and recordings: a song
    // or a recording chosen in the file dialog opens as when it is activated in its browser.
    m_handlers.search = [] {
        if (auto* window = Highlander<SearchResourcesComponent>::instance())
            window->show();
    };
    m_handlers.downloads = [] { DownloadManager::show(DownloadManager::kModeUser, nullptr, nullptr); };
    m_handlers.openSong = [](juce::File const& file) { main_component::openIn(P::songsExplorer, file); };
    m_handlers.openRecording = [](juce::File const& file) { main_component::openIn(P::audioExplorer, file); };

    // Remote loads of styles, presets and lyrics go through the browsers, as a click there.
    if (auto* remote = Highlander<RemoteModel>::instance())
        remote->m_openInBrowser = [](Resource::Type kind, juce::File const& file) {
            auto const which = kind == Resource::Style    ? P::stylesExplorer
                               : kind == Resource::Preset ? P::presetsExplorer
                               : kind == Resource::Lyrics ? P::lyricsExplorer
                                                          : P::count;
            auto* explorer = dynamic_cast<MainViews::Explorer*>(MainComponent::panel(which));
            if (explorer == nullptr)
                return false;
            explorer->setFile(file, false);
            return true;
        };
}

void MainComponent::createPanels(MainViews& views)
{
    using namespace kormi::ui;
    using P = MainViews::Panel;
    // The shared panels, in this order; the pages place them.
    for (auto p : { P::stylesExplorer, P::padsExplorer, P::instrumentsExplorer, P::banksExplorer, P::presetsExplorer,
                    P::songsExplorer, P::audioExplorer, P::lyricsExplorer, P::patternsPanel })
        m_panels[static_cast<size_t>(p)].reset(views.panel(p));
    m_pLyricsViewer = std::make_unique<LyricsViewer>();
    if (auto* settingsManager = Highlander<Settings::Manager>::instance())
        m_pLyricsViewer->applySettings(settingsManager->getProperties(), Settings::FreeKey::lyrics_view_text);
    m_panels[static_cast<size_t>(P::performanceView)].reset(views.panel(P::performanceView));
    m_pPropertiesTree = std::make_unique<PropertiesTree>();
    m_pPropertiesTree->setDefaultOpenness(true);
    for (auto p : { P::eventsWatcher, P::searchWindow })
        m_panels[static_cast<size_t>(p)].reset(views.panel(p));
}

void MainComponent::addPages(MainViews& views)
{
    using namespace kormi::ui;
    m_pArrangerPage = views.arrangerPage();
    auto* arrangerTab = m_tabs.addTab(new TabsComponent::Tab("ARRANGER", m_pArrangerPage, true));
    if (auto* factory = dynamic_cast<kormi::ui::Toolbar::Factory*>(m_pArrangerPage))
        if ((arrangerTab->m_pToolbar = factory->getToolbar()) != nullptr)
            m_tabs.addChildComponent(arrangerTab->m_pToolbar);
    auto* styleEditor = views.styleEditorPage();
    m_pStyleEditorPage = styleEditor;
    main_component::addModule(m_tabs, "STYLE EDITOR", styleEditor);
    auto* songEditor = views.songEditorPage();
    m_pSongEditorPage = songEditor;
    main_component::addModule(m_tabs, "SONG EDITOR", songEditor);

    // The pool's tab strip lies at the bottom and paints no strip of its own.
    auto pool = std::make_unique<TabsComponent>(juce::Colours::transparentWhite);
    pool->m_position = juce::Justification::bottom;
    auto* shared = views.memoryPoolPage(false);
    auto* exclusive = views.memoryPoolPage(true);
    pool->addTab(main_component::insetTab("Shared", shared, POOL_PAGE_INSET));
    pool->addTab(main_component::insetTab("Exclusive", exclusive, POOL_PAGE_INSET));
    pool->setSelected(pool->getTabs().front());
    for (auto* page : { shared, exclusive })
        if (auto* listener = dynamic_cast<TabsComponent::Listener*>(page))
            m_tabs.addListener(listener);
    m_pPoolTabs = pool.get();
    auto* panel = new Panel("Singleton", pool.release(), true);
    // Linked after the first page is selected: the title reads "Singleton" until the
    // performer picks a pool page.
    m_pPoolTabs->m_pTitlePanel = panel;
    m_tabs.addTab(new TabsComponent::Tab("MEMORY POOL", panel, true));
    // The browsers' New entries and page steps reach the window from now on.
    m_pExplorerHost = std::make_unique<MainExplorerHost>(m_pArrangerPage, m_pStyleEditorPage, m_pSongEditorPage);
}

void MainComponent::parentHierarchyChanged()
{
    // A click on a control that takes no focus leaves the focus with the window itself (the
    // application's window takes it when it is activated): its keys go to the window, never
    // down to this component, so the window hands them to the commands as well.
    auto* top = getTopLevelComponent();
    if (top == this)
        top = nullptr;
    if (top == m_keyWindow.getComponent())
        return;
    if (m_keyWindow != nullptr)
        m_keyWindow->removeKeyListener(&m_keyInput);
    m_keyWindow = top;
    if (top != nullptr)
        top->addKeyListener(&m_keyInput);
}

MainComponent::~MainComponent()
{
    using P = MainViews::Panel;
    // Once these return no engine thread calls in again.
    if (auto* audio = Highlander<AudioEngine>::instance())
        audio->removeListener(this);
    if (auto* midi = Highlander<MidiEngine>::instance())
        midi->removeListener(this);
    // Styles read after the window has gone (at shutdown) find no instruments.
    Style::m_foreignInstrumentResolver = nullptr;

    // The browsers find no window from now on, nor remote loads the browsers.
    if (auto* remote = Highlander<RemoteModel>::instance())
        remote->m_openInBrowser = nullptr;
    m_pExplorerHost.reset();

    // The windows that borrow panels go before the panels do.
    delete Highlander<AuxiliaryWindow>::instance();
    delete Highlander<LyricsViewer::Window>::instance();

    for (auto p : { P::stylesExplorer, P::padsExplorer, P::instrumentsExplorer, P::banksExplorer, P::presetsExplorer,
                    P::songsExplorer, P::audioExplorer, P::lyricsExplorer, P::patternsPanel, P::searchWindow })
        deletePanel(p);
    m_pLyricsViewer.reset();
    m_pRepainter.reset();
    deletePanel(P::performanceView);
    m_pPropertiesTree.reset();
    deletePanel(P::eventsWatcher);

    // Leave the system as it was while the window system still exists (the desktop's own
    // teardown would switch it back on after the window system has gone).
    viewServices().setScreenSaverEnabled(true);

    if (auto* toast = Highlander<kormi::ui::Toast>::instance(); toast != nullptr && toast->getParentComponent() == this)
    {
        toast->onClick = nullptr;
        toast->setParent(nullptr);
    }

    m_commandManager.setFirstCommandTarget(nullptr);
    OmbrixInstrument::m_onUnusedKey_S = nullptr;
    m_windowKeys.reset();
    removeKeyListener(&m_keyInput);
    if (m_keyWindow != nullptr)
        m_keyWindow->removeKeyListener(&m_keyInput);
    m_commandManager.removeListener(&m_keyboardMap);
    m_keyboardMap.m_isArrangerSelected = nullptr;
    setApplicationCommandManagerToWatch(nullptr);
    m_pMenuBar->setLookAndFeel(nullptr);
    removeChildComponent(m_pMenuBar.get());
    m_pMenuBar.reset();
}

void MainComponent::openStyleFile(juce::File const& file)
{
    if (auto* explorer = dynamic_cast<MainViews::Explorer*>(panel(MainViews::Panel::stylesExplorer)))
        explorer->setFile(file, false);
}

void MainComponent::deletePanel(MainViews::Panel which)
{
    m_panels[static_cast<size_t>(which)].reset();
}

juce::Component* MainComponent::panel(MainViews::Panel which)
{
    auto* self = Highlander<MainComponent>::instance();
    if (self == nullptr || which == MainViews::Panel::count)
        return nullptr;
    return self->m_panels[static_cast<size_t>(which)].get();
}

void MainComponent::select(juce::Component* c)
{
    if (c == nullptr)
        return;
    for (auto* tab : m_tabs.getTabs())
    {
        auto* module = dynamic_cast<ModuleBaseComponent*>(tab->m_pContent);
        if (tab->m_pContent == c || (module != nullptr && module->upper() == c))
        {
            m_tabs.setSelected(tab);
            return;
        }
    }
}

juce::Component* MainComponent::selected()
{
    auto* self = Highlander<MainComponent>::instance();
    auto* tab = self != nullptr ? self->m_tabs.getSelected() : nullptr;
    if (tab == nullptr)
        return nullptr;
    if (auto* module = dynamic_cast<ModuleBaseComponent*>(tab->m_pContent))
        return module->upper();
    return tab->m_pContent;
}

void MainComponent::paint(juce::Graphics& g)
{
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
}

void MainComponent::resized()
{
    // The application's look-and-feel decides the menu bar's height, not the menu bar's own.
    auto const menuBarHeight =
        juce::jmin(getHeight(), juce::LookAndFeel::getDefaultLookAndFeel().getDefaultMenuBarHeight());
    m_pMenuBar->setBounds(0, 0, getWidth(), menuBarHeight);
    m_tabs.setBounds(0, menuBarHeight, getWidth(), getHeight() - menuBarHeight);
}

bool MainComponent::keyStateChanged(bool isKeyDown)
{
    if (Settings::getBool(Settings::Id::keyboard_pseudo_hook) && selected() == m_pArrangerPage
        && m_virtualKeyboardKeyState)
        return m_virtualKeyboardKeyState(isKeyDown);
    return false;
}

CommandTarget::State MainComponent::state() const
{
    State s;
    auto* front = selected();
    s.arrangerTab = front != nullptr && front == m_pArrangerPage;
    s.styleEditorTab = front != nullptr && front == m_pStyleEditorPage;
    s.songEditorTab = front != nullptr && front == m_pSongEditorPage;
    s.selected = s.arrangerTab      ? Module::arranger
                 : s.styleEditorTab ? Module::styleEditor
                 : s.songEditorTab  ? Module::songEditor
                 : front != nullptr ? Module::other
                                    : Module::none;
    if (auto* arranger = Highlander<Arranger>::instance())
    {
        s.arrangerStopped = !arranger->isPlaying(false);
        s.arrangerPlaying = arranger->isPlaying(true);
        if (auto* preset = arranger->preset())
        {
            if (preset->m_pFile != nullptr)
                s.presetFileName = preset->m_pFile->getFileName();
            if ((s.hasStyle = preset->m_pStyle != nullptr))
            {
                s.styleModified = preset->m_pStyle->m_modified;
                s.styleFileName = preset->m_pStyle->m_file.getFileName();
            }
            // The song editor and the undo histories report theirs once their pages exist;
            // until then their commands stay disabled.
        }
    }
    if (auto* audio = Highlander<AudioEngine>::instance())
    {
        s.audioEngineInitialised = audio->isInitialised();
        s.audioRecording = audio->recorder().isRecording();
    }
    if (auto* recorder = Highlander<MidiRecorder>::instance())
        s.midiArmed = recorder->getStyle() != nullptr;
    s.lyricsWindowOpen = LyricsViewer::Window::instance() != nullptr;
    s.controllerVisible = Settings::getBool(Settings::Id::arranger_keyboard_visible);
    s.virtualKeyboardVisible = Settings::getBool(Settings::Id::arranger_controller_visible);
    s.mixerVisible = Settings::getBool(Settings::Id::arranger_mixer_visible);
    return s;
}

void MainComponent::repaintMenuBar()
{
    // Runs at once on the message thread, else is posted there, guarded against deletion.
    if (m_pMenuBar != nullptr)
        kormi::ui::safeRepaint(m_pMenuBar.get());
}

void MainComponent::onPreparedToPlay(int, double)
{
    repaintMenuBar();
}

void MainComponent::onReleasedResources()
{
    repaintMenuBar();
    // This arrives on the device thread: the cache is emptied on the message thread.
    kormi::onMessageThread([] {
        if (auto* cache = Highlander<kormi::InMemory>::instance())
            cache->clear();
    });
}

void MainComponent::onMidiOutputDeviceOpened(juce::MidiDeviceInfo const&)
{
    repaintMenuBar();
}

void MainComponent::onMidiOutputDeviceClosed(juce::MidiDeviceInfo const&)
{
    repaintMenuBar();
}

double MainComponent::enter()
{
    return m_blockLocker.enter();
}

void MainComponent::exit(double const& entered)
{
    m_blockLocker.exit(entered);
}
} // namespace vantelo::ui
