#pragma once

// A circular delay of exactly getLength() samples. Changing the length keeps the most recent
// samples, so the engine can be re-prepared while audio is running without a click of zeros
// where the old content was. The buffer is reserved when the engine is prepared, for the longest
// length any quality may ask for, so a quality change on the audio thread only moves the length
// inside it.

#include "dsp/AlignedBuffer.h"
#include "dsp/S_Sample.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

template <typename T>
class DelayLine
{
public:
    DelayLine() noexcept = default;

    uint32_t getLength() const noexcept   { return length; }
    uint32_t getPosition() const noexcept { return position; }
    // The longest length the line takes without allocating.
    uint32_t getCapacity() const noexcept { return (uint32_t) buffer.size(); }

    // Makes room for lengths up to maxLength, keeping length and content. Allocates when the room
    // grows, so it runs from prepare only.
    void reserve (uint32_t maxLength)
    {
        if (maxLength <= getCapacity())
            return;

        AlignedBuffer<T> larger (maxLength);
        if (length > 0)
            std::memcpy (static_cast<void*> (larger.data()), buffer.data(), sizeof (T) * length);
        buffer = std::move (larger);
    }

    // A longer line first outputs as many zeros as it grew, then the stored samples in their
    // order; a shorter one drops the oldest. Within the reserved room nothing is allocated.
    void setLength (uint32_t newLength)
    {
        if (newLength == length)
            return;

        reserve (newLength);
        T* const data = buffer.data();

        // Oldest sample first, newest last, then the newest samples moved to the end of the new
        // length behind as many zeros as the line grew.
        if (length > 0)
            std::rotate (data, data + position, data + length);

        if (newLength > length)
        {
            const uint32_t grown = newLength - length;
            std::memmove (static_cast<void*> (data + grown), data, sizeof (T) * length);
            std::memset (static_cast<void*> (data), 0, sizeof (T) * grown);
        }
        else
        {
            std::memmove (static_cast<void*> (data), data + (length - newLength), sizeof (T) * newLength);
        }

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

    // For callers that run several lines in one loop: the slots from the oldest stored sample on
    // up to the end of the buffer, each to be read (what comes out) and then written (what goes
    // in), and how many there are before the line wraps (at least one while the length is not 0).
    T* nextSlots() noexcept { return buffer.data() + position; }
    uint32_t slotsBeforeWrap() const noexcept { return length - position; }

    // Moves past count (at most slotsBeforeWrap()) slots exchanged through nextSlots().
    void advance (uint32_t count) noexcept
    {
        position += count;
        if (position == length)
            position = 0;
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
