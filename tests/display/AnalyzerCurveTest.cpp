#include "framework/display/AnalyzerCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double floorDb = AnalyzerCurve::floorDb;

// A spectrum record whose bins sit on the given frequencies, with the power of both channels.
std::vector<double> makeRecord (const std::vector<double>& frequencies, const std::vector<double>& leftPower,
                                const std::vector<double>& rightPower)
{
    const size_t m = frequencies.size();
    std::vector<double> record (frequencies);
    record.resize (5 * m, 0.0);
    for (size_t b = 0; b < m; ++b)
    {
        record[m + 4 * b] = std::sqrt (leftPower[b]);
        record[m + 4 * b + 2] = std::sqrt (rightPower[b]);
    }
    return record;
}

std::vector<double> makeRecord (const std::vector<double>& frequencies, const std::vector<double>& power)
{
    return makeRecord (frequencies, power, power);
}

double dbToPower (double db) { return std::pow (10.0, db / 10.0); }

// Puts the curve's displayed levels at the given ones: a first frame on the grid itself passes
// straight through the ballistics (the attack starts as a pass-through, the release at (1, 0, 0)).
void showLevels (AnalyzerCurve& curve, const std::vector<double>& levelsDb)
{
    std::vector<double> power (levelsDb.size());
    std::transform (levelsDb.begin(), levelsDb.end(), power.begin(),
                    [] (double db) { return db > floorDb ? dbToPower (db) : 0.0; });
    curve.addFrame (makeRecord (curve.getFrequencies(), power));
    curve.applyBallistics();
}

size_t nearestPoint (const AnalyzerCurve& curve, double hz)
{
    const auto& f = curve.getFrequencies();
    return (size_t) (std::min_element (f.begin(), f.end(),
                                       [hz] (double a, double b) { return std::abs (std::log (a / hz)) < std::abs (std::log (b / hz)); })
                     - f.begin());
}
} // namespace

TEST (AnalyzerCurve, GridIsLinearIn5HzStepsThenLogarithmicUpToTheRange)
{
    struct Case { double range; size_t points; double lastLinear; double firstLog; };
    for (const auto& c : { Case { 28800.0, 566, 570.0, 573.9 }, Case { 26460.0, 560, 575.0, 0.0 } })
    {
        SCOPED_TRACE (c.range);
        AnalyzerCurve curve;
        curve.setFrequencyRange (c.range);
        const auto& f = curve.getFrequencies();

        ASSERT_EQ (f.size(), c.points);
        EXPECT_EQ (f.front(), 5.0);
        const size_t linear = (size_t) (c.lastLinear / 5.0);
        EXPECT_EQ (f[linear - 1], c.lastLinear);
        EXPECT_GT (f[linear] - f[linear - 1], 0.0);
        if (c.firstLog > 0.0)
        {
            EXPECT_NEAR (f[linear], c.firstLog, 0.05);
        }
        // The last point is the range itself, up to rounding (28799.999999999985 in doubles).
        EXPECT_NEAR (f.back(), c.range, 1.0e-9 * c.range);
        EXPECT_TRUE (std::is_sorted (f.begin(), f.end(), std::less_equal<>()) && std::adjacent_find (f.begin(), f.end()) == f.end());

        // Each point represents the band between the geometric means of its neighbours.
        const auto& edges = curve.getBandEdges();
        EXPECT_DOUBLE_EQ (edges[10].first, std::sqrt (f[9] * f[10]));
        EXPECT_DOUBLE_EQ (edges[10].second, std::sqrt (f[10] * f[11]));
        EXPECT_DOUBLE_EQ (edges[0].first, f[0] * f[0] / std::sqrt (f[0] * f[1]));
        EXPECT_DOUBLE_EQ (curve.getPointWidths()[10], 0.5 * std::log (f[11] / f[9]));

        for (double level : curve.getGridLevels())
            ASSERT_EQ (level, floorDb);
    }
}

TEST (AnalyzerCurve, NonsenseRangesLeaveAnEmptyGridThatEveryOperationAccepts)
{
    for (double range : { 0.0, -5.0, 4.0, std::nan (""), HUGE_VAL })
    {
        AnalyzerCurve curve;
        curve.setFrequencyRange (range);
        EXPECT_TRUE (curve.getFrequencies().empty()) << range;
        curve.addFrame (makeRecord ({ 0.0, 5.0, 10.0 }, { 1.0, 1.0, 1.0 }));
        curve.applyBallistics();
        std::vector<double> out { 1.0 };
        curve.renderCurve (out);
        EXPECT_TRUE (out.empty());
    }
}

