/*
 * Runs work on a detached thread and waits on its future, so the caller either gets the result or
 * the process ends.
 */
#include "TimeLimit.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

namespace testing_support
{
bool finishesWithin(int milliseconds, std::function<void()> work)
{
    // Shared with the thread, so the task lives until both sides let go.
    auto task = std::make_shared<std::packaged_task<void()>>(std::move(work));
    auto done = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (done.wait_for(std::chrono::milliseconds(milliseconds)) == std::future_status::ready)
    {
        done.get(); // passes on an exception thrown by the work
        return true;
    }
    std::fprintf(stderr, "work did not finish within %d ms\n", milliseconds);
    std::fflush(stderr);
    std::_Exit(1);
}
} // namespace testing_support
