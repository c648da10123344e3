#pragma once

#include "kormi/IProgress.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace vantelo::ui
{
/*  The progress window's content: title, message, optional bar and optional "Cancel"
    link on a rounded panel. Either a passive display whose lines are set from outside
    (the progress worker) or, through runThread(), a modal window that runs m_task on
    its own thread "Progress" while the message loop turns.
*/
class ProgressWindow : public juce::Component, public IProgress, public juce::Thread, public juce::Timer
{
public:
    /** The frameless always-on-top frame around a content it does not own. With a null
        content it makes its own ("Progress Window", with bar and Cancel) for good. */
    class Parent : public juce::TopLevelWindow
    {
    public:
        explicit Parent(ProgressWindow* content);
        ~Parent() override;
        ProgressWindow* content() const noexcept { return m_pContent; }
        /** Never on the taskbar. */
        int getDesktopWindowStyleFlags() const override;

    private:
        ProgressWindow* m_pContent;
        std::unique_ptr<ProgressWindow> m_ownContent;
    };

    class IPC; // ProgressWindowIPC.h

    ProgressWindow(juce::String const& title, bool withProgressBar, bool withCancelButton);
    ~ProgressWindow() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    void run() override;
    void timerCallback() override;

    void title(juce::String const& text) override;
    void message(juce::String const& text) override;
    juce::String const& getCurrentMessage() const override;
    void value(double const& fraction) override;
    bool cancel() override;
    /** From the task's thread: asks "Continue?" with Yes/No and blocks until answered;
        "No" asks the thread to stop. */
    void confirmContinue(juce::String const& text) override;

    /** Runs m_task modally (message thread); returns once it has returned and the
        frame is hidden. */
    void runThread();

    /** The main component the window sizes itself against, until the main window
        registers itself: null means none. Message thread. */
    static void setMainComponent(juce::Component* component) noexcept;
    static juce::Component* getMainComponent() noexcept;

    /** Shows a Yes/No question without waiting; the callback gets 1 for Yes. Tests
        replace it; null puts juce::AlertWindow back. */
    using Question = std::function<void(juce::String const& title, juce::String const& text, std::function<void(int)>)>;
    static void setQuestionSink(Question sink);

    juce::Label& titleLabel() noexcept { return m_titleLabel; }
    juce::Label& messageLabel() noexcept { return m_messageLabel; }
    juce::ProgressBar* progressBar() noexcept { return m_pBar.get(); }
    juce::HyperlinkButton* cancelButton() noexcept { return m_pCancel.get(); }
    Parent* frame() noexcept { return m_pFrame.get(); }
    /** The value the bar shows; the worker writes it from its connection thread. */
    double& valueRef() noexcept { return m_value; }

    std::function<void(IProgress*)> m_task;

private:
    juce::String m_title;
    juce::String m_message;
    double m_value = 0.0;
    mutable std::recursive_mutex m_lock;
    std::unique_ptr<Parent> m_pFrame;
    juce::Label m_titleLabel;
    juce::Label m_messageLabel;
    std::unique_ptr<juce::ProgressBar> m_pBar;
    std::unique_ptr<juce::HyperlinkButton> m_pCancel;
};

} // namespace vantelo::ui
