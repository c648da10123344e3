/*
 * Three implementations of one frame interface each give a main and an echo window in ticks, the
 * bounds of the sections behind them, and the sample a tick falls on. DefaultFrame reads its
 * windows live from the engine's cursor and spreads ticks over the block's sample range, while the
 * other two derive theirs from a section and put all events on one fixed sample. Every reset finds
 * its starting event through DefaultFrame::firstEvent. The frames own nothing: the engine and the
 * sections they point to must outlive them.
 */
#pragma once

// The frames of the style playback engine: the tick windows a track's events are
// taken from, and the sample offset of a tick inside them. Engine-private.

#include "vantelo/arranger/ArrangerEngine.h"

#include <cmath>

namespace vantelo
{
using kormi::midi::EventHolder;

//==============================================================================
// Frames

class IArranger::Engine::DefaultFrame : public TrackEventsIterator::IFrame
{
public:
    DefaultFrame(IArranger::Engine& engine, Style::Section const* section, Style::Section const* echo)
        : m_engine(engine), m_cursor(engine.m_cursor), m_pSection(section), m_pEcho(echo)
    {
    }
    double tickS() const override { return m_cursor.m_frameStart; }
    double tickSL() const override { return m_cursor.m_frameEnd; }
    double tickE() const override { return m_cursor.m_echoStart; }
    double tickEL() const override { return m_cursor.m_echoEnd; }
    double sectionStart() const override { return m_pSection != nullptr ? m_pSection->m_start : 0.0; }
    double sectionEnd() const override { return m_pSection != nullptr ? m_pSection->m_end : 0.0; }
    double echoStart() const override { return m_pEcho != nullptr ? m_pEcho->m_start : 0.0; }
    double echoEnd() const override { return m_pEcho != nullptr ? m_pEcho->m_end : 0.0; }

    // Maps a tick to a sample of the current block by its relative place in whichever window holds
    // it. The main window is tried first, so a tick that lies in both is placed by the main one.
    int getSampleNumber(unsigned int tick) const override
    {
        auto const& range = m_cursor.m_frameRange;
        auto const tps = m_engine.oneSample();
        // A window no longer than one sample has no room to spread events, so they share the first
        // sample. This also keeps a zero length out of the division below.
        if (m_cursor.m_frameEnd - m_cursor.m_frameStart <= tps)
            return range.getStart();
        // With samples 0 to 512 and a window of ticks 100 to 110, tick 105 gives 0.5 and sample
        // 256. Tick 110 gives 512, which is past the exclusive end, and is pulled back to 511.
        auto sample = [&](double start, double end) {
            auto r = juce::jlimit(0.0, 1.0, (tick - start) / (end - start));
            auto s = range.getStart() + (int) std::round(r * range.getLength());
            return s >= range.getEnd() ? range.getEnd() - 1 : s;
        };
        // One sample of tolerance on both sides lets in ticks just outside the window through
        // rounding; the limit inside the lambda then pins them to its edge.
        if (tick >= tickS() - tps && tick <= tickSL() + tps)
            return sample(tickS(), tickSL());
        // The echo window can be empty while the main one is not, so its length is checked here
        // before dividing by it.
        if (m_pEcho != nullptr && tick >= tickE() - tps && tick <= tickEL() + tps && tickEL() > tickE())
            return sample(tickE(), tickEL());
        return 0;
    }

    // Without withEcho the caller's echo pointer is left as it was, not cleared.
    void reset(Track* track, EventHolder* const*& main, EventHolder* const*& echo, bool withEcho) override
    {
        main = firstEvent(track, m_pSection);
        if (withEcho)
            echo = firstEvent(track, m_pEcho);
    }

    // Takes the section's stored entry for the track if there is one, otherwise searches the
    // events from the section's start. The searched result points into the track's event array, so
    // it is valid only until that array is reallocated.
    static EventHolder* const* firstEvent(Track const* track, Style::Section const* section)
    {
        if (section == nullptr)
            return nullptr;
        auto const found = section->m_firstEvents.find(track);
        return found != section->m_firstEvents.end()
                   ? found->second
                   : track->m_events.data() + track->m_events.firstIndexAtOrAfter(section->m_start);
    }

private:
    IArranger::Engine& m_engine;
    // A reference, not a copy: the windows move whenever the cursor does.
    Cursor const& m_cursor;
    Style::Section const* m_pSection;
    Style::Section const* m_pEcho;
};

// Covers the single tick at a section's end: a section from 0 to 1920 gives the window 1920 to
// 1921, with the echo treated likewise. The section must not be null; the echo may be.
class IArranger::Engine::EndSectionFrame : public TrackEventsIterator::IFrame
{
public:
    EndSectionFrame(Style::Section const* section, Style::Section const* echo, int sample)
        : m_pSection(section), m_pEcho(echo), m_sample(sample)
    {
    }
    double tickS() const override { return m_pSection->m_end; }
    double tickSL() const override { return m_pSection->m_end + 1.0; }
    double tickE() const override { return m_pEcho != nullptr ? m_pEcho->m_end : 0.0; }
    double tickEL() const override { return m_pEcho != nullptr ? m_pEcho->m_end + 1.0 : 0.0; }
    double sectionStart() const override { return m_pSection->m_start; }
    double sectionEnd() const override { return m_pSection->m_end; }
    double echoStart() const override { return m_pEcho != nullptr ? m_pEcho->m_start : 0.0; }
    double echoEnd() const override { return m_pEcho != nullptr ? m_pEcho->m_end : 0.0; }
    int getSampleNumber(unsigned int) const override { return m_sample; }
    void reset(Track* track, EventHolder* const*& main, EventHolder* const*& echo, bool withEcho) override
    {
        main = DefaultFrame::firstEvent(track, m_pSection);
        if (withEcho)
            echo = DefaultFrame::firstEvent(track, m_pEcho);
    }

private:
    Style::Section const* m_pSection;
    Style::Section const* m_pEcho;
    int m_sample;
};

// Covers a section from its start up to a given tick, without an echo: the echo window is 0 to 0,
// and reset leaves the echo pointer untouched even when asked for it. The section must not be
// null.
class IArranger::Engine::SwitchSectionFrame : public TrackEventsIterator::IFrame
{
public:
    SwitchSectionFrame(Style::Section const* section, double endTick, int sample)
        : m_pSection(section), m_endTick(endTick), m_sample(sample)
    {
    }
    double tickS() const override { return m_pSection->m_start; }
    double tickSL() const override { return m_endTick; }
    double tickE() const override { return 0.0; }
    double tickEL() const override { return 0.0; }
    double sectionStart() const override { return m_pSection->m_start; }
    double sectionEnd() const override { return m_pSection->m_end; }
    double echoStart() const override { return 0.0; }
    double echoEnd() const override { return 0.0; }
    int getSampleNumber(unsigned int) const override { return m_sample; }
    void reset(Track* track, EventHolder* const*& main, EventHolder* const*&, bool) override
    {
        main = DefaultFrame::firstEvent(track, m_pSection);
    }

private:
    Style::Section const* m_pSection;
    double m_endTick;
    int m_sample;
};

} // namespace vantelo
