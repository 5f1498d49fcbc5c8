#pragma once
// Exact equality that never holds for NaN: a value that is not a number is never "unchanged".
#include <cmath>

inline bool sameValue (double a, double b)
{
    return ! std::isnan (a) && ! std::isnan (b) && a == b;
}
