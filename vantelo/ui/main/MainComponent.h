#pragma once

#include "kormi/Highlander.h"
#include "kormi/ui/Panel.h"
#include "kormi/ui/PropertiesTree.h"
#include "kormi/ui/TabsComponent.h"
#include "kormi/ui/TooltipWindow.h"
#include "kormi/ui/uiAudio.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/midi/MidiEngine.h"
#include "vantelo/ui/main/AudioBlockLocker.h"
#include "vantelo/ui/main/CommandTarget.h"
#include "vantelo/ui/main/IMainComponent.h"
#include "vantelo/ui/viewers/LyricsViewer.h"
#include "vantelo/ui/main/MainExplorerHost.h"
#include "vantelo/ui/main/MainViews.h"
#include "vantelo/ui/main/ViewServices.h"
#include "vantelo/ui/main/WindowKeys.h"

#include <array>
#include <functional>
#include <memory>

namespace vantelo::ui
{
/*  The whole content of the main window: the menu bar over the main tabs "ARRANGER",
    "STYLE EDITOR", "SONG EDITOR" and "MEMORY POOL", the command target, the tool-tip
    window and the LED strips' repainter. It makes the single-instance panels the pages
    place (explorers, chord-patterns panel, lyrics viewer, performance view, properties
    tree, MIDI events watcher, resource search window) and deletes them when it goes;
    none is its child. Pages and panels come from the views factory (MainViews).
    Built on the message thread after the engines; any engine missing (offline tests) is
    skipped, never dereferenced.

    Engine callbacks may come on the device or MIDI threads: they only post a repaint of
    the menu bar (and, for released resources, the emptying of the in-memory cache) to the
    message thread.
*/
class MainComponent : public juce::Component,
                      public Highlander<MainComponent>,
                      public IMainComponent,
                      public CommandTarget,
                      public AudioEngine::Listener,
                      public MidiEngine::Listener,
                      public kormi::ui::Leds::Repainter::ILocker,
                      public ViewServices::Host
{
public:
    static constexpr int WIDTH = 1280;
    static constexpr int HEIGHT = 750;
    static constexpr int POOL_PAGE_INSET = 7;

    /** views (kept by the caller, outliving this): the pages, the panels and the services
        every view below asks; null: MainViews' own, which the application uses. */
    explicit MainComponent(MainViews* views = nullptr);
    ~MainComponent() override;

    /** Fronts the main tab holding c (or a module page whose upper is c); else nothing. */
    void select(juce::Component* c);
    /** The page in front (a module page's upper), or null. Only while the main component exists. */
    static juce::Component* selected();
    /** A panel the main component made, or null (no main component, or none made). */
    static juce::Component* panel(MainViews::Panel which);

    juce::Component* ptr() override { return this; }
    /** The views factory's services, which the views and the windows they open ask. */
    ViewServices& viewServices() override { return m_views.services(); }

    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyStateChanged(bool isKeyDown) override;
    /** Keys typed while the window around this component holds the focus reach the commands too. */
    void parentHierarchyChanged() override;

    void onPreparedToPlay(int blockSize, double sampleRate) override;
    void onReleasedResources() override;
    void onMidiOutputDeviceOpened(juce::MidiDeviceInfo const& info) override;
    void onMidiOutputDeviceClosed(juce::MidiDeviceInfo const& info) override;

    double enter() override;
    void exit(double const& entered) override;

    /*  The arranger page's virtual keyboard: given key-state changes while the option
        "ui::keyboard_pseudo_hook" is on and the arranger page is in front. Null: none.
    */
    std::function<bool(bool isKeyDown)> m_virtualKeyboardKeyState;

    kormi::ui::TabsComponent m_tabs;
    kormi::ui::TooltipWindow m_tooltipWindow;
    kormi::ui::TabsComponent* m_pPoolTabs = nullptr; // owned by the "Singleton" panel
    KeyboardMapController::KeyInput m_keyInput { m_commandManager };
    /** The top-level window m_keyInput also listens to; null while this is the top level. */
    juce::Component::SafePointer<juce::Component> m_keyWindow;
    /** The application's shortcuts from its other windows (plug-in windows, pop-ups, dialogs). */
    std::unique_ptr<WindowKeys> m_windowKeys;

protected:
    State state() const override;
    juce::Component* commandComponent() override { return this; }
    void openStyleFile(juce::File const& file) override;

private:
    std::unique_ptr<MainViews> m_pOwnViews; // when the caller gives none
    MainViews& m_views;

    void repaintMenuBar();
    void deletePanel(MainViews::Panel which);
    // Steps of the constructor: the command handlers the menus and keys run, the shared
    // panels, then the pages in their tabs.
    void fillCommandHandlers();
    void createPanels(MainViews& views);
    void addPages(MainViews& views);

    juce::Component* m_pArrangerPage = nullptr;
    juce::Component* m_pStyleEditorPage = nullptr;
    juce::Component* m_pSongEditorPage = nullptr;
    AudioBlockLocker m_blockLocker;
    std::unique_ptr<kormi::ui::Leds::Repainter> m_pRepainter;
    /** Keeps the repainter's and the tooltip's timers in step with the window's refreshes. */
    std::unique_ptr<kormi::ui::FrameAlignment> m_pFrames;
    std::array<std::unique_ptr<juce::Component>, static_cast<size_t>(MainViews::Panel::count)> m_panels;
    std::unique_ptr<LyricsViewer> m_pLyricsViewer;
    std::unique_ptr<kormi::ui::PropertiesTree> m_pPropertiesTree;
    std::unique_ptr<MainExplorerHost> m_pExplorerHost; // what the browsers ask of the window

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainComponent)
};
} // namespace vantelo::ui
