#pragma once

// The unit of work between the block driver, the engine, the dynamic band core and the analyser
// rings: up to 32 frames. There is one slot more than frames so that code reading one sample
// ahead stays inside the chunk.

#include "dsp/S_Sample.h"

#include <cstdint>

template <typename T>
struct SampleChunk
{
    static constexpr int numSlots = 33;
    static constexpr int maxFrames = 32;

    // In a union, so that an unfilled chunk leaves its slots alone: S_Sample's own constructor
    // would zero them.
    union
    {
        alignas (16) T samples[numSlots];
    };
    int32_t count = 0;

    // Every slot zero.
    SampleChunk() noexcept : samples {} {}

    // Slots left as they happen to be: for scratch chunks that are always written before they
    // are read, where zeroing them first is work for nothing.
    struct Unfilled {};
    explicit SampleChunk (Unfilled) noexcept {}

    // A scratch chunk with the count of source; its samples are to be written before read.
    static SampleChunk unfilledLike (const SampleChunk& source) noexcept
    {
        SampleChunk chunk { Unfilled {} };
        chunk.count = source.count;
        return chunk;
    }

    // A chunk an operation builds for itself: every slot zero, the count of the source.
    static SampleChunk zeroedLike (const SampleChunk& source) noexcept
    {
        SampleChunk chunk;
        chunk.count = source.count;
        return chunk;
    }

    T& operator[] (int i) noexcept             { return samples[i]; }
    const T& operator[] (int i) const noexcept { return samples[i]; }

    T* data() noexcept             { return samples; }
    const T* data() const noexcept { return samples; }

    // The valid frames as plain doubles, for the vDSP routines.
    double* doubles() noexcept             { return asDoubles (samples); }
    const double* doubles() const noexcept { return asDoubles (samples); }
    int doubleCount() const noexcept       { return count * sampleLanes<T>; }
};
