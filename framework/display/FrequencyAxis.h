#pragma once
// The display's frequency axis: logarithmic, fMin at x = 0 and fMax at x = width. Everything that
// places a frequency on the display or reads one from a position (the plot's grid and markers,
// the rulers, the band highlight, the pointer's read-out) goes through these two, in the
// precision of its caller.
#include <cmath>

namespace frequencyAxis
{
/** The x of hz on an axis width wide. */
template <typename T>
T xForFrequency (T hz, T fMin, T fMax, T width)
{
    const T logMin = std::log (fMin);
    return width * (std::log (hz) / logMin - T (1)) / (std::log (fMax) / logMin - T (1));
}

/** The frequency at fraction t of the axis (0 at fMin, 1 at fMax); outside, the nearer end. */
template <typename T>
T frequencyAtFraction (T t, T fMin, T fMax)
{
    return t <= T (0)   ? fMin
           : t >= T (1) ? fMax
                        : std::exp (std::log (fMin) + t * (std::log (fMax) - std::log (fMin)));
}
} // namespace frequencyAxis
