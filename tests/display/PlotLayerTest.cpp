/*
 * Tests how a PlotLayer turns a frequency and level curve into one pixel value per column, tells
 * its listeners, and stores mask settings. The fixture builds a 1000 by 300 layer in OpenGL mode
 * with a range of -30 to 30 dB over 20 Hz to 20 kHz, with a counting listener attached. setCurve
 * passes a curve through setData, and levels() turns the pixel values back into dB so each test
 * can check results in the curve's own units. The tests cover column count, scaling with offset
 * and centring, peaks caught between columns, the monotone Hermite interpolation in CurveTable,
 * refused input, mask limits and a listener removed while it is being called.
 */
#include "framework/display/PlotLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// Counts pixel and mask notifications; onPixels lets a test run code from inside the pixel
// callback, as the self-removal test does.
struct CountingListener : PlotLayer::Listener
{
    int pixels = 0, masks = 0;
    std::function<void()> onPixels;
    void pixelValuesChanged (PlotLayer*) override
    {
        ++pixels;
        if (onPixels)
            onPixels();
    }
    void highlightedAreaChanged (PlotLayer*) override {}
    void maskChanged (PlotLayer*) override { ++masks; }
};

// A layer as the display configures it: not centred, inverted, 20 Hz to 20 kHz over its width.
struct LayerFixture : ::testing::Test
{
    // Declared first so the JUCE GUI initialiser is built before the layer and destroyed after it,
    // since members are built in declaration order and destroyed in reverse.
    juce::ScopedJuceInitialiser_GUI juce;
    PlotLayer layer;
    CountingListener listener;

    LayerFixture()
    {
        layer.setOpenGLMode (true, nullptr);
        layer.addListener (&listener);
        layer.setCentred (false);
        layer.setBounds (0, 0, 1000, 300);
        // 60 dB over 300 pixels gives 5 pixels per dB; the frequency axis runs on a log scale from
        // 20 Hz at the left edge to 20 kHz at the right.
        layer.setRange (-30.0f, 30.0f, 20.0f, 20000.0f);
    }

    void setCurve (const std::vector<double>& f, const std::vector<double>& v)
    {
        layer.setData (f.data(), v.data(), (int) f.size());
    }

    // Column levels in dB again (offset 0, not centred, inverted).
    std::vector<double> levels() const
    {
        std::vector<double> out;
        // With this fixture, 300 / 60 = 5. Pixels are negative for positive levels because the
        // layer is inverted, so a pixel of -150 reads back as 150 / 5 = 30 dB.
        const double pixelsPerDb = layer.getHeight() / (layer.getYMax() - layer.getYMin());
        for (float p : layer.getPixelValues())
            out.push_back (-p / pixelsPerDb);
        return out;
    }

    double columnOf (double hz) const
    {
        // Gives a fractional column on the log axis: 20 Hz maps to 0 and 20 kHz to the column
        // count, so with 1000 columns the geometric mean, about 632 Hz, maps to 500.
        return (std::log (hz) - layer.getLogFMin()) * layer.getPixelValues().size() / (layer.getLogFMax() - layer.getLogFMin());
    }
};

// Returns n frequencies with equal ratios between neighbours; the exponent i / (n - 1) runs from 0
// to 1, so the first point is exactly from and the last is to.
std::vector<double> logSpaced (double from, double to, int n)
{
    std::vector<double> f;
    for (int i = 0; i < n; ++i)
        f.push_back (from * std::pow (to / from, i / (n - 1.0)));
    return f;
}
} // namespace

// With no data, update gives no pixel values and no pixel notification, yet setMask still stores
// its values and notifies once. The fourth and eighth arguments come back as fadeBottom and
// marginBottom.
TEST_F (LayerFixture, WithoutDataThereAreNoValuesAndNoNotificationButTheMaskIsStillTaken)
{
    layer.setRange (-10.0f, 10.0f, 10.0f, 10000.0f);
    layer.update (false);
    layer.setMask (5, 6, 7, 8, 1, 2, 3, 4);

    EXPECT_TRUE (layer.getPixelValues().empty());
    EXPECT_EQ (listener.pixels, 0);
    EXPECT_EQ (listener.masks, 1);
    EXPECT_EQ (layer.getMask().fadeBottom, 8);
    EXPECT_EQ (layer.getMask().marginBottom, 4);
}

