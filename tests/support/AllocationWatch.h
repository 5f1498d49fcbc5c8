#pragma once
// Counts the heap allocations and releases a thread makes while an AllocationWatch lives on it;
// other threads (analysers, for instance) may allocate as they please. Every test program that
// includes this header is linked with malloc, calloc, realloc, aligned_alloc, posix_memalign and
// free wrapped (tests/CMakeLists.txt), and the header replaces operator new and delete on top of
// them, so JUCE's allocations, the standard library's and ours are all seen. Include it in one
// source file of a test program only.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace kestrum::test
{
inline thread_local bool watchingAllocations = false;
inline std::atomic<int> allocationsWhileWatching { 0 };
inline std::atomic<int> releasesWhileWatching { 0 };

/** Counts the allocations of this thread while it lives. */
struct AllocationWatch
{
    AllocationWatch() : start (allocationsWhileWatching.load()), releaseStart (releasesWhileWatching.load())
    {
        watchingAllocations = true;
    }
    ~AllocationWatch() { watchingAllocations = false; }

    /** Allocations made on watching threads since this watch began. */
    int allocations() const { return allocationsWhileWatching.load() - start; }
    /** Blocks freed on watching threads since this watch began. */
    int releases() const { return releasesWhileWatching.load() - releaseStart; }

    AllocationWatch (const AllocationWatch&) = delete;
    AllocationWatch& operator= (const AllocationWatch&) = delete;

private:
    int start, releaseStart;
};

inline void noteAllocation() noexcept
{
    if (watchingAllocations)
        ++allocationsWhileWatching;
}

inline void noteRelease (void* p) noexcept
{
    if (watchingAllocations && p != nullptr)
        ++releasesWhileWatching;
}
} // namespace kestrum::test

extern "C"
{
void* __real_malloc (std::size_t);
void* __real_calloc (std::size_t, std::size_t);
void* __real_realloc (void*, std::size_t);
void* __real_aligned_alloc (std::size_t, std::size_t);
int __real_posix_memalign (void**, std::size_t, std::size_t);
void __real_free (void*);

void* __wrap_malloc (std::size_t size)
{
    kestrum::test::noteAllocation();
    return __real_malloc (size);
}

void* __wrap_calloc (std::size_t count, std::size_t size)
{
    kestrum::test::noteAllocation();
    return __real_calloc (count, size);
}

void* __wrap_realloc (void* p, std::size_t size)
{
    kestrum::test::noteAllocation();
    return __real_realloc (p, size);
}

void* __wrap_aligned_alloc (std::size_t alignment, std::size_t size)
{
    kestrum::test::noteAllocation();
    return __real_aligned_alloc (alignment, size);
}

int __wrap_posix_memalign (void** p, std::size_t alignment, std::size_t size)
{
    kestrum::test::noteAllocation();
    return __real_posix_memalign (p, alignment, size);
}

void __wrap_free (void* p)
{
    kestrum::test::noteRelease (p);
    __real_free (p);
}
}

// operator new and delete reach the wrapped functions above, so they are counted there once.
namespace kestrum::test
{
inline void* allocateOrAbort (std::size_t size, std::size_t alignment)
{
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

void* operator new (std::size_t size) { return kestrum::test::allocateOrAbort (size, alignof (std::max_align_t)); }
void* operator new[] (std::size_t size) { return kestrum::test::allocateOrAbort (size, alignof (std::max_align_t)); }
void* operator new (std::size_t size, std::align_val_t a) { return kestrum::test::allocateOrAbort (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return kestrum::test::allocateOrAbort (size, (std::size_t) a); }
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
