#pragma once
// Replaces the program's global operator new and delete so a test can tell whether code allocates:
// while an AllocationWatch lives on a thread, every allocation on that thread is counted. Other
// threads (analysers, for instance) may allocate as they please. Include it in one source file of
// a test program only.
#include <atomic>
#include <cstdlib>
#include <new>

namespace kestrum::test
{
inline thread_local bool watchingAllocations = false;
inline std::atomic<int> allocationsWhileWatching { 0 };

/** Counts the allocations of this thread while it lives. */
struct AllocationWatch
{
    AllocationWatch() { watchingAllocations = true; }
    ~AllocationWatch() { watchingAllocations = false; }
};

inline void* allocateWatched (std::size_t size, std::size_t alignment)
{
    if (watchingAllocations)
        ++allocationsWhileWatching;
    if (size == 0)
        size = 1;
    void* p = alignment <= alignof (std::max_align_t)
                  ? std::malloc (size)
                  : std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment);
    if (p == nullptr)
        std::abort();
    return p;
}
} // namespace kestrum::test

void* operator new (std::size_t size) { return kestrum::test::allocateWatched (size, alignof (std::max_align_t)); }
void* operator new[] (std::size_t size) { return kestrum::test::allocateWatched (size, alignof (std::max_align_t)); }
void* operator new (std::size_t size, std::align_val_t a) { return kestrum::test::allocateWatched (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return kestrum::test::allocateWatched (size, (std::size_t) a); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
