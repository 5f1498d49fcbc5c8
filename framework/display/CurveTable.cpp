/*
 * Holds the curve's points and slopes. computeSlopes must run after y changes and before hermite
 * or peakInRange read them. peakInRange finds the segments that hold both ends of its interval,
 * evaluates their cubics at those ends and adds the table points in between.
 */
#include "framework/display/CurveTable.h"

#include <algorithm>
#include <cmath>

void CurveTable::resize (int n)
{
    x.resize ((size_t) n);
    y.resize ((size_t) n);
    slope.resize ((size_t) n);
}

void CurveTable::computeSlopes()
{
    const int n = size();
    if (n < 2)
    {
        std::fill (slope.begin(), slope.end(), 0.0);
        return;
    }

    // The secant of segment i; the last point takes the one before it.
    auto secant = [this, n] (int i) {
        i = std::min (i, n - 2);
        return (y[(size_t) i + 1] - y[(size_t) i]) / (x[(size_t) i + 1] - x[(size_t) i]);
    };

    for (int i = 1; i < n - 1; ++i)
    {
        const double left = secant (i - 1), right = secant (i);
        // Secants of opposite sign mark a local peak or dip, so the slope there is flat; otherwise
        // it is their mean.
        slope[(size_t) i] = left * right < 0.0 ? 0.0 : (left + right) * 0.5;
    }
    // Each end point has a single secant and takes it.
    slope[0] = secant (0);
    slope[(size_t) n - 1] = secant (n - 1);

    // Limits the slopes to the circle of radius 3 around each secant, which keeps every segment
    // monotone; later segments see what earlier ones wrote.
    for (int i = 0; i < n - 1; ++i)
    {
        const double d = secant (i);
        if (d == 0.0)
        {
            // On a flat segment both ends go flat, so the cubic stays level.
            slope[(size_t) i] = slope[(size_t) i + 1] = 0.0;
            continue;
        }

        const double a = slope[(size_t) i] / d, b = slope[(size_t) i + 1] / d;
        const double r2 = a * a + b * b;
        // Example: a secant of 2 with slopes 8 and 0 gives a = 4 and b = 0, so r2 = 16 and t =
        // 0.75, and the slopes become 6 and 0.
        if (r2 > 9.0)
        {
            const double t = 3.0 / std::sqrt (r2);
            slope[(size_t) i] = t * a * d;
            slope[(size_t) i + 1] = t * b * d;
        }
    }
}

double CurveTable::hermite (int s, double t) const noexcept
{
    const double x0 = x[(size_t) s];
    const double h = x[(size_t) s + 1] - x0;
    const double delta = y[(size_t) s + 1] - y[(size_t) s];
    const double m0 = slope[(size_t) s], m1 = slope[(size_t) s + 1];
    const double d = t - x0;
    const double h2 = h * h;

    // The cubic Hermite in expanded form; at d = h it gives y[s] + delta.
    return y[(size_t) s] + m0 * d + (3.0 * delta - (2.0 * m0 + m1) * h) * d * d / h2
           + (m0 + m1 - 2.0 * delta / h) * d * d * d / h2;
}

double CurveTable::peakInRange (int i, double t, double halfWidth) const noexcept
{
    const int n = size();
    // The bounds are rounded to single precision.
    const double lo = (float) (t - halfWidth);
    const double hi = (float) (t + halfWidth);

    int segLo = i;
    // When lo lies below x[i] (or is NaN), the search walks back for the segment holding lo and
    // falls back to 0.
    if (! (lo >= x[(size_t) i]))
    {
        segLo = 0;
        for (int j = i - 1; j >= 0; --j)
            if (x[(size_t) j] <= lo && (j + 1 >= n || lo < x[(size_t) j + 1]))
            {
                segLo = j;
                break;
            }
    }

    int segHi = i;
    // When hi reaches x[i], the search walks forward; a hi at or past the last point gives n - 1.
    if (! (x[(size_t) i] > hi))
    {
        segHi = n - 1;
        for (int j = i; j + 1 < n; ++j)
            if (x[(size_t) j] <= hi && hi < x[(size_t) j + 1])
            {
                segHi = j;
                break;
            }
    }

    double r = 0.0;
    if (n >= 2)
        r = std::max (hermite (std::min (segLo, n - 2), lo), hermite (std::min (segHi, n - 2), hi));

    // Monotone segments peak at their points, so these and the two ends cover the interval's
    // maximum.
    for (int j = segLo + 1; j <= segHi; ++j)
        r = std::max (r, y[(size_t) j]);

    return r;
}
