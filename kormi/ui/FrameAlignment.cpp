#include "kormi/ui/FrameAlignment.h"

#include <algorithm>
#include <cmath>

namespace kormi::ui
{
namespace
{
// Refreshes between two looks at the followed timers: about half a second at 60 Hz.
constexpr int kCheckEvery = 32;
// A tick within this of a refresh (either side, in ms) counts as the refresh's pass.
constexpr double kSamePass = 2.0;
} // namespace

void assumeUsualRefreshRate()
{
    constexpr double kUsualHz = 60.0;
    // The list is JUCE's own, only read through a const reference elsewhere.
    auto& displays = const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays());
    for (auto& display : displays.displays)
        if (juce::roundToInt(display.verticalFrequencyHz.value_or(0.0)) == 0)
            display.verticalFrequencyHz = kUsualHz;
}

FrameAlignment::FrameAlignment(juce::Component& shown) : m_shown(shown), m_attachment(&shown, [this] { onRefresh(); })
{
}

FrameAlignment::~FrameAlignment()
{
    for (auto const& f : m_followed)
        if (f.aligned != nullptr)
            f.aligned->m_pFrames = nullptr;
}

int FrameAlignment::refreshPeriod() const
{
    // JUCE's own rule for the refresh timer of a window on Linux: the display's rounded
    // rate, 100 Hz when it tells none, started with startTimerHz.
    auto const* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(m_shown.getScreenBounds());
    if (display == nullptr)
        return 0;
    auto const hz = juce::roundToInt(display->verticalFrequencyHz.value_or(0.0));
    return juce::jmax(1, 1000 / (hz != 0 ? hz : 100));
}

void FrameAlignment::follow(juce::Timer& timer, int periodMs)
{
    auto const it =
        std::find_if(m_followed.begin(), m_followed.end(), [&](Followed const& f) { return f.timer == &timer; });
    if (it == m_followed.end())
    {
        Followed followed;
        followed.timer = &timer;
        followed.period = periodMs;
        m_followed.push_back(followed);
    }
    else
    {
        it->period = periodMs;
        it->restart = true;
        it->once = false;
    }
}

void FrameAlignment::forget(juce::Timer& timer)
{
    m_followed.erase(
        std::remove_if(m_followed.begin(), m_followed.end(), [&](Followed const& f) { return f.timer == &timer; }),
        m_followed.end());
}

void FrameAlignment::ticked(juce::Timer& timer)
{
    for (auto& f : m_followed)
        if (f.timer == &timer)
        {
            f.lastTick = juce::Time::getMillisecondCounterHiRes();
            f.ticks = true;
            f.sinceTick = 0;
        }
}

void FrameAlignment::onRefresh()
{
    auto const refresh = refreshPeriod();
    if (refresh <= 0)
        return;
    auto const now = juce::Time::getMillisecondCounterHiRes();
    auto const check = ++m_refreshes % kCheckEvery == 0;
    m_due.clear();
    for (auto& f : m_followed)
    {
        if (!f.timer->isTimerRunning())
        {
            f.once = !f.ticks;
            f.sinceTick = 0;
            continue;
        }
        auto const refreshes = juce::jmax(1, juce::roundToInt((double) f.period / (double) refresh));
        if (f.aligned != nullptr && refreshes > 1)
        {
            // Ticked from here every few refreshes; its own countdown starts again on each
            // refresh, so it fires by itself only once the refreshes stop coming.
            if (++f.sinceTick >= refreshes)
                m_due.push_back(f.aligned);
            f.timer->startTimer(f.timer->getTimerInterval());
            continue;
        }
        auto const period = refresh * refreshes;
        if (!f.restart && check && f.lastTick > 0.0)
        {
            // The last tick came in a refresh's pass when it lies a whole number of
            // refreshes before this one (a tick late in the previous pass included).
            auto const phase = std::fmod(now - f.lastTick, (double) refresh);
            f.restart = f.timer->getTimerInterval() != period || (phase > kSamePass && phase < refresh - kSamePass);
        }
        if (f.restart)
        {
            f.restart = false;
            f.lastTick = 0.0;
            f.timer->startTimer(period);
            f.once = !f.ticks;
        }
    }
    // A timer that does not tell its ticks is aligned once per follow() and not kept:
    // its owner may destroy it without telling.
    m_followed.erase(std::remove_if(m_followed.begin(), m_followed.end(), [](Followed const& f) { return f.once; }),
                     m_followed.end());
    // A tick may stop, forget or destroy another due timer: each is looked up again.
    for (auto* due : m_due)
        if (std::any_of(m_followed.begin(), m_followed.end(), [&](Followed const& f) { return f.aligned == due; })
            && due->isTimerRunning())
            static_cast<juce::Timer*>(due)->timerCallback();
}

AlignedTimer::~AlignedTimer()
{
    alignWith(nullptr, 0);
}

void AlignedTimer::alignWith(FrameAlignment* frames, int periodMs)
{
    if (m_pFrames != nullptr)
        m_pFrames->forget(*this);
    m_pFrames = frames;
    if (frames == nullptr)
        return;
    frames->follow(*this, periodMs);
    for (auto& f : frames->m_followed)
        if (f.timer == this)
        {
            f.aligned = this;
            // Kept from the start, ticking or not yet: the link is undone by either side.
            f.ticks = true;
        }
}

void AlignedTimer::repace(int periodMs)
{
    startTimer(periodMs);
    if (m_pFrames != nullptr)
        m_pFrames->follow(*this, periodMs);
}

void AlignedTimer::tellTick()
{
    if (m_pFrames != nullptr)
        m_pFrames->ticked(*this);
}
} // namespace kormi::ui
