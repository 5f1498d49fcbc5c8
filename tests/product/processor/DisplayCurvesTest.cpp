// The dynamic curve is what the core applies: the bell inside its feedback loop, and the split
// shapes' four parts weighted by g, g^(2/3), g^(1/3) and 1 (mirrored for the high shelf).
#include "dsp/BandFilterDesign.h"
#include "product/processor/DisplayCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
using cd = std::complex<double>;

// The band is designed at an internal rate of 4 × 44100 = 176400 Hz. The frequency is passed
// normalised to that rate, so 1000 Hz becomes 1000 / 176400.
struct Design
{
    BandFilterSet<double> filters;
    std::array<BiquadSection<double>, 2> exciter;
    double link = 0.0;
    uint8_t changed = 0;

    Design (int32_t shape, double frequency, double bw, double shelfQ)
    {
        filters.internalRate = 4 * 44100.0;
        designBandFilters (filters, exciter, link, changed, shape, frequency / filters.internalRate, bw, shelfQ);
    }
};

// Each of the four parts is scaled to the band frequency in radians per second, evaluated at w and
// then summed with its weight. The result is the reference the dynamic curve must match.
cd weightedParts (const std::array<FixedSectionList, 4>& parts, const double weights[4], double frequency, double w)
{
    cd sum = 0.0;
    for (size_t i = 0; i < 4; ++i)
        sum += weights[i] * evaluateSectionCascade (scaleSectionsToFrequency (parts[i], 2 * M_PI * frequency), w);
    return sum;
}

const double gains[] = { 1.0, 0.9, 0.5, 0.125, 0.1258925411794167 /* -18 dB */ };
// Both 999 and 1000 Hz appear, so points on and just beside a band frequency are sampled.
const double grid[] = { 10.0, 57.0, 300.0, 999.0, 1000.0, 2345.0, 8000.0, 19000.0 };

TEST (DisplayCurves, SplitShapesEqualTheWeightedSumOfTheirParts)
{
    struct Case
    {
        int32_t shape;
        double frequency, bw, shelfQ;
    };
    const Case cases[] = { { BandShape::lowShelf, 145.0, 1.0, 0.4 },
                           { BandShape::lowShelf, 50.0, 1.0, 3.0 },
                           { BandShape::highShelf, 3000.0, 10.0, 0.4 },
                           { BandShape::highShelf, 7700.0, 1.0, 2.0 },
                           { BandShape::flatTop, 60.0, 1.0, 0.5 },
                           { BandShape::flatTop, 4000.0, 10.0, 0.5 },
                           { BandShape::flatTop, 15000.0, 100.0, 0.5 } };

    for (const auto& c : cases)
    {
        const Design d (c.shape, c.frequency, c.bw, c.shelfQ);
        const auto& f = d.filters;
        const bool flat = c.shape == BandShape::flatTop;
        // The Q is read back from the designed filters rather than taken from the case, so the
        // parts use what the design actually chose.
        const double q = flat ? f.flatTopQ : f.shelfQ;
        const auto parts = flat ? bandPrototypes::flatTopParts (q) : bandPrototypes::shelfParts (q);

        for (const double g : gains)
        {
            // With h the cube root of g, h·h is g^(2/3). For g = 0.125, h = 0.5, so the low
            // weights are {0.125, 0.25, 0.5, 1} and the high shelf uses them in reverse.
            const double h = std::cbrt (g);
            const double low[4] = { g, h * h, h, 1.0 };
            const double high[4] = { 1.0, h, h * h, g };
            // With wideband off and an output gain of 1, the curve holds only the gain-dependent
            // shape.
            const auto curve = DisplayCurves::dynamicCurve (f, g, false, 1.0);
            for (const double hz : grid)
            {
                const double w = 2 * M_PI * hz;
                const auto expected = weightedParts (parts, c.shape == BandShape::highShelf ? high : low, c.frequency, w);
                const auto actual = evaluateSectionCascade (curve, w);
                // The tolerance is relative when the expected magnitude is above 1 and absolute
                // below it.
                EXPECT_NEAR (std::abs (actual - expected), 0.0, 1e-9 * std::max (1.0, std::abs (expected)))
                    << "shape " << c.shape << " at " << c.frequency << " Hz, g " << g << ", " << hz << " Hz";
            }
        }
    }
}