// The level equals the log of the frequency, so each column's value shows which frequency it
// samples. At a width of 1500, OpenGL mode gives 1024 columns whose ends still read 20 Hz and 20
// kHz, so the whole range is resampled rather than cropped. Leaving OpenGL mode gives one column
// per pixel.
TEST_F (LayerFixture, OpenGLModeCapsTheColumnsAt1024AcrossTheWholeRange)
{
    const auto f = logSpaced (10.0, 30000.0, 200);
    std::vector<double> v (f.size());
    for (size_t i = 0; i < f.size(); ++i)
        v[i] = std::log (f[i]); // rising with log frequency

    layer.setBounds (0, 0, 1500, 300);
    setCurve (f, v);
    ASSERT_EQ (layer.getPixelValues().size(), 1024u);
    const auto l = levels();
    EXPECT_NEAR (l.front(), std::log (20.0), 0.05);
    EXPECT_NEAR (l.back(), std::log (20000.0), 0.05);

    layer.setOpenGLMode (false, nullptr);
    layer.update (false);
    EXPECT_EQ (layer.getPixelValues().size(), 1500u);
}

// Column 500 reads a flat curve. 0 dB gives 0 pixels and 30 dB gives -150 at 5 pixels per dB. An
// offset of -10 makes 20 dB, which is -100. Centred counts from 150 down, giving -(150 - 100) =
// -50.
TEST_F (LayerFixture, LevelsBecomePixelsFromTheRangeOffsetAndFlags)
{
    setCurve ({ 10.0, 30000.0 }, { 0.0, 0.0 });
    EXPECT_FLOAT_EQ (layer.getPixelValues()[500], 0.0f);

    setCurve ({ 10.0, 30000.0 }, { 30.0, 30.0 });
    EXPECT_FLOAT_EQ (layer.getPixelValues()[500], -300.0f * 30.0f / 60.0f);

    layer.setOffset (-10.0f);
    layer.update (false);
    EXPECT_FLOAT_EQ (layer.getPixelValues()[500], -100.0f);

    // Centred: counted downwards from half the height, then negated.
    layer.setCentred (true);
    layer.update (false);
    EXPECT_FLOAT_EQ (layer.getPixelValues()[500], -(150.0f - 100.0f));
}

// Setting the same data again still regenerates the columns, and each setData notifies exactly
// once, so two calls make a count of 2.
TEST_F (LayerFixture, RepeatedValuesStillRegenerateAndNotifyOnce)
{
    const auto f = logSpaced (10.0, 30000.0, 50);
    const std::vector<double> v (f.size(), -3.0);
    setCurve (f, v);
    EXPECT_EQ (listener.pixels, 1);
    setCurve (f, v);
    EXPECT_EQ (listener.pixels, 2);
}

// The peak sits at column 500.3 on the log axis, inside column 500's window of 499.6 to 500.4 and
// outside 501's window, which starts at 500.6. Column 500 must show the full +20 dB, its
// neighbours less, and column 494 stays near the -20 dB floor.
TEST_F (LayerFixture, NarrowPeakBetweenColumnsShowsAtFullLevelInTheColumnWhoseWindowHoldsIt)
{
    // A coarse curve at -20 dB with one point at +20 dB, 0.3 column right of a column's centre:
    // inside that column's window (0.4 column to each side), outside its neighbour's.
    const double columnsPerLogUnit = 1000.0 / (std::log (20000.0) - std::log (20.0));
    const int column = 500;
    const double peakHz = std::exp (std::log (20.0) + (column + 0.3) / columnsPerLogUnit);

    std::vector<double> f = logSpaced (10.0, 30000.0, 300), v;
    f.push_back (peakHz);
    // The frequencies must ascend; the refusal test below shows a grid with two points swapped is
    // rejected.
    std::sort (f.begin(), f.end());
    for (double hz : f)
        v.push_back (hz == peakHz ? 20.0 : -20.0);
    setCurve (f, v);

    const auto l = levels();
    EXPECT_NEAR (l[column], 20.0, 1.0e-3);
    EXPECT_LT (l[column + 1], 20.0 - 0.01);
    EXPECT_LT (l[column - 1], 20.0 - 0.01);
    EXPECT_LT (l[column - 6], -19.0);
}

