#include "kormi/IDoubleClick.h"

#include <juce_events/juce_events.h>

namespace kormi
{
class IDoubleClick::OneShot final : public juce::Timer
{
public:
    explicit OneShot(IDoubleClick& owner) : m_owner(owner) {}
    ~OneShot() override { stopTimer(); }

    void timerCallback() override
    {
        stopTimer();
        m_owner.timerFired(); // may delete the owner and this timer: touch nothing after
    }

private:
    IDoubleClick& m_owner;
};

IDoubleClick::IDoubleClick(bool deferred)
    : m_deferred(deferred), m_clock([] { return juce::Time::getMillisecondCounterHiRes(); })
{
}

IDoubleClick::~IDoubleClick() = default;

void IDoubleClick::setClock(Clock clock)
{
    if (clock)
        m_clock = std::move(clock);
}

int IDoubleClick::query()
{
    const int count = m_counter.fetch_add(1);
    if (count == 0)
    {
        if (m_deferred)
        {
            if (m_pTimer == nullptr)
                m_pTimer = std::make_unique<OneShot>(*this);
            m_pTimer->startTimer(std::max(TIME_FRAME.load(), 1));
        }
        else
        {
            m_lastPress = m_clock();
        }
        return 1;
    }

    if (count == 1)
    {
        if (m_deferred)
        {
            m_counter = 0;
            return 2;
        }
        const double now = m_clock();
        if (now - m_lastPress <= TIME_FRAME.load())
        {
            m_counter = 0;
            return 2;
        }
        m_counter = 1;
        m_lastPress = now;
        return 1;
    }

    m_counter = 0;
    return count + 1;
}

void IDoubleClick::timerFired()
{
    if (m_counter.fetch_add(1) == 1)
        doubleClickCallback();
    else
        m_counter = 0;
}
} // namespace kormi
