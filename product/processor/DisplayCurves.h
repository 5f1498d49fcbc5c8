#pragma once
// The two curves the editor draws for the band, in radians per second: the static curve is the
// band the detector measures, the dynamic curve the band filter's response at the display gain g,
// built so that it equals what the core applies (the bell inside its feedback loop, the split
// shapes' parts weighted by powers of g).
#include "dsp/BandFilterSet.h"

namespace DisplayCurves
{
/** 1 / (1 + (1/g − 1)·B) for the bell section B. */
SectionList bell (const AnalogSection& bellSection, double g);

/** The shelf at g: numerators (s + m)(s² + (m/Q)s + m²) for a low shelf, the mirror image for a
    high one, m = g^(1/3), over the prototype's denominators, moved to the shelf frequency. */
SectionList shelf (const FixedSectionList& prototype, double q, double frequency, bool lowShelf, double g);

/** The flat top at g: (u + m)(u² + m·u + m²) over the prototype's Butterworth denominators in
    u = Q·(s² + 1)/s, m = g^(1/3), moved to the flat-top frequency. */
SectionList flatTop (const FixedSectionList& prototype, double q, double frequency, double g);

template <typename T>
SectionList staticCurve (const BandFilterSet<T>& filters)
{
    switch (filters.shape)
    {
        case BandShape::lowShelf:
        case BandShape::highShelf:
            return filters.isLowShelf ? filters.shelfLowCurve : filters.shelfHighCurve;
        case BandShape::flatTop:
            return filters.flatTopCurve;
        default:
            return { filters.bellSection };
    }
}

/** The curve at display gain g; a wideband modulation is the flat gain g. The output gain scales
    the first section's numerator. */
template <typename T>
SectionList dynamicCurve (const BandFilterSet<T>& filters, double g, bool wideband, double outputGain)
{
    SectionList curve;
    if (wideband)
        curve = { AnalogSection { 0.0, 0.0, g, 0.0, 0.0, 1.0 } };
    else if (filters.shape == BandShape::lowShelf || filters.shape == BandShape::highShelf)
        curve = shelf (filters.shelfPrototype, filters.shelfQ, filters.shelfFrequency, filters.isLowShelf, g);
    else if (filters.shape == BandShape::flatTop)
        curve = flatTop (filters.flatTopPrototype, filters.flatTopQ, filters.flatTopFrequency, g);
    else
        curve = bell (filters.bellSection, g);

    if (! curve.empty())
    {
        curve.front().b2 *= outputGain;
        curve.front().b1 *= outputGain;
        curve.front().b0 *= outputGain;
    }
    return curve;
}
} // namespace DisplayCurves
