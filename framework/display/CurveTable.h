#pragma once

#include <vector>

/**
    A curve as a monotone piecewise cubic over log frequency: the points (x, y) with the slope at
    each point chosen after Fritsch and Carlson, so that between two points the curve never leaves
    their levels and a step does not ring.
*/
struct CurveTable
{
    std::vector<double> x { 0.0 };      // natural log of each source frequency, ascending
    std::vector<double> y { 0.0 };      // the source levels in dB
    std::vector<double> slope { 0.0 };  // dy/dx at each point

    int size() const noexcept { return (int) x.size(); }
    void resize (int n);

    /** Recomputes every slope from x and y. */
    void computeSlopes();

    /** The cubic Hermite of segment s (points s and s + 1) at t, also beyond the segment. */
    double hermite (int segment, double t) const noexcept;

    /** The highest level of the curve over [t - halfWidth, t + halfWidth], table points inside
        included. startIndex is the interval the caller walks, so the searches stay short. */
    double peakInRange (int startIndex, double t, double halfWidth) const noexcept;
};
