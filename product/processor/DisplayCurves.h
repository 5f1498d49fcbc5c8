#pragma once
// The two curves the editor draws for the band, in radians per second: the static curve is the
// band the detector measures, the dynamic curve the band filter's response at the display gain g,
// built so that it equals what the core applies (the bell inside its feedback loop, the split
// shapes' parts weighted by powers of g).
#include "dsp/BandFilterSet.h"

namespace DisplayCurves
{
/** What the two curves are built from: the band design's curve fields (named as in
    BandFilterSet, so the curve functions below take either) and the three numbers. Plain copies
    in fixed-capacity lists, so taking one never allocates and the audio thread may. */
struct CurveCapture
{
    int32_t shape = BandShape::bell;
    AnalogSection bellSection;
    FixedSectionList shelfLowCurve, shelfHighCurve, shelfPrototype;
    double shelfFrequency = 1000.0;
    double shelfQ = 1.0;
    uint8_t isLowShelf = true;
    FixedSectionList flatTopCurve, flatTopPrototype;
    double flatTopFrequency = 1000.0;
    double flatTopQ = 1.0;

    double displayGain = 1.0;
    bool wideband = false;
    double outputGain = 1.0;

    template <typename T>
    void take (const BandFilterSet<T>& filters, double g, bool isWideband, double output) noexcept
    {
        shape = filters.shape;
        bellSection = filters.bellSection;
        shelfLowCurve = filters.shelfLowCurve;
        shelfHighCurve = filters.shelfHighCurve;
        shelfPrototype = filters.shelfPrototype;
        shelfFrequency = filters.shelfFrequency;
        shelfQ = filters.shelfQ;
        isLowShelf = filters.isLowShelf;
        flatTopCurve = filters.flatTopCurve;
        flatTopPrototype = filters.flatTopPrototype;
        flatTopFrequency = filters.flatTopFrequency;
        flatTopQ = filters.flatTopQ;
        displayGain = g;
        wideband = isWideband;
        outputGain = output;
    }
};

/** The editor's form: an array of the static and the dynamic curve, each as sectionsToVar. */
juce::var toVar (const CurveCapture& capture);

/** 1 / (1 + (1/g − 1)·B) for the bell section B. */
SectionList bell (const AnalogSection& bellSection, double g);

/** The shelf at g: numerators (s + m)(s² + (m/Q)s + m²) for a low shelf, the mirror image for a
    high one, m = g^(1/3), over the prototype's denominators, moved to the shelf frequency. */
SectionList shelf (const FixedSectionList& prototype, double q, double frequency, bool lowShelf, double g);

/** The flat top at g: (u + m)(u² + m·u + m²) over the prototype's Butterworth denominators in
    u = Q·(s² + 1)/s, m = g^(1/3), moved to the flat-top frequency. */
SectionList flatTop (const FixedSectionList& prototype, double q, double frequency, double g);

// Filters: a BandFilterSet or a CurveCapture.
template <typename Filters>
SectionList staticCurve (const Filters& filters)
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
template <typename Filters>
SectionList dynamicCurve (const Filters& filters, double g, bool wideband, double outputGain)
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
