/*
 * Turns spectrum frames into a dB curve on a grid built by setFrequencyRange, which also resets
 * every per-point state. addFrame reduces a record to per-bin power, averages it over each grid
 * point's band into gridPower, converts that to gridLevelDb and retunes the attack from the
 * measured frame interval. applyBallistics, called once per tick, filters gridLevelDb into each
 * point's state and advances tickCount, which addFrame reads to measure intervals. renderCurve
 * reads the filter outputs, optionally smooths them in the power domain, then adds the tilt.
 */
#include "framework/display/AnalyzerCurve.h"

#include "dsp/EquivalentRectangularBandwidth.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double ln2 = 0.6931471805599453;
constexpr size_t gridReserve = 1024;
constexpr double gridBottomHz = 4.0;
constexpr double linearStepHz = 5.0;

// 1 / (2π · 0.65 s): the release cut-off in cycles per second.
constexpr double releaseCyclesPerSecond = 0.24485375860291592;
// ln 100 / 2π: the attack cut-off in cycles per frame.
constexpr double attackCyclesPerFrame = 0.732936;
constexpr double longestFrameInterval = 100.0;

double powerToDb (double power) noexcept
{
    // Zero and negative powers also land on the floor, so log10 never sees them.
    return power >= AnalyzerCurve::powerThreshold ? 10.0 * std::log10 (power) : AnalyzerCurve::floorDb;
}
} // namespace

AnalyzerCurve::AnalyzerCurve() = default;

// Bilinear one-pole low-pass with unity gain at DC. Example: 0.25 cycles per tick gives k = 1, so
// b0 = b1 = 0.5 and a1 = 0.
AnalyzerCurve::BallisticsState AnalyzerCurve::onePole (double cyclesPerTick) noexcept
{
    BallisticsState c;
    // At 0.5 the tangent is infinite and above it turns negative, so the default pass-through
    // coefficients are kept.
    if (cyclesPerTick < 0.5)
    {
        const double k = 1.0 / std::tan (pi * cyclesPerTick);
        c.b0 = c.b1 = 1.0 / (k + 1.0);
        c.a1 = (k - 1.0) / (k + 1.0);
    }
    return c;
}

void AnalyzerCurve::setFrequencyRange (double maxFrequency)
{
    frequencies.clear();
    frequencies.reserve (gridReserve);

    if (std::isfinite (maxFrequency) && maxFrequency > gridBottomHz)
    {
        const double logSpan = std::log (maxFrequency) - std::log (gridBottomHz);
        const double logStep = logSpan / 1024.0;

        // Linear 5 Hz steps while they are coarser than the logarithmic step.
        for (int k = 1;; ++k)
        {
            // Stops before passing maxFrequency, or once the ratio (k + 1) / k is no coarser than
            // a logarithmic step. With maxFrequency 20000, logStep is about 0.0083 and k stops at
            // 120, so the linear points run from 5 to 595 Hz.
            if (linearStepHz * (k + 1) > maxFrequency || std::log (1.0 + 1.0 / k) <= logStep)
                break;
            frequencies.push_back (linearStepHz * k);
        }

        // The divisor is 1023 here, so that the last point is maxFrequency itself.
        const int first = frequencies.empty()
                              ? 0
                              : (int) std::ceil ((std::log (frequencies.back()) - std::log (gridBottomHz)) / logStep);
        for (int i = first; i <= 1023; ++i)
            frequencies.push_back (gridBottomHz * std::exp (i * logSpan / 1023.0));
    }

    const size_t m = frequencies.size();
    bandEdges.resize (m);
    pointWidths.resize (m);

    for (size_t i = 0; i < m; ++i)
    {
        const double f = frequencies[i];
        double prev = f, next = f;
        if (i > 0)
            prev = frequencies[i - 1];
        if (i + 1 < m)
            next = frequencies[i + 1];
        // An end point takes a mirrored neighbour (prev = f² / next) so that it sits at the
        // geometric centre of its band.
        if (i == 0 && m > 1)
            prev = f * f / next;
        if (i + 1 == m && m > 1)
            next = f * f / prev;

        // Edges are geometric means with the neighbours, and the width is the band's width in
        // natural log. A single point gets prev = next = f, so its band and width are zero.
        bandEdges[i] = { std::sqrt (prev * f), std::sqrt (f * next) };
        pointWidths[i] = 0.5 * std::log (next / prev);
    }

    erbWidths.resize (m);
    binPower.reserve (m);
    gridPower.assign (m, 0.0);
    gridLevelDb.assign (m, floorDb);
    smoothingPower.resize (m);
    smoothingPassOut.resize (m);

    // Each point starts settled at the floor, so floor input leaves it there.
    BallisticsState floorState = releaseCoefficients;
    floorState.x1 = floorDb;
    floorState.y1 = releaseCoefficients.steadyOutput (floorDb);
    ballistics.assign (m, floorState);

    computeWeighting();

    // ERB widths depend on the grid; they are rebuilt now only in mode 5, otherwise when smoothing
    // mode 5 is chosen or rendered.
    erbWidthsStale = true;
    if (smoothingMode == 5)
        updateErbWidths();
}

