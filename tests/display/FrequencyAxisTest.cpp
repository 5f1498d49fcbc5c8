// The display's frequency axis: where a frequency lands and which frequency a position reads.
// The product's display spans 4 Hz to 1.2 times the Nyquist frequency, 28.8 kHz at 48 kHz.
#include "framework/display/FrequencyAxis.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace frequencyAxis;

namespace
{
constexpr double fMin = 4.0, fMax = 28800.0, width = 1280.0;
}

// The grid lines, ruler ticks and band edges fall on these columns of a 1280-pixel display at
// 48 kHz: the pictures depend on them to the pixel.
TEST (FrequencyAxis, ColumnsOfTheProductsDisplayAt48kHz)
{
    struct Case
    {
        double hz;
        double column;
    };
    for (const auto c : { Case { 10.0, 132.0 }, Case { 100.0, 463.0 }, Case { 1000.0, 795.0 }, Case { 10000.0, 1127.0 },
                          Case { 20000.0, 1227.0 } })
        EXPECT_EQ (std::trunc (xForFrequency (c.hz, fMin, fMax, width)), c.column) << c.hz;

    EXPECT_EQ (xForFrequency (fMin, fMin, fMax, width), 0.0);
    EXPECT_NEAR (xForFrequency (fMax, fMin, fMax, width), width, 1.0e-9);
    // Single precision, as the band highlight uses it, lands within a thousandth of a pixel.
    EXPECT_NEAR (xForFrequency (1000.0f, 4.0f, 28800.0f, 1280.0f), xForFrequency (1000.0, fMin, fMax, width), 1.0e-3);
}

// Logarithmic: every decade, and every octave, takes the same width wherever it lies.
TEST (FrequencyAxis, EqualRatiosTakeEqualWidths)
{
    const double decade = width * std::log (10.0) / std::log (fMax / fMin);
    for (const double hz : { 10.0, 100.0, 1000.0 })
        EXPECT_NEAR (xForFrequency (10.0 * hz, fMin, fMax, width) - xForFrequency (hz, fMin, fMax, width), decade, 1.0e-9) << hz;
    EXPECT_NEAR (xForFrequency (80.0, fMin, fMax, width) - xForFrequency (40.0, fMin, fMax, width),
                 xForFrequency (16000.0, fMin, fMax, width) - xForFrequency (8000.0, fMin, fMax, width), 1.0e-9);
}

// The pointer's read-out: the ends of the axis outside it, the geometric mean in the middle, and
// the inverse of the placement everywhere between.
TEST (FrequencyAxis, FrequencyAtAFractionOfTheWidth)
{
    EXPECT_EQ (frequencyAtFraction (-0.25f, 4.0f, 28800.0f), 4.0f);
    EXPECT_EQ (frequencyAtFraction (0.0f, 4.0f, 28800.0f), 4.0f);
    EXPECT_EQ (frequencyAtFraction (1.0f, 4.0f, 28800.0f), 28800.0f);
    EXPECT_EQ (frequencyAtFraction (3.0f, 4.0f, 28800.0f), 28800.0f);
    EXPECT_NEAR (frequencyAtFraction (0.5, fMin, fMax), std::sqrt (fMin * fMax), 1.0e-9);

    for (const double hz : { 5.0, 63.0, 440.0, 4000.0, 19000.0 })
    {
        const double t = xForFrequency (hz, fMin, fMax, width) / width;
        EXPECT_NEAR (frequencyAtFraction (t, fMin, fMax), hz, hz * 1.0e-12) << hz;
        EXPECT_NEAR (frequencyAtFraction ((float) t, 4.0f, 28800.0f), hz, hz * 1.0e-5) << hz;
    }
}
