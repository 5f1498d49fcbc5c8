#pragma once

// A circular delay of exactly getLength() samples. Changing the length keeps the most recent
// samples, so the engine can be re-prepared while audio is running without a click of zeros
// where the old content was.

#include "dsp/AlignedBuffer.h"
#include "dsp/S_Sample.h"

#include <algorithm>
#include <cstdint>

template <typename T>
class DelayLine
{
public:
    DelayLine() noexcept = default;

    uint32_t getLength() const noexcept   { return length; }
    uint32_t getPosition() const noexcept { return position; }

    // A longer line first outputs as many zeros as it grew, then the stored samples in their
    // order; a shorter one drops the oldest. Allocates, so it runs from prepare only.
    void setLength (uint32_t newLength)
    {
        if (newLength == length)
            return;

        AlignedBuffer<T> resized (newLength);
        const uint32_t kept = std::min (newLength, length);

        // Walk back from the newest sample (just before position) into the new buffer's end.
        for (uint32_t i = 0; i < kept; ++i)
        {
            const uint32_t from = (position + length - 1 - i) % length;
            resized[newLength - 1 - i] = buffer[from];
        }

        buffer = std::move (resized);
        length = newLength;
        position = 0;
    }

    // Zeroes the content and restarts at the first slot.
    void clear() noexcept
    {
        buffer.clear();
        position = 0;
    }

    T processSample (const T& x) noexcept
    {
        if (length == 0)
            return x;

        T* slot = buffer.data() + position;
        const T out = *slot;
        *slot = x;
        if (++position == length)
            position = 0;
        return out;
    }

    // Runs numSamples samples through the line in place.
    void process (T* samples, int numSamples) noexcept
    {
        if (length == 0)
            return;

        // At most a few contiguous runs (one wrap per length samples), each a plain exchange
        // without a test per sample.
        T* const data = buffer.data();
        uint32_t pos = position;
        for (int done = 0; done < numSamples;)
        {
            const int run = (int) std::min (length - pos, (uint32_t) (numSamples - done));
            T* const slot = data + pos;
            T* const x = samples + done;
            for (int i = 0; i < run; ++i)
            {
                const T out = slot[i];
                slot[i] = x[i];
                x[i] = out;
            }
            done += run;
            pos += (uint32_t) run;
            if (pos == length)
                pos = 0;
        }
        position = pos;
    }

private:
    AlignedBuffer<T> buffer;
    uint32_t length = 0;
    uint32_t position = 0;
};
