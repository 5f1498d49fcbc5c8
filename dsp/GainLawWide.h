#pragma once

// The gain law over a whole slice in four-lane (AVX) vectors: the band/whole ratio and the knee
// gain of every sample and channel, four values at a time. Built for AVX without FMA, with the
// same operations in the same order as the two-lane road (DynamicBandCore::gainsForRatios), so
// every result is the same bit for bit; callers check usable() first.

namespace gainlawwide
{

struct Law
{
    double kneeStart, kneeWidth, kneeEnd, ceiling;
    const double* kneeCoefficients;   // d1..d4
};

// True when the kernel was built for AVX and the processor runs it.
bool usable() noexcept;

// For count values (channels interleaved): ratio r = min(1, sqrt(max(0, band / max(1e-8,
// whole)))) and the law's gain for it. count is a multiple of 4 or not; the tail runs in a
// narrower pass with the same arithmetic.
void ratiosAndGains (const double* band, const double* whole, double* ratios, double* gains, int count,
                     const Law& law) noexcept;

} // namespace gainlawwide
