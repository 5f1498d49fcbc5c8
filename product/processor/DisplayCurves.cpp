/*
 * Builds the dynamic display curve for each shaped band kind and packs both curves for the editor;
 * the header's templates choose among these functions by shape.
 */
#include "product/processor/DisplayCurves.h"

#include "dsp/BandFilterDesign.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace DisplayCurves
{
SectionList bell (const AnalogSection& b, double g)
{
    // Numerator and denominator swap: with B = b/a the section becomes a/(a + k·b). At g = 1, k =
    // 0 and the curve is flat; at g = 0.5, k = 1 and it is 1/(1 + B).
    const double k = 1.0 / g - 1.0;
    return { AnalogSection { b.a2, b.a1, b.a0, b.a2 + k * b.b2, b.a1 + k * b.b1, b.a0 + k * b.b0 } };
}

SectionList shelf (const FixedSectionList& prototype, double q, double frequency, bool lowShelf, double g)
{
    if (prototype.size() < 2)
        return prototype;

    // m³ = g, so the three numerator roots together carry the gain; g = 0.125 gives m = 0.5.
    const double m = std::pow (g, 1.0 / 3.0);
    auto curve = prototype;
    auto numerator = [] (AnalogSection& s, double b2, double b1, double b0)
    {
        s.b2 = b2;
        s.b1 = b1;
        s.b0 = b0;
    };
    if (lowShelf)
    {
        numerator (curve[0], 0.0, 1.0, m);
        numerator (curve[1], 1.0, m / q, m * m);
    }
    else
    {
        numerator (curve[0], 0.0, m, 1.0);
        numerator (curve[1], m * m, m / q, 1.0);
    }
    return scaleSectionsToFrequency (curve, dspConstants::twoPi * frequency);
}

SectionList flatTop (const FixedSectionList& prototype, double q, double frequency, double g)
{
    if (prototype.size() < 3)
        return prototype;

    const double m = std::pow (g, 1.0 / 3.0);
    const auto [p1, p2] = bandPrototypes::flatTopRoots (q, m);
    auto curve = prototype;
    auto numerator = [] (AnalogSection& s, double b1, double b0)
    {
        s.b2 = 1.0;
        s.b1 = b1;
        s.b0 = b0;
    };
    numerator (curve[0], m / q, 1.0);
    // std::norm is |p|², so each quadratic has the roots p and its conjugate.
    numerator (curve[1], -2.0 * p1.real(), std::norm (p1));
    numerator (curve[2], -2.0 * p2.real(), std::norm (p2));
    return scaleSectionsToFrequency (curve, dspConstants::twoPi * frequency);
}

juce::var toVar (const CurveCapture& capture)
{
    // Static curve first, then the dynamic one.
    juce::Array<juce::var> both;
    both.add (sectionsToVar (staticCurve (capture)));
    both.add (sectionsToVar (dynamicCurve (capture, capture.displayGain, capture.wideband, capture.outputGain)));
    return both;
}
} // namespace DisplayCurves
