#pragma once

// A zero-filled, 16-byte aligned array of samples. Room is rounded up to a multiple of 8
// elements, so vector loops may safely read a little past the used length. Allocated when an
// object is built or prepared, never on the audio thread.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

template <typename T>
class AlignedBuffer
{
    static_assert (std::is_trivially_copyable<T>::value, "sample buffers hold plain values");

public:
    static constexpr size_t alignment = 16;

    AlignedBuffer() noexcept = default;
    explicit AlignedBuffer (size_t numElements) { allocate (numElements); }
    ~AlignedBuffer() { release(); }

    AlignedBuffer (AlignedBuffer&& other) noexcept { swap (other); }
    AlignedBuffer& operator= (AlignedBuffer&& other) noexcept
    {
        AlignedBuffer moved (std::move (other));
        swap (moved);
        return *this;
    }
    AlignedBuffer (const AlignedBuffer&) = delete;
    AlignedBuffer& operator= (const AlignedBuffer&) = delete;

    // Replaces the content by numElements zeros (no buffer at all for 0). The aligned block is
    // carved out of a slightly larger zeroed allocation, which release() frees.
    void allocate (size_t numElements)
    {
        release();
        if (numElements == 0)
            return;

        const size_t room = (numElements + 7) / 8 * 8;
        raw = std::calloc (room * sizeof (T) + alignment - 1, 1);
        if (raw == nullptr)
            return;

        const auto address = reinterpret_cast<std::uintptr_t> (raw);
        elements = reinterpret_cast<T*> ((address + alignment - 1) & ~(std::uintptr_t (alignment) - 1));
        used = numElements;
        capacity = room;
    }

    void release() noexcept
    {
        std::free (raw);
        raw = nullptr;
        elements = nullptr;
        used = capacity = 0;
    }

    void clear() noexcept
    {
        if (elements != nullptr)
            std::memset (static_cast<void*> (elements), 0, capacity * sizeof (T));
    }

    void swap (AlignedBuffer& other) noexcept
    {
        std::swap (raw, other.raw);
        std::swap (elements, other.elements);
        std::swap (used, other.used);
        std::swap (capacity, other.capacity);
    }

    T* data() noexcept                       { return elements; }
    const T* data() const noexcept           { return elements; }
    size_t size() const noexcept             { return used; }
    size_t getCapacity() const noexcept      { return capacity; }
    T& operator[] (size_t i) noexcept             { return elements[i]; }
    const T& operator[] (size_t i) const noexcept { return elements[i]; }

private:
    void* raw = nullptr;
    T* elements = nullptr;
    size_t used = 0;
    size_t capacity = 0;
};
