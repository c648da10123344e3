/*
 * Builds the main window's content, a menu bar above a row of tabs, and ties it to the command
 * manager, the toast and the audio and MIDI engines. Pages come from an optional factory, with an
 * empty page as fallback, and some are wrapped in a ModuleBaseComponent, which select and selected
 * look through. The commands are judged by the snapshot that state takes of the front tab, the
 * arranger, the recorders and the settings. Engine callbacks repaint the menu bar. The constructor
 * registers with the engines only after the interface is complete, and the destructor starts by
 * undoing that.
 */
#include "vantelo/ui/MainComponent.h"

#include "kormi/InMemory.h"
#include "kormi/MessageThread.h"
#include "kormi/ui/OutputComponent.h"
#include "kormi/ui/Toast.h"
#include "kormi/ui/uiUtils.h"
#include "kormi/ui/uidef.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/audio/AudioRecorder.h"
#include "vantelo/midi/MidiRecorder.h"
#include "vantelo/settings/FreeKeys.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/ui/AuxiliaryWindow.h"
#include "vantelo/ui/ModuleBaseComponent.h"

namespace vantelo::ui
{
namespace main_component
{
/*  A page whose subsystem is not part of this build: an empty area in the tab
    background, named for tests and tools.
*/
class StandInPage : public juce::Component
{
public:
    explicit StandInPage(juce::String const& name) { setName(name); }
};

// Gives a new component on each call. The switch has no default, so a compiler can point out a
// page added to the enum but not here.
juce::Component* standInPage(MainComponent::Page p)
{
    switch (p)
    {
        case MainComponent::Page::arranger: return new StandInPage("Arranger");
        case MainComponent::Page::styleEditor: return new StandInPage("Style Editor");
        case MainComponent::Page::songEditor: return new StandInPage("Song Editor");
        case MainComponent::Page::sharedPool: return new StandInPage("Shared");
        case MainComponent::Page::exclusivePool: return new StandInPage("Exclusive");
    }
    return nullptr;
}

// Sets the same margin on all four sides; the new tab is meant to be passed straight to addTab.
kormi::ui::TabsComponent::Tab* insetTab(juce::String const& caption, juce::Component* content, float inset)
{
    auto* tab = new kormi::ui::TabsComponent::Tab(caption, content, true);
    tab->m_marginLeft = tab->m_marginRight = tab->m_marginTop = tab->m_marginBottom = inset;
    return tab;
}
} // namespace main_component

// The order matters: the bar and the tabs exist before setSize, the commands are registered before
// the window can take keys, and the engine listeners are added near the end, when their callbacks
// find a finished object.
MainComponent::MainComponent() : m_tooltipWindow(this)
{
    using namespace kormi::ui;
    m_menuBarLookAndFeel.setColour(juce::PopupMenu::backgroundColourId, Constants::Color::BACKGROUND_MENU);
    m_menuBarLookAndFeel.setColour(juce::PopupMenu::highlightedBackgroundColourId, Constants::Color::SELECTION_MENU);

    m_pMenuBar = std::make_unique<juce::MenuBarComponent>(this);
    m_pMenuBar->setLookAndFeel(&m_menuBarLookAndFeel);
    addAndMakeVisible(*m_pMenuBar);

    // Lets key presses that reach this component trigger the commands mapped to them.
    addKeyListener(m_commandManager.getKeyMappings());

    // The one repainter of the LED strips; the pages that show strips start its timer.
    m_pRepainter = std::make_unique<Leds::Repainter>(this);

    // The page pointers are kept so that state and keyStateChanged can tell which page is in front
    // by comparing addresses.
    m_pArrangerPage = page(Page::arranger);
    m_tabs.addTab(new TabsComponent::Tab("ARRANGER", m_pArrangerPage, true));

    m_pStyleEditorPage = page(Page::styleEditor);
    // The tab holds the wrapper while the member holds the page inside it; selected returns the
    // inner page, so the two can be compared.
    m_tabs.addTab(new TabsComponent::Tab("STYLE EDITOR", new ModuleBaseComponent(m_pStyleEditorPage), true));

    m_pSongEditorPage = page(Page::songEditor);
    m_tabs.addTab(new TabsComponent::Tab("SONG EDITOR", new ModuleBaseComponent(m_pSongEditorPage), true));

    auto pool = std::make_unique<TabsComponent>(juce::Colours::transparentBlack);
    pool->m_position = juce::Justification::bottom;
    pool->addTab(main_component::insetTab("Shared", page(Page::sharedPool), POOL_PAGE_INSET));
    pool->addTab(main_component::insetTab("Exclusive", page(Page::exclusivePool), POOL_PAGE_INSET));
    pool->setSelected(pool->getTabs().front());
    // Taken before release, since the panel receives the tabs in the next statement and the
    // unique_ptr is empty afterwards.
    m_pPoolTabs = pool.get();
    auto* panel = new Panel("Singleton", pool.release(), true);
    // Linked after the first page is selected: the title reads "Singleton" until the
    // performer picks a pool page.
    m_pPoolTabs->m_pTitlePanel = panel;
    m_tabs.addTab(new TabsComponent::Tab("MEMORY POOL", panel, true));

    m_tabs.setSelected(m_tabs.getTabs().front());
    addAndMakeVisible(m_tabs);

    // As a menu model this component now follows the command manager, so the menus are refreshed
    // when a command's status changes.
    setApplicationCommandManagerToWatch(&m_commandManager);
    m_commandManager.registerAllCommandsForTarget(this);
    // Commands are offered to this component first, wherever the keyboard focus is.
    m_commandManager.setFirstCommandTarget(this);

    if (auto* toast = Highlander<kormi::ui::Toast>::instance())
    {
        // The toast's present delay is the default, so without a stored value it stays as it is.
        if (auto* settings = Highlander<Settings::Manager>::instance())
            toast->setDelay(settings->getIntValue(Settings::FreeKey::toast_delay, toast->getDelay()));
        // Captures nothing and looks the output component up at the click, so the handler holds no
        // pointer that could go stale.
        toast->onClick = [] { AuxiliaryWindow::show(Highlander<kormi::ui::OutputComponent>::instance()); };
        toast->setParent(this);
    }

    // Calls resized, which uses the menu bar and the tabs; both must exist by now.
    setSize(WIDTH, HEIGHT);

    if (auto* audio = Highlander<AudioEngine>::instance())
        audio->addListener(this);
    if (auto* midi = Highlander<MidiEngine>::instance())
        midi->addListener(this);

    // The setting says "disable" and the hook takes "enabled", hence the negation: a setting of
    // true passes false.
    if (m_setScreenSaverEnabled_S)
        m_setScreenSaverEnabled_S(!Settings::getBool(Settings::Id::disable_screensaver));
    kormi::ui::grabKeyboardFocus(*this);
}

// Takes apart what the constructor tied together, beginning with the engines because they call in
// from their own threads. The objects it was registered with can outlive it, so each link back to
// this component has to be cut here.
MainComponent::~MainComponent()
{
    // Once these return no engine thread calls in again.
    if (auto* audio = Highlander<AudioEngine>::instance())
        audio->removeListener(this);
    if (auto* midi = Highlander<MidiEngine>::instance())
        midi->removeListener(this);

    m_pRepainter.reset();
    // Leave the system as it was while the window system still exists (the desktop's own
    // teardown would switch it back on after the window system has gone).
    if (m_setScreenSaverEnabled_S)
        m_setScreenSaverEnabled_S(true);
    // Deleting null does nothing, so this also holds when no auxiliary window was opened.
    delete Highlander<AuxiliaryWindow>::instance();

    // The toast is released only while it still belongs to this component; if it has been given
    // another parent, its handler and parent are left alone.
    if (auto* toast = Highlander<kormi::ui::Toast>::instance(); toast != nullptr && toast->getParentComponent() == this)
    {
        toast->onClick = nullptr;
        toast->setParent(nullptr);
    }

    m_commandManager.setFirstCommandTarget(nullptr);
    removeKeyListener(m_commandManager.getKeyMappings());
    setApplicationCommandManagerToWatch(nullptr);
    // The look-and-feel is a member, and JUCE requires that no component still uses one when it is
    // destroyed.
    m_pMenuBar->setLookAndFeel(nullptr);
    removeChildComponent(m_pMenuBar.get());
    m_pMenuBar.reset();
}

// A missing factory and a factory that returns null for a page both lead to the empty page, so a
// tab gets content for each value of Page.
juce::Component* MainComponent::page(Page p) const
{
    juce::Component* made = m_pageFactory_S ? m_pageFactory_S(p) : nullptr;
    return made != nullptr ? made : main_component::standInPage(p);
}

// Brings the tab to the front that holds c, either directly or as the upper part of a
// ModuleBaseComponent. Null or an unknown component leaves the selection alone; that includes the
// "Shared" and "Exclusive" pages, which sit deeper, inside the panel of the MEMORY POOL tab.
void MainComponent::select(juce::Component* c)
{
    if (c == nullptr)
        return;
    for (auto* tab : m_tabs.getTabs())
    {
        auto* module = dynamic_cast<ModuleBaseComponent*>(tab->m_pContent);
        if (tab->m_pContent == c || (module != nullptr && module->getUpper() == c))
        {
            m_tabs.setSelected(tab);
            return;
        }
    }
}

// Gives the page in front, unwrapped where the tab holds a ModuleBaseComponent; for the memory
// pool it is the panel around the inner tabs. Null means there is no main component or no selected
// tab.
juce::Component* MainComponent::selected()
{
    auto* self = Highlander<MainComponent>::instance();
    auto* tab = self != nullptr ? self->m_tabs.getSelected() : nullptr;
    if (tab == nullptr)
        return nullptr;
    if (auto* module = dynamic_cast<ModuleBaseComponent*>(tab->m_pContent))
        return module->getUpper();
    return tab->m_pContent;
}

void MainComponent::paint(juce::Graphics& g)
{
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
}

void MainComponent::resized()
{
    // The application's look-and-feel decides the menu bar's height, not the menu bar's own.
    auto const menuBarHeight = juce::jmin(getHeight(), juce::LookAndFeel::getDefaultLookAndFeel().getDefaultMenuBarHeight());
    // The height was capped by the window's own, so the tabs never get a negative one: with 10
    // pixels available and a bar of 24, the bar takes 10 and the tabs 0.
    m_pMenuBar->setBounds(0, 0, getWidth(), menuBarHeight);
    m_tabs.setBounds(0, menuBarHeight, getWidth(), getHeight() - menuBarHeight);
}

// Passes key changes to the virtual keyboard only when the setting is on, the arranger page is in
// front and a handler is set. Otherwise false leaves the key to others.
bool MainComponent::keyStateChanged(bool isKeyDown)
{
    if (Settings::getBool(Settings::Id::keyboard_pseudo_hook) && selected() == m_pArrangerPage && m_virtualKeyboardKeyState)
        return m_virtualKeyboardKeyState(isKeyDown);
    return false;
}

// Gathers a fresh snapshot on each call. A subsystem that does not exist is skipped, and its
// fields keep the defaults of State. The null tests on front keep a missing selection from
// matching a page pointer that is itself null.
CommandTarget::State MainComponent::state() const
{
    State s;
    auto* front = selected();
    s.arrangerTab = front != nullptr && front == m_pArrangerPage;
    s.styleEditorTab = front != nullptr && front == m_pStyleEditorPage;
    s.songEditorTab = front != nullptr && front == m_pSongEditorPage;
    // The first match wins. A front tab that is none of the three pages, such as the memory pool,
    // counts as other; none is left for no tab at all.
    s.selected = s.arrangerTab      ? Module::arranger
                 : s.styleEditorTab ? Module::styleEditor
                 : s.songEditorTab  ? Module::songEditor
                 : front != nullptr ? Module::other
                                    : Module::none;
    if (auto* arranger = Highlander<Arranger>::instance())
    {
        // Two separate questions to the arranger, with different arguments, so neither flag may be
        // derived from the other.
        s.arrangerStopped = !arranger->isPlaying(false);
        s.arrangerPlaying = arranger->isPlaying(true);
        if (auto* preset = arranger->preset())
        {
            if (preset->m_pFile != nullptr)
                s.presetFileName = preset->m_pFile->getFileName();
            s.hasStyle = preset->m_pStyle != nullptr;
            // The style editor and song editor pages report their files and undo history
            // once they exist; until then their commands stay disabled.
        }
    }
    if (auto* audio = Highlander<AudioEngine>::instance())
    {
        s.audioEngineInitialised = audio->isInitialised();
        s.audioRecording = audio->recorder().isRecording();
    }
    // Armed here means that the recorder holds a style.
    if (auto* recorder = Highlander<MidiRecorder>::instance())
        s.midiArmed = recorder->getStyle() != nullptr;
    s.controllerVisible = Settings::getBool(Settings::Id::arranger_keyboard_visible);
    s.virtualKeyboardVisible = Settings::getBool(Settings::Id::arranger_controller_visible);
    s.mixerVisible = Settings::getBool(Settings::Id::arranger_mixer_visible);
    return s;
}

// Brings the menu bar up to date after a device change. The pointer is null once the destructor
// has dropped the bar.
void MainComponent::repaintMenuBar()
{
    // Runs at once on the message thread, else is posted there, guarded against deletion.
    if (m_pMenuBar != nullptr)
        kormi::ui::safeRepaint(m_pMenuBar.get());
}

void MainComponent::onPreparedToPlay(int, double) { repaintMenuBar(); }

void MainComponent::onReleasedResources()
{
    repaintMenuBar();
    // This arrives on the device thread: the cache is emptied on the message thread.
    kormi::onMessageThread(
        []
        {
            // Looked up when the posted call runs, so a cache that has gone by then is simply
            // skipped.
            if (auto* cache = Highlander<kormi::InMemory>::instance())
                cache->clear();
        });
}

void MainComponent::onMidiOutputDeviceOpened(juce::MidiDeviceInfo const&) { repaintMenuBar(); }

void MainComponent::onMidiOutputDeviceClosed(juce::MidiDeviceInfo const&) { repaintMenuBar(); }

// The returned value belongs to this entry and has to be handed to the matching call of exit.
double MainComponent::enter() { return m_blockLocker.enter(); }

void MainComponent::exit(double const& entered) { m_blockLocker.exit(entered); }
} // namespace vantelo::ui
