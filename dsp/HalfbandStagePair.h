#pragma once

// Two half-band stages in series for a factor of 4: `first` works between the outer rate and
// twice that rate, `second` between twice and four times the outer rate.

#include "dsp/HalfbandStage.h"

template <typename T>
class HalfbandStagePair
{
public:
    // Up-sampling pairs use the gain 2.0 in both stages, down-sampling pairs 1.0.
    HalfbandStagePair (uint32_t firstTaps, uint32_t secondTaps, double gain = 2.0)
        : first (firstTaps, gain), second (secondTaps, gain)
    {
    }

    // x holds n samples at the outer rate, y receives 4n; the buffers must not overlap.
    void upsample (const T* x, T* y, uint32_t n)
    {
        ScratchSamples<T, 2 * HalfbandStage<T>::scratchLength> twiceRoom;
        T* const twice = twiceRoom;
        for (uint32_t done = 0; done < n; done += HalfbandStage<T>::scratchLength)
        {
            const uint32_t count = std::min (HalfbandStage<T>::scratchLength, n - done);
            first.upsample (x + done, twice, count);
            second.upsample (twice, y + 4 * done, 2 * count);
        }
    }

    // x holds 4n samples, y receives n at the outer rate. Between the stages the double-rate
    // signal is delayed by one sample, which makes the whole chain's delay a whole number of
    // outer-rate samples.
    void downsample (const T* x, T* y, uint32_t n)
    {
        constexpr uint32_t block = 16;
        ScratchSamples<T, 2 * block> twiceRoom, shiftedRoom;
        T* const twice = twiceRoom;
        T* const shifted = shiftedRoom;
        for (uint32_t done = 0; done < n; done += block)
        {
            const uint32_t count = std::min (block, n - done);
            second.downsample (x + 4 * done, twice, 2 * count);
            shifted[0] = carry;
            std::copy (twice, twice + 2 * count - 1, shifted + 1);
            carry = twice[2 * count - 1];
            first.downsample (shifted, y + done, count);
        }
    }

    void reset()
    {
        first.reset();
        second.reset();
        carry = T {};
    }

    HalfbandStage<T> first;
    HalfbandStage<T> second;
    T carry {};
};
