#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <utility>

namespace kormi
{
/*  A message-thread timer that calls a stored function with itself on every tick.
    Set the function before starting it; without one a tick does nothing.
*/
class TimerCallback : public juce::Timer
{
public:
    TimerCallback() = default;
    explicit TimerCallback(std::function<void(juce::Timer*)> callback) : m_callback(std::move(callback)) {}
    ~TimerCallback() override { stopTimer(); }

    void setCallback(std::function<void(juce::Timer*)> callback) { m_callback = std::move(callback); }
    bool hasCallback() const noexcept { return static_cast<bool>(m_callback); }

    void timerCallback() override
    {
        if (m_callback)
            m_callback(this);
    }

private:
    std::function<void(juce::Timer*)> m_callback;
};
} // namespace kormi