TEST (AnalyzerCurve, FrameOnTheGridIsCopiedPointForPointAndTheLevelRecordIsLeftOut)
{
    AnalyzerCurve curve;
    curve.setFrequencyRange (28800.0);
    const auto& grid = curve.getFrequencies();

    // Ten bins on the first grid points, then a level record at 0 Hz that is far louder.
    std::vector<double> freqs (grid.begin(), grid.begin() + 10), power (10);
    for (size_t b = 0; b < 10; ++b)
        power[b] = dbToPower (-10.0 * (double) b);
    freqs.push_back (0.0);
    power.push_back (1.0e6);

    curve.addFrame (makeRecord (freqs, power));
    const auto& levels = curve.getGridLevels();
    for (size_t k = 0; k < 10; ++k)
        EXPECT_NEAR (levels[k], -10.0 * (double) k, 1.0e-9) << k;
    for (size_t k = 10; k < levels.size(); ++k)
        ASSERT_EQ (levels[k], floorDb) << k;
}

TEST (AnalyzerCurve, DcBinAtZeroHertzIsMappedWithTheOthers)
{
    // Bins every 5 Hz from 0 Hz: the grid's 5 Hz point lies between the DC bin and the 5 Hz bin,
    // so a loud DC bin raises it and a silent one does not.
    std::vector<double> freqs;
    for (int b = 0; b <= 100; ++b)
        freqs.push_back (5.0 * b);

    auto levelAt5Hz = [&] (double dcPower) {
        AnalyzerCurve curve;
        curve.setFrequencyRange (28800.0);
        std::vector<double> power (freqs.size(), 0.0);
        power[0] = dcPower;
        curve.addFrame (makeRecord (freqs, power));
        return curve.getGridLevels()[0];
    };

    EXPECT_EQ (levelAt5Hz (0.0), floorDb);
    EXPECT_GT (levelAt5Hz (1.0), -20.0);
}

TEST (AnalyzerCurve, LouderChannelWinsAtEachBin)
{
    AnalyzerCurve curve;
    curve.setFrequencyRange (28800.0);
    const std::vector<double> freqs (curve.getFrequencies().begin(), curve.getFrequencies().begin() + 3);
    curve.addFrame (makeRecord (freqs, { 1.0, 0.0, 0.01 }, { 0.0, 0.1, 0.01 }));
    const auto& levels = curve.getGridLevels();
    EXPECT_NEAR (levels[0], 0.0, 1.0e-9);
    EXPECT_NEAR (levels[1], -10.0, 1.0e-9);
    EXPECT_NEAR (levels[2], -20.0, 1.0e-9);
}

TEST (AnalyzerCurve, FineBinsAreAveragedOverEachPointsBand)
{
    // Bins every 1 Hz with a flat power: every point of the grid that the bins cover shows that
    // power, whatever the width of its band; points above the last bin stay at the floor.
    std::vector<double> freqs, power;
    for (int b = 0; b <= 20000; ++b)
    {
        freqs.push_back (b);
        power.push_back (1.0e-3);
    }

    AnalyzerCurve curve;
    curve.setFrequencyRange (28800.0);
    curve.addFrame (makeRecord (freqs, power));
    const auto& f = curve.getFrequencies();
    const auto& edges = curve.getBandEdges();
    for (size_t k = 0; k < f.size(); ++k)
    {
        if (edges[k].second < 20000.0)
        {
            ASSERT_NEAR (curve.getGridLevels()[k], -30.0, 1.0e-9) << f[k];
        }
        else if (edges[k].first > 20000.0)
        {
            ASSERT_EQ (curve.getGridLevels()[k], floorDb) << f[k];
        }
    }
}

