/*
 * Draws the activity strips and runs the timer that keeps them current. On a tick the Repainter
 * has each registered strip copy its source's data in refresh(), which compares it with the
 * previous copy and collects the rectangles whose picture changed; the tick repaints those, and
 * paint() draws from the copies. Because refresh() predicts what paint() will draw, the geometry
 * in barPicture() and addChangedNotes() has to match the three paint methods: change one side
 * alone and stale pixels stay on screen.
 */
#include "kormi/ui/uiAudio.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <utility>

namespace kormi::ui
{
namespace
{
namespace leds_painting
{
constexpr char const* FORCE_MUTED_TEXT = "Audio Force Muted";
// The last segment of depthOf() ends here: 168 + 0.125 * (144.5 - 42) = 180.8125, which is
// SCALE_UNITS, so a bar shrinks to nothing just at the bottom edge.
constexpr double SILENCE_DB = -144.5;
constexpr double GREEN_ONLY_DB = -6.0;
/** Depths of the −1 dB and −6 dB marks. */
constexpr double MINUS_1_DB_DEPTH = 52.0;
constexpr double MINUS_6_DB_DEPTH = 72.0;

constexpr int NOTE_KEYS = 128;
constexpr int NOTES_PER_ROW = 6;
constexpr int PITCH_CLASSES = 12;
constexpr int BAR_INSET = 3;
constexpr int BAR_GAP = 4;

// Key 60 gives 0 and is red, 61 gives 1 and is yellow like the other black piano keys, 62 gives 2
// and is green.
juce::Colour noteColour(int key)
{
    switch (key % 12)
    {
        case 0: return juce::Colours::red;
        case 1:
        case 3:
        case 6:
        case 8:
        case 10: return juce::Colours::yellow;
        default: return juce::Colours::green;
    }
}

std::array<juce::Colour, PITCH_CLASSES> const& pitchClassColours()
{
    static std::array<juce::Colour, PITCH_CLASSES> const colours {
        juce::Colours::red,       juce::Colours::coral,     juce::Colours::steelblue, juce::Colours::aliceblue,
        juce::Colours::peachpuff, juce::Colours::lawngreen, juce::Colours::aqua,      juce::Colours::rebeccapurple,
        juce::Colours::lime,      juce::Colours::chocolate, juce::Colours::mistyrose, juce::Colours::slategrey
    };
    return colours;
}

/** The held keys of a channel record, lowest to highest, within the key range. */
template <class Body>
void forEachHeldKey(kormi::midi::EventsState::Channel<kormi::midi::EventsState::EventBaseDefault> const& state,
                    Body body)
{
    // The record's bounds are cut to 0..127, the keys that can be drawn. If the lowest lies above
    // the highest, the loop does not run.
    int const lowest = std::max(0, state.m_lowest);
    int const highest = std::min(NOTE_KEYS - 1, state.m_highest);
    for (int key = lowest; key <= highest; ++key)
        if (state.m_counts[(size_t) key] >= 1)
            body(key);
}
} // namespace leds_painting
} // namespace

Leds::Leds()
{
    // paint() covers the whole strip: a repaint of it need not paint what lies behind.
    setOpaque(true);
    m_channelState.clear();
    if (auto* repainter = Repainter::instance())
        repainter->m_leds.push_back(this);
}

// The Repainter calls through bare pointers on each tick, so a strip has to leave the list before
// it goes. If it never registered, nothing is erased.
Leds::~Leds()
{
    if (auto* repainter = Repainter::instance())
        repainter->m_leds.erase(std::remove(repainter->m_leds.begin(), repainter->m_leds.end(), this),
                                repainter->m_leds.end());
}

// The return value says that the data moved, m_dirty says where the picture did. They can differ:
// a key whose count goes from 1 to 2 returns true with an empty m_dirty.
bool Leds::refresh()
{
    m_dirty.clear();
    auto const whole = getLocalBounds();
    bool const bypass = bypassPainting();
    // On the first call m_lastBypass is empty and unequal to either bool, so the whole strip
    // counts as changed.
    bool all = m_lastBypass != bypass || m_lastBounds != whole || m_lastMode != m_mode;
    m_lastBypass = bypass;
    m_lastBounds = whole;
    m_lastMode = m_mode;
    bool changed = all;
    // Captures by reference, so it sees later changes to all and changed. Each return below goes
    // through it, which lets a full repaint replace the partial areas gathered so far.
    auto finish = [&] {
        if (all)
        {
            m_dirty.clear();
            m_dirty.add(whole);
        }
        return changed;
    };
    if (m_mode != LEVELS)
    {
        if (auto* host = eventsStateHost())
        {
            auto const before = m_channelState;
            host->getChannelEventsState(m_channelState);
            changed = changed || before.m_counts != m_channelState.m_counts
                      || before.m_lowest != m_channelState.m_lowest || before.m_highest != m_channelState.m_highest;
            if (changed && !all && !bypass)
                addChangedNotes(before);
        }
        return finish();
    }
    auto* meter = levelMeter();
    if (meter == nullptr)
        return finish();
    int const channels = std::max(0, meter->getNumChannels());
    if (m_levels.size() != (size_t) channels)
    {
        m_levels.resize((size_t) channels, 0.0f);
        all = changed = true;
    }
    if (channels > 0 && meter->m_levels != nullptr)
    {
        int const w = getWidth();
        int const barWidth = w / 2 - 1;
        for (int i = 0; i < channels; ++i)
        {
            float const level = meter->m_levels[(size_t) i].load(std::memory_order_relaxed);
            changed = changed || level != m_levels[(size_t) i];
            // Taken before the new level is stored below, since it describes the bar as last
            // refreshed.
            auto const was = barPicture(m_levels[(size_t) i]);
            auto const now = barPicture(level);
            m_levels[(size_t) i] = level;
            if (was == now)
                continue;
            // The band between the two tops, a pixel more each way for the edges' blending.
            // Below the -6 dB mark both pictures are green: a change of colours reaches that
            // mark at most.
            int const left = i == 0 ? 0 : w / 2 + 1;
            float const minus6 =
                std::min((float) leds_painting::MINUS_6_DB_DEPTH * (float) getHeight() / (float) SCALE_UNITS,
                         (float) getHeight());
            float const lowest =
                was.stacked != now.stacked ? std::max({ was.top, now.top, minus6 }) : std::max(was.top, now.top);
            // Tops at 40.25 and 60.5 give rows 39 to 62, 23 pixels high. A silent bar has its top
            // at the strip's height, so the extra pixel falls outside and getIntersection() cuts
            // it off.
            int const top = (int) std::floor(std::min(was.top, now.top)) - 1;
            int const bottom = (int) std::ceil(lowest) + 1;
            m_dirty.add(juce::Rectangle<int>(left, top, barWidth, bottom - top).getIntersection(whole));
        }
        meter->m_reset.store(true);
        bool const over = meter->m_over.load();
        // A switch between bars and muted text alters the whole strip. The comparison needs the
        // old m_forceMuted, so it must come before the update.
        all = all || over != m_forceMuted;
        changed = changed || all;
        m_forceMuted = over;
    }
    // Drops only the partial areas: when the mute has just begun, all is set and finish() adds the
    // whole strip again.
    if (bypass || m_forceMuted)
        m_dirty.clear(); // nothing of the bars shows
    return finish();
}

// Reduces a level to what can be seen of it, so levels that look alike compare equal. At -3 dB
// (depth 60) and -5 dB (depth 68) the red lies under the orange that starts at 52: same top, no
// repaint.
Leds::BarPicture Leds::barPicture(float v) const
{
    auto const height = (float) getHeight();
    double const depth = depthOf(v);
    if (depth < 0.0)
        return { height, false };
    auto const scale = height / (float) SCALE_UNITS;
    // The renderer places edges at 1/256 of a pixel: tops that round alike draw alike.
    auto quantised = [](float y) { return std::round(y * 256.0f) / 256.0f; };
    auto const top = std::min(scale * (float) depth, height);
    if (20.0 * std::log10((double) v) <= leds_painting::GREEN_ONLY_DB)
        return { quantised(top), false };
    // The orange from the -1 dB mark down covers a red top below that mark.
    auto const minus1 = std::min((float) leds_painting::MINUS_1_DB_DEPTH * scale, height);
    return { quantised(std::min(top, minus1)), true };
}

void Leds::addChangedNotes(kormi::midi::EventsState::Channel<kormi::midi::EventsState::EventBaseDefault> const& before)
{
    std::bitset<leds_painting::NOTE_KEYS> was, now;
    leds_painting::forEachHeldKey(before, [&](int key) { was.set((size_t) key); });
    leds_painting::forEachHeldKey(m_channelState, [&](int key) { now.set((size_t) key); });
    auto const changed = was ^ now;
    if (changed.none())
        return;
    int const w = getWidth();
    if (m_mode == NOTE_GRID)
    {
        // Six cells and seven one-pixel gaps share the width: w = 55 gives cells of 8 and a step
        // of 9, so key 61 (column 1, row 10) lies at x 10, y 91.
        int const cell = (w - 7) / leds_painting::NOTES_PER_ROW;
        int const step = cell + 1;
        for (int key = 0; key < leds_painting::NOTE_KEYS; ++key)
            if (changed.test((size_t) key))
                m_dirty.add((key % leds_painting::NOTES_PER_ROW) * step + 1,
                            (key / leds_painting::NOTES_PER_ROW) * step + 1, cell, cell);
        return;
    }
    // A pitch-class bar shows while any key of its class is held.
    int const h = getHeight();
    // With h = 182 a row is 15 high and its bar 11; class 0 starts at y 167, class 11 at y 2.
    // Below a height of 62 no bar is left to draw.
    int const row = (h - 2) / leds_painting::PITCH_CLASSES;
    for (int pitchClass = 0; pitchClass < leds_painting::PITCH_CLASSES; ++pitchClass)
    {
        // Before and now for the class as a whole: releasing key 60 while 72 stays held leaves
        // class 0 lit and adds no area.
        bool held[2] = { false, false };
        for (int key = pitchClass; key < leds_painting::NOTE_KEYS; key += leds_painting::PITCH_CLASSES)
        {
            held[0] = held[0] || was.test((size_t) key);
            held[1] = held[1] || now.test((size_t) key);
        }
        if (held[0] != held[1])
            m_dirty.add(leds_painting::BAR_INSET, h - (pitchClass + 1) * row, w - 2 * leds_painting::BAR_INSET,
                        row - leds_painting::BAR_GAP);
    }
}

// Piecewise linear in dB: +12 lies at depth 0, 0 at 48, -18 at 120 and -42 at 168. Neighbouring
// segments meet at these points, so a bar does not jump where the slope changes.
double Leds::depthOf(float v)
{
    // Written as a negation so that NaN, like zero and negative values, leaves here and never
    // reaches log10.
    if (!(v > 0.0f))
        return -1.0;
    double const dB = 20.0 * std::log10((double) v);
    if (dB <= leds_painting::SILENCE_DB)
        return -1.0;
    if (dB > 12.0)
        return 0.0;
    if (dB >= 0.0)
        return 48.0 - 4.0 * dB;
    double const below = -dB;
    if (dB >= -18.0)
        return 48.0 + 4.0 * below;
    if (dB >= -42.0)
        return 120.0 + 2.0 * (below - 18.0);
    return 168.0 + 0.125 * (below - 42.0);
}

//==============================================================================
void Leds::paint(juce::Graphics& g)
{
    int const w = getWidth();
    int const h = getHeight();
    // Comes before the early return, because an opaque component must fill all its pixels.
    g.fillAll(juce::Colours::black);
    if (bypassPainting())
        return;
    if (m_mode == NOTE_GRID)
        paintNoteGrid(g, w);
    else if (m_mode != LEVELS)
        paintPitchClassBars(g, w, h);
    else
        paintLevels(g, w, h);
}

void Leds::paintLevels(juce::Graphics& g, int w, int h)
{
    if (m_forceMuted)
    {
        juce::Graphics::ScopedSaveState state(g);
        // Moved to the bottom edge, then turned a quarter to the left: the text reads upwards.
        g.addTransform(juce::AffineTransform::translation(0.0f, (float) h));
        g.addTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi));
        g.setColour(juce::Colours::red);
        // After the two transforms a point (x, y) lands on (y, h - x), so a rectangle h wide and w
        // high covers the strip exactly.
        g.drawText(leds_painting::FORCE_MUTED_TEXT, juce::Rectangle<int>(0, 0, h, w), juce::Justification::centred,
                   true);
        return;
    }

    auto const height = (float) h;
    auto const scale = height / (float) SCALE_UNITS;
    float const barWidth = (float) (w / 2 - 1);
    auto fillFrom = [&](float left, float top, juce::Colour colour) {
        g.setColour(colour);
        g.fillRect(juce::Rectangle<float>(left, top, barWidth, height - top));
    };

    for (size_t i = 0; i < m_levels.size(); ++i)
    {
        auto const v = m_levels[i];
        double const depth = depthOf(v);
        if (depth < 0.0)
            continue;
        float const left = i == 0 ? 0.0f : (float) (w / 2 + 1);
        float const top = std::min(scale * (float) depth, height);
        if (20.0 * std::log10((double) v) <= leds_painting::GREEN_ONLY_DB)
        {
            fillFrom(left, top, juce::Colours::lightgreen);
            continue;
        }
        // The order matters, as each fill reaches the bottom edge: at +6 dB red starts at depth
        // 24, orange covers it from 52 and green covers both from 72.
        fillFrom(left, top, juce::Colours::red);
        fillFrom(left, std::min((float) leds_painting::MINUS_1_DB_DEPTH * scale, height), juce::Colours::orange);
        fillFrom(left, std::min((float) leds_painting::MINUS_6_DB_DEPTH * scale, height), juce::Colours::lightgreen);
    }
}