// A jump from 0 to 10 dB between two points must stay within 0 to 10 in every column, so the
// interpolation adds no ringing at the step.
TEST_F (LayerFixture, CurveThroughAStepNeverOvershootsEitherLevel)
{
    const auto f = logSpaced (10.0, 30000.0, 12);
    const std::vector<double> v { 0, 0, 0, 0, 0, 10, 10, 10, 10, 10, 10, 10 };
    setCurve (f, v);
    for (double level : levels())
        ASSERT_TRUE (level >= -1.0e-3 && level <= 10.0 + 1.0e-3) << level;
}

// The secants run +4, +6, -7, -0.1. At index 2 they change sign, so the slope there is 0, and
// slope[0] takes the first secant, (4 - 0) / 1 = 4. hermite takes a segment index and an absolute
// x. Every segment must stay between its end values and pass through them.
TEST (CurveTable, SlopeIsZeroWhereTheSecantsChangeSignAndTheCubicStaysBetweenPoints)
{
    CurveTable table;
    table.resize (5);
    table.x = { 0.0, 1.0, 2.0, 3.0, 4.0 };
    table.y = { 0.0, 4.0, 10.0, 3.0, 2.9 };
    table.computeSlopes();
    EXPECT_EQ (table.slope[2], 0.0);
    EXPECT_EQ (table.slope[0], 4.0);

    for (int s = 0; s < 4; ++s)
        for (double t = s; t <= s + 1; t += 0.01)
        {
            const double y = table.hermite (s, t);
            ASSERT_GE (y, std::min (table.y[(size_t) s], table.y[(size_t) s + 1]) - 1.0e-9) << t;
            ASSERT_LE (y, std::max (table.y[(size_t) s], table.y[(size_t) s + 1]) + 1.0e-9) << t;
        }
    EXPECT_DOUBLE_EQ (table.hermite (1, 1.0), 4.0);
    EXPECT_DOUBLE_EQ (table.hermite (1, 2.0), 10.0);
}

// The curve ends at 1000 Hz. A column at 500 Hz shows the curve's 5 dB, while columns at 2 kHz and
// the last column show -30 dB, the bottom of the range.
TEST_F (LayerFixture, ColumnsPastTheLastPointShowTheBottomOfTheRange)
{
    setCurve ({ 10.0, 100.0, 1000.0 }, { 5.0, 5.0, 5.0 });
    const auto l = levels();
    EXPECT_NEAR (l[(size_t) columnOf (500.0)], 5.0, 1.0e-4);
    EXPECT_NEAR (l[(size_t) columnOf (2000.0)], -30.0, 1.0e-4);
    EXPECT_NEAR (l.back(), -30.0, 1.0e-4);
}

// Each refused input leaves the listener count, the pixels and the stored table unchanged. The
// inputs are values of 200000, -250000, NaN and 1e6, the last on the current grid, plus a
// frequency of 2e7 Hz and a grid with two points swapped. The table's x holds the natural log of
// each frequency.
TEST_F (LayerFixture, RefusedValuesKeepTheOldCurveAndTheOldGrid)
{
    const auto gridA = logSpaced (10.0, 30000.0, 40);
    const auto gridB = logSpaced (20.0, 20000.0, 60);
    setCurve (gridA, std::vector<double> (gridA.size(), -6.0));
    const auto before = layer.getPixelValues();
    const int notifications = listener.pixels;

    struct Case { std::vector<double> f; double badValue; };
    for (const auto& c : { Case { gridB, 200000.0 }, Case { gridB, -250000.0 }, Case { gridB, std::nan ("") },
                           Case { gridA, 1.0e6 } })
    {
        std::vector<double> v (c.f.size(), 1.0);
        v[7] = c.badValue;
        setCurve (c.f, v);
    }
    auto badGrid = gridB;
    badGrid[3] = 2.0e7;
    setCurve (badGrid, std::vector<double> (badGrid.size(), 1.0));
    badGrid = gridB;
    std::swap (badGrid[3], badGrid[4]);
    setCurve (badGrid, std::vector<double> (badGrid.size(), 1.0));

    EXPECT_EQ (listener.pixels, notifications);
    EXPECT_EQ (layer.getPixelValues(), before);
    ASSERT_EQ (layer.getTable().size(), (int) gridA.size());
    EXPECT_DOUBLE_EQ (layer.getTable().x[5], std::log (gridA[5]));

    // Regenerating now draws the old values on the old grid, not on the refused one.
    layer.update (false);
    EXPECT_EQ (layer.getPixelValues(), before);

    // Accepted values take their grid with them.
    setCurve (gridB, std::vector<double> (gridB.size(), 3.0));
    EXPECT_DOUBLE_EQ (layer.getTable().x[5], std::log (gridB[5]));
}

