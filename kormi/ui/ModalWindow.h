#pragma once

#include "kormi/Highlander.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kormi::ui
{
/*  Base of the OK/Cancel dialogs. A derived dialog adds its children, then calls
    finaliseWindow() last in its constructor; onOK / onCancel returning false keep it
    open. Shown modally without blocking by show() in a Parent (a DialogWindow), or
    non-modally as the content of a PseudoModalWindow. Return accepts and Escape cancels
    by key code alone. A dialog made while createAsComponent is set is a plain child
    component for life: no buttons, no strip, no key handling. Message thread only.
*/
class ModalWindow : public juce::Component, public juce::Button::Listener
{
public:
    class Parent : public juce::DialogWindow
    {
    public:
        explicit Parent(ModalWindow* window);
        void closeButtonPressed() override;

        ModalWindow* m_pWindow;
    };

    ModalWindow();
    ~ModalWindow() override;

    void buttonClicked(juce::Button* b) override;
    virtual bool onOK() { return true; }
    virtual bool onCancel() { return true; }
    virtual juce::String okText() const { return "OK"; }
    virtual juce::String cancelText() const { return "Cancel"; }
    virtual int okWidth() const { return 100; }
    virtual int cancelWidth() const { return 100; }

    void paint(juce::Graphics& g) override;
    bool keyPressed(juce::KeyPress const& key) override;
    void resized() override;

    /** Adds the buttons and sets the focus; call once, last in the constructor. */
    void finaliseWindow();

    /*  Shows window (owned by the host from now on) modally without blocking and
        returns its host. callback (may be empty) gets 1 for OK, 0 for Cancel. */
    static juce::DialogWindow* show(ModalWindow* window, std::function<void(int)> callback, bool resizable);

    static inline bool createAsComponent = false;

    Parent* m_pParent = nullptr;
    juce::TextButton m_ok;
    juce::TextButton m_cancel;
    bool const m_asComponent;

protected:
    /** Places OK and Cancel along the bottom strip. */
    void layoutButtons();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModalWindow)
};

/** Any component as an OK/Cancel dialog; the component is owned. */
class ModalWindowOfComponent : public ModalWindow
{
public:
    ModalWindowOfComponent(juce::Component* component, int width, int height);
    void resized() override;

    std::unique_ptr<juce::Component> m_component;
};

/** Asks for one line of text; OK writes it into the caller's string. */
class InputWindow : public ModalWindow
{
public:
    InputWindow(juce::String const& labelText, juce::String& value);
    void resized() override;
    bool onOK() override;

    /** The caller keeps value alive until callback has run. */
    static void show(juce::String const& title, juce::String const& labelText, juce::String& value,
                     std::function<void(int)> callback);

    juce::Label m_label;
    juce::TextEditor m_editor;
    juce::String* m_pTarget;
};

/*  A non-modal window around a dialog, centred around a component; the rest of the
    application stays usable. The close button deletes it with its content. The single
    live one is reachable through Highlander.
*/
class PseudoModalWindow : public juce::DocumentWindow, public Highlander<PseudoModalWindow>
{
public:
    PseudoModalWindow(juce::Component* centreAround, juce::Component* content);
    void closeButtonPressed() override;
};

/*  A borderless pop-up: centred on parent, or at the mouse (to its left or above it
    where it would pass the display's user area). It floats over the application's
    windows and is hidden while the application is inactive. The single live one is
    reachable through Highlander.
*/
class PopUpWindow : public juce::DocumentWindow, public Highlander<PopUpWindow>
{
public:
    PopUpWindow(juce::Component* content, juce::Component* parent, bool ownsContent);
    ~PopUpWindow() override;

    /** No frame: the window is exactly its content. */
    juce::BorderSize<int> getBorderThickness() override { return {}; }

    /** Top-left of a size pop-up opened at mouse, limited by a display user area ending at limit. */
    static juce::Point<int> placeAtMouse(juce::Point<int> mouse, juce::Point<int> size, juce::Point<int> limit);
    /** Top-left of a size pop-up centred on parentBounds. */
    static juce::Point<int> placeOnParent(juce::Rectangle<int> parentBounds, juce::Point<int> size);
};

/*  What the main window does when it becomes active again: deletes the registered
    pop-up (posted, through a SafePointer) and fronts the registered pseudo-modal window.
*/
void onMainWindowActivated();

/*  Desktop windows marked floating (message boxes, pop-ups, the auxiliary windows) stay
    above the application's windows while it is active (JUCE 7 on Linux has no window
    levels: always-on-top). When it becomes inactive the pop-up is hidden, windows marked
    hidesWhileInactive are hidden until it is active again, and the others only stop
    floating (hiding a modal box would cancel it).
*/
void setFloating(juce::Component& window, bool hidesWhileInactive = false);
void onApplicationActivityChanged(bool active);
/*  Posts the check whether the application is still active (some window of it is the
    active one), for onApplicationActivityChanged; the application's top-level windows call
    it from activeWindowStatusChanged. Known only once the newly active window is.
*/
void checkApplicationActivityLater();
} // namespace kormi::ui
