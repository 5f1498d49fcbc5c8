#pragma once

// The four-lane (AVX) and eight-lane (AVX-512) roads of the core's element-wise kernels, those
// whose samples do not wait on one another and so can run several samples at a time. Each is
// built without FMA in its own translation unit, with the same operations in the same order as
// the two-lane road, so its results are that road's bit for bit; callers check usable() first.
// Only plain doubles cross this interface and nothing here is inline, so no code built for a
// wider instruction set can stand in for baseline code.

namespace corewide
{

// The constants of the bell's gain loop (RunningBandFilters::bellGain): the band output's gain
// for the loop's input, the section's state-space A and B, and B·C with C over Q.
struct BellLoop
{
    double bandGain;
    double a11, a12, a21, a22;
    double b1, b2;
    double b1c1, b1c2, b2c1, b2c2;
};

// Per value i < count (channels interleaved): with u = 1 − g and r = 1/(g + u·bandGain), the
// loop's output gain q = g·r and its feedback e = u·r (that is k·q for k = 1/g − 1, with one
// division), the matrix m = A − e·B·C and n = e·x·B, as the two-lane road computes them.
struct BellLoopMatrices
{
    double *q, *m11, *m12, *m21, *m22, *n1, *n2;
};

// A first-order smoother (FirstOrderSection): y = b0·x + b1·x1 + p·y1, its states x1 and y1 as
// many doubles as the signal has lanes.
struct FirstOrder
{
    double b0, b1, p;
    double *x1, *y1;
};

// The core's gain and display smoothers (DynamicBandCore::smoothGains).
struct GainSmoothers
{
    FirstOrder gain, recovery, ratioLow, ratioFall, displayLow, displayRise;
};

// A second-order section (BiquadSection): y = c0·x + c1·x1 + c2·x2 + fb2·y2, then + fb1·y1; its
// states as many doubles as the signal has lanes.
struct Biquad
{
    double c0, c1, c2, fb1, fb2;
    double *x1, *x2, *y1, *y2;
};

// True when the kernels were built for AVX and the processor runs them.
bool usable() noexcept;

void bellLoopMatrices (const double* gains, const double* x, int count, const BellLoop& c,
                       const BellLoopMatrices& out) noexcept;

// The cube roots of count values as coreDetail::cubeRoots takes them two at a time, without a
// division; true when a value lies outside [1e-150, 1e150] or is not a number, whose root the
// caller then takes from pow.
bool cubeRoots (const double* g, double* h, int count) noexcept;

// DynamicBandCore::smoothGains on n samples of lanes doubles (1 mono, 2 stereo): gains smoothed
// in place, the states moved on.
void smoothGains (const double* ratios, double* gains, int n, int lanes, const GainSmoothers& s) noexcept;

// BiquadCascade::process for a cascade of three sections: n samples of lanes doubles in place.
void threeBiquads (double* x, int n, int lanes, const Biquad* sections) noexcept;

} // namespace corewide

namespace corewide512
{

// True when the kernels were built for AVX-512 (F and VL) and the processor runs them.
bool usable() noexcept;

// As corewide::bellLoopMatrices, eight values at a time.
void bellLoopMatrices (const double* gains, const double* x, int count, const corewide::BellLoop& c,
                       const corewide::BellLoopMatrices& out) noexcept;

bool cubeRoots (const double* g, double* h, int count) noexcept;
void smoothGains (const double* ratios, double* gains, int n, int lanes, const corewide::GainSmoothers& s) noexcept;
void threeBiquads (double* x, int n, int lanes, const corewide::Biquad* sections) noexcept;

} // namespace corewide512
