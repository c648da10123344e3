#pragma once

#include "kormi/Highlander.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vantelo::ui
{
/*  The application's shortcuts from its other windows: plug-in windows, pop-ups, dialogs,
    the auxiliary and editor windows. It listens on every window on the desktop but the
    main one (which has the whole key map through KeyboardMapController::KeyInput), found
    afresh whenever the keyboard focus moves, so a window opened later is heard once it
    takes the focus. A key reaches it only when nothing in the window took it (a text
    field, a list, a plug-in's own editor keep theirs), and only a key with the Ctrl, Alt
    or Command modifier goes on to the command manager's mappings: a plain key typed in
    another window never plays or switches anything in the arranger.

    The host side of a hosted plug-in's editor (JUCE's VST3 window) swallows every key
    that reaches it without passing it on, so it is listened on as well: a key gets there
    only when the plug-in's own window does not have the input focus.

    When such a window is deleted and the focus goes with it (a plug-in window or a
    pop-up closed), the main window takes the keyboard focus back: the window system would
    otherwise leave it nowhere and drop every key until the next click.

    Message thread only; the owner outlives the windows it listens on or detaches first
    (the destructor does).
*/
class WindowKeys : public juce::KeyListener, public Highlander<WindowKeys>, private juce::FocusChangeListener
{
public:
    /** Listens from now on; mainWindow is the component whose top-level window is skipped. */
    WindowKeys(juce::ApplicationCommandManager& manager, juce::Component& mainWindow);
    ~WindowKeys() override;

    bool keyPressed(juce::KeyPress const& key, juce::Component* origin) override;

    /** Starts listening on every desktop window (and hosted editor) not listened on yet;
        a window that opens without taking the focus calls it (PluginWindow::open). */
    void attachToWindows();

    /** Whether the key carries one of the modifiers the application's shortcuts use. */
    static bool hasApplicationModifier(juce::KeyPress const& key);

    /** The components listened on now (windows and editors that are still there). */
    std::vector<juce::Component*> listenedOn() const;

private:
    void globalFocusChanged(juce::Component* focusedComponent) override;
    void attach(juce::Component& component);
    void attachToHostedEditors(juce::Component& component);

    juce::ApplicationCommandManager& m_manager;
    juce::Component& m_mainWindow;
    std::vector<juce::Component::SafePointer<juce::Component>> m_attached;

    JUCE_DECLARE_NON_COPYABLE(WindowKeys)
};
} // namespace vantelo::ui
