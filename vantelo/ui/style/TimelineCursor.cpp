/*
 * Turns the arranger's play, stop and cursor reports into a line on the owner's timeline. The
 * reports only store the position or the playing flag and mark the relay, whose two actions then
 * start or stop the timer or make a single update. Each update works out the line's x from the
 * stored position and either pages the scroll bar or asks the owner to repaint. The owner's
 * painting in turn calls paintCursor, which computes x afresh.
 */
#include "vantelo/ui/style/TimelineCursor.h"

#include "vantelo/arranger/ArrangerEngine.h"

namespace vantelo::ui
{
TimelineCursor::TimelineCursor(juce::Component* owner) : m_pOwner(owner)
{
    // The actions are set before any listener is added, so the first report already finds its
    // action.
    m_relay.setAction(REPORT_TRANSPORT, [this] { followTransport(); });
    m_relay.setAction(REPORT_UPDATE, [this] { timerCallback(); });
    if (owner != nullptr)
        m_pShowWatch = std::make_unique<ShowWatch>(*owner, *this);
    if (auto* arranger = Highlander<Arranger>::instance())
    {
        arranger->addListener(this);
        arranger->addCursorListener(this);
    }
}

TimelineCursor::~TimelineCursor()
{
    // Both wait for a notification in flight on another thread, which marks the relay.
    if (auto* arranger = Highlander<Arranger>::instance())
    {
        arranger->removeListener(this);
        if (arranger->m_pEngine != nullptr)
            arranger->m_pEngine->m_cursor.removeListener(this);
    }
    stopTimer();
}

void TimelineCursor::followTransport()
{
    // Reads the flag as it is now, not as it was when reported, so a quick play and stop ends in
    // the latest state.
    if (m_playing.load())
    {
        followShowing();
        return;
    }
    stopTimer();
    timerCallback();
}

void TimelineCursor::followShowing()
{
    if (!m_playing.load())
        return;
    if (!ownerShows())
    {
        stopTimer();
        return;
    }
    // A timer already running is left alone, as starting it again would restart its period.
    if (!isTimerRunning())
    {
        startTimer(PERIOD_MS);
        timerCallback(); // the line where play has got to meanwhile
    }
}

void TimelineCursor::onPlay()
{
    // Stored before the report, because followTransport reads it.
    m_playing = true;
    m_relay.report(REPORT_TRANSPORT);
}

void TimelineCursor::onStop()
{
    m_playing = false;
    m_relay.report(REPORT_TRANSPORT);
}

void TimelineCursor::onCursorChanged(Cursor const* cursor)
{
    if (cursor == nullptr)
        return;
    double const position = cursor->m_frameStart;
    if (position == m_position.load())
        return;
    // The line stays put while a recording counts in.
    auto* arranger = Highlander<Arranger>::instance();
    // A count-in value of -1 lets the line move; any other value holds it, provided the preset has
    // a section.
    if (arranger != nullptr && arranger->m_pEngine != nullptr && arranger->m_pEngine->m_countIn.load() != -1
        && arranger->preset() != nullptr && arranger->preset()->m_pSection != nullptr)
        return;
    m_position = position;
    // While playing the timer shows it: nothing is posted from the engine's thread.
    if (m_playing.load() || isTimerRunning() || (arranger != nullptr && arranger->isPlaying()))
        return;
    m_relay.report(REPORT_UPDATE);
}

float TimelineCursor::lineX()
{
    auto const r = timelineRect();
    float const zoom = *timelineZoom();
    auto const ticks = (unsigned int) (std::max(0.0, m_position.load())) - ticksOffset();
    auto* arranger = Highlander<Arranger>::instance();
    auto const* style =
        arranger != nullptr && arranger->preset() != nullptr ? arranger->preset()->m_pStyle.get() : nullptr;
    auto const ppq = style != nullptr && style->m_ppq > 0 ? (unsigned int) style->m_ppq : DEFAULT_PPQ;
    float visibleX = 0.0f;
    if (auto* scroll = timelineScrollableComponent())
        visibleX = (float) scroll->getViewport().getViewArea().getX();
    // With zoom 1, 1536 ticks at 768 per quarter, an area at x 10 and a view scrolled by 100, this
    // gives 128 + 10 - 100 = 38.
    return zoom * PIXELS_PER_QUARTER * (float) ticks / (float) ppq + (float) r.getX() - visibleX;
}

void TimelineCursor::timerCallback()
{
    auto const r = timelineRect();
    float const x = lineX();
    auto* scroll = timelineScrollableComponent();
    if (scroll != nullptr)
    {
        auto& bar = scroll->getViewport().getHorizontalScrollBar();
        // While the user holds the bar or the command key, the view is not paged, so they can look
        // elsewhere during play.
        bool const held = bar.isMouseButtonDown(true) || juce::ModifierKeys::currentModifiers.isCommandDown();
        if (!held)
        {
            int const visibleWidth = scroll->getViewport().getViewArea().getWidth();
            // With the area at x 10 and 500 visible pixels, x 510 pages forward and 509 just
            // repaints.
            if (x >= (float) (r.getX() + visibleWidth))
            {
                bar.moveScrollbarInPages(1, juce::sendNotificationSync);
                return;
            }
            if (x < (float) r.getX())
            {
                bar.moveScrollbarInPages(-1, juce::sendNotificationSync);
                return;
            }
        }
    }
    if (m_pOwner != nullptr)
        m_pOwner->repaint();
}

void TimelineCursor::paintCursor(juce::Graphics& g)
{
    auto const r = timelineRect();
    float const x = lineX();
    if (x < (float) r.getX())
        return;
    g.setColour(juce::Colours::white);
    g.fillRect(juce::Rectangle<float>(x - 0.5f, (float) r.getY(), 1.0f, (float) r.getHeight()));
}
} // namespace vantelo::ui
