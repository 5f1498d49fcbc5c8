#pragma once

// The gain law over a whole slice in four-lane (AVX) or eight-lane (AVX-512) vectors: the
// band/whole ratio and the knee gain of every sample and channel, four or eight values at a time.
// Built without FMA, with the same operations in the same order as the two-lane road
// (DynamicBandCore::gainsForEnergies), so every result is the same bit for bit; callers check
// usable() first.

namespace gainlawwide
{

struct Law
{
    double kneeStart, kneeWidth, kneeInverseWidth, kneeEnd, ceiling;
    const double* kneeCoefficients;   // d1..d4
};

// True when the kernel was built for AVX and the processor runs it.
bool usable() noexcept;

// For count values (channels interleaved): ratio r = min(1, sqrt(max(0, band) / max(1e-8,
// whole))) and the law's gain for it, as DynamicBandCore::gainsForEnergies takes them. count is a multiple of 4 or not; the tail runs in a
// narrower pass with the same arithmetic.
void ratiosAndGains (const double* band, const double* whole, double* ratios, double* gains, int count,
                     const Law& law) noexcept;

} // namespace gainlawwide

namespace gainlawwide512
{

// True when the kernel was built for AVX-512 (F) and the processor runs it.
bool usable() noexcept;

// As gainlawwide::ratiosAndGains, eight values at a time.
void ratiosAndGains (const double* band, const double* whole, double* ratios, double* gains, int count,
                     const gainlawwide::Law& law) noexcept;

} // namespace gainlawwide512
