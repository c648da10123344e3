#pragma once

#include "ombrix/IProgress.h"
#include "ombrix/ui/Foreground.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace ombrix::ui
{
/*  The overlay's progress panel (420 x 140): runs a long task on its own thread
    "Progress Window", hands it this panel as its IProgress, and mirrors the reported
    title and message into its labels every 30 ms on the message thread. The first tick
    after the task has returned closes the enclosing overlay, whose close callback
    receives the panel (task ended, failure recorded) before it is deleted.

    A task that throws does not end the process: the exception is logged and recorded
    (failed(), failure()) for the close callback to report.

    Threads: the task and its title(), message() and value() calls run on the panel's
    thread; everything else on the message thread. Destroying the panel while the task
    runs waits for the task to return (it is not interrupted).
*/
class Foreground::Progress : public juce::Component, public IProgress, public juce::Thread, public juce::Timer
{
public:
    using Task = std::function<void(IProgress*)>;

    static constexpr int TICK_MS = 30;

    /** Starts the task at once; the caller then shows the panel on an overlay (owned,
        not closable). */
    Progress(juce::String const& title, juce::String const& message, Task task);
    ~Progress() override;

    void title(juce::String const& text) override;
    void message(juce::String const& text) override;
    /** Stores the fraction (0 to 1); the bar follows at the next tick. */
    void value(double const& fraction) override;
    /** The fraction last stored by the task (task thread). */
    double& value() override;

    /** Whether the task ended by an exception; read once the task has returned. */
    bool failed() const noexcept { return m_failed; }
    /** The exception's text ("unknown exception" for one that is not a std::exception). */
    juce::String const& failure() const noexcept { return m_failure; }

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::String m_title;
    juce::String m_message;
    /** The fraction the task reported: written by its thread, read by the ticks. */
    std::atomic<double> m_value { 0.0 };
    juce::CriticalSection m_lock;
    Task m_task;
    juce::Label m_titleLabel;
    juce::Label m_messageLabel;
    /** What the bar shows: m_value as of the last tick (message thread). */
    double m_shown = 0.0;
    juce::ProgressBar m_bar { m_shown };

private:
    void run() override;
    void timerCallback() override;

    /** The task thread's own copy of its last fraction, for value(). */
    double m_reported = 0.0;
    bool m_failed = false;
    juce::String m_failure;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Progress)
};
} // namespace ombrix::ui
