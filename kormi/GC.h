#pragma once

#include "kormi/Highlander.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

namespace kormi
{
/*  The deferred-deletion timer: objects that may not die yet (a view still painting, a
    plug-in instance still in a render) wait here, and on every tick on the message
    thread each one is asked whether it may now be deleted; those that may are deleted
    there.

    The application makes one and reaches it through Highlander<kormi::GC>. Construction
    does not start the timer; the first add() does, and it stops again once the list is
    empty. The destructor stops it and deletes the objects still waiting, ready or not.

    add() may be called on any thread; the list is guarded by a recursive,
    priority-inheriting lock. Objects are asked and deleted on the message thread.
*/
class GC : public juce::Timer, public Highlander<GC>
{
public:
    /** An object waiting for deletion. */
    class Waiting
    {
    public:
        virtual ~Waiting() = default;
        /** Called on the message thread on every tick; true lets the object be deleted now. */
        virtual bool mayBeDeleted() = 0;
    };

    static constexpr int intervalMs = 200;

    GC() = default;
    ~GC() override;

    /** Takes the object and starts the timer. Null is ignored. */
    void add(std::unique_ptr<Waiting> object);

    /** Number of objects waiting. */
    size_t size() const;

private:
    void timerCallback() override;

    juce::CriticalSection mutable m_lock;
    std::vector<std::unique_ptr<Waiting>> m_waiting;

    JUCE_DECLARE_NON_COPYABLE(GC)
};
} // namespace kormi
