#pragma once

#include "kormi/MessageThreadRelay.h"
#include "kormi/ui/ScrollableComponent.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/Cursor.h"

#include <atomic>
#include <memory>

namespace vantelo::ui
{
/*  The play line of a timeline view: follows the arranger's playback cursor, keeps the
    playing position in sight by paging the view's horizontal scroll bar, and draws a
    one-pixel white line. An owner derives from it, says where its timeline lies (area,
    scroll view, zoom, first tick shown) and calls paintCursor from its painting.

    At zoom 1 a quarter note is 64 pixels wide; without a current style the line is
    placed with 768 ticks per quarter note.

    Threads: play and stop come on the thread that starts or stops the arranger (a stop
    often on the clock thread, which can be the audio thread), cursor moves on the
    playback engine's thread. There the cursor only stores the position and the playing
    state and marks them for the relay (no allocation, lock or post); painting,
    scrolling and repaint requests happen on the message thread: a 40 ms timer while
    playing and the owner shows (a hidden view's line waits for it to show), one update
    per stop or idle move, at once when reported there, else on the relay's next tick.
*/
class TimelineCursor : public Arranger::Listener, public Cursor::Listener, public juce::Timer
{
public:
    static constexpr int PERIOD_MS = 40;
    static constexpr float PIXELS_PER_QUARTER = 64.0f;
    static constexpr unsigned int DEFAULT_PPQ = 768;

    explicit TimelineCursor(juce::Component* owner);
    ~TimelineCursor() override;

    void onPlay() override;
    void onStop() override;

    /** The area the line spans, in the owner's coordinates. */
    virtual juce::Rectangle<int> timelineRect() = 0;
    /** The scroll view whose horizontal scroll bar is paged. */
    virtual kormi::ui::ScrollableComponent* timelineScrollableComponent() = 0;
    /** The horizontal zoom factor. */
    virtual float const* timelineZoom() const = 0;
    /** The tick shown at the content's left edge. */
    virtual unsigned int ticksOffset() const = 0;

    void onCursorChanged(Cursor const* cursor) override;
    void timerCallback() override;
    /** Draws the line (nothing left of the timeline's area). */
    void paintCursor(juce::Graphics& g);

    /** Where the line is, in the owner's coordinates. */
    float lineX();
    double position() const noexcept { return m_position.load(); }

protected:
    juce::Component* m_pOwner;

private:
    // The relay's reports: the timer follows m_playing; one update of the line.
    static constexpr int REPORT_TRANSPORT = 0;
    static constexpr int REPORT_UPDATE = 1;
    /** Message thread: runs the timer while playing; at a stop, one last update. */
    void followTransport();
    /** Message thread: while playing, the timer runs only while the owner shows. */
    void followShowing();
    bool ownerShows() const { return m_pOwner == nullptr || m_pOwner->isShowing(); }

    /** Tells the cursor when its owner comes to show or stops showing. */
    class ShowWatch : public juce::ComponentMovementWatcher
    {
    public:
        ShowWatch(juce::Component& owner, TimelineCursor& cursor) : ComponentMovementWatcher(&owner), m_cursor(cursor)
        {
        }
        using juce::ComponentMovementWatcher::componentMovedOrResized;
        using juce::ComponentMovementWatcher::componentVisibilityChanged;
        void componentMovedOrResized(bool, bool) override {}
        void componentPeerChanged() override { m_cursor.followShowing(); }
        void componentVisibilityChanged() override { m_cursor.followShowing(); }

    private:
        TimelineCursor& m_cursor;
    };
    std::unique_ptr<ShowWatch> m_pShowWatch;

    std::atomic<double> m_position { 0.0 };
    std::atomic<bool> m_playing { false };
    kormi::MessageThreadRelay m_relay;
};
} // namespace vantelo::ui