void Leds::paintNoteGrid(juce::Graphics& g, int w)
{
    int const cell = (w - 7) / leds_painting::NOTES_PER_ROW;
    int const step = cell + 1;
    leds_painting::forEachHeldKey(m_channelState, [&](int key) {
        g.setColour(leds_painting::noteColour(key));
        g.fillRect((key % leds_painting::NOTES_PER_ROW) * step + 1, (key / leds_painting::NOTES_PER_ROW) * step + 1,
                   cell, cell);
    });
}

void Leds::paintPitchClassBars(juce::Graphics& g, int w, int h)
{
    int const row = (h - 2) / leds_painting::PITCH_CLASSES;
    auto const& colours = leds_painting::pitchClassColours();
    leds_painting::forEachHeldKey(m_channelState, [&](int key) {
        int const pitchClass = key % leds_painting::PITCH_CLASSES;
        g.setColour(colours[(size_t) pitchClass]);
        g.fillRect(leds_painting::BAR_INSET, h - (pitchClass + 1) * row, w - 2 * leds_painting::BAR_INSET,
                   row - leds_painting::BAR_GAP);
    });
}

//==============================================================================
Leds::Repainter::Repainter(ILocker* locker) : m_pLocker(locker) {}

Leds::Repainter::~Repainter()
{
    stopTimer();
}

