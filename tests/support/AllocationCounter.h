#pragma once

#include <atomic>

// Counts heap allocations made on the current thread while a ScopedAllocationCount is alive.
// The global operator new of every test program that links this support library counts.
namespace testSupport
{
    extern thread_local bool allocationsArmed;
    extern std::atomic<int> armedAllocations;

    struct ScopedAllocationCount
    {
        ScopedAllocationCount() { armedAllocations = 0; allocationsArmed = true; }
        ~ScopedAllocationCount() { allocationsArmed = false; }
        int count() const { return armedAllocations.load(); }
    };
}
