#pragma once

// One digital second-order section with its state. The coefficients are double and shared by
// both channels of an S_Sample; the state has the sample type.

#include "dsp/S_Sample.h"

template <typename T> struct BiquadSection;

// One sample through a record holding a section's coefficients and state: y = c0·x + c1·x1 +
// c2·x2 + fb1·y1 + fb2·y2, then the state moves on. The previous output is added last: it is the
// only term each sample waits for.
template <typename Record, typename X>
inline X stepBiquad (Record& s, const X& x) noexcept
{
    const X y = (s.c0 * x + s.c1 * s.x1 + s.c2 * s.x2 + s.fb2 * s.y2) + s.fb1 * s.y1;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

// A section's coefficients and state as values of a lane type V (the sample type, or several
// samples side by side), for the length of one loop: code that runs several sections in one loop
// keeps them here, so the coefficients need no spreading over the lanes inside the loop.
template <typename V>
struct RunningBiquad
{
    V c0, c1, c2, fb1, fb2;
    V x1, x2, y1, y2;

    RunningBiquad() noexcept = default;

    template <typename T>
    explicit RunningBiquad (const BiquadSection<T>& s) noexcept
        : c0 (s.c0), c1 (s.c1), c2 (s.c2), fb1 (s.fb1), fb2 (s.fb2), x1 (s.x1), x2 (s.x2), y1 (s.y1), y2 (s.y2)
    {
    }

    template <typename T>
    void storeState (BiquadSection<T>& s) const noexcept
    {
        s.x1 = x1;
        s.x2 = x2;
        s.y1 = y1;
        s.y2 = y2;
    }

    V processSample (const V& x) noexcept { return stepBiquad (*this, x); }
};

template <typename T>
struct BiquadSection
{
    T x1 {}, x2 {};   // the last two inputs
    T y1 {}, y2 {};   // the last two outputs

    double c0 = 1.0, c1 = 0.0, c2 = 0.0;
    double one = 1.0;             // the normalised denominator's constant term
    double fb1 = 0.0, fb2 = 0.0;  // the denominator's z⁻¹ and z⁻² coefficients, negated

    T processSample (const T& x) noexcept { return stepBiquad (*this, x); }

    void process (T* samples, int numSamples) noexcept
    {
        // A local copy: the buffer has the state's type, so the compiler could not otherwise keep
        // the state in registers.
        RunningBiquad<T> running (*this);
        for (int i = 0; i < numSamples; ++i)
            samples[i] = running.processSample (samples[i]);
        running.storeState (*this);
    }

    void clearState() noexcept { x1 = x2 = y1 = y2 = T {}; }

    // H(z) = (b0 + b1·z⁻¹ + b2·z⁻²) / (a0 + a1·z⁻¹ + a2·z⁻²), stored divided by a0.
    void setCoefficients (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
    {
        c0 = b0 / a0;
        c1 = b1 / a0;
        c2 = b2 / a0;
        one = 1.0;
        fb1 = -a1 / a0;
        fb2 = -a2 / a0;
    }

    void setIdentity() noexcept { setCoefficients (1.0, 0.0, 0.0, 1.0, 0.0, 0.0); }

    // Takes another record's coefficients and keeps this record's state.
    template <typename U>
    void copyCoefficientsFrom (const BiquadSection<U>& other) noexcept
    {
        c0 = other.c0;
        c1 = other.c1;
        c2 = other.c2;
        one = other.one;
        fb1 = other.fb1;
        fb2 = other.fb2;
    }

    // The gain at 0 Hz, (c0 + c1 + c2) / (1 − fb1 − fb2).
    double dcGain() const noexcept { return (c0 + c1 + c2) / (1.0 - fb1 - fb2); }
};

// Runs a double section over x[0..n−1] for its state only: the filtered samples are not
// stored, and the caller reads the latest output from y1. n must be at least 1.
inline void secondOrderRecursion (BiquadSection<double>& record, const double* x, int n) noexcept
{
    double x1 = record.x1, x2 = record.x2, y1 = record.y1, y2 = record.y2;
    int i = 0;
    do
    {
        const double y = (record.c0 * x[i] + record.c1 * x1 + record.c2 * x2 + record.fb2 * y2) + record.fb1 * y1;
        x2 = x1;
        x1 = x[i];
        y2 = y1;
        y1 = y;
    }
    while (++i < n);

    record.x1 = x1;
    record.x2 = x2;
    record.y1 = y1;
    record.y2 = y2;
}
