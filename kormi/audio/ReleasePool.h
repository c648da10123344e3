#pragma once

#include <juce_events/juce_events.h>

#include <memory>
#include <mutex>
#include <vector>

namespace kormi
{
/*  Keeps one reference to every object it is given, so that the audio thread, which
    shares these objects through shared pointers, never drops the last reference and
    never runs a destructor or frees memory. collect() releases the objects that nobody
    else holds any more; a timer on the message thread calls it every second while a
    message manager runs. Destroying the pool releases everything it holds.

    Threads: add() and collect() on any thread but the audio thread (they take the
    pool's mutex); the destructor on the owner's thread. Objects that are shared also
    through weak pointers must not be given to the pool.
*/
class ReleasePool : private juce::Timer
{
public:
    static constexpr int COLLECT_INTERVAL_MS_S = 1000;

    ReleasePool() = default;
    ~ReleasePool() override;

    /** Holds the object until it is the pool's alone. Null is ignored. */
    void add(std::shared_ptr<void> object);

    /** Releases the objects only the pool holds; returns how many. */
    size_t collect();

    /** Objects held. */
    size_t size() const;

private:
    void timerCallback() override;

    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<void>> m_objects;

    JUCE_DECLARE_NON_COPYABLE(ReleasePool)
};
} // namespace kormi