void AnalyzerCurve::reset()
{
    // setFrequencyRange has already put every point at the floor.
}

void AnalyzerCurve::setWeighting (int mode, double slopeDbPerOctave, double pivotHz)
{
    if (mode == weightingMode && slopeDbPerOctave == weightingSlope && pivotHz == weightingPivot)
        return;

    weightingMode = mode;
    weightingSlope = slopeDbPerOctave;
    weightingPivot = pivotHz;
    weightingEnabled = slopeDbPerOctave != 0.0;

    // A zero slope leaves weightingDb as it was; renderCurve does not apply it then.
    if (weightingEnabled)
        computeWeighting();
}

void AnalyzerCurve::computeWeighting()
{
    weightingDb.resize (frequencies.size());

    if (weightingMode != 0)
    {
        // No other tilt shape exists; an unknown mode tilts nothing.
        std::fill (weightingDb.begin(), weightingDb.end(), 0.0);
        return;
    }

    const double logPivot = std::log (weightingPivot);
    for (size_t k = 0; k < frequencies.size(); ++k)
        weightingDb[k] = (std::log (frequencies[k]) - logPivot) * weightingSlope / ln2;
}

void AnalyzerCurve::setTimeConstants (double ticksPerSecond)
{
    // The negated form also turns away NaN.
    if (! (ticksPerSecond > 0.0 && std::isfinite (ticksPerSecond)))
        return;

    releaseCoefficients = onePole (releaseCyclesPerSecond / ticksPerSecond);
    // Only the coefficients change; each point keeps its x1 and y1.
    for (auto& state : ballistics)
        state.setCoefficients (releaseCoefficients);
}

void AnalyzerCurve::setSmoothingMode (int mode)
{
    smoothingMode = mode;
    if (mode == 5 && erbWidthsStale)
        updateErbWidths();
}

void AnalyzerCurve::updateErbWidths()
{
    erbWidths.resize (frequencies.size());
    for (size_t k = 0; k < frequencies.size(); ++k)
    {
        const double g = erb::judgedFrequency (frequencies[k]);
        // Stored as a natural-log width, the same unit as pointWidths, so smoothingPass can
        // compare the two.
        erbWidths[k] = std::log (1.0 + erb::bandwidthHz (g) / g);
    }
    erbWidthsStale = false;
}

