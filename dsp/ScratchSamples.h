#pragma once

// Room for samples that are always written before they are read. A plain array of S_Sample
// would have every element's constructor fill it with zeros, work for nothing on the audio
// thread; this leaves the room as it is. It stands in for the array wherever a pointer to the
// samples is taken.

template <typename T, int N>
struct alignas (16) ScratchSamples
{
    ScratchSamples() noexcept {}

    union
    {
        T samples[N];
    };

    operator T* () noexcept { return samples; }
    operator const T* () const noexcept { return samples; }
};
