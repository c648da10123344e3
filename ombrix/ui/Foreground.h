#pragma once

#include "kormi/ui/LinkButton.h"
#include "kormi/ui/SVGButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>

namespace ombrix::ui
{
/*  The editor's translucent overlay: darkens what lies below, takes every click, and
    shows one panel (a message, a prompt, a progress panel, a library or settings
    panel) centred on it. When the panel is closed the caller's callback receives it,
    before an owned panel is deleted.

    Showing a panel while another is shown first closes the one shown (its callback
    runs, it is deleted when owned): a panel is never left behind as an orphaned child
    and no callback is lost.

    Panels close their overlay through closeEnclosing(). Message thread only.
*/
class Foreground : public juce::Component
{
public:
    class Message;
    class Prompt;
    class TextInput;
    class TinyTextInput;
    class Progress;

    using OnClose = std::function<void(juce::Component*)>;

    /** Hidden until show(). */
    Foreground();
    /** Deletes an owned panel without calling back. */
    ~Foreground() override;

    /*  Shows content centred (its size kept). closable puts the close button inside the
        content and lets a click outside it (or anywhere on a message) close the overlay.
        onClose (may be empty) receives the content when it is closed.
    */
    void show(juce::Component* content, bool owned, bool closable, OnClose onClose);
    /** Hides the overlay; a shown panel is handed to the callback, then removed (and
        deleted when owned). */
    void hide();

    /** Hides the nearest overlay around component; nothing when there is none. */
    static void closeEnclosing(juce::Component* component);

    void mouseDown(juce::MouseEvent const& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    /** The overlay's fill: dark grey at about 78 % opacity. */
    static constexpr juce::uint32 FILL = 0xC8151515;
    /** Margin and side of the close button inside the panel, before the zoom. */
    static constexpr float CLOSE_MARGIN = 7.0f;
    static constexpr float CLOSE_SIZE = 12.0f;
    static constexpr int CLOSE_ICON = 52;

    juce::Component* m_content = nullptr;
    bool m_owned = false;
    bool m_closable = false;
    OnClose m_onClose;
    kormi::ui::SVGButton m_closeButton;

private:
    /** Takes the close button off the panel it sits on. */
    void detachCloseButton();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Foreground)
};

/*  A message on the overlay: an icon, a title, a text (or three formatted lines), up to
    four buttons and an optional link to the log file. A button click records its
    number in m_result and posts the overlay's closing, so the button is not deleted in
    its own click; callers read m_result in the overlay's close callback.
*/
class Foreground::Message : public juce::Component
{
public:
    /** Three lines drawn instead of the text: a bold heading, a dimmer line, and a bold
        line or (thirdWrapped) a wrapped plain paragraph. */
    struct Triple
    {
        juce::String first, second, third;
        bool thirdWrapped = false;
    };

    // m_flags: which buttons exist.
    static constexpr unsigned OK = 1; // "OK" alone, centred (2, 4, 8 ignored); result 0
    static constexpr unsigned YES_NO = 2; // "Yes" (1) and "No" (2)
    static constexpr unsigned THIRD = 4; // with YES_NO: a third button (3)
    static constexpr unsigned FOURTH = 8; // with YES_NO: a fourth button (4)
    static constexpr unsigned LOGS_LINK = 16; // "Reveal Logs in Finder" above the buttons
    /** The result while no button has closed the message. */
    static constexpr int NO_BUTTON = 5;

    static constexpr int BUTTON_WIDTH = 90;
    static constexpr int BUTTON_HEIGHT = 26;
    static constexpr int BUTTON_STEP = 97;
    static constexpr juce::uint32 WARNING_FILL = 0x66FF2A00;
    static constexpr juce::uint32 INFO_FILL = 0x6600B0B9;

    /** The program uses 360 x 200, and 480 x 360 for four buttons. */
    Message(juce::String const& title, juce::String const& text, juce::MessageBoxIconType icon, unsigned buttons,
            int width, int height);
    ~Message() override;

    void mouseDown(juce::MouseEvent const& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Whether button i (0 to 3) exists for the flags. */
    bool hasButton(size_t i) const;

    juce::String m_title;
    juce::String m_text;
    std::optional<Triple> m_triple;
    juce::MessageBoxIconType m_icon;
    unsigned m_flags;
    kormi::ui::LinkButton m_logsLink { "Logs" };
    std::array<juce::TextButton, 4> m_buttons;
    int m_result = NO_BUTTON;

private:
    void buttonClicked(int result);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Message)
};

/*  What the two prompts share: the editor (no box of its own, a plain font) with the
    prompt listening to it, the Return callback, and the editor's place: 24 high,
    vertically centred inside a 7 px border.
*/
class Foreground::Prompt : public juce::Component, public juce::TextEditor::Listener
{
public:
    ~Prompt() override;

    void resized() override;

    juce::TextEditor m_editor;
    std::function<void(juce::String const&)> m_onReturn;

protected:
    Prompt(float fontSize, std::function<void(juce::String const&)> onReturn);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Prompt)
};

/*  A one-line prompt on the overlay (400 x 64, font 22). Return hands the whole text to
    the callback (when set) and closes the overlay; Escape closes it without calling
    back.
*/
class Foreground::TextInput : public Foreground::Prompt
{
public:
    TextInput(juce::String const& text, std::function<void(juce::String const&)> onReturn);

    void paint(juce::Graphics& g) override;
    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    void textEditorEscapeKeyPressed(juce::TextEditor&) override;
};

/*  A small text field (400 x 36, font 16) the editor window places over one of its own
    controls (not on the overlay); it is only shown and hidden, never deleted while the
    editor lives. Return hands the text to m_onReturn and hides the field; Escape or the
    loss of the keyboard focus hides it without calling back.
*/
class Foreground::TinyTextInput : public Foreground::Prompt
{
public:
    TinyTextInput();

    void paint(juce::Graphics& g) override;
    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    void textEditorEscapeKeyPressed(juce::TextEditor&) override;
};
} // namespace ombrix::ui