TEST (AnalyzerCurve, RisingLevelsTakeTheAttackAndSteadyOrFallingOnesTheRelease)
{
    AnalyzerCurve curve;
    curve.setFrequencyRange (28800.0);
    curve.setTimeConstants (100.0);
    const std::vector<double> grid = curve.getFrequencies();
    const std::vector<double> loud (grid.size(), 1.0), quiet (grid.size(), 1.0e-4);

    // Frames every 4 ticks: after ten of them the average interval is exactly 4.
    for (int frame = 0; frame < 11; ++frame)
    {
        curve.addFrame (makeRecord (grid, quiet));
        for (int t = 0; t < 4; ++t)
            curve.applyBallistics();
    }
    EXPECT_DOUBLE_EQ (curve.getAverageFrameInterval(), 4.0);
    const auto attack = AnalyzerCurve::onePole (0.732936 / 4.0);
    EXPECT_DOUBLE_EQ (curve.getAttackCoefficients().b0, attack.b0);
    EXPECT_DOUBLE_EQ (curve.getAttackCoefficients().a1, attack.a1);

    const auto release = AnalyzerCurve::onePole (0.24485375860291592 / 100.0);
    const size_t k = 200;

    // Rising: one attack step from the settled -40 dB towards 0 dB.
    const auto before = curve.getBallistics()[k];
    curve.addFrame (makeRecord (grid, loud));
    curve.applyBallistics();
    const double expectedRise = attack.b0 * 0.0 + attack.b1 * before.x1 + attack.a1 * before.y1;
    EXPECT_DOUBLE_EQ (curve.getBallistics()[k].y1, expectedRise);

    // Falling: the release, much slower.
    for (int t = 0; t < 400; ++t)
        curve.applyBallistics();
    const auto top = curve.getBallistics()[k];
    curve.addFrame (makeRecord (grid, quiet));
    curve.applyBallistics();
    EXPECT_DOUBLE_EQ (curve.getBallistics()[k].y1, release.b0 * -40.0 + release.b1 * top.x1 + release.a1 * top.y1);
    EXPECT_GT (curve.getBallistics()[k].y1, -1.0);
}

TEST (AnalyzerCurve, FrequentFramesMakeTheAttackPassLevelsStraightThrough)
{
    AnalyzerCurve curve;
    curve.setFrequencyRange (28800.0);
    const std::vector<double> grid = curve.getFrequencies();

    // One frame per tick: the average stays at 1, the cut-off above half the tick rate.
    for (int frame = 0; frame < 20; ++frame)
    {
        curve.applyBallistics();
        curve.addFrame (makeRecord (grid, std::vector<double> (grid.size(), 0.5)));
    }
    EXPECT_EQ (curve.getAttackCoefficients().b0, 1.0);
    EXPECT_EQ (curve.getAttackCoefficients().a1, 0.0);

    curve.addFrame (makeRecord (grid, std::vector<double> (grid.size(), 1.0)));
    curve.applyBallistics();
    EXPECT_NEAR (curve.getBallistics()[300].y1, 0.0, 1.0e-12);

    // The boundary: an average of 1.465872 ticks still gives a cut-off of exactly 0.5.
    EXPECT_EQ (AnalyzerCurve::onePole (0.732936 / 1.465872).b0, 1.0);
    EXPECT_LT (AnalyzerCurve::onePole (0.732936 / 1.47).b0, 1.0);
}

TEST (AnalyzerCurve, NewRangeRestartsEveryPointAtTheFloorButKeepsTheFrameTiming)
{
    AnalyzerCurve curve;
    curve.setFrequencyRange (28800.0);
    curve.setTimeConstants (100.0);
    const std::vector<double> grid = curve.getFrequencies();
    for (int frame = 0; frame < 5; ++frame)
    {
        curve.addFrame (makeRecord (grid, std::vector<double> (grid.size(), 1.0)));
        curve.applyBallistics();
        curve.applyBallistics();
    }
    const double interval = curve.getAverageFrameInterval();

    curve.setFrequencyRange (28800.0);
    curve.reset();
    for (const auto& s : curve.getBallistics())
    {
        ASSERT_NEAR (s.y1, floorDb, 1.0e-9);
        ASSERT_EQ (s.a1, curve.getReleaseCoefficients().a1);
    }
    EXPECT_EQ (curve.getAverageFrameInterval(), interval);
    EXPECT_EQ (curve.getTickCount(), 10);
}

TEST (AnalyzerCurve, SmoothingWindowWidthFollowsTheMode)
{
    constexpr double ln2 = 0.6931471805599453;
    struct Case { int mode; double width; };
    for (const auto& c : { Case { 1, ln2 }, Case { 2, ln2 / 3 }, Case { 4, ln2 / 12 }, Case { 5, std::log (1.0 + 132.7 / 1000.0) } })
    {
        SCOPED_TRACE (c.mode);
        AnalyzerCurve curve;
        curve.setSmoothingMode (c.mode);
        curve.setFrequencyRange (28800.0);
        const auto& f = curve.getFrequencies();

        // One loud point at 1 kHz on a silent curve spreads over the window on each side.
        const size_t spike = nearestPoint (curve, 1000.0);
        std::vector<double> levels (f.size(), floorDb);
        levels[spike] = 0.0;
        showLevels (curve, levels);

        std::vector<double> out;
        curve.renderCurve (out);
        ASSERT_EQ (out.size(), f.size());

        // Rounding leaves a residue far below the spike outside the window; -150 dB is clear of it.
        size_t lo = spike, hi = spike;
        while (lo > 0 && out[lo - 1] > -150.0)
            --lo;
        while (hi + 1 < out.size() && out[hi + 1] > -150.0)
            ++hi;

        // The window holds whole points, the spike's own band included: it reaches about one
        // point width less than its width to each side.
        const double step = curve.getPointWidths()[spike];
        EXPECT_NEAR (std::log (f[hi] / f[spike]), c.width - step, step);
        EXPECT_NEAR (std::log (f[spike] / f[lo]), c.width - step, step);

        // The power is spread, not made: the sum of power times band width is kept.
        double before = step, after = 0.0;
        for (size_t k = lo; k <= hi; ++k)
            after += dbToPower (out[k]) * curve.getPointWidths()[k];
        EXPECT_NEAR (after, before, 0.15 * before);
    }
}

