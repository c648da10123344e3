#pragma once

#include <cstddef>
#include <functional>

namespace testing_support
{
/*  Counts the heap allocations (malloc, new and their relatives) and the frees made by
    the calling thread while the scope is alive. Wrap a render in it and expect
    count() == 0 and frees() == 0: giving memory back takes the allocator's locks too.
    Other threads are not counted. Do not call test assertions inside the scope (they
    allocate); check after it.
*/
class ScopedAllocationCheck
{
public:
    ScopedAllocationCheck();
    ~ScopedAllocationCheck();

    ScopedAllocationCheck(const ScopedAllocationCheck&) = delete;
    ScopedAllocationCheck& operator=(const ScopedAllocationCheck&) = delete;

    /** Allocations counted so far in this scope. */
    size_t count() const;
    /** Size of the first allocation counted, 0 if none. */
    size_t firstSize() const;
    /** Frees (free, delete and their relatives) of a non-null block counted so far. */
    size_t frees() const;

private:
    size_t m_previousCount;
    size_t m_previousFrees;
    bool m_previousArmed;
};
/** What a piece of work allocated and freed on the thread that ran it. */
struct ThreadAllocations
{
    size_t allocations = 1;
    size_t frees = 1;
};

/*  Runs work on a thread of its own (as the clock or audio thread would report) inside
    a ScopedAllocationCheck, and waits for it. The work makes no test assertion.
*/
ThreadAllocations allocationsOnAnotherThread(std::function<void()> const& work);
} // namespace testing_support
