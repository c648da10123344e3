#pragma once

#include <juce_events/juce_events.h>

#include <utility>

namespace kormi
{
/** Runs work on the message thread: at once when called there, else posted to it
    (dropped when there is no message manager to post to). */
template <class Work>
void onMessageThread(Work&& work)
{
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages != nullptr && messages->isThisTheMessageThread())
        work();
    else
        juce::MessageManager::callAsync(std::forward<Work>(work));
}
} // namespace kormi
