#include "kormi/ui/OutputComponent.h"
#include "kormi/Strings.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>

namespace kormi::ui
{
namespace
{
constexpr int COMMAND_HEIGHT = 24;
} // namespace

OutputComponent::Logger::Logger()
{
    setMultiLine(true, true);
    setReadOnly(true);
    setCaretVisible(false);
    setScrollbarsShown(true);
    setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    if (auto* sink = kormi::LogSink::instance())
        sink->addListener(this);
}

OutputComponent::Logger::~Logger()
{
    // First, so no record arrives while the view goes.
    if (auto* sink = kormi::LogSink::instance())
        sink->removeListener(this);
    stopTimer();
}

void OutputComponent::Logger::appendPending(const char* text, size_t length, bool newLine)
{
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        m_pending.append(text, length);
        if (newLine)
            m_pending.push_back('\n');

        // The message thread is behind: keep the latest half, from a line start.
        const auto limit = static_cast<size_t>(m_maxChars.load());
        if (m_pending.size() > limit)
        {
            auto cut = m_pending.find('\n', m_pending.size() - limit / 2);
            cut = cut == std::string::npos ? m_pending.size() - limit / 2 : cut + 1;
            m_pending.erase(0, cut);
        }
        // The first text after a quiet time starts the flush timer (JUCE's timers may be
        // started on any thread); it stops at its first tick with nothing to show.
        if (!m_flushScheduled)
        {
            m_flushScheduled = true;
            startTimer(FLUSH_INTERVAL_MS);
        }
    }
}

void OutputComponent::Logger::log(spdlog::details::log_msg const& msg)
{
    appendPending(msg.payload.data(), msg.payload.size(), true);
}

void OutputComponent::Logger::log_net(std::vector<char> const& chunk)
{
    const auto length = static_cast<size_t>(std::find(chunk.begin(), chunk.end(), '\0') - chunk.begin());
    if (length > 0)
        appendPending(chunk.data(), length, false);
}

void OutputComponent::Logger::timerCallback()
{
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        if (m_pending.empty())
        {
            m_flushScheduled = false;
            stopTimer();
            return;
        }
    }
    flushPending();
}

void OutputComponent::Logger::flushPending()
{
    std::string text;
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        text.swap(m_pending);
    }
    if (text.empty())
        return;
    moveCaretToEnd();
    // Logged lines may quote bytes from outside (names, paths).
    insertTextAtCaret(kormi::textFromBytes(text.data(), text.size()));

    const int maxChars = getMaxChars();
    if (getTotalNumChars() > maxChars)
    {
        // Drop the oldest part, keeping the latest half, from a line start.
        const auto all = getText();
        auto start = all.length() - maxChars / 2;
        const auto lineStart = all.indexOfChar(start, '\n');
        if (lineStart >= 0)
            start = lineStart + 1;
        setText(all.substring(start), false);
        moveCaretToEnd();
    }
}

OutputComponent::Command::Command(OutputComponent& console) : m_console(console)
{
    setMultiLine(false);
    setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentWhite);
    setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentWhite);
    setTextToShowWhenEmpty("Type Your Command...", juce::Colours::grey);
    onReturnKey = [this] { submit(); };
}

void OutputComponent::Command::submit()
{
    const auto line = getText();
    if (line.trim().isEmpty())
        return;
    m_console.executeCommand(line);
    clear();
    if (isShowing())
        grabKeyboardFocus();
}

OutputComponent::OutputComponent() : m_pLogger(std::make_unique<Logger>()), m_pCommand(std::make_unique<Command>(*this))
{
    addAndMakeVisible(*m_pLogger);
    addAndMakeVisible(*m_pCommand);
}

OutputComponent::~OutputComponent() = default;

void OutputComponent::addCommandHandler(kormi::ICmdHandler* handler)
{
    if (handler != nullptr && std::find(m_handlers.begin(), m_handlers.end(), handler) == m_handlers.end())
        m_handlers.push_back(handler);
}

void OutputComponent::removeCommandHandler(kormi::ICmdHandler* handler)
{
    m_handlers.erase(std::remove(m_handlers.begin(), m_handlers.end(), handler), m_handlers.end());
}

bool OutputComponent::executeCommand(juce::String const& line)
{
    if (line.trim().isEmpty())
        return false;

    // A handler may add or remove handlers while it runs: offer to a copy, and skip
    // those removed meanwhile.
    const auto handlers = m_handlers;
    for (auto* handler : handlers)
        if (std::find(m_handlers.begin(), m_handlers.end(), handler) != m_handlers.end() && handler->execute(line))
            return true;

    spdlog::error("Failed to handle command \"{0}\"", line.toStdString());
    return false;
}

void OutputComponent::setCommandVisible(bool visible)
{
    m_pCommand->setVisible(visible);
    resized();
}

void OutputComponent::resized()
{
    auto area = getLocalBounds();
    if (m_pCommand->isVisible())
        m_pCommand->setBounds(area.removeFromBottom(COMMAND_HEIGHT));
    m_pLogger->setBounds(area);
}
} // namespace kormi::ui
