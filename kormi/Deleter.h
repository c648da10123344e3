#pragma once

#include <juce_events/juce_events.h>

#include <memory>
#include <utility>

namespace mtd
{
/*  Deleter for shared objects tied to the message thread (views, plug-in instances,
    styles). Called on the message thread, or while no message manager exists, it
    deletes at once; called on any other thread it posts the deletion to the message
    thread. The posted call owns the object, so a message the shutting-down loop never
    delivers still deletes it when the queue is cleared.
*/
template <class T>
struct Deleter
{
    void operator()(T* object) const
    {
        if (object == nullptr)
            return;
        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        {
            delete object;
            return;
        }
        juce::MessageManager::callAsync([owned = std::shared_ptr<T>(object)]() mutable { owned.reset(); });
    }
};

/** Makes a T held by a shared pointer whose last release destroys it on the message thread. */
template <class T, class... Args>
std::shared_ptr<T> make_shared(Args&&... args)
{
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...), Deleter<T> {});
}
} // namespace mtd
