#pragma once

#include "kormi/PropertySetEx.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace kormi::ui
{
/*  The application's message box: a borderless window with the logo, a title, a
    read-only text and one (OK) or three (Yes, No, Cancel) buttons. Results: 1 first
    button, 2 second, 0 third or Escape. Shown without blocking (show) or in a modal
    loop (showModal). Only one box is open at a time: a box shown while another is open
    (or others wait) waits in a first-in first-out list and opens when the open box has
    closed, oldest first. Message thread only.
*/
class MsgBox : public juce::TopLevelWindow, public juce::Timer
{
public:
    struct Options
    {
        static constexpr int OK = 0x1;
        static constexpr int YES_NO_CANCEL = 0x2;
        static constexpr int SHOW_ONCE = 0x4;
        /** Without YES_NO_CANCEL: one centred button "Cancel" (caption1 unused) that answers
            1 as OK does; the button row and its band sit 13 pixels lower. */
        static constexpr int CANCEL_ONLY = 0x8;
        static constexpr int SMALL = 0x10000; // 372 x 200
        static constexpr int MEDIUM = 0x20000; // 400 x 250
        static constexpr int LARGE = 0x40000; // 550 x 400
        static constexpr int HUGE = 0x80000; // 640 x 480

        int flags = OK | MEDIUM;
        std::optional<juce::String> caption1;
        std::optional<juce::String> caption2;
        /** Set to an empty text, YES_NO_CANCEL shows the first two buttons only. */
        std::optional<juce::String> caption3;

        /** The size the flags ask for (the first of the four that is set), if any. */
        std::optional<juce::Point<int>> size() const;
    };

    class Child : public juce::Component, public juce::Button::Listener
    {
    public:
        explicit Child(Options const& options);

        void paint(juce::Graphics& g) override;
        void resized() override;
        void buttonClicked(juce::Button* b) override;

        /** Bottom of the text area in the current layout. */
        int textBottom() const;
        /** CANCEL_ONLY without YES_NO_CANCEL. */
        bool cancelOnly() const;
        /** YES_NO_CANCEL with a third caption that is not set empty (an empty one asks for Yes/No only). */
        bool hasThirdButton() const;

        Options m_options;
        PropertySetEx* m_pSettings = nullptr;
        juce::Label m_title;
        juce::TextEditor m_text;
        juce::ToggleButton m_toggle;
        juce::TextButton m_button1;
        juce::TextButton m_button2;
        juce::TextButton m_button3;
    };

    explicit MsgBox(Options const& options);
    ~MsgBox() override;

    /** Opens now, or queues behind the open and waiting boxes. callback (may be null)
        belongs to the modal manager from now on. */
    void show(juce::ModalComponentManager::Callback* callback, bool unused = false);

    static void show(juce::String const& title, juce::String const& text, Options const& options,
                     juce::ModalComponentManager::Callback* callback);
    /** Blocking: runs a modal loop (needs modal loops permitted). */
    static int showModal(juce::String const& title, juce::String const& text, Options const& options);
    /*  Shows the box unless "ui::message_box_" + id is false in settings; false (nothing
        shown, callback deleted uncalled) when it is. A click with the toggle ticked
        stores false there and saves the settings; Escape stores nothing. */
    static bool showOnce(PropertySetEx& settings, juce::String const& id, juce::String const& title,
                         juce::String const& text, Options const& options,
                         juce::ModalComponentManager::Callback* callback);

    static juce::String settingsKey(juce::String const& id) { return "ui::message_box_" + id; }
    /** Number of boxes waiting to open. */
    static int waitingCount();
    /** Deletes the open box and every waiting one (the application quitting while
        boxes are up). Waiting boxes' callbacks are deleted uncalled; the open box's
        callback answers 0, as Escape does, if the message loop runs again. */
    static void closeAll();

    void paint(juce::Graphics& g) override;
    bool keyPressed(juce::KeyPress const& key) override;
    void resized() override;
    void timerCallback() override;

    std::unique_ptr<juce::Drawable> m_icon;
    std::unique_ptr<Child> m_child;
    Options m_options;
    juce::ModalComponentManager::Callback* m_pCallback = nullptr;
    /*  Set while the box is open: the answer its callback gives whatever the modal manager
        reports. A box deleted while modal sets it to 0 first: the manager keeps the box's
        entry, known only by its address, until its next pass, and a new box made at that
        address and answered before then would otherwise give it its own answer.
    */
    std::shared_ptr<std::optional<int>> m_pForcedAnswer;
    int m_waitCount = 0;
    /*  The desktop shows the box's transparent pixels (a compositor runs), taken at
        construction. False: the band around the frame is painted in the window colour and
        the box is opaque, since X11 without a compositor shows those pixels black.
    */
    bool m_seeThrough = juce::Desktop::canUseSemiTransparentWindows();

    static inline int m_instances = 0;

private:
    void open();
    static void openNext();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MsgBox)
};
} // namespace kormi::ui