void AnalyzerCurve::addFrame (const std::vector<double>& record)
{
    if (record.empty())
        return;

    // The record holds bins frequencies followed by 4 doubles per bin, so a size of 10 gives 2
    // bins. A size under 5 gives 0 bins, and mapOntoGrid then returns early.
    const size_t bins = record.size() / 5;
    size_t usable = bins;
    if (record.size() >= 5 && record[bins - 1] == 0.0)
        usable = bins - 1;

    // The louder channel's power: the two channels are not averaged.
    binPower.resize (usable);
    const double* data = record.data() + bins;
    for (size_t b = 0; b < usable; ++b)
    {
        const double* v = data + 4 * b;
        binPower[b] = std::max (v[0] * v[0] + v[1] * v[1], v[2] * v[2] + v[3] * v[3]);
    }

    // The first bins entries of the record are the frequencies, paired with the usable powers.
    mapOntoGrid (record.data(), bins, binPower.data(), usable);

    for (size_t k = 0; k < gridPower.size(); ++k)
        gridLevelDb[k] = powerToDb (gridPower[k]);

    // The interval counts applyBallistics ticks between frames, capped at 100. Two frames within
    // one tick push nothing.
    if (tickCount > lastFrameTick)
    {
        frameInterval.push ((double) std::min<int64_t> (tickCount - lastFrameTick, (int64_t) longestFrameInterval));
        const double average = frameInterval.getAverage();
        // The per-frame cut-off divided by the average interval gives cycles per tick, so the
        // attack settles over about the same number of frames at any frame rate. Example: 4 ticks
        // gives 0.1832.
        attackCoefficients = onePole (average < 1.0 ? attackCyclesPerFrame
                                                    : attackCyclesPerFrame / std::min (average, longestFrameInterval));
    }
    lastFrameTick = tickCount;
}

void AnalyzerCurve::setSpectrum (const std::vector<double>& binFrequencies, const std::vector<double>& binValues)
{
    mapOntoGrid (binFrequencies.data(), binFrequencies.size(), binValues.data(), binValues.size());
}

void AnalyzerCurve::mapOntoGrid (const double* f, size_t numFrequencies, const double* v, size_t n)
{
    // A caller's value without a frequency cannot be placed.
    n = std::min (n, numFrequencies);
    // Interpolation needs at least two bins.
    if (numFrequencies == 0 || n < 2)
        return;

    const size_t m = frequencies.size();
    if (m == 0)
        return;

    // When the bins match the grid at both ends, their values are copied as they stand, and points
    // past n are zeroed.
    if (n <= m && f[0] == frequencies[0] && f[n - 1] == frequencies[n - 1])
    {
        std::copy (v, v + n, gridPower.begin());
        std::fill (gridPower.begin() + (std::ptrdiff_t) n, gridPower.end(), 0.0);
        return;
    }

    // The bins joined by straight lines; each point takes the mean over its band.
    auto interpolate = [f, v] (size_t a, double x) {
        const double width = f[a + 1] - f[a];
        // Bins of equal frequency take the left value.
        return width > 0.0 ? v[a] + (v[a + 1] - v[a]) * (x - f[a]) / width : v[a];
    };

    // Bands and bins both ascend, so each band's search resumes at the bin where the last one
    // ended.
    size_t j = 0;
    for (size_t k = 0; k < m; ++k)
    {
        const double lo = bandEdges[k].first, hi = bandEdges[k].second;
        // A band wholly below the current bin receives no power.
        if (hi <= f[j])
        {
            gridPower[k] = 0.0;
            continue;
        }

        size_t a = j;
        // a becomes the bin that starts the segment holding lo, and b the last bin not above hi.
        while (a < n - 1 && f[a + 1] < lo)
            ++a;
        size_t b = a;
        while (b < n - 1 && ! (f[b + 1] > hi))
            ++b;

        double area = 0.0;
        // Trapezoids over the whole segments inside the band, plus the partial pieces at each end.
        // Past the last bin nothing is added.
        if (a < b)
        {
            for (size_t i = a + 1; i < b; ++i)
                area += (f[i + 1] - f[i]) * (v[i] + v[i + 1]) * 0.5;
            area += (f[a + 1] - lo) * (interpolate (a, lo) + v[a + 1]) * 0.5;
            if (b + 1 < n)
                area += (hi - f[b]) * (v[b] + interpolate (b, hi)) * 0.5;
        }
        else if (b + 1 < n)
        {
            // The band lies inside one segment, where the mean of a line equals the mean of its
            // ends. Example: bins at 100 and 200 Hz holding 1 and 3, with a band from 120 to 180
            // Hz, give 1.4 and 2.6, so a mean of 2.0.
            area = (hi - lo) * (interpolate (a, lo) + interpolate (a, hi)) * 0.5;
        }

        // Dividing by the band width turns the area into the band's mean power.
        gridPower[k] = area / (hi - lo);
        j = b;
    }
}