void Leds::Repainter::timerCallback()
{
    // No lock is taken: the meters' levels and flags are atomics the audio thread writes
    // without waiting, a note state is copied under its host's own guard, and what a strip
    // reads its source through (the node and its instrument) is replaced only on this
    // thread. Taking the audio engine's block lock here would make a slow message thread
    // hold up the audio blocks.
    tellTick();
    m_lastTick = juce::Time::getMillisecondCounterHiRes();
    // A view that rebuilt its strips started it again at its own period.
    if (resting() && getTimerInterval() != RESTING_MS)
        m_restingFrom = m_quietTicks = 0;
    // Emptied before use: a strip destroyed since the last tick may still be listed here, as
    // ~Leds() takes it out of m_leds only.
    m_changed.clear();
    for (auto* leds : m_leds)
        if (leds->refresh())
            m_changed.push_back(leds);
    // A changed strip may have an empty area, which repaints nothing but still counts as activity
    // below.
    for (auto* leds : m_changed)
        for (auto const& area : leds->dirtyArea())
            leds->repaint(area);

    if (!m_changed.empty())
    {
        m_quietTicks = 0;
        if (resting())
            repace(std::exchange(m_restingFrom, 0));
    }
    else if (!resting() && ++m_quietTicks >= QUIET_TICKS)
    {
        // Saved before repace() replaces it. At a 50 ms period, twenty quiet ticks make about one
        // second before the pace drops.
        m_restingFrom = getTimerInterval();
        repace(RESTING_MS);
    }
}
} // namespace kormi::ui
