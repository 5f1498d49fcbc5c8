#pragma once

// Turns the band parameters and the target slope into the filters of a BandFilterSet. Every
// filter is written as normalised analog sections and converted by the bilinear transform
// prewarped at its own frequency. A redesign replaces coefficients only: states survive, so
// moving a knob while audio runs does not clear the filters.

#include "dsp/BandFilterSet.h"
#include "dsp/BilinearTransform.h"

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <utility>

// The highest design frequency as a fraction of the internal rate. Every band reaches it only
// at host rates of 20 kHz or less.
constexpr double maxBandFraction = 0.49;

// Normalised analog prototypes.
namespace bandPrototypes
{
    // (s/Q) / (s² + s/Q + 1): peak gain 1 at s = j.
    AnalogSection bandPass (double q);

    // 1 / (s² + s/Q + 1).
    AnalogSection lowPass (double q);

    // Low, mid 1, mid 2 and high part over (s + 1)(s² + s/Q + 1); they sum to 1.
    std::array<FixedSectionList, 4> shelfParts (double q) noexcept;

    // The roots p1, p2 (one of each conjugate pair) of u² + m·u + m² in u = Q·(s² + 1)/s. With
    // m = 1 they are the poles of the flat top's Butterworth sections.
    std::pair<std::complex<double>, std::complex<double>> flatTopRoots (double q, double m);

    // The third-order Butterworth low-pass in u = Q·(s² + 1)/s as three band-pass sections,
    // split into band, mid 1, mid 2 and stop part (1, 2u, 2u², u³ over the Butterworth
    // denominator); they sum to 1.
    std::array<FixedSectionList, 4> flatTopParts (double q) noexcept;

    // One slope-weighting section: rises from A^(−1/2) to A^(1/2) through 0 dB at s = j.
    AnalogSection slopeSection (double a);
}

// The quality factor of a band of width bw (in ERB multiples) at f Hz; the width is judged at f
// clamped to 100 Hz .. 10 kHz. For the shelves it is shelfQ.
double bandQuality (int32_t shape, double f, double bw, double shelfQ);

// How far the stereo core links the channels' gains: 1 up to 100 Hz, falling linearly in log
// frequency to 0 at 10 kHz, judged at the band's lower edge (a low shelf is always linked).
double bandStereoLinkAmount (int32_t shape, double f, double q);

// The slope weighting's gain ratio per decade for a "Target Slope" choice (1 for the first).
double slopeWeightingRatio (int slopeIndex);

// Designs the band of shape at fn (the band frequency as a fraction of filters.internalRate),
// the exciter's source filters (record 0 even, record 1 odd harmonics; coefficients only) and
// the stereo link amount, and marks the display curves changed.
template <typename T>
void designBandFilters (BandFilterSet<T>& filters, std::array<BiquadSection<T>, 2>& exciterFilters,
                        double& stereoLinkAmount, uint8_t& curvesChanged,
                        int32_t shape, double fn, double bw, double shelfQ)
{
    // Only host rates of 20 kHz or less can put the band at or above half the internal rate,
    // where the transform has no stable answer; such a band sits just below it instead.
    fn = fn < maxBandFraction ? fn : maxBandFraction;
    const double f = fn * filters.internalRate;
    const double q = bandQuality (shape, f, bw, shelfQ);
    filters.shape = shape;

    FixedSectionList unusedCurve;

    if (shape == BandShape::bell)
    {
        const auto section = bandPrototypes::bandPass (q);
        setBilinearCoefficients (filters.bellFilter, section, fn);
        filters.bellSection = scaleSectionsToFrequency (FixedSectionList { section }, dspConstants::twoPi * f).front();
        filters.bandSelect.resize (1);
        filters.bandSelect[0].copyCoefficientsFrom (filters.bellFilter);
    }
    else if (shape == BandShape::lowShelf || shape == BandShape::highShelf)
    {
        const auto parts = bandPrototypes::shelfParts (q);
        bilinearTransform (parts[0], fn, filters.internalRate, filters.shelfParts[0], filters.shelfLowCurve);
        bilinearTransform (parts[1], fn, filters.internalRate, filters.shelfParts[1], unusedCurve);
        bilinearTransform (parts[2], fn, filters.internalRate, filters.shelfParts[2], unusedCurve);
        bilinearTransform (parts[3], fn, filters.internalRate, filters.shelfParts[3], filters.shelfHighCurve);
        filters.shelfPrototype = parts[0];
        filters.shelfFrequency = f;
        filters.shelfQ = q;
        filters.isLowShelf = shape == BandShape::lowShelf;
        filters.bandSelect.copyCoefficientsFrom (filters.shelfParts[filters.isLowShelf ? 0 : 3]);
    }
    else
    {
        const auto parts = bandPrototypes::flatTopParts (q);
        bilinearTransform (parts[0], fn, filters.internalRate, filters.flatTopParts[0], filters.flatTopCurve);
        for (size_t i = 1; i < 4; ++i)
            bilinearTransform (parts[i], fn, filters.internalRate, filters.flatTopParts[i], unusedCurve);
        filters.flatTopPrototype = parts[0];
        filters.flatTopFrequency = f;
        filters.flatTopQ = q;
        filters.bandSelect.copyCoefficientsFrom (filters.flatTopParts[0]);
    }

    // The exciter shapes what lies below the band: an octave below (even harmonics) and an
    // octave and a fifth below (odd harmonics), or everything under a low shelf.
    if (shape == BandShape::lowShelf)
    {
        const auto source = bandPrototypes::lowPass (shelfQ < dspConstants::inverseSqrt2 ? shelfQ : dspConstants::inverseSqrt2);
        for (auto& record : exciterFilters)
            setBilinearCoefficients (record, source, fn);
    }
    else
    {
        const auto source = bandPrototypes::bandPass (0.7);
        setBilinearCoefficients (exciterFilters[0], source, fn / 2.0);
        setBilinearCoefficients (exciterFilters[1], source, fn / 3.0);
    }

    curvesChanged = true;
    stereoLinkAmount = bandStereoLinkAmount (shape, f, q);
}

// The frequency in Hz of the design the running filters follow for the set's shape; 0 before the
// bell has been designed.
template <typename T>
double designedBandFrequency (const BandFilterSet<T>& filters) noexcept
{
    if (filters.shape == BandShape::bell)
        return filters.bellSection.a2 > 0.0 ? 1.0 / (dspConstants::twoPi * std::sqrt (filters.bellSection.a2)) : 0.0;
    if (filters.shape == BandShape::flatTop)
        return filters.flatTopFrequency;
    return filters.shelfFrequency;
}

// Tilts the detector signal by the chosen target slope, through 0 dB at 1 kHz: three sections
// at 100 Hz, 1 kHz and 10 kHz. Records kept keep their state.
template <typename T>
void designSlopeWeighting (BandFilterSet<T>& filters, int slopeIndex)
{
    if (filters.slopeWeighting.count != 3)
        filters.slopeWeighting.resize (3);

    const auto section = bandPrototypes::slopeSection (slopeWeightingRatio (slopeIndex));
    const double f0 = 1000.0 / filters.internalRate;
    const double frequencies[] = { f0 / 10.0, f0, f0 * 10.0 };
    for (int i = 0; i < 3; ++i)
        setBilinearCoefficients (filters.slopeWeighting[i], section,
                                 frequencies[i] < maxBandFraction ? frequencies[i] : maxBandFraction);
}