// The same three values moved down a decade put the peak near 100 Hz, and columns past 1000 Hz now
// show the bottom of the range. The peak gets a looser tolerance because its column is rounded.
TEST_F (LayerFixture, SamePointsOnANewGridAreResampledOnTheNewGrid)
{
    const std::vector<double> v { -20.0, 20.0, -20.0 };
    setCurve ({ 100.0, 1000.0, 10000.0 }, v);
    setCurve ({ 10.0, 100.0, 1000.0 }, v);
    const auto l = levels();
    EXPECT_NEAR (l[(size_t) std::lround (columnOf (100.0))], 20.0, 0.5);
    EXPECT_NEAR (l[(size_t) std::lround (columnOf (2000.0))], -30.0, 1.0e-4);
}

// A single point gives no segment to draw, so all 1000 columns show the bottom of the range.
TEST_F (LayerFixture, SinglePointCurveShowsTheBottomOfTheRangeWithoutReadingOutside)
{
    setCurve ({ 1000.0 }, { 6.0 });
    ASSERT_EQ (layer.getPixelValues().size(), 1000u);
    for (double level : levels())
        ASSERT_NEAR (level, -30.0, 1.0e-4);
}

// A negative fade becomes 0. Left and right margins that together exceed the width become equal
// shares: 600/600 turn into 400/400 and 1000/1 into 500/500, while 300/200 stay as given. Setting
// the same mask twice notifies only once.
TEST_F (LayerFixture, MaskFadesAreRaisedToZeroAndOversizedMarginsShared)
{
    struct Case { int fadeLeft, marginLeft, marginRight, expectFade, expectLeft, expectRight; };
    for (const auto& c : { Case { -5, 600, 600, 0, 400, 400 }, Case { 7, 300, 200, 7, 300, 200 }, Case { 0, 1000, 1, 0, 500, 500 } })
    {
        layer.setMask (c.fadeLeft, 1, 2, 3, c.marginLeft, c.marginRight, 4, 5);
        const auto m = layer.getMask();
        EXPECT_EQ (m.fadeLeft, c.expectFade);
        EXPECT_EQ (m.marginLeft, c.expectLeft);
        EXPECT_EQ (m.marginRight, c.expectRight);
        EXPECT_EQ (m.marginTop, 4);
        EXPECT_EQ (m.marginBottom, 5);
    }
    const int masks = listener.masks;
    layer.setMask (7, 1, 2, 3, 300, 200, 4, 5);
    layer.setMask (7, 1, 2, 3, 300, 200, 4, 5);
    EXPECT_EQ (listener.masks, masks + 1);
}

// The second listener removes itself during its first callback, so it counts one call. The
// fixture's listener still gets both, so a removal during notification skips no other listener.
TEST_F (LayerFixture, ListenerMayRemoveItselfWhileBeingCalled)
{
    CountingListener second;
    layer.addListener (&second);
    second.onPixels = [&] { layer.removeListener (&second); };
    setCurve ({ 10.0, 30000.0 }, { 1.0, 2.0 });
    setCurve ({ 10.0, 30000.0 }, { 1.0, 3.0 });
    EXPECT_EQ (second.pixels, 1);
    EXPECT_EQ (listener.pixels, 2);
}

// Alpha is 0 whenever the layer is off, 1 when it is on, and 0.4 when it is on and dimmed.
TEST (PlotLayerAlpha, OffIsInvisibleWhateverDimmedSays)
{
    juce::ScopedJuceInitialiser_GUI juce;
    PlotLayer layer;
    struct Case { bool on, dimmed; float alpha; };
    for (const auto& c : { Case { false, false, 0.0f }, Case { false, true, 0.0f }, Case { true, false, 1.0f }, Case { true, true, 0.4f } })
    {
        layer.on = c.on;
        layer.setDimmed (c.dimmed);
        EXPECT_EQ (layer.getAlpha(), c.alpha);
    }
}