TEST (AnalyzerCurve, ErbWindowBelow100HzIsTheWidthAt100Hz)
{
    AnalyzerCurve curve;
    curve.setFrequencyRange (28800.0);
    curve.setSmoothingMode (5);
    const auto& f = curve.getFrequencies();
    const auto& erb = curve.getErbWidths();
    const double at100 = std::log (1.0 + (24.7 + 10.8) / 100.0);
    EXPECT_DOUBLE_EQ (erb[nearestPoint (curve, 50.0)], at100);
    EXPECT_DOUBLE_EQ (erb.back(), std::log (1.0 + (24.7 + 1080.0) / 10000.0));
    EXPECT_NEAR (erb[nearestPoint (curve, 1000.0)], std::log (1.0 + (24.7 + 0.108 * f[nearestPoint (curve, 1000.0)]) / f[nearestPoint (curve, 1000.0)]), 1e-12);
}

TEST (AnalyzerCurve, PointsWiderThanTheWindowPassThroughAndRawModeChangesNothing)
{
    for (int mode : { 0, 4, 6 })
    {
        SCOPED_TRACE (mode);
        AnalyzerCurve curve;
        curve.setFrequencyRange (28800.0);
        curve.setSmoothingMode (mode);
        std::vector<double> levels (curve.getFrequencies().size());
        for (size_t k = 0; k < levels.size(); ++k)
            levels[k] = (k % 2 == 0) ? -20.0 : -60.0;
        showLevels (curve, levels);

        std::vector<double> out;
        curve.renderCurve (out);
        // The lowest linear points have bands far wider than 1/12 octave.
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR (out[k], levels[k], 1.0e-9) << k;
        if (mode != 4)
        {
            for (size_t k = 0; k < out.size(); ++k)
                ASSERT_NEAR (out[k], levels[k], 1.0e-9) << k;
        }
        else
        {
            EXPECT_GT (out[400], -60.0 + 10.0);
        }
    }
}

TEST (AnalyzerCurve, TiltCrossesZeroAtThePivotAndIsAddedOnlyAboveTheFloor)
{
    struct Case { double slope; double range; double lowDb; double highDb; };
    for (const auto& c : { Case { 3.0, 20000.0, -22.93, 12.97 }, Case { 4.5, 28800.0, -34.40, 21.82 } })
    {
        SCOPED_TRACE (c.slope);
        AnalyzerCurve curve;
        curve.setFrequencyRange (c.range);
        curve.setWeighting (0, c.slope, 1000.0);
        ASSERT_TRUE (curve.isWeightingEnabled());
        EXPECT_NEAR (curve.getWeighting().front(), c.lowDb, 0.005);
        EXPECT_NEAR (curve.getWeighting().back(), c.highDb, 0.005);
    }

    AnalyzerCurve curve;
    curve.setFrequencyRange (28800.0);
    curve.setWeighting (0, 3.0, 1000.0);
    std::vector<double> levels (curve.getFrequencies().size(), -50.0);
    levels[0] = floorDb;
    showLevels (curve, levels);
    std::vector<double> out;
    curve.renderCurve (out);
    EXPECT_EQ (out[0], floorDb);
    EXPECT_NEAR (out[1], -50.0 + 3.0 * std::log2 (10.0 / 1000.0), 1.0e-9);
    EXPECT_NEAR (out.back(), -50.0 + 3.0 * std::log2 (28800.0 / 1000.0), 1.0e-6);

    // Slope 0 switches the tilt off: levels come back unchanged.
    curve.setWeighting (0, 0.0, 1000.0);
    EXPECT_FALSE (curve.isWeightingEnabled());
    curve.renderCurve (out);
    EXPECT_NEAR (out.back(), -50.0, 1.0e-9);
}
