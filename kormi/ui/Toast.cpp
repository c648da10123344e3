/*
 * Log records travel from the thread that logs them to a timed overlay. log() filters a record,
 * queues it under m_lock and triggers an asynchronous update, which brings control to the message
 * thread, where show() sizes the overlay and starts the timer. The timer, a click or a delay of 0
 * ends in dismiss(), which empties the queue and hides the overlay. Only m_messages and m_delay
 * are shared between the threads.
 */
#include "kormi/ui/Toast.h"
#include "kormi/Strings.h"

namespace kormi::ui
{
namespace
{
constexpr int MARGIN = 16;
constexpr int PADDING = 10;
constexpr int LINE_HEIGHT = 20;
constexpr int MAX_WIDTH = 420;

juce::Colour colourOf(spdlog::level::level_enum level)
{
    // log() lets nothing below warn through, so the second colour is the one for warnings.
    return level >= spdlog::level::err ? juce::Colour(0xffff6b6b) : juce::Colour(0xffffc046);
}
} // namespace

Toast::Toast()
{
    setInterceptsMouseClicks(true, false);
    if (auto* sink = kormi::LogSink::instance())
        sink->addListener(this);
}

Toast::~Toast()
{
    // First, so no record arrives while the toast goes.
    if (auto* sink = kormi::LogSink::instance())
        sink->removeListener(this);
    cancelPendingUpdate();
    stopTimer();
    // Also takes the toast off the parent's mouse listeners, which would otherwise keep a pointer
    // to it.
    setParent(nullptr);
}

void Toast::setParent(juce::Component* parent)
{
    if (parent == m_pParent.getComponent())
        return;
    if (auto* old = m_pParent.getComponent())
    {
        old->removeMouseListener(this);
        old->removeChildComponent(this);
    }
    m_pParent = parent;
    if (parent == nullptr)
        return;

    setVisible(false);
    parent->addChildComponent(this);
    // With false only the parent's own events arrive. A click on the toast, a child of the parent,
    // is therefore not delivered a second time.
    parent->addMouseListener(this, false);

    bool waiting = false;
    {
        const juce::ScopedLock sl(m_lock);
        waiting = !m_messages.empty();
    }
    if (waiting)
        show();
}

void Toast::setDelay(int milliseconds)
{
    // A new positive delay does not touch a running timer; it counts from the next show().
    m_delay.store(milliseconds);
    if (milliseconds <= 0)
        dismiss();
}

// Returns a copy, so paint() can draw without holding the lock against logging threads.
std::vector<Toast::Message> Toast::getMessages() const
{
    const juce::ScopedLock sl(m_lock);
    return { m_messages.begin(), m_messages.end() };
}

void Toast::log(spdlog::details::log_msg const& msg)
{
    // off is the highest level value and would pass the first test, hence its own check.
    if (msg.level < spdlog::level::warn || msg.level == spdlog::level::off || m_delay.load() <= 0)
        return;

    // With the program's pattern the coloured span is the message itself.
    auto text = msg.payload;
    // An empty range, or one that ends past the payload, leaves the whole payload as text.
    if (msg.color_range_end > msg.color_range_start && msg.color_range_end <= text.size())
        text = spdlog::string_view_t(text.data() + msg.color_range_start, msg.color_range_end - msg.color_range_start);

    {
        const juce::ScopedLock sl(m_lock);
        // Logged lines may quote bytes from outside (names, paths).
        m_messages.push_back({ msg.level, kormi::textFromBytes(text.data(), text.size()) });
        while (m_messages.size() > MAX_MESSAGES)
            m_messages.pop_front();
    }
    // Several records logged before the message thread gets round to it lead to one update.
    triggerAsyncUpdate();
}

void Toast::handleAsyncUpdate()
{
    if (m_pParent != nullptr)
        show();
}

void Toast::show()
{
    auto* parent = m_pParent.getComponent();
    const int delay = m_delay.load();
    size_t count = 0;
    {
        const juce::ScopedLock sl(m_lock);
        count = m_messages.size();
    }
    if (parent == nullptr || count == 0 || delay <= 0)
        return;

    // In a parent 400 wide and 300 high, three messages give a width of 400 - 32 = 368 and a
    // height of 60 + 20 = 80, placed at x 16, y 204.
    const int width = juce::jmin(MAX_WIDTH, juce::jmax(0, parent->getWidth() - 2 * MARGIN));
    const int height = static_cast<int>(count) * LINE_HEIGHT + 2 * PADDING;
    setBounds(parent->getWidth() - MARGIN - width, parent->getHeight() - MARGIN - height, width, height);
    setVisible(true);
    toFront(false);
    repaint();
    // Restarts a running timer, so a new message keeps the older ones on screen for the full delay
    // too.
    startTimer(delay);
}

void Toast::dismiss()
{
    stopTimer();
    {
        const juce::ScopedLock sl(m_lock);
        m_messages.clear();
    }
    setVisible(false);
}

void Toast::timerCallback()
{
    dismiss();
}

void Toast::paint(juce::Graphics& g)
{
    g.setColour(juce::Colours::black.withAlpha(0.85f));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 6.0f);
    g.setFont(juce::Font(14.0f));

    auto area = getLocalBounds().reduced(PADDING);
    for (auto const& message : getMessages())
    {
        g.setColour(colourOf(message.level));
        g.drawFittedText(message.text, area.removeFromTop(LINE_HEIGHT), juce::Justification::centredLeft, 1);
    }
}

void Toast::mouseUp(juce::MouseEvent const& event)
{
    // The parent's clicks arrive while the toast is hidden as well; without this check one could
    // discard messages still waiting to be shown.
    if (!isVisible())
        return;
    if (event.eventComponent == this)
    {
        dismiss();
        if (onClick)
            onClick(); // may destroy the toast: nothing after this
    }
    else
    {
        dismiss(); // a click elsewhere in the parent
    }
}
} // namespace kormi::ui
