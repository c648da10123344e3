#pragma once

#include "kormi/Highlander.h"
#include "kormi/log/LogSink.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <deque>
#include <functional>

namespace kormi::ui
{
/*  The toast: a small overlay in the corner of its parent that shows the latest
    warnings, errors and critical records for a while. One instance, made by the
    application before the main component, which then sets its delay and click
    action and becomes its parent.

    It registers with the live LogSink when made, takes records on the delivering
    thread (keeping only warning and above, and nothing while the delay is 0) and
    shows them on the message thread for the delay, after which it hides and forgets
    them. A click on the toast runs the click action and hides it; a click elsewhere
    in the parent hides it.
    Everything but log() runs on the message thread.
*/
class Toast : public juce::Component,
              public kormi::LogSink::Listener,
              public Highlander<Toast>,
              private juce::Timer,
              private juce::AsyncUpdater
{
public:
    /** Display time until the application sets its own. */
    static constexpr int DEFAULT_DELAY_MS = 4000;
    /** Messages kept at once; older ones make way. */
    static constexpr size_t MAX_MESSAGES = 5;

    struct Message
    {
        spdlog::level::level_enum level;
        juce::String text;
    };

    Toast();
    ~Toast() override;

    /** Becomes a hidden child and a mouse listener of parent (once), and shows at
        once when messages are waiting. Null detaches it. */
    void setParent(juce::Component* parent);

    /** Display time in milliseconds; 0 or less shows nothing (and drops what is
        shown). */
    void setDelay(int milliseconds);
    int getDelay() const noexcept { return m_delay.load(); }

    /** Run when the performer clicks the toast. */
    std::function<void()> onClick;

    /** The messages waiting or shown, oldest first. */
    std::vector<Message> getMessages() const;

    void log(spdlog::details::log_msg const& msg) override;

    void paint(juce::Graphics& g) override;
    void mouseUp(juce::MouseEvent const& event) override;

private:
    void handleAsyncUpdate() override;
    void timerCallback() override;
    void show();
    void dismiss();

    juce::CriticalSection m_lock; // recursive, priority-inheriting; guards m_messages
    std::deque<Message> m_messages;
    std::atomic<int> m_delay { DEFAULT_DELAY_MS };
    juce::Component::SafePointer<juce::Component> m_pParent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Toast)
};
} // namespace kormi::ui
