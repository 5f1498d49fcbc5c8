#pragma once

#include <array>
#include <cstddef>

/**
    The mean of the last ten values pushed, kept as a running sum. The sum is rebuilt from the
    values of the last full turn every ten pushes, so rounding errors cannot pile up over a long
    session. Starts as if ten values of 1 had been pushed.
*/
class RunningAverage
{
public:
    static constexpr int length = 10;

    RunningAverage() noexcept { slots.fill (1.0); }

    void push (double value) noexcept
    {
        partialSum += value;
        settledSum -= slots[(std::size_t) index];
        slots[(std::size_t) index] = value;

        if (++index == length)
            index = 0;

        if (++sinceResync == length)
        {
            sinceResync = 0;
            settledSum = partialSum;
            partialSum = 0.0;
        }
    }

    double getAverage() const noexcept { return (partialSum + settledSum) * reciprocal; }

private:
    std::array<double, length> slots {};
    int index = 0;
    double reciprocal = 1.0 / length;
    double partialSum = 0.0;
    double settledSum = length;
    int sinceResync = 0;
};
