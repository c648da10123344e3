/*
 * Keeps one process-wide list of callbacks behind a mutex; add() appends to it and run() takes the
 * whole list and calls it.
 */
#include "kormi/StaticGC.h"

#include <mutex>
#include <vector>

namespace
{
std::mutex& callbacksLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<std::function<void()>>& callbacks()
{
    static std::vector<std::function<void()>> list;
    return list;
}
} // namespace

void StaticGC::add(std::function<void()> callback)
{
    std::lock_guard<std::mutex> lock(callbacksLock());
    callbacks().push_back(std::move(callback));
}

void StaticGC::run()
{
    std::vector<std::function<void()>> toRun;
    {
        std::lock_guard<std::mutex> lock(callbacksLock());
        // Callbacks run after the lock is released, so one may call add() without a deadlock; its
        // addition waits for the next run().
        toRun.swap(callbacks());
    }
    for (auto& callback : toRun)
        if (callback)
            callback();
}
