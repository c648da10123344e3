#include "kormi/ui/uiAudio.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace kormi::ui
{
namespace
{
namespace leds_painting
{
constexpr char const* FORCE_MUTED_TEXT = "Audio Force Muted";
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

juce::Colour noteColour(int key)
{
    switch (key % 12)
    {
        case 0: return juce::Colours::red;
        case 1: case 3: case 6: case 8: case 10: return juce::Colours::yellow;
        default: return juce::Colours::green;
    }
}

std::array<juce::Colour, PITCH_CLASSES> const& pitchClassColours()
{
    static std::array<juce::Colour, PITCH_CLASSES> const colours { juce::Colours::red, juce::Colours::coral,
        juce::Colours::steelblue, juce::Colours::aliceblue, juce::Colours::peachpuff, juce::Colours::lawngreen,
        juce::Colours::aqua, juce::Colours::rebeccapurple, juce::Colours::lime, juce::Colours::chocolate,
        juce::Colours::mistyrose, juce::Colours::slategrey };
    return colours;
}

/** The held keys of a channel record, lowest to highest, within the key range. */
template <class Body>
void forEachHeldKey(kormi::midi::EventsState::Channel<kormi::midi::EventsState::EventBaseDefault> const& state, Body body)
{
    int const lowest = std::max(0, state.m_lowest);
    int const highest = std::min(NOTE_KEYS - 1, state.m_highest);
    for (int key = lowest; key <= highest; ++key)
        if (state.m_counts[(size_t)key] >= 1)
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

Leds::~Leds()
{
    if (auto* repainter = Repainter::instance())
        repainter->m_leds.erase(std::remove(repainter->m_leds.begin(), repainter->m_leds.end(), this), repainter->m_leds.end());
}

bool Leds::refresh()
{
    bool const bypass = bypassPainting();
    bool changed = m_lastBypass != bypass;
    m_lastBypass = bypass;
    if (m_mode != LEVELS)
    {
        if (auto* host = eventsStateHost())
        {
            auto const counts = m_channelState.m_counts;
            int const lowest = m_channelState.m_lowest, highest = m_channelState.m_highest;
            host->getChannelEventsState(m_channelState);
            changed = changed || counts != m_channelState.m_counts || lowest != m_channelState.m_lowest
                      || highest != m_channelState.m_highest;
        }
        return changed;
    }
    auto* meter = levelMeter();
    if (meter == nullptr)
        return changed;
    int const channels = std::max(0, meter->getNumChannels());
    if (m_levels.size() != (size_t)channels)
    {
        m_levels.resize((size_t)channels, 0.0f);
        changed = true;
    }
    if (channels > 0 && meter->m_levels != nullptr)
    {
        for (int i = 0; i < channels; ++i)
        {
            float const level = meter->m_levels[(size_t)i].load(std::memory_order_relaxed);
            changed = changed || level != m_levels[(size_t)i];
            m_levels[(size_t)i] = level;
        }
        meter->m_reset.store(true);
        bool const over = meter->m_over.load();
        changed = changed || over != m_forceMuted;
        m_forceMuted = over;
    }
    return changed;
}

double Leds::depthOf(float v)
{
    if (! (v > 0.0f))
        return -1.0;
    double const dB = 20.0 * std::log10((double)v);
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
        g.addTransform(juce::AffineTransform::translation(0.0f, (float)h));
        g.addTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi));
        g.setColour(juce::Colours::red);
        g.drawText(leds_painting::FORCE_MUTED_TEXT, juce::Rectangle<int>(0, 0, h, w), juce::Justification::centred, true);
        return;
    }

    auto const height = (float)h;
    auto const scale = height / (float)SCALE_UNITS;
    float const barWidth = (float)(w / 2 - 1);
    auto fillFrom = [&](float left, float top, juce::Colour colour)
    {
        g.setColour(colour);
        g.fillRect(juce::Rectangle<float>(left, top, barWidth, height - top));
    };

    for (size_t i = 0; i < m_levels.size(); ++i)
    {
        auto const v = m_levels[i];
        double const depth = depthOf(v);
        if (depth < 0.0)
            continue;
        float const left = i == 0 ? 0.0f : (float)(w / 2 + 1);
        float const top = std::min(scale * (float)depth, height);
        if (20.0 * std::log10((double)v) <= leds_painting::GREEN_ONLY_DB)
        {
            fillFrom(left, top, juce::Colours::lightgreen);
            continue;
        }
        fillFrom(left, top, juce::Colours::red);
        fillFrom(left, std::min((float)leds_painting::MINUS_1_DB_DEPTH * scale, height), juce::Colours::orange);
        fillFrom(left, std::min((float)leds_painting::MINUS_6_DB_DEPTH * scale, height), juce::Colours::lightgreen);
    }
}

void Leds::paintNoteGrid(juce::Graphics& g, int w)
{
    int const cell = (w - 7) / leds_painting::NOTES_PER_ROW;
    int const step = cell + 1;
    leds_painting::forEachHeldKey(m_channelState,
        [&](int key)
        {
            g.setColour(leds_painting::noteColour(key));
            g.fillRect((key % leds_painting::NOTES_PER_ROW) * step + 1, (key / leds_painting::NOTES_PER_ROW) * step + 1, cell, cell);
        });
}

void Leds::paintPitchClassBars(juce::Graphics& g, int w, int h)
{
    int const row = (h - 2) / leds_painting::PITCH_CLASSES;
    auto const& colours = leds_painting::pitchClassColours();
    leds_painting::forEachHeldKey(m_channelState,
        [&](int key)
        {
            int const pitchClass = key % leds_painting::PITCH_CLASSES;
            g.setColour(colours[(size_t)pitchClass]);
            g.fillRect(leds_painting::BAR_INSET, h - (pitchClass + 1) * row, w - 2 * leds_painting::BAR_INSET, row - leds_painting::BAR_GAP);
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
    m_changed.clear();
    for (auto* leds : m_leds)
        if (leds->refresh())
            m_changed.push_back(leds);
    for (auto* leds : m_changed)
        leds->repaint();

    if (!m_changed.empty())
    {
        m_quietTicks = 0;
        if (resting())
            repace(std::exchange(m_restingFrom, 0));
    }
    else if (!resting() && ++m_quietTicks >= QUIET_TICKS)
    {
        m_restingFrom = getTimerInterval();
        repace(RESTING_MS);
    }
}
} // namespace kormi::ui
