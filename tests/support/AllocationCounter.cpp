#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace testSupport
{
    thread_local bool allocationsArmed = false;
    std::atomic<int> armedAllocations { 0 };
}

namespace
{
    void* countedAllocate (std::size_t size)
    {
        if (testSupport::allocationsArmed)
            ++testSupport::armedAllocations;
        if (void* p = std::malloc (size > 0 ? size : 1))
            return p;
        throw std::bad_alloc();
    }
}

void* operator new (std::size_t size) { return countedAllocate (size); }
void* operator new[] (std::size_t size) { return countedAllocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocate (size); } catch (...) { return nullptr; }
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
