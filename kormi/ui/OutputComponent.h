#pragma once

#include "kormi/Highlander.h"
#include "kormi/ICmdHandler.h"
#include "kormi/log/LogSink.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace kormi::ui
{
/*  The log console: a read-only view of the log above a command line. One instance,
    owned by the application and reached through Highlander<OutputComponent>; the
    auxiliary window shows it without owning it.

    A line typed into the command line and confirmed with Return is offered to the
    command handlers in the order they were added, until one takes it; when none
    does, "Failed to handle command \"<line>\"" is logged at error level. A blank
    line does nothing.

    Message thread only, except for what the log view receives from the log sink.
*/
class OutputComponent : public juce::Component, public Highlander<OutputComponent>
{
public:
    /*  The log view. It registers with the live LogSink when made, receives records
        and child-process output on the delivering thread, and appends them to its
        text on the message thread. It keeps about the last getMaxChars() characters,
        and text waiting for the message thread is bounded the same way: a text
        editor lays its whole text out on every change, so an unbounded log would
        stall the message thread in a long session or a log storm. For the same
        reason waiting text is shown in one change every FLUSH_INTERVAL_MS, by a
        timer, however many records arrive meanwhile; the timer runs only while text
        comes.
    */
    class Logger : public juce::TextEditor, public kormi::LogSink::Listener, private juce::Timer
    {
    public:
        static constexpr int DEFAULT_MAX_CHARS = 200000;
        static constexpr int FLUSH_INTERVAL_MS = 50;

        void setMaxChars(int maxChars) noexcept { m_maxChars.store(juce::jmax(1, maxChars)); }
        int getMaxChars() const noexcept { return m_maxChars.load(); }

        Logger();
        ~Logger() override;

        void log(spdlog::details::log_msg const& msg) override;
        void log_net(std::vector<char> const& chunk) override;

        /** Shows the waiting text now (message thread); the timer does it otherwise. */
        void flushPending();

    private:
        void timerCallback() override;
        void appendPending(const char* text, size_t length, bool newLine);

        std::atomic<int> m_maxChars { DEFAULT_MAX_CHARS };
        std::mutex m_pendingLock;
        std::string m_pending; // UTF-8 not yet shown
        bool m_flushScheduled = false; // under m_pendingLock: the flush timer runs
    };

    /** The command line; Return hands a non-blank line to the console. */
    class Command : public juce::TextEditor
    {
    public:
        explicit Command(OutputComponent& console);

    private:
        void submit();

        OutputComponent& m_console;
    };

    OutputComponent();
    ~OutputComponent() override;

    /** Adds a handler (not owned) at the end; one already present is not added twice. */
    void addCommandHandler(kormi::ICmdHandler* handler);
    void removeCommandHandler(kormi::ICmdHandler* handler);

    /** Offers line to the handlers in order; true when one took it. A blank line is
        offered to nobody and gives false without a record. */
    bool executeCommand(juce::String const& line);

    /** Shows or hides the command line and lays the console out again. */
    void setCommandVisible(bool visible);

    Logger& getLogger() noexcept { return *m_pLogger; }
    Command& getCommand() noexcept { return *m_pCommand; }

    void resized() override;

private:
    std::unique_ptr<Logger> m_pLogger;
    std::unique_ptr<Command> m_pCommand;
    std::vector<kormi::ICmdHandler*> m_handlers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OutputComponent)
};
} // namespace kormi::ui
