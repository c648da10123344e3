#include "support/audio/AllocationHook.h"

#include <cstdlib>
#include <new>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define VANTELO_ALLOCATION_HOOK_SANITIZER 1
// Declared by the sanitizer runtime (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

namespace testing_support
{
namespace
{
thread_local bool armed_T = false;
thread_local size_t count_T = 0;
thread_local size_t firstSize_T = 0;
thread_local size_t frees_T = 0;

inline void noteAllocation(size_t size) noexcept
{
    if (!armed_T)
        return;
    if (count_T++ == 0)
        firstSize_T = size;
}

inline void noteFree(const volatile void* p) noexcept
{
    if (armed_T && p != nullptr)
        ++frees_T;
}

#if VANTELO_ALLOCATION_HOOK_SANITIZER
// The sanitizer's allocator serves malloc and operator new alike and reports both here.
void onMalloc(const volatile void*, size_t size)
{
    noteAllocation(size);
}
void onFree(const volatile void* p)
{
    noteFree(p);
}

struct Installer
{
    Installer() { __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree); }
};
void ensureInstalled()
{
    static Installer installer;
}
#else
void ensureInstalled() {}
#endif
} // namespace

ScopedAllocationCheck::ScopedAllocationCheck()
{
    ensureInstalled();
    m_previousArmed = armed_T;
    m_previousCount = count_T;
    m_previousFrees = frees_T;
    count_T = 0;
    frees_T = 0;
    firstSize_T = 0;
    armed_T = true;
}

ScopedAllocationCheck::~ScopedAllocationCheck()
{
    armed_T = m_previousArmed;
    count_T = m_previousCount;
    frees_T = m_previousFrees;
}

size_t ScopedAllocationCheck::count() const
{
    return count_T;
}

size_t ScopedAllocationCheck::firstSize() const
{
    return firstSize_T;
}

size_t ScopedAllocationCheck::frees() const
{
    return frees_T;
}

ThreadAllocations allocationsOnAnotherThread(std::function<void()> const& work)
{
    ThreadAllocations seen;
    std::thread reporter([&] {
        ScopedAllocationCheck check;
        work();
        seen.allocations = check.count();
        seen.frees = check.frees();
    });
    reporter.join();
    return seen;
}
} // namespace testing_support

#if !VANTELO_ALLOCATION_HOOK_SANITIZER
// Without the sanitizer, operator new is replaced for the program that links this kit.
// malloc called directly (as JUCE's HeapBlock does) is not seen in that build.
void* operator new(std::size_t size)
{
    testing_support::noteAllocation(size);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    testing_support::noteAllocation(size);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void operator delete(void* p) noexcept
{
    testing_support::noteFree(p);
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    operator delete(p);
}
#if !defined(__cpp_sized_deallocation)
// <new> declares the sized forms only where sized deallocation is on (clang leaves it off).
void operator delete(void* p, std::size_t) noexcept;
void operator delete[](void* p, std::size_t) noexcept;
#endif
void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    operator delete(p);
}
#endif
