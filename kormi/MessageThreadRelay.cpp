/*
 * Reports from other threads gather as bits in one atomic word, which deliverMarked() empties
 * before running the matching actions.
 */
#include "kormi/MessageThreadRelay.h"

#include <utility>

namespace kormi
{
namespace
{
constexpr uint32_t relayBit(int bit) noexcept
{
    return uint32_t { 1 } << static_cast<unsigned>(bit);
}
constexpr bool isRelayBit(int bit) noexcept
{
    return bit >= 0 && bit < MessageThreadRelay::MAX_REPORTS;
}
} // namespace

MessageThreadRelay::MessageThreadRelay() = default;

MessageThreadRelay::~MessageThreadRelay() = default;

void MessageThreadRelay::setAction(int bit, std::function<void()> action)
{
    if (isRelayBit(bit))
        m_actions[static_cast<size_t>(bit)] = std::move(action);
}

void MessageThreadRelay::report(int bit)
{
    if (!isRelayBit(bit))
        return;
    if (!juce::MessageManager::existsAndIsCurrentThread())
    {
        // The mark goes up before the wake; the other way round, a pass in between could find
        // nothing and leave it waiting.
        m_pending.fetch_or(relayBit(bit));
        MessageThreadWake::wake();
        return;
    }
    m_pending.fetch_and(~relayBit(bit));
    if (auto const& action = m_actions[static_cast<size_t>(bit)])
        action();
}

bool MessageThreadRelay::deliverMarked()
{
    // Taken in one exchange, so a report marked while an action runs stays for the next pass.
    auto const marked = m_pending.exchange(0);
    // Stops past the highest mark: with marks 0b101, bits 0 and 2 run and bit 3 ends the loop.
    for (int bit = 0; bit < MAX_REPORTS && (marked >> bit) != 0; ++bit)
        if ((marked & relayBit(bit)) != 0)
            if (auto const& action = m_actions[static_cast<size_t>(bit)])
                action();
    return marked != 0;
}

bool MessageThreadRelay::isPending(int bit) const noexcept
{
    return isRelayBit(bit) && (m_pending.load() & relayBit(bit)) != 0;
}
} // namespace kormi
