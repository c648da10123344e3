#include "kormi/platform/QuitRequest.h"

#include <atomic>

namespace kormi::platform
{
namespace
{
// Lock-free, so a signal handler may store it.
std::atomic<int> quitRequest_S { 0 };
static_assert(std::atomic<int>::is_always_lock_free);
} // namespace

void requestQuit() noexcept
{
    quitRequest_S.store(1, std::memory_order_relaxed);
}

bool quitRequested() noexcept
{
    return quitRequest_S.load(std::memory_order_relaxed) != 0;
}

void clearQuitRequest() noexcept
{
    quitRequest_S.store(0, std::memory_order_relaxed);
}
} // namespace kormi::platform