void AnalyzerCurve::applyBallistics()
{
    for (size_t k = 0; k < ballistics.size(); ++k)
    {
        auto& s = ballistics[k];
        const double x = gridLevelDb[k];
        // A level above the last output takes the attack; otherwise the point uses its own release
        // coefficients.
        const BallisticsState& c = x > s.y1 ? attackCoefficients : s;
        const double y = c.b0 * x + c.b1 * s.x1 + c.a1 * s.y1;
        s.x1 = x;
        s.y1 = y;
    }
    // addFrame measures frame intervals in these ticks.
    ++tickCount;
}

double AnalyzerCurve::smoothingWidth (size_t point) const noexcept
{
    switch (smoothingMode)
    {
        // ln 2 is one octave in natural log, the unit pointWidths use.
        case 1: return ln2;
        case 2: return ln2 / 3.0;
        case 3: return ln2 / 6.0;
        case 4: return ln2 / 12.0;
        case 5: return erbWidths[point];
        default: return 0.0;
    }
}

// A window of the most recent points whose own band widths add up to no more than the point's
// smoothing width, kept as running sums, so the cost does not grow with the width.
void AnalyzerCurve::smoothingPass (const std::vector<double>& in, std::vector<double>& out, bool forward) const noexcept
{
    const size_t m = in.size();
    double widthSum = 0.0, powerSum = 0.0;
    size_t count = 0;

    for (size_t step = 0; step < m; ++step)
    {
        const size_t k = forward ? step : m - 1 - step;
        const double window = smoothingWidth (k);
        const double w = pointWidths[k];

        // A point at least as wide as its window passes through unchanged, and the running sums
        // are left untouched.
        if (w >= window)
        {
            out[k] = in[k];
            continue;
        }

        widthSum += w;
        powerSum += w * in[k];
        ++count;

        // The window can shrink from one point to the next in mode 5, so more than one old point
        // may leave.
        while (count > 0 && widthSum > window)
        {
            const size_t oldest = forward ? k - (count - 1) : k + (count - 1);
            widthSum -= pointWidths[oldest];
            powerSum -= pointWidths[oldest] * in[oldest];
            // Subtracting can leave tiny residue in place of zero.
            if (powerSum <= residueLimit)
                powerSum = 0.0;
            --count;
        }

        if (count == 0)
        {
            // Only rounding residue can push a point out of its own window; it stands alone then.
            widthSum = powerSum = 0.0;
            out[k] = in[k];
        }
        else
        {
            // The window's width-weighted mean power.
            out[k] = powerSum / widthSum;
        }
    }
}

void AnalyzerCurve::renderCurve (std::vector<double>& out)
{
    const size_t m = ballistics.size();
    out.resize (m);
    for (size_t k = 0; k < m; ++k)
        out[k] = ballistics[k].y1;

    // Smoothing averages power, not dB.
    if (smoothingMode != 0)
    {
        if (smoothingMode == 5 && erbWidthsStale)
            updateErbWidths();

        for (size_t k = 0; k < m; ++k)
            smoothingPower[k] = out[k] > floorDb ? std::pow (10.0, out[k] * 0.1) : 0.0;

        // Each pass averages over a window trailing in its own direction; the forward pass
        // followed by the backward pass gives a window that is symmetric about each point.
        smoothingPass (smoothingPower, smoothingPassOut, true);
        smoothingPass (smoothingPassOut, smoothingPower, false);

        for (size_t k = 0; k < m; ++k)
            out[k] = powerToDb (smoothingPower[k]);
    }

    // Points at the floor stay there rather than being tilted.
    if (weightingEnabled)
        for (size_t k = 0; k < m; ++k)
            out[k] = out[k] > floorDb ? out[k] + weightingDb[k] : floorDb;
}