TEST (DisplayCurves, BellIsTheFeedbackLoopAroundTheBandPass)
{
    const Design d (BandShape::bell, 1000.0, 10.0, 0.5);
    for (const double g : gains)
    {
        const auto curve = DisplayCurves::dynamicCurve (d.filters, g, false, 1.0);
        // The bell always collapses to a single section, whatever the gain.
        ASSERT_EQ (curve.size(), 1u);
        for (const double hz : grid)
        {
            const double w = 2 * M_PI * hz;
            const auto b = evaluateSectionCascade ({ d.filters.bellSection }, w);
            // The band-pass response b is weighted by 1/g − 1 in the loop. Where b is 0 the result
            // is 1, and where b is 1 the result is g; for g = 0.5 this is 1/(1 + b).
            const auto expected = 1.0 / (1.0 + (1.0 / g - 1.0) * b);
            EXPECT_NEAR (std::abs (evaluateSectionCascade (curve, w) - expected), 0.0, 1e-12) << g << " " << hz;
        }
        // At the centre the band-pass is 1, so the curve reaches g exactly there.
        EXPECT_NEAR (std::abs (evaluateSectionCascade (curve, 2 * M_PI * 1000.0)), g, 1e-12);
    }
}

TEST (DisplayCurves, UnityGainIsTheOutputGainEverywhereAndWidebandIsFlat)
{
    // 3.5 dB is an amplitude of about 1.496.
    const double outputGain = std::pow (10.0, 3.5 / 20.0);
    for (const int32_t shape : { BandShape::bell, BandShape::lowShelf, BandShape::highShelf, BandShape::flatTop })
    {
        const Design d (shape, 800.0, 4.0, 1.2);
        // At g = 1 every weight is 1 and the bell's loop term 1/g − 1 vanishes, so every shape
        // must come out flat at the output gain.
        const auto unity = DisplayCurves::dynamicCurve (d.filters, 1.0, false, outputGain);
        for (const double hz : grid)
            EXPECT_NEAR (std::abs (evaluateSectionCascade (unity, 2 * M_PI * hz) - outputGain), 0.0, 1e-12)
                << shape << " " << hz;

        // Wideband ignores the shape and returns one constant section: 0.25 times the output gain
        // over 1.
        const auto wide = DisplayCurves::dynamicCurve (d.filters, 0.25, true, outputGain);
        ASSERT_EQ (wide.size(), 1u);
        EXPECT_EQ (wide[0], (AnalogSection { 0.0, 0.0, 0.25 * outputGain, 0.0, 0.0, 1.0 }));
    }
}

TEST (DisplayCurves, StaticCurveIsTheMeasuredBand)
{
    const Design bell (BandShape::bell, 1000.0, 10.0, 0.5);
    // The static curve applies no gain: for a bell it is just the designed band-pass section.
    EXPECT_EQ (DisplayCurves::staticCurve (bell.filters), SectionList { bell.filters.bellSection });
    // The band-pass peaks at 0 dB on the band frequency.
    EXPECT_NEAR (std::abs (evaluateSectionCascade (DisplayCurves::staticCurve (bell.filters), 2 * M_PI * 1000.0) - 1.0), 0.0, 1e-12);

    const Design low (BandShape::lowShelf, 145.0, 1.0, 0.4);
    // For the shelves and the flat top, the static curve is the stored curve of that shape, taken
    // as a SectionList.
    EXPECT_EQ (DisplayCurves::staticCurve (low.filters), SectionList (low.filters.shelfLowCurve));
    const Design high (BandShape::highShelf, 3000.0, 1.0, 0.4);
    EXPECT_EQ (DisplayCurves::staticCurve (high.filters), SectionList (high.filters.shelfHighCurve));
    const Design flat (BandShape::flatTop, 60.0, 1.0, 0.4);
    EXPECT_EQ (DisplayCurves::staticCurve (flat.filters), SectionList (flat.filters.flatTopCurve));
}
} // namespace
