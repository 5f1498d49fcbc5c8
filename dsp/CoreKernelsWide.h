#pragma once

// The four-lane (AVX) and eight-lane (AVX-512) roads of the core's kernels: the element-wise ones,
// whose samples do not wait on one another and so run four or eight values at a time, and the
// recursions, which keep their two-lane arithmetic in registers. Each road is built with FMA in
// its own translation unit and uses it where it says so and nowhere else (no contraction), so
// its results do not depend on the compiler's choices. The band filters' sections, the bell
// loop's matrices and recursion and the display smoothers take their sums of products as fused
// multiply-adds and differ from the two-lane road's by rounding (DynamicBandCoreTest holds the
// difference to a tolerance); the cube roots, the exciter signal, the slope weighting and the
// gain and recovery smoothers are the two-lane road's bit for bit. The two wide roads
// take the same operations in the same order, so they agree with each other bit for bit.
// Callers check usable() first. Only plain doubles cross this interface and nothing here is
// inline, so no code built for a wider instruction set can stand in for baseline code.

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
// division), the matrix m = A − e·B·C and n = e·x·B, as the two-lane road computes them but
// with g + u·bandGain and A − e·B·C fused.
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

// A state-variable section in its state-space form (StateVariableCoefficients::StateSpace):
// s' = A·s + B·x, its states as many doubles as the signal has lanes.
struct StateSpace
{
    double a11, a12, a21, a22, b1, b2;
    double *s1, *s2;
};

// One output of a section, a row over its states and its input (StateSpaceRow).
struct Row
{
    double r1, r2, rx;
};

// The shelves' first-order low-pass (OnePoleSection): its gain and its state.
struct OnePole
{
    double gain;
    double* s;
};

// The bell gain loop's recursion over the matrices bellLoopMatrices made: per sample
// y = q·(x − c1·s1 − c2·s2), s' = M·s + n, the states s1, s2 as many doubles as the signal has
// lanes.
struct BellRecursion
{
    double c1, c2;
    BellLoopMatrices m;
    double *s1, *s2;
};

// The exciter's shapers (ExciterSettings).
struct ExciterShapers
{
    bool even, odd;
    double drive;
    bool weightByReduction;
};

// True when the kernels were built for AVX and FMA and the processor runs them.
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

// The band filters' loops (RunningBandFilters), n samples of lanes doubles each, the states
// moved on. bandCascade: count (1 or 3) sections in a row, each feeding the next its output row;
// out may be in.
void bandCascade (const double* in, double* out, int n, int lanes, int count, const StateSpace* sections, const Row* rows) noexcept;

// threeBiquads over whole, then bandCascade with one section from whole into band, in one loop.
void weightedBand (double* whole, double* band, int n, int lanes, const Biquad* slope, const StateSpace& section, const Row& row) noexcept;

// The low-pass, then the section's row of its output: in place, or x less it with subtract.
void shelfBand (double* x, int n, int lanes, const OnePole& first, const StateSpace& second, const Row& row, bool subtract) noexcept;

// The flat top's four parts (sections D0, D1, D2, D2; rows band0, band1, notch1, band2, notch2).
void flatTopParts (const double* x, double* const* parts, int n, int lanes, const StateSpace* sections, const Row* rows) noexcept;

// The shelves' four parts (rows low, band, high of the second section).
void shelfParts (const double* x, double* const* parts, int n, int lanes, const OnePole& first, const StateSpace& second,
                 const Row* rows) noexcept;

// Two sections side by side on the same input, each giving its row.
void twoBands (const double* x, double* out0, double* out1, int n, int lanes, const StateSpace* sections, const Row* rows) noexcept;

void bellRecursion (double* x, int n, int lanes, const BellRecursion& r) noexcept;

// computeExciterSignal over count values (channels interleaved), four at a time: the two-lane
// road's values bit for bit.
void exciterSignal (const double* even, const double* odd, const double* gains, double* v, int count,
                    const ExciterShapers& e) noexcept;

} // namespace corewide

namespace corewide512
{

// True when the kernels were built for AVX-512 (F and VL) and FMA and the processor runs them.
bool usable() noexcept;

// As corewide::bellLoopMatrices, eight values at a time.
void bellLoopMatrices (const double* gains, const double* x, int count, const corewide::BellLoop& c,
                       const corewide::BellLoopMatrices& out) noexcept;

bool cubeRoots (const double* g, double* h, int count) noexcept;
void smoothGains (const double* ratios, double* gains, int n, int lanes, const corewide::GainSmoothers& s) noexcept;
void threeBiquads (double* x, int n, int lanes, const corewide::Biquad* sections) noexcept;
void bandCascade (const double* in, double* out, int n, int lanes, int count, const corewide::StateSpace* sections,
                  const corewide::Row* rows) noexcept;
void weightedBand (double* whole, double* band, int n, int lanes, const corewide::Biquad* slope, const corewide::StateSpace& section,
                   const corewide::Row& row) noexcept;
void shelfBand (double* x, int n, int lanes, const corewide::OnePole& first, const corewide::StateSpace& second,
                const corewide::Row& row, bool subtract) noexcept;
void flatTopParts (const double* x, double* const* parts, int n, int lanes, const corewide::StateSpace* sections,
                   const corewide::Row* rows) noexcept;
void shelfParts (const double* x, double* const* parts, int n, int lanes, const corewide::OnePole& first,
                 const corewide::StateSpace& second, const corewide::Row* rows) noexcept;
void twoBands (const double* x, double* out0, double* out1, int n, int lanes, const corewide::StateSpace* sections,
               const corewide::Row* rows) noexcept;
void bellRecursion (double* x, int n, int lanes, const corewide::BellRecursion& r) noexcept;

// As corewide::exciterSignal, eight values at a time.
void exciterSignal (const double* even, const double* odd, const double* gains, double* v, int count,
                    const corewide::ExciterShapers& e) noexcept;

} // namespace corewide512
