#pragma once

// Constants the filter designs share, written out so every design uses the same digits.
namespace dspConstants
{
    constexpr double pi = 3.141592653589793;
    constexpr double twoPi = 6.283185307179586;
    constexpr double sqrt2 = 1.4142135623730951;
    constexpr double inverseSqrt2 = 0.7071067811865476;
    constexpr double sqrt3 = 1.7320508075688772;
}
